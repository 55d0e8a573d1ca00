// DOS date and time words against host time, in the local time zone as DOS kept it.
#pragma once

#include <cstdint>
#include <ctime>

#include "codec/stream.h"

namespace hostio {

// The stamp of a broken-down local time, clamped to what the words hold: before 1980 is
// 1980-01-01 00:00:00, after 2107 is 2107-12-31 23:59:58.
lh::DosStamp dosStampOf(const struct tm& local);
// The stamp of a host time; one the host cannot break down is 1980-01-01 00:00:00.
lh::DosStamp dosStampOf(int64_t unixSeconds);
// The host time of a stamp (-1 when it has none).
int64_t unixSecondsOf(lh::DosStamp stamp);

}  // namespace hostio

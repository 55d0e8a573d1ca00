/*
 * Packs local time into DOS date and time words and unpacks them again, holding the time zone
 * mutex around the C library's conversions.
 */
#include "hostio/local_time.h"

#include <mutex>

namespace hostio {

namespace {

constexpr lh::DosStamp kFirstStamp{(1 << 5) | 1, 0};  // 1980-01-01, the first day DOS has

// Files are stamped on several threads at once; the C library's time zone state is read by
// one at a time.
std::mutex timeZoneMutex;

}  // namespace

lh::DosStamp dosStampOf(const struct tm& local) {
  if (local.tm_year < 80) return kFirstStamp;
  if (local.tm_year > 207)
    return {static_cast<uint16_t>((127 << 9) | (12 << 5) | 31),
            static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)};
  const auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  lh::DosStamp stamp;
  // Years count from 1980 in the top seven bits: 1995-03-15 has tm_year 95 and gives (15 << 9) |
  // (3 << 5) | 15 = 7791.
  stamp.date =
      static_cast<uint16_t>(((local.tm_year - 80) << 9) | (clamp(local.tm_mon + 1, 1, 12) << 5) |
                            clamp(local.tm_mday, 1, 31));
  // Seconds are stored halved, so 59 becomes 29 and reads back as 58; a leap second of 60 is first
  // clamped to 59.
  stamp.time =
      static_cast<uint16_t>((clamp(local.tm_hour, 0, 23) << 11) |
                            (clamp(local.tm_min, 0, 59) << 5) | (clamp(local.tm_sec, 0, 59) / 2));
  return stamp;
}

lh::DosStamp dosStampOf(int64_t unixSeconds) {
  const auto when = static_cast<time_t>(unixSeconds);
  struct tm local {};
  std::unique_lock<std::mutex> lock(timeZoneMutex);
  const bool converted = ::localtime_r(&when, &local) != nullptr;
  lock.unlock();
  if (!converted) return kFirstStamp;
  return dosStampOf(local);
}

int64_t unixSecondsOf(lh::DosStamp stamp) {
  struct tm local {};
  local.tm_year = (stamp.date >> 9) + 80;
  local.tm_mon = ((stamp.date >> 5) & 15) - 1;
  local.tm_mday = stamp.date & 31;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 63;
  local.tm_sec = (stamp.time & 31) * 2;
  // Lets mktime decide whether daylight saving time held on that date, since the stamp does not
  // say.
  local.tm_isdst = -1;
  std::lock_guard<std::mutex> lock(timeZoneMutex);
  return static_cast<int64_t>(::mktime(&local));
}

}  // namespace hostio

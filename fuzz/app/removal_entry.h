// The fuzzing entry of the removal, shared by the libFuzzer target and its corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace setup::fuzz {

// Arbitrary bytes as the record of a title, removed over a drive C: that holds the system's
// files, another folder of the user's and the title's folder C:\BOOK: the system's files never
// change, and nothing outside the record's installation directory changes or goes but the
// records' own folder. (Program Manager entries are dropped: no Program Manager answers here.)
fuzzing::Verdict FuzzRemoval(const uint8_t* data, size_t size);

}  // namespace setup::fuzz

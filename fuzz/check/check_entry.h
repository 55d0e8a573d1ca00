// The fuzzing entry of the packager's checker, shared by the libFuzzer target and its corpus
// replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace setup::fuzz {

// Arbitrary bytes as the SETUP.INI of a CD-ROM whose setup directory holds a few files: the
// checker writes nothing, puts each finding on a line the file has, and calls fatal every
// list entry at which the installation's plan stops.
fuzzing::Verdict FuzzCheck(const uint8_t* data, size_t size);

}  // namespace setup::fuzz

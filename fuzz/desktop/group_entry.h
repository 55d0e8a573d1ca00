// The group file's fuzzing entry, shared by the libFuzzer target and its corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace desktop::fuzz {

// Arbitrary bytes as a .GRP file: what decodes and encodes again decodes to the same group
// (an item stored without an icon header gets the blank icon), and its encoding is stable
// (decode, encode, decode, encode gives the same bytes).
fuzzing::Verdict FuzzGroupFile(const uint8_t* data, size_t size);

}  // namespace desktop::fuzz

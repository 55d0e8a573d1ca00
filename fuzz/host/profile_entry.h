// The profile reader's fuzzing entry, shared by the libFuzzer target and its corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace win::fuzz {

// Reads arbitrary bytes as a profile file in both reading modes, looks keys up, parses their
// integers and checks that edits read back as written and keep every other line. Broken
// when an invariant does not hold.
fuzzing::Verdict FuzzProfile(const uint8_t* data, size_t size);

}  // namespace win::fuzz

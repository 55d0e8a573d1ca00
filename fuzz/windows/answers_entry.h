// The answers file's fuzzing entry, shared by the libFuzzer target and its corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace win::headless::fuzz {

// Arbitrary bytes as an answers file: it reads or names its bad line; what reads keeps its
// limits between 1 and the cap, its answers among the buttons, and reads the same twice.
fuzzing::Verdict FuzzAnswers(const uint8_t* data, size_t size);

}  // namespace win::headless::fuzz

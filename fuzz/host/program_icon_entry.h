// The program icon reader's fuzzing entry, shared by the libFuzzer target and its corpus
// replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace win::fuzz {

// Reads arbitrary bytes as an NE or PE program. An icon found must be a whole .ico file: its
// header, at least one image, each image's bytes inside the file and after the directory.
fuzzing::Verdict FuzzProgramIcon(const uint8_t* data, size_t size);

}  // namespace win::fuzz

// The fuzzing entry of the SETUP.INI loader, shared by the libFuzzer target and the CTest
// replay of its seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace setup::fuzz {

// Loads the bytes as SETUP.INI from a scratch drive, message boxes answered headless. Broken
// when the loader answers anything but 0 or 1 or leaves a field it must not touch.
fuzzing::Verdict FuzzSetupIni(const uint8_t* data, size_t size);

}  // namespace setup::fuzz

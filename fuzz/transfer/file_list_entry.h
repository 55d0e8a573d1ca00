// The fuzzing entry of the transfer engine's [FILES] and [GLUE] reading, shared by the
// libFuzzer target and its corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace setup::fuzz {

// Arbitrary bytes as the SETUP.INI of a CD-ROM whose setup directory holds a few files and
// archives, transferred into C:\BOOK: whatever the sections say, the stage answers 0 or 1,
// closes its progress window, and leaves every file of the drive outside C:\BOOK as it was.
fuzzing::Verdict FuzzFileList(const uint8_t* data, size_t size);

}  // namespace setup::fuzz

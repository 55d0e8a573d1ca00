// The image readers' fuzzing entries, shared by the libFuzzer targets and their corpus replays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace dos::fuzz {

// Takes arbitrary bytes as an ISO 9660 (or FAT) image in drive D: (or A:) and walks it through
// the drive layer as the setup program does: searches of every directory with every kind of
// entry, lookups of what the searches found, stamps and attributes, and every file read
// whole and at odd offsets. Broken when a search finds what a lookup then misses, a read
// gives more than the file holds or differs between a whole read and a read from an offset,
// or a write succeeds.
fuzzing::Verdict FuzzIsoImage(const uint8_t* data, size_t size);
fuzzing::Verdict FuzzFatImage(const uint8_t* data, size_t size);
// The same walk over a CD image kept as a cue sheet: the bytes up to the first zero byte are
// TITLE.CUE, the rest TITLE.BIN beside it (TITLE.CCD and TITLE.img when the sheet starts
// with "[CloneCD]", TITLE.TOC when it starts with "CD_"). Broken also when a temporary volume file
// is left.
fuzzing::Verdict FuzzCueImage(const uint8_t* data, size_t size);
// Arbitrary bytes as a zipped distribution: unpacked, what it holds found, and, where that is
// an image, the image walked as above. Broken when anything lands outside the unpacked folder,
// the folder holds more than the bound, or a refused zip leaves its folder behind.
fuzzing::Verdict FuzzZipImage(const uint8_t* data, size_t size);

}  // namespace dos::fuzz

// The fuzzing entry of the lhpack command driver, shared by the libFuzzer target and the
// CTest replay of its seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lh::fuzz {

// Runs one lhpack command over in-memory files. Byte 0 picks the command (modulo 6 of
// "axrdpl"; bit 6 upper-cases it); byte 1 holds the number of names (bits 0-2), whether
// the output path is left out when there are no names (bit 3) and whether the archive is
// missing (bit 4); then each name as a length byte and its bytes; the rest is the archive.
// Files to add exist for names of even length, their bytes taken from the archive's.
// Aborts when a fatal run changed the archive or a rewritten archive does not read back.
int fuzzDriver(const uint8_t* data, size_t size);

}  // namespace lh::fuzz

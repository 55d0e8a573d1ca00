// The fuzzing entries of the codec, shared by the libFuzzer targets and the CTest replay of
// their seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace lh::fuzz {

// Treats the bytes as an archive: lists it, and extracts every member, stored or packed, into
// memory, once with the setup program's observer and once as lhpack's x and p. Broken when a
// member extracted without a CRC error lacks its header's length or CRC, or when extraction
// meets other members than the listing while the two read the archive at the same places.
fuzzing::Verdict fuzzArchive(const uint8_t* data, size_t size);

// Bytes 0-2: unpacked size (little-endian, below 2^18); byte 3: how much of the rest is the
// member's packed size; then the packed data. Both decoders run and must agree exactly.
fuzzing::Verdict fuzzDecoder(const uint8_t* data, size_t size);

}  // namespace lh::fuzz

// The counting byte transfers that keep a member's byte counts and CRC up to date.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/crc16.h"
#include "codec/stream.h"

namespace lh {

// Per-member counters shared by the header code, the transfers, the bit I/O and the coders.
struct MemberTally {
  // Decoding: packed bytes not yet taken from the archive (counted down).
  // Encoding: packed bytes written so far (counted up).
  uint32_t packedSize = 0;
  // Decoding: bytes still to produce. Encoding/storing: source bytes read so far.
  uint32_t unpackedSize = 0;
  uint16_t runningCrc = 0;
  // Set by the bit writer when the packed output would reach unpackedSize.
  bool incompressible = false;
};

// One block read of up to n bytes; adds the count read to unpackedSize and folds the bytes
// into runningCrc. A short count is not an error here.
size_t readCounted(uint8_t* buffer, size_t n, Stream& stream, MemberTally& tally);

// Writes n bytes and folds them into runningCrc. Returns false on a short write, which the
// caller turns into the fatal condition "Unable to write".
bool writeCounted(const uint8_t* buffer, size_t n, Stream& stream, MemberTally& tally);

}  // namespace lh

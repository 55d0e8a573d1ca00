// CRC-16 of the archive format and the counting byte transfers that keep a member's byte
// counts and CRC up to date.
//
// The CRC is CRC-16/ARC: reflected polynomial 0xA001, start value 0, no final XOR. The check
// value of the ASCII digits 1 to 9 is 0xBB3D.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The 256-entry table; built once, on first use, and shared read-only afterwards.
const uint16_t* crc16Table();

// Long runs: carry-less multiplication folding where the processor has it, sixteen-way
// table slicing otherwise (chosen once, at run time); same result as byte by byte.
uint16_t crc16UpdateLong(uint16_t crc, const uint8_t* data, size_t n);
// The slicing rule alone, and whether the folding one is in use; for tests and benchmarks.
uint16_t crc16Sliced(uint16_t crc, const uint8_t* data, size_t n);
bool crc16Folds();

inline uint16_t crc16Update(uint16_t crc, const uint8_t* data, size_t n) {
  if (n >= 32) return crc16UpdateLong(crc, data, n);
  const uint16_t* table = crc16Table();
  for (size_t i = 0; i < n; ++i)
    crc = static_cast<uint16_t>(table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

// One block read of up to n bytes; adds the count read to unpackedSize and folds the bytes
// into runningCrc. A short count is not an error here.
size_t readCounted(uint8_t* buffer, size_t n, Stream& stream, MemberTally& tally);

// Writes n bytes and folds them into runningCrc. Returns false on a short write, which the
// caller turns into the fatal condition "Unable to write".
bool writeCounted(const uint8_t* buffer, size_t n, Stream& stream, MemberTally& tally);

}  // namespace lh

// CRC-16 of the archive format: CRC-16/ARC, reflected polynomial 0xA001, start value 0, no
// final XOR. The check value of the ASCII digits 1 to 9 is 0xBB3D.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lh {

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

}  // namespace lh

// CRC-16/ARC worked out bit by bit from its polynomial, with no table: the yardstick the
// codec's table-driven and folding CRC rules are checked against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lh::test {

inline uint16_t crc16BitByBit(uint16_t crc, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>(crc ^ data[i]);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1);
  }
  return crc;
}

}  // namespace lh::test

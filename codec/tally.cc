#include "codec/tally.h"

#include <array>

namespace lh {

namespace {
std::array<uint16_t, 256> buildTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
    table[i] = static_cast<uint16_t>(r);
  }
  return table;
}

// slices[k][i]: the CRC change of byte i followed by k zero bytes.
std::array<std::array<uint16_t, 256>, 8> buildSlices() {
  std::array<std::array<uint16_t, 256>, 8> tables{};
  tables[0] = buildTable();
  for (size_t k = 1; k < 8; ++k)
    for (size_t i = 0; i < 256; ++i) {
      uint16_t previous = tables[k - 1][i];
      tables[k][i] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  return tables;
}

const std::array<std::array<uint16_t, 256>, 8>& slices() {
  static const std::array<std::array<uint16_t, 256>, 8> tables = buildSlices();
  return tables;
}
}  // namespace

const uint16_t* crc16Table() {
  return slices()[0].data();
}

uint16_t crc16UpdateLong(uint16_t crc, const uint8_t* data, size_t n) {
  const auto& t = slices();
  for (; n >= 8; n -= 8, data += 8) {
    crc = static_cast<uint16_t>(t[7][data[0] ^ (crc & 0xFF)] ^ t[6][data[1] ^ (crc >> 8)] ^
                                t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
                                t[1][data[6]] ^ t[0][data[7]]);
  }
  for (; n > 0; --n, ++data) crc = static_cast<uint16_t>(t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8));
  return crc;
}

size_t readCounted(uint8_t* buffer, size_t n, Stream& stream, MemberTally& tally) {
  size_t got = stream.read(buffer, n);
  tally.unpackedSize += static_cast<uint32_t>(got);
  tally.runningCrc = crc16Update(tally.runningCrc, buffer, got);
  return got;
}

bool writeCounted(const uint8_t* buffer, size_t n, Stream& stream, MemberTally& tally) {
  size_t put = stream.write(buffer, n);
  if (put != n) return false;
  tally.runningCrc = crc16Update(tally.runningCrc, buffer, n);
  return true;
}

}  // namespace lh

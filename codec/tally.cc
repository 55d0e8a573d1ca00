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
}  // namespace

const uint16_t* crc16Table() {
  static const std::array<uint16_t, 256> table = buildTable();
  return table.data();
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

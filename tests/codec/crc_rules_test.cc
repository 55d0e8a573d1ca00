// The long-run CRC rules (folding, slicing) against the bit-by-bit rule: every length around
// the fold widths, unaligned starts and start values that exercise both CRC bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec/crc16.h"
#include "crc_reference.h"

namespace lh {
namespace {

std::vector<uint8_t> noise(size_t n) {
  std::vector<uint8_t> data(n);
  uint32_t x = 7;
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 23);
  return data;
}

TEST(Crc16Rules, AgreeWithTheByteRuleAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> data = noise(400);
  for (unsigned startValue : {0x0000u, 0x1234u, 0xFFFFu, 0x8001u})
    for (size_t offset = 0; offset < 16; offset += 5)
      for (size_t n = 0; n + offset <= data.size(); ++n) {
        const uint8_t* p = data.data() + offset;
        const auto start = static_cast<uint16_t>(startValue);
        const uint16_t expected = test::crc16BitByBit(start, p, n);
        ASSERT_EQ(crc16UpdateLong(start, p, n), expected) << n << " at " << offset;
        ASSERT_EQ(crc16Sliced(start, p, n), expected) << n << " at " << offset;
      }
}

TEST(Crc16Rules, LongBuffersAndPiecewiseUpdates) {
  const std::vector<uint8_t> data = noise(1 << 20);
  const uint16_t whole = test::crc16BitByBit(0, data.data(), data.size());
  EXPECT_EQ(crc16UpdateLong(0, data.data(), data.size()), whole);
  EXPECT_EQ(crc16Sliced(0, data.data(), data.size()), whole);
  uint16_t pieces = 0;
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 9973 + 1)
    pieces = crc16Update(pieces, data.data() + at, std::min(step, data.size() - at));
  EXPECT_EQ(pieces, whole);
  // All ones and all zeros: the folding constants see their extremes.
  for (uint8_t fillByte : {uint8_t{0}, uint8_t{0xFF}}) {
    const std::vector<uint8_t> flat(5000, fillByte);
    EXPECT_EQ(crc16UpdateLong(0x5A5A, flat.data(), flat.size()),
              test::crc16BitByBit(0x5A5A, flat.data(), flat.size()));
  }
}

}  // namespace
}  // namespace lh

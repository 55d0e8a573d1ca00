/*
 * Pins CRC-16 results to known values and to a bit-by-bit calculation, then checks the two readers
 * that share a MemberTally with their stream. Counted reads add to its size and CRC, while
 * BitReader lowers packedSize as its 16-bit window takes bytes. A BitReader needs packedSize set
 * before start, which fills the window at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/crc16.h"
#include "codec/memory_stream.h"
#include "codec/tally.h"
#include "crc_reference.h"
#include "tests/reference/bit_reader.h"

namespace lh {
namespace {

TEST(Crc16, CheckValues) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16Update(0, digits, sizeof digits), 0xBB3D);
  EXPECT_EQ(crc16Update(0, digits, 0), 0);
  // Folding in two pieces gives the same value as in one.
  EXPECT_EQ(crc16Update(crc16Update(0, digits, 4), digits + 4, 5), 0xBB3D);
}

TEST(Crc16, TableAndLongRunsAgreeWithTheBitByBitRule) {
  const uint16_t* table = crc16Table();
  for (unsigned i = 0; i < 256; ++i) {
    // From a zero start, the CRC of the single byte i is table entry i itself.
    const uint8_t byte = static_cast<uint8_t>(i);
    EXPECT_EQ(table[i], test::crc16BitByBit(0, &byte, 1)) << i;
  }
  std::vector<uint8_t> data(1000);
  uint32_t x = 1;
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 23);
  for (size_t n : {31u, 32u, 33u, 100u, 1000u})
    EXPECT_EQ(crc16Update(0x1234, data.data(), n), test::crc16BitByBit(0x1234, data.data(), n))
        << n;
}

TEST(CountedTransfers, ReadCountsAndFoldsOnlyWhatArrived) {
  MemoryStream stream(std::vector<uint8_t>{'1', '2', '3'});
  MemberTally tally;
  // A nonzero start shows that the count is added, not assigned: 10 + 3 = 13.
  tally.unpackedSize = 10;
  uint8_t buffer[8];
  EXPECT_EQ(readCounted(buffer, sizeof buffer, stream, tally), 3u);
  EXPECT_EQ(tally.unpackedSize, 13u);
  const uint8_t expected[] = {'1', '2', '3'};
  EXPECT_EQ(tally.runningCrc, crc16Update(0, expected, 3));
}

TEST(BitReader, SuppliesZerosPastTheMemberAndTakesNothingMore) {
  // Two member bytes followed by bytes of the next member, which must stay unread.
  MemoryStream stream(std::vector<uint8_t>{0xA5, 0x3C, 0xFF, 0xFF});
  MemberTally tally;
  tally.packedSize = 2;
  BitReader reader;
  reader.start(stream, tally);
  EXPECT_EQ(reader.peek(), 0xA53C);
  EXPECT_EQ(reader.read(4), 0xA);
  EXPECT_EQ(reader.read(12), 0x53C);
  // The member's 16 bits are used up, so zeros come out here; 0xFFFF would mean the next member's
  // bytes had been taken.
  EXPECT_EQ(reader.read(16), 0);
  EXPECT_EQ(reader.peek(), 0);
  EXPECT_EQ(stream.tell(), 2);
  EXPECT_EQ(tally.packedSize, 0u);
}

TEST(BitReader, ReadZeroReturnsZeroAndKeepsTheWindow) {
  MemoryStream stream(std::vector<uint8_t>{0x81, 0x42, 0x24});
  MemberTally tally;
  tally.packedSize = 3;
  BitReader reader;
  reader.start(stream, tally);
  EXPECT_EQ(reader.read(0), 0);
  EXPECT_EQ(reader.peek(), 0x8142);
  EXPECT_EQ(stream.tell(), 2);
  reader.fill(1);
  // Dropping the top bit of 0x8142 leaves 0x0284, whose lowest bit is the leading 0 of 0x24, so
  // the third byte had to be fetched.
  EXPECT_EQ(reader.peek(), 0x0284);
  EXPECT_EQ(stream.tell(), 3);
}

TEST(BitReader, TruncatedArchiveReadsAsZeros) {
  MemoryStream stream(std::vector<uint8_t>{0xFF});
  MemberTally tally;
  tally.packedSize = 4;
  BitReader reader;
  reader.start(stream, tally);
  // The one real byte fills the high half and a zero stands in for the absent one.
  EXPECT_EQ(reader.peek(), 0xFF00);
  EXPECT_EQ(tally.packedSize, 2u);  // counted as taken, as the member says they exist
}

}  // namespace
}  // namespace lh

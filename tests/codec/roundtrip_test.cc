// Encoder output decodes back to its input through both decoders.
#include <gtest/gtest.h>

#include <random>

#include "codec/encoder.h"
#include "decode_harness.h"
#include "fakes.h"

namespace lh::test {
namespace {

struct Packed {
  std::vector<uint8_t> bytes;
  bool stored = false;
};

Packed compress(Lh5Encoder& encoder, const std::vector<uint8_t>& input) {
  MemoryStream source(input);
  MemoryStream output;
  MemberTally tally;
  FakeConsole console;
  EXPECT_TRUE(encoder.compressMember(source, output, tally, console).ok());
  Packed packed;
  packed.stored = tally.incompressible;
  if (!packed.stored) {
    EXPECT_EQ(tally.unpackedSize, input.size());
    EXPECT_EQ(tally.runningCrc, crcOf(input));
    EXPECT_EQ(tally.packedSize, output.bytes().size());
  }
  packed.bytes = output.bytes();
  return packed;
}

// `stored`: the encoder is expected to give up, so that addMember stores the input instead.
void expectRoundTrip(Lh5Encoder& encoder, const std::vector<uint8_t>& input, bool stored) {
  Packed packed = compress(encoder, input);
  ASSERT_EQ(packed.stored, stored);
  if (stored) return;
  std::vector<uint8_t> archive = packed.bytes;
  archive.insert(archive.end(), 16, 0xEE);  // the next member must stay unread
  DecodeRun fast = decodeFast(archive, static_cast<uint32_t>(packed.bytes.size()), input.size());
  ASSERT_EQ(fast.fatal, "");
  ASSERT_TRUE(fast.output == input);
  EXPECT_EQ(fast.position, static_cast<int64_t>(packed.bytes.size()));
  EXPECT_EQ(fast.packedLeft, 0u);
  DecodeRun slow =
      decodeReference(archive, static_cast<uint32_t>(packed.bytes.size()), input.size());
  EXPECT_TRUE(slow == fast);
}

TEST(RoundTrip, GeneratedInputs) {
  Lh5Encoder encoder;
  std::mt19937 rng(17);
  const size_t sizes[] = {0, 1, 3, 255, 8448, 8449, 16384, 65536, 65537, 200000};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> text(size), runs(size), noise(size), mixed(size);
    for (size_t i = 0; i < size; ++i) {
      text[i] = static_cast<uint8_t>("abcdefgh  \n"[rng() % 11]);
      runs[i] = static_cast<uint8_t>(i / 1000);  // long runs of one byte
      noise[i] = static_cast<uint8_t>(rng());
      mixed[i] = i % 3000 < 1500 ? static_cast<uint8_t>(rng()) : text[i];
    }
    // A few bytes never pay for the block's code tables; noise never compresses, nor does
    // mixed while it holds only its first 1500 random bytes.
    const bool tiny = size <= 3;
    const struct {
      const char* kind;
      const std::vector<uint8_t>& input;
      bool stored;
    } rows[] = {
        {"text", text, tiny},
        {"runs", runs, tiny},
        {"noise", noise, true},
        {"mixed", mixed, size <= 1500},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.kind);
      expectRoundTrip(encoder, row.input, row.stored);
    }
  }
}

TEST(RoundTrip, IncompressibleAndEmptyInputsAreLeftToBeStored) {
  Lh5Encoder encoder;
  std::mt19937 rng(3);
  std::vector<uint8_t> noise(50000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  EXPECT_TRUE(compress(encoder, noise).stored);
  EXPECT_TRUE(compress(encoder, {}).stored);
  EXPECT_TRUE(compress(encoder, {'a', 'b'}).stored);
}

}  // namespace
}  // namespace lh::test

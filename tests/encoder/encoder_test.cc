// The encoder as the add operation sees it: bytes in, packed bytes and tally out.
#include "codec/encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/encoder/encoder_fixtures.h"
#include "tests/reference/reference_encoder.h"

namespace lh::testing {
namespace {

Outcome compress(const std::vector<uint8_t>& input, size_t maxRead = SIZE_MAX) {
  Lh5Encoder encoder;
  return compressWith(encoder, input, maxRead);
}

std::vector<uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Every 3-byte string over "acgt" exactly once: 64 literals, each byte 16 times, no match.
std::vector<uint8_t> deBruijnAcgt() {
  std::vector<uint8_t> out;
  std::vector<unsigned> a(8, 0);
  auto visit = [&](auto& self, unsigned t, unsigned p) -> void {
    if (t > 3) {
      if (3 % p == 0)
        for (unsigned i = 1; i <= p; ++i) out.push_back(static_cast<uint8_t>("acgt"[a[i]]));
      return;
    }
    a[t] = a[t - p];
    self(self, t + 1, p);
    for (unsigned j = a[t - p] + 1; j < 4; ++j) {
      a[t] = j;
      self(self, t + 1, t);
    }
  };
  visit(visit, 1, 1);
  return out;
}

TEST(Encoder, EmptySourceIsIncompressibleAndWritesNothing) {
  Outcome run = compress({});
  EXPECT_TRUE(run.packed.tally.incompressible);
  EXPECT_TRUE(run.packed.bytes.empty());
  EXPECT_EQ(run.packed.tally.packedSize, 0u);
  EXPECT_EQ(run.packed.tally.unpackedSize, 0u);
  EXPECT_EQ(run.packed.tally.runningCrc, 0u);
}

TEST(Encoder, TinySourceStopsAtItsOwnSize) {
  // The block header alone is longer than three bytes: the first three packed bytes go out,
  // the fourth would reach the input size and turns the member into a stored one.
  Outcome run = compress(bytesOf("abc"));
  EXPECT_TRUE(run.packed.tally.incompressible);
  EXPECT_EQ(run.packed.tally.packedSize, 3u);
  ASSERT_EQ(run.packed.bytes.size(), 3u);
  EXPECT_EQ(run.packed.bytes[0], 0x00);  // block of 3 symbols
  EXPECT_EQ(run.packed.bytes[1], 0x03);
  EXPECT_EQ(run.packed.tally.unpackedSize, 3u);
}

TEST(Encoder, RunOfOneByteIsOneLiteralThenDistanceOneMatches) {
  // 1000 x 'x': literal 'x', matches of 256, 256, 256 and 231 (cut to what is left), all
  // with position value 0. Literal/length code: 509 (length 256) 1 bit, 'x' and 484
  // (length 231) 2 bits; code-length symbols 2 (a zero run of 20 or more), 3 and 4
  // (lengths 1 and 2). One position class, sent in the single-symbol form.
  BitPacker expected;
  expected.put(16, 5);
  expected.put(5, 5).put(3, 0).put(3, 0).put(3, 1).put(2, 0).put(3, 2).put(3, 2);
  expected.put(9, 510);
  expected.put(1, 0).put(9, 120 - 20);  // bytes 0-119 unused
  expected.put(2, 3);                   // 'x': length 2
  expected.put(1, 0).put(9, 363 - 20);  // 121-483 unused
  expected.put(2, 3);                   // 484: length 2
  expected.put(1, 0).put(9, 24 - 20);   // 485-508 unused
  expected.put(2, 2);                   // 509: length 1
  expected.put(4, 0).put(4, 0);         // position code: class 0 only
  expected.put(2, 2);                   // 'x'
  expected.put(1, 0).put(1, 0).put(1, 0);
  expected.put(2, 3);

  Outcome run = compress(std::vector<uint8_t>(1000, 'x'));
  EXPECT_FALSE(run.packed.tally.incompressible);
  EXPECT_EQ(run.packed.bytes, expected.bytes());
  EXPECT_EQ(run.packed.tally.packedSize, expected.bytes().size());
  EXPECT_EQ(run.packed.tally.unpackedSize, 1000u);
}

TEST(Encoder, LiteralsOnlyWithEqualFrequencies) {
  // 64 literals, 16 of each of a, c, g, t: ties resolve by symbol order into four 2-bit codes
  // 00, 01, 10, 11. No match, so the position code is 4 bits 0 and 4 bits 0.
  const std::vector<uint8_t> input = deBruijnAcgt();
  ASSERT_EQ(input.size(), 64u);
  BitPacker expected;
  expected.put(16, 64);
  // Code-length code: symbol 0 3 bits, 1 2 bits, 2 3 bits, 3 unused (skipped by the 2-bit
  // count after the third entry), 4 1 bit.
  expected.put(5, 5).put(3, 3).put(3, 2).put(3, 3).put(2, 1).put(3, 1);
  expected.put(9, 117);
  expected.put(3, 7).put(9, 97 - 20);  // 0-96 unused
  expected.put(1, 0);                  // 'a': length 2
  expected.put(3, 6);                  // 'b' unused
  expected.put(1, 0);                  // 'c'
  expected.put(2, 2).put(4, 3 - 3);    // 'd'-'f' unused
  expected.put(1, 0);                  // 'g'
  expected.put(2, 2).put(4, 12 - 3);   // 'h'-'s' unused
  expected.put(1, 0);                  // 't'
  expected.put(4, 0).put(4, 0);
  for (uint8_t b : input) expected.put(2, b == 'a' ? 0 : b == 'c' ? 1 : b == 'g' ? 2 : 3);

  Outcome run = compress(input);
  EXPECT_FALSE(run.packed.tally.incompressible);
  EXPECT_EQ(run.packed.bytes, expected.bytes());
}

TEST(Encoder, ReadsAheadInBlocksAndCountsWhatItRead) {
  // 8448 bytes first, then 8192 every time pos reaches the end of the window, that is after
  // every 8192 positions encoded.
  struct Case {
    size_t size;
    size_t windowMoves;
  };
  for (Case c : {Case{1, 0}, Case{8191, 0}, Case{8192, 1}, Case{8448, 1}, Case{8449, 1},
                 Case{16383, 1}, Case{16384, 2}, Case{16641, 2}, Case{40000, 4}}) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> input = wordyBytes(c.size, 7);
    Outcome run = compress(input);
    std::vector<size_t> expected{8448};
    expected.insert(expected.end(), c.windowMoves, 8192);
    EXPECT_EQ(run.readRequests, expected);
    EXPECT_EQ(run.packed.tally.unpackedSize, c.size);
    EXPECT_EQ(run.packed.tally.runningCrc, crc16Update(0, input.data(), input.size()));
  }
}

TEST(Encoder, ShortReadEndsTheInput) {
  const std::vector<uint8_t> input = wordyBytes(30000, 3);
  Outcome run = compress(input, 5000);
  EXPECT_EQ(run.readRequests, std::vector<size_t>{8448});
  EXPECT_EQ(run.packed.tally.unpackedSize, 5000u);
  EXPECT_EQ(run.packed.tally.runningCrc, crc16Update(0, input.data(), 5000));
  std::string fatal;
  EXPECT_EQ(decodeMember<Lh5Decoder>(run.packed.bytes, 5000, fatal),
            std::vector<uint8_t>(input.begin(), input.begin() + 5000));
  EXPECT_EQ(fatal, "");
}

TEST(Encoder, IncompressibleInputNeverWritesPastTheBytesRead) {
  const std::vector<uint8_t> input = randomBytes(100000, 11);
  Outcome run = compress(input);
  const MemberTally& tally = run.packed.tally;
  EXPECT_TRUE(tally.incompressible);
  EXPECT_EQ(run.packed.bytes.size(), tally.packedSize);
  EXPECT_EQ(tally.packedSize, tally.unpackedSize);  // it stops as the output catches up
}

TEST(Encoder, HandsOutputOverInLargeBlocks) {
  Outcome run = compress(wordyBytes(1 << 20, 5));
  ASSERT_FALSE(run.packed.tally.incompressible);
  EXPECT_LE(run.writeCalls, run.packed.bytes.size() / 32768 + 1);
}

TEST(Encoder, SameInputSameBits) {
  const std::vector<uint8_t> input = wordyBytes(50000, 9);
  EXPECT_TRUE(compress(input).packed == compress(input).packed);
}

TEST(Encoder, MemberDependsOnItsOwnBytesOnly) {
  // The match finder reads past the end of the input. Here the last "abc" matches either
  // "abc1" or "abc2" depending on the byte after the input: a '1' there picks the other
  // match, so stale bytes from an earlier member would change the bits.
  const std::vector<uint8_t> member = bytesOf(std::string(1000, 'z') + "Qabc1Rabc2abc");
  std::vector<uint8_t> staleText(16640, 0);
  staleText[8192 + member.size()] = '1';
  auto referenceWith = [&](std::vector<uint8_t> text) {
    ReferenceEncoder reference;
    reference.setInitialText(std::move(text));
    VectorSource source(member);
    VectorSink sink;
    RecordingConsole console;
    MemberTally tally;
    reference.compressMember(source, sink, tally, console);
    return sink.bytes;
  };
  ASSERT_NE(referenceWith({}), referenceWith(staleText));

  std::vector<uint8_t> earlier = wordyBytes(3000, 1);
  earlier[member.size()] = '1';  // lands just past the member's end in the text
  Lh5Encoder encoder;
  compressWith(encoder, earlier);
  EXPECT_EQ(compressWith(encoder, member).packed.bytes, referenceWith({}));
  Lh5Encoder fresh;
  EXPECT_EQ(compressWith(fresh, member).packed.bytes, referenceWith({}));
}

}  // namespace
}  // namespace lh::testing

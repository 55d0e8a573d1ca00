// The bit writer, the code builder and the block coder on their own.
#include "codec/block_coder.h"

#include <gtest/gtest.h>

#include <numeric>

#include "tests/encoder/encoder_fixtures.h"
#include "tests/reference/reference_decoder.h"
#include "tests/reference/reference_encoder.h"

namespace lh::testing {
namespace {

// ---- BitWriter -------------------------------------------------------------------------------

struct WriterRun {
  VectorSink sink;
  MemberTally tally;
  BitWriter writer;
  // The tally has to hold the unpacked size before output begins, because the writer measures its
  // bytes against it. A small value makes the writer give up early; a huge one keeps that limit
  // out of the way.
  explicit WriterRun(uint32_t unpacked) {
    tally.unpackedSize = unpacked;
    writer.start(sink, tally);
  }
  // Pads the last part byte, then pushes what is still buffered to the sink. Without the flush the
  // returned copy could miss the tail.
  std::vector<uint8_t> finish() {
    writer.finish();
    writer.flushOutput();
    return sink.bytes;
  }
};

TEST(BitWriter, PaddingFlushesOnlyAPartByte) {
  WriterRun none(100);
  none.writer.write(8, 0xA5);
  EXPECT_EQ(none.finish(), (std::vector<uint8_t>{0xA5}));

  WriterRun three(100);
  three.writer.write(3, 0x7);
  EXPECT_EQ(three.finish(), (std::vector<uint8_t>{0xE0}));  // low five bits zero
}

TEST(BitWriter, MatchesABitByBitPacker) {
  std::mt19937 rng(4);
  // 20000 fields of at most 32 bits come to 80000 bytes at most, far below this size, so the
  // incompressible stop cannot cut the comparison short.
  WriterRun run(1u << 30);
  BitPacker expected;
  for (int i = 0; i < 20000; ++i) {
    const unsigned n = static_cast<unsigned>(rng() % 33);
    // Width 32 needs its own branch because shifting a 32-bit one by 32 is undefined. Width 0
    // gives mask 0, so an empty field is covered too.
    const uint32_t x =
        n == 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) & ((1u << n) - 1);
    run.writer.write(n, x);
    expected.put(n, x);
  }
  EXPECT_EQ(run.finish(), expected.bytes());
  EXPECT_EQ(run.tally.packedSize, expected.bytes().size());
}

TEST(BitWriter, EveryByteMustStayBelowTheBytesRead) {
  struct Case {
    uint32_t unpacked;
    size_t written;
  };
  // With 5 bytes read, 0x11 to 0x55 go out and the sixth is refused, as 5 is not below 5. With 9
  // read, all 8 fit and the member stays compressible.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{5, 5}, Case{7, 7}, Case{9, 8}}) {
    SCOPED_TRACE(c.unpacked);
    WriterRun run(c.unpacked);
    for (int i = 0; i < 8; ++i) run.writer.write(8, static_cast<uint32_t>(0x11 * (i + 1)));
    run.writer.drain();
    std::vector<uint8_t> bytes = run.finish();
    EXPECT_EQ(bytes.size(), c.written);
    EXPECT_EQ(run.tally.packedSize, c.written);
    EXPECT_EQ(run.tally.incompressible, c.written < 8);
    for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0x11 * (i + 1));
  }
}

// ---- CodeBuilder -----------------------------------------------------------------------------

struct BuiltCode {
  // An index below the alphabet size m is a lone symbol that needs no bits; from m up it is a
  // merged node. Two used symbols out of four give root 4, the first merge.
  unsigned root;
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
  std::string notices;
};

BuiltCode build(std::vector<uint16_t> freq) {
  const unsigned m = static_cast<unsigned>(freq.size());
  // The m symbols are followed by room for the m - 1 nodes that merging can create. `freq` must
  // not be empty, since 2 * 0 - 1 wraps around.
  freq.resize(2 * m - 1);
  RecordingConsole console;
  CodeBuilder builder;
  builder.setConsole(console);
  BuiltCode out{0, std::vector<uint8_t>(m), std::vector<uint16_t>(m), ""};
  out.root = builder.build(m, freq.data(), out.lengths.data(), out.codes.data());
  out.notices = console.errText;
  return out;
}

TEST(CodeBuilder, LengthsAndCanonicalCodes) {
  struct Case {
    const char* name;
    std::vector<uint16_t> freq;
    unsigned root;
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;  // only where the length is not 0
  };
  // In the skewed row, 1+2 makes node 4 (3), adding 4 makes node 5 (7) and adding 8 makes root 6.
  // Codes are then handed out from the shortest length up, by symbol within a length: 0, 10, 110,
  // 111, which are 0, 2, 6 and 7.
  const Case cases[] = {
      {"nothing used: symbol 0 stands in", {0, 0, 0, 0}, 0, {0, 0, 0, 0}, {}},
      {"one symbol costs no bits", {0, 0, 9, 0}, 2, {0, 0, 0, 0}, {}},
      {"two symbols", {3, 0, 0, 1}, 4, {1, 0, 0, 1}, {0, 1}},
      {"ties go by symbol order", {5, 5, 5, 5}, 6, {2, 2, 2, 2}, {0, 1, 2, 3}},
      {"skewed", {1, 2, 4, 8}, 6, {3, 3, 2, 1}, {6, 7, 2, 0}},
      {"merged nodes compete with symbols", {7, 1, 1, 7, 2}, 8, {2, 4, 4, 1, 3}, {2, 14, 15, 0, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltCode code = build(c.freq);
    EXPECT_EQ(code.root, c.root);
    EXPECT_EQ(code.lengths, c.lengths);
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < c.lengths.size(); ++i)
      if (code.lengths[i] != 0) codes.push_back(code.codes[i]);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(code.notices, "");
  }
}

TEST(CodeBuilder, DeepTreeIsFoldedIntoSixteenBits) {
  // Fibonacci frequencies give a tree 18 levels deep; counting levels 16-18 as 16 leaves an
  // excess of 2 units, removed in two passes with one "17" each.
  std::vector<uint16_t> freq{1, 1};
  while (freq.size() < 19)
    freq.push_back(static_cast<uint16_t>(freq[freq.size() - 1] + freq[freq.size() - 2]));
  BuiltCode code = build(freq);
  EXPECT_EQ(code.notices, "1717");
  // Capped at 16, the four deepest symbols plus 2 + 4 + ... + 32768 make 65538 units of 1/65536.
  // Four 16s, two 15s and no 14 bring that down to exactly 65536.
  EXPECT_EQ(code.lengths, (std::vector<uint8_t>{16, 16, 16, 16, 15, 15, 13, 12, 11, 10, 9, 8, 7, 6,
                                                5, 4, 3, 2, 1}));
  unsigned long kraft = 0;
  // A code of length L fills 2^(16 - L) of the 65536 possible 16-bit patterns. A sum of exactly
  // 65536 means no pattern is left over and none is claimed twice.
  for (uint8_t L : code.lengths) kraft += 1ul << (16 - L);
  EXPECT_EQ(kraft, 1ul << 16);
}

// ---- Block buffer allocation -----------------------------------------------------------------

std::vector<size_t> g_tried;
// The allocator function takes only a size, so its limit and its log live in globals. Each case
// must reset both before the call.
size_t g_largestGranted = 0;
uint8_t* grantUpTo(size_t size) {
  g_tried.push_back(size);
  // Array `new` matches the `unique_ptr<uint8_t[]>` that takes over the block; null stands for a
  // refused request.
  return size <= g_largestGranted ? new uint8_t[size] : nullptr;
}

TEST(BlockBuffer, BacksOffByNineTenthsDownTo4096) {
  // Each step divides by ten first and then multiplies by nine, so the remainder is lost: 16384
  // gives 1638 * 9 = 14742, not 14745. After 4131 comes 3717, which is under 4096 and is not
  // tried.
  const std::vector<size_t> ladder{16384, 14742, 13266, 11934, 10737, 9657, 8685,
                                   7812,  7029,  6318,  5679,  5103,  4590, 4131};
  struct Case {
    size_t largest;
    size_t granted;
    size_t tries;
  };
  // A limit of 5000 refuses everything down to 5103 and grants 4590 on the 13th try. A limit of
  // 4130 refuses all 14 sizes, leaving size 0 and a null buffer.
  for (Case c :
       {Case{1 << 20, 16384, 1}, Case{5000, 4590, 13}, Case{4131, 4131, 14}, Case{4130, 0, 14}}) {
    SCOPED_TRACE(c.largest);
    g_tried.clear();
    g_largestGranted = c.largest;
    std::unique_ptr<uint8_t[]> buffer;
    EXPECT_EQ(allocateBlockBuffer(buffer, grantUpTo), c.granted);
    EXPECT_EQ(buffer != nullptr, c.granted != 0);
    EXPECT_EQ(g_tried, std::vector<size_t>(ladder.begin(), ladder.begin() + c.tries));
  }
}

// ---- BlockCoder ------------------------------------------------------------------------------

using Symbol = ReferenceEncoder::Symbol;

Symbol literal(unsigned b) {
  return {b, 0};
}
Symbol match(unsigned length, unsigned value) {
  // Lengths 3 to 256 map to symbols 256 to 509, just above the literals. `value` is the distance
  // minus one, so 0 means the previous byte.
  return {length + 253, value};
}

Packed codeFast(const std::vector<Symbol>& symbols, size_t bufferSize,
                uint32_t unpacked = 1u << 30) {
  // The coder is given a bare pointer, so the vector is declared first and outlives it.
  std::vector<uint8_t> buffer(bufferSize);
  auto coder = std::make_unique<BlockCoder>();
  coder->setBuffer(buffer.data(), bufferSize);
  VectorSink sink;
  RecordingConsole console;
  Packed packed;
  packed.tally.unpackedSize = unpacked;
  coder->start(sink, packed.tally, console);
  for (const Symbol& s : symbols) {
    // Once the tally is marked incompressible the member is abandoned, so no more symbols are fed
    // in.
    if (packed.tally.incompressible) break;
    if (s.c < 256) {
      coder->putLiteral(s.c);
    } else {
      coder->putMatch(s.c - 253, s.value);
    }
  }
  coder->finish();
  coder->bits().flushOutput();
  packed.bytes = sink.bytes;
  packed.errText = console.errText;
  return packed;
}

Packed codeReference(const std::vector<Symbol>& symbols, size_t bufferSize,
                     uint32_t unpacked = 1u << 30) {
  auto reference = std::make_unique<ReferenceEncoder>(bufferSize);
  VectorSink sink;
  RecordingConsole console;
  Packed packed;
  packed.tally.unpackedSize = unpacked;
  reference->codeSymbols(symbols, sink, packed.tally, console);
  packed.bytes = sink.bytes;
  packed.errText = console.errText;
  return packed;
}

// What the symbols stand for, so that a decoder's output can be checked.
std::vector<uint8_t> expand(const std::vector<Symbol>& symbols) {
  std::vector<uint8_t> out;
  for (const Symbol& s : symbols) {
    if (s.c < 256) {
      out.push_back(static_cast<uint8_t>(s.c));
    } else {
      // Copies byte by byte and looks up `out.size()` afresh each time, so a match may overlap its
      // own output: value 0 with length 5 repeats the last byte five times. The value must be less
      // than the text so far.
      for (unsigned i = 0; i < s.c - 253; ++i) out.push_back(out[out.size() - s.value - 1]);
    }
  }
  return out;
}

TEST(BlockCoder, SingleSymbolBlockCostsNoBitsPerSymbol) {
  // Only symbol 509 (length 256, distance 1): code-length code and literal/length code in
  // the single-symbol form, one position class; the symbols themselves take no bits.
  std::vector<Symbol> symbols(40, match(256, 0));
  BitPacker expected;
  // The fields are the symbol count, then a zero count and the lone symbol for each of the three
  // codes. That is 52 bits, padded to 7 bytes.
  expected.put(16, 40).put(5, 0).put(5, 0).put(9, 0).put(9, 509).put(4, 0).put(4, 0);
  EXPECT_EQ(codeFast(symbols, 16384).bytes, expected.bytes());
}

TEST(BlockCoder, LiteralsOnlyBlockSendsSingleZeroPositionClass) {
  std::vector<Symbol> symbols{literal('a'), literal('b'), literal('a'), literal('b')};
  BitPacker expected;
  expected.put(16, 4);
  // Lengths a:1, b:1. Code-length symbols: 0 for the run of 97 zeros (symbol 2), 3 for
  // length 1; symbol 2 gets code 0 and symbol 3 code 1.
  expected.put(5, 4).put(3, 0).put(3, 0).put(3, 1).put(2, 0).put(3, 1);
  // 99 lengths are sent, up to 'b' (98). The zero run goes out as its code and 97 - 20 in nine
  // bits, followed by the two lengths of 1.
  expected.put(9, 99).put(1, 0).put(9, 97 - 20).put(1, 1).put(1, 1);
  expected.put(4, 0).put(4, 0);
  expected.put(1, 0).put(1, 1).put(1, 0).put(1, 1);
  EXPECT_EQ(codeFast(symbols, 16384).bytes, expected.bytes());
}

TEST(BlockCoder, SeventeenRepairKeepsTheBlockDecodable) {
  // Literal frequencies 1, 1, 2, 3, 5, ... over 19 bytes in one block.
  std::vector<Symbol> symbols;
  unsigned a = 1;
  unsigned b = 1;
  for (unsigned i = 0; i < 19; ++i) {
    // The counts add up to 10945 literals, in 1369 groups, or 12314 buffer bytes, so a 16384-byte
    // buffer holds them as one block and the deep tree really arises.
    for (unsigned k = 0; k < a; ++k) symbols.push_back(literal('A' + i));
    const unsigned next = a + b;
    a = b;
    b = next;
  }
  // Shuffling changes the order but not the counts, so the code and its notices stay the same.
  std::shuffle(symbols.begin(), symbols.end(), std::mt19937(2));
  Packed fast = codeFast(symbols, 16384);
  EXPECT_EQ(fast.errText, "1717");
  EXPECT_TRUE(fast == codeReference(symbols, 16384));
  std::string fatal;
  EXPECT_EQ(decodeMember<ReferenceLh5Decoder>(fast.bytes, symbols.size(), fatal), expand(symbols));
  EXPECT_EQ(fatal, "");
}

TEST(BlockCoder, AgreesWithReferenceAcrossBufferSizes) {
  // Small buffers make many blocks; the block is sent when a group would open with
  // fewer than 25 bytes left.
  std::mt19937 rng(8);
  std::vector<Symbol> symbols;
  for (int i = 0; i < 20000; ++i) {
    const unsigned r = static_cast<unsigned>(rng() % 100);
    if (r < 60 || symbols.size() < 10) {
      symbols.push_back(literal(static_cast<unsigned>(rng() % (r < 30 ? 16 : 256))));
    } else {
      // Every symbol stands for at least one byte, so a value below the symbol count cannot reach
      // back before the start of the text.
      const unsigned value = static_cast<unsigned>(rng() % std::min<size_t>(symbols.size(), 8192));
      symbols.push_back(match(3 + static_cast<unsigned>(rng() % (r < 90 ? 8 : 254)), value));
    }
  }
  // With 26 bytes, a group that would open at byte 2 or later sends the block, so each block holds
  // one group of 8. With 49 the limit is byte 25, so a second group fits only after a shorter
  // first one.
  for (size_t bufferSize :
       {size_t{26}, size_t{49}, size_t{100}, size_t{4096}, size_t{14742}, size_t{16384}}) {
    SCOPED_TRACE(bufferSize);
    Packed fast = codeFast(symbols, bufferSize);
    EXPECT_TRUE(fast == codeReference(symbols, bufferSize));
    // Symbols expand to more than 64 KiB of text with distances into the whole window.
    std::string fatal;
    const std::vector<uint8_t> text = expand(symbols);
    EXPECT_EQ(decodeMember<Lh5Decoder>(fast.bytes, text.size(), fatal), text);
    EXPECT_EQ(fatal, "");
  }
}

TEST(BlockCoder, FirstBlockHoldsWhatFitsBeforeTheLastGroup) {
  // Buffer of 100: literal groups take 9 bytes; the group that would start at 81 (>= 76)
  // sends the first block with 9 groups of 8.
  std::vector<Symbol> symbols;
  for (unsigned i = 0; i < 100; ++i) symbols.push_back(literal(i % 7));
  Packed fast = codeFast(symbols, 100);
  ASSERT_GE(fast.bytes.size(), 2u);
  // A block opens with its 16-bit symbol count, high byte first: 9 groups of 8 make 72.
  EXPECT_EQ((fast.bytes[0] << 8) | fast.bytes[1], 72);
}

TEST(BlockCoder, StopsWhenOutputCatchesUpWithInput) {
  std::vector<Symbol> symbols;
  // 37 is odd, so the values run through all 256 bytes evenly and the literals hardly shrink. With
  // the code tables added, the output reaches even the 2999 limit.
  for (unsigned i = 0; i < 3000; ++i) symbols.push_back(literal((i * 37) % 256));
  for (uint32_t unpacked : {0u, 1u, 100u, 2999u}) {
    SCOPED_TRACE(unpacked);
    Packed fast = codeFast(symbols, 1000, unpacked);
    EXPECT_TRUE(fast.tally.incompressible);
    EXPECT_EQ(fast.bytes.size(), unpacked);
    EXPECT_TRUE(fast == codeReference(symbols, 1000, unpacked));
  }
}

}  // namespace
}  // namespace lh::testing

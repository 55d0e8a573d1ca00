#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>

#include "codec/archive.h"
#include "decode_harness.h"
#include "lh5_writer.h"

namespace lh::test {
namespace {

// Both decoders must agree on everything observable; returns the fast decoder's run.
DecodeRun decodeBoth(const std::vector<uint8_t>& archive, uint32_t packedSize, size_t unpacked,
                     uint8_t windowFill = 0) {
  DecodeRun fast = decodeFast(archive, packedSize, unpacked, windowFill);
  DecodeRun reference = decodeReference(archive, packedSize, unpacked, windowFill);
  // EXPECT, not ASSERT: the function returns a value, which ASSERT macros do not allow, and one
  // run then reports every field that differs.
  EXPECT_EQ(fast.fatal, reference.fatal);
  EXPECT_EQ(fast.position, reference.position);
  EXPECT_EQ(fast.packedLeft, reference.packedLeft);
  EXPECT_TRUE(fast.output == reference.output) << "outputs differ";
  return fast;
}

// Callers take the packed size before this call, or subtract the 32 bytes afterwards, so that the
// added bytes lie outside the member.
std::vector<uint8_t> withTrailer(std::vector<uint8_t> packed) {
  // Bytes of a following member; no decoder may take them.
  for (int i = 0; i < 32; ++i) packed.push_back(0xFF);
  return packed;
}

// A block of the given literal/length and position code lengths (empty positions: the
// single-class form), its code-length code random over all 19 symbols.
BlockPlan planWithLengths(std::mt19937& rng, const std::vector<uint8_t>& literalLengths,
                          const std::vector<uint8_t>& positionLengths) {
  std::vector<unsigned> all;
  // Symbols that the lengths do not need get a code too, so a caller can change the lengths
  // without leaving one uncoded.
  for (unsigned t = 0; t < 19; ++t) all.push_back(t);
  BlockPlan plan;
  plan.literalLengths = literalLengths;
  plan.positionLengths = positionLengths;
  plan.codeLengthLengths = randomLengths(rng, 19, all);
  return plan;
}

// A one-symbol block of literal 'A' whose position code is written by `positionPart`.
std::vector<uint8_t> blockWithPositionCode(const std::function<void(BitSink&)>& positionPart) {
  // Here 44 bits precede the position code: block size 1, then the code-length code and the
  // literal code, each as count 0 followed by its only symbol. The 'A' itself costs no bits, so
  // the result hangs on the position part alone.
  BitSink sink;
  sink.put(16, 1);
  sink.put(5, 0);
  sink.put(5, 0);
  sink.put(9, 0);
  sink.put(9, 'A');
  positionPart(sink);
  return sink.finish();
}

struct TableRow {
  const char* what;
  std::function<void(BitSink&)> positionPart;
  bool accepted;
};

TEST(Lh5Decoder, CodeLengthSetsAreAcceptedOnlyWhenComplete) {
  // Pads to the 14 position classes; writeSmallLengths drops the trailing zeros again, so {1, 2,
  // 3} goes out with count 3. The returned lambda holds its own copy of the set because the
  // parameter ends with this call.
  auto lengths = [](std::vector<uint8_t> set) {
    set.resize(14, 0);
    return [set](BitSink& sink) { writeSmallLengths(sink, set, 4, -1); };
  };
  // The sums count 65536 >> length for each nonzero length, and a set is complete at exactly
  // 65536: 1,2,3,3 gives 32768 + 16384 + 8192 + 8192. Four 1s give twice that, which a 16-bit sum
  // would see as 0.
  const TableRow rows[] = {
      {"1,2,3,3 sums to 65536", lengths({1, 2, 3, 3}), true},
      {"2,2,2,2", lengths({2, 2, 2, 2}), true},
      {"1,2,3 sums to 57344", lengths({1, 2, 3}), false},
      {"four 1s sum to 131072, 0 modulo 65536", lengths({1, 1, 1, 1}), false},
      {"codes up to 13 bits", lengths({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13}), true},
      {"a single length of 1", lengths({1}), false},
      {"a count with only zero lengths",
       [](BitSink& s) {
         // Two lengths are announced and both are 0, so no symbol has a code. This differs from
         // count 0, which announces the single-symbol form.
         s.put(4, 2);
         s.put(3, 0);
         s.put(3, 0);
       },
       false},
      {"count 15 above 14", [](BitSink& s) { s.put(4, 15); }, false},
      {"single-symbol form naming symbol 14",
       [](BitSink& s) {
         // Count 0 is followed by the only symbol in 4 bits. Those can name up to 15, but the
         // position classes end at 13.
         s.put(4, 0);
         s.put(4, 14);
       },
       false},
      {"single-symbol form naming symbol 13",
       [](BitSink& s) {
         s.put(4, 0);
         s.put(4, 13);
       },
       true},
      {"length 17",
       [](BitSink& s) {
         s.put(4, 2);
         s.put(14, 0x3FFE);  // 111, ten 1s, 0
         s.put(3, 1);
       },
       false},
      {"length 20: 111 then thirteen 1s",
       [](BitSink& s) {
         // Lengths from 7 up are 111, a 1 for each step above 7, and a closing 0. Thirteen 1s make
         // at least 7 + 13 = 20, with no closing 0 in these bits.
         s.put(4, 2);
         s.put(16, 0xFFFF);
       },
       false},
  };
  for (const TableRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> packed = blockWithPositionCode(row.positionPart);
    DecodeRun run = decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), 1);
    if (row.accepted) {
      EXPECT_EQ(run.fatal, "");
      EXPECT_EQ(run.output, std::vector<uint8_t>{'A'});
    } else {
      EXPECT_EQ(run.fatal, "Bad table");
    }
  }
}

TEST(Lh5Decoder, OutOfRangeCountsInTheOtherCodesAreBadTables) {
  // These rows write the block from its size field on, since the fault lies ahead of the position
  // code. Each value is just past its range: 19 code-length symbols (0 to 18) and 510
  // literal/length symbols (0 to 509).
  const std::pair<const char*, std::function<void(BitSink&)>> rows[] = {
      {"code-length count 20", [](BitSink& s) { s.put(16, 1), s.put(5, 20); }},
      {"code-length single symbol 19",
       [](BitSink& s) {
         s.put(16, 1);
         s.put(5, 0);
         s.put(5, 19);
       }},
      {"literal count 511",
       [](BitSink& s) {
         s.put(16, 1);
         s.put(5, 0);
         s.put(5, 3);
         s.put(9, 511);
       }},
      {"literal single symbol 510",
       [](BitSink& s) {
         s.put(16, 1);
         s.put(5, 0);
         s.put(5, 0);
         s.put(9, 0);
         s.put(9, 510);
       }},
      {"zero run past the 510 lengths",
       [](BitSink& s) {
         s.put(16, 1);
         s.put(5, 0);
         s.put(5, 2);  // every code-length symbol is 2: a run of read(9) + 20 zeros
         s.put(9, 510);
         // The single symbol takes no bits, so the two 9-bit extras follow each other directly.
         // The first run covers 400 + 20 = 420 lengths, which leaves 90, and the second asks for
         // 200 + 20 = 220.
         s.put(9, 400);
         s.put(9, 200);
       }},
  };
  for (const auto& [what, write] : rows) {
    SCOPED_TRACE(what);
    BitSink sink;
    write(sink);
    std::vector<uint8_t> packed = sink.finish();
    DecodeRun run = decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), 1);
    EXPECT_EQ(run.fatal, "Bad table");
  }
}

// One block of 1000 'Q' in the single-symbol forms: 16 + 5 + 5 + 9 + 9 + 4 + 4 = 52 bits, of
// which the last of the 7 bytes holds 4 and 4 bits of padding.
std::vector<uint8_t> thousandQs() {
  BlockPlan plan;
  plan.symbols.assign(1000, Symbol{'Q'});
  plan.singleLiteral = 'Q';
  BitSink sink;
  writeBlock(sink, plan);
  return sink.finish();
}

TEST(Lh5Decoder, SingleSymbolLiteralCodeCostsNoBits) {
  std::vector<uint8_t> packed = thousandQs();
  ASSERT_EQ(packed.size(), 7u);
  DecodeRun run = decodeBoth(withTrailer(packed), 7, 1000);
  EXPECT_EQ(run.fatal, "");
  EXPECT_EQ(run.output, std::vector<uint8_t>(1000, 'Q'));
  EXPECT_EQ(run.position, 7);  // 52 consumed bits + 16 in the window: all 7 bytes
  EXPECT_EQ(run.packedLeft, 0u);
}

TEST(Lh5Decoder, DecodingThatTakesBitsPastThePackedBytesIsDamage) {
  const std::vector<uint8_t> packed = thousandQs();
  std::vector<uint8_t> cut = packed;
  cut.pop_back();
  struct Row {
    const char* what;
    std::vector<uint8_t> archive;
    uint32_t packedSize;
    size_t unpacked;
    std::string fatal;
  };
  const Row rows[] = {
      {"ends inside its bytes", withTrailer(packed), 7, 1000, ""},
      {"ends on its last bit, the window looking past it", packed, 7, 1000, ""},
      {"packed size one byte short", withTrailer(packed), 6, 1000, "Packed data ends early"},
      {"the archive one byte short", cut, 7, 1000, "Packed data ends early"},
      {"declares one byte more than its block", withTrailer(packed), 7, 1001,
       "Packed data ends early"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    DecodeRun run = decodeBoth(row.archive, row.packedSize, row.unpacked);
    EXPECT_EQ(run.fatal, row.fatal);
  }
}

TEST(Lh5Decoder, MemberDeclaringFarMoreThanItsBlocksHoldStopsWithinABlock) {
  // A block of 65536 matches of 256 bytes whose codes cost no bits, then nothing: 16 MiB come
  // out of 8 bytes, and the next block header is past the end. Without the check a member
  // declaring 4 GiB would expand to all of it.
  BitSink sink;
  sink.put(16, 0);
  sink.put(5, 0);
  sink.put(5, 0);
  sink.put(9, 0);
  sink.put(9, 509);
  sink.put(4, 0);
  sink.put(4, 0);
  const std::vector<uint8_t> packed = sink.finish();
  const size_t declared = 40u << 20;
  DecodeRun fast = decodeFast(withTrailer(packed), static_cast<uint32_t>(packed.size()), declared);
  EXPECT_EQ(fast.fatal, "Packed data ends early");
  EXPECT_LE(fast.output.size(), size_t{16} << 20);
  DecodeRun reference =
      decodeReference(withTrailer(packed), static_cast<uint32_t>(packed.size()), declared);
  EXPECT_EQ(reference.fatal, fast.fatal);
  EXPECT_TRUE(reference.output == fast.output);
}

TEST(Lh5Decoder, DistanceOneMatchesRepeatTheLastByte) {
  std::mt19937 rng(7);
  // A match code is its length plus 253 and a position is the distance less 1. So this is one 'x',
  // 256 and 3 bytes at distance 1, then 'y': 1 + 256 + 3 + 1 = 261 bytes. Code 509 is the highest
  // there is.
  std::vector<Symbol> symbols = {{'x'}, {256 + 253, 0}, {3 + 253, 0}, {'y'}};
  std::vector<uint8_t> packed = withTrailer(packScript(rng, Script{symbols, {}}, 100));
  // The trailer is already in `packed` here, hence the 32 taken off again.
  DecodeRun run = decodeBoth(packed, static_cast<uint32_t>(packed.size() - 32), 261);
  std::vector<uint8_t> expected(260, 'x');
  expected.push_back('y');
  EXPECT_EQ(run.output, expected);
}

TEST(Lh5Decoder, MatchCutByTheChunkEndContinuesInTheNextChunk) {
  std::mt19937 rng(11);
  Script script;
  // 8190 literals leave 2 bytes of the 8192-byte chunk for the match that follows.
  for (int i = 0; i < 8190; ++i) {
    script.symbols.push_back({static_cast<unsigned>('a' + i % 26)});
    script.bytes.push_back(static_cast<uint8_t>('a' + i % 26));
  }
  script.symbols.push_back({200 + 253, 25});  // distance 26, runs 198 bytes into chunk 2
  // Appending one byte at a time matters: the match is longer than its distance, so from byte 27
  // on it copies bytes it has itself produced.
  for (int i = 0; i < 200; ++i) script.bytes.push_back(script.bytes[script.bytes.size() - 26]);
  std::vector<uint8_t> packed = packScript(rng, script, 20000);
  DecodeRun run =
      decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), script.bytes.size());
  EXPECT_EQ(run.output, script.bytes);
}

TEST(Lh5Decoder, LongCodesDecodeThroughTheSecondLevel) {
  // Seventeen literals with lengths 1, 2, ..., 16, 16: the rarest need 16 bits.
  BlockPlan plan;
  plan.literalLengths.assign(510, 0);
  // Each length halves the space that is left, and the second 16 fills the last gap, so the set is
  // complete. 'a' gets code 0, and the two 16-bit codes are 0xFFFE and 0xFFFF.
  for (unsigned s = 0; s < 16; ++s) plan.literalLengths['a' + s] = static_cast<uint8_t>(s + 1);
  plan.literalLengths['a' + 16] = 16;
  for (unsigned s = 0; s <= 16; ++s)
    for (unsigned k = 0; k < 3; ++k) plan.symbols.push_back({'a' + s});
  std::vector<unsigned> used;
  for (unsigned t = 0; t < 19; ++t) used.push_back(t);
  std::mt19937 rng(3);
  plan.codeLengthLengths = randomLengths(rng, 19, used);
  BitSink sink;
  writeBlock(sink, plan);
  std::vector<uint8_t> packed = sink.finish();
  DecodeRun run = decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), 51);
  ASSERT_EQ(run.fatal, "");
  for (unsigned s = 0; s <= 16; ++s)
    for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(run.output[s * 3 + k], 'a' + s);
}

TEST(Lh5Decoder, LongestCodesAroundMatchesStayWithinOneRefill) {
  // Literals of 15 and 16 bits, a match length of 16 and positions of 13 bits with 12 extra bits,
  // so that zero to three literals and a match take the most bits one refill must serve.
  BlockPlan plan;
  plan.literalLengths.assign(510, 0);
  // The letters from 'A' to 'N' are never sent. They take up the code space of lengths 1 to 14, so
  // that 15, 16 and 16 complete the set and the symbols in use have the long codes.
  for (unsigned s = 0; s < 14; ++s) plan.literalLengths['A' + s] = static_cast<uint8_t>(s + 1);
  plan.literalLengths['x'] = 16;
  plan.literalLengths['y'] = 15;
  plan.literalLengths[256] = 16;  // a match of 3 bytes
  plan.positionLengths.assign(14, 0);
  for (unsigned c = 0; c < 12; ++c) plan.positionLengths[c] = static_cast<uint8_t>(c + 1);
  plan.positionLengths[12] = 13;
  plan.positionLengths[13] = 13;
  std::mt19937 rng(8);
  size_t bytes = 0;
  for (int group = 0; group < 4000; ++group) {
    // Groups have 0, 1, 2 and 3 literals in turn. The largest takes 3 * 16 bits for literals and
    // 16 + 13 + 12 for the match, 89 bits in all.
    for (unsigned k = group % 4; k > 0; --k, ++bytes)
      plan.symbols.push_back({rng() % 2 ? unsigned{'x'} : unsigned{'y'}});
    // Positions from 2048 to 4095 are class 12 with 11 extra bits, those from 4096 to 6143 class
    // 13 with 12. Both classes have 13-bit codes.
    const unsigned position =
        (group % 3 == 0 ? 2048u : 4096u) + static_cast<unsigned>(rng() % 2048);
    plan.symbols.push_back({256, position});
    bytes += 3;
  }
  std::vector<unsigned> used;
  for (unsigned t = 0; t < 19; ++t) used.push_back(t);
  plan.codeLengthLengths = randomLengths(rng, 19, used);
  BitSink sink;
  writeBlock(sink, plan);
  std::vector<uint8_t> packed = sink.finish();
  // The first matches reach back past the start of the output, into the window filled with 0x33.
  // No expected bytes are kept; the test relies on the decoders agreeing and on the final
  // position.
  DecodeRun run =
      decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), bytes, 0x33);
  EXPECT_EQ(run.fatal, "");
  EXPECT_EQ(run.position, static_cast<int64_t>(packed.size()));
}

TEST(Lh5Decoder, LiteralPairsStopAtBlockAndChunkEdges) {
  // Literal codes of 1 to 12 bits (and a match length of 12), so that two codes fill the
  // 12-bit lookup in every split, one code fills it alone, and blocks of 1024 symbols and
  // more (which get pair entries) end and chunks end after every kind of pair.
  std::vector<uint8_t> literalLengths(510, 0);
  for (unsigned s = 0; s < 12; ++s) literalLengths['a' + s] = static_cast<uint8_t>(s + 1);
  literalLengths[256] = 12;
  std::vector<uint8_t> positionLengths(14, 0);
  // Only position 0 is sent, but one code of length 1 would be an incomplete set. Class 5 is there
  // to fill the other half.
  positionLengths[0] = 1;
  positionLengths[5] = 1;
  std::mt19937 rng(21);
  Script script;
  BitSink sink;
  for (unsigned block = 0; block < 40; ++block) {
    BlockPlan plan = planWithLengths(rng, literalLengths, positionLengths);
    for (unsigned n = 1024 + block * 7 + static_cast<unsigned>(rng() % 5); n > 0; --n) {
      // The first symbol of all must be a literal, as there is no last byte to repeat yet.
      if (rng() % 16 == 0 && !script.bytes.empty()) {
        plan.symbols.push_back({256, 0});  // three times the last byte
        script.bytes.insert(script.bytes.end(), 3, script.bytes.back());
      } else {
        // Counting trailing zeros picks 'a' half the time, 'b' a quarter, and so on, in step with
        // code lengths 1, 2, 3. Setting bit 11 caps the count at 11, so the letter never passes
        // 'l', the last one with a code.
        const unsigned s =
            'a' + static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(rng()) | 0x800u));
        plan.symbols.push_back({s});
        script.bytes.push_back(static_cast<uint8_t>(s));
      }
    }
    writeBlock(sink, plan);
  }
  std::vector<uint8_t> packed = withTrailer(sink.finish());
  const auto packedSize = static_cast<uint32_t>(packed.size() - 32);
  for (size_t cut = 0; cut < 9; ++cut) {
    // The whole member, then outputs that end one to eight bytes into a chunk.
    const size_t unpacked = cut == 0 ? script.bytes.size() : 8192 * (1 + cut % 3) + cut;
    SCOPED_TRACE(testing::Message() << "unpacked " << unpacked);
    DecodeRun run = decodeBoth(packed, packedSize, unpacked);
    ASSERT_EQ(run.fatal, "");
    // A shortened output is compared with the start of the script only. The script has at least 40
    // * 1024 = 40960 bytes, more than the longest cut at 3 * 8192 + 8 = 24584.
    EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), script.bytes.begin()));
  }
}

TEST(Lh5Decoder, MatchesDecodeWithTheirPositionCodeInOneLookupOrTwo) {
  // Match length codes of 2 to 13 bits and position codes of 1 to 13 bits, or a single
  // position class sent without bits, so that the two codes fill the 12-bit lookup, fall
  // short of it or pass it, before every count of extra bits.
  std::vector<uint8_t> literalLengths(510, 0);
  literalLengths['a'] = 2;
  literalLengths['b'] = 2;
  literalLengths[256] = 2;
  // Codes 257 to 266 get lengths 3 to 12. With the three 2s before and the two 13s after, the set
  // is complete, as the decoders require.
  for (unsigned k = 0; k < 10; ++k) literalLengths[257 + k] = static_cast<uint8_t>(k + 3);
  literalLengths[267] = 13;
  literalLengths[268] = 13;
  std::vector<uint8_t> positionLengths(14, 13);
  for (unsigned c = 0; c < 13; ++c) positionLengths[c] = static_cast<uint8_t>(c + 1);
  std::mt19937 rng(17);
  Script script;
  BitSink sink;
  for (unsigned block = 0; block < 12; ++block) {
    const bool singleClass = block % 3 == 2;
    BlockPlan plan = planWithLengths(rng, literalLengths,
                                     singleClass ? std::vector<uint8_t>{} : positionLengths);
    // Of the single-class blocks, 2 and 8 use class 9 with 8 extra bits, while 5 and 11 use class
    // 0, where a match has no position bits at all.
    if (singleClass) plan.singlePosition = block % 2 ? 0 : 9;
    for (unsigned n = 0; n < 3000; ++n) {
      // The first 2000 bytes are literals, so each match has at least that much output to point
      // into.
      if (script.bytes.size() < 2000 || rng() % 3 == 0) {
        const unsigned byte = rng() % 2 ? 'a' : 'b';
        plan.symbols.push_back({byte});
        script.bytes.push_back(static_cast<uint8_t>(byte));
        continue;
      }
      const unsigned code = 256 + static_cast<unsigned>(rng() % 13);
      // Distances of every class, within what has been produced and the window.
      const auto reach = static_cast<unsigned>(std::min<size_t>(script.bytes.size(), 8192));
      // The function needs its qualified name because the variable being declared already hides it
      // inside its own initialiser.
      const unsigned positionClass =
          singleClass ? plan.singlePosition
                      : static_cast<unsigned>(rng() % (lh::test::positionClass(reach - 1) + 1));
      const unsigned low = positionClass == 0 ? 0 : 1u << (positionClass - 1);
      // The class is no higher than that of reach - 1, so the cap never moves the position to a
      // lower class. With reach 3000 and class 12, low is 2048 and a draw of 4000 becomes 2999,
      // still class 12. Class 0 has low 0, and std::max keeps the modulus from being 0.
      const unsigned position =
          std::min(low + static_cast<unsigned>(rng() % std::max(1u, low)), reach - 1);
      plan.symbols.push_back({code, position});
      for (unsigned i = 0; i < code - 253; ++i)
        script.bytes.push_back(script.bytes[script.bytes.size() - 1 - position]);
    }
    writeBlock(sink, plan);
  }
  std::vector<uint8_t> packed = sink.finish();
  DecodeRun run =
      decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), script.bytes.size());
  ASSERT_EQ(run.fatal, "");
  EXPECT_TRUE(run.output == script.bytes);
  EXPECT_EQ(run.position, static_cast<int64_t>(packed.size()));
}

TEST(Lh5Decoder, BlockSizeZeroStandsFor65536Symbols) {
  std::mt19937 rng(5);
  // Without matches each symbol is one byte, so cutting both lists to the same count keeps them in
  // step.
  Script script = randomScript(rng, 70000, 0, 4);
  script.symbols.resize(65536 + 10);
  script.bytes.resize(65536 + 10);
  BitSink sink;
  BlockPlan first = planBlock(rng, {script.symbols.begin(), script.symbols.begin() + 65536});
  // The 16-bit field cannot hold 65536. The ten symbols of a second block show that the decoder
  // took the full count and then found the next header.
  first.sizeField = 0;
  writeBlock(sink, first);
  writeBlock(sink, planBlock(rng, {script.symbols.begin() + 65536, script.symbols.end()}));
  std::vector<uint8_t> packed = sink.finish();
  DecodeRun run =
      decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), script.bytes.size());
  EXPECT_EQ(run.output, script.bytes);
}

TEST(Lh5Decoder, EmptyMemberTakesTheTwoBytesOfTheWindow) {
  std::vector<uint8_t> archive = {1, 2, 3, 4, 5};
  // No output is wanted, yet the 16-bit window is filled: 2 of the 4 packed bytes are gone and 2
  // are left.
  DecodeRun run = decodeBoth(archive, 4, 0);
  EXPECT_EQ(run.position, 2);
  EXPECT_EQ(run.packedLeft, 2u);
}

TEST(Lh5Decoder, RandomValidStreamsMatchTheirScripts) {
  // The sizes lie around the 8192-byte chunk and around 8448, which is a chunk plus the longest
  // match of 256 bytes.
  const size_t sizes[] = {1, 3, 255, 8191, 8192, 8193, 8448, 8449, 16384, 40000};
  const size_t blockSymbols[] = {1, 7, 300, 5000, 16384};
  const unsigned matchPercents[] = {0, 10, 50, 90};
  unsigned seed = 1;
  for (size_t size : sizes) {
    for (size_t block : blockSymbols) {
      for (unsigned matches : matchPercents) {
        std::mt19937 rng(seed++);
        // A final match can carry the script up to 255 bytes past `size`, so the checks below use
        // script.bytes.size(). `seed` has already been advanced here; every third case gets the
        // small alphabet.
        Script script = randomScript(rng, size, matches, seed % 3 == 0 ? 7 : 256);
        std::vector<uint8_t> packed = packScript(rng, script, block);
        SCOPED_TRACE(testing::Message()
                     << "size " << size << " block " << block << " matches " << matches);
        DecodeRun run = decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()),
                                   script.bytes.size());
        ASSERT_EQ(run.fatal, "");
        ASSERT_TRUE(run.output == script.bytes);
        EXPECT_EQ(run.position, static_cast<int64_t>(packed.size()));
        EXPECT_EQ(run.packedLeft, 0u);
      }
    }
  }
}

TEST(Lh5Decoder, MatchesAcrossTheMovesOfTheLinearBufferMatchTheirScripts) {
  // Past 64 KiB the fast decoder moves its last 8192 bytes to the front; matches of every
  // length and distance then meet the end of its buffer and the move.
  for (unsigned alphabet : {256u, 3u}) {
    std::mt19937 rng(alphabet);
    Script script = randomScript(rng, 200000, 90, alphabet);
    std::vector<uint8_t> packed = packScript(rng, script, 6000);
    SCOPED_TRACE(testing::Message() << "alphabet " << alphabet);
    DecodeRun run =
        decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), script.bytes.size());
    ASSERT_EQ(run.fatal, "");
    EXPECT_TRUE(run.output == script.bytes);
  }
}

TEST(Lh5Decoder, MatchesEndingJustBeforeAChunkEndMatchTheirScripts) {
  // Before each chunk end a match of one of these lengths and distances ends 0 to 72 bytes
  // short of it, then literals follow: every position the fast loop's margins and its two
  // entries a pass can leave at the end, with every kind of copy.
  const unsigned lengths[] = {3, 5, 16, 31, 32, 33, 40, 100};
  const unsigned distances[] = {1, 7, 15, 16, 40, 300};
  std::mt19937 rng(27);
  Script script;
  auto literal = [&] {
    const unsigned byte = 'a' + static_cast<unsigned>(rng() % 4);
    script.symbols.push_back({byte});
    script.bytes.push_back(static_cast<uint8_t>(byte));
  };
  auto match = [&](unsigned length, unsigned distance) {
    script.symbols.push_back({length + 253, distance - 1});
    for (unsigned i = 0; i < length; ++i)
      script.bytes.push_back(script.bytes[script.bytes.size() - distance]);
  };
  for (size_t chunk = 1; chunk <= 4 * 73; ++chunk) {
    const unsigned length = lengths[chunk % 8];
    const size_t matchEnd = chunk * kWindowSize - chunk % 73;
    while (script.bytes.size() + length + 11 < matchEnd) {
      if (rng() % 2 && script.bytes.size() >= 64)
        match(3 + static_cast<unsigned>(rng() % 8), 16 + static_cast<unsigned>(rng() % 48));
      else
        literal();
    }
    while (script.bytes.size() + length < matchEnd) literal();
    match(length, distances[chunk % 6]);
    for (unsigned i = 0; i < 3; ++i) literal();
  }
  std::vector<uint8_t> packed = packScript(rng, script, 5000);
  DecodeRun run =
      decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), script.bytes.size());
  ASSERT_EQ(run.fatal, "");
  EXPECT_TRUE(run.output == script.bytes);
}

TEST(Lh5Decoder, DamagedStreamsDecodeAlikeInBothDecoders) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    Script script = randomScript(rng, 1 + rng() % 30000, static_cast<unsigned>(rng() % 100),
                                 rng() % 2 ? 256 : 5);
    std::vector<uint8_t> packed = packScript(rng, script, 1 + rng() % 9000);
    // Flip a few bits, then maybe cut the member short or let it claim more than it has.
    for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips)
      packed[rng() % packed.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    // Taken before the switch, so when case 1 shortens the data the claimed size stays whole, and
    // bytes of the trailer fall within it.
    uint32_t packedSize = static_cast<uint32_t>(packed.size());
    switch (rng() % 4) {
      case 0:
        packedSize = static_cast<uint32_t>(rng() % (packed.size() + 1));
        break;
      case 1:
        packed.resize(rng() % (packed.size() + 1));  // the archive itself ends early
        break;
      default:
        break;
    }
    // A first factor of 0 asks for the script's own size; otherwise up to 2 * 19999 = 39998 bytes
    // more are wanted than the script produced.
    size_t unpacked = script.bytes.size() + rng() % 3 * (rng() % 20000);
    SCOPED_TRACE(testing::Message() << "round " << round);
    // A damaged stream has no known right output, so the comparison inside decodeBoth is the whole
    // test. The window fill changes with the round, so bytes taken from the old window show up.
    decodeBoth(withTrailer(packed), packedSize, unpacked, static_cast<uint8_t>(round));
  }
}

TEST(Lh5Decoder, MatchesBeforeTheFirstByteReadTheWindowAsItWas) {
  std::mt19937 rng(4);
  // The match is 10 bytes at distance 5001 with only one byte produced, so its whole source lies
  // in the prefilled window. Only the symbols are given because packScript does not read the
  // bytes.
  Script script{{{'z'}, {10 + 253, 5000}}, {}};
  std::vector<uint8_t> packed = packScript(rng, script, 10);
  DecodeRun run = decodeBoth(withTrailer(packed), static_cast<uint32_t>(packed.size()), 11, 0x5A);
  std::vector<uint8_t> expected(11, 0x5A);
  expected[0] = 'z';
  EXPECT_EQ(run.output, expected);
}

TEST(DecodePacked, DecodesAMemberHeldInMemory) {
  std::mt19937 rng(21);
  Script script = randomScript(rng, 30000, 40);
  std::vector<uint8_t> packed = packScript(rng, script, 4000);
  Lh5Decoder decoder;
  std::vector<uint8_t> out(script.bytes.size());
  ASSERT_TRUE(decodePacked(decoder, packed.data(), packed.size(), out.data(), out.size()).ok());
  EXPECT_TRUE(out == script.bytes);
  // Byte 3 holds bits 24 to 31, past the 16-bit block size and among the fields that describe the
  // codes. The changed fields may still form valid codes, so success is allowed, but a failure has
  // to be this one. The same decoder object is used again on purpose of both calls.
  packed[3] ^= 0xFF;
  Status damaged = decodePacked(decoder, packed.data(), packed.size(), out.data(), out.size());
  if (!damaged.ok()) {
    EXPECT_EQ(damaged.message(), "Bad table");
  }
}

}  // namespace
}  // namespace lh::test

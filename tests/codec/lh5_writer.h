// Test support: writes "-lh5-" packed data symbol by symbol with code lengths chosen by the
// test, so that fixtures can show any block layout (long codes, single-symbol forms, odd
// zero runs, damaged tables) without depending on the encoder's choices.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace lh::test {

// Most-significant-bit-first bit sink.
class BitSink {
 public:
  void put(unsigned width, uint32_t value) {
    for (unsigned i = width; i-- > 0;) {
      pending_ = static_cast<uint8_t>((pending_ << 1) | ((value >> i) & 1u));
      if (++used_ == 8) {
        bytes_.push_back(pending_);
        pending_ = 0;
        used_ = 0;
      }
    }
  }
  // Pads the last byte with zero bits.
  std::vector<uint8_t> finish() {
    std::vector<uint8_t> out = bytes_;
    if (used_ > 0) out.push_back(static_cast<uint8_t>(pending_ << (8 - used_)));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t pending_ = 0;
  unsigned used_ = 0;
};

struct Symbol {
  unsigned code;          // 0-255 literal, 256-509 match of length code - 253
  unsigned position = 0;  // distance - 1, for matches
};

// Canonical codes for a set of lengths (shorter codes first, then by symbol).
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths);

// A random complete code over `used` symbols of `symbols`, lengths at most maxLength.
std::vector<uint8_t> randomLengths(std::mt19937& rng, unsigned symbols,
                                   const std::vector<unsigned>& used, unsigned maxLength = 16);

// How one block is sent. Empty length vectors mean the single-symbol form, whose symbol is
// then given by the single* fields.
struct BlockPlan {
  std::vector<Symbol> symbols;
  uint32_t sizeField = 0xFFFFFFFF;         // the 16-bit count as sent; default symbols.size()
  std::vector<uint8_t> codeLengthLengths;  // 19 entries, or empty
  unsigned singleCodeLength = 0;
  std::vector<uint8_t> literalLengths;  // 510 entries, or empty
  unsigned singleLiteral = 0;
  std::vector<uint8_t> positionLengths;  // 14 entries, or empty
  unsigned singlePosition = 0;
  // Zero runs of the literal lengths: true sends runs with symbols 1 and 2 where they fit.
  bool useZeroRuns = true;
};

void writeSmallLengths(BitSink& sink, const std::vector<uint8_t>& lengths, unsigned width,
                       int special);
void writeBlock(BitSink& sink, const BlockPlan& plan);

// Plans a block for the given symbols with random complete codes (single-symbol forms
// where only one symbol is used).
BlockPlan planBlock(std::mt19937& rng, std::vector<Symbol> symbols);

// Random content as symbols, with the bytes they stand for. Matches reach back at most
// `history` bytes plus what the member produced so far.
struct Script {
  std::vector<Symbol> symbols;
  std::vector<uint8_t> bytes;
};
Script randomScript(std::mt19937& rng, size_t minBytes, unsigned matchPercent,
                    unsigned alphabet = 256);

// Packs a script into blocks of at most blockSymbols symbols.
std::vector<uint8_t> packScript(std::mt19937& rng, const Script& script, size_t blockSymbols);

unsigned positionClass(unsigned value);

}  // namespace lh::test

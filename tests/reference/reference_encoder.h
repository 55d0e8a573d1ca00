// The "-lh5-" encoder written step by step, one statement per step, with the byte-wise bit
// writer: slow and plain, the yardstick the production encoder is compared against bit for
// bit. Every array access is bounds-checked, so a step that would leave an array stops the
// test instead of reading a neighbour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/stream.h"
#include "codec/tally.h"

namespace lh::testing {

class ReferenceEncoder {
 public:
  explicit ReferenceEncoder(size_t blockBufferSize = 16384);

  // Same contract as Lh5Encoder::compressMember (the arrays always exist here).
  void compressMember(Stream& source, Stream& output, MemberTally& tally, Console& console);

  // The block coder alone: codes the given symbols (c < 256 a literal, else a match length
  // symbol with its position value) as the compression loop would hand them over.
  struct Symbol {
    unsigned c;
    unsigned value;
  };
  void codeSymbols(const std::vector<Symbol>& symbols, Stream& output, MemberTally& tally,
                   Console& console);

  // What the text holds at the start of a member (the encoder proper uses zeros). Lets a
  // test show that the bytes past the end of the input steer the output.
  void setInitialText(std::vector<uint8_t> text) { initialText_ = std::move(text); }

  // Steps that met a tree not shaped as the match finder assumes: a replaced leaf that
  // leads nowhere, a node about to be removed whose last child cannot be found, or a match
  // whose bytes differ from the ones it stands for.
  unsigned anomalies() const { return anomalies_; }

 private:
  // Bit writer.
  void startBits();
  void writeBits(unsigned n, unsigned x);
  void emit(unsigned byte);

  // Block coder.
  void startBlocks();
  void put(unsigned c, unsigned value);
  void finishBlocks();
  void flushBlock();
  unsigned buildCode(unsigned m, uint16_t* freq, uint8_t* len, uint16_t* code);
  void siftDown(unsigned i, const uint16_t* freq);
  void countDepths(unsigned node, unsigned depth, unsigned m);
  void assignLengths(unsigned root, unsigned m, uint8_t* len, const uint16_t* list);
  void assignCodes(unsigned m, const uint8_t* len, uint16_t* code);
  void countCodeLengthFrequencies();
  void writeSmallLengths(unsigned m, unsigned width, unsigned special);
  void writeLiteralLengths();
  void encodePosition(unsigned value);

  // Match finder.
  void initTree();
  unsigned findChild(unsigned q, unsigned c);
  void attachChild(unsigned q, unsigned c, unsigned r);
  void splitNode(unsigned old);
  void insertLeaf();
  void removeLeaf();
  void advance();

  template <typename T>
  static T& at(std::vector<T>& v, size_t i);

  Stream* source_ = nullptr;
  Stream* output_ = nullptr;
  MemberTally* tally_ = nullptr;
  Console* console_ = nullptr;

  // Bit writer registers.
  unsigned pending_ = 0;
  unsigned freeBits_ = 0;

  // Block coder state.
  std::vector<uint8_t> buffer_;
  size_t fill_ = 0;
  size_t flagAt_ = 0;
  unsigned flagBit_ = 0;
  std::vector<uint16_t> literalFreq_ = std::vector<uint16_t>(1019);
  std::vector<uint16_t> positionFreq_ = std::vector<uint16_t>(27);
  std::vector<uint16_t> codeLengthFreq_ = std::vector<uint16_t>(37);
  std::vector<uint8_t> literalLen_ = std::vector<uint8_t>(510);
  std::vector<uint16_t> literalCode_ = std::vector<uint16_t>(510);
  std::vector<uint8_t> smallLen_ = std::vector<uint8_t>(19);
  std::vector<uint16_t> smallCode_ = std::vector<uint16_t>(19);
  std::vector<unsigned> heap_ = std::vector<unsigned>(512);
  unsigned heapSize_ = 0;
  std::vector<uint16_t> zeroBranch_ = std::vector<uint16_t>(1019);
  std::vector<uint16_t> oneBranch_ = std::vector<uint16_t>(1019);
  std::vector<uint16_t> lengthCount_ = std::vector<uint16_t>(17);

  // Match finder state.
  std::vector<uint8_t> text_ = std::vector<uint8_t>(16640);
  std::vector<uint8_t> depth_ = std::vector<uint8_t>(8448);
  std::vector<uint8_t> childCount_ = std::vector<uint8_t>(8448);
  std::vector<uint16_t> recent_ = std::vector<uint16_t>(8448);
  std::vector<uint16_t> parent_ = std::vector<uint16_t>(16384);
  std::vector<uint16_t> back_ = std::vector<uint16_t>(16384);
  std::vector<uint16_t> forward_ = std::vector<uint16_t>(28912);
  unsigned pos_ = 0;
  unsigned matchLen_ = 0;
  unsigned matchPos_ = 0;
  int remaining_ = 0;
  unsigned freeHead_ = 0;
  unsigned anomalies_ = 0;
  std::vector<uint8_t> initialText_;
};

}  // namespace lh::testing

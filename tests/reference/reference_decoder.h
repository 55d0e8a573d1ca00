// The "-lh5-" decoder written out step by step over the byte-wise bit reader, with its
// 12/8-bit tables and tree walks: the yardstick Lh5Decoder is tested against. Same contract
// as Lh5Decoder's decodeChunk (decoder.h), refusals included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/decoder.h"
#include "codec/status.h"
#include "codec/stream.h"
#include "codec/tally.h"
#include "tests/reference/bit_reader.h"

namespace lh {

class ReferenceLh5Decoder {
 public:
  void start(Stream& archive, MemberTally& tally, uint8_t* window);
  Status decodeChunk(size_t n);
  // The byte-wise reader needs no settling; present so both decoders share one shape.
  Status finish() { return {}; }

 private:
  Status decodeChunkBits(size_t n);
  Status decodeSymbol(uint16_t& symbol);
  uint16_t decodePosition();
  Status readSmallLengths(unsigned count, unsigned width, int special);
  Status readLiteralLengths();
  Status buildTable(unsigned symbols, const uint8_t* lengths, unsigned bits, uint16_t* table);

  BitReader bits_;
  uint8_t* window_ = nullptr;
  uint8_t literalLengths_[kLiteralSymbols] = {};
  uint16_t literalTable_[4096] = {};
  uint8_t smallLengths_[kCodeLengthSymbols] = {};
  uint16_t smallTable_[256] = {};
  uint16_t zeroBranch_[2 * kLiteralSymbols - 1] = {};
  uint16_t oneBranch_[2 * kLiteralSymbols - 1] = {};
  uint16_t blockRemaining_ = 0;
  uint32_t copyRemaining_ = 0;
  uint32_t copyFrom_ = 0;
};

}  // namespace lh

// The "-lh5-" decoder written out step by step, over the byte-wise bit reader. Slow on
// purpose: it is the yardstick the fast decoder is tested against.
#include <cstring>

#include "tests/reference/reference_decoder.h"

namespace lh {

// The tables keep whatever an earlier member left in them; blockRemaining_ of 0 makes the first
// decodeSymbol load new ones before any lookup.
void ReferenceLh5Decoder::start(Stream& archive, MemberTally& tally, uint8_t* window) {
  window_ = window;
  bits_.start(archive, tally);
  blockRemaining_ = 0;
  copyRemaining_ = 0;
}

// Checked once a chunk, as the fast decoder does, so that both stop at the same chunk.
Status ReferenceLh5Decoder::decodeChunk(size_t n) {
  LH_TRY(decodeChunkBits(n));
  if (bits_.overrun()) return fatalStatus(fatal::kPackedDataEnds);
  return {};
}

// Output starts at window_[0] on each call, so n must be 1 to kWindowSize, and distances reach the
// right bytes only if the call before filled the whole window. A match cut off by the chunk end
// goes on in the next call through copyRemaining_ and copyFrom_.
Status ReferenceLh5Decoder::decodeChunkBits(size_t n) {
  size_t r = 0;
  for (;;) {
    while (copyRemaining_ > 0) {
      --copyRemaining_;
      // Copied byte by byte since source and target may overlap: with d = 0 each byte read is the
      // one just written, which repeats it.
      window_[r] = window_[copyFrom_];
      copyFrom_ = (copyFrom_ + 1) % kWindowSize;
      if (++r == n) return {};
    }
    uint16_t c = 0;
    LH_TRY(decodeSymbol(c));
    if (c <= 255) {
      window_[r] = static_cast<uint8_t>(c);
      if (++r == n) return {};
    } else {
      // Symbol 256 is a match of 3 bytes, 257 one of 4.
      copyRemaining_ = c - 253u;
      uint32_t d = decodePosition();
      // d = 0 means the byte just before r; at r = 0 that is the last byte of the window.
      copyFrom_ = static_cast<uint32_t>((r + kWindowSize * 2 - d - 1) % kWindowSize);
    }
  }
}

Status ReferenceLh5Decoder::decodeSymbol(uint16_t& symbol) {
  if (blockRemaining_ == 0) {
    blockRemaining_ = bits_.read(16);
    // The order matters: the first small table decodes the literal lengths, and the third read
    // overwrites it with the position code.
    LH_TRY(readSmallLengths(kCodeLengthSymbols, 5, 3));
    LH_TRY(readLiteralLengths());
    LH_TRY(readSmallLengths(kPositionSymbols, 4, -1));
  }
  --blockRemaining_;  // 16-bit: a block count of 0 stands for 65536 symbols
  // The top 12 bits index the table. An entry below kLiteralSymbols is the symbol itself; any
  // other is a tree node, walked from the 13th bit on.
  uint16_t j = literalTable_[bits_.peek() >> 4];
  for (uint16_t mask = 0x0008; j >= kLiteralSymbols; mask >>= 1)
    j = (bits_.peek() & mask) ? oneBranch_[j] : zeroBranch_[j];
  bits_.fill(literalLengths_[j]);
  symbol = j;
  return {};
}

// j is the bit length of the position: 0 gives 0, 1 gives 1, and 5 gives 16 plus 4 more bits, so
// 16 to 31.
uint16_t ReferenceLh5Decoder::decodePosition() {
  uint16_t j = smallTable_[bits_.peek() >> 8];
  for (uint16_t mask = 0x0080; j >= kPositionSymbols; mask >>= 1)
    j = (bits_.peek() & mask) ? oneBranch_[j] : zeroBranch_[j];
  bits_.fill(smallLengths_[j]);
  if (j == 0) return 0;
  return static_cast<uint16_t>((1u << (j - 1)) + bits_.read(j - 1u));
}

Status ReferenceLh5Decoder::readSmallLengths(unsigned count, unsigned width, int special) {
  unsigned k = bits_.read(width);
  if (k == 0) {
    unsigned v = bits_.read(width);
    if (v >= count) return fatalStatus(fatal::kBadTable);
    std::memset(smallLengths_, 0, count);
    for (uint16_t& entry : smallTable_) entry = static_cast<uint16_t>(v);
    return {};
  }
  if (k > count) return fatalStatus(fatal::kBadTable);
  unsigned i = 0;
  while (i < k) {
    unsigned c = bits_.peek() >> 13;
    if (c == 7) {
      // Lengths from 7 up go on in unary: 11110 is 111 plus one more 1, so 8, and with the closing
      // 0 it takes the 5 bits dropped below.
      for (uint16_t mask = 0x1000; bits_.peek() & mask; mask >>= 1) ++c;
    }
    if (c > kMaxCodeLength) return fatalStatus(fatal::kBadTable);
    bits_.fill(c < 7 ? 3 : c - 3);
    smallLengths_[i++] = static_cast<uint8_t>(c);
    if (static_cast<int>(i) == special) {
      // The special index is 3, so at most indices 3 to 5 are zeroed here.
      for (unsigned z = bits_.read(2); z > 0; --z) smallLengths_[i++] = 0;
    }
  }
  while (i < count) smallLengths_[i++] = 0;
  return buildTable(count, smallLengths_, 8, smallTable_);
}

Status ReferenceLh5Decoder::readLiteralLengths() {
  unsigned k = bits_.read(9);
  if (k == 0) {
    unsigned v = bits_.read(9);
    if (v >= kLiteralSymbols) return fatalStatus(fatal::kBadTable);
    std::memset(literalLengths_, 0, sizeof literalLengths_);
    for (uint16_t& entry : literalTable_) entry = static_cast<uint16_t>(v);
    return {};
  }
  if (k > kLiteralSymbols) return fatalStatus(fatal::kBadTable);
  unsigned i = 0;
  while (i < k) {
    uint16_t t = smallTable_[bits_.peek() >> 8];
    for (uint16_t mask = 0x0080; t >= kCodeLengthSymbols; mask >>= 1)
      t = (bits_.peek() & mask) ? oneBranch_[t] : zeroBranch_[t];
    bits_.fill(smallLengths_[t]);
    if (t <= 2) {
      unsigned zeros = t == 0 ? 1 : t == 1 ? bits_.read(4) + 3u : bits_.read(9) + 20u;
      if (i + zeros > kLiteralSymbols) return fatalStatus(fatal::kBadTable);
      while (zeros-- > 0) literalLengths_[i++] = 0;
    } else {
      literalLengths_[i++] = static_cast<uint8_t>(t - 2);
    }
  }
  while (i < kLiteralSymbols) literalLengths_[i++] = 0;
  return buildTable(kLiteralSymbols, literalLengths_, 12, literalTable_);
}

Status ReferenceLh5Decoder::buildTable(unsigned symbols, const uint8_t* lengths, unsigned bits,
                                       uint16_t* table) {
  uint16_t count[17] = {};
  for (unsigned s = 0; s < symbols; ++s) ++count[lengths[s]];
  uint16_t start[18] = {};
  uint32_t exactSum = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    start[len + 1] = static_cast<uint16_t>(start[len] + (count[len] << (16 - len)));
    exactSum += uint32_t{count[len]} << (16 - len);
  }
  // The lengths must fill the code space exactly: two codes of length 1 give 32768 + 32768 =
  // 65536. Four of them would wrap start[17] to 0 as well, which only exactSum notices.
  if (start[17] != 0 || exactSum != 65536) return fatalStatus(fatal::kBadTable);

  uint16_t weight[17] = {};
  for (unsigned len = 1; len <= bits; ++len) {
    start[len] = static_cast<uint16_t>(start[len] >> (16 - bits));
    weight[len] = static_cast<uint16_t>(1u << (bits - len));
  }
  for (unsigned len = bits + 1; len <= 16; ++len)
    weight[len] = static_cast<uint16_t>(1u << (16 - len));

  // The first slot not covered by the short codes, or 0 if they fill the table. Slots from there
  // on are cleared because 0 marks one with no node yet.
  unsigned e = start[bits + 1] >> (16 - bits);
  if (e != 0) {
    for (unsigned i = e; i < (1u << bits); ++i) table[i] = 0;
  }
  // Nodes are numbered from symbols up, so the position tree stays below the literal tree in the
  // branch arrays both share.
  uint16_t nextNode = static_cast<uint16_t>(symbols);
  const uint16_t mask = static_cast<uint16_t>(1u << (15 - bits));
  for (unsigned s = 0; s < symbols; ++s) {
    unsigned len = lengths[s];
    if (len == 0) continue;
    uint32_t next = uint32_t{start[len]} + weight[len];
    if (len <= bits) {
      for (uint32_t i = start[len]; i < next; ++i) table[i] = static_cast<uint16_t>(s);
    } else {
      uint16_t k = start[len];
      uint16_t* slot = &table[k >> (16 - bits)];
      for (unsigned steps = len - bits; steps > 0; --steps) {
        if (*slot == 0) {
          zeroBranch_[nextNode] = 0;
          oneBranch_[nextNode] = 0;
          *slot = nextNode++;
        }
        slot = (k & mask) ? &oneBranch_[*slot] : &zeroBranch_[*slot];
        k = static_cast<uint16_t>(k << 1);
      }
      *slot = static_cast<uint16_t>(s);
    }
    start[len] = static_cast<uint16_t>(next);
  }
  return {};
}

}  // namespace lh

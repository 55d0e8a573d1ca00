// The "-lh5-" decoder. The packed data of a member is a sequence of blocks; each block opens
// with its symbol count (16 bits, 0 meaning 65536) and three canonical Huffman codes sent as
// code lengths: the code-length code (19 symbols), the literal/length code (510 symbols:
// bytes 0-255, then match lengths 3-256 as 256-509) and the position code (14 distance
// classes). Matches reach back into an 8192-byte window, which is the caller's chunk buffer:
// each decodeChunk writes its bytes at the start of it and copies matches from it (the fast
// decoder keeps its own copy and may hand out views of it instead, see decodeView).
//
// Lh5Decoder produces the same bytes and leaves the archive at the same place as the
// step-by-step decoder over the byte-wise bit reader that the tests keep as its yardstick
// (tests/reference). It has a 64-bit bit buffer refilled eight bytes at a time from its own
// input block, and tables whose entries carry symbol and code length together, so a literal
// costs one lookup and one shift. It reads the member ahead in blocks but never past the
// member's packed size, and finish() returns the read-ahead so the archive position is the
// byte-wise reader's.
//
// Damaged data the format leaves unchecked is refused with "Bad table" by both decoders, so
// that no table or array is ever indexed out of range and no tree walk can run away:
//  - a code-length count above 19 (or 14 for positions), a literal/length count above 510;
//  - a code length above 16, or a zero run that passes the 510 literal/length lengths;
//  - a length set that is not exactly complete: its sum of 2^(16-L) must be 65536 (the
//    format checks the sum modulo 65536, which lets over-full sets such as four lengths of 1
//    through, and an empty set, which would decode with stale tables);
//  - a single-symbol code whose symbol is not one of the code's symbols.
// Decoding that consumes bits beyond the member's packed bytes (zero bits supplied past the
// end may be looked at, never taken) is "Packed data ends early", checked after every chunk:
// a member declaring far more bytes than its blocks hold stops within a block's worth of
// output (at most 65536 symbols of no bits each) instead of expanding to its declared size.
// A match reaching before the member's first byte copies whatever the window held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/status.h"
#include "codec/stream.h"
#include "codec/tally.h"

namespace lh {

inline constexpr size_t kWindowSize = 8192;
inline constexpr unsigned kLiteralSymbols = 510;
inline constexpr unsigned kPositionSymbols = 14;
inline constexpr unsigned kCodeLengthSymbols = 19;
inline constexpr unsigned kMaxCodeLength = 16;

class Lh5Decoder {
 public:
  // Begins a member. Packed bytes come from `archive`, at most tally.packedSize of them;
  // `window` is the 8192-byte chunk buffer and must stay untouched until the member ends.
  void start(Stream& archive, MemberTally& tally, uint8_t* window);
  // Writes the next n bytes (1 <= n <= 8192) to window[0 .. n-1]. All chunks but the last
  // of a member must be 8192 bytes, so that output index and window position agree.
  Status decodeChunk(size_t n);
  // The same chunk without the copy: `chunk` points at the n bytes inside the decoder,
  // valid until the next call. The window is brought up to date by finish() alone, with
  // what decodeChunk would have left in it.
  Status decodeView(size_t n, const uint8_t*& chunk);
  // Ends the member: the archive is left just past the bytes the byte-wise reader would
  // have taken and tally.packedSize holds the count it would have left. "Can't read" when
  // the read-ahead cannot be given back.
  Status finish();

 private:
  // Table entries are 32 bits; decoder.cc describes their fields.
  static constexpr unsigned kLiteralBits = 12;
  static constexpr unsigned kSmallBits = 8;
  // A complete code has at most one subtable per symbol longer than the primary width.
  static constexpr size_t kLiteralTableSize =
      (size_t{1} << kLiteralBits) + kLiteralSymbols * (size_t{1} << (16 - kLiteralBits));
  static constexpr size_t kSmallTableSize =
      (size_t{1} << kSmallBits) + kCodeLengthSymbols * (size_t{1} << (16 - kSmallBits));
  static constexpr size_t kInputCapacity = 16384;

  template <typename MakeEntry, typename OnPrimaryCode>
  // `used` lists the symbols whose length is not 0, in increasing order.
  static bool buildTable(const uint8_t* lengths, const uint16_t* used, unsigned usedCount,
                         unsigned primaryBits, uint32_t* table, uint32_t subtableFlag,
                         MakeEntry makeEntry, OnPrimaryCode onPrimaryCode);

  // A code short enough for a primary lookup, kept while a block header is read for the
  // entries that stand for two codes.
  struct ShortCode {
    uint16_t code;
    uint8_t length;
    uint8_t symbol;  // literals: the byte; match lengths: the symbol - 256; positions: the class
  };
  void addLiteralPairs(const ShortCode* shorts, unsigned count);
  void addMatchPositions(const ShortCode* codes, unsigned count);

  void topUpInput();
  void refillExact();
  void ensure(unsigned n) {
    if (bitCount_ < n) refillExact();
  }
  void consume(unsigned n) {
    bitBuffer_ <<= n;
    bitCount_ -= n;
  }
  uint32_t readBits(unsigned n);
  uint32_t lookup(const uint32_t* table, unsigned primaryBits, uint32_t subtableFlag) const;

  Status readBlockHeader();
  Status readSmallLengths(unsigned count, unsigned width, unsigned special, bool positions);
  Status readLiteralLengths();
  Status decodeSlowly(size_t& pos, size_t end);
  // The branching loop, whose margins are narrower, also takes what the merged one leaves.
  size_t decodeFast(size_t pos, size_t end) {
    if (!fewMatches_) pos = decodeMerged(pos, end);
    return decodeBranching(pos, end);
  }
  // The two fast loops: literals and matches on one path without a branch between them, or
  // a branch on each entry where that branch is seldom mispredicted.
  size_t decodeMerged(size_t pos, size_t end);
  size_t decodeBranching(size_t pos, size_t end);
  void copyPending(size_t& pos, size_t end);
  // Kept out of the fast loop, whose registers it would otherwise cost.
  __attribute__((noinline)) void cutMatch(size_t& pos, size_t end, size_t len, uint32_t distance);
  // Zero bytes come in only once every packed byte is in the bit buffer, so bits beyond the
  // packed data have been taken when fewer bits are left than zero bits were supplied.
  bool overran() const { return virtualBytes_ * 8 > bitCount_; }

  Stream* archive_ = nullptr;
  MemberTally* tally_ = nullptr;
  uint8_t* window_ = nullptr;

  // Input accounting, in bytes: packedAtStart_ = read from the stream + unreadInStream_;
  // of the bytes read, input_[inPos_ .. inEnd_) are not yet in the bit buffer.
  // virtualBytes_ counts the zero bytes supplied past the member's end.
  uint32_t packedAtStart_ = 0;
  uint32_t unreadInStream_ = 0;
  bool streamEnded_ = false;
  size_t inPos_ = 0;
  size_t inEnd_ = 0;
  uint64_t virtualBytes_ = 0;
  // The next bits are at the top of bitBuffer_; bitCount_ of them are counted (<= 63). Bits
  // below those are either zero or already the true following bits, so OR-ing a reload
  // over them is harmless.
  uint64_t bitBuffer_ = 0;
  unsigned bitCount_ = 0;

  uint32_t blockRemaining_ = 0;
  // The block's literal/length code gives its matches a small share of the code space, so
  // they are rare: decodeBranching suits it.
  bool fewMatches_ = false;
  uint32_t copyRemaining_ = 0;  // bytes of a match cut by the chunk's end
  uint32_t copyDistance_ = 0;

  // Chunks are decoded one after another into linear_, each behind the 8192 bytes before
  // it; when the next chunk would not fit, the last 8192 bytes move to the front. So a
  // match never wraps, and the window moves once per seven chunks rather than every chunk.
  // The slack takes a copy's overshoot.
  static constexpr size_t kLinearSize = 8 * kWindowSize;
  uint8_t linear_[kLinearSize + 32] = {};
  size_t chunkStart_ = kWindowSize;  // where the next chunk goes
  size_t lastChunk_ = 0;             // where the last one went, and its length
  size_t lastLength_ = 0;
  uint8_t literalLengths_[kLiteralSymbols] = {};
  uint8_t smallLengths_[kCodeLengthSymbols] = {};
  uint32_t literalTable_[kLiteralTableSize] = {};
  uint32_t codeLengthTable_[kSmallTableSize] = {};
  uint32_t positionTable_[kSmallTableSize] = {};
  uint8_t input_[kInputCapacity] = {};
  // The literal/length codes of up to 12 bits that are match lengths, from the block header.
  ShortCode matchCodes_[kLiteralSymbols - 256] = {};
  unsigned matchCodeCount_ = 0;
};

}  // namespace lh

// The fast "-lh5-" decoder.
//
// Why it is fast: the packed data is read from the archive in 16 KiB blocks (never past the
// member) into input_, and from there eight bytes at a time into a 64-bit bit buffer with
// the next bit at the top. One refill leaves at least 56 counted bits, enough for two whole
// entries or for a whole match (literal/length code <= 16, position code <= 16, position
// bits <= 12). Tables map the next 12 (literal/length) or 8 (positions, code lengths) bits
// straight to a 32-bit entry that gives symbol and code length in one load; longer codes
// take one more lookup in a subtable of the remaining bits instead of a tree walk. A
// position entry also carries the class's base distance and extra-bit count, so the
// distance needs no further lookup. Where the 12 bits hold two whole codes, one entry stands
// for both: two literals, or a match length and its position code (the chain of lookups, one
// code after another, is what the time goes to, with the guesses of literal or match that
// the processor gets wrong: the fast loop writes both kinds on one path). Matches are copied
// 8 or 16 bytes at a time where source and destination are far enough apart. The fast loop
// keeps everything it touches per symbol in locals; a position held behind a reference would
// go through memory on every byte.
//
// Table entries (32 bits):
//  - bits 0-5: bits to consume (for positions: the code and its extra bits together; for a
//    pair of literals: both codes);
//  - literals: bits 8-15: the byte; bits 16-23: a second byte, when the lookup's 12 bits
//    hold two whole literal codes; bits 24-29: the first code's length; bits 30-31: how
//    many bytes (1 or 2);
//  - literal/length and code-length entries: bit 6: a match; bit 7: a subtable, whose
//    index is in 16-31; bits 16-31: the match length (3-256) or the code-length symbol;
//  - matches whose slot also holds the whole position code after the length code: bits
//    0-5 count both codes and the extra bits; bits 8-11: the position class + 1 (0 in the
//    other match entries), so that the match needs no second lookup;
//  - positions: bit 6: a subtable, whose index is in 16-31; bits 7-18: the mask of the
//    extra bits; bits 19-31: the distance with no extra bits.
//
// Bit buffer invariants: the next unread bit is the top bit of bitBuffer_; bitCount_ (<= 63)
// of its bits are counted. The bits below those are zero or already the true following bits,
// so OR-ing a reload over them is harmless. Bytes that went into the buffer are
// input_[0 .. inPos_) plus virtualBytes_ zero bytes supplied past the member's end; finish()
// derives the byte-wise reader's position from them.
//
// Two fast loops: the merged one runs while the block has four symbols left, 64 output
// bytes remain in the chunk and 40 input bytes are buffered (a pass takes two entries, each
// of them one or two symbols, and copies up to 32 bytes for each); the branching one, for
// blocks of few matches and for what the merged one leaves, while six symbols, six output
// bytes and sixteen input bytes are left. Block headers, the end of the input and the
// chunk's tail go through the careful path, which decodes one symbol at a time (the first
// literal of a pair alone), refills byte by byte and supplies zero bits past the member.
// Chunks are decoded into a linear buffer of 64 KiB behind the 8192 bytes before them, so a
// match never wraps and may be copied 16 (or 8) bytes at a time with a little overshoot;
// the caller gets a view of the chunk (or a copy in its window), and the last 8192 bytes
// move to the front once per seven chunks.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "codec/decoder.h"

namespace lh {

namespace {

// Blocks whose match lengths take less of the literal/length code space than this (out of
// 65536) go through decodeBranching.
constexpr uint32_t kFewMatchesSpace = 8192;

constexpr uint32_t kMatchFlag = 0x40;
constexpr uint32_t kSubtableFlag = 0x80;
constexpr uint32_t kWithPositionMask = 0xF00;  // in match entries

// Position entries need bits 7-31 for the distance; their subtable flag sits below.
constexpr uint32_t kPositionSubtableFlag = 0x40;

constexpr uint8_t kPositionExtraBits[kPositionSymbols] = {0, 0, 1, 2, 3,  4,  5,
                                                          6, 7, 8, 9, 10, 11, 12};
constexpr uint16_t kPositionBase[kPositionSymbols] = {0,  1,   2,   4,   8,    16,   32,
                                                      64, 128, 256, 512, 1024, 2048, 4096};

// Literal entries tell how many bytes they hold (bits 30-31: 1 or 2) and the length of their
// first code (bits 24-29); a pair's second byte is in bits 16-23.
constexpr uint32_t kOneLiteral = uint32_t{1} << 30;
constexpr uint32_t kTwoLiterals = uint32_t{2} << 30;

inline uint32_t literalEntry(unsigned symbol, unsigned length) {
  // A match carries its length (3-256) instead of its symbol.
  if (symbol >= 256) return (uint32_t{symbol - 253} << 16) | kMatchFlag | length;
  return kOneLiteral | (uint32_t{length} << 24) | (uint32_t{symbol} << 8) | length;
}

// What a second literal adds to the first one's entry to make the entry of the pair: the
// fields it sets are 0 in a one-literal entry, and both lengths together stay below 64.
inline uint32_t secondLiteralPart(unsigned symbol, unsigned length) {
  return (kTwoLiterals - kOneLiteral) | (uint32_t{symbol} << 16) | length;
}

inline uint32_t codeLengthEntry(unsigned symbol, unsigned length) {
  return (uint32_t{symbol} << 16) | length;
}

// Class j stands for a base of 2^(j-1) plus j-1 more bits (0 and 1: itself). The entry
// carries the distance's base and the mask of its extra bits, so that the distance is one
// shift, one mask and one add on the bits before the code is consumed.
inline uint32_t positionEntry(unsigned symbol, unsigned length) {
  const unsigned extra = kPositionExtraBits[symbol];
  return (uint32_t{kPositionBase[symbol] + 1u} << 19) | (((1u << extra) - 1) << 7) |
         (length + extra);
}

// What a position code adds to a match entry whose slot also holds the whole position code
// after the length code: the class field is 0 in a plain match entry, and the two codes and
// the extra bits together stay below 64.
inline uint32_t positionPart(unsigned positionClass, unsigned positionCodeBits) {
  return ((positionClass + 1) << 8) | (positionCodeBits + kPositionExtraBits[positionClass]);
}

// The distance of a position entry, from the bits before its code is consumed. A total of
// 0 (a single-symbol code without extra bits) shifts by 0 and masks everything away.
inline uint32_t positionDistance(uint64_t bits, uint32_t entry) {
  const auto tail = static_cast<uint32_t>(bits >> ((0u - entry) & 63u));
  return (entry >> 19) + (tail & ((entry >> 7) & 0xFFFu));
}

// By position class + 1: a position entry's distance and mask fields, for the match entries
// that carry their class.
constexpr auto kPositionFields = [] {
  std::array<uint32_t, 16> fields{};
  for (unsigned c = 0; c < kPositionSymbols; ++c)
    fields[c + 1] =
        (uint32_t{kPositionBase[c] + 1u} << 19) | (((1u << kPositionExtraBits[c]) - 1) << 7);
  return fields;
}();

// The distance of a match entry that carries its position, from the bits before its codes
// are consumed.
inline uint32_t matchWithPositionDistance(uint64_t bits, uint32_t entry) {
  return positionDistance(bits, kPositionFields[(entry >> 8) & 15u] | (entry & 63u));
}

inline uint64_t loadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Tops the fast loops' bit buffer up to 56 or more counted bits from `in` (8 bytes must be
// readable there). Only the low six bits of count are the count: whole entries are
// subtracted from it (their low six bits are the code length), which saves masking the
// length out.
inline void refillWide(uint64_t& bits, unsigned& count, const uint8_t*& in) {
  bits |= loadBigEndian64(in) >> (count & 63u);
  in += (~count & 63u) >> 3;
  count |= 56;
}

// The entry of a code longer than the primary lookup, from the subtable its primary entry
// names; needs 16 counted bits.
template <unsigned kPrimaryBits>
inline uint32_t subtableEntry(const uint32_t* table, uint64_t bits, uint32_t primary) {
  constexpr unsigned kSubBits = 16 - kPrimaryBits;
  return table[(1u << kPrimaryBits) + ((primary >> 16) << kSubBits) +
               ((bits >> 48) & ((1u << kSubBits) - 1))];
}

// Decodes a position code and its extra bits in the fast loops' bit buffer; returns the
// distance. Needs 28 counted bits.
template <unsigned kPrimaryBits>
inline uint32_t takePosition(const uint32_t* positions, uint64_t& bits, unsigned& count) {
  uint32_t position = positions[bits >> (64 - kPrimaryBits)];
  if (position & kPositionSubtableFlag) [[unlikely]]
    position = subtableEntry<kPrimaryBits>(positions, bits, position);
  const uint32_t distance = positionDistance(bits, position);
  bits <<= position & 63u;
  count -= position;
  return distance;
}

inline void copyWord(uint8_t* to, const uint8_t* from) {
  uint64_t v;
  std::memcpy(&v, from, 8);
  std::memcpy(to, &v, 8);
}

inline void copy16(uint8_t* to, const uint8_t* from) {
  uint8_t v[16];
  std::memcpy(v, from, 16);
  std::memcpy(to, v, 16);
}

// Sets n entries (a power of two) to `entry`, four per store where there are four: table
// building fills 4096 entries per block, and blocks are short enough for that to show.
inline void fillRun(uint32_t* to, size_t n, uint32_t entry) {
  const uint32_t four[4] = {entry, entry, entry, entry};
  if (n >= 16) {
    // Runs of the short codes are long: four stores a pass halve the loop's overhead.
    for (size_t i = 0; i < n; i += 16) {
      std::memcpy(to + i, four, 16);
      std::memcpy(to + i + 4, four, 16);
      std::memcpy(to + i + 8, four, 16);
      std::memcpy(to + i + 12, four, 16);
    }
  } else if (n >= 4) {
    for (size_t i = 0; i < n; i += 4) std::memcpy(to + i, four, 16);
  } else {
    to[0] = entry;
    if (n == 2) to[1] = entry;
  }
}

// Copies a match of len bytes from `distance` bytes back, with the result of a forward byte
// copy. May write up to 31 bytes past the match: the linear buffer has slack for that, and
// those positions are rewritten before anything reads them.
inline void copyMatch(uint8_t* to, size_t distance, size_t len) {
  const uint8_t* from = to - distance;
  if (distance >= 16) {
    // Most matches are short: two blocks without a loop test.
    copy16(to, from);
    copy16(to + 16, from + 16);
    if (len > 32) [[unlikely]] {
      for (size_t i = 32; i < len; i += 16) copy16(to + i, from + i);
    }
  } else if (distance >= 8) {
    copyWord(to, from);
    copyWord(to + 8, from + 8);
    for (size_t i = 16; i < len; i += 8) copyWord(to + i, from + i);
  } else if (distance == 1) {
    std::memset(to, *from, len);
  } else {
    for (size_t i = 0; i < len; ++i) to[i] = from[i];
  }
}

}  // namespace

void Lh5Decoder::start(Stream& archive, MemberTally& tally, uint8_t* window) {
  archive_ = &archive;
  tally_ = &tally;
  window_ = window;
  packedAtStart_ = tally.packedSize;
  unreadInStream_ = tally.packedSize;
  streamEnded_ = false;
  inPos_ = 0;
  inEnd_ = 0;
  virtualBytes_ = 0;
  bitBuffer_ = 0;
  bitCount_ = 0;
  blockRemaining_ = 0;
  copyRemaining_ = 0;
  copyDistance_ = 0;
  // Matches that reach before the member's first byte see what the window held.
  std::memcpy(linear_, window, kWindowSize);
  chunkStart_ = kWindowSize;
  lastChunk_ = kWindowSize;
  lastLength_ = 0;
}

void Lh5Decoder::topUpInput() {
  if (streamEnded_ || unreadInStream_ == 0 || inEnd_ - inPos_ >= 64) return;
  size_t left = inEnd_ - inPos_;
  std::memmove(input_, input_ + inPos_, left);
  inPos_ = 0;
  inEnd_ = left;
  size_t want = std::min<size_t>(kInputCapacity - left, unreadInStream_);
  size_t got = archive_->read(input_ + left, want);
  unreadInStream_ -= static_cast<uint32_t>(got);
  inEnd_ += got;
  if (got < want) streamEnded_ = true;  // a truncated archive: the rest reads as zeros
}

void Lh5Decoder::refillExact() {
  while (bitCount_ < 56) {
    if (inPos_ == inEnd_) {
      topUpInput();
      if (inPos_ == inEnd_) {
        // Past the member's packed data: zero bits, and nothing more is taken.
        unsigned bytes = (63 - bitCount_) >> 3;
        virtualBytes_ += bytes;
        bitCount_ += 8 * bytes;
        return;
      }
    }
    bitBuffer_ |= uint64_t{input_[inPos_++]} << (56 - bitCount_);
    bitCount_ += 8;
  }
}

uint32_t Lh5Decoder::readBits(unsigned n) {
  if (n == 0) return 0;
  ensure(n);
  uint32_t x = static_cast<uint32_t>(bitBuffer_ >> (64 - n));
  consume(n);
  return x;
}

// The entry of the next code in a complete code's table; needs 16 counted bits.
uint32_t Lh5Decoder::lookup(const uint32_t* table, unsigned primaryBits,
                            uint32_t subtableFlag) const {
  uint32_t entry = table[bitBuffer_ >> (64 - primaryBits)];
  if (entry & subtableFlag) {
    unsigned subBits = 16 - primaryBits;
    size_t index = (size_t{1} << primaryBits) + (size_t{entry >> 16} << subBits) +
                   ((bitBuffer_ << primaryBits) >> (64 - subBits));
    entry = table[index];
  }
  return entry;
}

template <typename MakeEntry, typename OnPrimaryCode>
bool Lh5Decoder::buildTable(const uint8_t* lengths, const uint16_t* used, unsigned usedCount,
                            unsigned primaryBits, uint32_t* table, uint32_t subtableMark,
                            MakeEntry makeEntry, OnPrimaryCode onPrimaryCode) {
  unsigned count[kMaxCodeLength + 1] = {};
  for (unsigned u = 0; u < usedCount; ++u) ++count[lengths[used[u]]];
  uint32_t sum = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) sum += count[len] << (16 - len);
  if (sum != 65536) return false;

  // Symbols in canonical order: by length, then by symbol.
  uint16_t offset[kMaxCodeLength + 2] = {};
  for (unsigned len = 1; len <= kMaxCodeLength; ++len)
    offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
  uint16_t sorted[kLiteralSymbols];
  for (unsigned u = 0; u < usedCount; ++u) sorted[offset[lengths[used[u]]]++] = used[u];

  const unsigned subBits = 16 - primaryBits;
  const size_t primarySize = size_t{1} << primaryBits;
  uint32_t code = 0;  // the next canonical code, right-aligned in `len` bits
  unsigned placed = 0;
  unsigned subtables = 0;
  uint32_t currentPrefix = UINT32_MAX;
  unsigned len = 1;
  // The primary codes' runs follow one another in canonical order.
  uint32_t* run = table;
  for (; len <= primaryBits; ++len, code <<= 1) {
    const size_t runLength = size_t{1} << (primaryBits - len);
    for (const unsigned last = placed + count[len]; placed < last; ++placed, ++code) {
      const unsigned symbol = sorted[placed];
      fillRun(run, runLength, makeEntry(symbol, len));
      run += runLength;
      onPrimaryCode(symbol, len, code);
    }
  }
  for (; len <= kMaxCodeLength; ++len, code <<= 1) {
    for (unsigned c = 0; c < count[len]; ++c, ++code) {
      const uint32_t entry = makeEntry(sorted[placed++], len);
      const uint32_t prefix = code >> (len - primaryBits);
      if (prefix != currentPrefix) {
        currentPrefix = prefix;
        table[prefix] = subtableMark | (subtables++ << 16);
      }
      size_t base = primarySize + (size_t{subtables - 1} << subBits);
      size_t first = size_t{code & ((1u << (len - primaryBits)) - 1)} << (16 - len);
      fillRun(table + base + first, size_t{1} << (16 - len), entry);
    }
  }
  return true;
}

// Two literals whose codes fit in the lookup's bits together get one entry: one lookup, one
// shift and one store for both. Their entries go over the first literal's, in the slots whose
// following bits begin with the second literal's code. `shorts` are the literals with codes
// shorter than the lookup, in canonical order (so by length).
void Lh5Decoder::addLiteralPairs(const ShortCode* shorts, unsigned count) {
  // The seconds' parts once, not once per first code.
  uint32_t parts[256];
  for (unsigned j = 0; j < count; ++j)
    parts[j] = secondLiteralPart(shorts[j].symbol, shorts[j].length);
  // Only codes that leave room for the shortest one pair up.
  for (unsigned i = 0; i < count && shorts[i].length + shorts[0].length <= kLiteralBits; ++i) {
    const ShortCode first = shorts[i];
    const unsigned room = kLiteralBits - first.length;
    uint32_t* const slots = literalTable_ + (size_t{first.code} << room);
    const uint32_t single = literalEntry(first.symbol, first.length);
    for (unsigned j = 0; j < count && shorts[j].length <= room; ++j) {
      const unsigned spare = room - shorts[j].length;
      fillRun(slots + (size_t{shorts[j].code} << spare), size_t{1} << spare, single + parts[j]);
    }
  }
}

// The slots of a match code in the literal/length lookup whose following bits hold a whole
// position code get an entry for both, so that a match's position comes with its length
// instead of one lookup after it. `codes` are the position codes of at most 8 bits in
// canonical order.
void Lh5Decoder::addMatchPositions(const ShortCode* codes, unsigned count) {
  if (count == 0) return;
  uint32_t parts[kPositionSymbols];
  for (unsigned j = 0; j < count; ++j) parts[j] = positionPart(codes[j].symbol, codes[j].length);
  // Match codes come by length: none after one that leaves no room for the shortest position
  // code.
  for (unsigned i = 0;
       i < matchCodeCount_ && matchCodes_[i].length + codes[0].length <= kLiteralBits; ++i) {
    const ShortCode match = matchCodes_[i];
    const unsigned room = kLiteralBits - match.length;
    // The codes that fit follow one another in canonical order, so their runs do too.
    uint32_t* slot = literalTable_ + (size_t{match.code} << room);
    const uint32_t plain = literalEntry(match.symbol + 256u, match.length);
    for (unsigned j = 0; j < count && codes[j].length <= room; ++j) {
      const size_t run = size_t{1} << (room - codes[j].length);
      fillRun(slot, run, plain + parts[j]);
      slot += run;
    }
  }
}

Status Lh5Decoder::readSmallLengths(unsigned count, unsigned width, unsigned special,
                                    bool positions) {
  uint32_t* const table = positions ? positionTable_ : codeLengthTable_;
  unsigned k = readBits(width);
  if (k == 0) {
    unsigned v = readBits(width);
    if (v >= count) return fatalStatus(fatal::kBadTable);
    std::memset(smallLengths_, 0, count);
    const uint32_t entry = positions ? positionEntry(v, 0) : codeLengthEntry(v, 0);
    std::fill(table, table + (size_t{1} << kSmallBits), entry);
    if (positions) {
      const ShortCode only{0, 0, static_cast<uint8_t>(v)};
      addMatchPositions(&only, 1);
    }
    return {};
  }
  if (k > count) return fatalStatus(fatal::kBadTable);
  uint16_t used[kCodeLengthSymbols];
  unsigned usedCount = 0;
  unsigned i = 0;
  while (i < k) {
    ensure(16);
    unsigned top = static_cast<unsigned>(bitBuffer_ >> 48);
    unsigned c = top >> 13;
    if (c == 7) {
      // A run of 1 bits after 111 adds one each, up to 13 of them.
      unsigned ones = static_cast<unsigned>(__builtin_clz(~(top << 19) | 0x3Fu));
      c += std::min(ones, 13u);
    }
    if (c > kMaxCodeLength) return fatalStatus(fatal::kBadTable);
    consume(c < 7 ? 3 : c - 3);
    used[usedCount] = static_cast<uint16_t>(i);
    usedCount += c != 0;
    smallLengths_[i++] = static_cast<uint8_t>(c);
    if (i == special) {
      for (unsigned z = readBits(2); z > 0; --z) smallLengths_[i++] = 0;
    }
  }
  while (i < count) smallLengths_[i++] = 0;
  if (!positions) {
    if (!buildTable(
            smallLengths_, used, usedCount, kSmallBits, table, kSubtableFlag,
            [](unsigned s, unsigned l) { return codeLengthEntry(s, l); },
            [](unsigned, unsigned, uint32_t) {}))
      return fatalStatus(fatal::kBadTable);
    return {};
  }
  ShortCode codes[kPositionSymbols];
  unsigned codeCount = 0;
  if (!buildTable(
          smallLengths_, used, usedCount, kSmallBits, table, kPositionSubtableFlag,
          [](unsigned s, unsigned l) { return positionEntry(s, l); },
          [&](unsigned s, unsigned l, uint32_t code) {
            codes[codeCount++] = {static_cast<uint16_t>(code), static_cast<uint8_t>(l),
                                  static_cast<uint8_t>(s)};
          }))
    return fatalStatus(fatal::kBadTable);
  addMatchPositions(codes, codeCount);
  return {};
}

Status Lh5Decoder::readLiteralLengths() {
  unsigned k = readBits(9);
  if (k == 0) {
    unsigned v = readBits(9);
    if (v >= kLiteralSymbols) return fatalStatus(fatal::kBadTable);
    std::memset(literalLengths_, 0, sizeof literalLengths_);
    std::fill(literalTable_, literalTable_ + (size_t{1} << kLiteralBits), literalEntry(v, 0));
    matchCodeCount_ = 0;
    if (v >= 256) matchCodes_[matchCodeCount_++] = {0, 0, static_cast<uint8_t>(v - 256)};
    fewMatches_ = v < 256;
    return {};
  }
  if (k > kLiteralSymbols) return fatalStatus(fatal::kBadTable);
  // The symbols with a code, in order: most of the 510 have none, and the table building
  // need not look at those.
  uint16_t used[kLiteralSymbols];
  unsigned usedCount = 0;
  unsigned i = 0;
  while (i < k) {
    ensure(16);
    const uint32_t entry = lookup(codeLengthTable_, kSmallBits, kSubtableFlag);
    consume(entry & 63u);
    const unsigned t = entry >> 16;
    if (t <= 2) {
      unsigned zeros = t == 0 ? 1 : t == 1 ? readBits(4) + 3 : readBits(9) + 20;
      if (i + zeros > kLiteralSymbols) return fatalStatus(fatal::kBadTable);
      std::memset(literalLengths_ + i, 0, zeros);
      i += zeros;
    } else {
      used[usedCount++] = static_cast<uint16_t>(i);
      literalLengths_[i++] = static_cast<uint8_t>(t - 2);
    }
  }
  std::memset(literalLengths_ + i, 0, kLiteralSymbols - i);
  // The code space of the match lengths, out of 65536, is about the share of matches among
  // the block's symbols.
  uint32_t matchSpace = 0;
  for (unsigned u = usedCount; u > 0 && used[u - 1] >= 256; --u)
    matchSpace += 65536u >> literalLengths_[used[u - 1]];
  fewMatches_ = matchSpace < kFewMatchesSpace;
  // In short blocks the pairs' entries cost more than they save (measured on members of
  // 100 bytes to 20 KB), so no literal codes are kept for them there. Elsewhere only codes
  // that leave room for the shortest literal code pair up, first or second; codes come by
  // length, so the first literal sets the bound.
  const bool pairs = blockRemaining_ >= 1024;
  unsigned pairBound = pairs ? kLiteralBits - 1 : 0;
  ShortCode shorts[256];
  unsigned shortCount = 0;
  matchCodeCount_ = 0;
  if (!buildTable(
          literalLengths_, used, usedCount, kLiteralBits, literalTable_, kSubtableFlag,
          [](unsigned s, unsigned l) { return literalEntry(s, l); },
          [&](unsigned s, unsigned l, uint32_t code) {
            const ShortCode shortCode{static_cast<uint16_t>(code), static_cast<uint8_t>(l),
                                      static_cast<uint8_t>(s)};
            if (s >= 256) {
              matchCodes_[matchCodeCount_++] = shortCode;
            } else if (l <= pairBound) {
              if (shortCount == 0) pairBound = kLiteralBits - l;
              if (l <= pairBound) shorts[shortCount++] = shortCode;
            }
          }))
    return fatalStatus(fatal::kBadTable);
  if (pairs) addLiteralPairs(shorts, shortCount);
  return {};
}

Status Lh5Decoder::readBlockHeader() {
  uint32_t size = readBits(16);
  blockRemaining_ = size == 0 ? 65536 : size;
  LH_TRY(readSmallLengths(kCodeLengthSymbols, 5, 3, false));
  LH_TRY(readLiteralLengths());
  return readSmallLengths(kPositionSymbols, 4, UINT32_MAX, true);
}

// Continues the pending match byte by byte up to `end`.
void Lh5Decoder::copyPending(size_t& pos, size_t end) {
  while (copyRemaining_ > 0 && pos < end) {
    --copyRemaining_;
    linear_[pos] = linear_[pos - copyDistance_];
    ++pos;
  }
}

// One symbol the careful way: reads a block header when due, refills byte-wise.
Status Lh5Decoder::decodeSlowly(size_t& pos, size_t end) {
  if (blockRemaining_ == 0) LH_TRY(readBlockHeader());
  --blockRemaining_;
  ensure(28);
  const uint32_t entry = lookup(literalTable_, kLiteralBits, kSubtableFlag);
  if ((entry & kMatchFlag) && (entry & kWithPositionMask)) {
    copyRemaining_ = entry >> 16;
    copyDistance_ = matchWithPositionDistance(bitBuffer_, entry);
    consume(entry & 63u);
    copyPending(pos, end);
    return {};
  }
  if (!(entry & kMatchFlag)) {
    // Only the first of a pair: the block or the chunk may end after it.
    consume((entry >> 24) & 63u);
    linear_[pos++] = static_cast<uint8_t>(entry >> 8);
    return {};
  }
  consume(entry & 63u);
  ensure(28);
  const uint32_t position = lookup(positionTable_, kSmallBits, kPositionSubtableFlag);
  const uint32_t distance = positionDistance(bitBuffer_, position);
  consume(position & 63u);
  copyRemaining_ = entry >> 16;
  copyDistance_ = distance;
  copyPending(pos, end);
  return {};
}

// The part of a match up to the chunk's end; the rest is left for the next chunk.
void Lh5Decoder::cutMatch(size_t& pos, size_t end, size_t len, uint32_t distance) {
  copyRemaining_ = static_cast<uint32_t>(pos + len - end);
  copyDistance_ = distance;
  for (; pos < end; ++pos) linear_[pos] = linear_[pos - distance];
}

// Decodes from linear_[pos] while the fast loop's margins hold; returns the new position.
// Everything it touches per symbol lives in locals (pos is not behind a reference), so that
// the compiler keeps it in registers.
size_t Lh5Decoder::decodeMerged(size_t pos, const size_t end) {
  uint8_t* const out = linear_;
  const uint32_t* const literals = literalTable_;
  const uint32_t* const positions = positionTable_;
  const uint8_t* in = input_ + inPos_;
  // Up to four refills a pass (two steps, each may refill before a position code, one
  // between the steps, one after them), each loading 8 bytes and taking at most 7.
  const uint8_t* const inLimit = input_ + inEnd_ - 40;
  uint64_t bits = bitBuffer_;
  unsigned count = bitCount_;  // see refillWide
  uint32_t remaining = blockRemaining_;
  // What literals "copy" behind their bytes (see step).
  static constexpr uint8_t kNothing[32] = {};
  auto refill = [&] { refillWide(bits, count, in); };
  enum Step { kGoOn, kPassEnds, kChunkEnds };
  // One entry: one or two literals, or a match. Literals and the common match (its position
  // in the entry, 16 bytes back or more, at most 32 bytes long) take one path without a
  // branch between them, since which comes next is what the processor cannot guess: the
  // literal bytes are stored in either case (a match writes over them), and a literal then
  // copies 32 bytes of nothing to just past itself where a match copies its 32 bytes. The
  // lookup of the next code is made before anything else, so that it is on its way while
  // this one is written. Needs 36 counted bits: a whole entry takes at most 24 (12 for the
  // codes, 12 extra bits), and the lookup after it 12.
  auto step = [&](uint32_t & entry) __attribute__((always_inline)) {
    if (entry & kSubtableFlag) [[unlikely]]
      entry = subtableEntry<kLiteralBits>(literals, bits, entry);
    const uint64_t before = bits;
    bits <<= entry & 63u;
    count -= entry;
    uint32_t next = literals[bits >> (64 - kLiteralBits)];
    // All ones for a match, 0 for literals; selects by mask, where the compiler would branch.
    const uint32_t isMatch = 0u - ((entry >> 6) & 1u);
    const size_t len = ((entry >> 16) & isMatch) | ((entry >> 30) & ~isMatch);
    uint32_t distance = matchWithPositionDistance(before, entry);  // nonsense for literals
    remaining -= (entry >> 30) | (isMatch & 1u);
    const auto bytes = static_cast<uint16_t>(entry >> 8);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + pos, &bytes, 2);
    } else {
      out[pos] = static_cast<uint8_t>(bytes);
      out[pos + 1] = static_cast<uint8_t>(bytes >> 8);
    }
    Step result = kGoOn;
    if (isMatch & ((distance < 16) | ((entry & kWithPositionMask) == 0))) [[unlikely]] {
      if (!(entry & kWithPositionMask)) {
        // The position code follows: up to 28 bits, and 12 for the next lookup.
        refill();
        distance = takePosition<kSmallBits>(positions, bits, count);
        next = literals[bits >> (64 - kLiteralBits)];
      }
      if (pos + len > end) [[unlikely]] {
        cutMatch(pos, end, len, distance);
        return kChunkEnds;
      }
      copyMatch(out + pos, distance, len);
      result = kPassEnds;
    } else {
      const uintptr_t all = uintptr_t{0} - (isMatch & 1u);
      const auto* from = reinterpret_cast<const uint8_t*>(
          (reinterpret_cast<uintptr_t>(out + pos - distance) & all) |
          (reinterpret_cast<uintptr_t>(kNothing) & ~all));
      uint8_t* const to = out + pos + (2 & ~all);
      copy16(to, from);
      copy16(to + 16, from + 16);
      if (len > 32) [[unlikely]] {
        if (pos + len > end) [[unlikely]] {
          cutMatch(pos, end, len, distance);
          return kChunkEnds;
        }
        for (size_t i = 32; i < len; i += 16) copy16(to + i, from + i);
        result = kPassEnds;
      }
    }
    pos += len;
    entry = next;
    return result;
  };
  // A pass takes two steps, the second only after a step of at most 32 bytes that needed
  // no position code; the first code of a pass is looked up at the end of the pass before,
  // ahead of the refill, which so leaves the chain of lookups.
  if (!(end - pos >= 64 && remaining >= 4 && in <= inLimit)) return pos;
  const size_t lastPass = end - 64;
  refill();
  uint32_t entry = literals[bits >> (64 - kLiteralBits)];
  do {
    Step s = step(entry);
    if (s == kGoOn) {
      // Seldom taken: a step usually leaves more.
      if ((count & 63u) < 36) refill();
      s = step(entry);
    }
    if (s == kChunkEnds) break;
    refill();
  } while (pos <= lastPass && remaining >= 4 && in <= inLimit);
  inPos_ = static_cast<size_t>(in - input_);
  bitBuffer_ = bits;
  bitCount_ = count & 63u;
  blockRemaining_ = remaining;
  return pos;
}

// Blocks of mostly literals: the literal/match branch is then seldom wrong, and a literal
// costs less here, where up to three of them share a refill and none copies anything.
size_t Lh5Decoder::decodeBranching(size_t pos, const size_t end) {
  uint8_t* const out = linear_;
  const uint32_t* const literals = literalTable_;
  const uint32_t* const positions = positionTable_;
  const uint8_t* in = input_ + inPos_;
  // Two refills of at most 7 bytes each may happen per pass, each loading 8 bytes.
  const uint8_t* const inLimit = input_ + inEnd_ - 16;
  uint64_t bits = bitBuffer_;
  unsigned count = bitCount_;  // see refillWide
  uint32_t remaining = blockRemaining_;
  auto refill = [&] { refillWide(bits, count, in); };
  // Consumes the codes of `entry`, looked up on the bits as they are now; returns those bits.
  auto consumeLiteral = [&](uint32_t& entry) {
    if (entry & kSubtableFlag) [[unlikely]]
      entry = subtableEntry<kLiteralBits>(literals, bits, entry);
    const uint64_t before = bits;
    bits <<= entry & 63u;
    count -= entry;
    return before;
  };
  // Writes the one or two bytes of literal `entry` (two bytes either way).
  auto storeLiteral = [&](uint32_t entry) {
    const auto bytes = static_cast<uint16_t>(entry >> 8);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + pos, &bytes, 2);
    } else {
      out[pos] = static_cast<uint8_t>(bytes);
      out[pos + 1] = static_cast<uint8_t>(bytes >> 8);
    }
    pos += entry >> 30;
    remaining -= entry >> 30;
  };
  // The match of length entry >> 16, whose codes were consumed from `before`: with its
  // position, or followed by the position code. False when the chunk ends inside it. A
  // position code needs 28 counted bits.
  auto match = [&](uint32_t entry, uint64_t before) __attribute__((always_inline)) {
    --remaining;
    uint32_t distance;
    if (entry & kWithPositionMask) [[likely]] {
      distance = matchWithPositionDistance(before, entry);
    } else {
      refill();
      distance = takePosition<kSmallBits>(positions, bits, count);
    }
    const size_t len = entry >> 16;
    if (pos + len <= end) [[likely]] {
      copyMatch(out + pos, distance, len);
      pos += len;
      return true;
    }
    cutMatch(pos, end, len, distance);
    return false;
  };
  // Each pass takes at most three entries: six symbols and, for literals, six bytes. The
  // lookup for the code after the current one is made before the literal/match branch, so
  // that whichever way it goes its entry is on the way. A primary lookup is right once its
  // 12 bits are counted, whatever a refill then ORs in below them; subtables are resolved
  // when at least 16 bits are.
  if (!(end - pos >= 6 && remaining >= 6 && in <= inLimit)) return pos;
  // The first code of each pass is looked up at the end of the pass before, ahead of the
  // refill, which so leaves the chain of lookups; it takes 12 counted bits.
  refill();
  uint32_t entry = literals[bits >> (64 - kLiteralBits)];
  while (end - pos >= 6 && remaining >= 6 && in <= inLimit) {
    refill();
    uint64_t before = consumeLiteral(entry);  // at least 32 bits left
    uint32_t nextEntry = literals[bits >> (64 - kLiteralBits)];
    if (entry & kMatchFlag) {
      if (!match(entry, before)) break;  // at least 28 bits left
      entry = literals[bits >> (64 - kLiteralBits)];
      continue;
    }
    storeLiteral(entry);
    entry = nextEntry;
    before = consumeLiteral(entry);  // at least 16 bits left
    nextEntry = literals[bits >> (64 - kLiteralBits)];
    if (entry & kMatchFlag) {
      if (!match(entry, before)) break;  // at least 16 bits left
      entry = literals[bits >> (64 - kLiteralBits)];
      continue;
    }
    storeLiteral(entry);
    entry = nextEntry;
    before = consumeLiteral(entry);  // maybe no bits left after a match with its position
    if (!(entry & kMatchFlag)) {
      storeLiteral(entry);
      // Fewer than 12 bits are left only after long codes.
      if ((count & 63u) < kLiteralBits) [[unlikely]]
        refill();
      entry = literals[bits >> (64 - kLiteralBits)];
      continue;
    }
    if (!match(entry, before)) break;
    if ((count & 63u) < kLiteralBits) [[unlikely]]
      refill();
    entry = literals[bits >> (64 - kLiteralBits)];
  }
  inPos_ = static_cast<size_t>(in - input_);
  bitBuffer_ = bits;
  bitCount_ = count & 63u;
  blockRemaining_ = remaining;
  return pos;
}

Status Lh5Decoder::decodeView(size_t n, const uint8_t*& chunk) {
  if (chunkStart_ + n > kLinearSize) {
    std::memmove(linear_, linear_ + chunkStart_ - kWindowSize, kWindowSize);
    chunkStart_ = kWindowSize;
  }
  size_t pos = chunkStart_;
  const size_t end = chunkStart_ + n;
  copyPending(pos, end);
  while (pos < end) {
    // The loosest of the fast loops' margins; each checks its own.
    if (blockRemaining_ >= 4 && end - pos >= 6) {
      topUpInput();
      if (inEnd_ - inPos_ >= 16) {
        const size_t before = pos;
        pos = decodeFast(pos, end);
        if (pos != before) continue;
      }
    }
    LH_TRY(decodeSlowly(pos, end));
  }
  if (overran()) return fatalStatus(fatal::kPackedDataEnds);
  chunk = linear_ + chunkStart_;
  lastChunk_ = chunkStart_;
  lastLength_ = n;
  chunkStart_ = end;
  return {};
}

Status Lh5Decoder::decodeChunk(size_t n) {
  const uint8_t* chunk = nullptr;
  LH_TRY(decodeView(n, chunk));
  std::memcpy(window_, chunk, n);
  return {};
}

Status Lh5Decoder::finish() {
  // The window as chunk-by-chunk decoding leaves it: the last chunk at its start, after
  // that the rest of the 8192 bytes before it (the previous chunk, or what the window held).
  if (lastLength_ > 0) {
    std::memcpy(window_ + lastLength_, linear_ + lastChunk_ - kWindowSize + lastLength_,
                kWindowSize - lastLength_);
    std::memcpy(window_, linear_ + lastChunk_, lastLength_);
    lastLength_ = 0;
  }
  const uint64_t readFromStream = packedAtStart_ - unreadInStream_;
  const uint64_t loaded = readFromStream - (inEnd_ - inPos_) + virtualBytes_;
  const uint64_t consumedBits = loaded * 8 - bitCount_;
  // The byte-wise reader keeps 16 bits in its window beyond what was consumed.
  const uint64_t taken = std::min<uint64_t>(packedAtStart_, (consumedBits + 16 + 7) / 8);
  tally_->packedSize = static_cast<uint32_t>(packedAtStart_ - taken);
  const uint64_t wanted = streamEnded_ ? std::min(taken, readFromStream) : taken;
  if (readFromStream > wanted) {
    if (!archive_->seek(-static_cast<int64_t>(readFromStream - wanted), Stream::Origin::current))
      return fatalStatus(fatal::kCantRead);
  } else {
    uint64_t skip = wanted - readFromStream;
    while (skip > 0) {
      size_t part = static_cast<size_t>(std::min<uint64_t>(skip, sizeof input_));
      size_t got = archive_->read(input_, part);
      if (got == 0) break;
      skip -= got;
    }
  }
  inPos_ = inEnd_ = 0;
  unreadInStream_ = 0;
  return {};
}

}  // namespace lh

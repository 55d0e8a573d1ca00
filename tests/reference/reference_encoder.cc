/*
 * Compresses a member into literals and matches, both written with Huffman codes rebuilt for each
 * block. compressMember slides a window of 8192 bytes over the source, looks up earlier strings in
 * a tree and hands literals and matches to put. put collects and counts them in memory; flushBlock
 * builds the codes from the counts and writes the block through writeBits and emit. codeSymbols
 * feeds given symbols to the same block coder without the match finder. Once the output would
 * outgrow the unpacked size, tally_->incompressible is set and the loops stop.
 */
#include "tests/reference/reference_encoder.h"

#include <algorithm>
#include <cstring>

namespace lh::testing {

namespace {
constexpr unsigned kLeafBase = 8192;    // leaf p is the string at text index p
constexpr unsigned kChainBase = 16384;  // chain heads follow the node numbers
// Mark in recent_: the node's newest position has not been passed on to its parent. The next
// update to arrive clears it and climbs on.
constexpr unsigned kPending = 0x8000;

unsigned bitLength(unsigned v) {
  unsigned k = 0;
  while (v != 0) {
    ++k;
    v >>= 1;
  }
  return k;
}
}  // namespace

template <typename T>
T& ReferenceEncoder::at(std::vector<T>& v, size_t i) {
  return v.at(i);  // throws, and so fails the test, on any stray index
}

ReferenceEncoder::ReferenceEncoder(size_t blockBufferSize) : buffer_(blockBufferSize) {}

// ---- Bit writer ------------------------------------------------------------------------------

void ReferenceEncoder::startBits() {
  freeBits_ = 8;
  pending_ = 0;
}

void ReferenceEncoder::emit(unsigned byte) {
  if (tally_->packedSize < tally_->unpackedSize) {
    uint8_t b = static_cast<uint8_t>(byte);
    output_->write(&b, 1);
    ++tally_->packedSize;
  } else {
    tally_->incompressible = true;
  }
}

// n may be 0 to 16, and x must have no bits above its low n, as it is ORed over bits already
// waiting. With 8 bits free, writing 5 in 3 bits leaves 5 free and pending_ at 0xA0.
void ReferenceEncoder::writeBits(unsigned n, unsigned x) {
  if (n < freeBits_) {
    freeBits_ -= n;
    pending_ = (pending_ | (x << freeBits_)) & 0xFFFF;
    return;
  }
  n -= freeBits_;
  emit((pending_ | (x >> n)) & 0xFF);
  if (n < 8) {
    freeBits_ = 8 - n;
    pending_ = (x << freeBits_) & 0xFFFF;
    return;
  }
  emit((x >> (n - 8)) & 0xFF);
  freeBits_ = 16 - n;
  pending_ = (x << freeBits_) & 0xFFFF;
}

// ---- Block coder -----------------------------------------------------------------------------

void ReferenceEncoder::startBlocks() {
  at(buffer_, 0) = 0;
  for (unsigned i = 0; i < 510; ++i) at(literalFreq_, i) = 0;
  for (unsigned i = 0; i < 14; ++i) at(positionFreq_, i) = 0;
  fill_ = 0;
  flagBit_ = 0;
  startBits();
}

void ReferenceEncoder::put(unsigned c, unsigned value) {
  flagBit_ >>= 1;
  if (flagBit_ == 0) {
    flagBit_ = 0x80;
    // Flushes only between groups. A group takes at most one flag byte and 8 matches of 3 bytes,
    // 25 in all, so one that starts below size - 24 fits.
    if (fill_ >= buffer_.size() - 24) {
      flushBlock();
      if (tally_->incompressible) return;
      fill_ = 0;
    }
    flagAt_ = fill_;
    at(buffer_, fill_) = 0;
    ++fill_;
  }
  at(buffer_, fill_) = static_cast<uint8_t>(c & 0xFF);
  ++fill_;
  ++at(literalFreq_, c);
  if (c >= 256) {
    at(buffer_, flagAt_) = static_cast<uint8_t>(at(buffer_, flagAt_) | flagBit_);
    at(buffer_, fill_) = static_cast<uint8_t>(value >> 8);
    at(buffer_, fill_ + 1) = static_cast<uint8_t>(value & 0xFF);
    fill_ += 2;
    ++at(positionFreq_, bitLength(value));
  }
}

void ReferenceEncoder::finishBlocks() {
  if (!tally_->incompressible) {
    flushBlock();
    writeBits(7, 0);
  }
}

void ReferenceEncoder::siftDown(unsigned i, const uint16_t* freq) {
  unsigned v = at(heap_, i);
  while (2 * i <= heapSize_) {
    unsigned j = 2 * i;
    if (j < heapSize_ && freq[at(heap_, j)] > freq[at(heap_, j + 1)]) ++j;
    if (freq[v] <= freq[at(heap_, j)]) break;
    at(heap_, i) = at(heap_, j);
    i = j;
  }
  at(heap_, i) = v;
}

void ReferenceEncoder::countDepths(unsigned node, unsigned depth, unsigned m) {
  if (node < m) {
    ++at(lengthCount_, depth < 16 ? depth : 16);
  } else {
    countDepths(at(zeroBranch_, node), depth + 1, m);
    countDepths(at(oneBranch_, node), depth + 1, m);
  }
}

void ReferenceEncoder::assignLengths(unsigned root, unsigned m, uint8_t* len,
                                     const uint16_t* list) {
  for (unsigned L = 0; L <= 16; ++L) at(lengthCount_, L) = 0;
  countDepths(root, 0, m);
  uint16_t total = 0;
  for (unsigned L = 1; L <= 16; ++L)
    total = static_cast<uint16_t>(total + (at(lengthCount_, L) << (16 - L)));
  // A full code sums to 65536, which is 0 in 16 bits, so total is what the cap at 16 added: two
  // leaves at depth 17 counted as 16 give 1. Each pass drops one length 16 and turns one code of
  // length L into two of L + 1, which keeps the number of codes and lowers the sum by 1.
  while (total != 0) {
    console_->err("17");
    --at(lengthCount_, 16);
    for (unsigned L = 15; L >= 1; --L) {
      if (at(lengthCount_, L) != 0) {
        --at(lengthCount_, L);
        at(lengthCount_, L + 1) = static_cast<uint16_t>(at(lengthCount_, L + 1) + 2);
        break;
      }
    }
    --total;
  }
  unsigned k = 0;
  for (unsigned L = 16; L >= 1; --L) {
    for (unsigned n = at(lengthCount_, L); n > 0; --n) len[list[k++]] = static_cast<uint8_t>(L);
  }
}

// Needs lengthCount_ as assignLengths left it. Lengths 1, 2, 2 give next[2] = (0 + 1) * 2 = 2,
// hence the codes 0, 10 and 11.
void ReferenceEncoder::assignCodes(unsigned m, const uint8_t* len, uint16_t* code) {
  uint16_t next[18] = {};
  next[1] = 0;
  for (unsigned L = 1; L <= 16; ++L)
    next[L + 1] = static_cast<uint16_t>((next[L] + at(lengthCount_, L)) * 2);
  for (unsigned i = 0; i < m; ++i) {
    if (len[i] > 0) code[i] = next[len[i]]++;
  }
}

// Returns the root. A result below m means that at most one symbol was used: it is that symbol, or
// 0 for none, and all lengths are 0. freq needs room for the nodes numbered from m up.
unsigned ReferenceEncoder::buildCode(unsigned m, uint16_t* freq, uint8_t* len, uint16_t* code) {
  unsigned nextNode = m;
  heapSize_ = 0;
  at(heap_, 1) = 0;
  for (unsigned i = 0; i < m; ++i) {
    len[i] = 0;
    if (freq[i] > 0) at(heap_, ++heapSize_) = i;
  }
  if (heapSize_ < 2) {
    // Code 0 with length 0, so that writing this symbol adds no bits.
    code[at(heap_, 1)] = 0;
    return at(heap_, 1);
  }
  for (unsigned i = heapSize_ / 2; i >= 1; --i) siftDown(i, freq);
  uint16_t* list = code;
  unsigned k = 0;
  while (heapSize_ > 1) {
    unsigned i = at(heap_, 1);
    if (i < m) *list++ = static_cast<uint16_t>(i);
    at(heap_, 1) = at(heap_, heapSize_);
    --heapSize_;
    siftDown(1, freq);
    unsigned j = at(heap_, 1);
    if (j < m) *list++ = static_cast<uint16_t>(j);
    k = nextNode++;
    freq[k] = static_cast<uint16_t>(freq[i] + freq[j]);
    at(heap_, 1) = k;
    siftDown(1, freq);
    at(zeroBranch_, k) = static_cast<uint16_t>(i);
    at(oneBranch_, k) = static_cast<uint16_t>(j);
  }
  assignLengths(k, m, len, code);
  assignCodes(m, len, code);
  return k;
}

// Must split runs of zeros exactly as writeLiteralLengths does, or that could use a symbol counted
// 0 here. Neither run symbol can say 19, as 1 covers 3 to 18 and 2 starts at 20, so 19 becomes a
// single 0 and a run of 18.
void ReferenceEncoder::countCodeLengthFrequencies() {
  for (unsigned i = 0; i < 19; ++i) at(codeLengthFreq_, i) = 0;
  unsigned n = 510;
  while (n > 0 && at(literalLen_, n - 1) == 0) --n;
  unsigned i = 0;
  while (i < n) {
    unsigned L = at(literalLen_, i++);
    if (L != 0) {
      ++at(codeLengthFreq_, L + 2);
      continue;
    }
    unsigned r = 1;
    while (i < n && at(literalLen_, i) == 0) {
      ++i;
      ++r;
    }
    if (r <= 2) {
      at(codeLengthFreq_, 0) = static_cast<uint16_t>(at(codeLengthFreq_, 0) + r);
    } else if (r <= 18) {
      ++at(codeLengthFreq_, 1);
    } else if (r == 19) {
      ++at(codeLengthFreq_, 0);
      ++at(codeLengthFreq_, 1);
    } else {
      ++at(codeLengthFreq_, 2);
    }
  }
}

void ReferenceEncoder::writeSmallLengths(unsigned m, unsigned width, unsigned special) {
  while (m > 0 && at(smallLen_, m - 1) == 0) --m;
  writeBits(width, m);
  unsigned i = 0;
  while (i < m) {
    unsigned L = at(smallLen_, i++);
    if (L <= 6) {
      writeBits(3, L);
    } else {
      // L - 3 bits, all ones but the last: length 8 becomes 30 in 5 bits, 11110.
      writeBits(L - 3, (1u << (L - 3)) - 2);
    }
    if (i == special) {
      unsigned zeros = 0;
      // The run may pass m: with m = 3, indices 3 to 5 are zero and 3 is written, a count
      // readSmallLengths reads there too.
      while (i < 6 && at(smallLen_, i) == 0) {
        ++i;
        ++zeros;
      }
      writeBits(2, zeros);
    }
  }
}

void ReferenceEncoder::writeLiteralLengths() {
  unsigned n = 510;
  while (n > 0 && at(literalLen_, n - 1) == 0) --n;
  writeBits(9, n);
  unsigned i = 0;
  while (i < n) {
    unsigned L = at(literalLen_, i++);
    if (L != 0) {
      writeBits(at(smallLen_, L + 2), at(smallCode_, L + 2));
      continue;
    }
    unsigned r = 1;
    while (i < n && at(literalLen_, i) == 0) {
      ++i;
      ++r;
    }
    if (r <= 2) {
      for (unsigned k = 0; k < r; ++k) writeBits(at(smallLen_, 0), at(smallCode_, 0));
    } else if (r <= 18) {
      writeBits(at(smallLen_, 1), at(smallCode_, 1));
      writeBits(4, r - 3);
    } else if (r == 19) {
      writeBits(at(smallLen_, 0), at(smallCode_, 0));
      writeBits(at(smallLen_, 1), at(smallCode_, 1));
      writeBits(4, 15);
    } else {
      writeBits(at(smallLen_, 2), at(smallCode_, 2));
      writeBits(9, r - 20);
    }
  }
}

// Writes the bit length as a symbol, then the bits below the top 1: 20 is 10100, so symbol 5 and
// the 4 bits 0100.
void ReferenceEncoder::encodePosition(unsigned value) {
  unsigned k = bitLength(value);
  writeBits(at(smallLen_, k), at(smallCode_, k));
  if (k > 1) writeBits(k - 1, value & (0xFFFFu >> (17 - k)));
}

void ReferenceEncoder::flushBlock() {
  unsigned root = buildCode(510, literalFreq_.data(), literalLen_.data(), literalCode_.data());
  // The root's frequency is the sum of all, hence the number of symbols in the block; a lone
  // symbol is its own root.
  unsigned size = at(literalFreq_, root);
  writeBits(16, size);
  if (root >= 510) {
    countCodeLengthFrequencies();
    unsigned tRoot = buildCode(19, codeLengthFreq_.data(), smallLen_.data(), smallCode_.data());
    if (tRoot >= 19) {
      writeSmallLengths(19, 5, 3);
    } else {
      writeBits(5, 0);
      writeBits(5, tRoot);
    }
    // smallLen_ and smallCode_ still hold the code for the lengths here; the buildCode for the
    // positions below replaces them.
    writeLiteralLengths();
  } else {
    writeBits(5, 0);
    writeBits(5, 0);
    writeBits(9, 0);
    writeBits(9, root);
  }
  unsigned pRoot = buildCode(14, positionFreq_.data(), smallLen_.data(), smallCode_.data());
  if (pRoot >= 14) {
    writeSmallLengths(14, 4, 0);
  } else {
    writeBits(4, 0);
    writeBits(4, pRoot);
  }
  size_t p = 0;
  unsigned flags = 0;
  for (unsigned i = 0; i < size; ++i) {
    if (i % 8 == 0) {
      flags = at(buffer_, p++);
    } else {
      flags <<= 1;
    }
    if (flags & 0x80) {
      unsigned c = at(buffer_, p) + 256u;
      unsigned value = (at(buffer_, p + 1) << 8) | at(buffer_, p + 2);
      p += 3;
      writeBits(at(literalLen_, c), at(literalCode_, c));
      encodePosition(value);
    } else {
      unsigned c = at(buffer_, p++);
      writeBits(at(literalLen_, c), at(literalCode_, c));
    }
    if (tally_->incompressible) return;
  }
  for (unsigned i = 0; i < 510; ++i) at(literalFreq_, i) = 0;
  for (unsigned i = 0; i < 14; ++i) at(positionFreq_, i) = 0;
}

// ---- Match finder ----------------------------------------------------------------------------

void ReferenceEncoder::initTree() {
  // Number 8192 + b is the root for strings starting with byte b in depth_ and recent_, but a leaf
  // in parent_. The roots' recent_ stays 0, which stops a climb over pending nodes.
  for (unsigned b = 0; b < 256; ++b) {
    at(depth_, kLeafBase + b) = 1;
    at(recent_, kLeafBase + b) = 0;
  }
  for (unsigned i = kLeafBase; i < 16384; ++i) at(parent_, i) = 0;
  freeHead_ = 1;
  for (unsigned i = 1; i < 8191; ++i) at(forward_, i) = static_cast<uint16_t>(i + 1);
  at(forward_, 8191) = 0;
  for (unsigned i = kChainBase; i < 28912; ++i) at(forward_, i) = 0;
}

// Chains mix children of different nodes, so parent_ tells them apart. Storing q in parent_[0]
// makes the search stop at 0, the end of the chain, when there is no such child.
unsigned ReferenceEncoder::findChild(unsigned q, unsigned c) {
  at(parent_, 0) = static_cast<uint16_t>(q);
  unsigned r = at(forward_, q + 16 * c + kChainBase);
  while (at(parent_, r) != q) r = at(forward_, r);
  return r;
}

void ReferenceEncoder::attachChild(unsigned q, unsigned c, unsigned r) {
  unsigned h = q + 16 * c + kChainBase;
  unsigned t = at(forward_, h);
  at(forward_, h) = static_cast<uint16_t>(r);
  at(forward_, r) = static_cast<uint16_t>(t);
  at(back_, t) = static_cast<uint16_t>(r);
  at(back_, r) = static_cast<uint16_t>(h);
  at(parent_, r) = static_cast<uint16_t>(q);
  ++at(childCount_, q);
}

// The new node takes old's place in its chain, with depth matchLen_, and gets old and the new leaf
// as children. old's links must be read before attachChild overwrites them.
void ReferenceEncoder::splitNode(unsigned old) {
  unsigned n = freeHead_;
  freeHead_ = at(forward_, n);
  at(childCount_, n) = 0;
  unsigned t = at(back_, old);
  at(back_, n) = static_cast<uint16_t>(t);
  at(forward_, t) = static_cast<uint16_t>(n);
  t = at(forward_, old);
  at(forward_, n) = static_cast<uint16_t>(t);
  at(back_, t) = static_cast<uint16_t>(n);
  at(parent_, n) = at(parent_, old);
  at(depth_, n) = static_cast<uint8_t>(matchLen_);
  at(recent_, n) = static_cast<uint16_t>(pos_);
  attachChild(n, at(text_, matchPos_ + matchLen_), old);
  attachChild(n, at(text_, pos_ + matchLen_), pos_);
}

void ReferenceEncoder::insertLeaf() {
  unsigned q;
  unsigned r;
  if (matchLen_ >= 4) {
    // The string here shares all but the first byte of the last match with the one at matchPos_ +
    // 1, so the search starts at that leaf and climbs instead of going down from the root.
    --matchLen_;
    r = (matchPos_ + 1) | kLeafBase;
    while (at(parent_, r) == 0) r = at(forward_, r);
    if (r == 0) ++anomalies_;
    q = at(parent_, r);
    while (at(depth_, q) >= matchLen_) {
      r = q;
      q = at(parent_, q);
    }
    unsigned t = q;
    while (at(recent_, t) & kPending) {
      at(recent_, t) = static_cast<uint16_t>(pos_);
      t = at(parent_, t);
    }
    if (t < kLeafBase) at(recent_, t) = static_cast<uint16_t>(pos_ | kPending);
  } else {
    q = kLeafBase + at(text_, pos_);
    unsigned c = at(text_, pos_ + 1);
    r = findChild(q, c);
    if (r == 0) {
      attachChild(q, c, pos_);
      matchLen_ = 1;
      return;
    }
    matchLen_ = 2;
  }
  for (;;) {
    unsigned limit;
    if (r >= kLeafBase) {
      limit = 256;
      matchPos_ = r;
    } else {
      limit = at(depth_, r);
      matchPos_ = at(recent_, r) & 0x7FFF;
    }
    // A position at or past pos_ dates from before the text moved down, so its string lies 8192
    // lower now.
    if (matchPos_ >= pos_) matchPos_ -= 8192;
    while (matchLen_ < limit) {
      if (at(text_, pos_ + matchLen_) != at(text_, matchPos_ + matchLen_)) {
        splitNode(r);
        return;
      }
      ++matchLen_;
    }
    if (matchLen_ >= 256) break;
    at(recent_, r) = static_cast<uint16_t>(pos_);
    q = r;
    unsigned c = at(text_, pos_ + matchLen_);
    r = findChild(q, c);
    if (r == 0) {
      attachChild(q, c, pos_);
      return;
    }
    ++matchLen_;
  }
  // All 256 bytes are equal: the new leaf takes over the place of r. r gets parent_ 0 and a
  // forward_ link to its successor, which the search at the top of this function follows.
  unsigned t = at(back_, r);
  at(back_, pos_) = static_cast<uint16_t>(t);
  at(forward_, t) = static_cast<uint16_t>(pos_);
  t = at(forward_, r);
  at(forward_, pos_) = static_cast<uint16_t>(t);
  at(back_, t) = static_cast<uint16_t>(pos_);
  at(parent_, pos_) = static_cast<uint16_t>(q);
  at(parent_, r) = 0;
  at(forward_, r) = static_cast<uint16_t>(pos_);
}

// Drops the string of 8192 positions ago, whose leaf number pos_ is about to be used again. An
// inner node left with one child is replaced by that child and goes back to the free list.
void ReferenceEncoder::removeLeaf() {
  if (at(parent_, pos_) == 0) return;
  unsigned r = at(back_, pos_);
  unsigned s = at(forward_, pos_);
  at(forward_, r) = static_cast<uint16_t>(s);
  at(back_, s) = static_cast<uint16_t>(r);
  r = at(parent_, pos_);
  at(parent_, pos_) = 0;
  if (r >= kLeafBase) return;
  --at(childCount_, r);
  if (at(childCount_, r) > 1) return;

  // The percolation works in 16-bit signed arithmetic.
  const int16_t pos = static_cast<int16_t>(pos_);
  int16_t t = static_cast<int16_t>(at(recent_, r) & 0x7FFF);
  if (t >= pos) t = static_cast<int16_t>(t - 8192);
  int16_t sv = t;
  unsigned q = at(parent_, r);
  // Passes the newest position up before the node goes, keeping the later one at each ancestor
  // reached.
  while (at(recent_, q) & kPending) {
    int16_t u = static_cast<int16_t>(at(recent_, q) & 0x7FFF);
    if (u >= pos) u = static_cast<int16_t>(u - 8192);
    if (u > sv) sv = u;
    at(recent_, q) = static_cast<uint16_t>(static_cast<uint16_t>(sv) | 8192);
    q = at(parent_, q);
  }
  if (q < kLeafBase) {
    int16_t u = static_cast<int16_t>(at(recent_, q));
    if (u >= pos) u = static_cast<int16_t>(u - 8192);
    if (u > sv) sv = u;
    at(recent_, q) = static_cast<uint16_t>(static_cast<uint16_t>(sv) | 8192 | kPending);
  }

  unsigned tIndex = static_cast<uint16_t>(t);
  s = findChild(r, at(text_, tIndex + at(depth_, r)));
  if (s == 0) ++anomalies_;
  unsigned a = at(back_, s);
  unsigned b = at(forward_, s);
  at(forward_, a) = static_cast<uint16_t>(b);
  at(back_, b) = static_cast<uint16_t>(a);
  a = at(back_, r);
  at(back_, s) = static_cast<uint16_t>(a);
  at(forward_, a) = static_cast<uint16_t>(s);
  a = at(forward_, r);
  at(forward_, s) = static_cast<uint16_t>(a);
  at(back_, a) = static_cast<uint16_t>(s);
  at(parent_, s) = at(parent_, r);
  at(parent_, r) = 0;
  at(forward_, r) = static_cast<uint16_t>(freeHead_);
  freeHead_ = r;
}

void ReferenceEncoder::advance() {
  --remaining_;
  ++pos_;
  if (pos_ == 16384) {
    // Keeps the last 8192 bytes and the 256 of look ahead. Leaf numbers stay valid, since a
    // position 8192 further on has the same one.
    std::memmove(text_.data(), text_.data() + 8192, 8448);
    size_t n = readCounted(text_.data() + 8448, 8192, *source_, *tally_);
    remaining_ += static_cast<int>(n);
    pos_ = 8192;
  }
  removeLeaf();
  insertLeaf();
}

// ---- Compression loop ------------------------------------------------------------------------

void ReferenceEncoder::codeSymbols(const std::vector<Symbol>& symbols, Stream& output,
                                   MemberTally& tally, Console& console) {
  output_ = &output;
  tally_ = &tally;
  console_ = &console;
  startBlocks();
  for (const Symbol& symbol : symbols) {
    if (tally.incompressible) break;
    put(symbol.c, symbol.value);
  }
  finishBlocks();
}

void ReferenceEncoder::compressMember(Stream& source, Stream& output, MemberTally& tally,
                                      Console& console) {
  source_ = &source;
  output_ = &output;
  tally_ = &tally;
  console_ = &console;

  std::memset(text_.data(), 0, text_.size());
  std::copy_n(initialText_.begin(), std::min(initialText_.size(), text_.size()), text_.begin());
  initTree();
  startBlocks();
  remaining_ = static_cast<int>(readCounted(text_.data() + 8192, 8448, source, tally));
  matchLen_ = 0;
  matchPos_ = 0;
  pos_ = 8192;
  insertLeaf();
  if (matchLen_ > static_cast<unsigned>(remaining_)) matchLen_ = static_cast<unsigned>(remaining_);

  while (remaining_ > 0 && !tally.incompressible) {
    unsigned lastLen = matchLen_;
    unsigned lastPos = matchPos_;
    advance();
    if (matchLen_ > static_cast<unsigned>(remaining_))
      matchLen_ = static_cast<unsigned>(remaining_);
    // The match found one byte earlier is used only if the one at pos_ is not longer; otherwise
    // its first byte goes out as a literal and the later match is weighed next.
    if (matchLen_ > lastLen || lastLen < 3) {
      put(at(text_, pos_ - 1), 0);
    } else {
      // The value is the distance less 1, counted from pos_ - 1: pos_ 8300 and lastPos 8290 give
      // 8, a distance of 9. The mask also covers a move of the text in between: 8192 and 16380
      // give 2.
      put(lastLen + 253, (pos_ - lastPos - 2) & 0x1FFF);
      const unsigned start = pos_ - 1;
      const unsigned from = start - (((pos_ - lastPos - 2) & 0x1FFF) + 1);
      for (unsigned i = 0; i < lastLen; ++i) {
        if (at(text_, from + i) != at(text_, start + i)) {
          ++anomalies_;
          break;
        }
      }
      while (--lastLen > 0) advance();
      if (matchLen_ > static_cast<unsigned>(remaining_))
        matchLen_ = static_cast<unsigned>(remaining_);
    }
  }
  finishBlocks();
}

}  // namespace lh::testing

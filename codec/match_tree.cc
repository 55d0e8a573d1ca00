#include "codec/match_tree.h"

#include <bit>
#include <cstring>

namespace lh {

void MatchTree::reset() {
  std::memset(text_, 0, sizeof text_);
  for (unsigned b = 0; b < 256; ++b) {
    depth_[kLeafBase + b] = 1;
    recent_[kLeafBase + b] = 0;
  }
  std::memset(parent_ + kLeafBase, 0, (kNodes - kLeafBase) * sizeof parent_[0]);
  freeHead_ = 1;
  for (unsigned i = 1; i < kWindow - 1; ++i) forward_[i] = static_cast<uint16_t>(i + 1);
  forward_[kWindow - 1] = 0;
  std::memset(forward_ + kChainBase, 0, (kLinks - kChainBase) * sizeof forward_[0]);
  pos = kFirstPos;
  matchLen = 0;
  matchPos = 0;
}

void MatchTree::attachChild(unsigned q, unsigned c, unsigned r) {
  const unsigned h = q + 16 * c + kChainBase;
  const unsigned t = forward_[h];
  forward_[h] = static_cast<uint16_t>(r);
  forward_[r] = static_cast<uint16_t>(t);
  back_[t] = static_cast<uint16_t>(r);
  back_[r] = static_cast<uint16_t>(h);
  parent_[r] = static_cast<uint16_t>(q);
  ++childCount_[q];
}

// newcomer takes old's place in old's chain.
void MatchTree::takePlace(unsigned newcomer, unsigned old) {
  unsigned t = back_[old];
  back_[newcomer] = static_cast<uint16_t>(t);
  forward_[t] = static_cast<uint16_t>(newcomer);
  t = forward_[old];
  forward_[newcomer] = static_cast<uint16_t>(t);
  back_[t] = static_cast<uint16_t>(newcomer);
}

// The string at pos leaves node old after matchLen bytes: a new inner node of that depth
// takes old's place and gets old and the new leaf as children.
void MatchTree::splitNode(unsigned old) {
  const unsigned n = freeHead_;
  freeHead_ = forward_[n];
  childCount_[n] = 0;
  takePlace(n, old);
  parent_[n] = parent_[old];
  depth_[n] = static_cast<uint8_t>(matchLen);
  recent_[n] = static_cast<uint16_t>(pos);
  attachChild(n, text_[matchPos + matchLen], old);
  attachChild(n, text_[pos + matchLen], pos);
}

// The first index i in [from, limit) at which the strings at pos and matchPos differ, or
// limit. Reads whole words; the text's spare bytes cover the last one.
unsigned MatchTree::compare(unsigned from, unsigned limit) const {
  const uint8_t* a = text_ + pos;
  const uint8_t* b = text_ + matchPos;
  unsigned i = from;
  while (i < limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const uint64_t diff = x ^ y;
      const unsigned at = std::endian::native == std::endian::little
                              ? static_cast<unsigned>(std::countr_zero(diff)) / 8
                              : static_cast<unsigned>(std::countl_zero(diff)) / 8;
      i += at;
      return i < limit ? i : limit;
    }
    i += 8;
  }
  return limit;
}

void MatchTree::insertLeaf() {
  unsigned q;
  unsigned r;
  if (matchLen >= 4) {
    // The previous position matched at least 4 bytes, so this one shares at least
    // matchLen - 1 of them with the string after that match: start below the deepest node
    // that holds fewer bytes than that.
    --matchLen;
    r = (matchPos + 1) | kLeafBase;
    while (parent_[r] == 0) r = forward_[r];  // follow leaves that were replaced
    q = parent_[r];
    while (depth_[q] >= matchLen) {
      r = q;
      q = parent_[q];
    }
    unsigned t = q;
    while (recent_[t] & kPending) {
      recent_[t] = static_cast<uint16_t>(pos);
      t = parent_[t];
    }
    if (t < kLeafBase) recent_[t] = static_cast<uint16_t>(pos | kPending);
  } else {
    q = kLeafBase + text_[pos];
    const unsigned c = text_[pos + 1];
    r = findChild(q, c);
    if (r == 0) {
      attachChild(q, c, pos);
      matchLen = 1;
      return;
    }
    matchLen = 2;
  }

  for (;;) {
    unsigned limit;
    if (r >= kLeafBase) {
      limit = kMaxMatch;
      matchPos = r;
    } else {
      limit = depth_[r];
      matchPos = recent_[r] & 0x7FFFu;
    }
    if (matchPos >= pos) matchPos -= kWindow;
    if (matchLen < limit) {
      const unsigned same = compare(matchLen, limit);
      if (same < limit) {
        matchLen = same;
        splitNode(r);
        return;
      }
      matchLen = limit;
    }
    if (matchLen >= kMaxMatch) break;
    recent_[r] = static_cast<uint16_t>(pos);
    q = r;
    const unsigned c = text_[pos + matchLen];
    r = findChild(q, c);
    if (r == 0) {
      attachChild(q, c, pos);
      return;
    }
    ++matchLen;
  }

  // A full-length match: the new leaf replaces the old one, which points to it so that a
  // search starting from the old leaf finds its way.
  takePlace(pos, r);
  parent_[pos] = static_cast<uint16_t>(q);
  parent_[r] = 0;
  forward_[r] = static_cast<uint16_t>(pos);
}

void MatchTree::removeLeaf() {
  if (parent_[pos] == 0) return;
  unsigned r = back_[pos];
  unsigned s = forward_[pos];
  forward_[r] = static_cast<uint16_t>(s);
  back_[s] = static_cast<uint16_t>(r);
  r = parent_[pos];
  parent_[pos] = 0;
  if (r >= kLeafBase) return;  // a root keeps no count
  if (--childCount_[r] > 1) return;

  // Node r is left with one child and goes. Its recent position is exact; carry it up
  // through the pending nodes above, so that none of them keeps a position older than it.
  // The arithmetic is 16-bit signed; every stored position is at least 8192, so nothing
  // here comes out negative.
  const int16_t at = static_cast<int16_t>(pos);
  int16_t t = static_cast<int16_t>(recent_[r] & 0x7FFF);
  if (t >= at) t = static_cast<int16_t>(t - 8192);
  int16_t newest = t;
  unsigned q = parent_[r];
  while (recent_[q] & kPending) {
    int16_t u = static_cast<int16_t>(recent_[q] & 0x7FFF);
    if (u >= at) u = static_cast<int16_t>(u - 8192);
    if (u > newest) newest = u;
    recent_[q] = static_cast<uint16_t>(static_cast<uint16_t>(newest) | kLeafBase);
    q = parent_[q];
  }
  if (q < kLeafBase) {
    int16_t u = static_cast<int16_t>(recent_[q]);
    if (u >= at) u = static_cast<int16_t>(u - 8192);
    if (u > newest) newest = u;
    recent_[q] = static_cast<uint16_t>(static_cast<uint16_t>(newest) | kLeafBase | kPending);
  }

  // The remaining child takes r's place under r's parent; r goes back on the free list.
  s = findChild(r, text_[static_cast<uint16_t>(t) + depth_[r]]);
  const unsigned before = back_[s];
  const unsigned after = forward_[s];
  forward_[before] = static_cast<uint16_t>(after);
  back_[after] = static_cast<uint16_t>(before);
  takePlace(s, r);
  parent_[s] = parent_[r];
  parent_[r] = 0;
  forward_[r] = static_cast<uint16_t>(freeHead_);
  freeHead_ = r;
}

}  // namespace lh

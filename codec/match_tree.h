// The encoder's match finder: a tree over the strings that start in the last 8192 bytes,
// in which every inner node stands for a prefix shared by the strings below it.
//
// Text: 2 x 8192 + 256 bytes. The position being encoded, pos, runs from 8192 to 16383;
// the 8192 bytes before it are the window, the bytes after it the look-ahead. When pos
// reaches 16384 the upper part moves down by 8192 and the source refills the top.
//
// Node numbers (16-bit): 0 is "none"; 1-8191 inner nodes, kept on a free list; 8192 + b the
// root of the strings that begin with byte b; 8192-16383 also the leaves, leaf p being the
// string at text index p. Leaf and root numbers overlap: a number in 8192-8447 is a root
// where it is used as a parent and a leaf where it is used as a child.
//
// Per inner node or root: depth (bytes shared below it; roots 1), child count, and a
// recent position of a string below it. Recent positions are kept up to date lazily: bit
// 15 ("pending") marks a node whose parent may not yet know its newer position; the
// pending nodes above an insertion point are brought along by each insertion and made
// exact when a node is removed. Positions are stored as text indices of the current phase
// of the window; one at or past pos dates from before the last move and means 8192 less.
//
// Children are found through hash chains. The children of q whose next byte is c are in the
// chain of hash(q, c), which is one-to-one in c for a fixed q, so within a chain the
// children of q are the entries whose parent is q; a lookup returns the first of them.
// Children of one (q, c) keep the order the operations give them, whatever else shares
// their chain: a new child goes in front, a node that takes another's place takes its
// position, a removed one leaves. So the hash decides only how long the walks are, never
// which child is found; a narrower one (q + 16c over 12528 heads) gives the same answers
// with longer walks. Each link also carries the parent of the node it leads to, so that a
// lookup settles on the link alone. The forward link of a node that is in no
// chain threads the free list of inner nodes or, for a leaf that a newer identical string
// has replaced, points to that replacement.
//
// After a match of length L at pos, the search for pos + 1 starts from the node that holds
// L - 1 bytes of it, found from the leaf after the match, rather than from the root.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lh {

// Aligned to a cache line so that trees side by side on the heap, each worked by its own
// thread, share no line (pos at the front and the free list at the back change at every
// position).
class alignas(64) MatchTree {
 public:
  static constexpr unsigned kWindow = 8192;
  static constexpr unsigned kMaxMatch = 256;
  static constexpr unsigned kTextSize = 2 * kWindow + kMaxMatch;  // 16640
  static constexpr unsigned kFirstPos = kWindow;
  static constexpr unsigned kEndPos = 2 * kWindow;  // the window moves when pos gets here

  // Empties the tree and zeroes the text, so that the bytes compared past the end of the
  // input are zeros and a member's matches depend on its own bytes alone.
  void reset();

  uint8_t* text() { return text_; }

  // Removes leaf pos (the string that has just left the window), if it is in the tree.
  void removeLeaf();
  // Finds the longest match for the string at pos (matchLen, matchPos; at most 256 bytes,
  // compared against the text whether or not it holds input) and enters its leaf. Uses
  // matchLen and matchPos of the previous position.
  void insertLeaf();

  unsigned pos = kFirstPos;
  unsigned matchLen = 0;
  unsigned matchPos = 0;

  // The state that decides every later result, in a form that does not depend on the
  // numbering of inner nodes or on which children share a hash chain: the trees below the
  // roots in depth-first order (children by next byte, then in lookup order) with depth,
  // child count and recent position of each inner node (without the pending flag of a node
  // of depth 2, which decides nothing), the links of replaced leaves, and pos, matchLen and
  // matchPos. Two trees over the same text with equal forms give equal
  // results from there on. Meaningful once every leaf has been entered (8192 positions).
  void canonicalForm(std::vector<uint32_t>& form) const;

 private:
  static constexpr unsigned kLeafBase = kWindow;
  static constexpr unsigned kNodes = 2 * kWindow;  // inner nodes and leaves
  static constexpr unsigned kChainBase = kNodes;   // first chain head
  static constexpr unsigned kHeads = 65536 - kChainBase;
  static constexpr unsigned kLinks = kChainBase + kHeads;
  static constexpr uint16_t kPending = 0x8000;

  // A forward link, and the parent of the node it leads to when it is a chain link (0 at
  // the end of a chain). Every change of a chain member's parent is made together with its
  // predecessor's link, so the copy is never stale. One word, the next node in its low
  // half: a struct of two halves would be moved through vector registers, whose extraction
  // lengthens every step of a chain walk.
  using Link = uint32_t;
  static unsigned nextOf(Link link) { return link & 0xFFFFu; }
  static unsigned parentOf(Link link) { return link >> 16; }
  static Link makeLink(unsigned next, unsigned nextParent) { return next | nextParent << 16; }
  // The fields of one node number. recent, depth and childCount belong to inner nodes and
  // roots; parent and back to inner nodes and leaves. A root shares its number with a leaf,
  // and the two use disjoint fields.
  struct Node {
    uint16_t parent;  // 0 when not in the tree
    uint16_t back;    // previous entry of its chain: a node or a chain head
    uint16_t recent;
    uint8_t depth;
    uint8_t childCount;
  };

  // Below kHeads - 255, so that adding the next byte never wraps.
  static unsigned spread(unsigned q) {
    return static_cast<unsigned>((uint64_t{q * 0x9E3779B1u} * (kHeads - 255)) >> 32);
  }
  static unsigned chainHead(unsigned q, unsigned c) { return spread(q) + c + kChainBase; }

  unsigned findChild(unsigned q, unsigned c) {
    Link link = links_[chainHead(q, c)];
    while (parentOf(link) != q) {
      if (nextOf(link) == 0) return 0;
      link = links_[nextOf(link)];
    }
    return nextOf(link);
  }
  void attachChild(unsigned q, unsigned c, unsigned r);
  void takePlace(unsigned newcomer, unsigned old, unsigned newParent);
  void unlink(unsigned x);
  void splitNode(unsigned old);
  unsigned compare(unsigned from, unsigned limit) const;

  // The text has 8 spare bytes so that the comparison can read whole words.
  uint8_t text_[kTextSize + 8];
  Node nodes_[kNodes];
  Link links_[kLinks];  // nodes, then chain heads
  unsigned freeHead_ = 0;
};

inline void MatchTree::reset() {
  std::memset(text_, 0, sizeof text_);
  for (unsigned b = 0; b < 256; ++b) {
    nodes_[kLeafBase + b].depth = 1;
    nodes_[kLeafBase + b].recent = 0;
  }
  for (unsigned i = kLeafBase; i < kNodes; ++i) nodes_[i].parent = 0;
  freeHead_ = 1;
  for (unsigned i = 1; i < kWindow - 1; ++i) links_[i] = makeLink(i + 1, 0);
  links_[kWindow - 1] = 0;
  std::memset(links_ + kChainBase, 0, (kLinks - kChainBase) * sizeof links_[0]);
  pos = kFirstPos;
  matchLen = 0;
  matchPos = 0;
}

inline void MatchTree::attachChild(unsigned q, unsigned c, unsigned r) {
  const unsigned h = chainHead(q, c);
  const Link first = links_[h];
  links_[h] = makeLink(r, q);
  links_[r] = first;
  nodes_[nextOf(first)].back = static_cast<uint16_t>(r);
  nodes_[r].back = static_cast<uint16_t>(h);
  nodes_[r].parent = static_cast<uint16_t>(q);
  ++nodes_[q].childCount;
}

// newcomer takes old's place in old's chain, as a child of newParent.
inline void MatchTree::takePlace(unsigned newcomer, unsigned old, unsigned newParent) {
  const unsigned before = nodes_[old].back;
  nodes_[newcomer].back = static_cast<uint16_t>(before);
  links_[before] = makeLink(newcomer, newParent);
  const Link after = links_[old];
  links_[newcomer] = after;
  nodes_[nextOf(after)].back = static_cast<uint16_t>(newcomer);
}

inline void MatchTree::unlink(unsigned x) {
  const unsigned before = nodes_[x].back;
  const Link after = links_[x];
  links_[before] = after;
  nodes_[nextOf(after)].back = static_cast<uint16_t>(before);
}

// The string at pos leaves node old after matchLen bytes: a new inner node of that depth
// takes old's place and gets old and the new leaf as children.
inline void MatchTree::splitNode(unsigned old) {
  const unsigned n = freeHead_;
  freeHead_ = nextOf(links_[n]);
  const unsigned above = nodes_[old].parent;
  Node& node = nodes_[n];
  node.childCount = 0;
  takePlace(n, old, above);
  node.parent = static_cast<uint16_t>(above);
  node.depth = static_cast<uint8_t>(matchLen);
  node.recent = static_cast<uint16_t>(pos);
  attachChild(n, text_[matchPos + matchLen], old);
  attachChild(n, text_[pos + matchLen], pos);
}

// The first index i in [from, limit) at which the strings at pos and matchPos differ, or
// limit. Reads whole words; the text's spare bytes cover the last one.
inline unsigned MatchTree::compare(unsigned from, unsigned limit) const {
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

[[gnu::always_inline]] inline void MatchTree::insertLeaf() {
  unsigned q;
  unsigned r;
  if (matchLen >= 4) {
    // The previous position matched at least 4 bytes, so this one shares at least
    // matchLen - 1 of them with the string after that match: start below the deepest node
    // that holds fewer bytes than that.
    --matchLen;
    r = (matchPos + 1) | kLeafBase;
    while (nodes_[r].parent == 0) r = nextOf(links_[r]);  // follow leaves that were replaced
    q = nodes_[r].parent;
    while (nodes_[q].depth >= matchLen) {
      r = q;
      q = nodes_[q].parent;
    }
    unsigned t = q;
    while (nodes_[t].recent & kPending) {
      nodes_[t].recent = static_cast<uint16_t>(pos);
      t = nodes_[t].parent;
    }
    // A root keeps no position: the store then goes to node 0, which no walk reads, and the
    // choice is a select rather than a branch that mispredicts.
    nodes_[t < kLeafBase ? t : 0].recent = static_cast<uint16_t>(pos | kPending);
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
      limit = nodes_[r].depth;
      matchPos = nodes_[r].recent & 0x7FFFu;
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
    nodes_[r].recent = static_cast<uint16_t>(pos);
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
  takePlace(pos, r, q);
  nodes_[pos].parent = static_cast<uint16_t>(q);
  nodes_[r].parent = 0;
  links_[r] = makeLink(pos, 0);
}

[[gnu::always_inline]] inline void MatchTree::removeLeaf() {
  {
    // The removal two positions on touches the leaf's chain neighbours and its parent, all
    // at random; asking for them now overlaps their misses with this position's walks. The
    // leaf may change or leave meanwhile: then a line is fetched for nothing.
    const unsigned next = ((pos + 2) & (kNodes - 1)) | kLeafBase;
    const Node& n = nodes_[next];
    __builtin_prefetch(&links_[n.back], 1);
    __builtin_prefetch(&nodes_[nextOf(links_[next])], 1);
    __builtin_prefetch(&nodes_[n.parent], 1);
    // The insertion that follows starts at one of these: the leaf after the last match, or
    // the chain of the root's children. Both are asked for, as a choice would wait for
    // matchLen; the removal's own misses then overlap them.
    __builtin_prefetch(&nodes_[(matchPos + 1) | kLeafBase], 1);
    __builtin_prefetch(&links_[chainHead(kLeafBase + text_[pos], text_[pos + 1])]);
  }
  if (nodes_[pos].parent == 0) return;
  unlink(pos);
  const unsigned r = nodes_[pos].parent;
  nodes_[pos].parent = 0;
  if (r >= kLeafBase) return;  // a root keeps no count
  Node& node = nodes_[r];
  if (--node.childCount > 1) return;

  // Node r is left with one child and goes. Its recent position is exact; carry it up
  // through the pending nodes above, so that none of them keeps a position older than it.
  // The arithmetic is 16-bit signed; every stored position is at least 8192, so nothing
  // here comes out negative.
  const int16_t at = static_cast<int16_t>(pos);
  // Arithmetic rather than a condition, which the compiler makes a branch here.
  const int t0 = node.recent & 0x7FFF;
  const auto t = static_cast<int16_t>(t0 - (static_cast<int>(t0 >= at) << 13));
  int16_t newest = t;
  unsigned q = node.parent;
  while (nodes_[q].recent & kPending) {
    int16_t u = static_cast<int16_t>(nodes_[q].recent & 0x7FFF);
    if (u >= at) u = static_cast<int16_t>(u - 8192);
    if (u > newest) newest = u;
    nodes_[q].recent = static_cast<uint16_t>(static_cast<uint16_t>(newest) | kLeafBase);
    q = nodes_[q].parent;
  }
  {
    // As in insertion, a root's share goes to node 0.
    int16_t u = static_cast<int16_t>(nodes_[q].recent);
    if (u >= at) u = static_cast<int16_t>(u - 8192);
    if (u > newest) newest = u;
    nodes_[q < kLeafBase ? q : 0].recent =
        static_cast<uint16_t>(static_cast<uint16_t>(newest) | kLeafBase | kPending);
  }

  // The remaining child takes r's place under r's parent; r goes back on the free list.
  const unsigned s = findChild(r, text_[static_cast<uint16_t>(t) + node.depth]);
  unlink(s);
  takePlace(s, r, node.parent);
  nodes_[s].parent = node.parent;
  node.parent = 0;
  links_[r] = makeLink(freeHead_, 0);
  freeHead_ = r;
}

}  // namespace lh

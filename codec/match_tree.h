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
// Children are found through hash chains: the children of q whose next byte is c are in
// the chain that starts at forward[q + 16c + 16384]. Several (q, c) share a chain, so a
// child is recognised by its parent. forward also threads the free list of inner nodes and,
// for a leaf that a newer identical string has replaced, points to that replacement.
//
// After a match of length L at pos, the search for pos + 1 starts from the node that holds
// L - 1 bytes of it, found from the leaf after the match, rather than from the root.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lh {

class MatchTree {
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

 private:
  static constexpr unsigned kLeafBase = kWindow;
  static constexpr unsigned kNodes = 2 * kWindow;       // inner nodes and leaves
  static constexpr unsigned kRootsEnd = kWindow + 256;  // end of inner nodes and roots
  static constexpr unsigned kChainBase = kNodes;        // first chain head
  static constexpr unsigned kLinks = kChainBase + kRootsEnd + 16 * 255;  // 28912
  static constexpr uint16_t kPending = 0x8000;

  unsigned findChild(unsigned q, unsigned c) {
    parent_[0] = static_cast<uint16_t>(q);  // stops the walk at the end of the chain
    unsigned r = forward_[q + 16 * c + kChainBase];
    while (parent_[r] != q) r = forward_[r];
    return r;
  }
  void attachChild(unsigned q, unsigned c, unsigned r);
  void takePlace(unsigned newcomer, unsigned old);
  void splitNode(unsigned old);
  unsigned compare(unsigned from, unsigned limit) const;

  // The text has 8 spare bytes so that the comparison can read whole words.
  uint8_t text_[kTextSize + 8];
  uint8_t depth_[kRootsEnd];
  uint8_t childCount_[kRootsEnd];
  uint16_t recent_[kRootsEnd];
  uint16_t parent_[kNodes];
  uint16_t back_[kNodes];
  uint16_t forward_[kLinks];
  unsigned freeHead_ = 0;
};

}  // namespace lh

#include "codec/match_tree.h"

#include <algorithm>

namespace lh {

void MatchTree::canonicalForm(std::vector<uint32_t>& form) const {
  // Every chain entry goes to its parent's children, in chain order (a counting sort on the
  // parent), with its next byte, which the chain head gives back, the hash being one-to-one
  // in it for a fixed parent; then each parent's children are put in byte order, stably.
  struct Entry {
    uint16_t child;
    uint8_t byte;
  };
  constexpr unsigned kParents = kLeafBase + 256;
  // first[q] .. first[q + 1]: the children of q in entries.
  std::vector<uint32_t> first(kParents + 1, 0);
  for (unsigned h = kChainBase; h < kLinks; ++h)
    for (Link link = links_[h]; nextOf(link) != 0; link = links_[nextOf(link)])
      if (parentOf(link) < kParents) ++first[parentOf(link) + 1u];
  for (size_t q = 1; q < first.size(); ++q) first[q] += first[q - 1];
  std::vector<Entry> entries(first[kParents]);
  std::vector<uint32_t> fill(first.begin(), first.end() - 1);
  for (unsigned h = kChainBase; h < kLinks; ++h) {
    for (Link link = links_[h]; nextOf(link) != 0; link = links_[nextOf(link)]) {
      const unsigned q = parentOf(link);
      if (q >= kParents) continue;
      const unsigned c = h - kChainBase - spread(q);
      entries[fill[q]++] = Entry{static_cast<uint16_t>(nextOf(link)), static_cast<uint8_t>(c)};
    }
  }
  for (unsigned q = 0; q < kParents; ++q) {
    // Few children a parent: an insertion sort, which keeps the chain order of equal bytes.
    for (uint32_t i = first[q] + 1; i < first[q + 1]; ++i) {
      const Entry e = entries[i];
      uint32_t k = i;
      for (; k > first[q] && entries[k - 1].byte > e.byte; --k) entries[k] = entries[k - 1];
      entries[k] = e;
    }
  }

  form.clear();
  constexpr uint32_t kLeafFlag = 0x80000000u;
  constexpr uint32_t kEnd = 0xFFFFFFFFu;
  uint32_t nextId = 0;
  struct Frame {
    uint32_t at;
    uint32_t end;
  };
  std::vector<Frame> stack;
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned root = kLeafBase + b;
    stack.push_back(Frame{first[root], first[root + 1]});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.at == frame.end) {
        form.push_back(kEnd);
        stack.pop_back();
        continue;
      }
      const Entry& e = entries[frame.at++];
      const uint32_t tag = uint32_t{e.byte} << 16;
      if (e.child >= kLeafBase) {
        form.push_back(kLeafFlag | tag | e.child);
        continue;
      }
      const Node& node = nodes_[e.child];
      form.push_back(tag | nextId++);
      // A node of depth 2 hangs from a root for good (it is never split), so a percolation
      // that reaches it goes no further whether it is pending or not, and the flag changes
      // only itself: it decides nothing.
      const unsigned recent = node.depth == 2 ? node.recent & 0x7FFFu : node.recent;
      form.push_back(uint32_t{node.depth} << 24 | uint32_t{node.childCount} << 16 | recent);
      stack.push_back(Frame{first[e.child], first[e.child + 1u]});
    }
  }
  for (unsigned leaf = kLeafBase; leaf < kNodes; ++leaf)
    if (nodes_[leaf].parent == 0) form.push_back(uint32_t{leaf} << 16 | nextOf(links_[leaf]));
  form.push_back(pos);
  form.push_back(matchLen);
  form.push_back(matchPos);
}

}  // namespace lh

#include "codec/match_tree.h"

#include <algorithm>

namespace lh {

void MatchTree::canonicalForm(std::vector<uint32_t>& form) const {
  // Every chain entry with its parent, next byte and place in its chain; the chain head
  // gives the byte back, the hash being one-to-one in it for a fixed parent.
  struct Entry {
    uint16_t parent;
    uint16_t child;
    uint8_t byte;
    uint32_t order;
  };
  std::vector<Entry> entries;
  entries.reserve(kNodes);
  uint32_t order = 0;
  for (unsigned h = kChainBase; h < kLinks; ++h) {
    Link link = links_[h];
    while (link.next != 0) {
      const unsigned q = link.nextParent;
      unsigned c = h - kChainBase + kHeads - spread(q);
      if (c >= kHeads) c -= kHeads;
      entries.push_back(Entry{link.nextParent, link.next, static_cast<uint8_t>(c), order++});
      link = links_[link.next];
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.parent != b.parent) return a.parent < b.parent;
    if (a.byte != b.byte) return a.byte < b.byte;
    return a.order < b.order;
  });
  // first[q] .. first[q + 1]: the children of q in the sorted entries.
  std::vector<uint32_t> first(kLeafBase + 256 + 1, 0);
  for (const Entry& e : entries)
    if (e.parent < kLeafBase + 256) ++first[e.parent + 1u];
  for (size_t q = 1; q < first.size(); ++q) first[q] += first[q - 1];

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
      form.push_back(uint32_t{node.depth} << 24 | uint32_t{node.childCount} << 16 | node.recent);
      stack.push_back(Frame{first[e.child], first[e.child + 1u]});
    }
  }
  for (unsigned leaf = kLeafBase; leaf < kNodes; ++leaf)
    if (nodes_[leaf].parent == 0) form.push_back(uint32_t{leaf} << 16 | links_[leaf].next);
  form.push_back(pos);
  form.push_back(matchLen);
  form.push_back(matchPos);
}

}  // namespace lh

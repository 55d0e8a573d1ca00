// The match tree driven over data in memory as a chunk's worker drives it, and the check that
// the canonical form proves what a seam needs: a warm-up tree whose form equals the true
// tree's gives every later result of the true tree, and the same form again after them. The
// form leaves out what decides nothing (the pending flag of a node of depth 2), so this is
// what shows that leaving it out refuses every state that would change the output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "codec/match_tree.h"

namespace lh::testing {

// A tree over `data` driven as a chunk's worker drives it (the text refilled from the data at
// each move), started empty at `from`.
class DrivenTree {
 public:
  DrivenTree(const std::vector<uint8_t>& data, size_t from) : data_(data), at_(from) {
    tree_->reset();
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from),
                MatchTree::kTextSize - MatchTree::kFirstPos, tree_->text() + MatchTree::kFirstPos);
    tree_->insertLeaf();
  }
  DrivenTree(const DrivenTree& other)
      : data_(other.data_), tree_(std::make_unique<MatchTree>(*other.tree_)), at_(other.at_) {}
  DrivenTree& operator=(const DrivenTree&) = delete;
  // Steps to the next position (data must hold 256 + 8192 bytes beyond it).
  void step() {
    ++at_;
    if (++tree_->pos == MatchTree::kEndPos) {
      uint8_t* text = tree_->text();
      std::memmove(text, text + MatchTree::kWindow, MatchTree::kTextSize - MatchTree::kWindow);
      std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_ + MatchTree::kMaxMatch),
                  MatchTree::kWindow, text + MatchTree::kTextSize - MatchTree::kWindow);
      tree_->pos = MatchTree::kFirstPos;
    }
    tree_->removeLeaf();
    tree_->insertLeaf();
  }
  size_t at() const { return at_; }
  const MatchTree& tree() const { return *tree_; }
  std::vector<uint32_t> form() const {
    std::vector<uint32_t> f;
    tree_->canonicalForm(f);
    return f;
  }

 private:
  const std::vector<uint8_t>& data_;
  std::unique_ptr<MatchTree> tree_ = std::make_unique<MatchTree>();
  size_t at_;
};

struct SeamCheck {
  size_t proved = 0;  // seams whose warm-up form equalled the true one
  size_t refused = 0;
};

// Seams every `every` bytes (from the fourth on) after each warm-up; a proved seam is followed
// for `follow` positions.
inline SeamCheck checkSeams(const std::vector<uint8_t>& data, size_t every,
                            std::initializer_list<size_t> warmUps, size_t follow) {
  SeamCheck check;
  const size_t end = data.size() - follow - MatchTree::kMaxMatch - MatchTree::kWindow;
  DrivenTree truth(data, 0);
  for (size_t seam = 4 * every; seam < end; seam += every) {
    while (truth.at() + 1 < seam) truth.step();
    const std::vector<uint32_t> trueForm = truth.form();
    for (size_t warmUp : warmUps) {
      DrivenTree warm(data, seam - warmUp);
      while (warm.at() + 1 < seam) warm.step();
      if (warm.form() != trueForm) {
        ++check.refused;
        continue;
      }
      ++check.proved;
      DrivenTree follower(truth);  // the true tree, run on from the seam
      for (size_t i = 0; i < follow; ++i) {
        follower.step();
        warm.step();
        EXPECT_EQ(warm.tree().matchLen, follower.tree().matchLen) << "seam " << seam << " +" << i;
        EXPECT_EQ(warm.tree().matchPos, follower.tree().matchPos) << "seam " << seam << " +" << i;
        if (warm.tree().matchLen != follower.tree().matchLen ||
            warm.tree().matchPos != follower.tree().matchPos)
          return check;
      }
      EXPECT_TRUE(warm.form() == follower.form()) << "seam " << seam;
    }
  }
  return check;
}

}  // namespace lh::testing

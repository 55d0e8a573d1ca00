// The compression loop: for each position the match finder gives the longest earlier match;
// a match is taken only if the next position does not offer a longer one (one step of
// look-ahead), and 2-byte matches never. Near the end of the input a match is cut to the
// bytes that are left.
#include "codec/encoder.h"

#include <cstring>
#include <new>

#include "codec/block_coder.h"
#include "codec/match_tree.h"

namespace lh {

struct Lh5Encoder::State {
  MatchTree tree;
  BlockCoder coder;
  std::unique_ptr<uint8_t[]> blockBuffer;
};

namespace {

uint8_t* allocateFromHeap(size_t size) {
  return new (std::nothrow) uint8_t[size];
}

// One member's pass over its source.
class Compressor {
 public:
  Compressor(MatchTree& tree, BlockCoder& coder, Stream& source, MemberTally& tally)
      : tree_(tree), coder_(coder), source_(source), tally_(tally) {}

  void run() {
    uint8_t* text = tree_.text();
    remaining_ = static_cast<unsigned>(readCounted(
        text + MatchTree::kFirstPos, MatchTree::kTextSize - MatchTree::kFirstPos, source_, tally_));
    tree_.insertLeaf();
    clamp();
    while (remaining_ > 0 && !tally_.incompressible) {
      const unsigned lastLen = tree_.matchLen;
      const unsigned lastPos = tree_.matchPos;
      advance();
      clamp();
      if (tree_.matchLen > lastLen || lastLen < 3) {
        coder_.putLiteral(text[tree_.pos - 1]);
      } else {
        // The match started at pos - 1; its distance is taken modulo the window, which
        // covers a match found before the last move.
        coder_.putMatch(lastLen, (tree_.pos - lastPos - 2) & (MatchTree::kWindow - 1));
        for (unsigned i = 1; i < lastLen; ++i) advance();
        clamp();
      }
    }
    coder_.finish();
  }

 private:
  void clamp() {
    if (tree_.matchLen > remaining_) tree_.matchLen = remaining_;
  }

  // Inlined at both of its calls: as a call, saving and restoring the registers around it
  // cost near a tenth of the time, and each loop schedules better with the body in place.
  [[gnu::always_inline]] void advance() {
    --remaining_;
    if (++tree_.pos == MatchTree::kEndPos) {
      uint8_t* text = tree_.text();
      std::memmove(text, text + MatchTree::kWindow, MatchTree::kTextSize - MatchTree::kWindow);
      remaining_ += static_cast<unsigned>(readCounted(
          text + MatchTree::kTextSize - MatchTree::kWindow, MatchTree::kWindow, source_, tally_));
      tree_.pos = MatchTree::kFirstPos;
    }
    tree_.removeLeaf();
    tree_.insertLeaf();
  }

  MatchTree& tree_;
  BlockCoder& coder_;
  Stream& source_;
  MemberTally& tally_;
  // Input bytes read but not yet passed by pos. A match never reaches past them, so the
  // advances of a match end at 0 at the lowest.
  unsigned remaining_ = 0;
};

}  // namespace

Lh5Encoder::Lh5Encoder() = default;
Lh5Encoder::~Lh5Encoder() = default;

Status Lh5Encoder::compressMember(Stream& source, Stream& output, MemberTally& tally,
                                  Console& console) {
  if (!state_) {
    std::unique_ptr<State> state(new (std::nothrow) State());
    if (!state) return fatalStatus(fatal::kOutOfMemory);
    const size_t size = allocateBlockBuffer(state->blockBuffer, allocateFromHeap);
    if (size == 0) return fatalStatus(fatal::kOutOfMemory);
    state->coder.setBuffer(state->blockBuffer.get(), size);
    state_ = std::move(state);
  }
  MatchTree& tree = state_->tree;
  BlockCoder& coder = state_->coder;
  tree.reset();
  coder.start(output, tally, console);
  if (parallel_.stats != nullptr) *parallel_.stats = ParallelStats{};
  if (parallel_.threads > 1) {
    compressParallel(parallel_, tree, coder, source, tally);
  } else {
    Compressor(tree, coder, source, tally).run();
  }
  coder.bits().flushOutput();
  return {};
}

}  // namespace lh

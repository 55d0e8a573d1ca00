// The byte-wise bit reader: a 16-bit window whose top bit is the next unread bit of the
// member's packed data, fed one archive byte at a time. It never takes a byte beyond the
// member (tally.packedSize counts down to 0) and supplies zero bits past it. The reference
// decoder reads through it; the fast decoder keeps its own wide buffer but must leave the
// archive exactly where this reader would.
#pragma once

#include <cstdint>

#include "codec/stream.h"
#include "codec/tally.h"

namespace lh {

class BitReader {
 public:
  // Resets the registers and fills the window with the first 16 bits.
  void start(Stream& archive, MemberTally& tally);
  // Drops the top n bits of the window (0 <= n <= 16) and shifts n new ones in below.
  void fill(unsigned n);
  uint16_t peek() const { return window_; }
  // The top n bits of the window (0 <= n <= 16), which are then consumed.
  uint16_t read(unsigned n);
  // True once more bits have been consumed than the member's packed bytes hold: the zero
  // bits past the end fill the window for a look ahead, but a code that takes them is damage.
  bool overrun() const { return 8 * (loadedBytes_ - realBytes_) > spareBits_ + 16; }

 private:
  Stream* archive_ = nullptr;
  MemberTally* tally_ = nullptr;
  uint16_t window_ = 0;
  uint16_t spare_ = 0;        // the last byte taken
  unsigned spareBits_ = 0;    // low bits of spare_ not yet in the window
  uint64_t loadedBytes_ = 0;  // bytes taken into spare_, zero bytes past the end included
  uint64_t realBytes_ = 0;    // of those, the ones read from the archive
};

}  // namespace lh

/*
 * Keeps the next 16 unread bits of a member in window_, loading another archive byte only when a
 * shift needs more bits than spare_ still holds.
 */
#include "tests/reference/bit_reader.h"

namespace lh {

void BitReader::start(Stream& archive, MemberTally& tally) {
  archive_ = &archive;
  tally_ = &tally;
  window_ = 0;
  spare_ = 0;
  spareBits_ = 0;
  loadedBytes_ = 0;
  realBytes_ = 0;
  fill(16);
}

void BitReader::fill(unsigned n) {
  window_ = static_cast<uint16_t>(window_ << n);
  while (n > spareBits_) {
    n -= spareBits_;
    // Bits of spare_ already in the window are not masked off: the shift lays them over their own
    // copies, so the OR changes nothing.
    window_ = static_cast<uint16_t>(window_ | (spare_ << n));
    if (tally_->packedSize > 0) {
      --tally_->packedSize;
      uint8_t byte = 0;
      // A truncated archive reads as zero bits, like the space past the member.
      const bool read = archive_->read(&byte, 1) == 1;
      spare_ = read ? byte : 0;
      realBytes_ += read;
    } else {
      spare_ = 0;
    }
    spareBits_ = 8;
    ++loadedBytes_;
  }
  spareBits_ -= n;
  window_ = static_cast<uint16_t>(window_ | (spare_ >> spareBits_));
}

uint16_t BitReader::read(unsigned n) {
  uint16_t x = static_cast<uint16_t>(window_ >> (16 - n));
  fill(n);
  return x;
}

}  // namespace lh

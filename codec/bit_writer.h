// The encoder's bit writer: packed data most significant bit first, with the rule that turns
// a member into a stored one. A byte may go out only while fewer bytes have been written
// than source bytes have been read (tally.packedSize < tally.unpackedSize); the first byte
// that would break this is dropped and sets tally.incompressible, and so is every later one.
//
// Bits gather in a 64-bit accumulator and leave it four bytes at a time into an output
// block, which goes to the stream in one write when it is full or at the end of the member.
// The bytes are the ones a writer with an 8-bit register would emit one by one. The rule is
// applied to each byte, and since only the read-ahead of the compression loop moves
// unpackedSize, never the block coder, it holds as long as drain() runs before control goes
// back to that loop; the block coder calls it at the end of every block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/stream.h"
#include "codec/tally.h"

namespace lh {

class BitWriter {
 public:
  void start(Stream& output, MemberTally& tally) {
    output_ = &output;
    tally_ = &tally;
    accumulator_ = 0;
    bitCount_ = 0;
    fill_ = 0;
  }

  // Appends the low n bits of x (0 <= n <= 32; x has no bits above them).
  void write(unsigned n, uint32_t x) {
    accumulator_ = (accumulator_ << n) | x;
    bitCount_ += n;
    if (bitCount_ >= 32) {
      bitCount_ -= 32;
      emitWord(static_cast<uint32_t>(accumulator_ >> bitCount_));
    }
  }

  // Emits every complete byte, applying the rule to each.
  void drain() {
    while (bitCount_ >= 8) {
      bitCount_ -= 8;
      emitByte(static_cast<uint8_t>(accumulator_ >> bitCount_));
    }
  }

  // Seven zero bits push out a partly filled last byte and emit nothing when none is
  // pending; what is left over is padding.
  void finish() {
    write(7, 0);
    drain();
    bitCount_ = 0;
  }

  // Hands the buffered bytes to the stream.
  void flushOutput() {
    if (fill_ > 0) output_->write(block_, fill_);
    fill_ = 0;
  }

  // The stream receives the bytes in writes of this many, and the rest at the end.
  static constexpr size_t kBlockSize = 32768;

 private:
  void emitWord(uint32_t word) {
    const uint32_t packed = tally_->packedSize;
    if (tally_->unpackedSize > packed && tally_->unpackedSize - packed >= 4 &&
        fill_ + 4 <= kBlockSize) {
      block_[fill_] = static_cast<uint8_t>(word >> 24);
      block_[fill_ + 1] = static_cast<uint8_t>(word >> 16);
      block_[fill_ + 2] = static_cast<uint8_t>(word >> 8);
      block_[fill_ + 3] = static_cast<uint8_t>(word);
      fill_ += 4;
      tally_->packedSize = packed + 4;
      return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) emitByte(static_cast<uint8_t>(word >> shift));
  }

  void emitByte(uint8_t byte) {
    if (tally_->packedSize < tally_->unpackedSize) {
      if (fill_ == kBlockSize) flushOutput();
      block_[fill_++] = byte;
      ++tally_->packedSize;
    } else {
      tally_->incompressible = true;
    }
  }

  Stream* output_ = nullptr;
  MemberTally* tally_ = nullptr;
  uint64_t accumulator_ = 0;  // the low bitCount_ bits are not yet emitted
  unsigned bitCount_ = 0;     // below 32 between calls
  size_t fill_ = 0;
  uint8_t block_[kBlockSize];
};

}  // namespace lh

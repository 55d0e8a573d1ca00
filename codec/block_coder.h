// The encoder's block coder. Symbols from the match finder are collected in the block
// buffer, in groups of up to eight, each group behind a flag byte whose bit 7 belongs to the
// group's first symbol: a clear bit is a literal (one byte), a set bit a match (length - 3,
// then the distance - 1 as a big-endian 16-bit value). When a new group would open with fewer
// than 25 bytes left (the most one group takes), the block is sent: its symbol count in 16
// bits, the code-length code, the literal/length code and the position code as code
// lengths, then the symbols with codes built from this block's own frequencies.
//
// Codes are built by CodeBuilder: a binary heap over the used symbols (ties go to the left
// child, so equal frequencies resolve by symbol order), Huffman merging, lengths counted per
// level with every leaf deeper than 16 counted at 16, and the excess this leaves removed one
// unit at a time (each unit announced with "17" on the error stream). Symbols get lengths in the
// order they left the heap, least frequent first, and canonical codes in symbol order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/bit_writer.h"
#include "codec/stream.h"
#include "codec/tally.h"

namespace lh {

inline constexpr unsigned kEncoderLiteralSymbols = 510;  // bytes, then match lengths 3-256
inline constexpr unsigned kEncoderPositionSymbols = 14;  // bit lengths of distance - 1
inline constexpr unsigned kEncoderCodeLengthSymbols = 19;

// Bit length of v: 0 for 0, else one more than the index of the highest set bit.
inline unsigned bitLength(unsigned v) {
  return static_cast<unsigned>(std::bit_width(v));
}

class CodeBuilder {
 public:
  // Where the "17" notices go; must be set before the first build.
  void setConsole(Console& console) { console_ = &console; }

  // Builds the code for the m symbols whose frequencies are freq[0 .. m-1]; freq must have
  // 2m - 1 entries, the rest receiving the merged nodes. Fills len and code (m entries each)
  // and returns the root: a node number >= m, or the only used symbol (symbol 0 when none
  // is used), whose length stays 0 and code 0.
  unsigned build(unsigned m, uint16_t* freq, uint8_t* len, uint16_t* code);

 private:
  void siftDown(unsigned i, const uint16_t* freq);
  void assignLengths(unsigned root, unsigned m, uint8_t* len, const uint16_t* list);
  void assignCodes(unsigned m, const uint8_t* len, uint16_t* code) const;

  Console* console_ = nullptr;
  uint16_t heap_[kEncoderLiteralSymbols + 1] = {};  // 1-based
  unsigned heapSize_ = 0;
  uint16_t zeroBranch_[2 * kEncoderLiteralSymbols - 1] = {};
  uint16_t oneBranch_[2 * kEncoderLiteralSymbols - 1] = {};
  uint16_t lengthCount_[17] = {};
};

// Tries allocations of the block buffer from 16384 bytes down, nine tenths at a time, and
// gives up once the size would fall below 4096. Returns the size obtained, or 0.
using BufferAllocator = uint8_t* (*)(size_t);
size_t allocateBlockBuffer(std::unique_ptr<uint8_t[]>& buffer, BufferAllocator tryAllocate);

// Codes and writes whole blocks: the header with the codes built from the block's own
// frequencies, then its symbols. It keeps the bits between blocks, so blocks go through one
// writer in member order.
class BlockWriter {
 public:
  void start(Stream& output, MemberTally& tally, Console& console) {
    tally_ = &tally;
    builder_.setConsole(console);
    bits_.start(output, tally);
  }
  // The symbols of one block in the buffer's layout; the frequencies are used up (merged
  // nodes are written past them). Drains the bits, so the rule of the tally holds.
  void writeBlock(const uint8_t* symbols, uint16_t* literalFreq, uint16_t* positionFreq);
  BitWriter& bits() { return bits_; }

 private:
  void writeBlockSymbols(const uint8_t* symbols, unsigned count);
  void countCodeLengthFrequencies(unsigned n);
  void writeSmallLengths(unsigned m, unsigned width, unsigned special);
  void writeLiteralLengths(unsigned n);
  unsigned usedLiteralLengths() const;

  BitWriter bits_;
  CodeBuilder builder_;
  MemberTally* tally_ = nullptr;
  uint16_t codeLengthFreq_[2 * kEncoderCodeLengthSymbols - 1] = {};
  uint8_t literalLen_[kEncoderLiteralSymbols] = {};
  uint16_t literalCode_[kEncoderLiteralSymbols] = {};
  // Used first for the code-length code, then for the position code of the same block.
  uint8_t smallLen_[kEncoderCodeLengthSymbols] = {};
  uint16_t smallCode_[kEncoderCodeLengthSymbols] = {};
};

// Takes the full blocks of a coder that does not write them itself (see BlockCoder::handOff).
class BlockHandOff {
 public:
  // One block's symbols and frequencies (kEncoderLiteralSymbols and kEncoderPositionSymbols
  // of them), read before it returns. The symbols' buffer may be exchanged for another of
  // the coder's buffer size, which the coder then fills.
  virtual void send(uint8_t*& symbols, const uint16_t* literalFreq,
                    const uint16_t* positionFreq) = 0;

 protected:
  ~BlockHandOff() = default;
};

class BlockCoder {
 public:
  // The buffer is the caller's and lives as long as the coder is used.
  void setBuffer(uint8_t* buffer, size_t size) {
    buffer_ = buffer;
    bufferSize_ = size;
  }
  uint8_t* buffer() const { return buffer_; }
  size_t bufferSize() const { return bufferSize_; }

  void start(Stream& output, MemberTally& tally, Console& console);

  void putLiteral(unsigned byte) {
    if (!openSlot()) return;
    buffer_[fill_++] = static_cast<uint8_t>(byte);
    ++literalFreq_[byte];
  }

  // length 3-256, value = distance - 1 (0-8191).
  void putMatch(unsigned length, unsigned value) {
    if (!openSlot()) return;
    const unsigned c = length + 253;
    buffer_[fill_] = static_cast<uint8_t>(c);
    buffer_[flagAt_] = static_cast<uint8_t>(buffer_[flagAt_] | flagBit_);
    buffer_[fill_ + 1] = static_cast<uint8_t>(value >> 8);
    buffer_[fill_ + 2] = static_cast<uint8_t>(value);
    fill_ += 3;
    ++literalFreq_[c];
    ++positionFreq_[bitLength(value)];
  }

  // Sends the last block and the padding of the last byte, unless the member has already
  // turned out incompressible. The bytes are then still in the bit writer's block. With a
  // hand-off the last block goes to it, and the padding is the hand-off's to write.
  void finish();
  BitWriter& bits() { return writer_.bits(); }

  // From now on (nullptr: no longer) full blocks go to `handOff` rather than to this coder's
  // writer, which it may use meanwhile; the member's tally then learns that the member is
  // incompressible only when the hand-off sets it. Set before the first block is full.
  void handOff(BlockHandOff* handOff) { handOff_ = handOff; }
  BlockWriter& writer() { return writer_; }
  Stream& output() const { return *output_; }
  Console& console() const { return *console_; }

 private:
  // Moves to the next symbol's flag bit, opening a group (and sending the block first when
  // the buffer is nearly full). False when sending made the member incompressible; the
  // symbol is then dropped.
  bool openSlot() {
    flagBit_ >>= 1;
    if (flagBit_ == 0) {
      flagBit_ = 0x80;
      if (fill_ >= bufferSize_ - 24) {
        flushBlock();
        if (tally_->incompressible) return false;
        fill_ = 0;
      }
      flagAt_ = fill_;
      buffer_[fill_++] = 0;
    }
    return true;
  }

  void flushBlock();

  BlockWriter writer_;
  BlockHandOff* handOff_ = nullptr;
  Stream* output_ = nullptr;
  Console* console_ = nullptr;
  MemberTally* tally_ = nullptr;
  uint8_t* buffer_ = nullptr;
  size_t bufferSize_ = 0;
  size_t fill_ = 0;
  size_t flagAt_ = 0;
  unsigned flagBit_ = 0;

  uint16_t literalFreq_[2 * kEncoderLiteralSymbols - 1] = {};
  uint16_t positionFreq_[2 * kEncoderPositionSymbols - 1] = {};
};

}  // namespace lh

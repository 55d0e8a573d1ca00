/*
 * Turns the symbols collected for a member into packed blocks. BlockCoder gathers symbols and
 * counts, and each flush passes them to a hand-off or to its own BlockWriter. The writer has
 * CodeBuilder turn the counts into code lengths and codes, describes those codes in the block
 * header, then replays the buffered symbols through them. The builder adds merged nodes to the
 * count arrays, and the coder clears the symbol counts before the next block. For each member
 * start() comes first, then any hand-off, the symbols and finish(); once the tally is marked
 * incompressible, the remaining work is cut short.
 */
#include "codec/block_coder.h"

#include <cstring>

namespace lh {

// ---- CodeBuilder -----------------------------------------------------------------------------

void CodeBuilder::siftDown(unsigned i, const uint16_t* freq) {
  const unsigned v = heap_[i];
  while (2 * i <= heapSize_) {
    unsigned j = 2 * i;
    // Strict here and non-strict in the next test: how ties resolve decides which symbols get the
    // longer codes, so changing either comparison changes the packed bytes.
    if (j < heapSize_ && freq[heap_[j]] > freq[heap_[j + 1]]) ++j;
    if (freq[v] <= freq[heap_[j]]) break;
    heap_[i] = heap_[j];
    i = j;
  }
  heap_[i] = static_cast<uint16_t>(v);
}

unsigned CodeBuilder::build(unsigned m, uint16_t* freq, uint8_t* len, uint16_t* code) {
  unsigned nextNode = m;
  heapSize_ = 0;
  // Returned as symbol 0 when no frequency is nonzero.
  heap_[1] = 0;
  for (unsigned i = 0; i < m; ++i) {
    len[i] = 0;
    if (freq[i] > 0) heap_[++heapSize_] = static_cast<uint16_t>(i);
  }
  if (heapSize_ < 2) {
    // A lone symbol costs no bits: its length is 0, and its code must be 0 too because the bit
    // writer ORs the value in even for a zero-bit write.
    code[heap_[1]] = 0;
    return heap_[1];
  }
  for (unsigned i = heapSize_ / 2; i >= 1; --i) siftDown(i, freq);

  // The code array doubles as the list of symbols in the order they leave the heap.
  uint16_t* list = code;
  unsigned k = 0;
  while (heapSize_ > 1) {
    const unsigned i = heap_[1];
    if (i < m) *list++ = static_cast<uint16_t>(i);
    heap_[1] = heap_[heapSize_--];
    siftDown(1, freq);
    // The second lightest node stays at the top until the merged node replaces it, so a round
    // shrinks the heap by one. Counts 1, 1, 2 merge into 2 and then 4, leaving the total in the
    // root.
    const unsigned j = heap_[1];
    if (j < m) *list++ = static_cast<uint16_t>(j);
    k = nextNode++;
    freq[k] = static_cast<uint16_t>(freq[i] + freq[j]);
    heap_[1] = static_cast<uint16_t>(k);
    siftDown(1, freq);
    zeroBranch_[k] = static_cast<uint16_t>(i);
    oneBranch_[k] = static_cast<uint16_t>(j);
  }
  assignLengths(k, m, len, code);
  assignCodes(m, len, code);
  return k;
}

void CodeBuilder::assignLengths(unsigned root, unsigned m, uint8_t* len, const uint16_t* list) {
  // Every merged node has a higher number than its branches, so walking the nodes from the
  // root downward meets each one after its parent.
  uint16_t depth[2 * kEncoderLiteralSymbols - 1];
  std::memset(lengthCount_, 0, sizeof lengthCount_);
  depth[root] = 0;
  for (unsigned node = root; node >= m; --node) {
    const unsigned d = depth[node] + 1u;
    for (unsigned child : {zeroBranch_[node], oneBranch_[node]}) {
      if (child < m) {
        ++lengthCount_[d < 16 ? d : 16];
      } else {
        depth[child] = static_cast<uint16_t>(d);
      }
    }
  }

  // A code whose lengths are all within 16 bits sums to exactly 2^16, that is 0 here.
  uint16_t total = 0;
  for (unsigned L = 1; L <= 16; ++L)
    total = static_cast<uint16_t>(total + (lengthCount_[L] << (16 - L)));
  while (total != 0) {
    console_->err("17");
    // Losing one leaf at 16 and splitting one of length L into two of L + 1 keeps the number of
    // leaves and lowers the sum by one unit. With L = 15, the count at 15 drops by 1 and the count
    // at 16 gains 1 overall.
    --lengthCount_[16];
    for (unsigned L = 15; L >= 1; --L) {
      if (lengthCount_[L] != 0) {
        --lengthCount_[L];
        lengthCount_[L + 1] = static_cast<uint16_t>(lengthCount_[L + 1] + 2);
        break;
      }
    }
    --total;
  }

  // The list shares its memory with the code array, so the lengths must be handed out before
  // assignCodes overwrites it.
  unsigned next = 0;
  for (unsigned L = 16; L >= 1; --L) {
    for (unsigned n = lengthCount_[L]; n > 0; --n) len[list[next++]] = static_cast<uint8_t>(L);
  }
}

void CodeBuilder::assignCodes(unsigned m, const uint8_t* len, uint16_t* code) const {
  // First code of each length; the entry for 17 is computed but not used. Lengths 1, 2, 2 give
  // next[2] = (0 + 1) * 2 = 2, hence the codes 0, 10 and 11.
  uint16_t next[18];
  next[1] = 0;
  for (unsigned L = 1; L <= 16; ++L)
    next[L + 1] = static_cast<uint16_t>((next[L] + lengthCount_[L]) * 2);
  for (unsigned i = 0; i < m; ++i) {
    if (len[i] > 0) code[i] = next[len[i]]++;
  }
}

// ---- Block buffer ----------------------------------------------------------------------------

size_t allocateBlockBuffer(std::unique_ptr<uint8_t[]>& buffer, BufferAllocator tryAllocate) {
  size_t size = 16384;
  for (;;) {
    if (uint8_t* memory = tryAllocate(size)) {
      // The buffer takes ownership and frees with delete[], so the allocator must return memory
      // from new[].
      buffer.reset(memory);
      return size;
    }
    // Dividing first rounds down to a multiple of nine: 16384 gives 14742, then 13266.
    size = size / 10 * 9;
    if (size < 4096) return 0;
  }
}

// ---- BlockCoder ------------------------------------------------------------------------------

void BlockCoder::start(Stream& output, MemberTally& tally, Console& console) {
  tally_ = &tally;
  output_ = &output;
  console_ = &console;
  // Cleared for each member, so a hand-off has to be set after this call.
  handOff_ = nullptr;
  buffer_[0] = 0;
  std::memset(literalFreq_, 0, kEncoderLiteralSymbols * sizeof literalFreq_[0]);
  std::memset(positionFreq_, 0, kEncoderPositionSymbols * sizeof positionFreq_[0]);
  fill_ = 0;
  // Zero makes the first symbol open a group.
  flagBit_ = 0;
  writer_.start(output, tally, console);
}

void BlockCoder::finish() {
  if (tally_->incompressible) return;
  flushBlock();
  if (tally_->incompressible || handOff_ != nullptr) return;
  writer_.bits().finish();
}

void BlockCoder::flushBlock() {
  if (handOff_ != nullptr) {
    handOff_->send(buffer_, literalFreq_, positionFreq_);
  } else {
    writer_.writeBlock(buffer_, literalFreq_, positionFreq_);
    if (tally_->incompressible) return;
  }
  // Reached after a hand-off as well, since send() has read the counts by then. The fill position
  // is left to openSlot to reset.
  std::memset(literalFreq_, 0, kEncoderLiteralSymbols * sizeof literalFreq_[0]);
  std::memset(positionFreq_, 0, kEncoderPositionSymbols * sizeof positionFreq_[0]);
}

// ---- BlockWriter -----------------------------------------------------------------------------

unsigned BlockWriter::usedLiteralLengths() const {
  unsigned n = kEncoderLiteralSymbols;
  while (n > 0 && literalLen_[n - 1] == 0) --n;
  return n;
}

// Must split zero runs exactly as writeLiteralLengths does; a symbol written but not counted here
// could have no code.
void BlockWriter::countCodeLengthFrequencies(unsigned n) {
  std::memset(codeLengthFreq_, 0, kEncoderCodeLengthSymbols * sizeof codeLengthFreq_[0]);
  unsigned i = 0;
  while (i < n) {
    const unsigned L = literalLen_[i++];
    if (L != 0) {
      ++codeLengthFreq_[L + 2];
      continue;
    }
    unsigned run = 1;
    while (i < n && literalLen_[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      codeLengthFreq_[0] = static_cast<uint16_t>(codeLengthFreq_[0] + run);
    } else if (run <= 18) {
      ++codeLengthFreq_[1];
    } else if (run == 19) {
      // A run of 19 is too long for the 4-bit count (3 to 18) and too short for the 9-bit one
      // (from 20), so it goes out as 1 + 18.
      ++codeLengthFreq_[0];
      ++codeLengthFreq_[1];
    } else {
      ++codeLengthFreq_[2];
    }
  }
}

// Lengths up to 6 take 3 bits; longer ones are 111, then L - 7 ones, then a zero. Right after
// the entry before `special`, a 2-bit count skips the zeros among the entries up to index 5.
void BlockWriter::writeSmallLengths(unsigned m, unsigned width, unsigned special) {
  while (m > 0 && smallLen_[m - 1] == 0) --m;
  bits_.write(width, m);
  unsigned i = 0;
  while (i < m) {
    const unsigned L = smallLen_[i++];
    if (L <= 6) {
      bits_.write(3, L);
    } else {
      // For L = 7 this writes 4 bits, 1110; for L = 8, 5 bits, 11110.
      bits_.write(L - 3, (1u << (L - 3)) - 2);
    }
    // The index is already past the entry just written, so a `special` of 0 never matches and the
    // position code gets no such count.
    if (i == special) {
      unsigned zeros = 0;
      while (i < 6 && smallLen_[i] == 0) {
        ++i;
        ++zeros;
      }
      bits_.write(2, zeros);
    }
  }
}

// Nonzero lengths are code-length symbols 3-18 (length + 2); zero runs use symbols 0-2.
void BlockWriter::writeLiteralLengths(unsigned n) {
  bits_.write(9, n);
  unsigned i = 0;
  while (i < n) {
    const unsigned L = literalLen_[i++];
    if (L != 0) {
      bits_.write(smallLen_[L + 2], smallCode_[L + 2]);
      continue;
    }
    unsigned run = 1;
    while (i < n && literalLen_[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      for (unsigned k = 0; k < run; ++k) bits_.write(smallLen_[0], smallCode_[0]);
    } else if (run <= 18) {
      bits_.write(smallLen_[1], smallCode_[1]);
      bits_.write(4, run - 3);
    } else if (run == 19) {
      bits_.write(smallLen_[0], smallCode_[0]);
      bits_.write(smallLen_[1], smallCode_[1]);
      bits_.write(4, 15);
    } else {
      bits_.write(smallLen_[2], smallCode_[2]);
      bits_.write(9, run - 20);
    }
  }
}

void BlockWriter::writeBlockSymbols(const uint8_t* symbols, unsigned count) {
  const uint8_t* p = symbols;
  unsigned flags = 0;
  for (unsigned i = 0; i < count; ++i) {
    if ((i & 7) == 0) {
      flags = *p++;
    } else {
      flags <<= 1;
    }
    if (flags & 0x80) {
      // Undoes the cut to one byte in putMatch: length 5 is symbol 258, stored as 2.
      const unsigned c = p[0] + 256u;
      const unsigned value = (unsigned{p[1]} << 8) | p[2];
      p += 3;
      bits_.write(literalLen_[c], literalCode_[c]);
      // The position class and the bits of the value below its top bit, in one write.
      const unsigned k = bitLength(value);
      // Value 5 has bit length 3 and sends its low two bits, 01; values 0 and 1 send none. The
      // largest value, 8191, adds 12 bits to a code of at most 16, within the 32 that one write
      // takes.
      const unsigned extra = k > 1 ? k - 1 : 0;
      bits_.write(smallLen_[k] + extra,
                  (uint32_t{smallCode_[k]} << extra) | (value & ((1u << extra) - 1)));
    } else {
      const unsigned c = *p++;
      bits_.write(literalLen_[c], literalCode_[c]);
    }
    if (tally_->incompressible) return;
  }
}

void BlockWriter::writeBlock(const uint8_t* symbols, uint16_t* literalFreq,
                             uint16_t* positionFreq) {
  const unsigned root =
      builder_.build(kEncoderLiteralSymbols, literalFreq, literalLen_, literalCode_);
  // The root holds the number of symbols in the block, whether it is a merged node or the only
  // symbol used.
  const unsigned size = literalFreq[root];
  bits_.write(16, size);
  if (root >= kEncoderLiteralSymbols) {
    const unsigned n = usedLiteralLengths();
    countCodeLengthFrequencies(n);
    const unsigned tRoot =
        builder_.build(kEncoderCodeLengthSymbols, codeLengthFreq_, smallLen_, smallCode_);
    if (tRoot >= kEncoderCodeLengthSymbols) {
      writeSmallLengths(kEncoderCodeLengthSymbols, 5, 3);
    } else {
      // Happens when the lengths all map to one symbol: two literals 0 and 1 both get length 1, so
      // only symbol 3 occurs and each length then takes no bits.
      bits_.write(5, 0);
      bits_.write(5, tRoot);
    }
    // Has to precede the position code's build, which reuses the small length and code arrays.
    writeLiteralLengths(n);
  } else {
    // One distinct symbol: empty length tables, then the symbol itself. A block of 1000 equal
    // literals takes 52 bits in total, none of them for the literals.
    bits_.write(5, 0);
    bits_.write(5, 0);
    bits_.write(9, 0);
    bits_.write(9, root);
  }
  const unsigned pRoot =
      builder_.build(kEncoderPositionSymbols, positionFreq, smallLen_, smallCode_);
  if (pRoot >= kEncoderPositionSymbols) {
    writeSmallLengths(kEncoderPositionSymbols, 4, 0);
  } else {
    // Also the case of a block without matches, where the root is 0.
    bits_.write(4, 0);
    bits_.write(4, pRoot);
  }
  writeBlockSymbols(symbols, size);
  // Up to seven bits stay pending and run on into the next block, as blocks are not byte-aligned.
  bits_.drain();
}

}  // namespace lh

// The compression loop of a large member on several threads, with the bytes of one thread.
//
// Every position gets one removeLeaf and one insertLeaf whatever the parse, so the match
// finder's results (length, distance) can be computed ahead of the literal/match choice.
// The member is cut into chunks of `chunk` bytes. The thread of a chunk starts an empty
// tree `warmUp` bytes before it and runs it over those bytes first; a tree started that far
// back has usually reached the state of the tree that ran from the start of the member.
// Usually is not enough, so every seam is proved: the canonical form of the state the
// previous chunk ended in must equal the one the chunk started from (equal states give equal
// results). A chunk's start form is published when its warm-up ends, so a seam is checked
// the moment the previous chunk is done, and one that does not hold sends its chunk to be
// computed again at once from the previous chunk's tree, even before that chunk is proved:
// a chunk computed again mostly ends in the state its first run ended in, so runs of failed
// seams are computed side by side, and only where the end state changes is the next chunk
// computed once more. Chunks are proved in order as their seams hold. Where the tree keeps
// long memories (recent positions with their pending flags near the roots, carried from the
// file before, in logs, tables and markup) seams fail chunk after chunk and those chunks
// are computed one after another; that costs speed, never bytes.
// The calling thread makes the choices, feeds the block coder and counts the reads in the
// order and at the points the single-threaded loop does, so the early stop for
// incompressible data comes where it would; the last bytes, where the cut to the bytes left
// depends on the parse, go through the tree on the calling thread.
//
// Reads keep the single-threaded pattern too (one read of 8448 bytes, then 8192 at a time,
// the first short one ending the input), so the input is the same even for a stream that
// returns short counts.
//
// Memory: threads + 1 chunks are in flight at most (one more slot holds the chunk before the
// oldest); per slot the results of the positions the choices can reach (a bit a position,
// and one byte, or three for a match, a kept position) and, until proved, the canonical forms
// (about 100 KiB each); per worker one tree (about 400 KiB) that stays with it, and a tree
// kept for a finished chunk only while the next chunk may have to start from it (its start
// not yet known, or not equal); and a ring of input covering the chunks in flight and the
// warm-up before them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/block_coder.h"
#include "codec/match_tree.h"
#include "codec/stream.h"
#include "codec/tally.h"

namespace lh {

class WorkerThreads;
struct ParallelStats;

struct ParallelSettings {
  // Threads in all, the calling one counted: the chunks go to threads - 1 workers.
  unsigned threads = 1;
  // Both multiples of 8192; the warm-up at least 8192.
  size_t chunk = 256 * 1024;
  size_t warmUp = 128 * 1024;
  // Where the workers come from; without it they are started for the member and joined at
  // its end.
  WorkerThreads* workers = nullptr;
  // Where tests and benchmarks take the figures of each member from (zeroed for the plain
  // loop); the program leaves it unset.
  ParallelStats* stats = nullptr;
};

struct ParallelStats {
  size_t chunks = 0;       // chunks computed ahead
  size_t recomputed = 0;   // chunks computed again (a chunk may be more than once)
  uint64_t tailBytes = 0;  // positions run on the calling thread
  size_t blocks = 0;       // blocks handed off for coding
  size_t blocksHere = 0;   // of them coded on the calling thread
};

// Runs one member's compression loop and ends it with coder.finish (after coder.start) on
// settings.threads threads, the calling one among them: it computes chunks itself while no
// worker has yet come. The coder's full blocks are coded on whichever of them is free, the
// bytes written and the notices given on the calling thread in order. `spareTree` is used
// when the member turns out too small for chunks.
void compressParallel(const ParallelSettings& settings, MatchTree& spareTree, BlockCoder& coder,
                      Stream& source, MemberTally& tally);

inline constexpr unsigned kMostThreads = 256;
// The thread count a setting gives (a number from 1 to kMostThreads), else, and without
// one (nullptr), every core.
unsigned threadCount(const char* text);

}  // namespace lh

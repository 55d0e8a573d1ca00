// The compression loop of a large member on several threads, with the bytes of one thread.
//
// Every position gets one removeLeaf and one insertLeaf whatever the parse, so the match
// finder's results (length, distance) can be computed ahead of the literal/match choice.
// The member is cut into chunks of `chunk` bytes. The thread of a chunk starts an empty
// tree `warmUp` bytes before it and runs it over those bytes first; a tree started that far
// back has nearly always reached the state of the tree that ran from the start of the
// member. Nearly is not enough, so each seam is proved, in order, as the chunks come in: the
// canonical form of the state the previous chunk ended in must equal the one the chunk
// started from (equal states give equal results). Where they differ, a worker computes the
// chunk again from the previous chunk's tree, ahead of new chunks. On files whose tree keeps
// long memories (recent positions with their pending flags near the roots, in logs, tables
// and markup) a seam can fail after warm-ups of a MiB; that costs speed, never bytes.
// The calling thread makes the choices, feeds the block coder and counts the reads in the
// order and at the points the single-threaded loop does, so the early stop for
// incompressible data comes where it would; the last bytes, where the cut to the bytes left
// depends on the parse, go through the tree on the calling thread.
//
// Reads keep the single-threaded pattern too (one read of 8448 bytes, then 8192 at a time,
// the first short one ending the input), so the input is the same even for a stream that
// returns short counts.
//
// Memory: threads + 2 chunks are in flight at most (one more slot holds the chunk before the
// oldest, whose tree a failed seam starts from); per slot one tree (about 400 KiB), the
// results (3 bytes a position) and two canonical forms (about 100 KiB each), and a ring of
// input covering the chunks in flight and the warm-up before them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/block_coder.h"
#include "codec/match_tree.h"
#include "codec/stream.h"
#include "codec/tally.h"

namespace lh {

struct ParallelSettings {
  unsigned threads = 1;
  // Both multiples of 8192; the warm-up at least 8192.
  size_t chunk = 256 * 1024;
  size_t warmUp = 256 * 1024;
};

// Figures of the last member, for tests and benchmarks.
struct ParallelStats {
  size_t chunks = 0;        // chunks computed ahead
  size_t recomputed = 0;    // seams that did not hold
  uint64_t tailBytes = 0;   // positions run on the calling thread
};

// Runs one member's compression loop (after coder.start, before coder.finish) on
// settings.threads threads plus the calling one. `spareTree` is used when the member turns
// out too small for chunks.
ParallelStats compressParallel(const ParallelSettings& settings, MatchTree& spareTree,
                               BlockCoder& coder, Stream& source, MemberTally& tally);

// The thread count of LHPACK_THREADS (a number of 1 or more), else every core.
unsigned threadsFromEnvironment();

}  // namespace lh

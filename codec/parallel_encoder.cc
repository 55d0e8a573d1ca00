#include "codec/parallel_encoder.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "codec/worker_threads.h"

namespace lh {

namespace {

constexpr uint64_t kWindow = MatchTree::kWindow;
constexpr uint64_t kFirstRead = MatchTree::kTextSize - MatchTree::kFirstPos;  // 8448
constexpr uint64_t kLookAhead = MatchTree::kMaxMatch;
constexpr uint64_t kMoveRead = MatchTree::kWindow;

// Input offsets of the single-threaded reads: read 0 at 0 (8448 bytes), read k at 8192k + 256.
uint64_t readOffset(uint64_t k) {
  return k == 0 ? 0 : k * kWindow + kLookAhead;
}
size_t readLength(uint64_t k) {
  return k == 0 ? kFirstRead : kMoveRead;
}

// The input by offset, in a ring; the coordinator writes only where no live reader looks.
class InputRing {
 public:
  bool allocate(size_t capacity) {
    bytes_.reset(new (std::nothrow) uint8_t[capacity]);
    capacity_ = capacity;
    return bytes_ != nullptr;
  }
  void copyOut(uint8_t* to, uint64_t offset, size_t n) const {
    const size_t at = static_cast<size_t>(offset % capacity_);
    const size_t first = std::min(n, capacity_ - at);
    std::memcpy(to, bytes_.get() + at, first);
    std::memcpy(to + first, bytes_.get(), n - first);
  }
  void copyIn(uint64_t offset, const uint8_t* from, size_t n) {
    const size_t at = static_cast<size_t>(offset % capacity_);
    const size_t first = std::min(n, capacity_ - at);
    std::memcpy(bytes_.get() + at, from, first);
    std::memcpy(bytes_.get(), from + first, n - first);
  }
  uint16_t crc(uint16_t crc, uint64_t offset, size_t n) const {
    const size_t at = static_cast<size_t>(offset % capacity_);
    const size_t first = std::min(n, capacity_ - at);
    crc = crc16Update(crc, bytes_.get() + at, first);
    return crc16Update(crc, bytes_.get(), n - first);
  }
  // Where n bytes at offset lie in one piece, or nullptr.
  uint8_t* contiguous(uint64_t offset, size_t n) {
    const size_t at = static_cast<size_t>(offset % capacity_);
    return at + n <= capacity_ ? bytes_.get() + at : nullptr;
  }
  uint8_t at(uint64_t offset) const { return bytes_[static_cast<size_t>(offset % capacity_)]; }
  size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
};

// The results of a chunk, kept only for the positions the calling thread can look at. Its
// loop is at a position o with o's result in hand; it looks at o + 1, and goes on from
// o + 1 (a literal) or from o + length (a match). So the positions it reads are the ones
// reachable that way from where it enters the chunk, and one after each of them. It enters
// within the first 257 positions (a match from the chunk before ends at most 255 past the
// start, and the last look-ahead there is the start itself), so every one of those is taken
// as an entry. On most data that is a fifth to a half of the positions (a parse that
// enters elsewhere joins the others within a few symbols), all of them only on data
// without matches. Each kept position has a bit, and in order an entry: the length - 1 in
// one byte, and for a length of 3 or more the distance - 1 in two more (a shorter match
// is never taken, so its distance is never read).
class ChunkResults {
 public:
  static constexpr size_t kEntries = kLookAhead + 1;

  bool allocate(size_t chunk) {
    bits_.reset(new (std::nothrow) uint64_t[chunk / 64]);
    // Sized for every position at three bytes; only the pages the entries reach are touched.
    bytes_.reset(new (std::nothrow) uint8_t[3 * chunk]);
    return bits_ != nullptr && bytes_ != nullptr;
  }

  // Filled position by position, from the chunk's first.
  class Writer {
   public:
    explicit Writer(ChunkResults& results) : results_(results) {
      for (size_t i = 0; i < kEntries; ++i) reached_[i] = true;
    }
    void put(size_t i, unsigned length, unsigned distance) {
      // The loop at i - 1 decides once i's result is known.
      const bool fromPrevious = i > 0 && reached_[(i - 1) % kRing];
      if (fromPrevious) {
        if (length > previous_ || previous_ < 3)
          reached_[i % kRing] = true;
        else
          reached_[(i - 1 + previous_) % kRing] = true;
        reached_[(i - 1) % kRing] = false;
      }
      previous_ = length;
      if (reached_[i % kRing] || fromPrevious) {
        word_ |= uint64_t{1} << (i % 64);
        uint8_t* at = results_.bytes_.get() + fill_;
        at[0] = static_cast<uint8_t>(length - 1);
        if (length >= 3) {
          at[1] = static_cast<uint8_t>(distance >> 8);
          at[2] = static_cast<uint8_t>(distance);
          fill_ += 3;
        } else {
          fill_ += 1;
        }
      }
      if (i % 64 == 63) {
        results_.bits_[i / 64] = word_;
        word_ = 0;
      }
    }

   private:
    static constexpr size_t kRing = 512;  // above the farthest mark, i - 1 + 256
    ChunkResults& results_;
    bool reached_[kRing] = {};
    unsigned previous_ = 0;
    uint64_t word_ = 0;
    size_t fill_ = 0;
  };

  // Read in rising order of position, from the chunk's first.
  class Reader {
   public:
    void begin(const ChunkResults& results) {
      bits_ = results.bits_.get();
      bytes_ = results.bytes_.get();
      next_ = 0;
    }
    // The result at position i, which must be one that is kept.
    void read(size_t i, unsigned& length, unsigned& distance) {
      // Passes the entries of the kept positions before i.
      while (next_ < i) {
        const size_t word = next_ / 64;
        uint64_t bits = bits_[word] >> (next_ % 64);
        if (word == i / 64) bits &= (uint64_t{1} << (i % 64 - next_ % 64)) - 1;
        while (bits != 0) {
          bytes_ += bytes_[0] >= 2 ? 3 : 1;
          bits &= bits - 1;
        }
        next_ = std::min(i, (word + 1) * 64);
      }
      assert((bits_[i / 64] >> (i % 64) & 1) != 0);
      length = bytes_[0] + 1u;
      distance = length >= 3 ? (unsigned{bytes_[1]} << 8 | bytes_[2]) : 0u;
      bytes_ += length >= 3 ? 3 : 1;
      next_ = i + 1;
    }

   private:
    const uint64_t* bits_ = nullptr;
    const uint8_t* bytes_ = nullptr;
    size_t next_ = 0;
  };

 private:
  std::unique_ptr<uint64_t[]> bits_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// One chunk's work: results for its positions, the canonical forms of the state its results
// are computed from (known once the warm-up is done) and of the state they ended in, and,
// where the next chunk may have to start from it, the tree they ended with. A computation
// runs on the worker's own tree and forms, which take the slot's places when it is done, so
// a slot's forms change only under the lock and a seam can be checked while a chunk is
// being computed again.
struct Job {
  uint64_t index = 0;
  bool done = false;        // results and end form of a finished computation
  bool busy = false;        // queued or being computed
  bool fromStart = false;   // its run starts at the member's first byte
  bool startKnown = false;  // startForm and seamVersion belong to its computation
  uint64_t version = 0;     // changes when the state it ended in does
  // The previous chunk's version whose end state equals the state this one's results are
  // computed from; kUnchecked until that is established.
  uint64_t seamVersion = 0;
  std::unique_ptr<MatchTree> tree;
  ChunkResults results;
  std::vector<uint32_t> startForm;
  std::vector<uint32_t> endForm;
};

constexpr uint64_t kUnchecked = ~uint64_t{0};

// What a worker computes with: a tree of its own, which stays in its core's cache unless a
// slot has to keep it, and the forms it makes, swapped with a slot's.
struct Workspace {
  std::unique_ptr<MatchTree> tree;
  std::vector<uint32_t> startForm;
  std::vector<uint32_t> endForm;
};

// The full blocks of the calling thread's coder, coded on whichever thread is free: a worker
// with nothing to compute, or the calling thread itself when the queue is full, while it
// waits for a chunk, and at the end. One block is coded at a time, in order, with the coder's
// own writer; the bytes and notices each gives come back to the calling thread, which
// writes them to the member's output (in writes of the bit writer's block size) and console
// in order, so the output, its writes and the notices are those of one thread. The writer
// has a tally of its own: each block is coded against the bytes read when it was sent, as
// one thread's writer sees them. The member's tally learns the member is incompressible
// only when the block that made it so comes back; it is then put back as it was when the
// loop first tested it after sending that block, where one thread's loop stops.
// All but the coding and the delivery runs under the pipeline's lock.
class CoderRelay final : public BlockHandOff {
 public:
  static constexpr size_t kBlocks = 4;

  CoderRelay(std::mutex& mutex, std::condition_variable& wake, std::condition_variable& done)
      : mutex_(mutex), wake_(wake), done_(done) {}

  // False without the memory; the coder then writes its own blocks.
  bool attach(BlockCoder& coder, MemberTally& tally) {
    gathered_.reset(new (std::nothrow) uint8_t[BitWriter::kBlockSize]);
    if (!gathered_) return false;
    for (Block& block : blocks_) {
      block.owned.reset(new (std::nothrow) uint8_t[coder.bufferSize()]);
      if (!block.owned) return false;
      block.symbols = block.owned.get();
    }
    coder_ = &coder;
    tally_ = &tally;
    caller_ = std::this_thread::get_id();
    ownBuffer_ = coder.buffer();
    writerTally_ = tally;
    coder.writer().start(blockOutput_, writerTally_, notices_);
    coder.handOff(this);
    return true;
  }

  void send(uint8_t*& symbols, const uint16_t* literalFreq, const uint16_t* positionFreq) override {
    mark();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      deliver(lock);
      if (sent_ - delivered_ < kBlocks) break;
      if (!coding_) {
        codeOne(lock);
      } else {
        done_.wait(lock, [&] { return coded_ > delivered_; });
      }
    }
    // Delivered, so no other thread looks at it until it is counted as sent.
    Block& block = blocks_[sent_ % kBlocks];
    lock.unlock();
    std::swap(symbols, block.symbols);
    std::memcpy(block.literalFreq, literalFreq, kEncoderLiteralSymbols * sizeof *literalFreq);
    std::memcpy(block.positionFreq, positionFreq, kEncoderPositionSymbols * sizeof *positionFreq);
    block.unpackedSize = tally_->unpackedSize;
    awaitingMark_ = &block;
    lock.lock();
    ++sent_;
    wake_.notify_one();
  }

  // The loop tests its condition: the tally as it stops there, for the block sent last.
  void mark() {
    if (awaitingMark_ == nullptr) return;
    awaitingMark_->markedUnpacked = tally_->unpackedSize;
    awaitingMark_->markedCrc = tally_->runningCrc;
    awaitingMark_ = nullptr;
  }

  bool codable() const { return sent_ > coded_ && !coding_; }
  size_t sent() const { return static_cast<size_t>(sent_); }
  size_t codedHere() const { return codedHere_; }

  // Codes the next block, with the lock released meanwhile. Kept out of the calling thread's
  // loop, where it would be inlined into the waits and slow the path around them.
  [[gnu::noinline]] void codeOne(std::unique_lock<std::mutex>& lock) {
    coding_ = true;
    Block& block = blocks_[coded_ % kBlocks];
    lock.unlock();
    block.output.clear();
    block.notices.clear();
    block.madeIncompressible = false;
    if (!writerTally_.incompressible) {
      blockOutput_.to = &block.output;
      notices_.to = &block.notices;
      writerTally_.unpackedSize = block.unpackedSize;
      BitWriter& bits = coder_->writer().bits();
      coder_->writer().writeBlock(block.symbols, block.literalFreq, block.positionFreq);
      bits.flushOutput();
      block.madeIncompressible = writerTally_.incompressible;
    }
    lock.lock();
    if (std::this_thread::get_id() == caller_) ++codedHere_;
    ++coded_;
    coding_ = false;
    done_.notify_all();
    if (codable()) wake_.notify_one();
  }

  // Codes and delivers what is left, then the padding, leaves the tally as one thread's loop
  // leaves it, and gives the coder back its writer and buffer.
  void end() {
    mark();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        deliver(lock);
        if (delivered_ == sent_) break;
        if (!coding_) {
          codeOne(lock);
        } else {
          done_.wait(lock, [&] { return coded_ > delivered_; });
        }
      }
    }
    BitWriter& bits = coder_->writer().bits();
    if (failed_) {
      tally_->unpackedSize = failedUnpacked_;
      tally_->runningCrc = failedCrc_;
      tally_->incompressible = true;
    } else {
      std::vector<uint8_t>& last = blocks_[0].output;
      last.clear();
      blockOutput_.to = &last;
      writerTally_.unpackedSize = tally_->unpackedSize;
      bits.finish();
      bits.flushOutput();
      gather(last);
      tally_->incompressible = writerTally_.incompressible;
    }
    if (gatheredFill_ > 0) coder_->output().write(gathered_.get(), gatheredFill_);
    tally_->packedSize = writerTally_.packedSize;

    coder_->handOff(nullptr);
    coder_->writer().start(coder_->output(), *tally_, coder_->console());
    for (Block& block : blocks_) {
      if (block.symbols != ownBuffer_) continue;
      block.symbols = coder_->buffer();
      coder_->setBuffer(ownBuffer_, coder_->bufferSize());
    }
  }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> owned;
    uint8_t* symbols = nullptr;  // owned, or another of the same size
    uint16_t literalFreq[2 * kEncoderLiteralSymbols - 1];
    uint16_t positionFreq[2 * kEncoderPositionSymbols - 1];
    uint32_t unpackedSize = 0;  // read when it was sent
    // What coding it gave.
    std::vector<uint8_t> output;
    std::vector<std::string> notices;
    bool madeIncompressible = false;
    // The calling thread's alone: the tally where the loop next tested its condition.
    uint32_t markedUnpacked = 0;
    uint16_t markedCrc = 0;
  };

  class BlockOutput final : public Stream {
   public:
    size_t read(void*, size_t) override { return 0; }
    size_t write(const void* buffer, size_t n) override {
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      to->insert(to->end(), bytes, bytes + n);
      return n;
    }
    bool seek(int64_t, Origin) override { return false; }
    int64_t tell() override { return 0; }
    bool failed() const override { return false; }
    bool close() override { return true; }
    std::vector<uint8_t>* to = nullptr;
  };

  class Notices final : public Console {
   public:
    void out(std::string_view) override {}
    void err(std::string_view text) override { to->emplace_back(text); }
    bool readLine(std::string&) override { return false; }
    std::vector<std::string>* to = nullptr;
  };

  // Hands the coded blocks' bytes and notices on, with the lock released meanwhile.
  void deliver(std::unique_lock<std::mutex>& lock) {
    while (delivered_ < coded_) {
      Block& block = blocks_[delivered_ % kBlocks];
      lock.unlock();
      for (const std::string& notice : block.notices) coder_->console().err(notice);
      gather(block.output);
      if (block.madeIncompressible) {
        failed_ = true;
        failedUnpacked_ = block.markedUnpacked;
        failedCrc_ = block.markedCrc;
        tally_->incompressible = true;
      }
      lock.lock();
      ++delivered_;
    }
  }

  void gather(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t n = std::min(BitWriter::kBlockSize - gatheredFill_, bytes.size() - at);
      std::memcpy(gathered_.get() + gatheredFill_, bytes.data() + at, n);
      gatheredFill_ += n;
      at += n;
      if (gatheredFill_ == BitWriter::kBlockSize) {
        coder_->output().write(gathered_.get(), gatheredFill_);
        gatheredFill_ = 0;
      }
    }
  }

  std::mutex& mutex_;
  std::condition_variable& wake_;
  std::condition_variable& done_;
  BlockCoder* coder_ = nullptr;
  MemberTally* tally_ = nullptr;
  uint8_t* ownBuffer_ = nullptr;
  Block blocks_[kBlocks];
  // Blocks 0 .. sent_-1 sent, .. coded_-1 coded, .. delivered_-1 delivered.
  uint64_t sent_ = 0;
  uint64_t coded_ = 0;
  uint64_t delivered_ = 0;
  bool coding_ = false;
  std::thread::id caller_;
  size_t codedHere_ = 0;
  // The one coding thread's.
  MemberTally writerTally_;
  BlockOutput blockOutput_;
  Notices notices_;
  // The calling thread's.
  Block* awaitingMark_ = nullptr;
  bool failed_ = false;
  uint32_t failedUnpacked_ = 0;
  uint16_t failedCrc_ = 0;
  std::unique_ptr<uint8_t[]> gathered_;
  size_t gatheredFill_ = 0;
};

class Pipeline {
 public:
  Pipeline(const ParallelSettings& settings, MatchTree& spareTree, BlockCoder& coder,
           Stream& source, MemberTally& tally)
      : chunk_(settings.chunk),
        warmUp_(settings.warmUp),
        helpers_(std::max(1u, settings.threads) - 1),
        inFlight_(helpers_ + 2),
        lender_(settings.workers),
        spareTree_(spareTree),
        coder_(coder),
        source_(source),
        tally_(tally) {}
  ~Pipeline() { stopWorkers(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  ParallelStats run();

 private:
  Job& slot(uint64_t j) { return jobs_[j % jobs_.size()]; }

  // Coordinator: reads, launches, consumes.
  void performRead();
  size_t loggedLength(uint64_t k) const;
  void account(uint64_t k, size_t n, const uint8_t* text);
  void pump();
  bool enterChunk(uint64_t j);
  void enterTail(MatchTree& tree);
  void advance();
  void move();
  void advanceBy(unsigned n);
  void tailStep();
  void clamp() {
    if (length_ > remaining_) {
      length_ = static_cast<unsigned>(remaining_);
      if (tree_ != nullptr) tree_->matchLen = length_;
    }
  }
  uint8_t byteBefore() const {
    return tree_ != nullptr ? tree_->text()[tree_->pos - 1] : ring_.at(offset_ - 1);
  }
  void loadFromTree() {
    length_ = tree_->matchLen;
    distance_ = (tree_->pos - tree_->matchPos - 1) & (MatchTree::kWindow - 1);
  }
  void loadResult() {
    reader_.read(static_cast<size_t>(offset_ - chunkStart_), length_, distance_);
  }

  // Workers.
  void startWorkers();
  void stopWorkers();
  void work();
  void help();
  bool workOnce(std::unique_lock<std::mutex>& lock, Workspace& space);
  void finish(uint64_t j, Workspace& space);
  void settle();
  bool runJob(uint64_t j, Job& job, Workspace& space, std::unique_lock<std::mutex>& lock);
  void publishStart(uint64_t j, Workspace& space);
  bool computeChunk(uint64_t j, Job& job, MatchTree& tree, uint64_t from,
                    std::vector<uint32_t>& endForm);
  void startTree(MatchTree& tree, uint64_t at) const;
  void step(MatchTree& tree, uint64_t at) const;
  static void record(ChunkResults::Writer& results, const MatchTree& tree, size_t i) {
    results.put(i, tree.matchLen, (tree.pos - tree.matchPos - 1) & (MatchTree::kWindow - 1));
  }

  const uint64_t chunk_;
  const uint64_t warmUp_;
  const unsigned helpers_;  // workers wanted besides the calling thread
  const uint64_t inFlight_;
  WorkerThreads* lender_;
  MatchTree& spareTree_;
  BlockCoder& coder_;
  Stream& source_;
  MemberTally& tally_;

  InputRing ring_;
  std::vector<Job> jobs_;
  std::unique_ptr<uint8_t[]> scratch_;

  // Reads (coordinator only; workers see them through the launches).
  uint64_t readsDone_ = 0;
  uint64_t readEnd_ = 0;
  uint64_t fullEnd_ = 0;  // end of the reads before the first short one
  bool ended_ = false;

  // The loop's state.
  uint64_t offset_ = 0;
  uint64_t remaining_ = 0;
  unsigned length_ = 0;
  unsigned distance_ = 0;
  uint64_t chunkIndex_ = 0;
  // The entered chunk's range and results.
  uint64_t chunkStart_ = 0;
  uint64_t chunkEnd_ = 0;
  ChunkResults::Reader reader_;
  MatchTree* tree_ = nullptr;  // set once the tail is reached
  ParallelStats stats_;

  std::mutex mutex_;
  std::condition_variable workCv_;
  std::condition_variable doneCv_;
  uint64_t launched_ = 0;  // jobs 0 .. launched_-1 may be taken
  uint64_t taken_ = 0;
  uint64_t proved_ = 0;         // chunks 0 .. proved_-1 hold the true results
  std::vector<uint64_t> redo_;  // chunks to compute again
  // Trees no computation or seam needs; enough for every slot and every workspace.
  std::vector<std::unique_ptr<MatchTree>> spareTrees_;
  Workspace ownSpace_;  // the calling thread's, while no worker has come
  std::atomic<bool> stop_{false};
  CoderRelay relay_{mutex_, workCv_, doneCv_};
  bool relayed_ = false;  // the coder's blocks go through the relay
  bool relayCodable() const { return relayed_ && relay_.codable(); }

  // A worker's turn, queued on the threads; it computes until the pipeline stops.
  struct Helper : WorkerThreads::Task {
    Pipeline* pipeline = nullptr;
    void run(unsigned) override { pipeline->help(); }
  };
  std::unique_ptr<WorkerThreads> ownThreads_;  // where no threads were lent
  WorkerThreads* threads_ = nullptr;
  std::vector<Helper> helping_;
  unsigned arrived_ = 0;  // helpers that have begun
  unsigned posted_ = 0;   // helpers queued or running
  bool workersStarted_ = false;
};

// The next read of the single-threaded pattern, into the ring (through the scratch block
// where it would wrap, so that it stays one read).
void Pipeline::performRead() {
  const uint64_t offset = readOffset(readsDone_);
  const size_t want = readLength(readsDone_);
  size_t got;
  if (uint8_t* direct = ring_.contiguous(offset, want)) {
    got = source_.read(direct, want);
  } else {
    got = source_.read(scratch_.get(), want);
    ring_.copyIn(offset, scratch_.get(), got);
  }
  ++readsDone_;
  readEnd_ = offset + got;
  if (got == want)
    fullEnd_ = readEnd_;
  else
    ended_ = true;
}

size_t Pipeline::loggedLength(uint64_t k) const {
  if (k + 1 < readsDone_) return readLength(k);
  if (k + 1 == readsDone_) return static_cast<size_t>(readEnd_ - readOffset(k));
  return 0;
}

void Pipeline::account(uint64_t k, size_t n, const uint8_t* text) {
  tally_.unpackedSize += static_cast<uint32_t>(n);
  tally_.runningCrc = text != nullptr ? crc16Update(tally_.runningCrc, text, n)
                                      : ring_.crc(tally_.runningCrc, readOffset(k), n);
  remaining_ += n;
}

// Reads as far as the ring allows and launches every chunk whose bytes, and the look-ahead
// after them, came from full reads.
void Pipeline::pump() {
  const uint64_t start = chunkIndex_ * chunk_;
  const uint64_t lowLive = start > warmUp_ + kWindow ? start - warmUp_ - kWindow : 0;
  while (!ended_ && readOffset(readsDone_) + readLength(readsDone_) <= lowLive + ring_.capacity())
    performRead();
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (launched_ < chunkIndex_ + inFlight_ &&
           (launched_ + 1) * chunk_ + kLookAhead <= fullEnd_) {
      Job& job = slot(launched_);
      job.index = launched_;
      job.done = false;
      job.busy = false;
      job.fromStart = launched_ * chunk_ <= warmUp_;
      job.version = 0;
      job.seamVersion = kUnchecked;
      job.startKnown = false;
      if (job.tree) spareTrees_.push_back(std::move(job.tree));
      ++launched_;
      more = true;
    }
  }
  if (more) {
    if (!workersStarted_) startWorkers();
    workCv_.notify_all();
  }
}

// True when chunk j was computed ahead (and its seam now holds); false at the tail.
bool Pipeline::enterChunk(uint64_t j) {
  chunkIndex_ = j;
  pump();
  std::unique_lock<std::mutex> lock(mutex_);
  if (j >= launched_) return false;
  Job& job = slot(j);
  chunkStart_ = j * chunk_;
  chunkEnd_ = chunkStart_ + chunk_;
  reader_.begin(job.results);
  // Until a worker comes (a lent thread may still be finishing a small member), the calling
  // thread computes.
  while (proved_ <= j) {
    if (arrived_ == 0 && workOnce(lock, ownSpace_)) continue;
    if (relayCodable()) {
      relay_.codeOne(lock);
      continue;
    }
    doneCv_.wait(lock, [&] {
      return proved_ > j || (arrived_ == 0 && (!redo_.empty() || taken_ < launched_)) ||
             relayCodable();
    });
  }
  ++stats_.chunks;
  return true;
}

void Pipeline::enterTail(MatchTree& tree) {
  tree_ = &tree;
  stopWorkers();
}

// One step of the position, as the single-threaded loop's advance does it.
void Pipeline::tailStep() {
  ++stats_.tailBytes;
  if (++tree_->pos == MatchTree::kEndPos) {
    uint8_t* text = tree_->text();
    std::memmove(text, text + kWindow, MatchTree::kTextSize - kWindow);
    const uint64_t k = offset_ / kWindow;
    uint8_t* to = text + MatchTree::kTextSize - kWindow;
    size_t n = 0;
    if (k < readsDone_) {
      n = loggedLength(k);
      ring_.copyOut(to, readOffset(k), n);
    } else {
      // Made just as the single-threaded loop makes it, even after a short one: where the
      // input ends at a move, that loop reads once more.
      n = source_.read(to, kMoveRead);
      ++readsDone_;
      readEnd_ = readOffset(k) + n;
      if (n < kMoveRead) ended_ = true;
    }
    account(k, n, to);
    tree_->pos = MatchTree::kFirstPos;
  }
  tree_->removeLeaf();
  tree_->insertLeaf();
  loadFromTree();
}

// Skips what needs no step of its own: inside a chunk, up to the next window move.
void Pipeline::advanceBy(unsigned n) {
  if (tree_ == nullptr) {
    const uint64_t nextEvent = std::min(chunkEnd_, (offset_ | (kWindow - 1)) + 1);
    if (offset_ + n < nextEvent) {
      remaining_ -= n;
      offset_ += n;
      loadResult();
      return;
    }
  }
  // Only the position the match ends at is kept of a chunk's results.
  for (; n > 1; --n) move();
  advance();
}

void Pipeline::advance() {
  move();
  if (tree_ == nullptr) loadResult();
}

void Pipeline::move() {
  --remaining_;
  ++offset_;
  if (tree_ == nullptr && offset_ == chunkEnd_ && !enterChunk(offset_ / chunk_))
    enterTail(*slot(chunkIndex_ - 1).tree);
  if (tree_ != nullptr) {
    tailStep();
    return;
  }
  if (offset_ % kWindow == 0) {
    const uint64_t k = offset_ / kWindow;
    account(k, loggedLength(k), nullptr);
  }
}

ParallelStats Pipeline::run() {
  const uint64_t slots = inFlight_ + 1;
  // Reads happen only as the calling thread enters a chunk, so the ring needs no more than
  // the chunks that may be in flight, the warm-up and window before the oldest, and the
  // read that holds the look-ahead after the newest.
  const size_t capacity =
      static_cast<size_t>(warmUp_ + inFlight_ * chunk_ + 2 * kWindow + kFirstRead);
  jobs_.resize(static_cast<size_t>(slots));
  scratch_.reset(new (std::nothrow) uint8_t[kFirstRead]);
  bool ready = scratch_ != nullptr && ring_.allocate(capacity);
  // Every slot and every workspace may hold a tree; the pages of the ones never used are
  // never touched.
  for (uint64_t i = 0; ready && i < slots + helpers_ + 1; ++i) {
    spareTrees_.emplace_back(new (std::nothrow) MatchTree);
    ready = spareTrees_.back() != nullptr;
    if (ready && i < slots) ready = jobs_[i].results.allocate(static_cast<size_t>(chunk_));
  }

  if (ready) {
    performRead();
    account(0, loggedLength(0), nullptr);
    chunkIndex_ = 0;
    if (enterChunk(0)) {
      loadResult();
      const bool relayed = relay_.attach(coder_, tally_);
      std::lock_guard<std::mutex> lock(mutex_);
      relayed_ = relayed;
    } else {
      // Too small for chunks: the single-threaded loop, on the spare tree.
      tree_ = &spareTree_;
      tree_->reset();
      ring_.copyOut(tree_->text() + MatchTree::kFirstPos, 0, loggedLength(0));
      tree_->insertLeaf();
      loadFromTree();
    }
  } else {
    // No memory for the pipeline: the single-threaded loop, reading as it goes.
    tree_ = &spareTree_;
    tree_->reset();
    const size_t n = source_.read(tree_->text() + MatchTree::kFirstPos, kFirstRead);
    readsDone_ = 1;
    ended_ = n < kFirstRead;
    account(0, n, tree_->text() + MatchTree::kFirstPos);
    tree_->insertLeaf();
    loadFromTree();
  }

  clamp();
  while (remaining_ > 0 && !tally_.incompressible) {
    relay_.mark();
    const unsigned lastLength = length_;
    const unsigned lastDistance = distance_;
    advance();
    clamp();
    if (length_ > lastLength || lastLength < 3) {
      coder_.putLiteral(byteBefore());
    } else {
      coder_.putMatch(lastLength, lastDistance);
      advanceBy(lastLength - 1);
      clamp();
    }
  }
  coder_.finish();
  if (relayed_) {
    relay_.end();
    std::lock_guard<std::mutex> lock(mutex_);
    relayed_ = false;
    stats_.blocks = relay_.sent();
    stats_.blocksHere = relay_.codedHere();
  }
  stopWorkers();
  return stats_;
}

void Pipeline::startWorkers() {
  workersStarted_ = true;
  if (helpers_ == 0) return;
  threads_ = lender_;
  if (threads_ == nullptr) {
    ownThreads_.reset(new (std::nothrow) WorkerThreads(helpers_));
    threads_ = ownThreads_.get();
    if (threads_ == nullptr) return;
  }
  helping_.resize(std::min(helpers_, threads_->size()));
  std::lock_guard<std::mutex> lock(mutex_);
  for (Helper& helper : helping_) {
    helper.pipeline = this;
    threads_->runFirst(&helper);
    ++posted_;
  }
}

// Stops the workers and waits until no helper runs or stays queued.
void Pipeline::stopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  workCv_.notify_all();
  std::unique_lock<std::mutex> lock(mutex_);
  for (Helper& helper : helping_)
    if (threads_->withdraw(&helper)) --posted_;
  doneCv_.wait(lock, [&] { return posted_ == 0; });
  lock.unlock();
  helping_.clear();
  ownThreads_.reset();
}

void Pipeline::help() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++arrived_;
  }
  work();
  std::lock_guard<std::mutex> lock(mutex_);
  --posted_;
  doneCv_.notify_all();
}

void Pipeline::work() {
  Workspace space;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workCv_.wait(lock,
                 [&] { return stop_ || !redo_.empty() || taken_ < launched_ || relayCodable(); });
    if (stop_) break;
    // Chunks first: a block waiting is coded by the calling thread when it has to wait.
    if (!redo_.empty() || taken_ < launched_) {
      if (!workOnce(lock, space)) break;
    } else {
      relay_.codeOne(lock);
    }
  }
  if (space.tree) spareTrees_.push_back(std::move(space.tree));
}

// Takes one piece of work, the lowest chunk to compute again before a new one, and does it
// with the lock released. False when there was none or it was stopped on the way.
bool Pipeline::workOnce(std::unique_lock<std::mutex>& lock, Workspace& space) {
  if (!space.tree) {
    space.tree = std::move(spareTrees_.back());
    spareTrees_.pop_back();
  }
  bool finished;
  uint64_t j;
  if (!redo_.empty()) {
    const auto lowest = std::min_element(redo_.begin(), redo_.end());
    j = *lowest;
    redo_.erase(lowest);
    // From the previous chunk's tree as it is now, which nothing else needs after this; if
    // that chunk's end state changes meanwhile, the seam is checked again.
    Job& previous = slot(j - 1);
    Job& job = slot(j);
    *space.tree = *previous.tree;
    spareTrees_.push_back(std::move(previous.tree));
    job.startForm = previous.endForm;
    job.seamVersion = previous.version;
    job.startKnown = true;
    lock.unlock();
    finished = computeChunk(j, job, *space.tree, j * chunk_, space.endForm);
  } else if (taken_ < launched_) {
    j = taken_++;
    slot(j).busy = true;
    lock.unlock();
    finished = runJob(j, slot(j), space, lock);
  } else {
    return false;
  }
  lock.lock();
  if (!finished) return false;
  finish(j, space);
  return true;
}

// The warm-up of chunk j is done (under the lock): its start state can be compared.
void Pipeline::publishStart(uint64_t j, Workspace& space) {
  Job& job = slot(j);
  job.startForm.swap(space.startForm);
  job.seamVersion = kUnchecked;
  job.startKnown = true;
  settle();
}

// A computation of chunk j is done (under the lock). Its tree stays with the slot only where
// the next chunk may have to start from it: when that chunk's start is not known yet or is
// not this end state.
void Pipeline::finish(uint64_t j, Workspace& space) {
  Job& job = slot(j);
  const bool changed = !job.done || space.endForm != job.endForm;
  job.endForm.swap(space.endForm);
  if (changed) ++job.version;
  job.done = true;
  job.busy = false;
  bool keep = true;
  if (j + 1 < launched_) {
    const Job& next = slot(j + 1);
    keep = !next.fromStart && !(next.startKnown && next.startForm == job.endForm);
  }
  if (job.tree) spareTrees_.push_back(std::move(job.tree));
  if (keep) job.tree = std::move(space.tree);
  settle();
}

// Under the lock. Checks every seam as soon as the previous chunk is done and the start state
// of the chunk after it known: one that does not hold sends its chunk, once done, to be
// computed again from the previous chunk's tree at once, whether or not that chunk is proved
// yet (its end state seldom changes when it is computed again, so the work of consecutive
// failed seams overlaps). Then proves the chunks in order: a chunk holds the true results
// when the previous one does and its start state equals that chunk's end state.
void Pipeline::settle() {
  const uint64_t before = proved_;
  for (uint64_t j = proved_; j < launched_; ++j) {
    Job& job = slot(j);
    if (!job.startKnown || job.fromStart) continue;
    const Job& previous = slot(j - 1);
    if (!previous.done || job.seamVersion == previous.version) continue;
    if (job.startForm == previous.endForm) {
      job.seamVersion = previous.version;
      continue;
    }
    // A chunk still running is sent when done; from a chunk being computed again, the new
    // end state is awaited.
    if (job.busy || previous.busy) continue;
    job.busy = true;
    job.startKnown = false;
    redo_.push_back(j);
    ++stats_.recomputed;
    workCv_.notify_one();
  }
  bool more = false;
  while (proved_ < launched_) {
    Job& job = slot(proved_);
    if (!job.done || job.busy) break;
    if (!job.fromStart && job.seamVersion != slot(proved_ - 1).version) break;
    // No seam is checked against this chunk's start state any more, and no computation
    // starts from the previous chunk's end.
    std::vector<uint32_t>().swap(job.startForm);
    if (proved_ > 0) {
      Job& previous = slot(proved_ - 1);
      std::vector<uint32_t>().swap(previous.endForm);
      if (previous.tree) spareTrees_.push_back(std::move(previous.tree));
    }
    ++proved_;
    more = true;
  }
  if (more) {
    doneCv_.notify_all();
    if (proved_ > before) settle();
  }
}

void Pipeline::startTree(MatchTree& tree, uint64_t at) const {
  tree.reset();
  ring_.copyOut(tree.text() + MatchTree::kFirstPos, at, kFirstRead);
  tree.insertLeaf();
}

void Pipeline::step(MatchTree& tree, uint64_t at) const {
  if (++tree.pos == MatchTree::kEndPos) {
    uint8_t* text = tree.text();
    std::memmove(text, text + kWindow, MatchTree::kTextSize - kWindow);
    ring_.copyOut(text + MatchTree::kTextSize - kWindow, at + kLookAhead, kMoveRead);
    tree.pos = MatchTree::kFirstPos;
  }
  tree.removeLeaf();
  tree.insertLeaf();
}

// Positions from .. end of chunk j on the tree, which holds the state after from - 1, with
// the results into the slot and the end state's form into endForm. False when stopped on
// the way.
bool Pipeline::computeChunk(uint64_t j, Job& job, MatchTree& tree, uint64_t from,
                            std::vector<uint32_t>& endForm) {
  const uint64_t start = j * chunk_;
  const uint64_t end = start + chunk_;
  ChunkResults::Writer results(job.results);
  if (from == start + 1) record(results, tree, 0);  // the member's first, already entered
  for (uint64_t at = from; at < end; ++at) {
    if (at % kWindow == 0 && stop_) return false;
    step(tree, at);
    record(results, tree, static_cast<size_t>(at - start));
  }
  tree.canonicalForm(endForm);
  return true;
}

bool Pipeline::runJob(uint64_t j, Job& job, Workspace& space, std::unique_lock<std::mutex>& lock) {
  const uint64_t start = j * chunk_;
  const uint64_t first = start > warmUp_ ? start - warmUp_ : 0;
  MatchTree& tree = *space.tree;
  startTree(tree, first);
  uint64_t from = first + 1;
  if (first != start) {
    for (uint64_t at = first + 1; at < start; ++at) {
      if (at % kWindow == 0 && stop_) return false;
      step(tree, at);
    }
    from = start;
    if (first > 0) {
      tree.canonicalForm(space.startForm);
      lock.lock();
      publishStart(j, space);
      lock.unlock();
    }
  }
  if (stop_) return false;
  return computeChunk(j, job, tree, from, space.endForm);
}

}  // namespace

void compressParallel(const ParallelSettings& settings, MatchTree& spareTree, BlockCoder& coder,
                      Stream& source, MemberTally& tally) {
  Pipeline pipeline(settings, spareTree, coder, source, tally);
  const ParallelStats stats = pipeline.run();
  if (settings.stats != nullptr) *settings.stats = stats;
}

unsigned threadCount(const char* text) {
  // Digits only, 1 to 256: a sign, a blank, anything after the digits, 0 or a larger number
  // means every core (strtoul would take "-1" for the largest number).
  if (text != nullptr) {
    unsigned n = 0;
    const char* at = text;
    while (*at >= '0' && *at <= '9' && n <= kMostThreads) n = n * 10 + unsigned(*at++ - '0');
    if (at != text && *at == '\0' && n >= 1 && n <= kMostThreads) return n;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace lh

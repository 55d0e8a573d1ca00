// Adding many files at once. Members are independent (tree and text start afresh for each),
// so small files are compressed on worker threads into memory a few turns ahead, each with
// its own encoder, and written in order by the calling thread, which alone touches the
// archive, the console and the file services. What a member would show on the console while
// being compressed (the "17" notices) is kept with it and shown at its turn.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "codec/archive.h"
#include "codec/encoder.h"
#include "codec/memory_stream.h"
#include "codec/text.h"
#include "codec/worker_threads.h"

namespace lh {

namespace {

constexpr uint64_t kSmallMember = 512 * 1024;

class Job;

// The threads of the run, besides the calling one, each with an encoder of its own that is
// reused from member to member.
struct SmallMembers {
  explicit SmallMembers(unsigned threads)
      : pool(threads), encoders(std::make_unique<Lh5Encoder[]>(pool.size())) {}
  WorkerThreads pool;
  std::unique_ptr<Lh5Encoder[]> encoders;
};

class NoticeConsole : public Console {
 public:
  explicit NoticeConsole(std::string& notices) : notices_(notices) {}
  void out(std::string_view) override {}
  void err(std::string_view text) override { notices_ += text; }
  bool readLine(std::string&) override { return false; }

 private:
  std::string& notices_;
};

class Job : public PrecompressedMember, public WorkerThreads::Task {
 public:
  explicit Job(SmallMembers& small) : small_(small) {}
  // Compressed on a worker, or at once where no worker could be started.
  void submit() {
    if (small_.pool.size() == 0) {
      Lh5Encoder encoder;
      compress(encoder);
      return;
    }
    small_.pool.queue(this);
  }
  void run(unsigned worker) override { compress(small_.encoders[worker]); }
  void wait() override {
    std::unique_lock<std::mutex> lock(mutex_);
    doneCv_.wait(lock, [&] { return done_; });
  }
  void finish() {
    // Notified under the lock: the waiter may destroy the job as soon as it can see done_.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    doneCv_.notify_all();
  }

 private:
  void compress(Lh5Encoder& encoder) {
    MemoryStream output;
    NoticeConsole console(notices);
    compressed = encoder.compressMember(*source, output, tally, console);
    packed = std::move(output.bytes());
    finish();
  }

  SmallMembers& small_;
  std::mutex mutex_;
  std::condition_variable doneCv_;
  bool done_ = false;
};

// The encoder's settings for the run: its large members take their chunk threads from the
// pool rather than starting their own.
class SharedThreads {
 public:
  SharedThreads(Lh5Encoder& encoder, WorkerThreads& pool)
      : encoder_(encoder), saved_(encoder.parallel()) {
    ParallelSettings shared = saved_;
    shared.workers = &pool;
    encoder_.setParallel(shared);
  }
  ~SharedThreads() { encoder_.setParallel(saved_); }
  SharedThreads(const SharedThreads&) = delete;
  SharedThreads& operator=(const SharedThreads&) = delete;

 private:
  Lh5Encoder& encoder_;
  const ParallelSettings saved_;
};

}  // namespace

Status addMembers(ArchiveContext& context, const std::vector<std::string>& names,
                  std::vector<bool>& added, const std::vector<std::string>* paths) {
  added.assign(names.size(), false);
  auto pathOf = [&](size_t i) -> const std::string& { return paths ? (*paths)[i] : names[i]; };
  const unsigned threads = context.encoder->parallel().threads;
  auto addOne = [&](size_t i, PrecompressedMember* precompressed) -> Status {
    if (names[i].size() > kMaxNameLength) {
      // The header's one-byte size cannot hold it.
      context.console.err(formatText("Can't add %s: the name is longer than %zu bytes\n",
                                     context.console.shownName(names[i], true).c_str(),
                                     kMaxNameLength));
      return {};
    }
    context.header.setName(names[i]);
    context.sourcePath = pathOf(i);
    bool one = false;
    const Status status = addMemberFrom(context, false, one, precompressed);
    context.sourcePath.clear();
    added[i] = one;
    return status;
  };
  if (threads <= 1) {
    for (size_t i = 0; i < names.size(); ++i) LH_TRY(addOne(i, nullptr));
    return {};
  }

  // jobs[i] for a file compressed ahead. Launches run ahead of the turn by at most `ahead`
  // names and `budget` bytes of input, so that workers are not left idle behind one large
  // member while the memory held by finished ones stays bounded. Queued jobs hold open
  // sources; whatever is left when a fatal condition ends the loop is finished by the pool
  // before it goes.
  const size_t ahead = size_t{threads} * 8;
  const uint64_t budget = uint64_t{threads} * kSmallMember;
  std::vector<uint64_t> sizes(names.size(), 0);
  uint64_t inFlight = 0;
  std::vector<std::unique_ptr<Job>> jobs(names.size());
  // The calling thread is one of the run's threads. The pool finishes what is queued before
  // the jobs go.
  SmallMembers small(threads - 1);
  SharedThreads shared(*context.encoder, small.pool);
  size_t launched = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    // Launched in batches, half the names ahead at a time: a worker woken for each file of
    // a few bytes would cost more than its compression.
    const bool refill = launched <= i || launched - i <= ahead / 2;
    for (; refill && launched < names.size() && launched < i + ahead && inFlight < budget;
         ++launched) {
      if (names[launched].size() > kMaxNameLength) continue;
      // Anything refused or unopened is reported at its turn, when the open is tried again.
      auto job = std::make_unique<Job>(small);
      job->source = openMemberInput(context, pathOf(launched), false, false);
      if (!job->source) continue;
      const uint64_t size = job->source->facts().size;
      if (!job->source->facts().sized || size > kSmallMember) {
        // Kept open for its turn (a stream cannot be opened twice), compressed then.
        job->ahead = false;
        job->finish();
        jobs[launched] = std::move(job);
        continue;
      }
      job->submit();
      jobs[launched] = std::move(job);
      sizes[launched] = size;
      inFlight += size;
    }
    small.pool.wake();
    const Status status = addOne(i, jobs[i].get());
    jobs[i].reset();
    inFlight -= sizes[i];
    LH_TRY(status);
  }
  return {};
}

}  // namespace lh

// Adding many files at once. Members are independent (tree and text start afresh for each),
// so small files are compressed on worker threads into memory a few turns ahead, each with
// its own encoder, and written in order by the calling thread, which alone touches the
// archive, the console and the file services. What a member would show on the console while
// being compressed (the "17" notices) is kept with it and shown at its turn.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "codec/archive.h"
#include "codec/encoder.h"
#include "codec/memory_stream.h"
#include "codec/text.h"

namespace lh {

namespace {

constexpr uint64_t kSmallMember = 512 * 1024;

class Job : public PrecompressedMember {
 public:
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
  std::mutex mutex_;
  std::condition_variable doneCv_;
  bool done_ = false;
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

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads; with none, submit() compresses at once
      }
    }
  }
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    workCv_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a job; wake() then sets the workers on what was queued.
  void submit(Job* job) {
    if (workers_.empty()) {
      compress(*job, inlineEncoder_);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
    ++unwoken_;
  }
  void wake() {
    size_t queued;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queued = unwoken_;
      unwoken_ = 0;
    }
    if (queued >= workers_.size())
      workCv_.notify_all();
    else
      for (size_t i = 0; i < queued; ++i) workCv_.notify_one();
  }

 private:
  void work() {
    Lh5Encoder encoder;  // one per thread, reused from member to member
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workCv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
      }
      compress(*job, encoder);
    }
  }

  static void compress(Job& job, Lh5Encoder& encoder) {
    MemoryStream output;
    NoticeConsole console(job.notices);
    job.compressed = encoder.compressMember(*job.source, output, job.tally, console);
    job.packed = std::move(output.bytes());
    job.finish();
  }

  std::mutex mutex_;
  std::condition_variable workCv_;
  std::deque<Job*> queue_;
  size_t unwoken_ = 0;  // jobs queued since the last wake
  bool stop_ = false;
  std::vector<std::thread> workers_;
  Lh5Encoder inlineEncoder_;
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
  std::vector<std::unique_ptr<Job>> jobs(names.size());
  std::vector<uint64_t> sizes(names.size(), 0);
  uint64_t inFlight = 0;
  WorkerPool pool(threads);
  size_t launched = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    // Launched in batches, half the names ahead at a time: a worker woken for each file of
    // a few bytes would cost more than its compression.
    const bool refill = launched <= i || launched - i <= ahead / 2;
    for (; refill && launched < names.size() && launched < i + ahead && inFlight < budget;
         ++launched) {
      if (names[launched].size() > kMaxNameLength) continue;
      // Anything refused or unopened is reported at its turn, when the open is tried again.
      auto job = std::make_unique<Job>();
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
      pool.submit(job.get());
      jobs[launched] = std::move(job);
      sizes[launched] = size;
      inFlight += size;
    }
    pool.wake();
    const Status status = addOne(i, jobs[i].get());
    jobs[i].reset();
    inFlight -= sizes[i];
    LH_TRY(status);
  }
  return {};
}

}  // namespace lh

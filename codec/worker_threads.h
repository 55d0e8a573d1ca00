// A fixed set of threads that run queued tasks: the one budget of threads that adding many
// members and the chunks of a large member share, so that a run never holds more threads
// than it was given however small and large members mix.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace lh {

class WorkerThreads {
 public:
  class Task {
   public:
    // `worker` numbers the thread that runs it, below size().
    virtual void run(unsigned worker) = 0;

   protected:
    ~Task() = default;
  };

  // Starts up to `count` threads (fewer where the system refuses more; size() says).
  explicit WorkerThreads(unsigned count);
  // Runs what is still queued, then joins the threads.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Queues a task behind the others; wake() then sets the threads on what was queued (a
  // thread woken per task of a few bytes would cost more than the task).
  void queue(Task* task);
  void wake();
  // Puts a task before every queued one and wakes a thread for it.
  void runFirst(Task* task);
  // Takes a queued task back: false when a thread has already taken it. A task is not
  // touched once its run returns.
  bool withdraw(Task* task);

 private:
  void work(unsigned worker);

  std::mutex mutex_;
  std::condition_variable workCv_;
  std::deque<Task*> queue_;
  size_t unwoken_ = 0;  // tasks queued since the last wake
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lh

/*
 * Workers share one deque under a mutex and sleep on a condition variable until a task or the stop
 * flag appears. Tasks run outside the lock, so they can run side by side and queue more work. The
 * deque holds bare pointers, so a task must stay alive until it has run or been withdrawn.
 */
#include "codec/worker_threads.h"

#include <algorithm>
#include <system_error>

namespace lh {

WorkerThreads::WorkerThreads(unsigned count) {
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([this, i] { work(i); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

WorkerThreads::~WorkerThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  workCv_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerThreads::queue(Task* task) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(task);
  ++unwoken_;
}

void WorkerThreads::wake() {
  size_t queued;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued = unwoken_;
    unwoken_ = 0;
  }
  if (queued >= threads_.size())
    workCv_.notify_all();
  else
    for (size_t i = 0; i < queued; ++i) workCv_.notify_one();
}

void WorkerThreads::runFirst(Task* task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Not counted in unwoken_, since it gets its own notification below.
    queue_.push_front(task);
  }
  workCv_.notify_one();
}

bool WorkerThreads::withdraw(Task* task) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = std::find(queue_.begin(), queue_.end(), task);
  if (it == queue_.end()) return false;
  queue_.erase(it);
  return true;
}

void WorkerThreads::work(unsigned worker) {
  for (;;) {
    Task* task = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workCv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // An empty queue here means stop_ is set; while tasks remain, they are run first.
      if (queue_.empty()) return;
      task = queue_.front();
      queue_.pop_front();
    }
    task->run(worker);
  }
}

}  // namespace lh

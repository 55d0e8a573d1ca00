// One run at a time over a Windows directory. An installation and a removal read and rewrite
// files that every title shares (the records, PROGMAN.INI and the group files, profiles), and
// a run decides what to write from what it read earlier; two runs at once would each write
// over what the other wrote. So each holds this lock from its start to its end; the lock is
// the Windows directory's own (an advisory lock on the folder), so drive maps that share that
// folder, or a Wine prefix, share the lock, and nothing is left on the disk by it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace win {

class RunLock {
 public:
  // Takes the lock of the Windows directory in force. While another run holds it, `waiting`
  // is called about ten times a second (`first` the first time) and may answer false to give
  // up. nullptr with `error` set when the lock cannot be had. A file system without locks
  // lets the run go on unlocked.
  static std::unique_ptr<RunLock> Acquire(const std::function<bool(bool first)>& waiting,
                                          std::string& error);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  explicit RunLock(int fd) : fd_(fd) {}
  int fd_;
};

// The line a run shows while it waits for the lock.
std::string RunLockWaitingText();

}  // namespace win

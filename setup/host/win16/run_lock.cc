/*
 * Polls a non-blocking flock on the Windows directory's descriptor until it succeeds or the caller
 * gives up; the returned object owns that descriptor, and destroying it ends the lock.
 */
#include "setup/host/win16/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "setup/host/drives/dos.h"
#include "setup/host/win16/shell.h"

namespace win {

std::unique_ptr<RunLock> RunLock::Acquire(const std::function<bool(bool first)>& waiting,
                                          std::string& error) {
  const std::string windows = win::GetWindowsDirectory();  // made when missing
  const auto host = dos::ToHostPath(windows);
  // A launched program that inherited this descriptor would keep the lock after the run ends,
  // hence O_CLOEXEC.
  const int fd = host ? ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) {
    error = "the Windows directory " + windows + " cannot be opened";
    return nullptr;
  }
  for (bool first = true;; first = false) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    // The run still gets a RunLock here, so a non-null result does not prove the lock is held.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) break;  // no locks here
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = "the Windows directory " + windows + " cannot be locked: " + std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
    // EINTR lands here too, so `waiting` can be called without another run holding the lock.
    if (!waiting(first)) {
      error = "another tinstall run on " + windows + " did not finish";
      ::close(fd);
      return nullptr;
    }
    const timespec pause{0, 100'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return std::unique_ptr<RunLock>(new RunLock(fd));
}

RunLock::~RunLock() {
  ::close(fd_);  // releases the lock
}

std::string RunLockWaitingText() {
  return "waiting for another tinstall run on " + win::GetWindowsDirectory() + " to finish";
}

}  // namespace win

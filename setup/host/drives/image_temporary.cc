// The run's folder for what the image readers copy out or unpack: $TMPDIR/tinstall-run-PID-XXXXXX
// holding `.lock`, which the run keeps locked (flock) while it lives. It goes at exit and on
// SIGINT, SIGTERM and SIGHUP; a run killed outright leaves it, and the next start removes the
// folders whose lock nobody holds. The lock, not the pid, tells a live run: a pid is reused.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "setup/host/drives/image_internal.h"

namespace dos::image {
namespace {

const char kRunPrefix[] = "tinstall-run-";
const char kLockName[] = ".lock";
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A signal removes this deep; what lies deeper the next start's sweep takes.
constexpr int kMaxSignalDepth = 40;

std::mutex run_mutex;
std::string* run_folder = nullptr;  // made once, kept to the end
// The same for the signal handler, which may touch nothing else.
char signal_folder[PATH_MAX];
volatile sig_atomic_t signal_owner = 0;  // the pid that made it: a forked child removes nothing
struct sigaction previous[NSIG];

std::string TemporaryRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

// A record of getdents64: inode (8 bytes), offset (8), its length (2), type (1), the name.
constexpr size_t kRecordLengthAt = 16, kNameAt = 19;

bool IsDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes `name` under the folder `parent` with system calls alone, as a signal handler may;
// false when something of it stays.
bool RemoveAt(int parent, const char* name, int depth) {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
  if (depth > kMaxSignalDepth) return false;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Removing while reading may hide entries from the reading: read again from the start
  // while a pass removes something and the folder is not yet empty.
  bool gone = false;
  for (bool removed = true; removed && !gone;) {
    removed = false;
    ::lseek(fd, 0, SEEK_SET);
    alignas(8) char buffer[2048];
    for (long n; (n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;) {
      for (long at = 0; at < n;) {
        const char* record = buffer + at;
        unsigned short length = 0;
        std::memcpy(&length, record + kRecordLengthAt, sizeof length);
        if (length <= kNameAt || at + length > n) break;
        at += length;
        if (!IsDot(record + kNameAt) && RemoveAt(fd, record + kNameAt, depth + 1)) removed = true;
      }
    }
    gone = ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
  }
  ::close(fd);
  return gone;
}

void RemoveRunFolderAndResignal(int signal) {
  const int saved = errno;
  if (signal_owner == ::getpid()) {
    RemoveAt(AT_FDCWD, signal_folder, 0);
    signal_owner = 0;
  }
  // The signal again, as the program took it before: it ends the process as it would have,
  // or reaches the handler that was there first, once this one returns.
  ::sigaction(signal, &previous[signal], nullptr);
  ::raise(signal);
  errno = saved;
}

void RemoveRunFolderAtExit() {
  std::lock_guard<std::mutex> lock(run_mutex);
  if (run_folder == nullptr || signal_owner != ::getpid()) return;
  signal_owner = 0;
  std::error_code ignored;
  std::filesystem::remove_all(*run_folder, ignored);
}

void InstallHandlers() {
  for (int signal : kCleanupSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // nohup
    previous[signal] = old;
    struct sigaction action {};
    action.sa_handler = RemoveRunFolderAndResignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

// The run's folder, made at the first call; "" with `error` set when it cannot be.
std::string RunFolder(std::string& error) {
  std::lock_guard<std::mutex> lock(run_mutex);
  if (run_folder != nullptr) return *run_folder;
  std::string folder = TemporaryRoot() + "/" + kRunPrefix + std::to_string(::getpid()) + "-XXXXXX";
  // A signal from here on waits until the handler knows the folder.
  sigset_t set, old;
  sigemptyset(&set);
  for (int signal : kCleanupSignals) sigaddset(&set, signal);
  ::pthread_sigmask(SIG_BLOCK, &set, &old);
  if (folder.size() >= sizeof signal_folder || ::mkdtemp(folder.data()) == nullptr) {
    error = "cannot make a temporary folder in " + TemporaryRoot() + ": " + std::strerror(errno);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return {};
  }
  // Locked under another name first: a sweep that finds no lock asks whether the pid lives.
  const std::string locking = folder + "/.locking", locked = folder + "/" + kLockName;
  const int fd = ::open(locking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::rename(locking.c_str(), locked.c_str()) != 0) {
    error = "cannot lock the temporary folder " + folder + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return {};
  }
  // `fd` stays open, and the lock held, until the process ends.
  std::memcpy(signal_folder, folder.c_str(), folder.size() + 1);
  signal_owner = ::getpid();
  InstallHandlers();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  run_folder = new std::string(folder);
  std::atexit(RemoveRunFolderAtExit);
  return folder;
}

// Whether the folder of a run is a dead run's: its lock free, or, before it had one, its pid
// gone.
bool LeftByDeadRun(const std::string& folder, const std::string& name, int& lock) {
  lock = ::open((folder + "/" + kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (lock >= 0) return ::flock(lock, LOCK_EX | LOCK_NB) == 0;
  if (errno != ENOENT) return false;
  const std::string digits = name.substr(
      sizeof kRunPrefix - 1, name.find('-', sizeof kRunPrefix - 1) - (sizeof kRunPrefix - 1));
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return ::kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH;
}

}  // namespace

void SweepDeadRuns() {
  const std::string root = TemporaryRoot();
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (std::strncmp(entry->d_name, kRunPrefix, sizeof kRunPrefix - 1) == 0)
      names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::lock_guard<std::mutex> guard(run_mutex);
  for (const std::string& name : names) {
    const std::string folder = root + "/" + name;
    struct stat st {};
    // Only folders of this user's, never one a link leads to, never this run's own.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (run_folder != nullptr && *run_folder == folder))
      continue;
    int lock = -1;
    if (LeftByDeadRun(folder, name, lock)) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    if (lock >= 0) ::close(lock);
  }
}

namespace detail {

std::string TemporaryFolder(const char* stem, std::string& error) {
  const std::string run = RunFolder(error);
  if (run.empty()) return {};
  std::string folder = run + "/" + stem + "-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    error = "cannot make a temporary folder in " + run + ": " + std::strerror(errno);
    return {};
  }
  return folder;
}

int TemporaryFile(const char* stem, std::string& path, std::string& error) {
  const std::string run = RunFolder(error);
  if (run.empty()) return -1;
  path = run + "/" + stem + "-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) error = "cannot make a temporary file in " + run + ": " + std::strerror(errno);
  return fd;
}

}  // namespace detail

}  // namespace dos::image

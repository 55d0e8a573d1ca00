#include "archiver/host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "archiver/names.h"
#include "hostio/host_paths.h"
#include "hostio/local_time.h"

namespace lh::archiver {

// Archive names and arguments may use backslashes as separators, so "dir\a.txt" becomes
// "dir/a.txt". A backslash can therefore not be part of a host file name here.
std::string hostPath(std::string_view path) {
  std::string host(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

bool sourceDateEpoch(Console& console, int64_t& seconds) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return false;
  const std::string value = text;
  // Digits only, and no more than a 64-bit number of seconds holds.
  if (value.size() <= 18 && value.find_first_not_of("0123456789") == std::string::npos) {
    seconds = std::stoll(value);
    return true;
  }
  console.err("lhpack: SOURCE_DATE_EPOCH '" + console.shownName(value, true) +
              "' is not a number of seconds; ignored\n");
  return false;
}

// --- HostFiles ---

DosStamp HostFiles::stampOf(int64_t unixSeconds) const {
  // Never an earlier stamp moved: setup compares stamps to decide what to update.
  return hostio::dosStampOf(clamped_ ? std::min(unixSeconds, clampSeconds_) : unixSeconds);
}

namespace {

// Opening a directory read-only succeeds, so callers have to ask the descriptor afterwards.
bool isDirectory(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLinkAt(int folder, const std::string& component) {
  struct stat st {};
  return fstatat(folder, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Why openFoldersOf() could not make a folder: the name up to it and errno.
struct FolderFailure {
  std::string folder;
  int error = 0;
};

// Opens the folders of `name` below `folder` (which it takes over) one by one, never through
// a symbolic link; returns the last one, with the last component in `leaf`, or -1
// (`throughLink` set when a link was in the way). With `make`, a missing folder is made
// where the walk stands, so it can only ever land below the starting folder; one that
// cannot be made (or something else in its place) fills `failure`.
int openFoldersOf(int folder, const std::string& name, std::string& leaf, bool& throughLink,
                  FolderFailure* make = nullptr) {
  throughLink = false;
  size_t start = 0;
  for (size_t end; (end = name.find_first_of("\\/", start)) != std::string::npos; start = end + 1) {
    const std::string component = name.substr(start, end - start);
    if (component.empty()) continue;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openat(folder, component.c_str(), kFlags);
    if (next < 0 && errno == ENOENT && make != nullptr) {
      if (mkdirat(folder, component.c_str(), 0777) == 0 || errno == EEXIST)
        next = openat(folder, component.c_str(), kFlags);
    }
    if (next < 0) {
      const int error = errno;
      throughLink = isLinkAt(folder, component);
      if (make != nullptr && !throughLink) {
        make->folder = name.substr(0, end);
        make->error = error == ELOOP ? ENOTDIR : error;
      }
    }
    ::close(folder);
    if (next < 0) return -1;
    folder = next;
  }
  leaf = name.substr(start);
  return folder;
}

FileIdentity identityOf(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modifiedNanoseconds = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

// Gives "a" for "a/b", "/" for "/b" and "." for a bare name, so the result can be opened or joined
// as it is.
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links at the last component until a name that is not one (perhaps one
// that does not exist yet). Links in the folders on the way need no resolving: rename(2)
// goes through them to the same folder.
std::string resolveLinks(std::string path) {
  // The limit ends a circle of links; the path reached by then is returned though it is still a
  // link.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // One byte more than the reported length: if readlink fills it all, the link has grown since
    // lstat and the text may be cut off, so the link's own path is returned.
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    // A relative target counts from the folder that holds the link, not from the current
    // directory.
    path = target[0] == '/' ? target : folderOf(path) + "/" + target;
  }
  return path;
}

// The temporary file that the signal handler removes: a fixed buffer, as only
// async-signal-safe calls may touch it.
char pendingTemporary[PATH_MAX];
// Set only after pendingTemporary holds a complete path, because the handler relies on the buffer
// whenever this is nonzero.
volatile sig_atomic_t temporaryPending = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The same for the lock file of a new archive.
char pendingLock[PATH_MAX];
volatile sig_atomic_t lockPending = 0;

void removePendingAndDie(int signal) {
  if (temporaryPending) unlink(pendingTemporary);
  if (lockPending) unlink(pendingLock);
  // SA_RESETHAND restored the default action: the signal ends the process as it would have.
  raise(signal);
}

void installCleanupHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : kCleanupSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Blocks the cleanup signals while the temporary file changes hands.
class CleanupSignalsBlocked {
 public:
  // Signals that arrive meanwhile stay pending and are delivered when the destructor restores the
  // previous mask.
  CleanupSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void forgetTemporary(const std::string& path) {
  if (temporaryPending && path == pendingTemporary) temporaryPending = 0;
}

}  // namespace

// Places the file in the archive's own folder, because rename cannot cross file systems.
// "dir/a.lzh" gives "dir/.a.lzh.lhpack-XXXXXX", whose last six characters mkostemp fills in.
std::string temporaryPattern(std::string_view archivePath) {
  std::string host = hostPath(archivePath);
  size_t slash = host.rfind('/');
  std::string folder = slash == std::string::npos ? "" : host.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  constexpr std::string_view kSuffix = ".lhpack-XXXXXX";
  constexpr size_t kNameMax = 255;
  // The suffix has 14 characters, so at most 255 - 1 - 14 = 240 bytes of the archive's name are
  // kept.
  name.resize(std::min(name.size(), kNameMax - 1 - kSuffix.size()));  // room for "." and suffix
  return folder + "." + name + std::string(kSuffix);
}

// Tries without waiting first, so that the note appears only when another run really holds the
// lock. The second call then blocks, and starts again if a signal interrupts it.
bool HostFiles::lockExclusive(int fd, const std::string& path) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  if (notes_ != nullptr)
    notes_->err("Waiting for another lhpack run on '" + path + "' to finish\n");
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

std::string lockFilePath(std::string_view archivePath) {
  std::string pattern = temporaryPattern(archivePath);
  // ".NAME.lhpack.lock": not taken for a temporary file.
  pattern.replace(pattern.size() - 14, 14, ".lhpack.lock");
  return pattern;
}

// Removed while still held, so that a run waiting for it finds it gone and looks again.
void HostFiles::dropLockFile(int fd, const std::string& lockPath) {
  {
    CleanupSignalsBlocked blocked;
    if (lockPending && lockPath == pendingLock) lockPending = 0;
    ::unlink(lockPath.c_str());
  }
  ::close(fd);
}

HostFiles::~HostFiles() {
  if (lockFd_ >= 0 && !lockPath_.empty())
    dropLockFile(lockFd_, lockPath_);
  else if (lockFd_ >= 0)
    ::close(lockFd_);
}

std::unique_ptr<Stream> HostFiles::open(const std::string& path, Mode mode) {
  std::string host = hostPath(path);
  int flags = mode == Mode::read            ? O_RDONLY
              : mode == Mode::writeTruncate ? O_WRONLY | O_CREAT | O_TRUNC
                                            : O_RDWR;
  int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  if (isDirectory(fd)) {  // a directory is not a file to read
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<hostio::FdStream>(fd, true);
}

void HostFiles::openInput(const std::string& path, bool confined, Input& input,
                          InputRefusal& refusal) {
  refusal = InputRefusal::none;
  input = Input{};
  const std::string host = hostPath(path);
  // Confined: the name is looked up from the current folder down, no link followed.
  std::string leaf = host;
  int folder = AT_FDCWD;
  if (confined) {
    bool throughLink = false;
    int start = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folder = start < 0 ? -1 : openFoldersOf(start, host, leaf, throughLink);
    if (folder >= 0 && isLinkAt(folder, leaf)) throughLink = true;
    if (throughLink) refusal = InputRefusal::throughLink;
    if (folder < 0 || throughLink) {
      if (folder >= 0) ::close(folder);
      return;
    }
  }
  struct FolderCloser {
    int fd;
    ~FolderCloser() {
      if (fd >= 0) ::close(fd);
    }
  } closer{folder};
  auto refused = [&](const struct stat& st) {
    if (S_ISDIR(st.st_mode))
      refusal = InputRefusal::directory;
    else if (!S_ISREG(st.st_mode))
      refusal = InputRefusal::notAFile;
    return refusal != InputRefusal::none;
  };
  const int noFollow = confined ? O_NOFOLLOW : 0;
  struct stat st {};
  if (fstatat(folder, leaf.c_str(), &st, confined ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
    if (streams_ && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
      return openStream(folder, leaf, noFollow, input, refusal);
    if (refused(st)) return;
  }
  // O_NONBLOCK: a FIFO put in its place meanwhile does not hold the open up.
  int fd = openat(folder, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow);
  if (fd < 0) return;
  // O_NONBLOCK has no bearing on a regular file's reads: it stays.
  if (fstat(fd, &st) != 0 || refused(st)) {
    ::close(fd);
    return;
  }
  input.stream = std::make_unique<hostio::FdStream>(fd, true);
  input.sized = true;
  input.size = static_cast<uint64_t>(st.st_size);
  input.stamped = true;
  input.stamp = stampOf(st.st_mtime);
}

void HostFiles::openStream(int folder, const std::string& leaf, int flags, Input& input,
                           InputRefusal& refusal) {
  // Asked for, so a FIFO may wait for its writer here.
  int fd = openat(folder, leaf.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | flags);
  if (fd < 0) return;
  struct stat st {};
  fstat(fd, &st);
  const std::string beside = folderOf(archivePath_.empty() ? std::string(".") : archivePath_);
  int kept = ::open(beside.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (kept < 0) {
    std::string name = beside + "/.lhpack-stream-XXXXXX";
    kept = mkostemp(name.data(), O_CLOEXEC);
    if (kept >= 0) ::unlink(name.c_str());
  }
  if (kept < 0) {
    ::close(fd);
    refusal = InputRefusal::noRoom;
    return;
  }
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[64 * 1024]);
  uint64_t total = 0;
  for (;;) {
    ssize_t got = ::read(fd, buffer.get(), 64 * 1024);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refusal = InputRefusal::unreadable;
    if (got <= 0) break;
    total += static_cast<uint64_t>(got);
    if (total > streamLimit_) {
      refusal = InputRefusal::tooLarge;
      break;
    }
    for (ssize_t done = 0; done < got && refusal == InputRefusal::none;) {
      ssize_t put = ::write(kept, buffer.get() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) refusal = InputRefusal::noRoom;
      if (put > 0) done += put;
    }
    if (refusal != InputRefusal::none) break;
  }
  ::close(fd);
  if (refusal != InputRefusal::none || ::lseek(kept, 0, SEEK_SET) != 0) {
    if (refusal == InputRefusal::none) refusal = InputRefusal::noRoom;
    ::close(kept);
    return;
  }
  input.stream = std::make_unique<hostio::FdStream>(kept, true);
  input.sized = true;
  input.size = total;
  input.stamped = true;
  input.stamp = stampOf(st.st_mtime);
}

bool HostFiles::getStamp(const std::string& path, DosStamp& stamp) {
  // O_NONBLOCK: a FIFO just read to its end has no writer any more to wait for.
  int fd = ::open(hostPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  if (ok) stamp = stampOf(st.st_mtime);
  return ok;
}

bool HostFiles::setStamp(const std::string& path, DosStamp stamp) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(hostio::unixSecondsOf(stamp));
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, hostPath(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool HostFiles::describe(const std::string& path, Facts& facts) {
  struct stat st {};
  if (::stat(hostPath(path).c_str(), &st) != 0) return false;
  facts.isDirectory = S_ISDIR(st.st_mode);
  facts.size = static_cast<uint64_t>(st.st_size);
  return true;
}

std::unique_ptr<Stream> HostFiles::createOutput(const std::string& directory,
                                                const std::string& name, Refusal& refusal) {
  refusal = Refusal::none;
  // The output folder itself is the user's choice and may well be a link.
  int folder = ::open(directory.empty() ? "." : hostPath(directory).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return nullptr;
  auto isLink = [&](const std::string& component) { return isLinkAt(folder, component); };
  std::string component;
  bool throughLink = false;
  FolderFailure failure;
  folder = openFoldersOf(folder, name, component, throughLink, &failure);
  if (throughLink) refusal = Refusal::throughLink;
  if (failure.error != 0) {
    refusal = Refusal::folderNotMade;
    folderFailure_ = failure.folder;
    folderError_ = failure.error;
    folderReported_ = !failedFolders_.insert(hostPath(failure.folder)).second;
  }
  if (folder < 0) return nullptr;
  // O_NONBLOCK: a FIFO in the way fails instead of waiting for a reader.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = component.empty() ? -1 : openat(folder, component.c_str(), kFlags, 0666);
  if (fd < 0 && errno == ELOOP && isLink(component) && unlinkat(folder, component.c_str(), 0) == 0)
    fd = openat(folder, component.c_str(), kFlags | O_EXCL, 0666);
  struct stat st {};
  bool usable = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (usable && archiveOpened_ && identityOf(st).sameFile(archive_)) {
    refusal = Refusal::theArchive;
    usable = false;
  }
  if (usable && st.st_nlink > 1) {
    // Writing in place would change the other names of the file too: a new file instead.
    ::close(fd);
    fd = unlinkat(folder, component.c_str(), 0) == 0
             ? openat(folder, component.c_str(), kFlags | O_EXCL, 0666)
             : -1;
    usable = fd >= 0;
  }
  ::close(folder);
  // Truncated only now, once it is known not to be the archive; a new file is left alone,
  // as truncating it makes some file systems flush it when it is closed. O_NONBLOCK stays:
  // it has no bearing on a regular file's writes.
  if (!usable || (st.st_size > 0 && ftruncate(fd, 0) != 0)) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::make_unique<hostio::FdStream>(fd, true, 0);
}

void HostFiles::folderFailure(std::string& folder, std::string& reason, bool& reported) const {
  folder = folderFailure_;
  reason = std::strerror(folderError_);
  reported = folderReported_;
}

ArchiverFiles::Opened HostFiles::openArchive(const std::string& path, bool forUpdate,
                                             std::unique_ptr<Stream>& stream) {
  archivePath_ = forUpdate ? resolveLinks(hostPath(path)) : hostPath(path);
  for (;;) {
    int fd = ::open(archivePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) return Opened::failed;
    if (fd < 0) {
      if (!forUpdate) return Opened::missing;
      // Another run may be making it: hold the lock file of its name, then look again.
      const std::string lockPath = lockFilePath(archivePath_);
      int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (lock < 0) return Opened::missing;  // nor can the temporary file be made there
      if (!lockExclusive(lock, path)) {
        ::close(lock);
        return Opened::failed;
      }
      // The run that held it last removed it: then this lock guards nothing.
      struct stat held {};
      struct stat named {};
      if (fstat(lock, &held) != 0 || ::lstat(lockPath.c_str(), &named) != 0 ||
          !identityOf(held).sameFile(identityOf(named))) {
        ::close(lock);
        continue;
      }
      struct stat st {};
      if (::stat(archivePath_.c_str(), &st) == 0) {
        dropLockFile(lock, lockPath);
        continue;
      }
      lockFd_ = lock;
      lockPath_ = lockPath;
      if (lockPath.size() < sizeof pendingLock) {
        installCleanupHandlers();
        CleanupSignalsBlocked blocked;
        std::memcpy(pendingLock, lockPath.c_str(), lockPath.size() + 1);
        lockPending = 1;
      }
      return Opened::missing;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode)) {
      ::close(fd);
      return Opened::failed;
    }
    if (forUpdate) {
      if (!lockExclusive(fd, path)) {
        ::close(fd);
        return Opened::failed;
      }
      // A run that held the lock before may have put a new archive in place meanwhile.
      struct stat now {};
      if (::stat(archivePath_.c_str(), &now) != 0 ||
          !identityOf(now).sameFile(identityOf(opened))) {
        ::close(fd);
        continue;
      }
      fstat(fd, &opened);
      lockFd_ = dup(fd);  // the lock lives with the open file, not with the stream
    }
    archive_ = identityOf(opened);
    archiveOpened_ = true;
    stream = std::make_unique<hostio::FdStream>(fd, true);
    return Opened::yes;
  }
}

std::unique_ptr<Stream> HostFiles::openArchiveAgain() {
  if (!archiveOpened_) return nullptr;
  int fd = ::open(archivePath_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // A pipe or a device read twice would hand each reader part of its bytes.
  if (fd >= 0 &&
      (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !identityOf(st).sameFile(archive_))) {
    ::close(fd);
    fd = -1;
  }
  return fd < 0 ? nullptr : std::make_unique<hostio::FdStream>(fd, true, 0);
}

bool HostFiles::createTemporary(Temporary& temporary) {
  std::string pattern = temporaryPattern(archivePath_);
  installCleanupHandlers();
  if (pattern.size() >= sizeof pendingTemporary) return false;
  int fd;
  {
    CleanupSignalsBlocked blocked;
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    std::memcpy(pendingTemporary, pattern.c_str(), pattern.size() + 1);
    temporaryPending = 1;
  }
  struct stat st {};
  mode_t mode;
  if (::stat(archivePath_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  temporary.path = pattern;
  temporaryPath_ = pattern;
  temporary.stream = std::make_unique<hostio::FdStream>(fd, true);
  return true;
}

// Reports changed, leaving the archive alone, when one has appeared or the old one is gone or
// differs from what openArchive recorded. The temporary file then stays for the caller to remove.
ArchiverFiles::Replaced HostFiles::replaceArchive(const std::string& temporaryPath) {
  CleanupSignalsBlocked blocked;
  const char* from = temporaryPath.c_str();
  const char* to = archivePath_.c_str();
  Replaced result = Replaced::failed;
  if (!archiveOpened_) {
    // There was none: put ours in place only if nobody else made one meanwhile.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
      result = Replaced::yes;
    } else if (errno == EEXIST) {
      result = Replaced::changed;
    } else if (errno == EINVAL && link(from, to) == 0) {  // a file system without it
      // link also refuses an existing target, so it gives the same guarantee; the file then has
      // two names and the temporary one is dropped.
      unlink(from);
      result = Replaced::yes;
    } else {
      result = errno == EEXIST ? Replaced::changed : Replaced::failed;
    }
  } else {
    struct stat st {};
    if (::stat(to, &st) != 0 || !(identityOf(st) == archive_))
      result = Replaced::changed;
    else if (::rename(from, to) == 0)
      result = Replaced::yes;
  }
  // Only after success; otherwise the file still exists and the signal handler must go on knowing
  // it.
  if (result == Replaced::yes) forgetTemporary(temporaryPath);
  return result;
}

bool HostFiles::removeFile(const std::string& path) {
  bool removed = ::unlink(hostPath(path).c_str()) == 0;
  forgetTemporary(hostPath(path));
  return removed;
}

bool HostFiles::makeFolders(const std::string& path) {
  return hostio::makeFolders(hostPath(path));
}

HostFiles::Own HostFiles::ownFile(const FileIdentity& id) const {
  if (archiveOpened_ && id.sameFile(archive_)) return Own::archive;
  for (const std::string* work : {&temporaryPath_, &lockPath_}) {
    struct stat other {};
    if (!work->empty() && ::stat(work->c_str(), &other) == 0 && id.sameFile(identityOf(other)))
      return Own::workFile;
  }
  return Own::no;
}

bool HostFiles::isTheArchive(const std::string& path) {
  struct stat st {};
  return ::stat(hostPath(path).c_str(), &st) == 0 && ownFile(identityOf(st)) != Own::no;
}

void HostFiles::listTree(const std::string& folder, std::vector<TreeEntry>& entries) {
  entries.clear();
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const std::string host = hostPath(path);
  // The named folder itself may be a link; what is beneath it is judged against where it is.
  const std::string real = hostio::realPath(host);
  const std::string root = !real.empty() ? real : host;
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    entries.push_back({path, TreeEntry::Kind::unreadable, std::strerror(errno)});
    return;
  }
  listFolder(fd, path == "." ? std::string() : path, root, entries);
}

// Takes over `fd`. `path` is the folder as named ("" for the current one), `root` the named
// folder's real path.
void HostFiles::listFolder(int fd, const std::string& path, const std::string& root,
                           std::vector<TreeEntry>& entries) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    entries.push_back({path, TreeEntry::Kind::unreadable, std::strerror(errno)});
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  for (struct dirent* entry; (entry = readdir(dir)) != nullptr;) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  auto inside = [&](const std::string& target) {
    return root == "/" ? true : target.compare(0, root.size() + 1, root + "/") == 0;
  };
  for (const std::string& name : names) {
    const std::string child =
        path.empty() ? name : path + (path.back() == '/' || path.back() == '\\' ? "" : "/") + name;
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    if (S_ISDIR(st.st_mode)) {
      const int sub =
          openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0)
        entries.push_back({child, TreeEntry::Kind::unreadable, std::strerror(errno)});
      else
        listFolder(sub, child, root, entries);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      const std::string target = hostio::realPath(hostPath(child));
      struct stat to {};
      if (target.empty() || !inside(target) || ::stat(target.c_str(), &to) != 0) {
        entries.push_back({child, TreeEntry::Kind::linkLeavesFolder, {}});
        continue;
      }
      if (S_ISDIR(to.st_mode)) {
        entries.push_back({child, TreeEntry::Kind::linkToFolder, {}});
        continue;
      }
      st = to;
    }
    const Own own = ownFile(identityOf(st));
    if (own == Own::workFile) continue;
    entries.push_back(
        {child, own == Own::archive ? TreeEntry::Kind::theArchive : TreeEntry::Kind::file, {}});
  }
  closedir(dir);
}

// --- HostConsole ---

HostConsole::HostConsole()
    : stdout_(STDOUT_FILENO, false),
      outIsTerminal_(isatty(STDOUT_FILENO) == 1),
      errIsTerminal_(isatty(STDERR_FILENO) == 1) {}

// Chooses besideLine only when both output streams are the same terminal device; with standard
// output redirected or on another terminal, progress gets its own line.
ProgressSettings::Style terminalProgressStyle() {
  if (isatty(STDERR_FILENO) != 1) return ProgressSettings::Style::none;
  struct stat out {};
  struct stat err {};
  const bool sameTerminal = isatty(STDOUT_FILENO) == 1 && fstat(STDOUT_FILENO, &out) == 0 &&
                            fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
  return sameTerminal ? ProgressSettings::Style::besideLine : ProgressSettings::Style::ownLine;
}

// Names are escaped only for a terminal, where control characters would take effect; a file or
// pipe receives the bytes unchanged.
std::string HostConsole::shownName(std::string_view name, bool onErrorStream) {
  return (onErrorStream ? errIsTerminal_ : outIsTerminal_) ? escapeName(name) : std::string(name);
}

// Text waits in the stream's buffer until it fills, err() flushes it or the stream is closed.
void HostConsole::out(std::string_view text) {
  stdout_.write(text.data(), text.size());
}

void HostConsole::err(std::string_view text) {
  stdout_.flush();  // keeps the two streams in order on a terminal
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A failed write to the error stream is dropped, as there is nowhere left to report it.
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

bool HostConsole::readLine(std::string& line) {
  line.clear();
  // Whatever standard input is: a script may answer through a pipe. Only its end means no
  // answer, and then the prompt's line is ended here.
  int c = std::getchar();
  if (c == EOF) {
    err("\n");
    return false;
  }
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getchar();
  }
  return true;
}

}  // namespace lh::archiver

#include "archiver/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace lh::archiver {

std::string hostPath(std::string_view path) {
  std::string host(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

// --- PosixStream ---

PosixStream::PosixStream(int fd, bool owned)
    : fd_(fd), owned_(owned), buffer_(new uint8_t[kBufferSize]) {
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  fdPos_ = at < 0 ? 0 : at;
}

PosixStream::~PosixStream() {
  close();
}

bool PosixStream::flushWrites() {
  size_t done = 0;
  while (done < writeLen_) {
    ssize_t put = ::write(fd_, buffer_.get() + done, writeLen_ - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      writeLen_ = 0;
      return false;
    }
    done += static_cast<size_t>(put);
    fdPos_ += put;
  }
  writeLen_ = 0;
  return true;
}

void PosixStream::dropReads() {
  if (readEnd_ > readPos_) {
    fdPos_ -= static_cast<int64_t>(readEnd_ - readPos_);
    ::lseek(fd_, fdPos_, SEEK_SET);
  }
  readPos_ = readEnd_ = 0;
}

size_t PosixStream::read(void* buffer, size_t n) {
  if (fd_ < 0) return 0;
  if (writeLen_ > 0 && !flushWrites()) return 0;
  uint8_t* to = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    if (readPos_ < readEnd_) {
      size_t part = std::min(n - done, readEnd_ - readPos_);
      std::memcpy(to + done, buffer_.get() + readPos_, part);
      readPos_ += part;
      done += part;
      continue;
    }
    // Large reads bypass the buffer.
    bool direct = n - done >= kBufferSize;
    ssize_t got =
        direct ? ::read(fd_, to + done, n - done) : ::read(fd_, buffer_.get(), kBufferSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    if (got <= 0) break;
    fdPos_ += got;
    if (direct) {
      done += static_cast<size_t>(got);
      readPos_ = readEnd_ = 0;
    } else {
      readPos_ = 0;
      readEnd_ = static_cast<size_t>(got);
    }
  }
  return done;
}

size_t PosixStream::write(const void* buffer, size_t n) {
  if (fd_ < 0 || failed_) return 0;
  if (readEnd_ > 0) dropReads();
  const uint8_t* from = static_cast<const uint8_t*>(buffer);
  if (writeLen_ + n <= kBufferSize) {
    std::memcpy(buffer_.get() + writeLen_, from, n);
    writeLen_ += n;
    return n;
  }
  if (!flushWrites()) return 0;
  if (n < kBufferSize) {
    std::memcpy(buffer_.get(), from, n);
    writeLen_ = n;
    return n;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t put = ::write(fd_, from + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      break;
    }
    done += static_cast<size_t>(put);
    fdPos_ += put;
  }
  return done;
}

int64_t PosixStream::tell() {
  return fdPos_ - static_cast<int64_t>(readEnd_ - readPos_) + static_cast<int64_t>(writeLen_);
}

bool PosixStream::seek(int64_t offset, Origin origin) {
  if (fd_ < 0) return false;
  if (writeLen_ > 0 && !flushWrites()) return false;
  int64_t target;
  if (origin == Origin::end) {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return false;
    fdPos_ = end;
    readPos_ = readEnd_ = 0;
    target = end + offset;
  } else {
    target = origin == Origin::begin ? offset : tell() + offset;
  }
  if (target < 0) return false;
  // Within the read-ahead: just move in the buffer.
  int64_t bufferStart = fdPos_ - static_cast<int64_t>(readEnd_);
  if (readEnd_ > 0 && target >= bufferStart && target <= fdPos_) {
    readPos_ = static_cast<size_t>(target - bufferStart);
    return true;
  }
  readPos_ = readEnd_ = 0;
  off_t at = ::lseek(fd_, target, SEEK_SET);
  if (at < 0) return false;
  fdPos_ = at;
  return true;
}

bool PosixStream::flush() {
  return writeLen_ == 0 || flushWrites();
}

bool PosixStream::close() {
  if (fd_ < 0) return !failed_;
  bool ok = flush();
  if (owned_ && ::close(fd_) != 0) ok = false;
  fd_ = -1;
  return ok && !failed_;
}

// --- stamps ---

DosStamp dosStampOf(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return DosStamp{(0 << 9) | (1 << 5) | 1, 0};
  int year = local.tm_year + 1900;
  if (year < 1980) return DosStamp{static_cast<uint16_t>((1 << 5) | 1), 0};
  if (year > 2107)
    return DosStamp{static_cast<uint16_t>((127 << 9) | (12 << 5) | 31),
                    static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)};
  DosStamp stamp;
  stamp.date =
      static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  stamp.time =
      static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return stamp;
}

int64_t unixSecondsOf(DosStamp stamp) {
  struct tm local {};
  local.tm_year = (stamp.date >> 9) + 80;
  local.tm_mon = ((stamp.date >> 5) & 15) - 1;
  local.tm_mday = stamp.date & 31;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 63;
  local.tm_sec = (stamp.time & 31) * 2;
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

// --- HostFiles ---

namespace {
bool isDirectory(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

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
  return std::make_unique<PosixStream>(fd, true);
}

bool HostFiles::getStamp(const std::string& path, DosStamp& stamp) {
  int fd = ::open(hostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  if (ok) stamp = dosStampOf(st.st_mtime);
  return ok;
}

bool HostFiles::setStamp(const std::string& path, DosStamp stamp) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(unixSecondsOf(stamp));
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, hostPath(path).c_str(), times, 0) == 0;
}

bool HostFiles::describe(const std::string& path, Facts& facts) {
  struct stat st {};
  if (::stat(hostPath(path).c_str(), &st) != 0) return false;
  facts.isDirectory = S_ISDIR(st.st_mode);
  facts.size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool HostFiles::createTemporary(const std::string& besidePath, Temporary& temporary) {
  std::string host = hostPath(besidePath);
  size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  std::string pattern = dir + "/lhpackXXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  struct stat st {};
  mode_t mode;
  if (::stat(host.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  temporary.path = pattern;
  temporary.stream = std::make_unique<PosixStream>(fd, true);
  return true;
}

bool HostFiles::replaceFile(const std::string& from, const std::string& to) {
  return ::rename(hostPath(from).c_str(), hostPath(to).c_str()) == 0;
}

bool HostFiles::removeFile(const std::string& path) {
  return ::unlink(hostPath(path).c_str()) == 0;
}

// --- HostConsole ---

HostConsole::HostConsole() : stdout_(STDOUT_FILENO, false) {}

void HostConsole::out(std::string_view text) {
  stdout_.write(text.data(), text.size());
}

void HostConsole::err(std::string_view text) {
  stdout_.flush();  // keeps the two streams in order on a terminal
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

bool HostConsole::readLine(std::string& line) {
  line.clear();
  int c = std::getchar();
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getchar();
  }
  return true;
}

}  // namespace lh::archiver

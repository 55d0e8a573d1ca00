/*
 * Buffers reads and writes on a descriptor through one shared block that holds either read-ahead
 * or pending writes. Reading and seeking flush pending writes first, and writing gives back unread
 * read-ahead first, so the two never mix. fdPos_ follows the descriptor's real offset, and the
 * stream's logical position is worked out from it and the buffer marks. Write and read errors set
 * failed_, which is not cleared and makes close report failure.
 */
#include "hostio/fd_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "hostio/local_time.h"

namespace hostio {

FdStream::FdStream(int fd, bool owned) : FdStream(fd, owned, 0) {
  // A pipe or terminal cannot tell its offset; positions then count from 0.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  fdPos_ = at < 0 ? 0 : at;
}

FdStream::FdStream(int fd, bool owned, int64_t position)
    : fd_(fd), owned_(owned), fdPos_(position) {}

// Made at the first transfer, on the thread that does it: lhpack x opens outputs on one
// thread and writes them on others.
void FdStream::makeBuffer() {
  if (!buffer_) buffer_.reset(new uint8_t[kBufferSize]);
}

FdStream::~FdStream() {
  close();
}

// write may take only part of the data, so this loops until all is out, retrying after a signal.
// fdPos_ advances with each part and stays right even if a later part fails.
bool FdStream::writeAll(const uint8_t* from, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd_, from, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      return false;
    }
    from += put;
    n -= static_cast<size_t>(put);
    fdPos_ += put;
  }
  return true;
}

bool FdStream::flushWrites() {
  if (writeLen_ == 0) return true;
  const size_t len = writeLen_;
  // Cleared before the write, so bytes that fail are not sent again by a later flush or by close.
  writeLen_ = 0;
  return writeAll(buffer_.get(), len);
}

// Moves the descriptor back to the logical position. With 65536 bytes read ahead and 100 consumed,
// fdPos_ goes from 65536 to 100, and the next write lands there.
void FdStream::dropReads() {
  if (readEnd_ > readPos_) {
    fdPos_ -= static_cast<int64_t>(readEnd_ - readPos_);
    ::lseek(fd_, fdPos_, SEEK_SET);
  }
  readPos_ = readEnd_ = 0;
}

size_t FdStream::read(void* buffer, size_t n) {
  if (fd_ < 0 || !flushWrites()) return 0;
  makeBuffer();
  auto* to = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    if (readPos_ < readEnd_) {
      const size_t part = std::min(n - done, readEnd_ - readPos_);
      std::memcpy(to + done, buffer_.get() + readPos_, part);
      readPos_ += part;
      done += part;
      continue;
    }
    // Large reads bypass the buffer.
    const bool direct = n - done >= kBufferSize;
    const ssize_t got =
        direct ? ::read(fd_, to + done, n - done) : ::read(fd_, buffer_.get(), kBufferSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    // End of file and an error both give a short count; failed_ tells them apart.
    if (got <= 0) break;
    fdPos_ += got;
    if (direct) {
      done += static_cast<size_t>(got);
      // The descriptor has moved past the old read-ahead, so its bytes no longer match fdPos_ -
      // readEnd_.
      readPos_ = readEnd_ = 0;
    } else {
      readPos_ = 0;
      readEnd_ = static_cast<size_t>(got);
    }
  }
  return done;
}

size_t FdStream::write(const void* buffer, size_t n) {
  if (fd_ < 0 || failed_) {
    failed_ = true;
    return 0;
  }
  if (readEnd_ > 0) dropReads();
  makeBuffer();
  const size_t allowed = grant(n);
  const auto* from = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < allowed) {
    // Bypasses the buffer only when nothing is pending, or these bytes would overtake earlier
    // ones.
    if (writeLen_ == 0 && allowed - done >= kBufferSize) {
      if (writeAll(from + done, allowed - done)) done = allowed;
      break;
    }
    const size_t part = std::min(allowed - done, kBufferSize - writeLen_);
    std::memcpy(buffer_.get() + writeLen_, from + done, part);
    writeLen_ += part;
    done += part;
    if (writeLen_ == kBufferSize && !flushWrites()) break;
  }
  if (done < n) failed_ = true;
  return done;
}

int64_t FdStream::tell() {
  // At most one correction is nonzero: unread bytes lie before the descriptor's offset, pending
  // ones after it.
  return fdPos_ - static_cast<int64_t>(readEnd_ - readPos_) + static_cast<int64_t>(writeLen_);
}

bool FdStream::seek(int64_t offset, Origin origin) {
  if (fd_ < 0 || !flushWrites()) return false;
  int64_t target;
  if (origin == Origin::end) {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return false;
    // Asking for the end has moved the descriptor, so fdPos_ must follow and the read-ahead is
    // void.
    fdPos_ = end;
    readPos_ = readEnd_ = 0;
    target = end + offset;
  } else {
    target = origin == Origin::begin ? offset : tell() + offset;
  }
  if (target < 0) return false;
  // Within the read-ahead: no system call (member headers are skipped this way).
  const int64_t bufferStart = fdPos_ - static_cast<int64_t>(readEnd_);
  // With fdPos_ and readEnd_ both 65536, a target of 30 just sets readPos_ to 30. A target equal
  // to fdPos_ leaves the buffer used up, and the next read refills it.
  if (readEnd_ > 0 && target >= bufferStart && target <= fdPos_) {
    readPos_ = static_cast<size_t>(target - bufferStart);
    return true;
  }
  readPos_ = readEnd_ = 0;
  const off_t at = ::lseek(fd_, target, SEEK_SET);
  if (at < 0) return false;
  fdPos_ = at;
  return true;
}

bool FdStream::truncate(int64_t size) {
  // Pending writes go out first; flushed later, they could lengthen the file again.
  if (fd_ < 0 || size < 0 || !flush()) return false;
  // Read-ahead could hold bytes beyond the new end.
  if (readEnd_ > 0) dropReads();
  return ::ftruncate(fd_, size) == 0;
}

bool FdStream::setStamp(lh::DosStamp stamp) {
  if (fd_ < 0 || !flush()) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(unixSecondsOf(stamp));
  times[1].tv_nsec = 0;
  return ::futimens(fd_, times) == 0;
}

bool FdStream::flush() {
  return flushWrites();
}

bool FdStream::syncAndClose(bool sync) {
  // A failure is recorded rather than returned at once, so the descriptor is still closed.
  if (fd_ >= 0 && (!flushWrites() || (sync && ::fsync(fd_) != 0))) failed_ = true;
  return close();
}

// A second call, such as the destructor's, finds fd_ at -1 and only reports failed_. A descriptor
// not owned is flushed and left open.
bool FdStream::close() {
  if (fd_ < 0) return !failed_;
  bool ok = flushWrites();
  if (owned_ && ::close(fd_) != 0) ok = false;
  fd_ = -1;
  return ok && !failed_;
}

}  // namespace hostio

// Binary streams over the files of the DOS drives, with the drive's byte budget, and the
// codec's file services over them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "setup/host/dos_internal.h"
#include "setup/host/install_record.h"
#include "setup/host/text.h"

namespace dos {

using namespace detail;

namespace {

// This is both the size of a stream's one buffer and the threshold for leaving it out: a write
// that finds the buffer empty with at least 65536 bytes to go hands them straight to the file.
constexpr size_t kStreamBuffer = 64 * 1024;

}  // namespace

// --- streams ---

namespace {

// A file descriptor with one buffer that serves either reading or writing at a time.
class HostStream final : public lh::Stream {
 public:
  // The stream takes over the descriptor and closes it. The position has to be where the first
  // read or write will land, since tell() works from this count and never asks the system.
  HostStream(int fd, int driveIndex, int64_t position)
      : fd_(fd), drive_(driveIndex), position_(position), buffer_(new uint8_t[kStreamBuffer]) {}
  ~HostStream() override { close(); }

  size_t read(void* out, size_t n) override {
    // Pending writes share the buffer with reads, so they must reach the file before the buffer is
    // filled again.
    if (fd_ < 0 || !FlushWrites()) return 0;
    auto* dest = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
      if (readPos_ < readEnd_) {
        const size_t take = std::min(n - done, readEnd_ - readPos_);
        std::memcpy(dest + done, buffer_.get() + readPos_, take);
        readPos_ += take;
        done += take;
        continue;
      }
      // Large reads bypass the buffer.
      if (n - done >= kStreamBuffer) {
        const ssize_t got = Read(dest + done, n - done);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
        continue;
      }
      const ssize_t got = Read(buffer_.get(), kStreamBuffer);
      // Zero is the end of the file and a negative result an error. Both end the loop with a short
      // count, and only failed() tells them apart.
      if (got <= 0) break;
      readPos_ = 0;
      readEnd_ = static_cast<size_t>(got);
    }
    return done;
  }

  // Bytes are accepted up to what TakeBytes grants from the drive's budget, and a short grant
  // marks the stream as failed. The count returned includes bytes that are only in the buffer, so
  // a disk error may first show in failed() or in the result of close().
  size_t write(const void* in, size_t n) override {
    if (fd_ < 0 || failed_) {
      failed_ = true;
      return 0;
    }
    // Read-ahead has moved the descriptor past the caller's place; without this step the new bytes
    // would land too far on.
    DropReadBuffer();
    const size_t allowed = static_cast<size_t>(TakeBytes(drive_, n));
    const auto* source = static_cast<const uint8_t*>(in);
    size_t done = 0;
    while (done < allowed) {
      // With 10 bytes pending, a write of 150000 first copies 65526 to fill the buffer and flushes
      // it. The remaining 84474 then find it empty and go out in one piece.
      if (writeLen_ == 0 && allowed - done >= kStreamBuffer) {
        if (!WriteAll(source + done, allowed - done)) break;
        done = allowed;
        break;
      }
      const size_t take = std::min(allowed - done, kStreamBuffer - writeLen_);
      std::memcpy(buffer_.get() + writeLen_, source + done, take);
      writeLen_ += take;
      done += take;
      if (writeLen_ == kStreamBuffer && !FlushWrites()) break;
    }
    if (done < n) failed_ = true;  // the drive is full
    return done;
  }

  bool seek(int64_t offset, Origin origin) override {
    if (fd_ < 0 || !FlushWrites()) return false;
    int64_t target = offset;
    // tell() leaves out the bytes read ahead but not yet handed out, so the offset counts from the
    // caller's place and not from the descriptor's.
    if (origin == Origin::current) target = tell() + offset;
    if (origin == Origin::end) {
      // The flush above has already put pending writes in the file, so this size includes them.
      struct stat st {};
      if (::fstat(fd_, &st) != 0) return false;
      target = st.st_size + offset;
    }
    if (target < 0) return false;
    // Within the read buffer: no system call (member headers are skipped this way).
    const int64_t bufferStart = position_ - static_cast<int64_t>(readEnd_);
    if (readEnd_ > 0 && target >= bufferStart && target <= position_) {
      readPos_ = static_cast<size_t>(target - bufferStart);
      return true;
    }
    DropReadBuffer();
    if (::lseek(fd_, target, SEEK_SET) < 0) return false;
    position_ = target;
    return true;
  }

  // The descriptor runs ahead of the caller when reading and behind when writing. After 100 bytes
  // taken from a first fill of 65536, position_ is 65536 and the unread 65436 are subtracted,
  // giving 100.
  int64_t tell() override {
    if (writeLen_ > 0) return position_ + static_cast<int64_t>(writeLen_);
    return position_ - static_cast<int64_t>(readEnd_ - readPos_);
  }

  bool failed() const override { return failed_; }

  // Flushes, puts the data on the disk when asked to, and closes; false when any of it failed.
  bool SyncAndClose(bool sync) {
    // The sync is tried only once the flush has succeeded, because fsync covers what has been
    // written to the descriptor, not what is still in buffer_.
    if (fd_ >= 0 && (!FlushWrites() || (sync && ::fsync(fd_) != 0))) failed_ = true;
    return close();
  }

  bool close() override {
    if (fd_ < 0) return !failed_;
    // The result can be ignored because WriteAll sets failed_ itself.
    FlushWrites();
    if (::close(fd_) != 0) failed_ = true;
    // Cleared even when closing failed, so that a second close() or the destructor does not touch
    // a descriptor number that may have been reused. Later calls just repeat the outcome.
    fd_ = -1;
    return !failed_;
  }

 private:
  ssize_t Read(uint8_t* dest, size_t n) {
    ssize_t got;
    do {
      got = ::read(fd_, dest, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) failed_ = true;
    if (got > 0) position_ += got;
    return got;
  }

  bool WriteAll(const uint8_t* source, size_t n) {
    while (n > 0) {
      const ssize_t put = ::write(fd_, source, n);
      if (put < 0 && errno == EINTR) continue;
      // A write that makes no progress counts as a failure too; otherwise a result of 0 would loop
      // forever.
      if (put <= 0) {
        failed_ = true;
        return false;
      }
      source += put;
      n -= static_cast<size_t>(put);
      position_ += put;
    }
    return true;
  }

  bool FlushWrites() {
    if (writeLen_ == 0) return true;
    const size_t len = writeLen_;
    // The buffer is emptied before the outcome is known, so a failed flush is not tried again by
    // the next call or by the destructor.
    writeLen_ = 0;
    return WriteAll(buffer_.get(), len);
  }

  // Gives the unread part of the read buffer back to the file position.
  void DropReadBuffer() {
    if (readPos_ < readEnd_) {
      const int64_t back = static_cast<int64_t>(readEnd_ - readPos_);
      if (::lseek(fd_, -back, SEEK_CUR) >= 0) position_ -= back;
    }
    readPos_ = readEnd_ = 0;
  }

  int fd_;
  int drive_;
  int64_t position_;  // of the descriptor
  std::unique_ptr<uint8_t[]> buffer_;
  // Unread bytes and pending writes are never held together: reading and seeking flush first, and
  // writing drops the read buffer first.
  size_t readPos_ = 0, readEnd_ = 0;
  size_t writeLen_ = 0;
  // Once set it stays set. Every later write is refused and close() returns false, so a caller may
  // check once at the end.
  bool failed_ = false;
};

// Adapts the codec's file interface to the drive functions of this namespace. It holds no state of
// its own, which lets CodecFileServices hand the same object to every caller.
class DriveFileServices final : public lh::FileServices {
 public:
  std::unique_ptr<lh::Stream> open(const std::string& path, Mode mode) override {
    switch (mode) {
      case Mode::read:
        return Open(path, OpenMode::read);
      case Mode::writeTruncate:
        return Open(path, OpenMode::writeTruncate);
      case Mode::readWrite:
        return Open(path, OpenMode::readWrite);
    }
    return nullptr;
  }
  bool getStamp(const std::string& path, lh::DosStamp& stamp) override {
    return GetFileStamp(path, stamp.date, stamp.time);
  }
  bool setStamp(const std::string& path, lh::DosStamp stamp) override {
    return SetFileStamp(path, stamp.date, stamp.time);
  }
  bool describe(const std::string& path, Facts& facts) override {
    if (ImageFacts image; OnImage(path)) {
      if (!ImageStat(path, image)) return false;
      facts.isDirectory = image.directory;
      facts.size = image.size;
      return true;
    }
    Resolved resolved;
    struct stat st {};
    if (!StatPath(path, resolved, st)) return false;
    facts.isDirectory = S_ISDIR(st.st_mode);
    facts.size = facts.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
    return true;
  }
};

}  // namespace

// Reading and readWrite need a file that is already there, while writeTruncate and append create a
// missing one. Every refusal comes back as null, without a reason.
std::unique_ptr<lh::Stream> Open(const std::string& path, OpenMode mode) {
  if (OnImage(path)) return ImageOpen(path, mode);
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->parentExists) return nullptr;
  struct stat st {};
  if (resolved->exists) {
    if (::stat(resolved->host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // The owner's write bit is tested here because a process with root rights could open the file
    // for writing regardless.
    if (mode != OpenMode::read && (st.st_mode & S_IWUSR) == 0) return nullptr;
  } else if (mode == OpenMode::read || mode == OpenMode::readWrite) {
    return nullptr;
  }
  // O_NONBLOCK keeps the open from hanging should a pipe have taken the file's place since the
  // check above; it is taken off again once the descriptor proves to be a regular file.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  switch (mode) {
    case OpenMode::read:
      flags |= O_RDONLY;
      break;
    case OpenMode::writeTruncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case OpenMode::readWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  const int fd = ::open(resolved->host.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  // Asked again of the descriptor itself, as the name may have come to mean something else between
  // stat and open. This also gives the size that append starts from.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!resolved->exists) ForgetDirectory(ParentOf(resolved->host));
  int64_t position = 0;
  // O_APPEND sends each write to the end while the descriptor's offset still starts at 0, so the
  // size is what makes tell() right.
  if (mode == OpenMode::append) position = st.st_size;
  return std::make_unique<HostStream>(fd, resolved->drive, position);
}

// --- staged files ---

namespace {

// The work names of `name`, in the order they are tried: NAME.$EX (base and the first two
// characters of the extension), then NAME.$00 to NAME.$99. One that is the name itself is
// never used, so a file being written never stands under its real name.
std::vector<std::string> StagedWorkNames(const std::string& name) {
  const size_t dot = name.find('.');
  // Without a dot, npos loses to 8, so at most eight characters are kept: LONGFILENAME.TXT gives
  // LONGFILE.$TX, and MAKEFILE gives "MAKEFILE.$".
  const std::string base = name.substr(0, std::min(dot, size_t{8}));
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1, 2);
  std::vector<std::string> names = {base + ".$" + extension};
  for (int n = 0; n < 100; ++n) names.push_back(base + ".$" + char('0' + n / 10) + char('0' + n % 10));
  // For README.$00 the list starts with README.$$0, and the numbered entry README.$00 is the one
  // removed here.
  std::erase_if(names, [&](const std::string& work) { return text::EqualNoCase(work, name); });
  return names;
}

}  // namespace

// Looks only at the character after the first dot, so it expects a bare name without folders, and
// it is also true of files that Create did not make.
bool IsWorkName(const std::string& name) {
  const size_t dot = name.find('.');
  return dot != std::string::npos && dot + 1 < name.size() && name[dot + 1] == '$';
}

std::unique_ptr<StagedFile> StagedFile::Create(const std::string& path) {
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->parentExists) return nullptr;
  struct stat st {};
  // The rename in Commit would replace a read-only file without complaint, since it needs rights
  // on the folder and not on the file. That is why the target is checked here.
  if (resolved->exists && (::stat(resolved->host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                           (st.st_mode & S_IWUSR) == 0))
    return nullptr;
  const size_t cut = resolved->dosText.find_last_of('\\');
  const std::string name = resolved->dosText.substr(cut + 1);
  if (name.empty()) return nullptr;
  std::unique_ptr<StagedFile> staged(new StagedFile());
  staged->finalHost_ = resolved->host;
  staged->folderHost_ = ParentOf(resolved->host);
  staged->finalDos_ = resolved->dosText;
  // A work name never meets a file already there, whoever's it is (the distribution's own
  // VIEWER.$EX, the user's README.$TX, a killed run's leftover): a name taken in any case is
  // passed over, and the exclusive creation passes over one that appears meanwhile. Each is
  // on record before it exists: a run killed from here on leaves it named.
  int fd = -1;
  for (const std::string& work : StagedWorkNames(name)) {
    const std::string workDos = resolved->dosText.substr(0, cut + 1) + work;
    if (LookupName(staged->folderHost_, work)) continue;
    staged->workHost_ = staged->folderHost_ + "/" + work;
    staged->workDos_ = workDos;
    platform::record::WorkFileMade(workDos);
    fd = ::open(staged->workHost_.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    // Only a name that already exists leads on to the next candidate. Any other error, such as a
    // folder without write access, would meet them all.
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ForgetDirectory(staged->folderHost_);
  staged->stream_ = std::make_unique<HostStream>(fd, resolved->drive, 0);
  return staged;
}

// Dropping the object without Commit is how a write is abandoned: the work file goes and the file
// under the final name is left as it was.
StagedFile::~StagedFile() {
  if (done_ || !stream_) return;  // committed, or never made
  stream_->close();
  ::unlink(workHost_.c_str());
  ForgetDirectory(folderHost_);
}

// The final name changes only at the rename, after the data has been flushed and the descriptor
// closed. A failure before that removes the work file. The object is spent either way, and a
// second call returns false.
bool StagedFile::Commit(std::optional<std::pair<uint16_t, uint16_t>> stamp, bool sync) {
  if (done_) return false;
  bool ok = !stream_->failed() && static_cast<HostStream&>(*stream_).SyncAndClose(sync);
  // Stamped after the close, since later writes would change the time again, and before the
  // rename, so the final name appears with its stamp.
  if (ok && stamp) SetFileStamp(workDos_, stamp->first, stamp->second);
  if (ok) platform::record::FileCommitting(finalDos_, workDos_);
  ok = ok && ::rename(workHost_.c_str(), finalHost_.c_str()) == 0;
  if (!ok) {
    ::unlink(workHost_.c_str());
  } else if (sync) {
    // The new name itself.
    if (const int folder = ::open(folderHost_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  done_ = true;
  ForgetDirectory(folderHost_);
  return ok;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::unique_ptr<StagedFile> staged = StagedFile::Create(path);
  if (!staged) return false;
  // A short write leaves through the destructor, which deletes the work file, so an existing file
  // is kept when the new contents do not fit.
  if (staged->stream().write(bytes.data(), bytes.size()) != bytes.size()) return false;
  return staged->Commit();
}

// An error part way returns false but leaves the bytes read so far in the string, so the contents
// count only when the result is true.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::unique_ptr<lh::Stream> in = Open(path, OpenMode::read);
  if (!in) return false;
  char buffer[8192];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  const bool failed = in->failed();
  in->close();
  return !failed;
}

lh::FileServices& CodecFileServices() {
  static DriveFileServices services;
  return services;
}

}  // namespace dos

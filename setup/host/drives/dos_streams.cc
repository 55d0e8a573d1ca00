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

#include "hostio/fd_stream.h"
#include "setup/host/drives/dos_internal.h"
#include "setup/host/text.h"

namespace dos {

using namespace detail;

// --- streams ---

namespace {

// A file of a drive: what is written counts against the drive's byte budget. Its stamp is
// set by its DOS name and it is never cut, so the budget sees every byte.
class DriveStream final : public hostio::FdStream {
 public:
  DriveStream(int fd, int driveIndex, int64_t position)
      : FdStream(fd, true, position), drive_(driveIndex) {}
  bool setStamp(lh::DosStamp) override { return false; }
  bool truncate(int64_t) override { return false; }

 private:
  size_t grant(size_t n) override { return static_cast<size_t>(TakeBytes(drive_, n)); }

  int drive_;
};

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

std::unique_ptr<lh::Stream> Open(const std::string& path, OpenMode mode) {
  if (mode != OpenMode::read && WritesHeld()) return nullptr;
  if (OnImage(path)) return ImageOpen(path, mode);
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->parentExists) return nullptr;
  struct stat st {};
  if (resolved->exists) {
    if (::stat(resolved->host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (mode != OpenMode::read && (st.st_mode & S_IWUSR) == 0) return nullptr;
  } else if (mode == OpenMode::read || mode == OpenMode::readWrite) {
    return nullptr;
  }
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
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!resolved->exists) ForgetDirectory(ParentOf(resolved->host));
  int64_t position = 0;
  if (mode == OpenMode::append) position = st.st_size;
  return std::make_unique<DriveStream>(fd, resolved->drive, position);
}

// --- staged files ---

namespace {

// The work names of `name`, in the order they are tried: NAME.$EX (base and the first two
// characters of the extension), then NAME.$00 to NAME.$99. One that is the name itself is
// never used, so a file being written never stands under its real name.
std::vector<std::string> StagedWorkNames(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, std::min(dot, size_t{8}));
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1, 2);
  std::vector<std::string> names = {base + ".$" + extension};
  for (int n = 0; n < 100; ++n)
    names.push_back(base + ".$" + char('0' + n / 10) + char('0' + n % 10));
  std::erase_if(names, [&](const std::string& work) { return text::EqualNoCase(work, name); });
  return names;
}

}  // namespace

bool IsWorkName(const std::string& name) {
  const size_t dot = name.find('.');
  return dot != std::string::npos && dot + 1 < name.size() && name[dot + 1] == '$';
}

namespace {
StagingHooks stagingHooks;  // none until the installation record is first used
}  // namespace

void SetStagingHooks(const StagingHooks& hooks) {
  stagingHooks = hooks;
}

std::unique_ptr<StagedFile> StagedFile::Create(const std::string& path) {
  if (WritesHeld()) return nullptr;
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->parentExists) return nullptr;
  struct stat st {};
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
    if (stagingHooks.workFileMade) stagingHooks.workFileMade(workDos);
    fd = ::open(staged->workHost_.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ForgetDirectory(staged->folderHost_);
  staged->stream_ = std::make_unique<DriveStream>(fd, resolved->drive, 0);
  return staged;
}

StagedFile::~StagedFile() {
  if (done_ || !stream_) return;  // committed, or never made
  stream_->close();
  ::unlink(workHost_.c_str());
  ForgetDirectory(folderHost_);
}

bool StagedFile::Commit(std::optional<std::pair<uint16_t, uint16_t>> stamp, bool sync) {
  if (done_) return false;
  bool ok = !stream_->failed() && static_cast<DriveStream&>(*stream_).syncAndClose(sync);
  if (ok && stamp) SetFileStamp(workDos_, stamp->first, stamp->second);
  if (ok && stagingHooks.fileCommitting) stagingHooks.fileCommitting(finalDos_, workDos_);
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
  if (staged->Stream().write(bytes.data(), bytes.size()) != bytes.size()) return false;
  return staged->Commit();
}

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

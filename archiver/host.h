// The host side of lhpack: files, the temporary archive and the console, over POSIX. Paths
// are host paths in which both '\' and '/' separate directories.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archiver/progress.h"
#include "codec/stream.h"
#include "hostio/fd_stream.h"

namespace lh::archiver {

std::string hostPath(std::string_view path);

// The file services of lhpack, plus what reading and rewriting an archive need. One object
// serves one run: it remembers the archive it opened.
class ArchiverFiles : public FileServices {
 public:
  enum class Opened { yes, missing, failed };
  // Opens the archive of the run for reading. Only a file that does not exist is `missing`;
  // any other failure (no permission, a directory) is `failed`. With `forUpdate` the run
  // rewrites it: a symbolic link is followed to the real file, beside which the new archive
  // is made, and the archive (a missing one: a lock file of its name beside it) is locked
  // against other rewriting runs, waiting for them, until these services are destroyed.
  virtual Opened openArchive(const std::string& path, bool forUpdate,
                             std::unique_ptr<Stream>& stream) = 0;
  struct Temporary {
    std::string path;
    std::unique_ptr<Stream> stream;
  };
  // Creates a new, uniquely and recognisably named file beside the archive, with the
  // permissions the archive has (or those of a new file when it does not exist).
  virtual bool createTemporary(Temporary& temporary) = 0;
  enum class Replaced { yes, changed, failed };
  // Puts `temporaryPath` in place of the archive in one step, unless the archive changed
  // since it was opened (or appeared, when it was missing): then `changed`. The archive stays
  // intact unless the answer is `yes`.
  virtual Replaced replaceArchive(const std::string& temporaryPath) = 0;
  virtual bool removeFile(const std::string& path) = 0;
  // What is beneath a folder named to a or r, in the order it is added.
  struct TreeEntry {
    enum class Kind {
      file,              // a file to add (also a link to one inside the named folder)
      linkLeavesFolder,  // a link to something outside the named folder (or to nothing)
      linkToFolder,      // a link to a folder: not followed
      theArchive,        // the archive being written
      unreadable,        // a folder that could not be read; `reason` says why
    };
    std::string path;
    Kind kind = Kind::file;
    std::string reason;
  };
  // Everything beneath `folder`, sorted by name at each level and never through a link to a
  // folder; `path`s are `folder` joined with '/'. The run's own files (the temporary
  // archive, the lock file) are left out.
  virtual void listTree(const std::string& folder, std::vector<TreeEntry>& entries) {
    (void)folder;
    entries.clear();
  }
  // Whether `path` is the archive being written (or one of the run's own files beside it).
  virtual bool isTheArchive(const std::string& path) {
    (void)path;
    return false;
  }
  // Makes the folder `path` and any missing folders above it; true when it is a folder then.
  virtual bool makeFolders(const std::string& path) {
    (void)path;
    return true;
  }
  // Whether extracted files may be written and finished (finishOutput) on other threads
  // while the run's own thread opens the next ones.
  virtual bool outputsOnAnyThread() const { return false; }
  // The archive opened for reading once more, a stream of its own that another thread may
  // read while the first is read; nullptr when that cannot be had, or it is no longer the
  // same file.
  virtual std::unique_ptr<Stream> openArchiveAgain() { return nullptr; }
};

// Identity and state of a file, enough to tell that it is the same file, unchanged.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNanoseconds = 0;
  bool sameFile(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator==(const FileIdentity&) const = default;
};

class HostFiles : public ArchiverFiles {
 public:
  // `notes` (if any) is told when a run waits for another one's lock.
  explicit HostFiles(Console* notes = nullptr) : notes_(notes) {}
  ~HostFiles() override;
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;

  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override;
  // Only a regular file (a link to one is followed); anything else is refused before it is
  // opened, and one swapped in meanwhile is opened without waiting and refused then. With
  // takeStreams, a FIFO or character device is read once to its end, at most `limit` bytes,
  // into an unnamed file beside the archive, which is then added as a file.
  void takeStreams(uint64_t limit) {
    streams_ = true;
    streamLimit_ = limit;
  }
  // Stamps of files to add that are later than `seconds` are taken as `seconds`.
  void clampStamps(int64_t seconds) {
    clamped_ = true;
    clampSeconds_ = seconds;
  }
  void openInput(const std::string& path, bool confined, Input& input,
                 InputRefusal& refusal) override;
  bool getStamp(const std::string& path, DosStamp& stamp) override;
  bool setStamp(const std::string& path, DosStamp stamp) override;
  bool describe(const std::string& path, Facts& facts) override;
  // Never follows a symbolic link below `directory`: one on the way refuses the path, one
  // at the last component is replaced by the new file. The name's missing folders are made
  // on the same walk.
  std::unique_ptr<Stream> createOutput(const std::string& directory, const std::string& name,
                                       Refusal& refusal) override;
  void folderFailure(std::string& folder, std::string& reason, bool& reported) const override;
  Opened openArchive(const std::string& path, bool forUpdate,
                     std::unique_ptr<Stream>& stream) override;
  // Until it is replaced or removed, the temporary file is also removed when the process
  // is ended by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE.
  bool createTemporary(Temporary& temporary) override;
  Replaced replaceArchive(const std::string& temporaryPath) override;
  bool removeFile(const std::string& path) override;
  bool makeFolders(const std::string& path) override;
  void listTree(const std::string& folder, std::vector<TreeEntry>& entries) override;
  bool isTheArchive(const std::string& path) override;
  bool outputsOnAnyThread() const override { return true; }
  std::unique_ptr<Stream> openArchiveAgain() override;

 private:
  enum class Own { no, archive, workFile };
  Own ownFile(const FileIdentity& id) const;
  void listFolder(int fd, const std::string& path, const std::string& root,
                  std::vector<TreeEntry>& entries);

  bool lockExclusive(int fd, const std::string& path);
  static void dropLockFile(int fd, const std::string& lockPath);

  // Reads the FIFO or device `leaf` in `folder` (opened with `flags` more) into a file.
  void openStream(int folder, const std::string& leaf, int flags, Input& input,
                  InputRefusal& refusal);

  Console* notes_;
  std::string folderFailure_;
  int folderError_ = 0;
  bool folderReported_ = false;
  std::unordered_set<std::string> failedFolders_;
  DosStamp stampOf(int64_t unixSeconds) const;
  bool clamped_ = false;
  int64_t clampSeconds_ = 0;
  bool streams_ = false;
  uint64_t streamLimit_ = 0;
  std::string archivePath_;  // the real file, links resolved when rewriting
  bool archiveOpened_ = false;
  FileIdentity archive_;
  int lockFd_ = -1;
  std::string lockPath_;  // the lock file of a new archive, removed when done
  std::string temporaryPath_;
};

// The temporary-file name for an archive: ".NAME.lhpack-XXXXXX" in the archive's folder.
std::string temporaryPattern(std::string_view archivePath);
// The lock file a run making a new archive holds: ".NAME.lhpack.lock" beside it.
std::string lockFilePath(std::string_view archivePath);

// Standard output (buffered, shared by texts and member bytes), the error stream and one
// line of standard input, whatever that is: a pipe's answer is taken like a typed one. Names
// shown on a terminal are escaped.
class HostConsole : public Console {
 public:
  HostConsole();
  void out(std::string_view text) override;
  void err(std::string_view text) override;
  bool readLine(std::string& line) override;
  std::string shownName(std::string_view name, bool onErrorStream) override;
  Stream& standardOutput() { return stdout_; }

 private:
  hostio::FdStream stdout_;
  bool outIsTerminal_;
  bool errIsTerminal_;
};

// How a and r can show a large member's percentage with the standard streams as they are.
ProgressSettings::Style terminalProgressStyle();

// SOURCE_DATE_EPOCH: set (and not empty) to a number of seconds; a value that is no such
// number is reported on `console` and ignored.
bool sourceDateEpoch(Console& console, int64_t& seconds);

}  // namespace lh::archiver

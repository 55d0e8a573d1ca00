// Files on the DOS drives: directory search, stamps, attributes, directories, binary streams
// and the codec's file services.
//
// Attributes as the host has them: a name starting with "." is hidden, a file without its
// owner's write bit is read-only, and nothing is ever a system file or a volume label.
// Entries that are neither plain files nor directories (pipes, sockets, devices), and links
// that lead out of the drive or nowhere, do not exist as far as DOS is concerned.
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

#include "setup/host/dos_internal.h"

namespace dos {

using namespace detail;

namespace {

// Also the threshold above which a read or write can go straight to the descriptor instead of
// through the buffer.
constexpr size_t kStreamBuffer = 64 * 1024;

// Cuts at the last slash: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// --- DOS date and time words ---

void ToDosWords(time_t when, uint16_t& date, uint16_t& time) {
  struct tm local {};
  // tm_year counts from 1900, so 80 is 1980. The date word has seven bits for the year, which
  // limits it to 1980 through 2107, and times outside that range are clamped to its ends.
  if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    date = (1 << 5) | 1;  // 1980-01-01 00:00:00, the first moment DOS can write
    time = 0;
    return;
  }
  if (local.tm_year > 207) {
    // 2107-12-31 23:59:58; the seconds field counts in twos, so 29 stands for 58.
    date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  // For 1995-08-24 the date is (15 << 9) | (8 << 5) | 24 = 0x1F18. tm_mon starts at 0, hence the +
  // 1.
  date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                               local.tm_mday);
  // Five bits are left for the seconds, so an odd second is lost: 09:50:31 becomes (9 << 11) | (50
  // << 5) | 15 = 0x4E4F and reads back as 09:50:30.
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// Unpacks the words as local time. Fields out of range are not refused: mktime carries them over,
// so a date word of 0 (month 0, day 0) becomes 1979-11-30.
time_t FromDosWords(uint16_t date, uint16_t time) {
  struct tm local {};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  return ::mktime(&local);
}

// --- entries and attributes ---

// An entry of directory `dirFd` as DOS may see it. `name` is relative to the directory (or a
// full host path with AT_FDCWD); `host` is its full host path, needed only for a link.
struct EntryRef {
  int dirFd;
  const char* name;
  // Held by reference, so the string must outlive the entry; callers build the entry inside the
  // call that uses it.
  const std::string& host;
};

// The target of a link, when it leads to a file or directory inside the drive.
bool LinkTargetStat(const EntryRef& entry, const std::string& root, struct stat& st) {
  // Follows the whole chain of links, so the test against the root is made on the final target. It
  // fails for a dangling link.
  char* real = ::realpath(entry.host.c_str(), nullptr);
  if (real == nullptr) return false;
  const bool inside = Within(real, root);
  std::free(real);
  // Flags of 0 follow the link, so `st` now describes the target and no longer the link itself.
  return inside && ::fstatat(entry.dirFd, entry.name, &st, 0) == 0;
}

// stat of an entry that DOS may see; false for links out of the drive, dangling links and
// entries that are neither files nor directories.
bool VisibleStat(const EntryRef& entry, const std::string& root, struct stat& st) {
  // The link must not be followed yet, or one leading out of the drive would look like an ordinary
  // file.
  if (::fstatat(entry.dirFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode) && !LinkTargetStat(entry, root, st)) return false;
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// VisibleStat's verdict with the kind a directory entry states: a stat only for links and
// for file systems that do not say.
bool VisibleKind(const EntryRef& entry, unsigned char type, const std::string& root,
                 bool& directory) {
  struct stat st {};
  switch (type) {
    case DT_DIR:
      directory = true;
      return true;
    case DT_REG:
      directory = false;
      return true;
    // The file system gave no kind, so the entry may be anything, a link included; VisibleStat
    // sorts that out.
    case DT_UNKNOWN:
      if (!VisibleStat(entry, root, st)) return false;
      break;
    case DT_LNK:
      if (!LinkTargetStat(entry, root, st)) return false;
      break;
    default:
      return false;
  }
  // Needed for links: LinkTargetStat checks where the target lies, not its kind, so a link to a
  // pipe inside the drive gets this far.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  directory = S_ISDIR(st.st_mode);
  return true;
}

// Looks at the owner's write bit alone, not at whether this process could write. Directories are
// never reported read-only, and every other entry carries the archive bit.
uint8_t AttributesOf(const std::string& name, const struct stat& st) {
  uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= ATTR_DIRECTORY;
  } else {
    attributes |= ATTR_ARCHIVE;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= ATTR_READONLY;
  }
  if (!name.empty() && name.front() == '.') attributes |= ATTR_HIDDEN;
  return attributes;
}

std::string LastName(const Resolved& resolved) {
  const size_t slash = resolved.entry.find_last_of('/');
  return slash == std::string::npos ? resolved.entry : resolved.entry.substr(slash + 1);
}

// An existing path's canonical facts; false when it does not exist for DOS.
bool StatPath(const std::string& path, Resolved& resolved, struct stat& st) {
  auto r = Resolve(path);
  if (!r || !r->exists) return false;
  // Filled in before the stat, so `resolved` may have changed even when the result is false.
  resolved = std::move(*r);
  if (::stat(resolved.host.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// --- wildcard matching ---

// One part (name or extension) against its pattern, position by position as DOS compares the
// blank-padded fields: "?" takes any character or the padding past the end, "*" takes the rest.
bool MatchPart(std::string_view text, std::string_view pattern) {
  for (size_t i = 0;; ++i) {
    if (i == pattern.size()) return i >= text.size();
    const char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    // The length test must come first: it fails a literal that stands past the end of the text and
    // keeps text[i] in range.
    if (i >= text.size() || text::UpperAscii(text[i]) != text::UpperAscii(p)) return false;
  }
}

// Splits at the last dot, so "a.tar.gz" gives "a.tar" and "gz". A leading dot starts no extension:
// ".profile" is all base.
void SplitName(std::string_view name, std::string_view& base, std::string_view& ext) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

// Both parts must match. A pattern without a dot has an empty extension, which fits only names
// that have none: "*" finds README but not README.TXT, while "*.*" finds both.
bool detail::MatchPattern(std::string_view name, std::string_view pattern) {
  std::string_view nameBase, nameExt, patternBase, patternExt;
  SplitName(name, nameBase, nameExt);
  const size_t dot = pattern.find_last_of('.');
  if (dot == std::string_view::npos) {
    patternBase = pattern;
  } else {
    patternBase = pattern.substr(0, dot);
    patternExt = pattern.substr(dot + 1);
  }
  return MatchPart(nameBase, patternBase) && MatchPart(nameExt, patternExt);
}

// --- directory search ---

namespace {

struct RawEntry {
  std::string name;
  // Sort key worked out once per entry, so that the comparisons need not fold names again.
  std::string folded;
  // Used by ListDirectory only; the directory search stores 0 here and stats each match.
  unsigned char type;  // d_type
};

// Host directories have no stable order of their own; name order keeps runs repeatable.
void SortDosOrder(std::vector<RawEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const RawEntry& a, const RawEntry& b) {
    // Two host names may differ only in case; comparing the exact names then settles their order,
    // which std::sort alone would leave open.
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
}

}  // namespace

// The complete result of a search, collected by First. Next only hands it out, so files made or
// deleted during the walk do not disturb it.
struct FindHandle::State {
  std::vector<FindData> found;
  size_t next = 0;
};

// Defaulted below the definition of State, because destroying the owned State needs the complete
// type.
FindHandle::FindHandle() = default;
FindHandle::~FindHandle() = default;
FindHandle::FindHandle(FindHandle&&) noexcept = default;
FindHandle& FindHandle::operator=(FindHandle&&) noexcept = default;

// Collects all matches and then returns the first through Next. The old results are dropped before
// anything is checked, so after a failed First, Next finds nothing either.
bool FindHandle::First(const std::string& pattern, uint8_t attributeMask, FindData& out) {
  state_ = std::make_unique<State>();
  // The last component is the pattern; everything before it names the directory.
  std::string directory;
  std::string last;
  const size_t backslash = pattern.find_last_of('\\');
  if (backslash != std::string::npos) {
    // The backslash stays with the directory: "C:\*.*" must search "C:\", the root, and not "C:",
    // which in DOS means the drive's current directory.
    directory = pattern.substr(0, backslash + 1);
    last = pattern.substr(backslash + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    // "C:*.TXT" splits into "C:" and "*.TXT".
    directory = pattern.substr(0, 2);
    last = pattern.substr(2);
  } else {
    directory = ".";
    last = pattern;
  }
  while (!last.empty() && last.back() == '.' && !HasWildcard(last)) last.pop_back();
  // Reached with an empty name when the pattern ends in a backslash or its last part was nothing
  // but dots.
  if (last.empty() || last == "." || last == "..") return false;
  for (unsigned char c : last)
    if (ForbiddenInPath(c) && c != '*' && c != '?') return false;
  // A volume label search finds nothing: the host's drives have none.
  if (attributeMask == ATTR_VOLUME) return false;

  const auto dir = Resolve(directory);
  if (!dir || !dir->exists) return false;
  const Drive* drive = FindDrive(dir->drive);
  if (drive == nullptr) return false;

  // Only these three bits widen a search. Plain files are found whatever the mask, and the
  // read-only and archive bits in it have no effect.
  const uint8_t wanted =
      static_cast<uint8_t>(attributeMask & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY));
  // Shared by both branches below: adds the entry to the results if DOS may see it and the mask
  // admits it.
  auto consider = [&](int dirFd, const std::string& name) {
    struct stat st {};
    const std::string host = dir->host + (dir->host == "/" ? "" : "/") + name;
    // With AT_FDCWD the name must be the full host path; with an open directory the bare name is
    // enough.
    if (!VisibleStat({dirFd, dirFd == AT_FDCWD ? host.c_str() : name.c_str(), host}, drive->root,
                     st))
      return;
    FindData data;
    data.name = name;
    data.attributes = AttributesOf(name, st);
    const uint8_t special =
        static_cast<uint8_t>(data.attributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY));
    // Each special attribute of the entry must have been asked for: a hidden directory is left out
    // when the mask holds ATTR_DIRECTORY but not ATTR_HIDDEN.
    if ((special & ~wanted) != 0) return;
    ToDosWords(st.st_mtim.tv_sec, data.date, data.time);
    // DOS sizes have 32 bits, so a file of 4 GB or more is reported as 0xFFFFFFFF instead of
    // wrapping to a small number.
    data.size = S_ISDIR(st.st_mode)       ? 0
                : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu
                                          : static_cast<uint32_t>(st.st_size);
    state_->found.push_back(std::move(data));
  };

  if (!HasWildcard(last)) {
    // The result carries the name LookupName returns, not the one in the pattern.
    if (const auto name = LookupName(dir->host, last)) consider(AT_FDCWD, *name);
  } else {
    DIR* handle = ::opendir(dir->host.c_str());
    if (handle == nullptr) return false;
    std::vector<RawEntry> entries;
    while (struct dirent* entry = ::readdir(handle)) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (MatchPattern(name, last)) entries.push_back({std::string(name), Folded(name), 0});
    }
    SortDosOrder(entries);
    // The entries are examined relative to the open directory, so the handle may be closed only
    // after this loop.
    for (const RawEntry& entry : entries) consider(::dirfd(handle), entry.name);
    ::closedir(handle);
  }
  // False when nothing matched, so a true result means that `out` is filled.
  return Next(out);
}

// Lists hidden entries as well, in the same order as a search. `entries` is cleared first and
// stays empty on failure.
bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries) {
  entries.clear();
  const auto dir = Resolve(directory);
  if (!dir || !dir->exists) return false;
  const Drive* drive = FindDrive(dir->drive);
  if (drive == nullptr) return false;
  DIR* handle = ::opendir(dir->host.c_str());
  if (handle == nullptr) return false;
  std::vector<RawEntry> raw;
  while (struct dirent* entry = ::readdir(handle)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // readdir may reuse its entry on the next call, so the name is copied here.
    raw.push_back({std::string(name), Folded(name), entry->d_type});
  }
  SortDosOrder(raw);
  entries.reserve(raw.size());
  // One buffer serves all entries: the directory's prefix stays and the name behind it is
  // exchanged. For plain files and directories it may hold an earlier name, which VisibleKind does
  // not read for those kinds.
  std::string host = dir->host == "/" ? "/" : dir->host + "/";
  const size_t base = host.size();
  for (RawEntry& entry : raw) {
    bool isDirectory = false;
    if (entry.type != DT_DIR && entry.type != DT_REG) {
      host.resize(base);
      host += entry.name;
    }
    if (!VisibleKind({::dirfd(handle), entry.name.c_str(), host}, entry.type, drive->root,
                     isDirectory))
      continue;
    // The name may be moved out only now, as VisibleKind reads it through a pointer.
    entries.push_back({std::move(entry.name), isDirectory});
  }
  ::closedir(handle);
  return true;
}

bool FindHandle::Next(FindData& out) {
  // There is no state before the first search or after a move; that counts as the end of the
  // results. `out` is left alone then.
  if (!state_ || state_->next >= state_->found.size()) return false;
  out = state_->found[state_->next++];
  return true;
}

// --- stamps, attributes, directories ---

bool GetFileStamp(const std::string& path, uint16_t& date, uint16_t& time) {
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return false;
  ToDosWords(st.st_mtim.tv_sec, date, time);
  return true;
}

bool SetFileStamp(const std::string& path, uint16_t date, uint16_t time) {
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return false;
  const time_t when = FromDosWords(date, time);
  // -1 is mktime's error value. It would also be the last second before 1970, but DOS dates lie
  // too late to produce that.
  if (when == static_cast<time_t>(-1)) return false;
  // The first element is the access time, which is left as it is; only the modification time is
  // set.
  struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return ::utimensat(AT_FDCWD, resolved.host.c_str(), times, 0) == 0;
}

bool GetAttributes(const std::string& path, uint8_t& attributes) {
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return false;
  attributes = AttributesOf(LastName(resolved), st);
  return true;
}

// Only the read-only bit has an effect. Hidden follows from the name, and the other bits are
// accepted without a change.
bool SetAttributes(const std::string& path, uint8_t attributes) {
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return false;
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  if (attributes & ATTR_READONLY) {
    // Setting read-only takes write permission from everybody, but clearing it returns only the
    // owner's: 0664 becomes 0444 and then 0644.
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else {
    mode |= S_IWUSR;
  }
  // Without a change chmod is not called, so the request also succeeds on a file that belongs to
  // another user.
  if (mode == (st.st_mode & 07777)) return true;
  return ::chmod(resolved.host.c_str(), mode) == 0;
}

bool MakeDirectory(const std::string& path) {
  const auto resolved = Resolve(path);
  if (!resolved || resolved->exists || !resolved->parentExists) return false;
  if (::mkdir(resolved->host.c_str(), 0777) != 0) return false;
  // Each function here that adds, removes or renames a directory entry tells ForgetDirectory about
  // the parent once the change has succeeded; a new one must do so too.
  ForgetDirectory(ParentOf(resolved->host));
  return true;
}

bool RemoveDirectory(const std::string& path) {
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->exists) return false;
  const Drive* drive = FindDrive(resolved->drive);
  if (drive == nullptr || resolved->host == drive->root) return false;
  struct stat st {};
  // lstat does not follow links, so an entry that is itself a link is refused even when it leads
  // to a directory.
  if (::lstat(resolved->entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::rmdir(resolved->entry.c_str()) != 0) return false;
  ForgetDirectory(ParentOf(resolved->entry));
  ForgetDirectory(resolved->entry);
  return true;
}

bool DeleteFile(const std::string& path) {
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st) || !S_ISREG(st.st_mode)) return false;
  // unlink asks for write permission on the directory, not on the file, so without this test a
  // read-only file would be deleted.
  if ((st.st_mode & S_IWUSR) == 0) return false;  // read-only: access denied, as under DOS
  if (::unlink(resolved.entry.c_str()) != 0) return false;
  ForgetDirectory(ParentOf(resolved.entry));
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  Resolved source;
  struct stat st {};
  if (!StatPath(from, source, st)) return false;
  const auto target = Resolve(to);
  // DOS renames within one drive only and never over an existing name; a name that differs
  // only in case is the same name, which a rename may respell.
  if (!target || target->drive != source.drive || !target->parentExists) return false;
  // An existing target is allowed only when it is the source itself, which is the change of case.
  if (target->exists && target->entry != source.entry) return false;
  std::string destination = target->host;
  if (target->exists) {
    const size_t cut = target->dosText.find_last_of('\\');
    // The target was found under its present spelling, so the new one comes from the last part of
    // the DOS path: renaming README.TXT to Readme.txt must end in "Readme.txt".
    destination = ParentOf(target->entry) + "/" + target->dosText.substr(cut + 1);
  }
  // RENAME_NOREPLACE has the kernel refuse an existing destination in the same step as the rename.
  // It is left out for a change of case, where a host file system that ignores case would find the
  // destination taken.
  if (::renameat2(AT_FDCWD, source.entry.c_str(), AT_FDCWD, destination.c_str(),
                  target->exists ? 0 : RENAME_NOREPLACE) != 0) {
    // EINVAL is the answer of a file system that does not support the flag; any other error is
    // final.
    if (errno != EINVAL || target->exists) return false;
    // A file system without the no-replace flag: the check above stands in for it.
    struct stat other {};
    if (::lstat(destination.c_str(), &other) == 0) return false;
    if (::rename(source.entry.c_str(), destination.c_str()) != 0) return false;
  }
  ForgetDirectory(ParentOf(source.entry));
  ForgetDirectory(ParentOf(destination));
  return true;
}

bool Exists(const std::string& path) {
  Resolved resolved;
  struct stat st {};
  return StatPath(path, resolved, st);
}

// --- streams ---

namespace {

// A file descriptor with one buffer that serves either reading or writing at a time.
class HostStream final : public lh::Stream {
 public:
  // Takes over the descriptor. `position` is where the stream counts from and must be the offset
  // at which the next read or write takes place.
  HostStream(int fd, int driveIndex, int64_t position)
      : fd_(fd), drive_(driveIndex), position_(position), buffer_(new uint8_t[kStreamBuffer]) {}
  // The result of this close is lost, so a writer that must know whether its data arrived calls
  // close itself.
  ~HostStream() override { close(); }

  size_t read(void* out, size_t n) override {
    // Pending writes share the buffer and belong before the position being read, so they go out
    // first.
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
      // 0 is the end of the file and a negative count an error. Both give a short result; failed()
      // tells them apart.
      if (got <= 0) break;
      readPos_ = 0;
      readEnd_ = static_cast<size_t>(got);
    }
    return done;
  }

  // Bytes counted as written may still be in the buffer, so an error can show up only at a later
  // call or at close. Once the stream has failed, further writes are refused.
  size_t write(const void* in, size_t n) override {
    if (fd_ < 0 || failed_) {
      failed_ = true;
      return 0;
    }
    // The descriptor is ahead of the reader by the unread bytes. After 10 bytes read from a full
    // buffer it must go back 65526, or the write would land too far on.
    DropReadBuffer();
    const size_t allowed = static_cast<size_t>(TakeBytes(drive_, n));
    const auto* source = static_cast<const uint8_t*>(in);
    size_t done = 0;
    while (done < allowed) {
      // Only an empty buffer may be bypassed, or the new bytes would overtake older ones. With
      // 1000 bytes waiting, a write of 100000 first adds 64536 to fill and flush the buffer, and
      // the remaining 35464 are buffered.
      if (writeLen_ == 0 && allowed - done >= kStreamBuffer) {
        if (!WriteAll(source + done, allowed - done)) break;
        done = allowed;
        break;
      }
      const size_t take = std::min(allowed - done, kStreamBuffer - writeLen_);
      std::memcpy(buffer_.get() + writeLen_, source + done, take);
      writeLen_ += take;
      done += take;
      // A full buffer is flushed at once, so there is room at the start of each round; otherwise
      // `take` would be 0 and the loop would not end.
      if (writeLen_ == kStreamBuffer && !FlushWrites()) break;
    }
    if (done < n) failed_ = true;  // the drive is full
    return done;
  }

  bool seek(int64_t offset, Origin origin) override {
    if (fd_ < 0 || !FlushWrites()) return false;
    int64_t target = offset;
    if (origin == Origin::current) target = tell() + offset;
    if (origin == Origin::end) {
      // The flush above has already run, so the size includes everything written through this
      // stream.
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

  int64_t tell() override {
    // The descriptor lags behind by the bytes waiting to be written, or is ahead by those read but
    // not yet taken: at 65536 with 65526 unread, the position is 10.
    if (writeLen_ > 0) return position_ + static_cast<int64_t>(writeLen_);
    return position_ - static_cast<int64_t>(readEnd_ - readPos_);
  }

  bool failed() const override { return failed_; }

  bool close() override {
    // A repeated close does nothing and gives the same verdict as the first.
    if (fd_ < 0) return !failed_;
    // Its result can be ignored because a failed write sets failed_, which is returned below.
    FlushWrites();
    if (::close(fd_) != 0) failed_ = true;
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

  // write may accept only a part, so it is repeated for the rest. A count of 0 is treated as a
  // failure, which keeps the loop from running forever.
  bool WriteAll(const uint8_t* source, size_t n) {
    while (n > 0) {
      const ssize_t put = ::write(fd_, source, n);
      if (put < 0 && errno == EINTR) continue;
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
    // Reset before writing, so bytes whose flush failed are not written a second time by a later
    // call or by close.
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
  // The bytes from readPos_ up to readEnd_ are read but not yet taken.
  size_t readPos_ = 0, readEnd_ = 0;
  // Above 0 only while the read positions are both 0, since write drops the read buffer first and
  // read flushes first.
  size_t writeLen_ = 0;
  // Stays set once set; it covers reads, writes and the closing of the descriptor.
  bool failed_ = false;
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
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->parentExists) return nullptr;
  struct stat st {};
  if (resolved->exists) {
    if (::stat(resolved->host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // Checked by the mode bit because the kernel would let a privileged user open the file
    // regardless.
    if (mode != OpenMode::read && (st.st_mode & S_IWUSR) == 0) return nullptr;
  } else if (mode == OpenMode::read || mode == OpenMode::readWrite) {
    return nullptr;
  }
  // O_NONBLOCK keeps open from waiting if the name has become a pipe since the stat above, and
  // O_NOFOLLOW refuses a link in the last place.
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
  // Repeats the check on the file actually opened, as the name may have changed hands since. For a
  // new file this is also the first time `st` is filled.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!resolved->exists) ForgetDirectory(ParentOf(resolved->host));
  int64_t position = 0;
  // O_APPEND sends each write to the end of the file, so the stream's count must start at its size
  // for tell to be right.
  if (mode == OpenMode::append) position = st.st_size;
  return std::make_unique<HostStream>(fd, resolved->drive, position);
}

lh::FileServices& CodecFileServices() {
  static DriveFileServices services;
  return services;
}

}  // namespace dos

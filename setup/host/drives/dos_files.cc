// Files on the DOS drives: directory search, stamps, attributes and directories.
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

#include "hostio/host_paths.h"
#include "hostio/local_time.h"
#include "setup/host/drives/dos_internal.h"
#include "setup/host/drives/image.h"

namespace dos {

using namespace detail;

namespace {

void ToDosWords(time_t when, uint16_t& date, uint16_t& time) {
  const lh::DosStamp stamp = hostio::dosStampOf(when);
  date = stamp.date;
  time = stamp.time;
}

// --- entries and attributes ---

// An entry of directory `dirFd` as DOS may see it. `name` is relative to the directory (or a
// full host path with AT_FDCWD); `host` is its full host path, needed only for a link.
struct EntryRef {
  int dirFd;
  const char* name;
  const std::string& host;
};

// The target of a link, when it leads to a file or directory inside the drive.
bool LinkTargetStat(const EntryRef& entry, const std::string& root, struct stat& st) {
  const std::string real = hostio::realPath(entry.host);
  return !real.empty() && Within(real, root) && ::fstatat(entry.dirFd, entry.name, &st, 0) == 0;
}

// stat of an entry that DOS may see; false for links out of the drive, dangling links and
// entries that are neither files nor directories.
bool VisibleStat(const EntryRef& entry, const std::string& root, struct stat& st) {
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
    case DT_UNKNOWN:
      if (!VisibleStat(entry, root, st)) return false;
      break;
    case DT_LNK:
      if (!LinkTargetStat(entry, root, st)) return false;
      break;
    default:
      return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  directory = S_ISDIR(st.st_mode);
  return true;
}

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

// --- wildcard matching ---

// One part (name or extension) against its pattern, position by position as DOS compares the
// blank-padded fields: "?" takes any character or the padding past the end, "*" takes the rest.
bool MatchPart(std::string_view text, std::string_view pattern) {
  for (size_t i = 0;; ++i) {
    if (i == pattern.size()) return i >= text.size();
    const char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= text.size() || text::UpperAscii(text[i]) != text::UpperAscii(p)) return false;
  }
}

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

std::string detail::ParentOf(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

bool detail::StatPath(const std::string& path, Resolved& resolved, struct stat& st) {
  auto r = Resolve(path);
  if (!r || !r->exists) return false;
  resolved = std::move(*r);
  if (::stat(resolved.host.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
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
  std::string folded;
  unsigned char type;  // d_type
};

// Host directories have no stable order of their own; name order keeps runs repeatable.
void SortDosOrder(std::vector<RawEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const RawEntry& a, const RawEntry& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
}

}  // namespace

struct FindHandle::State {
  std::vector<FindData> found;
  size_t next = 0;
};

FindHandle::FindHandle() = default;
FindHandle::~FindHandle() = default;
FindHandle::FindHandle(FindHandle&&) noexcept = default;
FindHandle& FindHandle::operator=(FindHandle&&) noexcept = default;

bool FindHandle::First(const std::string& pattern, uint8_t attributeMask, FindData& out) {
  state_ = std::make_unique<State>();
  // The last component is the pattern; everything before it names the directory.
  std::string directory;
  std::string last;
  const size_t backslash = pattern.find_last_of('\\');
  if (backslash != std::string::npos) {
    directory = pattern.substr(0, backslash + 1);
    last = pattern.substr(backslash + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    directory = pattern.substr(0, 2);
    last = pattern.substr(2);
  } else {
    directory = ".";
    last = pattern;
  }
  while (!last.empty() && last.back() == '.' && !HasWildcard(last)) last.pop_back();
  if (last.empty() || last == "." || last == "..") return false;
  for (unsigned char c : last)
    if (ForbiddenInPath(c) && c != '*' && c != '?') return false;
  // A volume label search finds nothing: the host's drives have none.
  if (attributeMask == ATTR_VOLUME) return false;

  const uint8_t wanted =
      static_cast<uint8_t>(attributeMask & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY));
  if (OnImage(directory)) return ImageFind(directory, last, wanted, state_->found) && Next(out);
  const auto dir = Resolve(directory);
  if (!dir || !dir->exists) return false;
  const Drive* drive = FindDrive(dir->drive);
  if (drive == nullptr) return false;
  auto consider = [&](int dirFd, const std::string& name) {
    struct stat st {};
    const std::string host = dir->host + (dir->host == "/" ? "" : "/") + name;
    if (!VisibleStat({dirFd, dirFd == AT_FDCWD ? host.c_str() : name.c_str(), host}, drive->root,
                     st))
      return;
    FindData data;
    const auto dosName = DosNameOf(name);
    if (!dosName) return;
    data.name = *dosName;
    data.attributes = AttributesOf(name, st);
    const uint8_t special =
        static_cast<uint8_t>(data.attributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY));
    if ((special & ~wanted) != 0) return;
    ToDosWords(st.st_mtim.tv_sec, data.date, data.time);
    data.size = S_ISDIR(st.st_mode)       ? 0
                : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu
                                          : static_cast<uint32_t>(st.st_size);
    state_->found.push_back(std::move(data));
  };

  if (!HasWildcard(last)) {
    if (const auto name = LookupName(dir->host, last)) consider(AT_FDCWD, *name);
  } else {
    DIR* handle = ::opendir(dir->host.c_str());
    if (handle == nullptr) return false;
    std::vector<RawEntry> entries;
    while (struct dirent* entry = ::readdir(handle)) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      const auto dosName = DosNameOf(name);
      if (dosName && MatchesPattern(*dosName, last))
        entries.push_back({std::string(name), Folded(*dosName), 0});
    }
    SortDosOrder(entries);
    for (const RawEntry& entry : entries) consider(::dirfd(handle), entry.name);
    ::closedir(handle);
  }
  return Next(out);
}

namespace {

bool ListDirectoryOf(const std::string& directory, std::vector<DirEntry>& entries,
                     std::optional<FileId>* identity) {
  entries.clear();
  if (OnImage(directory)) return ImageList(directory, entries, identity);
  // One open resolves and reads the directory, and its descriptor tells the identity: a walk
  // pays no second resolution per directory.
  int fd = -1;
  const auto dir = ResolveAndOpen(directory, O_RDONLY | O_DIRECTORY, fd);
  const Drive* drive = dir ? FindDrive(dir->drive) : nullptr;
  if (fd < 0 || drive == nullptr) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (identity != nullptr) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return false;
    }
    *identity = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  std::vector<RawEntry> raw;
  alignas(struct dirent64) char buffer[32 * 1024];
  ssize_t got;
  while ((got = ::getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      raw.push_back({std::string(name), HostFolded(name), entry->d_type});
    }
  }
  if (got < 0) {
    ::close(fd);
    return false;
  }
  SortDosOrder(raw);
  entries.reserve(raw.size());
  std::string host = dir->host == "/" ? "/" : dir->host + "/";
  const size_t base = host.size();
  for (RawEntry& entry : raw) {
    bool isDirectory = false;
    if (entry.type != DT_DIR && entry.type != DT_REG) {
      host.resize(base);
      host += entry.name;
    }
    if (!VisibleKind({fd, entry.name.c_str(), host}, entry.type, drive->root, isDirectory))
      continue;
    const auto dosName = DosNameOf(entry.name);
    if (!dosName) continue;  // a host name DOS cannot see
    entries.push_back({*dosName, isDirectory});
  }
  ::close(fd);
  return true;
}

}  // namespace

bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries) {
  return ListDirectoryOf(directory, entries, nullptr);
}

bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries,
                   std::optional<FileId>& identity) {
  identity.reset();
  return ListDirectoryOf(directory, entries, &identity);
}

bool FindHandle::Next(FindData& out) {
  if (!state_ || state_->next >= state_->found.size()) return false;
  out = state_->found[state_->next++];
  return true;
}

// --- stamps, attributes, directories ---

bool GetFileStamp(const std::string& path, uint16_t& date, uint16_t& time) {
  if (ImageFacts facts; OnImage(path)) {
    if (!ImageStat(path, facts)) return false;
    date = facts.date;
    time = facts.time;
    return true;
  }
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return false;
  ToDosWords(st.st_mtim.tv_sec, date, time);
  return true;
}

namespace {
bool (*heldDeletion)(const std::string&) = nullptr;
bool held = false;
}  // namespace

void HoldWrites(bool (*deletion)(const std::string& path)) {
  held = true;
  heldDeletion = deletion;
}
void ReleaseWrites() {
  held = false;
  heldDeletion = nullptr;
}
bool WritesHeld() {
  return held;
}

bool SetFileStamp(const std::string& path, uint16_t date, uint16_t time) {
  if (held) return false;
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return false;
  const auto when = static_cast<time_t>(hostio::unixSecondsOf({date, time}));
  if (when == static_cast<time_t>(-1)) return false;
  struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return ::utimensat(AT_FDCWD, resolved.host.c_str(), times, 0) == 0;
}

bool GetAttributes(const std::string& path, uint8_t& attributes) {
  if (ImageFacts facts; OnImage(path)) {
    if (!ImageStat(path, facts)) return false;
    attributes = facts.attributes;
    return true;
  }
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return false;
  attributes = AttributesOf(LastName(resolved), st);
  return true;
}

bool SetAttributes(const std::string& path, uint8_t attributes) {
  if (held) return false;
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return false;
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  if (attributes & ATTR_READONLY) {
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else {
    mode |= S_IWUSR;
  }
  if (mode == (st.st_mode & 07777)) return true;
  return ::chmod(resolved.host.c_str(), mode) == 0;
}

bool MakeDirectory(const std::string& path) {
  if (held) return false;
  const auto resolved = Resolve(path);
  if (!resolved || resolved->exists || !resolved->parentExists) return false;
  if (::mkdir(resolved->host.c_str(), 0777) != 0) return false;
  ForgetDirectory(ParentOf(resolved->host));
  return true;
}

bool RemoveDirectory(const std::string& path) {
  if (held) return false;
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->exists) return false;
  const Drive* drive = FindDrive(resolved->drive);
  if (drive == nullptr || resolved->host == drive->root) return false;
  struct stat st {};
  if (::lstat(resolved->entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::rmdir(resolved->entry.c_str()) != 0) return false;
  ForgetDirectory(ParentOf(resolved->entry));
  ForgetDirectory(resolved->entry);
  return true;
}

bool DeleteFile(const std::string& path) {
  if (held) return heldDeletion != nullptr && heldDeletion(path);
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st) || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & S_IWUSR) == 0) return false;  // read-only: access denied, as under DOS
  if (::unlink(resolved.entry.c_str()) != 0) return false;
  ForgetDirectory(ParentOf(resolved.entry));
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (held) return false;
  Resolved source;
  struct stat st {};
  if (!StatPath(from, source, st)) return false;
  const auto target = Resolve(to);
  // DOS renames within one drive only and never over an existing name; a name that differs
  // only in case is the same name, which a rename may respell.
  if (!target || target->drive != source.drive || !target->parentExists) return false;
  if (target->exists && target->entry != source.entry) return false;
  std::string destination = target->host;
  if (target->exists) {
    const size_t cut = target->dosText.find_last_of('\\');
    destination = ParentOf(target->entry) + "/" + target->dosText.substr(cut + 1);
  }
  if (::renameat2(AT_FDCWD, source.entry.c_str(), AT_FDCWD, destination.c_str(),
                  target->exists ? 0 : RENAME_NOREPLACE) != 0) {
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

std::optional<FileId> IdentityOf(const std::string& path) {
  if (OnImage(path)) return ImageIdentity(path);
  Resolved resolved;
  struct stat st {};
  if (!StatPath(path, resolved, st)) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool SameFile(const std::string& a, const std::string& b) {
  const auto first = IdentityOf(a);
  return first && first == IdentityOf(b);
}

bool Exists(const std::string& path) {
  if (ImageFacts facts; OnImage(path)) return ImageStat(path, facts);
  Resolved resolved;
  struct stat st {};
  return StatPath(path, resolved, st);
}

}  // namespace dos

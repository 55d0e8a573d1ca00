// Drive letters over host folders, and DOS paths resolved onto them.
//
// Resolution is the one gate between a DOS path and the host. It works in two steps:
//   1. The DOS text is taken apart lexically. "." and empty components vanish, ".." removes
//      the component before it and stops at the root, and a trailing dot is dropped as DOS
//      drops it (README. is README). A path with a byte that DOS never allows in a name and
//      that could mean something to the host ("/", ":", "*", "?", quotes, control bytes, NUL)
//      is refused whole, so no DOS text can act as a host separator.
//   2. A path whose every component exists under its exact name, none of them a symbolic
//      link, is confirmed by one open that refuses links anywhere on the way: that is what
//      the component-wise lookup would give for it, at the cost of one call instead of one
//      per component. Otherwise the components are looked up from the drive's canonical
//      folder one at a time: an exact-case lstat first, then a case-blind scan of the
//      directory. A symbolic link is followed only when its canonical target
//      still lies inside the drive's folder; otherwise the whole path is refused. The host
//      path handed back is made of canonical directories, so later calls on it do not walk
//      through links again.
// The first component that does not exist ends the lookup; it and the rest are used as
// written, which is how new names are created in the case the program wrote them.
//
// The directory scans are cached per directory and kept current by the kernel's change events
// on local file systems, elsewhere by the directory's inode and modification time (see the
// listing cache below): a stale listing never hides a name.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

#include "hostio/host_paths.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos_internal.h"
#include "setup/host/drives/file_identity.h"

namespace dos {

namespace detail {
namespace {

constexpr size_t kMaxDosPath = 259;

struct DriveTable {
  std::vector<DriveSpec> specs;  // as installed, with the disk now in each drive
  std::array<std::optional<Drive>, 26> drives;
  DosPath current{2, {}};  // C:\ until the program sets one
};

DriveTable& Table() {
  static DriveTable table;
  return table;
}

std::string RealFolder(const std::string& hostPath) {
  if (hostPath.empty()) return {};
  std::string result = hostio::realPath(hostPath);
  if (result.empty()) return {};
  struct stat st {};
  if (::stat(result.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return result;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

bool ForbiddenInPath(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

namespace {

// --- directory listing cache ---
//
// A listing is kept current in one of two ways. On a local file system it is watched
// (inotify): the kernel queues the event of every change to the folder's names, whoever makes
// it, inside the system call that makes it, so reading the queue before each use applies every
// change completed before the lookup began; a folder being filled is read once, not once per
// file. Elsewhere (network and user-space file systems, whose changes from other machines no
// watch reports), or when no watch can be had, a listing is trusted only while the folder's
// inode and modification time are those of the scan and that time was already two seconds old
// when the scan began.

struct Listing {
  dos::FileIdentity identity;  // device and inode only, when watched
  int watch = -1;
  // Folded name -> every host name with that key, in byte order: the first is the one found.
  std::unordered_map<std::string, std::vector<std::string>> byFolded;

  void Add(std::string name) {
    auto& names = byFolded[HostFolded(name)];
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) names.insert(at, std::move(name));
  }
  void Remove(const std::string& name) {
    const auto it = byFolded.find(HostFolded(name));
    if (it == byFolded.end()) return;
    std::erase(it->second, name);
    if (it->second.empty()) byFolded.erase(it);
  }
};

// Local file systems, where every change to a folder goes through this kernel and its watches.
// Overlay counts: what its watches miss (a change made beneath it, in a layer itself) its own
// merged listings miss as well.
bool WatchesSeeEveryChange(int dirFd) {
  struct statfs fs {};
  if (::fstatfs(dirFd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

class ListingCache {
 public:
  ~ListingCache() { Clear(); }

  // The listing of `hostDir`, whose stat is `dirStat`, current as of now; null when the folder
  // cannot be read.
  const Listing* Get(const std::string& hostDir, const struct stat& dirStat) {
    Drain();
    if (const auto it = byDir_.find(hostDir); it != byDir_.end()) {
      const Listing& listing = it->second;
      const bool current = listing.watch >= 0 ? listing.identity.device == dirStat.st_dev &&
                                                    listing.identity.inode == dirStat.st_ino
                                              : listing.identity.Proves(dirStat);
      if (current) return &listing;
      Drop(hostDir);
    }
    if (byDir_.size() >= 512) Clear();
    Listing scanned;
    if (!Scan(hostDir, scanned)) return nullptr;
    if (scanned.watch >= 0) dirsOfWatch_[scanned.watch].push_back(hostDir);
    return &(byDir_[hostDir] = std::move(scanned));
  }

  // After this layer changed the folder: a watched listing has the change from its queue.
  void Forget(const std::string& hostDir) {
    const auto it = byDir_.find(hostDir);
    if (it != byDir_.end() && it->second.watch < 0) byDir_.erase(it);
  }

  void Watch(bool on) {
    Clear();
    watching_ = on;
  }

  void Clear() {
    byDir_.clear();
    dirsOfWatch_.clear();
    if (inotify_ >= 0) ::close(inotify_);  // and with it every watch
    inotify_ = -1;
  }

 private:
  bool Scan(const std::string& hostDir, Listing& listing) {
    const int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const struct timespec scanStart = dos::FileIdentity::Now();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return false;
    }
    // The watch goes on the inode the descriptor holds, before the names are read: a change
    // during the reading is in the queue as well, and applying it again changes nothing.
    if (watching_ && WatchesSeeEveryChange(fd) && (Drain(), Inotify() >= 0)) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      listing.watch = ::inotify_add_watch(inotify_, self.c_str(),
                                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      Unwatch(listing.watch);
      return false;
    }
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (auto& name : names) listing.byFolded[HostFolded(name)].push_back(std::move(name));
    if (listing.watch >= 0) {
      listing.identity.device = st.st_dev;
      listing.identity.inode = st.st_ino;
    } else {
      listing.identity.Take(st, scanStart);
    }
    return true;
  }

  int Inotify() {
    if (inotify_ < 0) inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return inotify_;
  }

  // Applies every queued event to the listings it concerns.
  void Drain() {
    if (inotify_ < 0 || dirsOfWatch_.empty()) return;
    alignas(struct inotify_event) char buffer[16 * 1024];
    while (true) {
      const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0 && errno != EAGAIN) Clear();  // the queue cannot be read: trust nothing
        return;
      }
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          Clear();  // events were lost
          return;
        }
        Apply(*event);
      }
    }
  }

  void Apply(const struct inotify_event& event) {
    const auto it = dirsOfWatch_.find(event.wd);
    if (it == dirsOfWatch_.end()) return;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
      // The folder is gone or elsewhere: its path is looked at afresh.
      for (const std::string& dir : it->second) byDir_.erase(dir);
      dirsOfWatch_.erase(it);
      if (!(event.mask & IN_IGNORED)) ::inotify_rm_watch(inotify_, event.wd);
      return;
    }
    if (event.len == 0) return;
    const std::string name(event.name);
    for (const std::string& dir : it->second) {
      const auto listing = byDir_.find(dir);
      if (listing == byDir_.end()) continue;
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) listing->second.Add(name);
      if (event.mask & (IN_DELETE | IN_MOVED_FROM)) listing->second.Remove(name);
    }
  }

  void Drop(const std::string& hostDir) {
    const auto it = byDir_.find(hostDir);
    if (it == byDir_.end()) return;
    const int watch = it->second.watch;
    byDir_.erase(it);
    if (watch < 0) return;
    auto& dirs = dirsOfWatch_[watch];
    std::erase(dirs, hostDir);
    if (dirs.empty()) {
      dirsOfWatch_.erase(watch);
      Unwatch(watch);
    }
  }

  void Unwatch(int watch) {
    if (watch >= 0 && !dirsOfWatch_.contains(watch)) ::inotify_rm_watch(inotify_, watch);
  }

  std::unordered_map<std::string, Listing> byDir_;
  // Watch -> the folders listed under it (one inode may be reached by two mounted paths).
  std::unordered_map<int, std::vector<std::string>> dirsOfWatch_;
  int inotify_ = -1;
  bool watching_ = true;
};

ListingCache& Listings() {
  static ListingCache listings;
  return listings;
}

}  // namespace

std::string Folded(std::string_view name) {
  return text::UpperAscii(std::string(name));
}

std::optional<std::string> DosNameOf(std::string_view hostName) {
  return platform::codepage::Utf8ToAnsi(hostName);
}

std::optional<std::string> HostNameOf(std::string_view dosName) {
  return platform::codepage::AnsiToUtf8(dosName);
}

std::string HostFolded(std::string_view hostName) {
  if (const auto dos = DosNameOf(hostName)) return Folded(*dos);
  return "\x01" + std::string(hostName);  // control characters are no part of a DOS name
}

bool Within(std::string_view path, std::string_view root) {
  if (root == "/") return !path.empty() && path.front() == '/';
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

Drive* FindDrive(int driveIndex) {
  if (driveIndex < 0 || driveIndex > 25) return nullptr;
  auto& slot = Table().drives[static_cast<size_t>(driveIndex)];
  return slot ? &*slot : nullptr;
}

uint64_t TakeBytes(int driveIndex, uint64_t n) {
  Drive* drive = FindDrive(driveIndex);
  if (drive == nullptr || !drive->limited) return n;
  const uint64_t taken = std::min(n, drive->remaining);
  drive->remaining -= taken;
  return taken;
}

std::string DosPath::Text() const {
  std::string text;
  text += static_cast<char>('A' + drive);
  text += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '\\';
    text += parts[i];
  }
  return text;
}

std::optional<DosPath> ParseDosPath(std::string_view path) {
  for (unsigned char c : path)
    if (ForbiddenInPath(c) && c != ':') return std::nullopt;

  const DriveTable& table = Table();
  DosPath result;
  std::string_view rest = path;
  bool driveGiven = false;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char letter = text::UpperAscii(rest[0]);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    result.drive = letter - 'A';
    rest.remove_prefix(2);
    driveGiven = true;
  } else {
    result.drive = table.current.drive;
  }
  if (rest.find(':') != std::string_view::npos) return std::nullopt;

  // A relative path continues the current directory when it is on the same drive.
  const bool absolute = !rest.empty() && rest.front() == '\\';
  if (!absolute && (!driveGiven || result.drive == table.current.drive))
    result.parts = table.current.parts;

  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!result.parts.empty()) result.parts.pop_back();
      continue;
    }
    while (!part.empty() && part.back() == '.') part.remove_suffix(1);
    if (part.empty()) return std::nullopt;  // "...": no name DOS could mean
    result.parts.emplace_back(part);
  }
  if (result.Text().size() > kMaxDosPath) return std::nullopt;
  return result;
}

namespace {

// `host` opened with `flags` when it exists and is reached without a symbolic link anywhere,
// the last component included; -1 otherwise, also where the kernel lacks the call (the caller
// then walks the components).
int OpenWithoutLinks(const std::string& host, int flags) {
  static bool unavailable = false;
  if (unavailable) return -1;
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);  // O_NOFOLLOW would open a last link
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, host.c_str(), &how, sizeof how);
  if (fd < 0) {
    if (errno == ENOSYS) unavailable = true;
    return -1;
  }
  return static_cast<int>(fd);
}

// LookupName that also hands back the lstat of the entry when its exact name found it, so that
// the caller need not ask again; st_mode is 0 when the name came from a scan.
std::optional<std::string> LookupEntry(const std::string& hostDir, const std::string& name,
                                       struct stat& st) {
  const auto hostName = HostNameOf(name);
  if (!hostName) return std::nullopt;
  if (::lstat(JoinHost(hostDir, *hostName).c_str(), &st) == 0) return *hostName;
  st.st_mode = 0;

  struct stat dirStat {};
  if (::stat(hostDir.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) return std::nullopt;
  const Listing* listing = Listings().Get(hostDir, dirStat);
  if (listing == nullptr) return std::nullopt;
  const auto found = listing->byFolded.find(Folded(name));
  if (found == listing->byFolded.end()) return std::nullopt;
  return found->second.front();
}

}  // namespace

std::optional<std::string> LookupName(const std::string& hostDir, const std::string& name) {
  struct stat st {};
  return LookupEntry(hostDir, name, st);
}

void ForgetDirectory(const std::string& hostDir) {
  Listings().Forget(hostDir);
}

void WatchListings(bool on) {
  Listings().Watch(on);
}

namespace {

// Resolve, with the path opened with `flags` when `fd` is given: where no link is on the way
// that open is the whole resolution.
std::optional<Resolved> ResolveOpening(std::string_view dosPath, int flags, int* fd) {
  const auto parsed = ParseDosPath(dosPath);
  if (!parsed) return std::nullopt;
  const Drive* drive = FindDrive(parsed->drive);
  if (drive == nullptr || drive->root.empty()) return std::nullopt;

  Resolved result;
  result.drive = parsed->drive;
  result.dosText = parsed->Text();
  std::string current = drive->root;
  if (!parsed->parts.empty()) {
    std::string direct = current;
    for (const std::string& part : parsed->parts) {
      // A name the code page cannot give the host is no name on any drive.
      const auto hostName = HostNameOf(part);
      if (!hostName) {
        platform::codepage::RefuseDosName(part);
        return std::nullopt;
      }
      direct = JoinHost(direct, *hostName);
    }
    if (const int opened = OpenWithoutLinks(direct, fd != nullptr ? flags : O_PATH); opened >= 0) {
      if (fd != nullptr) {
        *fd = opened;
      } else {
        ::close(opened);
      }
      result.exists = result.parentExists = true;
      result.entry = direct;
      result.host = std::move(direct);
      return result;
    }
  }
  bool exists = true;
  for (size_t i = 0; i < parsed->parts.size(); ++i) {
    const std::string& part = parsed->parts[i];
    if (!exists) {
      current = JoinHost(current, *HostNameOf(part));
      continue;
    }
    struct stat st {};
    const auto name = LookupEntry(current, part, st);
    if (!name) {
      exists = false;
      result.parentExists = i + 1 == parsed->parts.size();
      current = JoinHost(current, *HostNameOf(part));
      continue;
    }
    const std::string candidate = JoinHost(current, *name);
    if (st.st_mode == 0 && ::lstat(candidate.c_str(), &st) != 0) return std::nullopt;
    result.entry = candidate;
    if (S_ISLNK(st.st_mode)) {
      std::string target = hostio::realPath(candidate);
      if (target.empty()) return std::nullopt;  // dangling: it could be created anywhere
      if (!Within(target, drive->root)) return std::nullopt;
      current = std::move(target);
    } else {
      current = candidate;
    }
  }
  if (exists) result.parentExists = true;
  if (!exists || parsed->parts.empty()) result.entry = current;
  result.exists = exists;
  result.host = std::move(current);
  if (fd != nullptr && exists) *fd = ::open(result.host.c_str(), flags | O_CLOEXEC);
  return result;
}

}  // namespace

std::optional<Resolved> Resolve(std::string_view dosPath) {
  return ResolveOpening(dosPath, 0, nullptr);
}

std::optional<Resolved> ResolveAndOpen(std::string_view dosPath, int flags, int& fd) {
  fd = -1;
  return ResolveOpening(dosPath, flags, &fd);
}

}  // namespace detail

using namespace detail;

void SetDriveMap(std::vector<DriveSpec> drives) {
  DriveTable& table = Table();
  table.drives = {};
  table.specs.clear();
  Listings().Clear();
  for (DriveSpec& spec : drives) {
    spec.letter = text::UpperAscii(spec.letter);
    if (spec.letter < 'A' || spec.letter > 'Z') continue;
    Drive drive;
    drive.spec = spec;
    drive.root = RealFolder(spec.hostPath);
    drive.limited = spec.freeBytes.has_value();
    drive.remaining = spec.freeBytes.value_or(0);
    if (IsImageFile(spec.hostPath)) {
      drive.root.clear();
      drive.isImage = true;
      LoadImage(drive);
    }
    const auto index = static_cast<size_t>(spec.letter - 'A');
    if (table.drives[index]) {
      auto old = std::find_if(table.specs.begin(), table.specs.end(),
                              [&](const DriveSpec& s) { return s.letter == spec.letter; });
      if (old != table.specs.end()) table.specs.erase(old);
    }
    table.drives[index] = std::move(drive);
    table.specs.push_back(spec);
  }
  std::sort(table.specs.begin(), table.specs.end(),
            [](const DriveSpec& a, const DriveSpec& b) { return a.letter < b.letter; });
  table.current = DosPath{2, {}};
}

const std::vector<DriveSpec>& GetDriveMap() {
  return Table().specs;
}

int GetDriveType(int driveIndex) {
  const Drive* drive = FindDrive(driveIndex);
  if (drive == nullptr) return 0;
  switch (drive->spec.kind) {
    case DriveKind::removable:
      return 2;
    case DriveKind::fixed:
    case DriveKind::ramdisk:
      return 3;
    case DriveKind::remote:
    case DriveKind::cdrom:
      return 4;
  }
  return 0;
}

std::vector<int> CdromDrives() {
  std::vector<int> indices;
  for (int index = 0; index < 26; ++index)
    if (IsCdromDrive(index)) indices.push_back(index);
  return indices;
}

int CdromDriveCount() {
  return static_cast<int>(CdromDrives().size());
}

bool IsCdromDrive(int driveIndex) {
  const Drive* drive = FindDrive(driveIndex);
  return drive != nullptr && drive->spec.kind == DriveKind::cdrom;
}

bool ReadBootSector(int driveIndex, uint8_t sector[512]) {
  const Drive* drive = FindDrive(driveIndex);
  // CD-ROM and network drives take no absolute reads; an empty floppy drive is not ready.
  if (drive == nullptr || drive->spec.kind == DriveKind::cdrom ||
      drive->spec.kind == DriveKind::remote)
    return false;
  if (drive->isImage) return ImageBootSector(*drive, sector);
  if (drive->root.empty()) return false;
  std::memset(sector, 0, 512);
  static constexpr uint8_t kJump[3] = {0xEB, 0x3C, 0x90};
  std::memcpy(sector, kJump, sizeof kJump);
  std::memcpy(sector + 3, "TINSTALL", 8);
  const bool floppy = drive->spec.kind == DriveKind::removable;
  sector[11] = 0x00;  // 512 bytes per sector
  sector[12] = 0x02;
  sector[13] = floppy ? 1 : 8;                                  // sectors per cluster
  sector[14] = 1;                                               // reserved sectors
  sector[16] = drive->spec.kind == DriveKind::ramdisk ? 1 : 2;  // number of FATs
  sector[17] = floppy ? 224 : 0x00;                             // root entries
  sector[18] = floppy ? 0 : 0x02;
  sector[21] = floppy ? 0xF0 : 0xF8;  // media descriptor
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return true;
}

bool GetDiskFree(int driveIndex, DiskFree& out) {
  const Drive* drive = FindDrive(driveIndex);
  if (drive != nullptr && drive->isImage) {
    if (!drive->image) return false;
    out = {0, 1, 512};  // a write-protected disk takes nothing
    return true;
  }
  if (drive == nullptr || drive->root.empty()) return false;
  uint64_t bytes = 0;
  if (drive->limited) {
    bytes = drive->remaining;
  } else {
    struct statvfs vfs {};
    if (::statvfs(drive->root.c_str(), &vfs) != 0) return false;
    const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    bytes = static_cast<uint64_t>(vfs.f_bavail) > UINT64_MAX / std::max<uint64_t>(unit, 1)
                ? UINT64_MAX
                : static_cast<uint64_t>(vfs.f_bavail) * unit;
  }
  // The caller multiplies the three in 32 bits. A disk with more free bytes than that holds
  // reports exactly 0xFFFFFFFF, never a wrapped product that would look nearly full.
  if (bytes >= 0xFFFFFFFFull) {
    out = {0xFFFFFFFFu, 1, 1};
  } else if (bytes % 4096 == 0) {
    out = {static_cast<uint32_t>(bytes / 4096), 8, 512};
  } else if (bytes % 512 == 0) {
    out = {static_cast<uint32_t>(bytes / 512), 1, 512};
  } else {
    out = {static_cast<uint32_t>(bytes), 1, 1};
  }
  return true;
}

bool InsertDiskWithMarker(int driveIndex, const std::string& markerName) {
  Drive* drive = FindDrive(driveIndex);
  if (drive == nullptr || markerName.empty() || markerName.find('/') != std::string::npos)
    return false;
  if (drive->isImage) {
    if (!ImageInsert(*drive, markerName)) return false;
    for (DriveSpec& spec : Table().specs)
      if (spec.letter == drive->spec.letter) spec.hostPath = drive->spec.hostPath;
    if (Table().current.drive == driveIndex) Table().current.parts.clear();
    return true;
  }
  const auto holdsMarker = [&](const std::string& root) {
    if (root.empty()) return false;
    const auto name = LookupName(root, markerName);
    struct stat st {};
    return name && ::stat(JoinHost(root, *name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  if (holdsMarker(drive->root)) return true;
  for (const std::string& disk : drive->spec.disks) {
    const std::string root = RealFolder(disk);
    if (!holdsMarker(root)) continue;
    drive->spec.hostPath = disk;
    drive->root = root;
    for (DriveSpec& spec : Table().specs)
      if (spec.letter == drive->spec.letter) spec.hostPath = disk;
    if (Table().current.drive == driveIndex) Table().current.parts.clear();
    return true;
  }
  return false;
}

std::optional<std::string> ToHostPath(const std::string& dosPath) {
  auto resolved = Resolve(dosPath);
  if (!resolved) return std::nullopt;
  return std::move(resolved->host);
}

std::optional<std::string> FromHostPath(const std::string& hostPath) {
  if (hostPath.empty()) return std::nullopt;
  // A path that does not exist yet is placed by its deepest existing folder.
  std::string absolute = hostPath;
  if (absolute.front() != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return std::nullopt;
    absolute = JoinHost(cwd, absolute);
    std::free(cwd);
  }
  std::vector<std::string> tail;
  std::string existing = absolute;
  std::string real;
  while (true) {
    real = hostio::realPath(existing);
    if (!real.empty()) break;
    const size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string name = existing.substr(slash + 1);
    if (name == "..") return std::nullopt;  // cannot place a missing parent's parent
    if (!name.empty() && name != ".") tail.push_back(name);
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
  for (auto it = tail.rbegin(); it != tail.rend(); ++it) real = JoinHost(real, *it);

  // The innermost drive wins when folders overlap (a drive of "/" holds every other).
  const Drive* best = nullptr;
  for (const auto& drive : Table().drives)
    if (drive && !drive->root.empty() && Within(real, drive->root) &&
        (best == nullptr || drive->root.size() > best->root.size()))
      best = &*drive;
  if (best == nullptr) return std::nullopt;

  std::string dos;
  dos += best->spec.letter;
  dos += ":\\";
  std::string_view rest = std::string_view(real).substr(best->root == "/" ? 1 : best->root.size());
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const auto name = DosNameOf(rest);
  if (!name) return std::nullopt;
  for (char c : *name) dos += c == '/' ? '\\' : c;
  return dos;
}

bool SetCurrentDirectory(const std::string& path) {
  if (OnImage(path)) {
    auto current = ImageDirectory(path);
    if (!current) return false;
    for (std::string& part : current->parts) part = Folded(part);
    Table().current = std::move(*current);
    return true;
  }
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->exists) return false;
  struct stat st {};
  if (::stat(resolved->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // DOS keeps the current directory in capitals, whatever the caller wrote.
  DosPath current = *ParseDosPath(resolved->dosText);
  for (std::string& part : current.parts) part = Folded(part);
  Table().current = std::move(current);
  return true;
}

std::string GetCurrentDirectory() {
  return Table().current.Text();
}

}  // namespace dos

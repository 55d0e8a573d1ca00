/*
 * Feeds fuzz input to the drive layer as a disc, floppy, cue sheet or zip, then searches, looks
 * up, reads and tries to change what appears on the mapped drive. The public entries differ in how
 * the bytes reach a host path: an in-memory file for ISO and FAT, files in a scratch folder for
 * cue and zip. They then meet in the same walk, which maps one drive, recurses from its root and
 * clears the map. A non-empty verdict is a broken invariant, while input that is refused or cannot
 * be staged gives an empty one. The drive map and TMPDIR are process-wide, so these entries cannot
 * run concurrently.
 */
#include "image_entry.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz/scratch.h"
#include "setup/host/drives/dos.h"
#include "setup/host/drives/image.h"

namespace dos::fuzz {
namespace {

// Bounds that keep one input fast: the tree walk and the bytes read.
constexpr int kMaxEntries = 200;
// Tested before each chunk, so the total can pass 4194304 by up to one chunk less a byte.
constexpr uint64_t kMaxBytes = 4u << 20;

// Folds ASCII letters only; bytes above 0x7F stay as they are, so such names count as equal only
// when identical.
std::string Folded(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

// One instance is shared by the whole recursion, so the limits hold for the entire image and not
// per directory, and the first verdict stops further entries.
struct Walk {
  int entries = 0;
  uint64_t bytes = 0;
  fuzzing::Verdict verdict;
};

fuzzing::Verdict CheckFile(const std::string& path, const FindData& found, Walk& walk) {
  auto stream = Open(path, OpenMode::read);
  if (!stream) return {};  // a damaged file may not open
  if (Open(path, OpenMode::readWrite) || Open(path, OpenMode::writeTruncate))
    return "a file on an image opened for writing";
  // Once the byte budget is spent, later files are still opened and tested for writes, but nothing
  // is read and the size check passes on an empty string.
  std::string whole;
  char chunk[4096];
  while (walk.bytes < kMaxBytes) {
    const size_t got = stream->read(chunk, sizeof chunk);
    if (got > sizeof chunk) return "a read gave more than was asked";
    whole.append(chunk, got);
    walk.bytes += got;
    if (got < sizeof chunk) break;
  }
  // Fewer bytes than the entry's size are accepted, since a damaged image or the budget can end
  // the read early.
  if (whole.size() > found.size) return "a file gave more bytes than its size";
  if (stream->write("x", 1) != 0) return "a write to an image file succeeded";
  // The sequential read is the reference for the seek: a 5000-byte file arrives as 4096 and 904
  // bytes, then byte 2500 is read again and compared. A stream that has failed is left out, and a
  // re-read that yields nothing is tolerated.
  if (whole.size() > 1 && !stream->failed()) {
    const size_t middle = whole.size() / 2;
    if (!stream->seek(static_cast<int64_t>(middle), lh::Stream::Origin::begin))
      return "a seek inside a file failed";
    const size_t got = stream->read(chunk, 1);
    if (got == 1 && chunk[0] != whole[middle]) return "a read from an offset differs";
  }
  stream->close();
  return {};
}

void WalkDirectory(const std::string& directory, int depth, Walk& walk) {
  FindHandle find;
  FindData found;
  // The search is collected in full before any lookup or recursion. If it stops at the entry limit
  // the list may be cut short, so the comparison with the listing is skipped.
  std::vector<FindData> entries;
  for (bool more = find.First(directory + "*.*", ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY, found);
       more && walk.entries < kMaxEntries; more = find.Next(found), ++walk.entries)
    entries.push_back(found);
  std::vector<DirEntry> listed;
  if (ListDirectory(directory, listed) && listed.size() != entries.size() &&
      walk.entries < kMaxEntries)
    walk.verdict = "the listing and the search of a directory differ";
  std::set<std::string> seen;
  for (const FindData& entry : entries) {
    if (!walk.verdict.empty()) return;
    // Of names that differ only in case, as of host names, a lookup finds the first.
    if (!seen.insert(Folded(entry.name)).second) continue;
    const std::string path = directory + entry.name;
    uint16_t date = 0, time = 0;
    uint8_t attributes = 0;
    if (!Exists(path) || !GetFileStamp(path, date, time) || !GetAttributes(path, attributes)) {
      walk.verdict = "a found entry cannot be looked up";
      return;
    }
    if (date != entry.date || time != entry.time || attributes != entry.attributes) {
      walk.verdict = "a lookup disagrees with the search";
      return;
    }
    // Each call must fail; the first that succeeds ends the walk.
    if (DeleteFile(path) || SetFileStamp(path, 0x21, 0) || RenameFile(path, directory + "X")) {
      walk.verdict = "an image drive took a change";
      return;
    }
    if (entry.attributes & ATTR_DIRECTORY) {
      // The root is depth 0, so directories down to depth 8 are searched and deeper ones only
      // looked up. This ends the recursion when a damaged image has a directory that leads back to
      // itself.
      if (depth < 8) WalkDirectory(path + "\\", depth + 1, walk);
    } else {
      walk.verdict = CheckFile(path, entry, walk);
    }
  }
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  // A write may take only part of the data, so it goes on from what was accepted; zero bytes of
  // input succeed without a call.
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// The walk of the image drive `letter` over the image file `hostPath`.
fuzzing::Verdict WalkImage(const std::string& hostPath, char letter, DriveKind kind) {
  fuzzing::Verdict verdict;
  {
    DriveSpec spec;
    spec.letter = letter;
    spec.hostPath = hostPath;
    spec.kind = kind;
    SetDriveMap({spec});
    const std::string root = std::string(1, letter) + ":\\";
    if (MakeDirectory(root + "NEW") || Open(root + "NEW.TXT", OpenMode::writeTruncate))
      verdict = "an image drive took a new entry";
    // The drive number counts from A as 0, so D is 3.
    DiskFree free;
    if (verdict.empty() && GetDiskFree(letter - 'A', free) && free.availableClusters != 0)
      verdict = "an image drive has free space";
    Walk walk;
    if (verdict.empty()) WalkDirectory(root, 0, walk);
    if (verdict.empty()) verdict = walk.verdict;
    // The drive is unmapped before returning, because callers then close or delete the file behind
    // it.
    SetDriveMap({});
  }
  return verdict;
}

fuzzing::Verdict FuzzImage(const uint8_t* data, size_t size, char letter, DriveKind kind) {
  // The image stays in memory and is reached by its descriptor's path, so the descriptor must stay
  // open until the walk is over.
  const int fd = ::memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) return {};
  fuzzing::Verdict verdict;
  if (WriteAll(fd, data, size))
    verdict = WalkImage("/proc/self/fd/" + std::to_string(fd), letter, kind);
  ::close(fd);
  return verdict;
}

// What is left in `root` (the $TMPDIR of the run) but `keep` and the run's temporary folder
// with its lock, which lasts as long as the process: "" when nothing.
std::string LeftBehind(const std::filesystem::path& root, const std::string& keep) {
  // A folder that cannot be listed yields no entries and so counts as empty.
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(root, failed)) {
    const std::string name = entry.path().filename().string();
    if (name == keep) continue;
    if (!name.starts_with("tinstall-run-")) return name;
    for (const auto& inner : std::filesystem::directory_iterator(entry.path(), failed))
      if (inner.path().filename() != ".lock") return name + "/" + inner.path().filename().string();
  }
  return {};
}

}  // namespace

fuzzing::Verdict FuzzIsoImage(const uint8_t* data, size_t size) {
  return FuzzImage(data, size, 'D', DriveKind::cdrom);
}

// Also serves the target seeded with disk copying tools' files, since the format is not chosen
// here.
fuzzing::Verdict FuzzFatImage(const uint8_t* data, size_t size) {
  return FuzzImage(data, size, 'A', DriveKind::removable);
}

fuzzing::Verdict FuzzCueImage(const uint8_t* data, size_t size) {
  static const fuzzing::ScratchFolder scratch("cue_image");
  ::setenv("TMPDIR", scratch.root.c_str(), 1);
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  // With 10 bytes and the first zero at index 6, the sheet gets bytes 0 to 5 and the track file
  // the 3 bytes from index 7. Without a zero the sheet takes everything and the track file is
  // created empty.
  const size_t sheet = split == nullptr ? size : static_cast<size_t>(split - data);
  // A CloneCD control file has its sectors in the .img of its name; a table of contents
  // starts with the kind of its disc.
  const std::string_view text(reinterpret_cast<const char*>(data), sheet);
  const bool cloneCd = text.starts_with("[CloneCD]");
  const std::string name = cloneCd                   ? "TITLE.CCD"
                           : text.starts_with("CD_") ? "TITLE.TOC"
                                                     : "TITLE.CUE";
  const std::string cue = (scratch.root / name).string();
  const std::string bin = (scratch.root / (cloneCd ? "TITLE.img" : "TITLE.BIN")).string();
  bool written = true;
  for (const auto& [path, from, count] :
       {std::tuple{cue, data, sheet},
        std::tuple{bin, data + std::min(size, sheet + 1), size - std::min(size, sheet + 1)}}) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    written = written && fd >= 0 && WriteAll(fd, from, count);
    if (fd >= 0) ::close(fd);
  }
  fuzzing::Verdict verdict;
  if (written) verdict = WalkImage(cue, 'D', DriveKind::cdrom);
  // Both inputs must go before the leftover check, which is given no name to keep and would report
  // them.
  std::filesystem::remove(cue);
  std::filesystem::remove(bin);
  // A temporary volume file is the reader's own, and goes with it.
  if (const std::string left = LeftBehind(scratch.root, ""); !left.empty())
    verdict = "a temporary volume file was left behind: " + left;
  return verdict;
}

fuzzing::Verdict FuzzZipImage(const uint8_t* data, size_t size) {
  static const fuzzing::ScratchFolder scratch("zip_image");
  ::setenv("TMPDIR", scratch.root.c_str(), 1);
  const std::string zip = (scratch.root / "TITLE.ZIP").string();
  const int fd = ::open(zip.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written = fd >= 0 && WriteAll(fd, data, size);
  if (fd >= 0) ::close(fd);
  // A failed write ends the run here, before the reader sees a partial zip.
  if (!written) return {};
  std::string error;
  // An empty folder name means the zip was refused; the leftover check below still runs then.
  const std::string folder = image::UnpackZip(zip, error);
  fuzzing::Verdict verdict;
  if (!folder.empty()) {
    uint64_t total = 0;
    std::error_code failed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, failed)) {
      if (entry.is_symlink()) verdict = "an unpacked member is a link";
      if (entry.is_regular_file()) total += entry.file_size();
    }
    if (total > (2ull << 30)) verdict = "the unpacked members pass the bound";
    image::Distribution found;
    if (verdict.empty() && image::FindDistribution(folder, found, error) &&
        found.kind == image::Distribution::Kind::image) {
      // The probed format picks the drive: D as a CD-ROM, otherwise A as a removable disk.
      const auto format = image::ProbeFormat(found.path);
      verdict = WalkImage(found.path, image::IsCdrom(format) ? 'D' : 'A',
                          image::IsCdrom(format) ? DriveKind::cdrom : DriveKind::removable);
    }
    // The image lies inside this folder, so it is removed only after the walk, and before the
    // check for leftovers.
    image::RemoveUnpacked(folder);
  }
  if (const std::string left = LeftBehind(scratch.root, "TITLE.ZIP");
      !left.empty() && verdict.empty())
    verdict = "unpacking left " + left + " behind";
  return verdict;
}

}  // namespace dos::fuzz

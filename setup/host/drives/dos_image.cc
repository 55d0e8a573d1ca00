// Image drives: the DOS operations over the image readers.
//
// Paths are looked up as on a folder drive, without regard to case, one component at a time
// through the directory listings, which are read once per disk (an image does not change under
// the program). Searches give entries in the same name order as on a folder drive, so that an
// installation from an image runs exactly like one from the folders it was made of. Damage
// found on the way is reported once per image and text, on standard error and in the
// diagnostics; the operation then fails as on an unreadable disk.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include "setup/host/drives/dos_internal.h"
#include "setup/host/drives/file_identity.h"
#include "setup/host/drives/image.h"
#include "setup/host/log.h"

namespace dos::detail {

struct ImageDisk {
  uint64_t serial = 0;  // one for each disk opened in this run
  std::string path;
  std::unique_ptr<image::Reader> reader;
  std::map<std::string, std::vector<image::Entry>> listings;  // by the reader's key
};

namespace {

constexpr size_t kMaxListings = 256;

void Report(const std::string& imagePath, const std::string& problem) {
  static std::set<std::string> reported;
  const std::string line = "tinstall: " + imagePath + ": " + problem;
  if (reported.size() > 1000 || !reported.insert(line).second) return;
  std::cerr << line << std::endl;
  platform::DiagnosticText(line + "\n");
}

std::string Printable(const std::string& name) {
  std::string text;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

std::shared_ptr<ImageDisk> OpenDisk(const std::string& path) {
  static uint64_t opened = 0;
  auto disk = std::make_shared<ImageDisk>();
  disk->serial = ++opened;
  disk->path = path;
  std::string error;
  disk->reader = image::OpenImage(path, error);
  if (!disk->reader) {
    Report(path, error);
    return nullptr;
  }
  return disk;
}

// The entries of a directory, sorted as a folder drive gives them; null on damage.
const std::vector<image::Entry>* Listing(ImageDisk& disk, const image::Entry& directory) {
  auto it = disk.listings.find(directory.key);
  if (it != disk.listings.end()) return &it->second;
  std::vector<image::Entry> entries;
  std::string problem;
  if (!disk.reader->List(directory, entries, problem)) {
    Report(disk.path, problem);
    return nullptr;
  }
  // A name with a byte that no DOS name has could never be asked for: it is left out, and said.
  std::erase_if(entries, [&](const image::Entry& entry) {
    if (image::UsableName(entry.name)) return false;
    Report(disk.path, "an entry of directory " + directory.key +
                          " has a name no DOS name can be (" + Printable(entry.name) +
                          "); it is left out");
    return true;
  });
  std::stable_sort(entries.begin(), entries.end(),
                   [](const image::Entry& a, const image::Entry& b) {
                     const std::string fa = Folded(a.name), fb = Folded(b.name);
                     return fa != fb ? fa < fb : a.name < b.name;
                   });
  if (disk.listings.size() >= kMaxListings) disk.listings.clear();
  return &(disk.listings[directory.key] = std::move(entries));
}

struct Located {
  ImageDisk* disk = nullptr;
  image::Entry entry;
  DosPath path;
};

// A located directory's identity; nullopt for files and where the image cannot tell.
std::optional<FileId> DirectoryId(const Located& located) {
  if (!located.entry.directory || located.entry.identity == image::Entry::kUnknown)
    return std::nullopt;
  // Host devices are small numbers: the top bit keeps images apart from them.
  return FileId{uint64_t{1} << 63 | located.disk->serial, located.entry.identity};
}

Drive* ImageDriveFor(const DosPath& path) {
  Drive* drive = FindDrive(path.drive);
  return drive != nullptr && drive->isImage ? drive : nullptr;
}

// The entry a DOS path names on an image drive.
bool Locate(std::string_view dosPath, Located& located) {
  const auto parsed = ParseDosPath(dosPath);
  if (!parsed) return false;
  Drive* drive = ImageDriveFor(*parsed);
  if (drive == nullptr || !drive->image) return false;
  located.disk = drive->image.get();
  located.path = *parsed;
  located.entry = located.disk->reader->Root();
  for (const std::string& part : parsed->parts) {
    if (!located.entry.directory) return false;
    const auto* entries = Listing(*located.disk, located.entry);
    if (entries == nullptr) return false;
    const std::string folded = Folded(part);
    const auto found = std::find_if(entries->begin(), entries->end(), [&](const image::Entry& e) {
      return Folded(e.name) == folded;
    });
    if (found == entries->end()) return false;
    located.entry = *found;
  }
  return true;
}

// A file of an image as a read-only stream.
class ImageStream final : public lh::Stream {
 public:
  ImageStream(std::shared_ptr<ImageDisk> disk, image::Entry file)
      : disk_(std::move(disk)), file_(std::move(file)) {}

  size_t read(void* out, size_t n) override {
    if (failed_ || closed_) return 0;
    std::string problem;
    const int64_t got = disk_->reader->Read(file_, position_, out, n, problem);
    if (got < 0) {
      Report(disk_->path, problem);
      failed_ = true;
      return 0;
    }
    position_ += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
  }
  size_t write(const void*, size_t) override {
    failed_ = true;  // write-protected
    return 0;
  }
  bool seek(int64_t offset, Origin origin) override {
    if (closed_) return false;
    int64_t base = 0;
    if (origin == Origin::current) base = static_cast<int64_t>(position_);
    if (origin == Origin::end) base = static_cast<int64_t>(file_.size);
    if ((offset < 0 && -offset > base) || (offset > 0 && base > INT64_MAX - offset)) return false;
    position_ = static_cast<uint64_t>(base + offset);
    return true;
  }
  int64_t tell() override { return static_cast<int64_t>(position_); }
  bool failed() const override { return failed_; }
  bool close() override {
    closed_ = true;
    return !failed_;
  }

 private:
  std::shared_ptr<ImageDisk> disk_;  // the disk stays readable while a file of it is open
  image::Entry file_;
  uint64_t position_ = 0;
  bool failed_ = false;
  bool closed_ = false;
};

bool HoldsMarker(ImageDisk& disk, const std::string& markerName) {
  const auto* entries = Listing(disk, disk.reader->Root());
  if (entries == nullptr) return false;
  const std::string folded = Folded(markerName);
  return std::any_of(entries->begin(), entries->end(), [&](const image::Entry& e) {
    return !e.directory && Folded(e.name) == folded;
  });
}

}  // namespace

bool IsImageFile(const std::string& hostPath) {
  return dos::IsRegularFile(hostPath);
}

void LoadImage(Drive& drive) {
  drive.image = OpenDisk(drive.spec.hostPath);
}

bool OnImage(std::string_view dosPath) {
  const auto parsed = ParseDosPath(dosPath);
  return parsed && ImageDriveFor(*parsed) != nullptr;
}

bool ImageStat(std::string_view dosPath, ImageFacts& facts) {
  Located located;
  if (!Locate(dosPath, located)) return false;
  facts.directory = located.entry.directory;
  facts.attributes = located.entry.attributes;
  facts.date = located.entry.date;
  facts.time = located.entry.time;
  facts.size = located.entry.directory ? 0 : located.entry.size;
  return true;
}

std::optional<FileId> ImageIdentity(std::string_view dosPath) {
  Located located;
  if (!Locate(dosPath, located)) return std::nullopt;
  return DirectoryId(located);
}

std::optional<DosPath> ImageDirectory(std::string_view dosPath) {
  Located located;
  if (!Locate(dosPath, located) || !located.entry.directory) return std::nullopt;
  return located.path;
}

bool ImageFind(std::string_view directory, std::string_view pattern, uint8_t wanted,
               std::vector<FindData>& found) {
  Located located;
  if (!Locate(directory, located) || !located.entry.directory) return false;
  const auto* entries = Listing(*located.disk, located.entry);
  if (entries == nullptr) return false;
  for (const image::Entry& entry : *entries) {
    const uint8_t special =
        static_cast<uint8_t>(entry.attributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY));
    if ((special & ~wanted) != 0 || !MatchesPattern(entry.name, pattern)) continue;
    FindData data;
    data.name = entry.name;
    data.attributes = entry.attributes;
    data.date = entry.date;
    data.time = entry.time;
    data.size =
        entry.directory ? 0 : static_cast<uint32_t>(std::min<uint64_t>(entry.size, 0xFFFFFFFFu));
    found.push_back(std::move(data));
  }
  return true;
}

bool ImageList(std::string_view directory, std::vector<DirEntry>& entries,
               std::optional<FileId>* identity) {
  Located located;
  if (!Locate(directory, located) || !located.entry.directory) return false;
  const auto* listing = Listing(*located.disk, located.entry);
  if (listing == nullptr) return false;
  if (identity != nullptr) *identity = DirectoryId(located);
  for (const image::Entry& entry : *listing) entries.push_back({entry.name, entry.directory});
  return true;
}

std::unique_ptr<lh::Stream> ImageOpen(std::string_view dosPath, OpenMode mode) {
  Located located;
  if (mode != OpenMode::read || !Locate(dosPath, located) || located.entry.directory)
    return nullptr;
  Drive* drive = FindDrive(located.path.drive);
  return std::make_unique<ImageStream>(drive->image, located.entry);
}

bool ImageInsert(Drive& drive, const std::string& markerName) {
  if (drive.image && HoldsMarker(*drive.image, markerName)) return true;
  for (const std::string& path : drive.spec.disks) {
    if (path == drive.spec.hostPath) continue;
    auto disk = OpenDisk(path);
    if (!disk || !HoldsMarker(*disk, markerName)) continue;
    drive.image = std::move(disk);
    drive.spec.hostPath = path;
    return true;
  }
  return false;
}

bool ImageBootSector(const Drive& drive, uint8_t sector[512]) {
  return drive.image && drive.spec.kind != DriveKind::cdrom &&
         drive.image->reader->BootSector(sector);
}

}  // namespace dos::detail

namespace dos {

std::optional<Medium> MediumIn(int driveIndex) {
  const detail::Drive* drive = detail::FindDrive(driveIndex);
  if (drive == nullptr) return std::nullopt;
  // A disk set is found again by its first disk, whichever is in the drive now.
  Medium medium{drive->spec.disks.empty() ? drive->spec.hostPath : drive->spec.disks.front(), ""};
  if (drive->isImage) {
    if (drive->image && drive->image->path == medium.hostPath) {
      medium.label = drive->image->reader->Label();
    } else {
      std::string error;
      if (const auto reader = image::OpenImage(medium.hostPath, error))
        medium.label = reader->Label();
    }
  }
  // What a zip was unpacked into goes with the run: the zip is the medium.
  if (std::string zip = image::ZipUnpackedInto(medium.hostPath); !zip.empty())
    medium.hostPath = std::move(zip);
  return medium;
}

}  // namespace dos

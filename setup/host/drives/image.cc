// Opening a disk image by its contents, and what the readers share.
#include "setup/host/drives/image.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
#include <tuple>
#include <utility>

#include "setup/host/drives/image_internal.h"
#include "setup/host/text.h"

namespace dos::image {

// A name that passes can stand as one component of a path: "." and ".." would move through the
// tree, and a longer name than 255 bytes is refused. Bytes above 0x7F pass. A dot or blank is
// refused only at the end, so ".A" passes and "A." does not.
bool UsableName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (unsigned char c : name) {
    // The bytes the drive layer refuses in a DOS path, and the separator.
    if (c < 0x20 || c == 0x7F || c == '\\') return false;
    // strchr also matches the terminating zero of its string, but a zero byte never gets here: the
    // control byte test before it has returned.
    if (std::strchr("/:*?\"<>|", c) != nullptr) return false;
  }
  return name.back() != '.' && name.back() != ' ';
}

namespace detail {

// Padding is cut from the end only, then the label is taken whole or not at all. "DISK 1" followed
// by blanks and zeros gives "DISK 1"; a zero or a byte above 0x7E left inside gives an empty
// label.
std::string ShownLabel(std::string stored) {
  while (!stored.empty() && (stored.back() == ' ' || stored.back() == '\0')) stored.pop_back();
  for (unsigned char c : stored)
    if (c < 0x20 || c > 0x7E) return {};
  return stored;
}

namespace {

// Ties a cleanup to the life of a reader: each call is passed on unchanged to the reader it owns,
// and `release_` runs once, when the wrapper is destroyed.
class Holding final : public Reader {
 public:
  Holding(std::unique_ptr<Reader> reader, std::function<void()> release)
      : reader_(std::move(reader)), release_(std::move(release)) {}
  ~Holding() override {
    // Members are destroyed only after this body, so without the explicit reset the release would
    // run while the reader still held what it uses.
    reader_.reset();
    // Called without a test, so WithRelease must be given a function that can be called and does
    // not throw: an exception leaving a destructor ends the program.
    release_();
  }
  const Entry& Root() const override { return reader_->Root(); }
  bool List(const Entry& directory, std::vector<Entry>& entries, std::string& problem) override {
    return reader_->List(directory, entries, problem);
  }
  int64_t Read(const Entry& file, uint64_t offset, void* out, size_t n,
               std::string& problem) override {
    return reader_->Read(file, offset, out, n, problem);
  }
  bool BootSector(uint8_t sector[512]) override { return reader_->BootSector(sector); }
  std::string Label() const override { return reader_->Label(); }

 private:
  std::unique_ptr<Reader> reader_;
  std::function<void()> release_;
};

}  // namespace

std::unique_ptr<Reader> WithRelease(std::unique_ptr<Reader> reader, std::function<void()> release) {
  return std::make_unique<Holding>(std::move(reader), std::move(release));
}

}  // namespace detail

// A format not listed here counts as no CD-ROM, `none` and `zip` included, so a new disc format
// has to be added by hand.
bool IsCdrom(Format format) {
  return format == Format::iso || format == Format::cue || format == Format::toc ||
         format == Format::cloneCd || format == Format::rawCd || format == Format::chd;
}

const char* FormatName(Format format) {
  switch (format) {
    case Format::iso:
      return "ISO 9660 image";
    case Format::fat:
      return "FAT disk image";
    case Format::cue:
      return "CD image (cue sheet)";
    case Format::toc:
      return "CD image (cdrdao table of contents)";
    case Format::cloneCd:
      return "CD image (CloneCD)";
    case Format::rawCd:
      return "CD image (raw sectors)";
    case Format::chd:
      return "CHD image";
    case Format::imd:
      return "ImageDisk floppy image";
    case Format::teledisk:
      return "TeleDisk floppy image";
    case Format::copyqm:
      return "CopyQM floppy image";
    case Format::zip:
      return "zip";
    case Format::none:
      break;
  }
  return "no image";
}

// The order of the tests decides. Exact marks come first, the loose boot sector test after them,
// and the sheets, which are asked by path, last. A short file just gives short reads, which fail
// the length test beside each mark.
Format ProbeFormat(const std::string& hostPath) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the regular file test then turns
  // such a path away.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Format::none;
  struct stat st {};
  unsigned char sector[512] = {};
  unsigned char descriptor[6] = {};
  unsigned char raw[32] = {};
  const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t boot = file ? ::pread(fd, sector, sizeof sector, 0) : -1;
  // Byte 32768 is the start of sector 16 with 2048-byte sectors. Six bytes are enough: the
  // descriptor's type, then "CD001".
  const ssize_t iso = file ? ::pread(fd, descriptor, sizeof descriptor, 16 * 2048) : -1;
  // The volume descriptor of whole 2352-byte sectors, after a header of mode 1 or 2.
  const ssize_t rawDescriptor = file ? ::pread(fd, raw, sizeof raw, 16 * 2352) : -1;
  ::close(fd);
  // An ISO 9660 volume descriptor at sector 16 ("CD001"); else a boot sector. The oldest
  // floppies have no 0x55AA mark, but every boot sector starts with a jump.
  if (iso == static_cast<ssize_t>(sizeof descriptor) &&
      std::memcmp(descriptor + 1, "CD001", 5) == 0)
    return Format::iso;
  // In a raw sector the data follows 12 sync bytes and a 4-byte header, so "CD001" is at 16 + 1 =
  // 17. Mode 2 form sectors put 8 more bytes before the data, which gives 25.
  if (rawDescriptor == static_cast<ssize_t>(sizeof raw) &&
      std::memcmp(raw, detail::kSync, 12) == 0 &&
      (std::memcmp(raw + 17, "CD001", 5) == 0 || std::memcmp(raw + 25, "CD001", 5) == 0))
    return Format::rawCd;
  if (boot >= 8 && std::memcmp(sector, "MComprHD", 8) == 0) return Format::chd;
  // The second mark is the end record, with which an archive without entries starts.
  if (boot >= 4 &&
      (std::memcmp(sector, "PK\x03\x04", 4) == 0 || std::memcmp(sector, "PK\x05\x06", 4) == 0))
    return Format::zip;
  // The files of disk copying tools, by their marks.
  if (boot >= 4 && std::memcmp(sector, "IMD ", 4) == 0) return Format::imd;
  // Three bytes of a two-letter literal take in its terminating zero, so a text that merely begins
  // with "TD" does not match.
  if (boot >= 4 && (std::memcmp(sector, "TD", 3) == 0 || std::memcmp(sector, "td", 3) == 0))
    return Format::teledisk;
  if (boot >= 4 && std::memcmp(sector, "CQ\x14", 3) == 0) return Format::copyqm;
  // One jump byte is enough here, so any format with a mark of its own must be tested earlier.
  if (boot == static_cast<ssize_t>(sizeof sector) &&
      ((sector[510] == 0x55 && sector[511] == 0xAA) || sector[0] == 0xEB || sector[0] == 0xE9))
    return Format::fat;
  if (file && detail::LooksLikeCueSheet(hostPath)) return Format::cue;
  if (file && detail::LooksLikeCloneCd(hostPath)) return Format::cloneCd;
  if (file && detail::LooksLikeToc(hostPath)) return Format::toc;
  return Format::none;
}

std::unique_ptr<Reader> OpenImage(const std::string& hostPath, std::string& error) {
  const Format format = ProbeFormat(hostPath);
  switch (format) {
    case Format::iso:
      return OpenIso(hostPath, error);
    case Format::fat:
      return OpenFat(hostPath, error);
    case Format::cue:
      return OpenCue(hostPath, error);
    case Format::cloneCd:
      return OpenCloneCd(hostPath, error);
    case Format::toc:
      return OpenToc(hostPath, error);
    case Format::chd:
      return OpenChd(hostPath, error);
    case Format::rawCd: {
      // One track of whole sectors, of the mode its first sector names.
      unsigned char mode = 0;
      struct stat st {};
      const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
      // Byte 15 is the last of the sector header, the mode. `st` is filled only when all three
      // steps succeed, and its size is used only then.
      const bool read = fd >= 0 && ::pread(fd, &mode, 1, 15) == 1 && ::fstat(fd, &st) == 0;
      if (fd >= 0) ::close(fd);
      CueSheet sheet;
      sheet.files.push_back({hostPath, "BINARY"});
      sheet.tracks.push_back({});
      sheet.tracks[0].number = 1;
      sheet.tracks[0].mode = mode == 2 ? "MODE2/2352" : "MODE1/2352";
      if (!read) {
        error = std::string("cannot read the image: ") + std::strerror(errno);
        return nullptr;
      }
      // The sheet made up here lets a bare raw image take the same way as one described by a
      // sheet, with the file's whole size given for its single file.
      return detail::OpenSheet(sheet, {hostPath}, {static_cast<uint64_t>(st.st_size)}, error);
    }
    case Format::imd:
    case Format::teledisk:
    case Format::copyqm:
      return OpenDsk(hostPath, format, error);
    case Format::zip:
      error = "a zip is unpacked, not read as one disk";
      return nullptr;
    case Format::none:
      break;
  }
  // The probe answers `none` both for a path it cannot open and for unknown contents; stat picks
  // the message.
  struct stat st {};
  error = ::stat(hostPath.c_str(), &st) != 0
              ? std::string("cannot open the image: ") + std::strerror(errno)
              : "neither an ISO 9660 CD-ROM image nor a FAT disk image";
  return nullptr;
}

namespace {

// The extension of a floppy image of any of the kinds read, which a set may mix.
bool FloppyExtension(const std::string& suffix) {
  static const char* const kExtensions[] = {".IMG", ".IMA", ".VFD", ".DSK",
                                            ".FLP", ".IMD", ".TD0", ".CQM"};
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* extension) { return suffix == extension; });
}

}  // namespace

// Finds the numbered neighbours of an image in its folder, in numeric order: for DISK2.IMG the
// prefix is "DISK" and the suffix ".IMG", so DISK1.IMG, DISK2.IMG and DISK10.IMG come back in that
// order. Without a number or a readable folder the image stands alone.
std::vector<std::string> ImageSet(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  // The number of a floppy image is before its extension (DISK1.TD0).
  const size_t extension = name.find_last_of('.');
  const bool floppy =
      extension != std::string::npos && FloppyExtension(text::UpperAscii(name.substr(extension)));
  // For a floppy image the search starts at the dot, or the 0 of ".TD0" would be taken as the disk
  // number. Other names may carry it in the extension: GAME.001 gives "GAME." and 001.
  const size_t end = name.find_last_of("0123456789", floppy ? extension : std::string::npos);
  if (end == std::string::npos) return {hostPath};
  size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
  const std::string prefix = text::UpperAscii(name.substr(0, begin));
  const std::string suffix = text::UpperAscii(name.substr(end + 1));

  std::vector<std::tuple<unsigned long, bool, std::string>> found;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return {hostPath};
  while (struct dirent* entry = ::readdir(handle)) {
    const std::string other = entry->d_name;
    const std::string folded = text::UpperAscii(other);
    // The disks of one set may be kept in different kinds of floppy image.
    std::string otherSuffix = suffix;
    const size_t dot = folded.find_last_of('.');
    // Kinds mix only where the number stands right before the extension: DISK1A.IMG has the suffix
    // "A.IMG", which is no floppy extension and must match exactly.
    if (FloppyExtension(suffix) && dot != std::string::npos && FloppyExtension(folded.substr(dot)))
      otherSuffix = folded.substr(dot);
    // The length test leaves at least one character for the number and keeps prefix and suffix
    // from overlapping in a short name.
    if (folded.size() <= prefix.size() + otherSuffix.size() || !folded.starts_with(prefix) ||
        !folded.ends_with(otherSuffix))
      continue;
    const std::string number =
        other.substr(prefix.size(), other.size() - prefix.size() - otherSuffix.size());
    // Digits only, and six at most, so std::stoul below can neither throw nor overflow.
    if (number.size() > 6 || !std::all_of(number.begin(), number.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        }))
      continue;
    const std::string path = (slash == std::string::npos ? "" : dir) + other;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Of two images of one disk, the one of the named image's kind.
    found.push_back({std::stoul(number), otherSuffix != suffix, path});
  }
  ::closedir(handle);
  // Tuples sort by number, then false before true, so with DISK1.IMG named, DISK1.IMG comes before
  // DISK1.TD0 and the loop below keeps it as the first of its number.
  std::sort(found.begin(), found.end());
  std::vector<std::string> set;
  for (size_t i = 0; i < found.size(); ++i)
    if (i == 0 || std::get<0>(found[i]) != std::get<0>(found[i - 1]))
      set.push_back(std::move(std::get<2>(found[i])));
  // The named image itself can fail the tests above, for example with a number of seven digits;
  // the caller still gets at least one path.
  if (set.empty()) set.push_back(hostPath);
  return set;
}

}  // namespace dos::image

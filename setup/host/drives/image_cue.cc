// CD images kept as a cue sheet and its track files (BIN/CUE), or as whole sectors without
// one: the first data track, in any of the sector sizes a cue sheet names, is read as the
// CD-ROM's ISO 9660 volume; audio tracks are listed and left alone.
//
// A track of bare 2048-byte blocks that starts its file is read where it lies. Any other is
// copied into a temporary volume file first, its user data at the place its addresses expect:
// whole sectors, a track after others in its file, a volume addressed from the start of the
// disc (a data track after the audio).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "setup/host/drives/cue_sheet.h"
#include "setup/host/drives/image.h"
#include "setup/host/drives/image_internal.h"
#include "setup/host/text.h"

namespace dos::image {
namespace {

constexpr size_t kMaxSheet = 64 * 1024;  // a cue sheet of 99 tracks is a few kilobytes
constexpr uint32_t kBlock = 2048;

bool ReadText(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<uint64_t>(st.st_size) <= kMaxSheet;
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    ok = ::pread(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
  }
  ::close(fd);
  return ok;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The host file a name of the sheet stands for, beside the sheet, compared without regard to
// case as the sheet's own system did; empty with `problem` set when there is none.
std::string TrackFile(const std::string& sheetPath, const char* sheetName, std::string name,
                      std::string& problem) {
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.starts_with('/') || (name.size() > 1 && name[1] == ':')) {
    problem = std::string(sheetName) + " names " + name + ", which is not beside it";
    return {};
  }
  std::string at = Folder(sheetPath);
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      problem = std::string(sheetName) + " names " + name + ", which is not beside it";
      return {};
    }
    std::string found;
    struct stat st {};
    if (::stat((at + "/" + part).c_str(), &st) == 0) {
      found = part;
    } else if (DIR* folder = ::opendir(at.c_str())) {
      while (const struct dirent* entry = ::readdir(folder))
        if (text::UpperAscii(entry->d_name) == text::UpperAscii(part)) found = entry->d_name;
      ::closedir(folder);
    }
    if (found.empty()) {
      problem = std::string(sheetName) + " names " + name + ", which is not there";
      return {};
    }
    at += "/" + found;
  }
  struct stat st {};
  if (::stat(at.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = std::string(sheetName) + " names " + name + ", which is not a file";
    return {};
  }
  return at;
}

class TrackReader {
 public:
  ~TrackReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
  }
  // The 2048 bytes of user data of sector `n` of the track.
  bool Sector(uint64_t n, unsigned char* out) const {
    return ::pread(fd_, out, kBlock, static_cast<off_t>(offset + n * size + dataOffset)) ==
           static_cast<ssize_t>(kBlock);
  }
  bool Bytes(uint64_t at, unsigned char* out, size_t n) const {
    return ::pread(fd_, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  }
  uint64_t offset = 0;  // of the track's first sector in its file
  uint32_t size = 0, dataOffset = 0;
  uint64_t frames = 0;

 private:
  int fd_ = -1;
};

uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

unsigned FromBcd(unsigned char v) {
  return (v >> 4) * 10 + (v & 15);
}

}  // namespace

namespace detail {

bool LooksLikeCueSheet(const std::string& hostPath) {
  // A sheet by its name is one, so that what is wrong with it can be said.
  if (hostPath.size() > 4 && text::UpperAscii(hostPath.substr(hostPath.size() - 4)) == ".CUE")
    return true;
  std::string text;
  CueSheet sheet;
  std::string error;
  return ReadText(hostPath, text) && ParseCueSheet(text, sheet, error);
}

bool LooksLikeToc(const std::string& hostPath) {
  if (hostPath.size() > 4 && text::UpperAscii(hostPath.substr(hostPath.size() - 4)) == ".TOC")
    return true;
  std::string text;
  CueSheet sheet;
  std::string error;
  return ReadText(hostPath, text) && ParseTocSheet(text, sheet, error);
}

bool LooksLikeCloneCd(const std::string& hostPath) {
  if (hostPath.size() > 4 && text::UpperAscii(hostPath.substr(hostPath.size() - 4)) == ".CCD")
    return true;
  std::string text;
  return ReadText(hostPath, text) && text::UpperAscii(text.substr(0, 9)) == "[CLONECD]";
}

}  // namespace detail

namespace {

// The first data track of a sheet whose files lie beside it.
std::unique_ptr<Reader> OpenSheetBeside(const std::string& hostPath, const char* sheetName,
                                        const CueSheet& sheet, std::string& error) {
  // Every file the sheet names is there and is a track file, not another sheet.
  std::vector<std::string> paths;
  std::vector<uint64_t> sizes;
  for (const CueFile& file : sheet.files) {
    const std::string path = TrackFile(hostPath, sheetName, file.name, error);
    if (path.empty()) return nullptr;
    if (detail::LooksLikeCueSheet(path) || detail::LooksLikeCloneCd(path) ||
        detail::LooksLikeToc(path)) {
      error = std::string(sheetName) + " names a cue sheet (" + file.name + ") as a track file";
      return nullptr;
    }
    struct stat st {};
    ::stat(path.c_str(), &st);
    paths.push_back(path);
    sizes.push_back(static_cast<uint64_t>(st.st_size));
  }
  return detail::OpenSheet(sheet, paths, sizes, error);
}

// Reads a sheet file, parses it with `parse` and opens its first data track; `sheetName`
// says in a refusal what the file was taken for.
template <typename Parse>
std::unique_ptr<Reader> OpenSheetFile(const std::string& hostPath, const char* sheetName,
                                      Parse parse, std::string& error) {
  std::string text;
  if (!ReadText(hostPath, text)) {
    error = std::string(sheetName) + " cannot be read, or is too large to be one";
    return nullptr;
  }
  CueSheet sheet;
  if (!parse(text, sheet, error)) return nullptr;
  return OpenSheetBeside(hostPath, sheetName, sheet, error);
}

}  // namespace

std::unique_ptr<Reader> OpenCue(const std::string& hostPath, std::string& error) {
  return OpenSheetFile(hostPath, "the cue sheet", ParseCueSheet, error);
}

std::unique_ptr<Reader> OpenToc(const std::string& hostPath, std::string& error) {
  return OpenSheetFile(hostPath, "the table of contents", ParseTocSheet, error);
}

std::unique_ptr<Reader> OpenCloneCd(const std::string& hostPath, std::string& error) {
  // The sectors are in the .img of the same name.
  std::string name = hostPath.substr(hostPath.find_last_of('/') + 1);
  name = name.substr(0, name.find_last_of('.')) + ".img";
  return OpenSheetFile(
      hostPath, "the CloneCD control file",
      [&](std::string_view text, CueSheet& sheet, std::string& problem) {
        return ParseCloneCdSheet(text, name, sheet, problem);
      },
      error);
}

namespace detail {

std::unique_ptr<Reader> OpenSheet(const CueSheet& sheet, const std::vector<std::string>& paths,
                                  const std::vector<uint64_t>& sizes, std::string& error) {
  size_t data = 0;
  while (data < sheet.tracks.size() && !sheet.tracks[data].Data()) ++data;
  if (data == sheet.tracks.size()) {
    error = "the CD image has no data track (audio only)";
    return nullptr;
  }
  const CueTrack& track = sheet.tracks[data];
  const std::string& fileName = sheet.files[track.file].name;
  const std::string name = "track " + std::to_string(track.number) + " (" + fileName + ")";
  if (sheet.files[track.file].type != "BINARY" && sheet.files[track.file].type != "MOTOROLA") {
    error = name + " is a data track in a " + sheet.files[track.file].type + " file";
    return nullptr;
  }

  // Where the track lies in its file, from the tracks before it in the same file, and where
  // it lies on the disc, from the files before it.
  TrackReader reader;
  reader.size = track.SectorSize();
  reader.dataOffset = track.DataOffset();
  uint64_t discStart = 0;
  const CueTrack* previous = nullptr;
  for (size_t i = 0; i <= data; ++i) {
    const CueTrack& t = sheet.tracks[i];
    discStart += t.pregap;
    if (previous != nullptr && previous->file != t.file) {
      discStart += previous->length != 0
                       ? previous->start + previous->length
                       : (sizes[previous->file] -
                          std::min(sizes[previous->file], sheet.files[previous->file].offset)) /
                             previous->SectorSize();
      previous = nullptr;
    }
    if (previous == nullptr) {
      reader.offset = sheet.files[t.file].offset + uint64_t{t.start} * t.SectorSize();
    } else {
      reader.offset += uint64_t{t.start - previous->start} * previous->SectorSize();
    }
    previous = &t;
  }
  discStart += track.start;
  const uint64_t fileSize = sizes[track.file];
  const bool lastInFile =
      data + 1 == sheet.tracks.size() || sheet.tracks[data + 1].file != track.file;
  if (reader.offset >= fileSize) {
    error = name + " is truncated (its file ends before the track starts)";
    return nullptr;
  }
  if (track.length != 0) {
    reader.frames = track.length;
    if (reader.offset + reader.frames * reader.size > fileSize) {
      error = name + " is truncated (its file holds only part of it)";
      return nullptr;
    }
  } else if (lastInFile) {
    if ((fileSize - reader.offset) % reader.size != 0) {
      error = name + " is not whole " + std::to_string(reader.size) +
              "-byte sectors (truncated, or not " + track.mode + ")";
      return nullptr;
    }
    reader.frames = (fileSize - reader.offset) / reader.size;
  } else {
    reader.frames = sheet.tracks[data + 1].start - track.start;
    if (reader.offset + reader.frames * reader.size > fileSize) {
      error = name + " is truncated (its file holds only part of it)";
      return nullptr;
    }
  }
  if (!reader.Open(paths[track.file])) {
    error = name + " cannot be read: " + std::strerror(errno);
    return nullptr;
  }
  // Whole sectors start with their sync mark and name their mode.
  unsigned char head[16];
  if (reader.size == 2352 && (!reader.Bytes(reader.offset, head, sizeof head) ||
                              std::memcmp(head, detail::kSync, 12) != 0 ||
                              head[15] != (track.mode == "MODE1/2352" ? 1 : 2))) {
    error = name + " is not " + track.mode + " sectors (no sync mark and mode where it starts)";
    return nullptr;
  }

  unsigned char pvd[kBlock];
  if (reader.frames <= 16 || !reader.Sector(16, pvd) || pvd[0] != 1 ||
      std::memcmp(pvd + 1, "CD001", 5) != 0) {
    error = name + " holds no ISO 9660 volume (or its sectors are not " + track.mode + ")";
    return nullptr;
  }
  // The volume's addresses count from the track, or from the start of the disc: the root
  // directory's own record says which.
  const uint32_t root = Le32(pvd + 156 + 2);
  std::vector<uint64_t> candidates = {0, discStart};
  if (reader.size == 2352)
    candidates.push_back((FromBcd(head[12]) * 60 + FromBcd(head[13])) * 75 + FromBcd(head[14]) -
                         150);
  bool found = false;
  uint64_t bias = 0;
  for (uint64_t candidate : candidates) {
    unsigned char directory[kBlock];
    if (root < candidate || root - candidate >= reader.frames ||
        !reader.Sector(root - candidate, directory) || Le32(directory + 2) != root)
      continue;
    bias = candidate;
    found = true;
    break;
  }
  if (!found) {
    error = name +
            " holds a damaged ISO 9660 volume (its root directory is not where its "
            "descriptor says)";
    return nullptr;
  }
  // libcdio reads several blocks of whole sectors as if they followed one another without
  // their headers, so only a track of bare blocks is read where it lies.
  if (bias == 0 && reader.offset == 0 && reader.size == kBlock)
    return OpenIsoVolume(paths[track.file], {reader.frames, ""}, error);

  // The track's user data at the addresses its volume expects, the descriptors also at the
  // start where a reader of volumes looks for them; the gap before stays a hole.
  std::string temporary;
  const int out = detail::TemporaryFile("cd", temporary, error);
  if (out < 0) return nullptr;
  bool written = true;
  bool descriptors = bias > 0;
  unsigned char sector[kBlock];
  for (uint64_t n = 0; written && n < reader.frames; ++n) {
    written = reader.Sector(n, sector) &&
              ::pwrite(out, sector, kBlock, static_cast<off_t>((bias + n) * kBlock)) == kBlock;
    // Over the track's own system area, which its volume never addresses.
    if (written && descriptors && n >= 16) {
      descriptors = n + 1 < bias + 16 && sector[0] != 255;  // up to the set's terminator
      if (n < bias + 16)
        written = ::pwrite(out, sector, kBlock, static_cast<off_t>(n * kBlock)) == kBlock;
    }
  }
  const int saved = errno;
  ::close(out);
  if (!written) {
    ::unlink(temporary.c_str());
    error = "cannot copy " + name + " into a temporary volume file: " + std::strerror(saved);
    return nullptr;
  }
  return OpenIsoVolume(temporary, {bias + reader.frames, temporary}, error);
}

}  // namespace detail

}  // namespace dos::image

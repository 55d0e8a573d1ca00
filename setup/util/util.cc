// File, directory and drive utilities over the DOS drive layer.
//
// Paths are DOS paths (X:\DIR\NAME.EXT, at most 259 characters); every host access goes
// through setup/host/drives/dos.h, so these functions see drives exactly as the old program did.
#include "setup/util/util.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/host/text.h"

namespace util {

namespace {

// The drive index of a letter in either case (A: = 0); outside 0..25 means no such drive.
int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter - 'A';
}

bool IsDriveIndex(int index) {
  return index >= 0 && index <= 25;
}

// Names of the plain files that match, in search order. Collected before the caller acts on
// them so that deleting or creating files cannot disturb the search.
std::vector<std::string> MatchingPlainFiles(const std::string& pattern) {
  std::vector<std::string> names;
  dos::FindHandle find;
  dos::FindData data;
  if (!find.First(pattern, dos::ATTR_NORMAL, data)) return names;
  do {
    names.push_back(data.name);
  } while (find.Next(data));
  return names;
}

}  // namespace

int IsValidNameChar(char c) {
  const auto value = static_cast<signed char>(c);
  if (value < 0x21 || value > 0x7E) return 0;
  switch (value) {
    case '"':
    case ',':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '|':
      return 0;
    default:
      return 1;
  }
}

int IsValidFileName(const std::string& name) {
  if (name.empty() || name.size() > 12) return 0;
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  std::string extension;
  if (dot != std::string::npos) {
    extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > 3) return 0;
  }
  if (base.empty() || base.size() > 8) return 0;
  for (char c : base)
    if (!IsValidNameChar(c)) return 0;
  for (char c : extension)
    if (!IsValidNameChar(c)) return 0;
  return 1;
}

int IsValidDirPath(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  size_t componentLength = 0;
  bool previousBackslash = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\') {
      if (previousBackslash || componentLength > 8) return 0;
      componentLength = 0;
      previousBackslash = true;
      continue;
    }
    previousBackslash = false;
    if (i == 1) continue;  // the drive's colon
    if (!IsValidNameChar(c)) return 0;
    ++componentLength;
  }
  return componentLength <= 8 ? 1 : 0;
}

std::string DirectoryPart(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string FileNamePart(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

int IsValidFilePath(const std::string& path) {
  if (path.size() < 2) return 0;
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return 0;
  return IsValidDirPath(path.substr(0, slash)) && IsValidFileName(path.substr(slash + 1)) ? 1 : 0;
}

int FileExists(const std::string& path) {
  if (!IsValidFilePath(path)) return 0;
  if (session::record::PlannedFile(path)) return 1;
  dos::FindHandle find;
  dos::FindData data;
  return find.First(path, dos::ATTR_NORMAL, data) ? 1 : 0;
}

int DirExists(const std::string& path) {
  if (!IsValidDirPath(path)) return 0;
  // A dry run's directories count as made, so its later steps decide as after the making.
  if (session::record::PlannedDirectory(StripTrailingBackslash(path))) return 1;
  if (path.size() <= 3) {
    const int index = DriveIndex(path[0]);
    return IsDriveIndex(index) && dos::GetDriveType(index) != 0 ? 1 : 0;
  }
  // Any entry of that name counts, a plain file included, as the directory search has it.
  dos::FindHandle find;
  dos::FindData data;
  return find.First(StripTrailingBackslash(path), dos::ATTR_DIRECTORY, data) ? 1 : 0;
}

namespace {
// Recorded first: a run killed right after the directory is made still has it on record.
bool MakeOneDirectory(const std::string& path) {
  session::record::DirectoryCreated(path);
  return session::record::Planning() || dos::MakeDirectory(path);
}
}  // namespace

int MakeDirPath(const std::string& path) {
  if (DirExists(path)) return 1;
  const std::string whole = StripTrailingBackslash(path);
  // Each prefix ends before a backslash; the search starts at the second character so that a
  // leading backslash never yields an empty prefix.
  for (size_t slash = whole.find('\\', 1); slash != std::string::npos;
       slash = whole.find('\\', slash + 1)) {
    const std::string prefix = whole.substr(0, slash);
    if (!DirExists(prefix) && !MakeOneDirectory(prefix)) return 0;
  }
  return DirExists(whole) || MakeOneDirectory(whole) ? 1 : 0;
}

int RemoveFile(const std::string& path) {
  return dos::DeleteFile(path) ? 1 : 0;
}

uint32_t FileCopy(const std::string& source, const std::string& destination,
                  const CopyProgress& progress) {
  if (!FileExists(source) || !IsValidFilePath(destination)) return 0;
  MakeDirPath(destination.substr(0, destination.rfind('\\')));

  uint16_t date = 0;
  uint16_t time = 0;
  const bool haveStamp = dos::GetFileStamp(source, date, time);

  std::unique_ptr<lh::Stream> in = dos::Open(source, dos::OpenMode::read);
  if (!in) return 0;
  // The copy replaces an earlier file only when whole; any failure leaves that file as it was.
  std::unique_ptr<dos::StagedFile> staged = dos::StagedFile::Create(destination);
  if (!staged) {
    in->close();
    return 0;
  }

  size_t bufferSize = 0;
  std::unique_ptr<uint8_t[]> buffer = AllocateCopyBuffer(bufferSize);
  if (!buffer) {
    in->close();
    return 0;
  }
  uint32_t total = 0;
  const CopyResult result =
      CopyStream(*in, staged->Stream(), std::nullopt, buffer.get(), bufferSize, progress, total);
  in->close();
  if (result != CopyResult::done) return 0;

  // A flush that fails on close would otherwise pass for a complete copy.
  buffer.reset();
  std::optional<std::pair<uint16_t, uint16_t>> stamp;
  if (haveStamp) stamp = std::make_pair(date, time);
  if (!staged->Commit(stamp)) return 0;
  return total;
}

uint32_t CopyMatchingFiles(const std::string& sourceDir, const std::string& destinationDir,
                           const std::string& pattern, const CopyProgress& progress) {
  if (!DirExists(sourceDir) || !IsValidDirPath(destinationDir)) return 0;
  if (!DirExists(destinationDir) && !MakeDirPath(destinationDir)) return 0;
  uint32_t total = 0;
  for (const std::string& name : MatchingPlainFiles(JoinPath(sourceDir, pattern)))
    total += FileCopy(JoinPath(sourceDir, name), JoinPath(destinationDir, name), progress);
  return total;
}

uint32_t DriveFreeBytes(char driveLetter) {
  const int index = DriveIndex(driveLetter);
  if (!IsDriveIndex(index) || dos::GetDriveType(index) == 0) return 0;
  dos::DiskFree free;
  if (!dos::GetDiskFree(index, free)) return 0;
  return free.availableClusters * free.sectorsPerCluster * free.bytesPerSector;
}

std::string FormatMegabytes(uint32_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%.2d MB", static_cast<int>(bytes / 1024000),
                static_cast<int>(bytes % 1024000 / 10240));
  return text;
}

int ClassifyDrive(char driveLetter) {
  const int index = DriveIndex(driveLetter);
  if (!IsDriveIndex(index)) return DRIVE_INVALID;
  const int type = dos::GetDriveType(index);
  if ((type == DRIVE_FIXED || type == DRIVE_REMOTE) && dos::CdromDriveCount() > 0 &&
      dos::IsCdromDrive(index))
    return DRIVE_CDROM;
  if (type == DRIVE_FIXED) {
    // A RAM disk has a boot sector with a single FAT.
    uint8_t sector[512] = {};
    if (dos::ReadBootSector(index, sector) && sector[16] == 1) return DRIVE_RAMDISK;
  }
  return type;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  return path;
}

bool StaysInside(const std::string& relative, std::string* folded) {
  if (relative.find(':') != std::string::npos) return false;
  if (!relative.empty() && (relative[0] == '\\' || relative[0] == '/')) return false;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("\\/", start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  if (folded != nullptr) {
    folded->clear();
    for (const std::string& part : parts) *folded += (folded->empty() ? "" : "\\") + part;
  }
  return true;
}

bool LiesInside(const std::string& path, const std::string& directory) {
  const std::string base = StripTrailingBackslash(directory);
  if (base.empty() || path.size() <= base.size() + 1 || path[base.size()] != '\\' ||
      !text::EqualNoCase(path.substr(0, base.size()), base))
    return false;
  return StaysInside(path.substr(base.size() + 1));
}

std::string StripTrailingBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

std::string ReplaceAll(const std::string& text, const std::string& token,
                       const std::string& replacement) {
  if (token.empty()) return text;
  std::string result;
  result.reserve(text.size());
  size_t position = 0;
  for (size_t found = text.find(token); found != std::string::npos;
       found = text.find(token, position)) {
    result.append(text, position, found - position);
    result += replacement;
    position = found + token.size();  // never search a replacement again
  }
  result.append(text, position, std::string::npos);
  return result;
}

}  // namespace util

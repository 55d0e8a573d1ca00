/*
 * Lets tests run DOS path code against a temporary folder tree instead of real drives. AddDrive,
 * AddDiskSet and RemoveDrive change the configured list drives_ and then call Install, which hands
 * the whole list to dos::SetDriveMap. Host goes the other way: it looks the letter up in
 * dos::GetDriveMap, so WriteFile, MakeDir, ReadFile and HostExists reach the disk that is in the
 * drive now. The map is shared by the whole process, so two objects alive at once would replace
 * each other's drives.
 */
#include "tests/support/scratch_drives.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {

namespace fs = std::filesystem;

namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// The process id separates test programs running side by side, and the serial separates objects
// within one program. A process id can come round again, hence the removal of a leftover folder
// first. canonical needs an existing path, so it runs after the folder is made.
ScratchDrives::ScratchDrives() {
  static std::atomic<int> serial{0};
  const fs::path base = fs::temp_directory_path();
  root_ = base / ("drives_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
  fs::remove_all(root_);
  fs::create_directories(root_);
  root_ = fs::canonical(root_);
  Install();
}

ScratchDrives::~ScratchDrives() {
  dos::SetDriveMap({});
  // Errors go into this code because an exception leaving a destructor would end the test program.
  // Symbolic links are skipped below since fs::permissions follows them and would change the
  // target.
  std::error_code ignored;
  // Read-only files and folders left by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

fs::path ScratchDrives::AddDrive(char letter, dos::DriveKind kind,
                                 std::optional<uint64_t> freeBytes) {
  letter = Upper(letter);
  const fs::path folder = root_ / std::string(1, letter);
  fs::create_directories(folder);
  // Adding a letter again replaces its entry but keeps the folder and its files, so a test can
  // change the kind or free space of a filled drive.
  std::erase_if(drives_, [&](const dos::DriveSpec& d) { return d.letter == letter; });
  drives_.push_back({letter, folder.string(), kind, freeBytes, {}});
  Install();
  return folder;
}

std::vector<fs::path> ScratchDrives::AddDiskSet(char letter, int count, bool markers) {
  letter = Upper(letter);
  std::vector<fs::path> disks;
  dos::DriveSpec spec{letter, "", dos::DriveKind::removable, std::nullopt, {}};
  for (int n = 1; n <= count; ++n) {
    const fs::path disk = root_ / (std::string(1, letter) + "-disk" + std::to_string(n));
    fs::create_directories(disk);
    // For letter A and count 3 the folders are A-disk1, A-disk2 with setup.2, and A-disk3 with
    // setup.3.
    if (markers && n > 1) std::ofstream(disk / ("setup." + std::to_string(n))) << n;
    disks.push_back(disk);
    spec.disks.push_back(disk.string());
  }
  if (!disks.empty()) spec.hostPath = disks.front().string();
  std::erase_if(drives_, [&](const dos::DriveSpec& d) { return d.letter == letter; });
  drives_.push_back(spec);
  Install();
  return disks;
}

void ScratchDrives::RemoveDrive(char letter) {
  letter = Upper(letter);
  std::erase_if(drives_, [&](const dos::DriveSpec& d) { return d.letter == letter; });
  Install();
}

fs::path ScratchDrives::Host(const std::string& dosPath) const {
  if (dosPath.size() < 2 || dosPath[1] != ':')
    throw std::invalid_argument("not a DOS path with a drive: " + dosPath);
  const char letter = Upper(dosPath[0]);
  // The disk now in the drive, which InsertDiskWithMarker may have changed.
  fs::path path;
  for (const dos::DriveSpec& d : dos::GetDriveMap())
    if (d.letter == letter) path = d.hostPath;
  if (path.empty()) throw std::invalid_argument("no scratch drive for " + dosPath);
  // "C:\OLD\BOOK.EXE" leaves "\OLD\BOOK.EXE", which splits into "", "OLD" and "BOOK.EXE". Empty
  // parts are skipped, so "C:" and "C:\" both give the drive folder itself.
  std::stringstream rest(dosPath.substr(2));
  for (std::string part; std::getline(rest, part, '\\');)
    if (!part.empty()) path /= part;
  return path;
}

void ScratchDrives::WriteFile(const std::string& dosPath, std::string_view content,
                              std::optional<Stamp> stamp, uint8_t attributes) {
  const fs::path path = Host(dosPath);
  fs::create_directories(path.parent_path());
  // A file left read-only by an earlier call could not be opened for writing otherwise.
  if (fs::exists(path)) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  {
    // The inner block closes the stream before the stamp is set; a later flush would change the
    // file time again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  if (stamp && !dos::SetFileStamp(dosPath, stamp->date, stamp->time))
    throw std::runtime_error("cannot stamp " + dosPath);
  if ((attributes & dos::ATTR_READONLY) != 0)
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

void ScratchDrives::MakeDir(const std::string& dosPath) {
  fs::create_directories(Host(dosPath));
}

std::string ScratchDrives::ReadFile(const std::string& dosPath) const {
  std::ifstream in(Host(dosPath), std::ios::binary);
  // A missing file also reads as an empty string; HostExists tells the two apart.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchDrives::HostExists(const std::string& dosPath) const {
  std::error_code ignored;
  // Looks at the entry itself and not at a link's target, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(Host(dosPath), ignored));
}

void ScratchDrives::Install() {
  // Keep the disk a test has put into a drive.
  for (dos::DriveSpec& spec : drives_)
    for (const dos::DriveSpec& now : dos::GetDriveMap())
      if (now.letter == spec.letter && !spec.disks.empty()) spec.hostPath = now.hostPath;
  std::sort(drives_.begin(), drives_.end(),
            [](const dos::DriveSpec& a, const dos::DriveSpec& b) { return a.letter < b.letter; });
  dos::SetDriveMap(drives_);
}

session::Settings PlainSettings(std::vector<dos::DriveSpec> drives) {
  session::Settings settings;
  settings.drives = std::move(drives);
  settings.builtinProgramManager = false;
  return settings;
}

}  // namespace support

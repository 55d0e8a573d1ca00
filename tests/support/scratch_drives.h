// A drive map of scratch folders under a fresh temporary directory, for tests that drive the
// real DOS layer. The map is installed as drives are added; the destructor installs an empty
// map and removes every folder.
//
//   support::ScratchDrives drives;
//   drives.AddDrive('C');                       // fixed, empty
//   drives.AddDrive('D', dos::DriveKind::cdrom);
//   drives.WriteFile("D:\\SETUP\\SETUP.INI", "[SETUP]\r\n");
//   drives.WriteFile("C:\\OLD\\BOOK.EXE", "x", support::Stamp{0x2A21, 0x6000});
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/session/settings.h"

namespace support {

struct Stamp {
  uint16_t date = 0;
  uint16_t time = 0;
};

class ScratchDrives {
 public:
  ScratchDrives();
  ~ScratchDrives();
  ScratchDrives(const ScratchDrives&) = delete;
  ScratchDrives& operator=(const ScratchDrives&) = delete;

  // The temporary directory that holds every drive folder.
  const std::filesystem::path& Root() const { return root_; }

  // Adds (or replaces) a drive whose folder is <root>/<letter> and installs the map.
  std::filesystem::path AddDrive(char letter, dos::DriveKind kind = dos::DriveKind::fixed,
                                 std::optional<uint64_t> freeBytes = std::nullopt);
  // Adds a removable drive with `count` disk folders <root>/<letter>-disk<n>; the first is in
  // the drive. Disk n > 1 gets the marker file setup.<n> in its root when `markers` is set.
  std::vector<std::filesystem::path> AddDiskSet(char letter, int count, bool markers = true);
  // Removes a drive from the map (its folder stays until the end).
  void RemoveDrive(char letter);

  // The host path a DOS path names on these drives, taken as written (no case lookup, no
  // "..": a fixture's own paths are plain).
  std::filesystem::path Host(const std::string& dosPath) const;

  // Writes a file (creating its folders), then sets its stamp and attributes when given
  // (ATTR_READONLY clears the write bits; ATTR_HIDDEN needs a name starting with ".").
  void WriteFile(const std::string& dosPath, std::string_view content,
                 std::optional<Stamp> stamp = std::nullopt, uint8_t attributes = 0);
  void MakeDir(const std::string& dosPath);
  std::string ReadFile(const std::string& dosPath) const;
  bool HostExists(const std::string& dosPath) const;

 private:
  void Install();

  std::filesystem::path root_;
  std::vector<dos::DriveSpec> drives_;
};

// Settings with the given drives and no Program Manager.
session::Settings PlainSettings(std::vector<dos::DriveSpec> drives = {});

}  // namespace support

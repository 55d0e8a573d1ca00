// Program Manager group files: the binary file in the Windows directory that holds one group's
// window placement and items. The built-in Program Manager writes them so that a later run
// (a new process) finds the group again, and so that the files stay readable by other
// readers of the format.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace desktop {

struct GroupItem {
  std::string name;
  std::string command;     // DOS command line
  std::string iconPath;    // empty: the program's own icon
  std::string workingDir;  // empty: none
  int16_t x = 0;
  int16_t y = 0;
  uint16_t iconIndex = 0;
  uint16_t hotKey = 0;  // ASCII code + 256 Shift + 512 Ctrl + 1024 Alt; 0 for none
  bool minimise = false;
  // Icon resource as stored; empty means a blank icon is written. Kept so that rewriting a
  // group read from disk does not lose its icons.
  std::vector<uint8_t> iconHeader;
  std::vector<uint8_t> iconAndPlane;
  std::vector<uint8_t> iconXorPlane;
  friend bool operator==(const GroupItem&, const GroupItem&) = default;
};

struct GroupDefinition {
  std::string name;
  uint16_t showCommand = 1;  // SW_SHOWNORMAL
  int16_t normalLeft = 20, normalTop = 20, normalRight = 420, normalBottom = 260;
  int16_t minimisedX = -1, minimisedY = -1;
  std::vector<GroupItem> items;
  friend bool operator==(const GroupDefinition&, const GroupDefinition&) = default;
};

// The bytes of the group file; nullopt when the group does not fit the format's 16-bit
// offsets (about 200 items with blank icons).
std::optional<std::vector<uint8_t>> EncodeGroupFile(const GroupDefinition& group);
// Parses and checks a group file (identifier, checksum, every offset and length inside the
// file, strings terminated). nullopt for anything malformed.
std::optional<GroupDefinition> DecodeGroupFile(std::span<const uint8_t> bytes);

// The same over DOS paths of the drive layer.
bool WriteGroupFile(const std::string& dosPath, const GroupDefinition& group);
std::optional<GroupDefinition> ReadGroupFile(const std::string& dosPath);

}  // namespace desktop

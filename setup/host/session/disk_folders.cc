/*
 * Finds the neighbouring folders that hold a numbered disk marker and lists them after the given
 * folder, sorted by a map keyed on the marker's digit.
 */
#include "setup/host/session/disk_folders.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "setup/host/text.h"

namespace session {

std::vector<std::string> SiblingDiskFolders(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> disks{folder};
  std::error_code error;
  const fs::path self = fs::weakly_canonical(folder, error);
  if (error || !self.has_parent_path()) return disks;
  std::map<int, std::string> found;
  for (const auto& sibling : fs::directory_iterator(self.parent_path(), error)) {
    if (!sibling.is_directory(error) || sibling.path() == self) continue;
    for (const auto& entry : fs::directory_iterator(sibling.path(), error)) {
      const std::string name = entry.path().filename().string();
      // The length check comes first, so name[6] exists. "SETUP.3" files its folder under 3, and
      // emplace keeps the first folder found for a number.
      if (name.size() == 7 && text::EqualNoCase(name.substr(0, 6), "setup.") && name[6] >= '2' &&
          name[6] <= '9' && entry.is_regular_file(error))
        found.emplace(name[6] - '0', sibling.path().string());
    }
  }
  for (const auto& [number, path] : found) disks.push_back(path);
  return disks;
}

}  // namespace session

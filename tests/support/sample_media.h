// Header-only helpers for tests that install the sample distributions (the end-to-end suite,
// which drives the tinstall binary and links no setup code, and the Qt installs).
#pragma once

#include <filesystem>

namespace support {

// Puts a download distribution where a user would have saved it. Downloaded files keep their
// stamps, as the packager made them.
inline void PlaceDownloadedFiles(const std::filesystem::path& download,
                                 const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(download)) {
    const fs::path copy = folder / entry.path().filename();
    fs::copy_file(entry.path(), copy);
    fs::last_write_time(copy, fs::last_write_time(entry.path()));
  }
}

}  // namespace support

// Header-only helpers for tests that install the sample distributions (the end-to-end suite,
// which drives the tinstall binary and links no setup code, and the Qt installs).
#pragma once

#include <filesystem>
#include <string>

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

// The distributions of the sample and their images, each as a user has it.
enum class SampleMedia { floppy, cdrom, download, floppyImages, cdromImage };

inline const char* SampleMediaName(SampleMedia media) {
  switch (media) {
    case SampleMedia::floppy:
      return "floppy";
    case SampleMedia::cdrom:
      return "cdrom";
    case SampleMedia::download:
      return "download";
    case SampleMedia::floppyImages:
      return "floppy_images";
    case SampleMedia::cdromImage:
      return "cdrom_image";
  }
  return "";
}

// The drive sections of a configuration that install the sample from `media` (made by
// sample/make-distribution.sh into `dist`) onto drive C: over `driveC`, and in `setupDir` the
// setup directory to name: the floppy set in drive A:, the CD-ROM in drive D:, the download
// placed under C:\DOWNLOAD\MERIDIAN, an image by its host path.
inline std::string SampleDrives(SampleMedia media, const std::filesystem::path& dist,
                                const std::filesystem::path& driveC, std::string& setupDir) {
  std::string ini = "[Drive C]\nPath=" + driveC.string() + "\n";
  switch (media) {
    case SampleMedia::floppy: {
      const std::filesystem::path disks = dist / "floppy";
      ini += "[Drive A]\nKind=removable\nPath=" + (disks / "DISK1").string() +
             "\nDisks=" + (disks / "DISK1").string() + ";" + (disks / "DISK2").string() + ";" +
             (disks / "DISK3").string() + "\n";
      setupDir = "A:";
      break;
    }
    case SampleMedia::cdrom:
      ini += "[Drive D]\nKind=cdrom\nPath=" + (dist / "cdrom").string() + "\n";
      setupDir = "D:";
      break;
    case SampleMedia::download:
      PlaceDownloadedFiles(dist / "download", driveC / "DOWNLOAD" / "MERIDIAN");
      setupDir = "C:\\DOWNLOAD\\MERIDIAN";
      break;
    case SampleMedia::floppyImages:
      setupDir = (dist / "images" / "DISK1.IMG").string();
      break;
    case SampleMedia::cdromImage:
      setupDir = (dist / "images" / "TITLE.ISO").string();
      break;
  }
  return ini;
}

}  // namespace support

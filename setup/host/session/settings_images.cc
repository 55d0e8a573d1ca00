/*
 * Turns image files and zipped distributions into drive specifications. ReadImageKey fills a
 * specification the caller owns, while MapImage makes one, picks a free letter and adds it to the
 * drive list. Both tell files apart with ProbeFormat and send a zip through Unzip, which unpacks
 * it and settles path, kind and disks together.
 */
#include "setup/host/session/settings_images.h"
#include "hostio/host_paths.h"

#include <algorithm>
#include <filesystem>

#include "setup/host/drives/image.h"
#include "setup/host/session/disk_folders.h"
#include "setup/host/session/settings_internal.h"

namespace session::images {
namespace {

bool Taken(const std::vector<dos::DriveSpec>& drives, char letter) {
  return std::any_of(drives.begin(), drives.end(),
                     [&](const dos::DriveSpec& d) { return d.letter == letter; });
}

// With the error_code form, a path that is missing counts as no folder instead of throwing.
bool Folder(const std::string& path) {
  std::error_code failed;
  return std::filesystem::is_directory(path, failed);
}

// A zipped distribution unpacked: the image it holds, or the folder drive of its setup
// directory or floppy set in `spec` (hostPath, kind and disks). False with `problem` set.
bool Unzip(const std::string& zip, dos::DriveSpec& spec, std::string& problem) {
  const std::string folder = dos::image::UnpackZip(zip, problem);
  dos::image::Distribution found;
  if (folder.empty() || !dos::image::FindDistribution(folder, found, problem)) return false;
  spec.hostPath = found.path;
  // Emptied first, because only a floppy set fills it again below.
  spec.disks.clear();
  if (found.kind == dos::image::Distribution::Kind::image) {
    spec.kind = ImageKind(found.path);
    if (spec.kind == dos::DriveKind::removable) spec.disks = dos::image::ImageSet(found.path);
  } else if (found.kind == dos::image::Distribution::Kind::diskFolder) {
    spec.kind = dos::DriveKind::removable;
    spec.disks = SiblingDiskFolders(found.path);
  } else {
    spec.kind = dos::DriveKind::cdrom;
  }
  return true;
}

}  // namespace

bool ReadImageKey(const std::string& value, bool set,
                  const std::function<std::string(const std::string&)>& hostPathOf,
                  dos::DriveSpec& spec, std::string& message) {
  std::vector<std::string> images;
  size_t start = 0;
  while (start <= value.size()) {
    // Without set the whole value is one name, so a file name may hold a semicolon. With set, A;;B
    // gives A and B, and the empty name between them is skipped.
    size_t end = set ? value.find(';', start) : std::string::npos;
    if (end == std::string::npos) end = value.size();
    const std::string name = value.substr(start, end - start);
    // Stepping past the separator also ends the loop: for A;B, start goes 0, 2, 4, and 4 is beyond
    // the size of 3.
    start = end + 1;
    if (name.empty()) continue;
    const std::string path = hostPathOf(name);
    if (dos::image::ProbeFormat(path) == dos::image::Format::none) {
      message = "image " + path + " is not an ISO 9660, CD or FAT image file";
      return false;
    }
    // A zip stands alone, for the whole distribution it holds.
    if (dos::image::ProbeFormat(path) == dos::image::Format::zip) {
      if (set) {
        message = "image " + path + " is a zip: name it with Image=";
        return false;
      }
      if (!Unzip(path, spec, message)) {
        message = path + ": " + message;
        return false;
      }
      return true;
    }
    images.push_back(path);
  }
  if (images.empty()) {
    message = set ? "Images is empty" : "Image is empty";
    return false;
  }
  spec.hostPath = images.front();
  // hostPath was copied from the front of the list above, so the list can be moved away. Without
  // set the disks stay as the caller had them, and in both cases the kind is left to the caller.
  if (set) spec.disks = std::move(images);
  return true;
}

dos::DriveKind ImageKind(const std::string& image) {
  // The folder of an unpacked zip: a floppy set, or a CD-ROM's setup directory.
  if (Folder(image))
    return SiblingDiskFolders(image).size() > 1 ? dos::DriveKind::removable : dos::DriveKind::cdrom;
  return dos::image::IsCdrom(dos::image::ProbeFormat(image)) ? dos::DriveKind::cdrom
                                                             : dos::DriveKind::removable;
}

std::string MapImage(const std::string& file, std::vector<dos::DriveSpec>& drives,
                     std::string& problem) {
  const std::string real = hostio::realPath(file);
  const auto format = dos::image::ProbeFormat(real);
  if (real.empty() || format == dos::image::Format::none) return file;
  dos::DriveSpec spec;
  spec.hostPath = real;
  spec.letter = 0;
  if (format == dos::image::Format::zip) {
    if (!Unzip(real, spec, problem)) return file;
    // A zip that holds an image file is mapped again as that image: this specification is dropped,
    // and the second pass chooses kind, disks and letter.
    if (!Folder(spec.hostPath)) return MapImage(spec.hostPath, drives, problem);
  }
  if (format == dos::image::Format::zip) {
    if (spec.kind == dos::DriveKind::removable)
      for (char letter : {'A', 'B'})
        if (spec.letter == 0 && !Taken(drives, letter)) spec.letter = letter;
  } else if (!dos::image::IsCdrom(format)) {
    spec.kind = dos::DriveKind::removable;
    spec.disks = dos::image::ImageSet(real);
    // The test for 0 keeps the first free letter; without it B would replace A.
    for (char letter : {'A', 'B'})
      if (spec.letter == 0 && !Taken(drives, letter)) spec.letter = letter;
  } else {
    spec.kind = dos::DriveKind::cdrom;
  }
  // CD-ROMs arrive here without a letter, and so do floppies that found A and B taken. C is never
  // handed out; with D and E taken, the drive becomes F.
  for (char letter = 'D'; spec.letter == 0 && letter <= 'Z'; ++letter)
    if (!Taken(drives, letter)) spec.letter = letter;
  if (spec.letter == 0) return file;
  drives.push_back(spec);
  std::sort(drives.begin(), drives.end(),
            [](const dos::DriveSpec& a, const dos::DriveSpec& b) { return a.letter < b.letter; });
  return std::string(1, spec.letter) + ":";
}

}  // namespace session::images

// The configuration's image drives: the Image= and Images= keys and an image named on the
// command line (settings.cc uses these).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"

namespace session::images {

// Image=FILE or Images=FILE;FILE;... of a [Drive X] section: the first image goes into the
// drive, and Images= makes the list the drive's disk set. False with `message` set when a
// name is not an image file.
bool ReadImageKey(const std::string& value, bool set,
                  const std::function<std::string(const std::string&)>& hostPathOf,
                  dos::DriveSpec& spec, std::string& message);

// The kind a drive with this image has unless the configuration says: a CD-ROM for an
// ISO 9660 image, a removable drive for a FAT image.
dos::DriveKind ImageKind(const std::string& image);

// An image file named on the command line becomes a drive: an ISO 9660 image a CD-ROM drive
// at the first free letter from D:, a FAT image drive A: (else B:, else the first free letter
// from D:) holding it, with the other images of its set beside it. Returns the root of that
// drive ("D:"), or `file` unchanged when it is no image. The drive joins `drives`, kept in
// letter order; why a zip could not be unpacked goes to `problem`.
std::string MapImage(const std::string& file, std::vector<dos::DriveSpec>& drives,
                     std::string& problem);

}  // namespace session::images

// Shared by the files of the layer's configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "setup/host/dos.h"

namespace platform {

// The drive kind a configuration or option names ("removable", "fixed", "remote", "cdrom",
// "ramdisk", any case).
std::optional<dos::DriveKind> KindNamed(std::string_view name);

// The path with every link and dot resolved, or empty when it does not exist.
std::string Canonical(const std::string& path);

}  // namespace platform

// Shared by the files of the layer's configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "setup/host/drives/dos.h"

namespace session {

// The drive kind a configuration or option names ("removable", "fixed", "remote", "cdrom",
// "ramdisk", any case).
std::optional<dos::DriveKind> KindNamed(std::string_view name);
// The word of a kind, as a configuration names it.
std::string KindName(dos::DriveKind kind);

// Writes a host file whole: a synced work file beside it, renamed over it (its mode kept),
// so a crash leaves the old file or the new. False when it could not.
bool WriteHostFileWhole(const std::string& path, const std::string& text);

// $XDG_<kind>_HOME, or its default under $HOME.
std::string XdgHome(const char* variable, const char* fallback);

}  // namespace session

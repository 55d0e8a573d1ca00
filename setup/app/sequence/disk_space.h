// The space check before the transfer, and the byte total the progress gauge counts against.
#pragma once

#include <string>

#include "setup/config/setup_config.h"
#include "setup/windows/framework.h"

namespace setup {

// Compares SETUP.INI's "Required Space" with the free bytes of the installation directory's
// drive and sets config.transferTotal from "Disk Space" and the archive and glue sizes, all
// as config.plan read them (setupDir names the distribution they came from).
// 1 when there is room (equal counts as room); 0 after a message (text 63 or 64). All sums
// and comparisons are unsigned 32-bit, as the sizes were kept: a negative requirement is a
// huge one, and the total wraps.
int CheckDiskSpace(win::Window& owner, SetupConfig& config, const std::string& installDir,
                   const std::string& setupDir);

}  // namespace setup

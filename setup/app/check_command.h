// tinstall --check: the packager's checker at the terminal.
#pragma once

#include "setup/host/session/settings.h"

namespace setup {

// Checks the distribution in the setup directory of `settings` (its configuration loaded)
// and prints one line per finding on standard output. 0 when clean, 1 with findings, 2 when
// there is no setup directory to check.
int RunCheckCommand(session::Settings& settings);

}  // namespace setup

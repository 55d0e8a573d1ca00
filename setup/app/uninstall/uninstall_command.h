// tinstall --list and tinstall --uninstall NAME.
#pragma once

#include <string>

#include "setup/app/main_window.h"

namespace setup {

// Prints the installed titles from their records on standard output: name, directory, date,
// media (and an unfinished installation or an unreadable record as such), then `elsewhere`
// (the installations on other drive maps). 0, or 1 when a record cannot be read.
int RunListCommand(const std::string& elsewhere = "");

// The sequence the background window runs for an uninstallation of `title` (found with
// FindInstalledTitle): the confirmation, the progress window, the closing message. Sets the
// outcome: completed once the title is removed.
SetupMainWindow::InstallSequence UninstallSequence(std::string name);

}  // namespace setup

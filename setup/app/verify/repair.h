// tinstall --repair NAME [SETUPDIR]: what an installed title misses or has damaged, put back
// from its medium as a fresh installation writes it, on the title's record.
#pragma once

#include <string>

#include "setup/app/main_window.h"
#include "setup/host/session/settings.h"

namespace setup {

// Where the repair of `name` reads the title from: the setup directory named on the command
// line, else the medium its record keeps (the settings then map that folder or image, when
// the drive map in force does not hold it). False with `error` set when there is no such
// title, its record keeps no medium, or the medium is not there. The settings are in force.
bool FindRepairMedium(const std::string& name, session::Settings& settings, std::string& setupDir,
                      std::string& error);

// The sequence the background window runs for the repair: the files brought from the medium
// into a work folder of the installation directory, those missing or damaged (a file cut
// short) moved into place; a file changed since is kept unless `force`; then directories,
// profile keys, database lines and the Program Manager group. Completed when everything
// damaged was put back.
SetupMainWindow::InstallSequence RepairSequence(std::string name, std::string setupDir, bool force);

}  // namespace setup

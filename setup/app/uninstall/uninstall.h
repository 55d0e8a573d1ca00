// Removing an installed title by its record: only what the installation wrote, and of its
// files only those whose bytes are still the ones it wrote.
//
// Every step can be taken twice: a file already gone, a line already out of the database
// list, a key already restored are simply passed. So a removal that was stopped or killed is
// finished by running it again; the record is deleted last.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "setup/host/session/install_record.h"

namespace setup {

struct InstalledTitle {
  std::string recordPath;
  session::record::Record record;
};

// The title whose name (as listed, without regard to case) or installation directory is
// `name`. False with `error` set when there is none, when its record cannot be read, or when
// the directory holds more than one title (the error names them).
bool FindInstalledTitle(const std::string& name, InstalledTitle& found, std::string& error);

// The work files an earlier, killed run of the title in `directory` left on its record, gone
// before this run writes (only where a removal could take them; the rest stay).
void RemoveKilledRunsWorkFiles(const std::string& directory,
                               const std::vector<std::string>& workFiles);

// The number of steps RemoveInstallation reports.
size_t RemovalSteps(const session::record::Record& record);

struct RemovalReport {
  std::vector<std::string> keptChanged;   // files changed since the installation
  std::vector<std::string> keptReplaced;  // files that were there before it
  std::vector<std::string> keptOwned;     // files another title's record lists: "path (title)"
  std::vector<std::string> refused;       // entries naming a place the installation does not own
  std::vector<std::string> failed;        // what could not be removed
  bool groupKept = false;
  bool stopped = false;  // `step` asked to stop; the record stays for another run
};

// Removes the title; `step` is called after each step and answers false to stop. It acts only
// inside the installation directory (the database directory lies in it) and, in the Windows
// directory, only on the title's own profiles and on Program Manager's profile when the
// installation made it; an entry naming any other place is refused and left alone.
RemovalReport RemoveInstallation(const InstalledTitle& title, const std::function<bool()>& step);

}  // namespace setup

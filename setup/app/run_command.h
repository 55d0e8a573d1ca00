// tinstall --run NAME [ITEM]: starts an installed title's Program Manager item as its group
// says (command line, working directory) in the Wine prefix it was installed into, with its
// media there, and waits for it.
#pragma once

#include <optional>
#include <string>

#include "setup/desktop/group_file.h"

namespace setup {

// The Program Manager group of that name among those PROGMAN.INI lists.
std::optional<desktop::GroupDefinition> FindProgramGroup(const std::string& name);

// The exit status that says the program could not be started at all.
constexpr int kRunNotStarted = 127;

// Runs item `item` ("" = the title's first) of the installed title `name` (as listed, its
// directory, or its Program Manager group, as the menu entries name it). The program's own exit
// status, or kRunNotStarted after one line on standard error that says why (no such title or item,
// no Wine, a program this Wine cannot run, the medium missing). The settings must be in force
// (ApplySettings).
int RunInstalledItem(const std::string& name, const std::string& item);

}  // namespace setup

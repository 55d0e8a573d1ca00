// The user's one list of installations (host/install_index) as tinstall keeps and reads it:
// every run that left a record notes it; --list shows those on other drive maps and Wine
// prefixes, and --uninstall of a title found only there is taken to its place.
#pragma once

#include <string>

#include "setup/host/session/settings.h"

namespace setup {

// After an installation run (completed or not): its record, when it has one, on the list.
void NoteInstallation(const session::Settings& settings);

// The lines --list adds for installations outside the drive map in force (each with the
// command that reaches it); "" when there are none.
std::string OtherInstallations(const session::Settings& settings);

// For --uninstall, --verify and --repair NAME: when NAME is not installed on the drive map in
// force but on exactly one other, the settings are pointed at that one (its Wine prefix or
// configuration) and a line says so (what is `done` there); false when nothing was changed.
bool TakeToInstallation(const std::string& name, session::Settings& settings, std::string& note,
                        const std::string& done = "removed");

}  // namespace setup

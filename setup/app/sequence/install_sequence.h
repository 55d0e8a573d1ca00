// The install sequence: the whole installation, from reading SETUP.INI to offering to start
// the installed program, run inside the background window's dispatch of WM_RUN_INSTALL.
#pragma once

#include <memory>
#include <string>

#include "setup/app/main_window.h"
#include "setup/config/setup_config.h"
#include "setup/host/win16/run_lock.h"
#include "setup/windows/framework.h"

namespace setup {

// The sequence the background window runs for WM_RUN_INSTALL (SetupApp gives it to the
// window). `passedDir` is the program file's directory; the
// command line, when there is one, chooses the setup directory instead. Every way out
// destroys the window. Always 0.
win::LRESULT RunInstallSequence(SetupMainWindow& mainWindow, const std::string& passedDir);

// A title that installs only its database (no program, no group).
bool IsDatabaseOnly(const SetupConfig& config);

// Where the title's database is read from: on the disc for a CD-ROM title, else under the
// installation directory.
std::string DatabasePath(const std::string& setupDir, const std::string& targetDir,
                         const SetupConfig& config);

// The lock over the Windows directory that an installation or a removal holds for its whole
// run. While another run holds it, says so on standard error once and keeps the windows
// painted. nullptr with `error` set when it cannot be had.
std::unique_ptr<win::RunLock> TakeRunLock(std::string& error);

// Text 11 with the application name, then the background window goes. 0, which the
// sequence returns.
int TerminateSetup(SetupMainWindow& mainWindow);

// Reads the category names of the CAT file `catPath` into config.categories. 0 when the file
// cannot be opened (categories unchanged) or ends early (categories emptied).
int ReadCategories(win::Window* mainWindow, SetupConfig& config, const std::string& catPath);

// The final message (text 12, or 10 when nothing was updated). 1 when the user wants the
// program started.
int AskRunProgram(const SetupConfig& config);

// Starts targetDir\exeName from targetDir in a normal window. False, after the start failure
// message, when the program or the directory is missing or the start failed (with the
// launcher's reason).
bool StartInstalledProgram(const std::string& targetDir, const std::string& exeName,
                           win::Window* mainWindow);

}  // namespace setup

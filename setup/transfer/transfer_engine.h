// The transfer stage of the install sequence: decides which groups of files need an update,
// reads the [FILES] work list, creates the target directories and brings the files from the
// floppies (disk by disk, with prompts), the CD-ROM or the download directory, expanding
// archives and joining two-piece files.
#pragma once

#include <string>

#include "setup/config/setup_config.h"
#include "setup/windows/framework.h"

namespace setup {

// 1: done, nothing to do, or cancelled (then transferStatus is 5). 0: stopped on an error or
// on the user's choice in a message box (already shown).
int TransferFiles(const std::string& setupDir, const std::string& installDir, SetupConfig& config,
                  win::Window& owner);

// True only if both files exist and open for reading and A's last-write stamp is later.
bool IsFileNewer(const std::string& pathA, const std::string& pathB);

// The characters after the last "." of the path, at most four; false (and empty) without one.
bool FileExtension(const std::string& path, std::string& out);

// Asks for disk n until its marker (drive:\setup.n) is there; false when the user cancels.
bool PromptForDisk(int diskNumber, char driveLetter);

}  // namespace setup

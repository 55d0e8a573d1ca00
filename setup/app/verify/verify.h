// tinstall --verify NAME: an installed title held against its record, one line a difference.
#pragma once

#include <string>
#include <vector>

#include "setup/app/uninstall/uninstall.h"

namespace setup {

// What differs between a title's installation and its record. The entries point into the
// record it was made from.
struct Verification {
  std::vector<std::string> lines;  // one a difference, for the user
  std::vector<const session::record::FileEntry*> missingFiles;
  std::vector<const session::record::FileEntry*> changedFiles;  // other bytes than recorded
  std::vector<std::string> missingDirectories;
  std::vector<const session::record::ValueEntry*> values;            // key missing or another value
  std::vector<const session::record::DatabaseEntry*> databaseLines;  // line missing
  bool programGroup = false;  // the group or one of its items is missing
  size_t checked = 0;         // entries compared
};

Verification VerifyInstallation(const session::record::Record& record);

// Prints the differences of the title `name` (as --uninstall takes it) on standard output,
// or one line that there are none. 0 without differences, 1 with, 2 when there is no such
// title or its record cannot be read.
int RunVerifyCommand(const std::string& name);

}  // namespace setup

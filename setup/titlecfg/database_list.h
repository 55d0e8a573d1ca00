// The search engine's database list and the title's start-up file.
//
// QDEX.DB, in the installation directory, lists one database a line: its path, one space and
// a description, lines ended by CR LF. STARTUP.CFG, beside it, names the title's own database
// on one line and is kept read-only. Every directory that holds another program of the title
// family keeps its own copy of the list; after an installation they all get the new one.
#pragma once

#include <string>

#include "setup/config/setup_config.h"

namespace setup {

constexpr int DATABASE_LIST_DONE = 1;
constexpr int DATABASE_LIST_UNREADABLE = -1;  // the list to start from cannot be opened
constexpr int DATABASE_LIST_UNWRITABLE = -2;  // the list file cannot be created (or written)
constexpr int DATABASE_LIST_NO_SOURCE = -3;   // no list to start from anywhere

// Adds the title's database to `listFileName` in config.installDir (replacing any older entry
// for a database of the same directory name, and starting from another directory's list when
// the installation directory has none), writes STARTUP.CFG and copies the list to every
// directory of config.otherExeDirs. Returns one of the codes above.
int WriteDatabaseConfig(const std::string& listFileName, SetupConfig& config);

}  // namespace setup

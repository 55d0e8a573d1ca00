// Keeping the user's files when a title is installed over an earlier one.
//
// A title directory holds the user's annotation files (*.ANN) and text, Write, synonym and
// library files (*.TXT, *.WRI, *.SYN, *.LIB). Before the transfer replaces the directory's
// contents, the annotation files are joined into one collection file, OLDANN.TXT (or the
// first free name of OLDANN1.TXT to OLDANN99.TXT), and the other kept files are put aside.
#pragma once

#include <cstdint>
#include <string>

#include "setup/config/setup_config.h"

namespace win {
class Window;
}

namespace setup {

// Layout codes: a single-directory installation (program and database together) holds
// QDEX.IXA; any other directory is of the later layout.
constexpr int LAYOUT_SINGLE_DIRECTORY = 1994;
constexpr int LAYOUT_SEPARATE_DATABASE = 1995;

int ProbeDirectoryLayout(const std::string& directory);

// ConcatenateFiles results besides the count of files joined (0 when nothing matched).
constexpr int CONCATENATE_EXISTS = -1;  // the destination exists; nothing is overwritten
constexpr int CONCATENATE_READ_ERROR = -2;
constexpr int CONCATENATE_WRITE_ERROR = -3;

// Joins the plain files matching `pattern` (a path whose last component may hold * and ?; a
// pattern without wildcards joins its first match only) into `destination`, in directory
// order: each file without its last byte, followed by `separator` unless that is 0. Deletes
// each source once it is copied when `deleteSources` is set. No header, no translation.
int ConcatenateFiles(const std::string& pattern, const std::string& destination, uint8_t separator,
                     bool deleteSources);

// Empties a single-directory installation for the transfer, keeping its *.TXT, *.WRI, *.SYN
// and *.LIB files and a collection of its annotation files (announced in a message box).
// 1 done; 0 the work directory DIR\$TEMP$ cannot be made (nothing changed); -1 every
// collection name is taken (the annotation files then stay as they are).
int ClearSingleDirectoryInstall(const std::string& directory, win::Window* mainWindow);

// Joins the annotation files of config.installedDatabasePath into a collection file there
// and announces it. The annotation files are deleted only when OLDANN.TXT itself was free.
void CollectAnnotations(SetupConfig& config);

}  // namespace setup

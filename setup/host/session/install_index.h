// One list of a user's installations, whatever drive map or Wine prefix each went to, so that
// --list and --uninstall find them all: $XDG_DATA_HOME/tinstall/installations, one line an
// installation, written whole through a synced work file and a rename like the records.
// Reading it creates nothing; a line whose record is gone is passed over.
//
//   TINSTALL-INDEX 1
//   <title> TAB <installation directory> TAB <Wine prefix> TAB <configuration file> TAB
//   <record, a host path>              (prefix and configuration "" when none was used)
#pragma once

#include <string>
#include <vector>

namespace session::installations {

struct Installation {
  std::string title, directory;
  std::string winePrefix;  // the prefix the drives came from, "" for none
  std::string configFile;  // the configuration file read, "" for the built-in default
  std::string record;      // the host path of the installation's record
  friend bool operator==(const Installation&, const Installation&) = default;
};

std::string IndexPath();
// The installations whose record is still there.
std::vector<Installation> ReadIndex();
// Adds the installation, replacing the line of the same record. False when it cannot be
// written (the record itself is not touched).
bool NoteInstallation(const Installation& installation);
// Takes off the line of a removed installation (by its record's host path), and those whose
// record is gone. False when the list cannot be written.
bool ForgetInstallation(const std::string& record);

// Exposed for tests and the fuzzing entry: the text and its lines.
std::string FormatIndex(const std::vector<Installation>& installations);
std::vector<Installation> ParseIndex(const std::string& text);

}  // namespace session::installations

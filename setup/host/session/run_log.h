// The default log: every run without --transcript keeps its transcript (and, beside it, the
// diagnostics) in $XDG_STATE_HOME/tinstall/, one file per run, so that a support question can
// always be answered. The oldest are removed so that the last few runs are kept.
#pragma once

#include <string>
#include <vector>

namespace session {

struct Settings;

inline constexpr int kRunLogsKept = 10;

// The folder of the default logs.
std::string RunLogFolder();
// Makes the folder, removes the oldest run logs (and their .diag files) so that with the new
// one `kept` remain, and returns the new one's path: run-YYYYMMDD-HHMMSS-PID.log. "" when the
// folder cannot be made.
std::string NewRunLog(int kept = kRunLogsKept);

// The lines a transcript begins with, so that whoever reads it later knows what ran: the
// program and its version, the command line (`arguments`, argv[0] first, quoted as a shell
// takes them), the configuration file and the Wine prefix, every drive with its kind and
// host folder or image, the Windows directory and the front-end. The last begins
// "front-end: ". `settings` as loaded, the drive of the command line among its drives.
std::vector<std::string> RunHeader(const Settings& settings, const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const std::string& frontEnd);

}  // namespace session

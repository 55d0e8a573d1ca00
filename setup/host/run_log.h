// The default log: every run without --transcript keeps its transcript (and, beside it, the
// diagnostics) in $XDG_STATE_HOME/tinstall/, one file per run, so that a support question can
// always be answered. The oldest are removed so that the last few runs are kept.
#pragma once

#include <string>

namespace platform {

inline constexpr int kRunLogsKept = 10;

// The folder of the default logs.
std::string RunLogFolder();
// Makes the folder, removes the oldest run logs (and their .diag files) so that with the new
// one `kept` remain, and returns the new one's path: run-YYYYMMDD-HHMMSS-PID.log. "" when the
// folder cannot be made.
std::string NewRunLog(int kept = kRunLogsKept);

}  // namespace platform

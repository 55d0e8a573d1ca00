// What tinstall tells a person at a terminal, around the windows and boxes of a run: why the
// run cannot start its work (before its message boxes say so in their own words), and how it
// ended.
#pragma once

#include <string>

#include "setup/host/session/settings.h"

namespace setup {

// One line for standard error when the setup directory cannot be used: a word left over after
// it, a drive letter that is not mapped, no SETUP.INI (naming the host folder); "" otherwise.
// The settings must be in force (ApplySettings).
std::string StartProblem(const session::Settings& settings);
// One line when $WINEPREFIX names no Wine prefix and the drives came from elsewhere.
std::string IgnoredWinePrefix(const session::Settings& settings);

// The last line of a run: after a completed one, the title, where it went (the DOS path and
// the host folder) and where the transcript is (for standard output); after a terminated one
// the answer that ended it, or `abortReason` when the front-end ended the run (for standard
// error). Under Wine the completion line is followed by a line for each drive the title needs
// at run time.
std::string CompletionLine(const session::Settings& settings);
std::string TerminationLine(const session::Settings& settings, const std::string& abortReason);

}  // namespace setup

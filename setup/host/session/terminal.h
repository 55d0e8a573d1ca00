// The transfer's progress for a person at a terminal: one line on standard error that is
// rewritten in place ("  42%  C:\MERIDIAN\VIEWER.EXE"). It is shown only once enabled (the
// headless front-end's runs) and only when standard error is a terminal, so that scripts and
// logs never see it.
#pragma once

#include <string_view>

namespace session {

// True when the line will be shown: enabled and standard error a terminal.
bool EnableProgressLine(bool on);
void ProgressPercent(int percent);
void ProgressFile(std::string_view dosPath);
// Clears the line, so that what is written next starts on an empty one.
void EndProgressLine();

}  // namespace session

// What a headless run showed, reduced to the events a person would have noticed, in order:
//
//   dialog 101                                   a dialog or modeless window appeared
//   box Yes,No question: <text> -> Yes           a message box, its text and the answer
//   disk A inserted: setup.2                     other transcript lines, verbatim:
//   WinHelp: ... / WinExec: ... / error: ...     shell requests, an ended run
//   exit status=0
//
// Paints, control listings, answer steps and progress texts are left out.
#pragma once

#include <string>
#include <vector>

namespace e2e {

std::vector<std::string> TranscriptEvents(const std::string& transcript);

// The transcript after its header (the program, its command line, configuration, drives and
// front-end, up to the "front-end: " line): what two runs of one title from different media
// or command lines have in common.
std::string WithoutHeader(const std::string& transcript);

}  // namespace e2e

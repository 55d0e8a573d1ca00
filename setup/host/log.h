// The two texts the setup program writes that the user does not see on screen: the transcript
// (what the headless front-end showed and answered, and requests recorded instead of run) and
// the diagnostic sink (the codec's reports during in-process extraction), for support.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Opens (truncates) the file; an empty path closes it. Lines are written as given, each
// followed by "\n", and flushed at once so a run that dies still leaves its transcript.
bool OpenTranscript(const std::string& hostPath);
void TranscriptLine(std::string_view line);
bool TranscriptOpen();

// The diagnostic sink takes raw text (the codec's own messages, with their line feeds).
bool OpenDiagnostics(const std::string& hostPath);
void DiagnosticText(std::string_view text);

// Whether a line of either could not be written (a full disk, say). The failure is said on
// stderr when it happens; an unattended run's record is then incomplete, and the run counts
// as terminated.
bool RecordLost();

}  // namespace platform

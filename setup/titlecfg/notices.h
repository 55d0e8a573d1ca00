// What the user is shown at the end of an installation: the help topic of the title and the
// update notices shipped in STEXT.DAT.
//
// STEXT.DAT is a byte stream in which each message is enclosed by two bytes 0xE1. Bytes
// outside the enclosures are ignored, and 0xFF outside a message ends the stream. The byte
// right after an opening 0xE1 always belongs to the message (so a message may start with
// 0xE1); the end of the file closes an open message. CR LF inside a message is a line break.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/config/setup_config.h"

namespace win {
class Window;
}

namespace setup {

// The messages of an STEXT.DAT image, in file order, with CR LF turned into LF.
std::vector<std::string> ParseUpdateTexts(std::string_view bytes);

// Tells the user that the program was updated, or shows the messages of installDir\STEXT.DAT
// (then deletes it) when the program or the database was updated. Information boxes owned by
// `mainWindow`. 0 normally; 1 when STEXT.DAT exists but cannot be opened.
int ShowUpdateNotices(SetupConfig& config, win::Window* mainWindow);

// Shows topic config.helpContextId of installDir\helpFile in the help viewer and waits until
// the user is back in the main window (at once when the viewer opened no window of this
// program). `mainWindow` null means the application's main window. 0 when shown or when
// there is nothing to show; 1 when the help file is missing.
int ShowHelpTopic(SetupConfig& config, win::Window* mainWindow = nullptr);

}  // namespace setup

// The small text operations shared by the install sequence and its dialogs.
#pragma once

#include <initializer_list>
#include <string>

namespace win {
class Window;
}

namespace setup {

// Each "%s" or "%c" of `pattern` in turn takes the next value, as the string table's texts
// are filled. Values are never searched again, so a "%s" inside a name stays as written.
std::string FillText(const std::string& pattern, std::initializer_list<std::string> values);

// "&" becomes "&&", so that a name shown in a dialog forms no mnemonic.
std::string DoubleAmpersands(const std::string& text);

// String 1 with the application name: the caption of every setup dialog.
std::string SetupDialogCaption();

// Texts compared as DOS compares names, without regard to case (the platform's rules).
bool SameName(const std::string& a, const std::string& b);

// Has the background window redraw itself at once (after a dialog or message box).
void RepaintNow(win::Window* window);

// A message box owned by `owner`, with the program's name as its caption.
int ShowMessage(win::Window* owner, const std::string& text, unsigned style);

}  // namespace setup

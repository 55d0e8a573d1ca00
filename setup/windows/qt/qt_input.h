// A person's input as the framework's messages: keys as the system's virtual keys with the
// character they type (Alt held: WM_SYSKEYDOWN instead of WM_KEYDOWN), and the event filter
// that catches mouse and keys on every widget of the front-end.
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <memory>

namespace win::qt {

struct KeyStroke {
  int virtualKey = 0;  // 0 when the key has none the program could know
  char typed = 0;      // the character of the Windows set the key types, 0 for none
  bool alt = false;
};

KeyStroke TranslateKey(const QKeyEvent& event);

// The name under which an answers file sends the key to a progress window ("Esc", "Alt+C",
// "7"); empty for keys it cannot write.
const char* ScriptKeyName(const KeyStroke& key, char* buffer, size_t size);

class QtFrontEnd;
// The event filter on every widget of the front-end: mouse and keys become framework input
// (QtFrontEnd::Enqueue) and never reach the widgets themselves; Qt's shortcuts are kept off.
std::unique_ptr<QObject> MakeInputFilter(QtFrontEnd& frontEnd);

}  // namespace win::qt

/*
 * Turns a Qt key event into the virtual key and character of a KeyStroke, and a KeyStroke into a
 * key name. TranslateKey finds the virtual key from Qt's key code first, then lets the event's
 * text decide the character. ScriptKeyName looks at the virtual key and the Alt flag alone, so the
 * typed character has no effect on the name.
 */
#include "setup/platform/qt/qt_input.h"

#include <cstdio>

#include "setup/platform/framework.h"
#include "setup/platform/qt/ansi_text.h"

namespace win::qt {
namespace {

// Qt reports a shifted symbol as a key of its own, while Windows has one virtual key for both, so
// such pairs share a value. A typed of 0 leaves the character to the event's text.
struct KeyName {
  int qtKey;
  int virtualKey;
  char typed;
};

// The keys the program and the dialog manager know by virtual key, and the punctuation of the
// US layout that DOS paths are typed with (VK_OEM_*).
constexpr KeyName kKeys[] = {
    {Qt::Key_Backspace, VK_BACK, '\b'},
    {Qt::Key_Tab, VK_TAB, '\t'},
    {Qt::Key_Backtab, VK_TAB, '\t'},
    {Qt::Key_Return, VK_RETURN, '\r'},
    {Qt::Key_Enter, VK_RETURN, '\r'},
    {Qt::Key_Escape, VK_ESCAPE, '\x1b'},
    {Qt::Key_Space, VK_SPACE, ' '},
    {Qt::Key_End, VK_END, 0},
    {Qt::Key_Home, VK_HOME, 0},
    {Qt::Key_Left, VK_LEFT, 0},
    {Qt::Key_Up, VK_UP, 0},
    {Qt::Key_Right, VK_RIGHT, 0},
    {Qt::Key_Down, VK_DOWN, 0},
    {Qt::Key_Delete, VK_DELETE, 0},
    {Qt::Key_Shift, VK_SHIFT, 0},
    {Qt::Key_Control, 0x11, 0},
    {Qt::Key_Alt, VK_MENU, 0},
    {Qt::Key_PageUp, 0x21, 0},
    {Qt::Key_PageDown, 0x22, 0},
    {Qt::Key_Insert, 0x2D, 0},
    {Qt::Key_Semicolon, 0xBA, 0},
    {Qt::Key_Colon, 0xBA, 0},
    {Qt::Key_Equal, 0xBB, 0},
    {Qt::Key_Plus, 0xBB, 0},
    {Qt::Key_Comma, 0xBC, 0},
    {Qt::Key_Less, 0xBC, 0},
    {Qt::Key_Minus, 0xBD, 0},
    {Qt::Key_Underscore, 0xBD, 0},
    {Qt::Key_Period, 0xBE, 0},
    {Qt::Key_Greater, 0xBE, 0},
    {Qt::Key_Slash, 0xBF, 0},
    {Qt::Key_Question, 0xBF, 0},
    {Qt::Key_QuoteLeft, 0xC0, 0},
    {Qt::Key_AsciiTilde, 0xC0, 0},
    {Qt::Key_BracketLeft, 0xDB, 0},
    {Qt::Key_BraceLeft, 0xDB, 0},
    {Qt::Key_Backslash, 0xDC, 0},
    {Qt::Key_Bar, 0xDC, 0},
    {Qt::Key_BracketRight, 0xDD, 0},
    {Qt::Key_BraceRight, 0xDD, 0},
    {Qt::Key_Apostrophe, 0xDE, 0},
    {Qt::Key_QuoteDbl, 0xDE, 0},
};

}  // namespace

KeyStroke TranslateKey(const QKeyEvent& event) {
  KeyStroke key;
  key.alt = (event.modifiers() & Qt::AltModifier) != 0;
  const int qtKey = event.key();
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    // Qt's letter codes run in order like the virtual keys: Key_C is 2 past Key_A and gives 'C'.
    key.virtualKey = 'A' + (qtKey - Qt::Key_A);
  } else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    key.virtualKey = '0' + (qtKey - Qt::Key_0);
  } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
    // F1 is 0x70 and the rest follow, so F5 becomes 0x74.
    key.virtualKey = 0x70 + (qtKey - Qt::Key_F1);
  } else {
    for (const KeyName& named : kKeys) {
      if (named.qtKey != qtKey) continue;
      key.virtualKey = named.virtualKey;
      key.typed = named.typed;
      break;
    }
  }
  // The character comes from the layout, so "\" and ":" type what the keyboard shows; with
  // Control held only the keys of the table type anything.
  const QString text = event.text();
  if (text.size() == 1 && !(event.modifiers() & Qt::ControlModifier)) {
    const char c = AnsiChar(text.front());
    // Control characters are passed over, so Enter keeps the '\r' from the table. Without the
    // cast, accented letters would be negative where char is signed and would be dropped.
    if (static_cast<unsigned char>(c) >= 0x20) key.typed = c;
  }
  // Alt with a letter may come without text; Alt+F then types 'f', while a character already found
  // is kept.
  if (key.alt && key.typed == 0 && key.virtualKey >= 'A' && key.virtualKey <= 'Z')
    key.typed = static_cast<char>(key.virtualKey - 'A' + 'a');
  return key;
}

// Returns `buffer`, or an empty literal with `buffer` untouched when the key has no name here, so
// callers must use the result and not the buffer.
const char* ScriptKeyName(const KeyStroke& key, char* buffer, size_t size) {
  const char* name = nullptr;
  char single[2] = {0, 0};
  switch (key.virtualKey) {
    case VK_ESCAPE:
      name = "Esc";
      break;
    case VK_RETURN:
      name = "Enter";
      break;
    case VK_TAB:
      name = "Tab";
      break;
    case VK_SPACE:
      name = "Space";
      break;
    case VK_UP:
      name = "Up";
      break;
    case VK_DOWN:
      name = "Down";
      break;
    default:
      if ((key.virtualKey >= 'A' && key.virtualKey <= 'Z') ||
          (key.virtualKey >= '0' && key.virtualKey <= '9')) {
        single[0] = static_cast<char>(key.virtualKey);
        name = single;
      }
  }
  if (!name || size == 0) return "";
  // The name may lie in the local `single`, so it is copied out before returning. Alt with 'F'
  // gives "Alt+F"; a longer name than fits is cut to size - 1 characters and still terminated.
  std::snprintf(buffer, size, "%s%s", key.alt ? "Alt+" : "", name);
  return buffer;
}

}  // namespace win::qt

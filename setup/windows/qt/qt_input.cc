#include "setup/windows/qt/qt_input.h"

#include <cstdio>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QMouseEvent>

#include "setup/windows/frontend.h"
#include "setup/windows/qt/ansi_text.h"
#include "setup/windows/qt/qt_frontend.h"
#include "setup/windows/qt/qt_widgets.h"

namespace win::qt {
namespace {

// The framework places a list's lines 13 pixels apart when it works out which line a click
// hit; a click is handed on at the line the person saw under the mouse.
constexpr int kFrameworkLineHeight = 13;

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
    key.virtualKey = 'A' + (qtKey - Qt::Key_A);
  } else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    key.virtualKey = '0' + (qtKey - Qt::Key_0);
  } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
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
  const bool control = (event.modifiers() & Qt::ControlModifier) != 0;
  if (text.size() == 1 && !control) {
    const char c = AnsiChar(text.front());
    // Delete reports the character DEL; it types nothing, as on the system.
    if (static_cast<unsigned char>(c) >= 0x20 && c != '\x7f') key.typed = c;
  }
  // Control with a letter types its control character (Ctrl+A: 0x01), which no edit box
  // takes, rather than the letter.
  if (control && !key.alt && key.virtualKey >= 'A' && key.virtualKey <= 'Z')
    key.typed = static_cast<char>(key.virtualKey - 'A' + 1);
  if (key.alt && key.typed == 0 && key.virtualKey >= 'A' && key.virtualKey <= 'Z')
    key.typed = static_cast<char>(key.virtualKey - 'A' + 'a');
  return key;
}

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
  std::snprintf(buffer, size, "%s%s", key.alt ? "Alt+" : "", name);
  return buffer;
}

namespace {

class InputFilter : public QObject {
 public:
  explicit InputFilter(QtFrontEnd& frontEnd) : frontEnd_(frontEnd) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Key(WindowPeer& top, QKeyEvent& event);
  bool Mouse(QObject* watched, WindowPeer& peer, QMouseEvent& event);
  void TypeText(WindowPeer& top, const QString& text);
  void SyncShift(WindowPeer& top, const QKeyEvent& event);
  QtFrontEnd& frontEnd_;
  bool shiftSent_ = false;  // the state of Shift as the framework was last told
};

bool InputFilter::eventFilter(QObject* watched, QEvent* event) {
  const QVariant handle = watched->property(kHandleProperty);
  if (!handle.isValid()) return false;
  WindowPeer* peer = FindPeer(handle.toUInt());
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Mnemonics belong to the dialog manager, not to Qt's shortcuts.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return !peer || Key(*peer->TopLevel(), static_cast<QKeyEvent&>(*event));
    case QEvent::InputMethod:
      if (peer) TypeText(*peer->TopLevel(), static_cast<QInputMethodEvent&>(*event).commitString());
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return !peer || Mouse(watched, *peer, static_cast<QMouseEvent&>(*event));
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The framework learns Shift from its key messages, as the system's programs do; a key that
// arrives with Shift in another state than the last one sent (the window had no focus when
// Shift went down, or the key was synthesised) is preceded by the Shift message it implies.
void InputFilter::SyncShift(WindowPeer& top, const QKeyEvent& event) {
  const bool press = event.type() == QEvent::KeyPress;
  const bool shift =
      event.key() == Qt::Key_Shift ? press : (event.modifiers() & Qt::ShiftModifier) != 0;
  if (shift == shiftSent_ || event.key() == Qt::Key_Shift) {
    shiftSent_ = shift;
    return;
  }
  shiftSent_ = shift;
  Input input;
  input.topLevel = top.handle;
  input.message = shift ? WM_KEYDOWN : WM_KEYUP;
  input.wParam = VK_SHIFT;
  input.key.virtualKey = VK_SHIFT;
  input.lParam = KeyLParam(0, false) | (shift ? 0 : static_cast<LPARAM>(3u << 30));
  frontEnd_.Enqueue(input);
}

bool InputFilter::Key(WindowPeer& top, QKeyEvent& event) {
  const bool press = event.type() == QEvent::KeyPress;
  SyncShift(top, event);
  // Copy, Cut and Paste act on the edit box as it is once the keys before them have run.
  for (const auto& [sequence, message] :
       {std::pair{QKeySequence::Copy, kCopyInput}, std::pair{QKeySequence::Cut, kCutInput},
        std::pair{QKeySequence::Paste, kPasteInput}}) {
    if (!event.matches(sequence)) continue;
    if (press) {
      Input input;
      input.topLevel = top.handle;
      input.message = message;
      frontEnd_.Enqueue(input);
    }
    return true;
  }
  const KeyStroke key = TranslateKey(event);
  if (key.virtualKey == 0 && key.typed == 0) return true;
  Input input;
  input.topLevel = top.handle;
  input.key = key;
  input.message =
      press ? (key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (key.alt ? WM_SYSKEYUP : WM_KEYUP);
  input.wParam = static_cast<WPARAM>(key.virtualKey);
  input.lParam = KeyLParam(key.typed, key.alt);
  if (!press) input.lParam |= static_cast<LPARAM>(3u << 30);
  if (press && event.isAutoRepeat()) input.lParam |= static_cast<LPARAM>(1u << 30);
  frontEnd_.Enqueue(input);
  // F4 and Alt+Down drop a focused drop-down list down, as the system's do.
  if (press && (key.virtualKey == 0x73 || (key.alt && key.virtualKey == VK_DOWN))) {
    WindowPeer* focus = FocusPeer();
    if (focus && focus->TopLevel() == &top && focus->control == res::ControlKind::comboBox)
      if (auto* combo = qobject_cast<QComboBox*>(frontEnd_.WidgetOf(*focus))) combo->showPopup();
  }
  return true;
}

void InputFilter::TypeText(WindowPeer& top, const QString& text) {
  for (QChar c : text) {
    const char typed = AnsiChar(c);
    if (static_cast<unsigned char>(typed) < 0x20) continue;
    Input input;
    input.topLevel = top.handle;
    input.message = WM_CHAR;
    input.wParam = static_cast<unsigned char>(typed);
    input.lParam = KeyLParam(typed, false);
    input.key.typed = typed;
    frontEnd_.Enqueue(input);
  }
}

bool InputFilter::Mouse(QObject* watched, WindowPeer& peer, QMouseEvent& event) {
  if (peer.kind != PeerKind::control) return peer.kind == PeerKind::frame;
  if (event.button() != Qt::LeftButton) return true;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return true;
  const QPoint pos = event.position().toPoint();
  Input input;
  input.target = peer.handle;
  input.topLevel = peer.TopLevel()->handle;
  switch (event.type()) {
    case QEvent::MouseButtonPress:
      input.message = WM_LBUTTONDOWN;
      input.wParam = 1;  // MK_LBUTTON
      break;
    case QEvent::MouseButtonDblClick:
      input.message = WM_LBUTTONDBLCLK;
      input.wParam = 1;
      break;
    default:
      input.message = WM_LBUTTONUP;
      break;
  }
  int x = pos.x();
  int y = pos.y();
  if (peer.control == res::ControlKind::listBox) {
    auto* list = qobject_cast<QListWidget*>(frontEnd_.WidgetOf(peer));
    const int line = list ? list->indexAt(pos).row() : -1;
    input.line = line;
    y = (line >= 0 ? line : static_cast<int>(peer.items.size())) * kFrameworkLineHeight + 1;
  }
  input.inside = widget->rect().contains(pos);
  input.lParam = MAKELPARAM(x, y);
  frontEnd_.Enqueue(input);
  // A drop-down list still drops down under the mouse; the line picked comes back as
  // WM_PICKLINE.
  return !(peer.control == res::ControlKind::comboBox && event.type() == QEvent::MouseButtonPress);
}

}  // namespace

std::unique_ptr<QObject> MakeInputFilter(QtFrontEnd& frontEnd) {
  return std::make_unique<InputFilter>(frontEnd);
}

}  // namespace win::qt

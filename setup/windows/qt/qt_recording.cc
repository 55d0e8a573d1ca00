// Recording what a person answers (--record): each input is written down as it is handed to
// the framework, when everything before it has run.
#include <algorithm>

#include "setup/host/text.h"
#include "setup/windows/qt/answer_recorder.h"
#include "setup/windows/qt/qt_frontend_native.h"

namespace win::qt {
namespace {

// The mnemonic letter of a control text, lower-cased; 0 when it has none.
char MnemonicOf(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return AnsiLowerChar(text[i + 1]);
    ++i;
  }
  return 0;
}

// How an answers file names a list line: its text, or "#n" where the text would pick another
// line or be read as a number.
std::string LineValue(const WindowPeer& list, int line) {
  const std::string& text = list.items[static_cast<size_t>(line)];
  bool ambiguous = text.empty() || text.front() == '#';
  for (int i = 0; i < line && !ambiguous; ++i)
    ambiguous = text::EqualNoCase(list.items[static_cast<size_t>(i)], text);
  return ambiguous ? "#" + std::to_string(line) : text;
}

}  // namespace

void QtFrontEnd::Record(const Input& input, WindowPeer& target, WindowPeer& top) {
  if (top.kind != PeerKind::dialog) return;
  if (top.modal)
    RecordModal(input, target, top);
  else
    RecordModeless(input, target, top);
}

void QtFrontEnd::FlushTouched(WindowPeer& top) {
  Native* native = NativeOf(top);
  if (!native) return;
  for (uint32_t handle : native->touched) {
    WindowPeer* control = FindPeer(handle);
    if (!control) continue;
    if (control->IsEdit()) {
      recorder_->StepValue(top.id, control->id, control->text);
    } else if (control->IsList()) {
      if (control->selection >= 0 && control->selection < static_cast<int>(control->items.size()))
        recorder_->StepValue(top.id, control->id, LineValue(*control, control->selection));
    } else if (control->control == res::ControlKind::checkBox) {
      recorder_->StepValue(top.id, control->id, control->checked ? "1" : "0");
    }
  }
  native->touched.clear();
}

// Everything before this input has run, so the controls hold what the person made of them.
void QtFrontEnd::RecordModal(const Input& input, WindowPeer& target, WindowPeer& top) {
  Native* native = NativeOf(top);
  if (!native) return;
  const auto touch = [&](WindowPeer& control) {
    if (std::find(native->touched.begin(), native->touched.end(), control.handle) ==
        native->touched.end())
      native->touched.push_back(control.handle);
  };
  const auto press = [&](const std::string& button) {
    FlushTouched(top);
    recorder_->StepPress(top.id, button);
  };
  const int id = target.id;
  switch (input.message) {
    case WM_KEYDOWN:
      if (input.wParam == VK_RETURN) {
        // Enter presses the focused push button, else the default one.
        if (target.IsPushButton())
          press(std::to_string(id));
        else
          press(top.defaultId != 0 ? std::to_string(top.defaultId) : "Enter");
      } else if (input.wParam == VK_ESCAPE) {
        press("Esc");
      } else if (target.IsEdit() || target.IsList()) {
        touch(target);
      }
      break;
    case WM_KEYUP:
      if (input.wParam == VK_SPACE && target.tracking) {
        if (target.IsPushButton())
          press(std::to_string(id));
        else if (target.control == res::ControlKind::checkBox)
          touch(target);
      }
      break;
    case WM_CHAR:
      if (target.IsEdit()) touch(target);
      break;
    case WM_SYSKEYDOWN: {
      const char letter = AnsiLowerChar(static_cast<char>(input.wParam));
      for (auto& control : top.children) {
        if (!control->visible || !control->enabled || MnemonicOf(control->text) != letter) continue;
        if (control->IsPushButton()) press(std::to_string(control->id));
        break;
      }
      break;
    }
    case WM_LBUTTONDOWN:
      if (target.control == res::ControlKind::listBox && input.line >= 0 &&
          input.line < static_cast<int>(target.items.size())) {
        FlushTouched(top);
        recorder_->StepValue(top.id, id, LineValue(target, input.line));
      }
      break;
    case WM_LBUTTONDBLCLK:
      if (target.control == res::ControlKind::listBox && input.line >= 0 &&
          input.line == target.selection) {
        FlushTouched(top);
        recorder_->StepDoubleClick(top.id, id);
      }
      break;
    case WM_LBUTTONUP:
      if (target.tracking && target.pushed && input.inside) {
        if (target.IsPushButton())
          press(std::to_string(id));
        else if (target.control == res::ControlKind::checkBox)
          touch(target);
      }
      break;
    case WM_PICKLINE:
      if (input.line >= 0 && input.line < static_cast<int>(target.items.size())) {
        FlushTouched(top);
        recorder_->StepValue(top.id, id, LineValue(target, input.line));
      }
      break;
    case WM_CLOSE:
      press("Esc");
      break;
    default:
      break;
  }
}

// Progress windows: what happened, at the pump of the showing in which it came.
void QtFrontEnd::RecordModeless(const Input& input, WindowPeer& target, WindowPeer& top) {
  Native* native = NativeOf(top);
  Native* control = NativeOf(target);
  if (!native) return;
  const int pump = pumps_ - native->pumpAtShow;
  switch (input.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      char name[16];
      recorder_->WindowKey(top.id, pump, ScriptKeyName(input.key, name, sizeof name));
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (control && target.IsPushButton()) control->downPump = pump;
      break;
    case WM_LBUTTONUP:
      // A press and a release over the same button is a click; released elsewhere, the press
      // only gave the button the focus.
      if (!control || !target.IsPushButton() || control->downPump < 0) break;
      if (input.inside && target.enabled)
        recorder_->WindowClick(top.id, pump, target.id);
      else
        recorder_->WindowFocus(top.id, control->downPump, target.id);
      control->downPump = -1;
      break;
    default:
      break;
  }
}

}  // namespace win::qt

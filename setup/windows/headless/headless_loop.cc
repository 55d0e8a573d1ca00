// The headless front-end's loops: the main loop, modal dialogs answered from the answers
// file step by step, and the scripted events of modeless dialogs played while the program
// pumps.
#include <algorithm>

#include "setup/host/text.h"
#include "setup/windows/headless/headless_frontend.h"
#include "setup/windows/headless/headless_native.h"

namespace win::headless {
namespace {

// The messages are posted, not sent, so the button reacts only when the program next pumps.
void Click(WindowPeer& control) {
  PostMessage(control.Receiver(), WM_LBUTTONDOWN, 0, 0);
  PostMessage(control.Receiver(), WM_LBUTTONUP, 0, 0);
}

void PostKey(Window* target, int virtualKey, char typed, bool alt) {
  const LPARAM lParam = KeyLParam(typed, alt);
  PostMessage(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(virtualKey), lParam);
  // Bits 30 and 31 are the previous-state and transition flags, which Windows sets on a key
  // release.
  PostMessage(target, alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(virtualKey),
              lParam | static_cast<LPARAM>(3u << 30));
}

// Keys go to the focused control of the dialog, or to the dialog itself.
Window* KeyTarget(WindowPeer& dialog) {
  // A focus that lies in another window is ignored, so that window cannot swallow this dialog's
  // key.
  WindowPeer* focus = FocusPeer();
  if (focus && focus->TopLevel() == &dialog) return focus->Receiver();
  return dialog.Receiver();
}

}  // namespace

// ---- Loops ----

void HeadlessFrontEnd::RunMainLoop(Application& app) {
  while (Window* main = app.MainWindow()) {
    // The application may still name a main window whose window is gone; no message would then end
    // the loop.
    if (!main->IsWindow()) break;
    if (ProcessMessage(nullptr)) continue;
    // Nothing is waiting and nothing can come: a person would be looking at a window that
    // asks nothing.
    Abort("the program waits for input and nothing is left to answer");
    // Abort returns, so the window is destroyed to let the checks above end the loop instead of
    // aborting over and over.
    main->DestroyWindow();
  }
}

bool HeadlessFrontEnd::WaitForInput() {
  Abort("the program waits for input and nothing is left to answer");
  return false;
}

// Plays one step's actions in file order. Values are sent and take effect at once, while presses
// are posted and act only when RunModal pumps again. False means an action did not fit the dialog
// and Abort was called; true also covers a dialog that closed midway.
bool HeadlessFrontEnd::ApplyStep(Dialog& dialog, const DialogStep& step, int serial) {
  const std::string s = std::to_string(serial);
  const uint32_t handle = dialog.Peer()->handle;
  bool pressed = false;
  for (const AnswerEntry& action : step.actions) {
    // Looked up by handle for each action, because a message sent by the one before can run
    // program code that closes the dialog.
    WindowPeer* peer = FindPeer(handle);
    if (!peer || peer->ended) return true;
    const std::string where =
        "answers line " + std::to_string(action.line) + ": dialog " + std::to_string(peer->id);
    if (text::EqualNoCase(action.key, "Press")) {
      pressed = true;
      Line("press " + s + " " + action.value);
      if (text::EqualNoCase(action.value, "Enter") || text::EqualNoCase(action.value, "Esc")) {
        const bool enter = text::EqualNoCase(action.value, "Enter");
        // The target is settled when the key is posted, so an edit filled earlier in the step,
        // which took the focus, receives it.
        PostKey(KeyTarget(*peer), enter ? VK_RETURN : VK_ESCAPE, enter ? '\r' : '\x1b', false);
        continue;
      }
      // Text that is not a number reads as id 0.
      WindowPeer* button = peer->FindChild(std::atoi(action.value.c_str()));
      if (!button || !button->IsPushButton()) {
        Abort(where + " has no push button " + action.value);
        return false;
      }
      Click(*button);
      continue;
    }
    const bool doubleClick = text::EqualNoCase(action.key, "DblClick");
    // "DblClick=1120" carries the control id in the value; "1120=abc" carries it in the key.
    const int id = std::atoi((doubleClick ? action.value : action.key).c_str());
    WindowPeer* control = peer->FindChild(id);
    if (!control) {
      Abort(where + " has no control " + std::to_string(id));
      return false;
    }
    const uint32_t controlHandle = control->handle;
    if (doubleClick) {
      if (!control->IsList() || control->selection < 0) {
        Abort(where + ": control " + std::to_string(id) + " has no selected line to double-click");
        return false;
      }
      Line("dblclick " + s + " " + std::to_string(id));
      // The point lies one pixel into the selected line, counting 13 pixels a line: selection 3
      // gives y = 40.
      SendMessage(control->Receiver(), WM_LBUTTONDBLCLK, 0,
                  MAKELPARAM(1, control->selection * 13 + 1));
    } else if (control->IsEdit()) {
      TextField("type " + s + " " + std::to_string(id), action.value);
      control->Receiver()->SetFocus();
      // Setting the focus notifies the program, so the control is looked up again before it is
      // touched.
      if ((control = FindPeer(controlHandle))) {
        // With the whole text selected, one backspace empties the edit, so the value replaces the
        // old text. An empty value types nothing more and just clears it.
        control->selStart = 0;
        control->selEnd = control->text.size();
        SendMessage(control->Receiver(), WM_CHAR, '\b', KeyLParam('\b', false));
      }
      for (char c : action.value) {
        if (!(control = FindPeer(controlHandle))) break;
        // The cast to unsigned keeps characters above 127 from being sign-extended in wParam.
        SendMessage(control->Receiver(), WM_CHAR, static_cast<unsigned char>(c),
                    KeyLParam(c, false));
      }
    } else if (control->IsList()) {
      int line = -1;
      // "#2" picks the third line, counting from 0. Anything else, a lone "#" included, is matched
      // as text without regard to case, and the first match wins.
      if (action.value.size() > 1 && action.value[0] == '#') {
        line = std::atoi(action.value.c_str() + 1);
        if (line >= static_cast<int>(control->items.size())) line = -1;
      } else {
        for (size_t i = 0; i < control->items.size() && line < 0; ++i)
          if (text::EqualNoCase(control->items[i], action.value)) line = static_cast<int>(i);
      }
      if (line < 0) {
        Abort(where + ": list " + std::to_string(id) + " has no line \"" + action.value + "\"");
        return false;
      }
      // Written before the pick is sent, since its handler may refill the list. The line's own
      // text is recorded even when the answer gave a number.
      TextField("pick " + s + " " + std::to_string(id), control->items[static_cast<size_t>(line)]);
      SendMessage(control->Receiver(), WM_PICKLINE, static_cast<WPARAM>(line), 0);
    } else if (control->control == res::ControlKind::checkBox) {
      // Any value other than "1" asks for an unchecked box.
      const bool wanted = action.value == "1";
      Line("check " + s + " " + std::to_string(id) + " " + (wanted ? "1" : "0"));
      // A box already in the wanted state gets no click, which would undo the answer.
      if (control->checked != wanted) {
        SendMessage(control->Receiver(), WM_LBUTTONDOWN, 0, 0);
        if ((control = FindPeer(controlHandle)))
          SendMessage(control->Receiver(), WM_LBUTTONUP, 0, 0);
      }
    } else {
      Abort(where + ": control " + std::to_string(id) +
            " takes no value (buttons are pressed with Press=)");
      return false;
    }
  }
  WindowPeer* peer = FindPeer(handle);
  // A step without a Press ends with Enter. The dialog is looked up afresh, as the last action may
  // have closed it.
  if (!pressed && peer && !peer->ended) {
    Line("press " + s + " Enter");
    PostKey(KeyTarget(*peer), VK_RETURN, '\r', false);
  }
  return true;
}

// Each round pumps until nothing is waiting, then gives one answer: the next unused step, else the
// last step again, else Enter for the default button. It returns once the dialog has ended or the
// run is aborted.
void HeadlessFrontEnd::RunModal(Dialog& dialog) {
  WindowPeer* peer = dialog.Peer();
  if (!peer) return;
  const uint32_t handle = peer->handle;
  const int templateId = peer->id;
  const DialogRecord* record = RecordOf(*peer);
  const int serial = record ? record->serial : 0;
  const std::string s = std::to_string(serial);
  const auto& steps = answers_.StepsFor(templateId);
  auto use = std::find_if(stepUse_.begin(), stepUse_.end(),
                          [&](const auto& u) { return u.first == templateId; });
  if (use == stepUse_.end()) {
    stepUse_.emplace_back(templateId, 0);
    use = stepUse_.end() - 1;
  }
  // An index is kept instead of the iterator, because a message handler can open another modal
  // dialog, whose own RunModal may grow stepUse_ and invalidate iterators.
  const size_t useIndex = static_cast<size_t>(use - stepUse_.begin());
  int presses = 0;
  while (true) {
    // What a modal loop does while the dialog waits: posted messages and paints.
    while (ProcessMessage(&dialog)) {
      peer = FindPeer(handle);
      if (!peer || peer->ended) return;
    }
    peer = FindPeer(handle);
    if (!peer || peer->ended) return;
    // An aborted run cancels the dialog here, which is why the Abort calls below simply continue
    // to the next round.
    if (aborted_) {
      Line("press " + s + " Esc by=stop");
      NoteQuestion("dialog stop " + s);
      dialog.EndDialog(IDCANCEL);
      return;
    }
    // The count belongs to the template, not to one showing: with two steps, a first showing
    // closed by step one leaves step two for the next showing.
    size_t& used = stepUse_[useIndex].second;
    // A showing with no step of its own left is answered as an earlier one was; a program
    // that keeps showing it again, whatever closes it, is in a cycle.
    if (presses == 0 && used >= steps.size() &&
        ++dialogReshown_[templateId] > answers_.ShowLimit()) {
      // The limit itself is still allowed: with a limit of 3, the fourth such showing aborts.
      Abort("dialog " + std::to_string(templateId) + " was shown " +
            std::to_string(dialogReshown_[templateId]) + " times with no answer of its own left");
      continue;
    }
    // With a limit of 5, the sixth round aborts and reports 5 answers, as the sixth was not given.
    if (++presses > answers_.RepeatLimit()) {
      Abort("dialog " + std::to_string(templateId) + " was answered " +
            std::to_string(presses - 1) + " times without closing");
      continue;
    }
    const DialogStep* step = nullptr;
    // With steps A and B the rounds use A, B, then B again until the dialog closes or a limit is
    // met.
    if (used < steps.size())
      step = &steps[used++];
    else if (!steps.empty())
      step = &steps.back();
    if (step) {
      TextField("step " + s + " section", step->section);
      // The result can be ignored, since the next round checks the dialog and aborted_ anew.
      ApplyStep(dialog, *step, serial);
      continue;
    }
    WindowPeer* focus = FocusPeer();
    const bool focusedButton = focus && focus->TopLevel() == peer && focus->IsPushButton();
    // Enter needs a default button or a focused push button to act on; with neither, pressing it
    // would get nowhere.
    if (peer->defaultId == 0 && !focusedButton) {
      Abort("dialog " + std::to_string(templateId) + " has no answer and no default button");
      continue;
    }
    Line("step " + s + " by=default");
    Line("press " + s + " Enter");
    PostKey(KeyTarget(*peer), VK_RETURN, '\r', false);
  }
}

void HeadlessFrontEnd::BeforePeek(bool pumpStart) {
  // Only the start of a pump counts, so further peeks within it do not advance the scripts.
  if (!pumpStart || scripts_.empty()) return;
  // An index stays usable if a handler run by a focus event adds a script.
  for (size_t i = 0; i < scripts_.size(); ++i) {
    Script& script = *scripts_[i];
    ++script.pumps;
    PlayEvents(script);
  }
}

void HeadlessFrontEnd::PlayEvents(Script& script) {
  WindowPeer* dialog = FindPeer(script.handle);
  if (!dialog) return;
  const std::string s = std::to_string(script.serial);
  const std::string pump = " pump=" + std::to_string(script.pumps);
  // The events must be in pump order, since the first one still to come stops the loop.
  while (script.next < script.events->size() &&
         (*script.events)[script.next].pump <= script.pumps) {
    const ScriptedEvent& event = (*script.events)[script.next++];
    // At pump 3, an event for pump 2 is used up without playing, one for 3 plays, and one for 4
    // waits.
    if (event.pump != script.pumps) continue;
    if (event.kind == EventKind::key) {
      Window* target = KeyTarget(*dialog);
      const int focusId = target ? target->GetDlgCtrlID() : 0;
      Line("event " + s + pump + " key " + event.text + " to=" + std::to_string(focusId));
      PostKey(target, event.virtualKey, event.typed, event.alt);
      continue;
    }
    WindowPeer* control = dialog->FindChild(event.id);
    if (!control) {
      Line("event " + s + pump + " no control " + std::to_string(event.id));
      continue;
    }
    if (event.kind == EventKind::click) {
      Line("event " + s + pump + " click " + std::to_string(event.id));
      Click(*control);
    } else {
      Line("event " + s + pump + " focus " + std::to_string(event.id));
      // Focus moves at once while clicks and keys are posted, so a key event later in the same
      // pump goes to the newly focused control.
      control->Receiver()->SetFocus();
    }
  }
}

}  // namespace win::headless

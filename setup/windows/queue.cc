// The message queue: posting, sending, peeking, dispatch and the paints handed out after
// every posted message.
#include <algorithm>
#include <cstring>

#include "setup/windows/framework_internal.h"

namespace win {

using namespace detail;

// ---- The queue ----

bool PostMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The entry holds the handle, not the window, so a window may be destroyed while messages for it
  // are still waiting; TakeMessage drops them.
  if (!window || !window->Peer()) return false;
  S().queue.push_back(Queued{window->Peer()->handle, message, wParam, lParam});
  ActiveFrontEnd().MessagePosted();
  return true;
}

// Calls the window procedure at once, ahead of anything queued, and returns its result. A window
// without a peer still gets the call directly.
LRESULT SendMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return 0;
  Window* receiver = window->Peer() ? window->Peer()->Receiver() : window;
  return receiver ? receiver->WindowProc(message, wParam, lParam) : 0;
}

namespace {

// Takes the next deliverable message; false means that nothing is left. Paints are looked at only
// once the posted queue is empty, so they cannot delay input.
bool TakeMessage(Msg& msg) {
  State& s = S();
  while (!s.queue.empty()) {
    const Queued q = s.queue.front();
    s.queue.pop_front();
    WindowPeer* peer = FindPeer(q.handle);
    if (!peer || !peer->Receiver()) continue;
    msg = Msg{peer->Receiver(), q.message, q.wParam, q.lParam};
    return true;
  }
  while (!s.paints.empty()) {
    WindowPeer* peer = FindPeer(s.paints.front());
    s.paints.pop_front();
    if (!peer) continue;
    // The flag goes as soon as the entry leaves the list, even if no paint comes of it; otherwise
    // it would claim an entry that no longer exists.
    peer->paintQueued = false;
    // The window may have been painted directly or hidden since it was queued, so its state is
    // checked again here.
    if (!peer->invalid || !Paintable(*peer) || !peer->Receiver()) continue;
    msg = Msg{peer->Receiver(), WM_PAINT, 0, 0};
    return true;
  }
  return false;
}

}  // namespace

// draining stays set from the first peek of a run until one finds nothing. With two messages
// waiting, three peeks pass pumpStart as true, false, false; the next one starts a new run with
// true.
bool PeekMessage(Msg& msg) {
  State& s = S();
  const bool pumpStart = !s.draining;
  s.draining = true;
  ActiveFrontEnd().BeforePeek(pumpStart);
  if (TakeMessage(msg)) return true;
  s.draining = false;
  return false;
}

void TranslateMessage(const Msg& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
  // Bits 16 to 23 of lParam carry the typed character. When they are 0, it is worked out from the
  // key code: 'A' (65) becomes 'a' (97), digits and space stay as they are, and keys such as the
  // arrows yield no character.
  char typed = static_cast<char>((static_cast<uintptr_t>(msg.lParam) >> 16) & 0xFF);
  if (typed == 0) {
    const auto vk = static_cast<int>(msg.wParam);
    if (vk >= 'A' && vk <= 'Z')
      typed = static_cast<char>(vk - 'A' + 'a');
    else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE)
      typed = static_cast<char>(vk);
    else if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
      typed = static_cast<char>(vk);
  }
  if (typed == 0 || !msg.window || !msg.window->Peer()) return;
  // The character comes next, before anything posted after the key.
  S().queue.push_front(Queued{msg.window->Peer()->handle,
                              msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                              static_cast<WPARAM>(static_cast<unsigned char>(typed)), msg.lParam});
}

LRESULT DispatchMessage(const Msg& msg) {
  if (!msg.window || !msg.window->Peer()) return 0;
  // Kept because the window procedure may destroy the window; afterwards only a lookup by handle
  // tells whether the peer is still there.
  const uint32_t handle = msg.window->Peer()->handle;
  // The state of Shift as the program sees it follows the key messages it has taken.
  if (msg.wParam == VK_SHIFT && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN ||
                                 msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP))
    S().shiftDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const LRESULT result = msg.window->WindowProc(msg.message, msg.wParam, msg.lParam);
  // A paint handler that did not paint still leaves the window valid, or it would be asked
  // to paint for ever.
  if (msg.message == WM_PAINT)
    if (WindowPeer* peer = FindPeer(handle)) peer->invalid = false;
  return result;
}

// Returns at once if there is work, and blocks in the front end otherwise. Nothing is removed.
// Paint entries count only if they can still be painted, so stale ones do not keep the caller
// spinning.
bool WaitMessage() {
  State& s = S();
  if (!s.queue.empty()) return true;
  for (uint32_t handle : s.paints) {
    WindowPeer* peer = FindPeer(handle);
    if (peer && peer->invalid && Paintable(*peer)) return true;
  }
  return ActiveFrontEnd().WaitForInput();
}

// Handles one message without going through PeekMessage, so draining and BeforePeek are left
// alone. The modal dialog gets its look before translation, so a key it consumes never produces a
// character.
bool ProcessMessage(Dialog* modalDialog) {
  Msg msg;
  if (!TakeMessage(msg)) return false;
  if (modalDialog && modalDialog->IsWindow() && IsDialogMessage(*modalDialog, msg)) return true;
  TranslateMessage(msg);
  DispatchMessage(msg);
  return true;
}

// True means the message is used up and must not be dispatched. Only messages for the dialog or
// its controls qualify.
bool IsDialogMessage(Dialog& dialog, const Msg& msg) {
  WindowPeer* dialogPeer = dialog.Peer();
  if (!dialogPeer || !msg.window || !msg.window->Peer()) return false;
  WindowPeer* target = msg.window->Peer();
  if (target->TopLevel() != dialogPeer) return false;
  if (msg.message == WM_CHAR) {
    const auto c = static_cast<int>(msg.wParam);
    // These keys act through WM_KEYDOWN below; their characters are swallowed so that no control
    // takes them as text.
    return c == VK_RETURN || c == VK_ESCAPE || c == VK_TAB;
  }
  if (msg.message == WM_SYSKEYDOWN && msg.wParam != VK_MENU) {
    const char letter = AnsiLowerChar(static_cast<char>(msg.wParam));
    auto& c = dialogPeer->children;
    for (size_t i = 0; i < c.size(); ++i) {
      WindowPeer& control = *c[i];
      // The first visible, enabled control with the letter wins, so a duplicate mnemonic further
      // down is never reached.
      if (!control.visible || !control.enabled || Mnemonic(control.text) != letter) continue;
      if (control.IsPushButton()) {
        NotifyParent(control, BN_CLICKED);
      } else if (control.control == res::ControlKind::staticText) {
        // A label cannot take the focus, so its mnemonic goes to the next tab stop after it,
        // typically the edit field it describes.
        if (WindowPeer* next = NextTabStop(*dialogPeer, &control)) {
          SelectWholeEdit(*next);
          SetFocusPeer(next);
        }
      } else {
        SelectWholeEdit(control);
        SetFocusPeer(&control);
      }
      return true;
    }
    return false;
  }
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_RETURN: {
      WindowPeer* focus = FocusPeer();
      // The focused push button takes precedence over the default id, and IDOK serves when there
      // is no default.
      int id = dialogPeer->defaultId ? dialogPeer->defaultId : IDOK;
      if (focus && focus->TopLevel() == dialogPeer && focus->IsPushButton()) id = focus->id;
      WindowPeer* button = dialogPeer->FindChild(id);
      // A disabled button swallows Enter. An id with no matching child still sends its command, so
      // a dialog without an OK button can answer Enter.
      if (button && !button->enabled) return true;
      SendMessage(&dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), 0);
      return true;
    }
    case VK_ESCAPE:
      // BN_CLICKED is 0, so the plain id reads the same as a click on Cancel.
      SendMessage(&dialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    case VK_TAB: {
      WindowPeer* focus = FocusPeer();
      if (WindowPeer* next = NextTabStop(*dialogPeer, focus)) {
        SelectWholeEdit(*next);
        SetFocusPeer(next);
      }
      return true;
    }
    default:
      return false;
  }
}

Window* GetFocus() {
  WindowPeer* peer = FocusPeer();
  return peer ? peer->Receiver() : nullptr;
}

// Without a focus, the window last shown or otherwise noted in lastActive stands in.
Window* GetActiveWindow() {
  if (WindowPeer* peer = FocusPeer()) return peer->TopLevel()->Receiver();
  if (WindowPeer* peer = FindPeer(S().lastActive)) return peer->Receiver();
  return nullptr;
}

}  // namespace win

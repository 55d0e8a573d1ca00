// Dialogs from their templates, modal and modeless; the application object.
#include <algorithm>
#include <cstring>

#include "setup/windows/framework_internal.h"

namespace win {

using namespace detail;

// ---- Dialog ----

Dialog::Dialog(int templateId, Window* parent) : templateId_(templateId), parent_(parent) {}

// The derived part is already gone here, so virtual calls made while the window is destroyed reach
// Dialog's handlers at most. A subclass that must see its window's end has to destroy it earlier.
Dialog::~Dialog() {
  if (IsWindow()) DestroyWindow();
}

namespace {

// Builds the dialog's peer with all its controls before the front end hears of it. The template
// position is an offset from the owner's top-level window, or from the desktop without one: an
// offset of 30 pixels from an owner at 100 puts the left edge at 130. Control rectangles get no
// such origin and stay relative to the dialog.
WindowPeer* BuildDialog(Dialog& dialog, const res::DialogTemplate& t, Window* owner) {
  WindowPeer* ownerPeer = owner ? owner->Peer() : nullptr;
  if (ownerPeer) ownerPeer = ownerPeer->TopLevel();
  auto peer = std::make_unique<WindowPeer>(PeerKind::dialog, ownerPeer);
  peer->id = t.id;
  peer->style = t.style;
  peer->text = t.caption;
  const Rect origin = ownerPeer ? ownerPeer->rect : ActiveFrontEnd().DesktopRect();
  const Rect place = DialogUnitsToPixels(t.x, t.y, t.cx, t.cy);
  peer->rect = Rect{origin.left + place.left, origin.top + place.top, origin.left + place.right,
                    origin.top + place.bottom};
  for (const res::ControlTemplate& c : t.controls) {
    auto control = std::make_unique<WindowPeer>(PeerKind::control, peer.get());
    control->control = c.kind;
    control->id = c.id;
    control->style = c.style;
    control->text = c.text;
    control->rect = DialogUnitsToPixels(c.x, c.y, c.cx, c.cy);
    control->visible = (c.style & res::WS_VISIBLE) != 0;
    control->enabled = (c.style & res::WS_DISABLED) == 0;
    // An id of 0 means none found yet, so the first default push button in template order wins.
    if (c.kind == res::ControlKind::defPushButton && peer->defaultId == 0) peer->defaultId = c.id;
    PeerAccess::SetBuiltIn(*control, std::make_unique<ControlObject>());
    peer->children.push_back(std::move(control));
  }
  // Ownership passes to Adopt, leaving only the raw pointer to work with. The dialog is bound
  // before WindowCreated, so the front end is given a peer that already has its object.
  WindowPeer* raw = Adopt(std::move(peer));
  PeerAccess::Bind(*raw, &dialog);
  ActiveFrontEnd().WindowCreated(*raw);
  return raw;
}

// WM_INITDIALOG and the first focus; false when the dialog did not survive it.
bool InitDialog(Dialog& dialog, uint32_t handle) {
  // The handler may destroy the dialog, so the peer is looked up again by handle instead of
  // keeping a pointer. A result of 0 means the handler placed the focus itself, and it is left
  // alone.
  const LRESULT setFocus = SendMessage(&dialog, WM_INITDIALOG, 0, 0);
  WindowPeer* peer = FindPeer(handle);
  if (!peer) return false;
  if (setFocus)
    if (WindowPeer* first = FirstTabStop(*peer)) {
      SelectWholeEdit(*first);
      SetFocusPeer(first);
    }
  return FindPeer(handle) != nullptr;
}

}  // namespace

// Returns the value given to EndDialog, or -1 when there is no template, the window already
// exists, or the dialog was destroyed before its result could be read.
int Dialog::DoModal() {
  const res::DialogTemplate* t = res::FindDialog(templateId_);
  if (!t || IsWindow()) return -1;
  const WindowPeer* focusBefore = FocusPeer();
  const int boxesBefore = S().boxesAnswered;
  WindowPeer* peer = BuildDialog(*this, *t, parent_);
  const uint32_t handle = peer->handle;
  peer->modal = true;
  // Kept as a handle because that window may be gone by the time the dialog ends; 0 means nothing
  // had the focus.
  peer->focusBeforeModal = focusBefore ? focusBefore->handle : 0;
  if (!InitDialog(*this, handle)) return -1;
  peer = FindPeer(handle);
  // OnInitDialog may already have called EndDialog. The dialog is then never shown and no modal
  // loop runs, yet its result is still returned below.
  if (!peer->ended) {
    ShowWindow(true);
    ActiveFrontEnd().RunModal(*this);
  }
  peer = FindPeer(handle);
  if (!peer) return -1;
  // Copied out first, since the peer must not be read after DestroyWindow.
  const int result = peer->result;
  // A box that the dialog's own handlers asked is the answer that counts.
  if (S().boxesAnswered == boxesBefore)
    S().lastAnswer = LastAnswer{templateId_, peer->text, result};
  DestroyWindow();
  return result;
}

// Returns as soon as the window is set up, without waiting for an answer. The object must outlive
// the window's use, as its destructor destroys it. Without WS_VISIBLE in the template the caller
// has to show the dialog.
bool Dialog::Create() {
  const res::DialogTemplate* t = res::FindDialog(templateId_);
  if (!t || IsWindow()) return false;
  WindowPeer* peer = BuildDialog(*this, *t, parent_);
  const uint32_t handle = peer->handle;
  if (!InitDialog(*this, handle)) return false;
  peer = FindPeer(handle);
  if (peer->style & res::WS_VISIBLE) ShowWindow(true);
  return IsWindow();
}

// Only marks, records and hides; the window itself is destroyed by DoModal afterwards, or for a
// modeless dialog by its owner or the destructor. The result is stored before hiding, and the peer
// is looked up again because hiding may run code that destroys it.
void Dialog::EndDialog(int result) {
  WindowPeer* peer = Peer();
  if (!peer) return;
  peer->ended = true;
  peer->result = result;
  const uint32_t handle = peer->handle;
  ShowWindow(false);
  if ((peer = FindPeer(handle))) Changed(*peer, Change::ended);
}

bool Dialog::OnInitDialog() {
  return true;
}
void Dialog::OnOK() {
  EndDialog(IDOK);
}
void Dialog::OnCancel() {
  EndDialog(IDCANCEL);
}
// WindowProc ignores this result and that of OnNotify, so returning true changes nothing there.
bool Dialog::OnCommand(int) {
  return false;
}
bool Dialog::OnNotify(int, UINT) {
  return false;
}

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog() ? 1 : 0;
    case WM_COMMAND: {
      // The id is the low word taken as signed, so 0xFFFF arrives as -1 and negative template ids
      // still match.
      const int id = static_cast<int>(static_cast<int16_t>(LOWORD(wParam)));
      const UINT code = HIWORD(wParam);
      // Codes other than a click go to OnNotify, even for the OK and Cancel ids. Clicks on those
      // two never reach OnCommand.
      if (code != BN_CLICKED) {
        OnNotify(id, code);
      } else if (id == IDOK) {
        OnOK();
      } else if (id == IDCANCEL) {
        OnCancel();
      } else {
        OnCommand(id);
      }
      return 0;
    }
    // Closing the window counts as Cancel, so an OnCancel override that does not end the dialog
    // also keeps it open here.
    case WM_CLOSE:
      OnCancel();
      return 0;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

Window* Dialog::GetItem(int id) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  return child ? child->Receiver() : nullptr;
}

// An empty result can mean no window, no such control or simply no text.
std::string Dialog::GetItemText(int id, size_t maxChars) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child || !child->Receiver()) return {};
  return child->Receiver()->GetWindowText().substr(0, maxChars);
}

void Dialog::SetItemText(int id, std::string_view text) {
  if (Window* item = GetItem(id)) item->SetWindowText(text);
}

void Dialog::LimitText(int id, size_t maxChars) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  // A limit of 0 selects the default of 30,000 characters; text already in the control is not cut.
  if (child) child->limit = maxChars == 0 ? 30000 : maxChars;
}

void Dialog::SelectAllText(int id) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child) return;
  child->selStart = 0;
  child->selEnd = child->text.size();
  Changed(*child, Change::selection);
}

void Dialog::SetFocusItem(int id) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (child) SetFocusPeer(child);
}

int Dialog::AddListString(int id, std::string_view text) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child || !child->IsList()) return -1;
  // List boxes and combo boxes have separate sort style bits, so the control's kind decides which
  // one to test.
  const bool sorted = child->control == res::ControlKind::listBox
                          ? (child->style & res::LBS_SORT) != 0
                          : (child->style & res::CBS_SORT) != 0;
  auto at = child->items.end();
  if (sorted)
    at =
        std::upper_bound(child->items.begin(), child->items.end(), text,
                         [](std::string_view a, const std::string& b) { return LessNoCase(a, b); });
  const int index = static_cast<int>(at - child->items.begin());
  child->items.insert(at, std::string(text));
  // Keeps the same string selected when the new one lands at or before it: with "Alpha" and
  // "Gamma" and selection 1, adding "Beta" at index 1 moves the selection to 2. No selection (-1)
  // stays as it is.
  if (child->selection >= index) ++child->selection;
  Changed(*child, Change::list);
  InvalidatePeer(*child, true);
  return index;
}

void Dialog::ResetList(int id) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child || !child->IsList()) return;
  child->items.clear();
  child->selection = -1;
  Changed(*child, Change::list);
  InvalidatePeer(*child, true);
}

std::string Dialog::GetListText(int id, int index) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child || index < 0 || index >= static_cast<int>(child->items.size())) return {};
  return child->items[static_cast<size_t>(index)];
}

void Dialog::SetListSelection(int id, int index) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child || !child->IsList()) return;
  // An index outside the list clears the selection: with three items, 3 gives -1.
  child->selection = (index >= 0 && index < static_cast<int>(child->items.size())) ? index : -1;
  Changed(*child, Change::selection);
  InvalidatePeer(*child, true);
}

int Dialog::GetListSelection(int id) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  return child ? child->selection : -1;
}

void Dialog::ShowItem(int id, bool show) {
  if (Window* item = GetItem(id)) item->ShowWindow(show);
}

// The caller keeps ownership of the subclass object. Needs an existing window, so OnInitDialog is
// the earliest place to call it.
bool Dialog::AttachItem(int id, Window& subclass) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child) return false;
  PeerAccess::Bind(*child, &subclass);
  return true;
}

// ---- Application ----

int RunApplication(Application& app) {
  State& s = S();
  // Set before StartUp so that GetApplication already works there. When StartUp fails the main
  // loop is skipped, but the exit status still comes from the front end.
  s.application = &app;
  FrontEnd& frontEnd = ActiveFrontEnd();
  if (app.StartUp()) frontEnd.RunMainLoop(app);
  s.application = nullptr;
  return frontEnd.ExitStatus();
}

Application* GetApplication() {
  return S().application;
}

}  // namespace win

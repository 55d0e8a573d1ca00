// Windows: building and freeing peers, Window and FrameWindow.
#include <algorithm>
#include <cstring>

#include "setup/windows/framework_internal.h"

namespace win {
namespace detail {

// ---- Building windows ----

WindowPeer* Adopt(std::unique_ptr<WindowPeer> peer) {
  // The raw pointer is taken before the move empties the unique_ptr; topLevels owns the peer from
  // then on.
  WindowPeer* raw = peer.get();
  Register(*raw);
  S().topLevels.push_back(std::move(peer));
  return raw;
}

// Detaches a peer and its children from the lookup table, the focus and their window objects,
// children first. The memory stays until the caller erases the owning unique_ptr.
void FreePeer(WindowPeer& peer) {
  State& s = S();
  for (auto& child : peer.children) FreePeer(*child);
  s.live.erase(peer.handle);
  if (s.focus == peer.handle) s.focus = 0;
  PeerAccess::Unbind(peer);
}

// Destroys a window in a fixed order: owned windows, WM_DESTROY, the front end's notice, the peer
// itself, and last the focus. Null is accepted.
void DestroyPeer(WindowPeer* peer) {
  if (!peer || peer->destroying) return;
  State& s = S();
  // Set before any handler runs, so a WM_DESTROY handler that calls DestroyWindow again returns at
  // the top.
  peer->destroying = true;
  const uint32_t handle = peer->handle;
  // Owned windows go first, as the window system destroys them with their owner.
  for (WindowPeer* top : TopLevelPeers())
    if (top->parent == peer) DestroyPeer(top);
  if (Window* receiver = peer->Receiver()) receiver->WindowProc(WM_DESTROY, 0, 0);
  // The handler ran program code that may have freed the peer, so the old pointer is not used
  // until the handle has been looked up again.
  peer = FindPeer(handle);
  if (!peer) return;
  // Worked out now because FreePeer clears the focus. The walk up the parents makes focus in a
  // child control count as focus in this window.
  const bool hadFocus = [&] {
    for (WindowPeer* f = FindPeer(s.focus); f; f = f->parent)
      if (f == peer) return true;
    return false;
  }();
  // A dialog destroyed without having ended gets the result -1.
  if (peer->kind == PeerKind::dialog && !peer->ended) {
    peer->ended = true;
    peer->result = -1;
  }
  // The front end is told while the peer and its children are still whole.
  ActiveFrontEnd().WindowDestroyed(*peer);
  WindowPeer* owner = peer->kind == PeerKind::control ? nullptr : peer->parent;
  WindowPeer* restore = nullptr;
  if (peer->kind == PeerKind::dialog && peer->modal) restore = FindPeer(peer->focusBeforeModal);
  FreePeer(*peer);
  // The peer can still be read here, as FreePeer released no memory. The erase below does, and
  // after it only the saved handle and owner may be used.
  if (peer->kind == PeerKind::control) {
    auto& siblings = peer->parent->children;
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [peer](const auto& c) { return c.get() == peer; }));
  } else {
    auto& tops = s.topLevels;
    tops.erase(
        std::find_if(tops.begin(), tops.end(), [peer](const auto& c) { return c.get() == peer; }));
  }
  if (s.lastActive == handle) s.lastActive = owner ? owner->TopLevel()->handle : 0;
  if (hadFocus) {
    // A modal dialog gives the focus back to where it was before; failing that, the owner gets it,
    // unless it is being destroyed too.
    if (!restore && owner && !owner->destroying) restore = owner;
    if (restore) SetFocusPeer(restore);
  }
}

WindowPeer* FirstTabStop(WindowPeer& dialog) {
  for (auto& child : dialog.children)
    if ((child->style & res::WS_TABSTOP) && child->enabled) return child.get();
  return nullptr;
}

// Searches forward in child order and wraps round. With four children and from at index 2, the
// order is 3, 0, 1, 2, so from itself comes last and is returned if it is the only stop. A null or
// foreign from starts at index 0.
WindowPeer* NextTabStop(WindowPeer& dialog, WindowPeer* from) {
  auto& c = dialog.children;
  const size_t n = c.size();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i)
    if (c[i].get() == from) start = i + 1;
  for (size_t k = 0; k < n; ++k) {
    WindowPeer* candidate = c[(start + k) % n].get();
    if ((candidate->style & res::WS_TABSTOP) && candidate->enabled && candidate->visible)
      return candidate;
  }
  return nullptr;
}

}  // namespace detail

using namespace detail;

// ---- Window ----

Window::Window() = default;

Window::~Window() {
  WindowPeer* peer = peer_;
  if (!peer) return;
  if (peer->kind == PeerKind::control) {
    PeerAccess::Release(*this);
  } else {
    // The object is going: no more messages reach it, but its window still goes.
    PeerAccess::Unbind(*peer);
    DestroyPeer(peer);
  }
}

// Wraps OnPaint between BeginPaint and EndPaint; other messages go straight to DefWindowProc. If a
// paint is already running, its context is used again instead of beginning a second one.
LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProc(message, wParam, lParam);
  WindowPeer* peer = peer_;
  if (!peer) return 0;
  if (peer->paint) {
    OnPaint(*peer->paint);
    return 0;
  }
  const uint32_t handle = peer->handle;
  FrontEnd& frontEnd = ActiveFrontEnd();
  PaintContext* paint = frontEnd.BeginPaint(*peer);
  // Read before the flag is cleared. Both flags are cleared even when there is no context, so a
  // window that cannot be painted does not keep asking.
  const bool erase = peer->erase;
  peer->invalid = false;
  peer->erase = false;
  if (!paint) return 0;
  if (erase) paint->FillRect(GetClientRect(), EraseColour(*peer));
  peer->paint = paint;
  OnPaint(*paint);
  // OnPaint may have destroyed the window; EndPaint then has no peer to work on and is left out.
  if ((peer = FindPeer(handle))) {
    peer->paint = nullptr;
    frontEnd.EndPaint(*peer);
  }
  return 0;
}

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPeer* peer = peer_;
  if (!peer) return 0;
  switch (message) {
    case WM_SETREDRAW:
      peer->redraw = wParam != 0;
      Changed(*peer, Change::redraw);
      if (peer->redraw) QueuePaint(*peer);
      return 0;
    case WM_PAINT:
      // The context exists only while WindowProc is painting, so a WM_PAINT that arrives here by
      // another way draws nothing.
      if (peer->paint) DefaultPaint(*peer, *peer->paint);
      return 0;
    case WM_CLOSE:
      // Only a frame is destroyed by default; a dialog has to handle WM_CLOSE itself.
      if (peer->kind == PeerKind::frame) DestroyWindow();
      return 0;
    case WM_PICKLINE:
    default:
      if (peer->kind == PeerKind::control) return ControlDefault(*peer, message, wParam, lParam);
      return 0;
  }
}

// Calls DefWindowProc directly, which finds the running context in the peer; that is why the
// parameter is not used.
void Window::OnPaint(PaintContext&) {
  DefWindowProc(WM_PAINT, 0, 0);
}

bool Window::IsWindow() const {
  return peer_ != nullptr;
}

void Window::DestroyWindow() {
  DestroyPeer(peer_);
}

Rect Window::GetClientRect() const {
  if (!peer_) return {};
  return Rect{0, 0, peer_->rect.right - peer_->rect.left, peer_->rect.bottom - peer_->rect.top};
}

Rect Window::GetWindowRect() const {
  if (!peer_) return {};
  Rect r = peer_->rect;
  if (peer_->kind == PeerKind::control && peer_->parent) {
    // A control's rectangle is relative to its parent: at (10,20) in a parent at (100,50) it comes
    // out at (110,70).
    const Rect origin = peer_->parent->rect;
    r = Rect{r.left + origin.left, r.top + origin.top, r.right + origin.left,
             r.bottom + origin.top};
  }
  return r;
}

void Window::SetWindowText(std::string_view text) {
  if (!peer_) return;
  peer_->text = LowerIfStyled(*peer_, text);
  // The caret goes to the end, which also keeps the old selection from pointing past a shorter
  // text.
  peer_->selStart = peer_->selEnd = peer_->text.size();
  Changed(*peer_, Change::text);
  InvalidatePeer(*peer_, true);
}

std::string Window::GetWindowText() const {
  if (!peer_) return {};
  // A drop-down list's text is its selected line.
  const WindowPeer& p = *peer_;
  if (p.kind == PeerKind::control && p.control == res::ControlKind::comboBox)
    return p.selection >= 0 && p.selection < static_cast<int>(p.items.size())
               ? p.items[static_cast<size_t>(p.selection)]
               : std::string();
  return p.text;
}

void Window::ShowWindow(bool show) {
  if (!peer_ || peer_->visible == show) return;
  peer_->visible = show;
  if (show && peer_->kind != PeerKind::control) S().lastActive = peer_->handle;
  Changed(*peer_, Change::visible);
  // peer_ is tested again in case reporting the change took the window away.
  if (peer_ && show) InvalidateTree(*peer_);
}

bool Window::IsWindowVisible() const {
  return peer_ && peer_->IsShown();
}

void Window::Invalidate(bool erase) {
  if (peer_) InvalidatePeer(*peer_, erase);
}

void Window::UpdateWindow() {
  if (!peer_) return;
  const uint32_t handle = peer_->handle;
  PaintNow(*peer_);
  WindowPeer* peer = FindPeer(handle);
  if (!peer) return;
  // Painting runs program code that can destroy or add children, so their handles are collected
  // first and each is looked up again. Grandchildren are not visited.
  std::vector<uint32_t> children;
  for (auto& child : peer->children) children.push_back(child->handle);
  for (uint32_t child : children)
    if (WindowPeer* c = FindPeer(child)) PaintNow(*c);
}

void Window::SetFocus() {
  if (peer_) SetFocusPeer(peer_);
}

bool Window::HasFocus() const {
  return peer_ && S().focus == peer_->handle;
}

int Window::GetDlgCtrlID() const {
  return peer_ && peer_->kind == PeerKind::control ? peer_->id : 0;
}

void Window::CenterOver(const Window& other) {
  if (!peer_ || peer_->kind == PeerKind::control) return;
  const Rect over = other.IsWindow() ? other.GetWindowRect() : ActiveFrontEnd().DesktopRect();
  const int width = peer_->rect.right - peer_->rect.left;
  const int height = peer_->rect.bottom - peer_->rect.top;
  // A 200 wide window over one spanning 0 to 640 lands at 220. One 300 wide over a window 100 wide
  // at 0 would land at -100 and is held at 0, which keeps its title bar reachable.
  const int left = std::max(0, over.left + (over.right - over.left - width) / 2);
  const int top = std::max(0, over.top + (over.bottom - over.top - height) / 2);
  peer_->rect = Rect{left, top, left + width, top + height};
  Changed(*peer_, Change::geometry);
}

// ---- FrameWindow ----

bool FrameWindow::Create(std::string_view caption) {
  if (IsWindow()) return false;
  auto peer = std::make_unique<WindowPeer>(PeerKind::frame, nullptr);
  peer->text = std::string(caption);
  peer->style = res::WS_CAPTION;
  peer->rect = ActiveFrontEnd().DesktopRect();
  WindowPeer* raw = Adopt(std::move(peer));
  // The object is bound before the front end and the WM_CREATE handler hear of the window, so both
  // find it complete.
  PeerAccess::Bind(*raw, this);
  const uint32_t handle = raw->handle;
  ActiveFrontEnd().WindowCreated(*raw);
  SendMessage(this, WM_CREATE, 0, 0);
  // A WM_CREATE handler may destroy the window, and creation then counts as failed.
  return FindPeer(handle) != nullptr;
}

void FrameWindow::ShowMaximized() {
  if (!Peer()) return;
  // The desktop size is read again, as it may have changed since Create. It is reported before the
  // window is shown, so that it appears at its full size.
  Peer()->rect = ActiveFrontEnd().DesktopRect();
  Changed(*Peer(), Change::geometry);
  ShowWindow(true);
  SetFocus();
}

}  // namespace win

// The framework's own half: live windows, control state and normal handling, the message
// queue, focus, the dialog manager and painting. Front-ends (frontend.h) only show it.
//
// Lifetimes. A top-level peer (frame or dialog) is owned by the framework's list; a control's
// peer by its dialog's peer. Window objects only point at their peer, and every peer is found
// again by its handle after any call that can run program code (a handler may destroy the
// window it was called for), so nothing here touches a freed peer.
//
// Painting. Invalidate marks a peer and queues it once; PeekMessage hands out WM_PAINT only
// after every posted message, and only for peers that are shown with redrawing on. A button's
// pushed state is drawn at once when it changes (as a button draws itself), so switching its
// redrawing off right after a press keeps the pushed look.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "setup/windows/frontend.h"
#include "setup/host/dos.h"

namespace win {

// The one place that reaches into Window and WindowPeer internals.
struct PeerAccess {
  static void Bind(WindowPeer& peer, Window* object) {
    if (peer.window == object) return;
    if (peer.window && peer.window->peer_ == &peer) peer.window->peer_ = nullptr;
    if (object && object->peer_ && object->peer_ != &peer) Release(*object);
    peer.window = object;
    if (object) object->peer_ = &peer;
  }
  // The object lets go of its window: a control falls back to its own object.
  static void Release(Window& object) {
    WindowPeer* peer = object.peer_;
    object.peer_ = nullptr;
    if (!peer || peer->window != &object) return;
    peer->window = peer->builtIn.get();
    if (peer->window) peer->window->peer_ = peer;
  }
  static void Unbind(WindowPeer& peer) {
    if (peer.window && peer.window->peer_ == &peer) peer.window->peer_ = nullptr;
    if (peer.builtIn) peer.builtIn->peer_ = nullptr;
    peer.window = nullptr;
  }
  static void SetBuiltIn(WindowPeer& peer, std::unique_ptr<Window> object) {
    peer.builtIn = std::move(object);
    Bind(peer, peer.builtIn.get());
  }
};

namespace {

// A control's own object: nothing but the normal handling.
class ControlObject : public Window {};

struct Queued {
  uint32_t handle;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct State {
  std::unique_ptr<FrontEnd> frontEnd;
  std::vector<std::unique_ptr<WindowPeer>> topLevels;
  std::unordered_map<uint32_t, WindowPeer*> live;
  uint32_t nextHandle = 1;
  std::deque<Queued> queue;
  std::deque<uint32_t> paints;
  uint32_t focus = 0;
  uint32_t lastActive = 0;
  bool draining = false;
  Application* application = nullptr;
  std::string appName = "tinstall";
  Rgb dialogBackground{192, 192, 192};
  Rgb dialogText{0, 0, 0};
  int waitCursor = 0;
};

State& S() {
  static State state;
  return state;
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kShadow{128, 128, 128};
constexpr Rgb kHighlight{0, 0, 128};
constexpr int kLineHeight = 13;  // one line of a list box, in pixels

void Changed(WindowPeer& peer, Change change) {
  ActiveFrontEnd().WindowChanged(peer, change);
}

void Register(WindowPeer& peer) {
  peer.handle = S().nextHandle++;
  S().live[peer.handle] = &peer;
  for (auto& child : peer.children) Register(*child);
}

void QueuePaint(WindowPeer& peer) {
  if (peer.invalid && !peer.paintQueued) {
    peer.paintQueued = true;
    S().paints.push_back(peer.handle);
    ActiveFrontEnd().MessagePosted();  // a paint is waiting, as a posted message would be
  }
}

void InvalidatePeer(WindowPeer& peer, bool erase) {
  peer.invalid = true;
  peer.erase = peer.erase || erase;
  QueuePaint(peer);
}

void InvalidateTree(WindowPeer& peer) {
  InvalidatePeer(peer, true);
  for (auto& child : peer.children) InvalidateTree(*child);
}

bool Paintable(const WindowPeer& peer) {
  return peer.redraw && peer.IsShown();
}

std::string LowerIfStyled(const WindowPeer& peer, std::string_view text) {
  std::string out(text);
  if (peer.IsEdit() && (peer.style & res::ES_LOWERCASE))
    std::transform(out.begin(), out.end(), out.begin(), AnsiLowerChar);
  return out;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AnsiLowerChar(a[i]));
    const auto y = static_cast<unsigned char>(AnsiLowerChar(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The text a control shows: "&x" marks a mnemonic and "&&" is one ampersand.
std::string Displayed(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size())
      ++i;
    else if (text[i] == '&')
      continue;
    out += text[i];
  }
  return out;
}

char Mnemonic(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return AnsiLowerChar(text[i + 1]);
    ++i;
  }
  return 0;
}

void SetFocusPeer(WindowPeer* peer) {
  State& s = S();
  const uint32_t newHandle = peer ? peer->handle : 0;
  if (s.focus == newHandle) return;
  const uint32_t oldHandle = s.focus;
  s.focus = newHandle;
  if (peer) s.lastActive = peer->TopLevel()->handle;
  if (WindowPeer* old = FindPeer(oldHandle)) {
    Changed(*old, Change::focus);
    if (old->Receiver()) SendMessage(old->Receiver(), WM_KILLFOCUS, 0, 0);
  }
  if (WindowPeer* now = FindPeer(newHandle)) {
    Changed(*now, Change::focus);
    if (now->Receiver()) SendMessage(now->Receiver(), WM_SETFOCUS, 0, 0);
  }
}

void NotifyParent(WindowPeer& control, UINT code) {
  WindowPeer* dialog = control.parent;
  if (!dialog || !dialog->Receiver()) return;
  SendMessage(dialog->Receiver(), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(control.id), code),
              0);
}

// Draws a control at once, as controls draw their own state changes.
void DrawNow(WindowPeer& peer) {
  InvalidatePeer(peer, true);
  PaintNow(peer);
}

bool Inside(const WindowPeer& peer, LPARAM point) {
  const int x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(point)));
  const int y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(point)));
  return x >= 0 && y >= 0 && x < peer.rect.right - peer.rect.left &&
         y < peer.rect.bottom - peer.rect.top;
}

// ---- Normal handling of the controls ----

LRESULT ButtonDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool keyPress = message == WM_KEYDOWN && wParam == VK_SPACE;
  const bool keyRelease = message == WM_KEYUP && wParam == VK_SPACE;
  if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || keyPress) && peer.enabled) {
    const uint32_t handle = peer.handle;
    SetFocusPeer(&peer);  // runs focus handlers, which may take the window away
    WindowPeer* self = FindPeer(handle);
    if (!self) return 0;
    self->pushed = true;
    self->tracking = true;
    Changed(*self, Change::pushed);
    DrawNow(*self);
    return 0;
  }
  if ((message == WM_LBUTTONUP || keyRelease) && peer.tracking) {
    peer.tracking = false;
    const bool wasPushed = peer.pushed;
    peer.pushed = false;
    Changed(peer, Change::pushed);
    DrawNow(peer);
    if (wasPushed && (keyRelease || Inside(peer, lParam))) {
      if (peer.control == res::ControlKind::checkBox) {
        peer.checked = !peer.checked;
        Changed(peer, Change::checked);
      }
      NotifyParent(peer, BN_CLICKED);  // may destroy the dialog: peer is not touched after
    }
  }
  return 0;
}

void ReplaceSelection(WindowPeer& peer, std::string_view insert) {
  const size_t from = std::min(peer.selStart, peer.selEnd);
  const size_t to = std::max(peer.selStart, peer.selEnd);
  peer.text.replace(from, to - from, insert);
  peer.selStart = peer.selEnd = from + insert.size();
}

LRESULT EditDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM) {
  peer.selStart = std::min(peer.selStart, peer.text.size());
  peer.selEnd = std::min(peer.selEnd, peer.text.size());
  const bool hasSelection = peer.selStart != peer.selEnd;
  switch (message) {
    case WM_LBUTTONDOWN:
      SetFocusPeer(&peer);
      return 0;  // the peer is not touched after the focus handlers ran
    case WM_CHAR: {
      const char c = static_cast<char>(wParam & 0xFF);
      if (c == '\b') {
        if (!hasSelection && peer.selEnd == 0) return 0;
        if (!hasSelection) peer.selStart = peer.selEnd - 1;
        ReplaceSelection(peer, "");
      } else if (static_cast<unsigned char>(c) < 0x20) {
        return 0;
      } else {
        const size_t selected =
            std::max(peer.selStart, peer.selEnd) - std::min(peer.selStart, peer.selEnd);
        if (peer.text.size() - selected + 1 > peer.limit) return 0;
        const char typed = (peer.style & res::ES_LOWERCASE) ? AnsiLowerChar(c) : c;
        ReplaceSelection(peer, std::string_view(&typed, 1));
      }
      Changed(peer, Change::text);
      InvalidatePeer(peer, true);
      NotifyParent(peer, EN_CHANGE);
      return 0;
    }
    case WM_KEYDOWN: {
      size_t caret = peer.selEnd;
      switch (wParam) {
        case VK_LEFT:
          caret = caret > 0 ? caret - 1 : 0;
          break;
        case VK_RIGHT:
          caret = std::min(caret + 1, peer.text.size());
          break;
        case VK_HOME:
          caret = 0;
          break;
        case VK_END:
          caret = peer.text.size();
          break;
        case VK_DELETE:
          if (!hasSelection && peer.selEnd >= peer.text.size()) return 0;
          if (!hasSelection) peer.selEnd = peer.selStart + 1;
          ReplaceSelection(peer, "");
          Changed(peer, Change::text);
          InvalidatePeer(peer, true);
          NotifyParent(peer, EN_CHANGE);
          return 0;
        default:
          return 0;
      }
      peer.selStart = peer.selEnd = caret;
      Changed(peer, Change::selection);
      return 0;
    }
    default:
      return 0;
  }
}

void PickLine(WindowPeer& peer, int line, UINT notification) {
  if (line < 0 || line >= static_cast<int>(peer.items.size())) return;
  peer.selection = line;
  Changed(peer, Change::selection);
  InvalidatePeer(peer, true);
  const bool notifies =
      peer.control == res::ControlKind::comboBox || (peer.style & res::LBS_NOTIFY);
  if (notifies) NotifyParent(peer, notification);
}

LRESULT ListDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam) {
  const int count = static_cast<int>(peer.items.size());
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const uint32_t handle = peer.handle;
      SetFocusPeer(&peer);
      WindowPeer* self = FindPeer(handle);
      if (!self || self->control == res::ControlKind::comboBox) return 0;
      const int y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
      const int line = y / kLineHeight;
      PickLine(*self, line, LBN_SELCHANGE);
      if (message == WM_LBUTTONDBLCLK && (self = FindPeer(handle)) && self->selection == line &&
          (self->style & res::LBS_NOTIFY))
        NotifyParent(*self, LBN_DBLCLK);
      return 0;
    }
    case WM_PICKLINE:
      PickLine(peer, static_cast<int>(wParam), LBN_SELCHANGE);
      return 0;
    case WM_KEYDOWN: {
      if (count == 0) return 0;
      int line = peer.selection;
      switch (wParam) {
        case VK_UP:
          line = std::max(0, line - 1);
          break;
        case VK_DOWN:
          line = std::min(count - 1, line + 1);
          break;
        case VK_HOME:
          line = 0;
          break;
        case VK_END:
          line = count - 1;
          break;
        default:
          return 0;
      }
      if (line != peer.selection) PickLine(peer, line, LBN_SELCHANGE);
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT ControlDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (peer.control) {
    case res::ControlKind::pushButton:
    case res::ControlKind::defPushButton:
    case res::ControlKind::checkBox:
      return ButtonDefault(peer, message, wParam, lParam);
    case res::ControlKind::edit:
      return EditDefault(peer, message, wParam, lParam);
    case res::ControlKind::listBox:
    case res::ControlKind::comboBox:
      return ListDefault(peer, message, wParam, lParam);
    case res::ControlKind::staticText:
    case res::ControlKind::groupBox:
      return 0;
  }
  return 0;
}

// ---- The controls' normal look ----

Rgb EraseColour(const WindowPeer& peer) {
  if (peer.kind == PeerKind::frame) return kWhite;
  if (peer.kind == PeerKind::control && (peer.IsEdit() || peer.IsList())) return kWhite;
  return DialogBackground();
}

void FrameRect(PaintContext& paint, const Rect& r, Rgb colour) {
  paint.MoveTo(r.left, r.top);
  paint.LineTo(r.right - 1, r.top, colour);
  paint.LineTo(r.right - 1, r.bottom - 1, colour);
  paint.LineTo(r.left, r.bottom - 1, colour);
  paint.LineTo(r.left, r.top, colour);
}

// Lines of text at the top of `area`, aligned as the static's style says.
void DrawTextLines(PaintContext& paint, const Rect& area, std::string_view text, uint32_t align,
                   Rgb background, Rgb foreground) {
  int y = area.top;
  size_t start = 0;
  while (start <= text.size() && y < area.bottom) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Displayed(text.substr(start, end - start));
    const Size extent = paint.GetTextExtent(line);
    int x = area.left;
    if (align == res::SS_CENTER) x = area.left + (area.right - area.left - extent.cx) / 2;
    if (align == res::SS_RIGHT) x = area.right - extent.cx;
    if (!line.empty())
      paint.TextOutOpaqueClipped(x, y, Rect{area.left, y, area.right, y + extent.cy}, line,
                                 background, foreground);
    y += extent.cy;
    start = end + 1;
  }
}

void DefaultPaint(WindowPeer& peer, PaintContext& paint) {
  if (peer.kind != PeerKind::control) return;
  const Rect r{0, 0, peer.rect.right - peer.rect.left, peer.rect.bottom - peer.rect.top};
  const Rgb face = DialogBackground();
  switch (peer.control) {
    case res::ControlKind::staticText: {
      const uint32_t type = peer.style & res::SS_TYPEMASK;
      if (type == res::SS_BLACKFRAME) {
        FrameRect(paint, r, kBlack);
      } else {
        DrawTextLines(paint, r, peer.text, type, face, DialogText());
      }
      break;
    }
    case res::ControlKind::groupBox:
      FrameRect(paint, Rect{r.left, r.top + 6, r.right, r.bottom}, kShadow);
      DrawTextLines(paint, Rect{r.left + 8, r.top, r.right, r.bottom}, peer.text, res::SS_LEFT,
                    face, DialogText());
      break;
    case res::ControlKind::pushButton:
    case res::ControlKind::defPushButton: {
      paint.FillRect(r, peer.pushed ? kShadow : face);
      FrameRect(paint, r, kBlack);
      if (peer.control == res::ControlKind::defPushButton)
        FrameRect(paint, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kBlack);
      const Size extent = paint.GetTextExtent(Displayed(peer.text));
      const int x = (r.right - extent.cx) / 2 + (peer.pushed ? 1 : 0);
      const int y = (r.bottom - extent.cy) / 2 + (peer.pushed ? 1 : 0);
      if (!peer.text.empty())
        paint.TextOutOpaqueClipped(x, y, Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2},
                                   Displayed(peer.text), peer.pushed ? kShadow : face,
                                   peer.enabled ? DialogText() : kShadow);
      peer.shownPushed = peer.pushed;
      break;
    }
    case res::ControlKind::checkBox: {
      const Rect box{0, (r.bottom - 10) / 2, 10, (r.bottom - 10) / 2 + 10};
      paint.FillRect(box, kWhite);
      FrameRect(paint, box, kBlack);
      if (peer.checked)
        paint.FillRect(Rect{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2}, kBlack);
      DrawTextLines(paint, Rect{14, 0, r.right, r.bottom}, peer.text, res::SS_LEFT, face,
                    DialogText());
      peer.shownPushed = peer.pushed;
      break;
    }
    case res::ControlKind::edit:
      FrameRect(paint, r, kBlack);
      DrawTextLines(paint, Rect{2, 1, r.right - 2, r.bottom - 1}, peer.text, res::SS_LEFT, kWhite,
                    kBlack);
      break;
    case res::ControlKind::listBox: {
      FrameRect(paint, r, kBlack);
      for (size_t i = 0; i < peer.items.size(); ++i) {
        const int top = 1 + static_cast<int>(i) * kLineHeight;
        if (top >= r.bottom - 1) break;
        const bool selected = static_cast<int>(i) == peer.selection;
        const Rect line{1, top, r.right - 1, std::min(top + kLineHeight, r.bottom - 1)};
        paint.TextOutOpaqueClipped(3, top, line, peer.items[i], selected ? kHighlight : kWhite,
                                   selected ? kWhite : kBlack);
      }
      break;
    }
    case res::ControlKind::comboBox: {
      const Rect closed{0, 0, r.right, std::min(r.bottom, kLineHeight + 2)};
      FrameRect(paint, closed, kBlack);
      if (peer.selection >= 0 && peer.selection < static_cast<int>(peer.items.size()))
        paint.TextOutOpaqueClipped(3, 1, Rect{1, 1, closed.right - 1, closed.bottom - 1},
                                   peer.items[static_cast<size_t>(peer.selection)], kWhite, kBlack);
      break;
    }
  }
}

// ---- Building windows ----

WindowPeer* Adopt(std::unique_ptr<WindowPeer> peer) {
  WindowPeer* raw = peer.get();
  Register(*raw);
  S().topLevels.push_back(std::move(peer));
  return raw;
}

void FreePeer(WindowPeer& peer) {
  State& s = S();
  for (auto& child : peer.children) FreePeer(*child);
  s.live.erase(peer.handle);
  if (s.focus == peer.handle) s.focus = 0;
  PeerAccess::Unbind(peer);
}

void DestroyPeer(WindowPeer* peer) {
  if (!peer || peer->destroying) return;
  State& s = S();
  peer->destroying = true;
  const uint32_t handle = peer->handle;
  // Owned windows go first, as the window system destroys them with their owner.
  for (WindowPeer* top : TopLevelPeers())
    if (top->parent == peer) DestroyPeer(top);
  if (Window* receiver = peer->Receiver()) receiver->WindowProc(WM_DESTROY, 0, 0);
  peer = FindPeer(handle);
  if (!peer) return;
  const bool hadFocus = [&] {
    for (WindowPeer* f = FindPeer(s.focus); f; f = f->parent)
      if (f == peer) return true;
    return false;
  }();
  if (peer->kind == PeerKind::dialog && !peer->ended) {
    peer->ended = true;
    peer->result = -1;
  }
  ActiveFrontEnd().WindowDestroyed(*peer);
  WindowPeer* owner = peer->kind == PeerKind::control ? nullptr : peer->parent;
  WindowPeer* restore = nullptr;
  if (peer->kind == PeerKind::dialog && peer->modal) restore = FindPeer(peer->focusBeforeModal);
  FreePeer(*peer);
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
    if (!restore && owner && !owner->destroying) restore = owner;
    if (restore) SetFocusPeer(restore);
  }
}

WindowPeer* FirstTabStop(WindowPeer& dialog) {
  for (auto& child : dialog.children)
    if ((child->style & res::WS_TABSTOP) && child->enabled) return child.get();
  return nullptr;
}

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

}  // namespace

// ---- WindowPeer ----

WindowPeer::WindowPeer(PeerKind peerKind, WindowPeer* parentPeer)
    : kind(peerKind), parent(parentPeer) {}
WindowPeer::~WindowPeer() = default;

WindowPeer* WindowPeer::TopLevel() {
  WindowPeer* p = this;
  while (p->kind == PeerKind::control && p->parent) p = p->parent;
  return p;
}

WindowPeer* WindowPeer::FindChild(int controlId) const {
  for (const auto& child : children)
    if (child->id == controlId) return child.get();
  return nullptr;
}

bool WindowPeer::IsPushButton() const {
  return kind == PeerKind::control &&
         (control == res::ControlKind::pushButton || control == res::ControlKind::defPushButton);
}

bool WindowPeer::IsList() const {
  return kind == PeerKind::control &&
         (control == res::ControlKind::listBox || control == res::ControlKind::comboBox);
}

bool WindowPeer::IsShown() const {
  for (const WindowPeer* p = this; p; p = p->kind == PeerKind::control ? p->parent : nullptr)
    if (!p->visible) return false;
  return true;
}

// ---- Front-end selection and services ----

std::unique_ptr<FrontEnd> SetFrontEnd(std::unique_ptr<FrontEnd> frontEnd) {
  State& s = S();
  std::unique_ptr<FrontEnd> previous = std::move(s.frontEnd);
  s.frontEnd = std::move(frontEnd);
  s.queue.clear();
  s.paints.clear();
  s.draining = false;
  // Windows that outlive the change are painted again by the new front-end.
  for (auto& [handle, peer] : s.live) {
    peer->paintQueued = false;
    if (peer->invalid) QueuePaint(*peer);
  }
  return previous;
}

FrontEnd& ActiveFrontEnd() {
  State& s = S();
  if (!s.frontEnd) {
    std::fputs("tinstall: the window framework was used before a front-end was installed\n", stderr);
    std::abort();
  }
  return *s.frontEnd;
}

WindowPeer* FindPeer(uint32_t handle) {
  if (handle == 0) return nullptr;
  const auto& live = S().live;
  const auto found = live.find(handle);
  return found == live.end() ? nullptr : found->second;
}

std::vector<WindowPeer*> TopLevelPeers() {
  std::vector<WindowPeer*> out;
  for (auto& top : S().topLevels) out.push_back(top.get());
  return out;
}

WindowPeer* FocusPeer() {
  return FindPeer(S().focus);
}

LPARAM KeyLParam(char typed, bool altDown) {
  const auto ch = static_cast<unsigned>(static_cast<unsigned char>(typed));
  return static_cast<LPARAM>(1u | (ch << 16) | (altDown ? (1u << 29) : 0u));
}

void PaintNow(WindowPeer& peer) {
  if (!peer.invalid || !Paintable(peer) || !peer.Receiver()) return;
  SendMessage(peer.Receiver(), WM_PAINT, 0, 0);
}

Raster GrabWindow(const Window& window) {
  Raster out;
  if (WindowPeer* peer = window.Peer()) ActiveFrontEnd().Grab(*peer, out);
  return out;
}

Rect DialogUnitsToPixels(int x, int y, int cx, int cy) {
  const Size base = ActiveFrontEnd().DialogBaseUnits();
  auto scale = [](int value, int numerator, int denominator) {
    const int64_t product = int64_t{value} * numerator;
    const int64_t rounded = (product >= 0 ? product + denominator / 2 : product - denominator / 2);
    return static_cast<int>(rounded / denominator);
  };
  const int left = scale(x, base.cx, 4);
  const int top = scale(y, base.cy, 8);
  return Rect{left, top, left + scale(cx, base.cx, 4), top + scale(cy, base.cy, 8)};
}

Rgb DialogBackground() {
  return S().dialogBackground;
}
Rgb DialogText() {
  return S().dialogText;
}
bool WaitCursorShown() {
  return S().waitCursor > 0;
}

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
  const bool erase = peer->erase;
  peer->invalid = false;
  peer->erase = false;
  if (!paint) return 0;
  if (erase) paint->FillRect(GetClientRect(), EraseColour(*peer));
  peer->paint = paint;
  OnPaint(*paint);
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
      if (peer->paint) DefaultPaint(*peer, *peer->paint);
      return 0;
    case WM_CLOSE:
      if (peer->kind == PeerKind::frame) DestroyWindow();
      return 0;
    case WM_PICKLINE:
    default:
      if (peer->kind == PeerKind::control) return ControlDefault(*peer, message, wParam, lParam);
      return 0;
  }
}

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
    const Rect origin = peer_->parent->rect;
    r = Rect{r.left + origin.left, r.top + origin.top, r.right + origin.left,
             r.bottom + origin.top};
  }
  return r;
}

void Window::SetWindowText(std::string_view text) {
  if (!peer_) return;
  peer_->text = LowerIfStyled(*peer_, text);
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
  if (peer_ && show) InvalidateTree(*peer_);
}

bool Window::IsWindowVisible() const {
  return peer_ && peer_->IsShown();
}

void Window::EnableWindow(bool enable) {
  if (!peer_ || peer_->enabled == enable) return;
  peer_->enabled = enable;
  Changed(*peer_, Change::enabled);
  InvalidatePeer(*peer_, true);
}

bool Window::IsWindowEnabled() const {
  return peer_ && peer_->enabled;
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
  PeerAccess::Bind(*raw, this);
  const uint32_t handle = raw->handle;
  ActiveFrontEnd().WindowCreated(*raw);
  SendMessage(this, WM_CREATE, 0, 0);
  return FindPeer(handle) != nullptr;
}

void FrameWindow::ShowMaximized() {
  if (!Peer()) return;
  Peer()->rect = ActiveFrontEnd().DesktopRect();
  Changed(*Peer(), Change::geometry);
  ShowWindow(true);
  SetFocus();
}

// ---- Dialog ----

Dialog::Dialog(int templateId, Window* parent) : templateId_(templateId), parent_(parent) {}

Dialog::~Dialog() {
  if (IsWindow()) DestroyWindow();
}

namespace {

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
    if (c.kind == res::ControlKind::defPushButton && peer->defaultId == 0) peer->defaultId = c.id;
    PeerAccess::SetBuiltIn(*control, std::make_unique<ControlObject>());
    peer->children.push_back(std::move(control));
  }
  WindowPeer* raw = Adopt(std::move(peer));
  PeerAccess::Bind(*raw, &dialog);
  ActiveFrontEnd().WindowCreated(*raw);
  return raw;
}

// WM_INITDIALOG and the first focus; false when the dialog did not survive it.
bool InitDialog(Dialog& dialog, uint32_t handle) {
  const LRESULT setFocus = SendMessage(&dialog, WM_INITDIALOG, 0, 0);
  WindowPeer* peer = FindPeer(handle);
  if (!peer) return false;
  if (setFocus)
    if (WindowPeer* first = FirstTabStop(*peer)) SetFocusPeer(first);
  return FindPeer(handle) != nullptr;
}

}  // namespace

int Dialog::DoModal() {
  const res::DialogTemplate* t = res::FindDialog(templateId_);
  if (!t || IsWindow()) return -1;
  const WindowPeer* focusBefore = FocusPeer();
  WindowPeer* peer = BuildDialog(*this, *t, parent_);
  const uint32_t handle = peer->handle;
  peer->modal = true;
  peer->focusBeforeModal = focusBefore ? focusBefore->handle : 0;
  if (!InitDialog(*this, handle)) return -1;
  peer = FindPeer(handle);
  if (!peer->ended) {
    ShowWindow(true);
    ActiveFrontEnd().RunModal(*this);
  }
  peer = FindPeer(handle);
  if (!peer) return -1;
  const int result = peer->result;
  DestroyWindow();
  return result;
}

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
      const int id = static_cast<int>(static_cast<int16_t>(LOWORD(wParam)));
      const UINT code = HIWORD(wParam);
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
    case WM_CLOSE:
      OnCancel();
      return 0;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

bool Dialog::HasItem(int id) const {
  return Peer() && Peer()->FindChild(id);
}

Window* Dialog::GetItem(int id) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  return child ? child->Receiver() : nullptr;
}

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

int Dialog::GetListCount(int id) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  return child ? static_cast<int>(child->items.size()) : 0;
}

std::string Dialog::GetListText(int id, int index) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child || index < 0 || index >= static_cast<int>(child->items.size())) return {};
  return child->items[static_cast<size_t>(index)];
}

void Dialog::SetListSelection(int id, int index) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child || !child->IsList()) return;
  child->selection = (index >= 0 && index < static_cast<int>(child->items.size())) ? index : -1;
  Changed(*child, Change::selection);
  InvalidatePeer(*child, true);
}

int Dialog::GetListSelection(int id) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  return child ? child->selection : -1;
}

void Dialog::CheckItem(int id, bool checked) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child || child->checked == checked) return;
  child->checked = checked;
  Changed(*child, Change::checked);
  InvalidatePeer(*child, true);
}

bool Dialog::IsItemChecked(int id) const {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  return child && child->checked;
}

void Dialog::ShowItem(int id, bool show) {
  if (Window* item = GetItem(id)) item->ShowWindow(show);
}

void Dialog::EnableItem(int id, bool enable) {
  if (Window* item = GetItem(id)) item->EnableWindow(enable);
}

int Dialog::DefaultButtonId() const {
  return Peer() ? Peer()->defaultId : 0;
}

bool Dialog::AttachItem(int id, Window& subclass) {
  WindowPeer* child = Peer() ? Peer()->FindChild(id) : nullptr;
  if (!child) return false;
  PeerAccess::Bind(*child, &subclass);
  return true;
}

// ---- Application ----

int RunApplication(Application& app) {
  State& s = S();
  s.application = &app;
  FrontEnd& frontEnd = ActiveFrontEnd();
  if (app.StartUp()) frontEnd.RunMainLoop(app);
  s.application = nullptr;
  return frontEnd.ExitStatus();
}

Application* GetApplication() {
  return S().application;
}

// ---- The queue ----

bool PostMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window || !window->Peer()) return false;
  S().queue.push_back(Queued{window->Peer()->handle, message, wParam, lParam});
  ActiveFrontEnd().MessagePosted();
  return true;
}

LRESULT SendMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return 0;
  Window* receiver = window->Peer() ? window->Peer()->Receiver() : window;
  return receiver ? receiver->WindowProc(message, wParam, lParam) : 0;
}

namespace {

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
    peer->paintQueued = false;
    if (!peer->invalid || !Paintable(*peer) || !peer->Receiver()) continue;
    msg = Msg{peer->Receiver(), WM_PAINT, 0, 0};
    return true;
  }
  return false;
}

}  // namespace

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
  const uint32_t handle = msg.window->Peer()->handle;
  const LRESULT result = msg.window->WindowProc(msg.message, msg.wParam, msg.lParam);
  // A paint handler that did not paint still leaves the window valid, or it would be asked
  // to paint for ever.
  if (msg.message == WM_PAINT)
    if (WindowPeer* peer = FindPeer(handle)) peer->invalid = false;
  return result;
}

bool WaitMessage() {
  State& s = S();
  if (!s.queue.empty()) return true;
  for (uint32_t handle : s.paints) {
    WindowPeer* peer = FindPeer(handle);
    if (peer && peer->invalid && Paintable(*peer)) return true;
  }
  return ActiveFrontEnd().WaitForInput();
}

bool ProcessMessage(Dialog* modalDialog) {
  Msg msg;
  if (!TakeMessage(msg)) return false;
  if (modalDialog && modalDialog->IsWindow() && IsDialogMessage(*modalDialog, msg)) return true;
  TranslateMessage(msg);
  DispatchMessage(msg);
  return true;
}

bool IsDialogMessage(Dialog& dialog, const Msg& msg) {
  WindowPeer* dialogPeer = dialog.Peer();
  if (!dialogPeer || !msg.window || !msg.window->Peer()) return false;
  WindowPeer* target = msg.window->Peer();
  if (target->TopLevel() != dialogPeer) return false;
  if (msg.message == WM_CHAR) {
    const auto c = static_cast<int>(msg.wParam);
    return c == VK_RETURN || c == VK_ESCAPE || c == VK_TAB;
  }
  if (msg.message == WM_SYSKEYDOWN && msg.wParam != VK_MENU) {
    const char letter = AnsiLowerChar(static_cast<char>(msg.wParam));
    auto& c = dialogPeer->children;
    for (size_t i = 0; i < c.size(); ++i) {
      WindowPeer& control = *c[i];
      if (!control.visible || !control.enabled || Mnemonic(control.text) != letter) continue;
      if (control.IsPushButton()) {
        NotifyParent(control, BN_CLICKED);
      } else if (control.control == res::ControlKind::staticText) {
        if (WindowPeer* next = NextTabStop(*dialogPeer, &control)) SetFocusPeer(next);
      } else {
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
      int id = dialogPeer->defaultId ? dialogPeer->defaultId : IDOK;
      if (focus && focus->TopLevel() == dialogPeer && focus->IsPushButton()) id = focus->id;
      WindowPeer* button = dialogPeer->FindChild(id);
      if (button && !button->enabled) return true;
      SendMessage(&dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), 0);
      return true;
    }
    case VK_ESCAPE:
      SendMessage(&dialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    case VK_TAB: {
      WindowPeer* focus = FocusPeer();
      if (WindowPeer* next = NextTabStop(*dialogPeer, focus)) {
        if (next->IsEdit()) {
          next->selStart = 0;
          next->selEnd = next->text.size();
        }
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

Window* GetActiveWindow() {
  if (WindowPeer* peer = FocusPeer()) return peer->TopLevel()->Receiver();
  if (WindowPeer* peer = FindPeer(S().lastActive)) return peer->Receiver();
  return nullptr;
}

// ---- Character rules ----

// The Windows character set: A-Z and the accented block 0xC0-0xDE (but the multiplication
// sign) sit 32 below their lower-case letters; four letters live among the punctuation.
char AnsiLowerChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
    return static_cast<char>(u + 0x20);
  switch (u) {
    case 0x8A:
      return static_cast<char>(0x9A);  // s caron
    case 0x8C:
      return static_cast<char>(0x9C);  // oe
    case 0x8E:
      return static_cast<char>(0x9E);  // z caron
    case 0x9F:
      return static_cast<char>(0xFF);  // y diaeresis
    default:
      return c;
  }
}

char AnsiUpperChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
    return static_cast<char>(u - 0x20);
  switch (u) {
    case 0x9A:
      return static_cast<char>(0x8A);
    case 0x9C:
      return static_cast<char>(0x8C);
    case 0x9E:
      return static_cast<char>(0x8E);
    case 0xFF:
      return static_cast<char>(0x9F);
    default:
      return c;
  }
}

std::string AnsiLower(std::string text) {
  for (char& c : text) c = AnsiLowerChar(c);
  return text;
}

std::string AnsiUpper(std::string text) {
  for (char& c : text) c = AnsiUpperChar(c);
  return text;
}

// ---- Boxes, beeps, cursor, colours ----

int MessageBox(Window* owner, std::string_view text, std::string_view caption, UINT style) {
  return ActiveFrontEnd().MessageBox(owner, text, caption, style, nullptr);
}

void MessageBeep(UINT sound) {
  ActiveFrontEnd().MessageBeep(sound);
}

void SetAppName(std::string_view name) {
  S().appName = std::string(name);
}

const std::string& GetAppName() {
  return S().appName;
}

int AppMessageBox(std::string_view text, UINT style) {
  Application* app = GetApplication();
  return MessageBox(app ? app->MainWindow() : nullptr, text, GetAppName(), style);
}

int AppDiskPrompt(std::string_view text, UINT style, const DiskRequest& disk) {
  Application* app = GetApplication();
  return ActiveFrontEnd().MessageBox(app ? app->MainWindow() : nullptr, text, GetAppName(), style,
                                     &disk);
}

bool InsertRequestedDisk(const DiskRequest& disk) {
  const char letter = disk.drive >= 'a' && disk.drive <= 'z'
                          ? static_cast<char>(disk.drive - 'a' + 'A')
                          : disk.drive;
  return letter >= 'A' && letter <= 'Z' && dos::InsertDiskWithMarker(letter - 'A', disk.marker);
}

void BeginWaitCursor() {
  if (++S().waitCursor == 1) ActiveFrontEnd().SetWaitCursor(true);
}

void EndWaitCursor() {
  State& s = S();
  if (s.waitCursor == 0) return;
  if (--s.waitCursor == 0) ActiveFrontEnd().SetWaitCursor(false);
}

void SetDialogColours(Rgb background, Rgb text) {
  S().dialogBackground = background;
  S().dialogText = text;
}

}  // namespace win

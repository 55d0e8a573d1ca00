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
#include <cstdlib>
#include <cstring>

#include "setup/host/drives/dos.h"
#include "setup/host/text.h"
#include "setup/windows/framework_internal.h"

namespace win {
namespace detail {

State& S() {
  static State state;
  return state;
}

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

}  // namespace detail

using namespace detail;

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
    std::fputs("tinstall: the window framework was used before a front-end was installed\n",
               stderr);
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
  const int answer = ActiveFrontEnd().MessageBox(owner, text, caption, style, nullptr);
  S().lastAnswer = LastAnswer{0, std::string(text), answer};
  ++S().boxesAnswered;
  return answer;
}

const LastAnswer& GetLastAnswer() {
  return S().lastAnswer;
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

void ShowOk(std::string_view text) {
  AppMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

int AppDiskPrompt(std::string_view text, UINT style, const DiskRequest& disk) {
  Application* app = GetApplication();
  const int answer = ActiveFrontEnd().MessageBox(app ? app->MainWindow() : nullptr, text,
                                                 GetAppName(), style, &disk);
  S().lastAnswer = LastAnswer{0, std::string(text), answer};
  ++S().boxesAnswered;
  return answer;
}

bool InsertRequestedDisk(const DiskRequest& disk) {
  const char letter = text::UpperAscii(disk.drive);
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
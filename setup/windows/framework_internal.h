// The framework's own state and the helpers its files share (framework, controls, window,
// dialog, queue). Nothing outside setup/windows includes it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "setup/windows/frontend.h"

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

namespace detail {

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
  LastAnswer lastAnswer;
  int boxesAnswered = 0;
  bool shiftDown = false;  // as of the key messages dispatched so far
};

// The process's one framework state.
State& S();

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kShadow{128, 128, 128};
inline constexpr Rgb kHighlight{0, 0, 128};
inline constexpr int kLineHeight = 13;  // one line of a list box, in pixels

void Changed(WindowPeer& peer, Change change);
void Register(WindowPeer& peer);
void QueuePaint(WindowPeer& peer);
void InvalidatePeer(WindowPeer& peer, bool erase);
void InvalidateTree(WindowPeer& peer);
bool Paintable(const WindowPeer& peer);
std::string LowerIfStyled(const WindowPeer& peer, std::string_view text);
bool LessNoCase(std::string_view a, std::string_view b);
std::string Displayed(std::string_view text);
char Mnemonic(std::string_view text);
void SetFocusPeer(WindowPeer* peer);
// The dialog manager gives an edit box the focus with its whole text selected, so that typing
// replaces it.
inline void SelectWholeEdit(WindowPeer& peer) {
  if (!peer.IsEdit()) return;
  peer.selStart = 0;
  peer.selEnd = peer.text.size();
  Changed(peer, Change::selection);
}
void NotifyParent(WindowPeer& control, UINT code);
void DrawNow(WindowPeer& peer);
bool Inside(const WindowPeer& peer, LPARAM point);
LRESULT ButtonDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam);
void ReplaceSelection(WindowPeer& peer, std::string_view insert);
LRESULT EditDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM);
void PickLine(WindowPeer& peer, int line, UINT notification);
LRESULT ListDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ControlDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam);
Rgb EraseColour(const WindowPeer& peer);
void FrameRect(PaintContext& paint, const Rect& r, Rgb colour);
void DrawTextLines(PaintContext& paint, const Rect& area, std::string_view text, uint32_t align,
                   Rgb background, Rgb foreground);
void DefaultPaint(WindowPeer& peer, PaintContext& paint);
WindowPeer* Adopt(std::unique_ptr<WindowPeer> peer);
void FreePeer(WindowPeer& peer);
void DestroyPeer(WindowPeer* peer);
WindowPeer* FirstTabStop(WindowPeer& dialog);
WindowPeer* NextTabStop(WindowPeer& dialog, WindowPeer* from);

}  // namespace detail
}  // namespace win

// The seam between the framework and a front-end.
//
// The framework keeps everything that must behave the same under every front-end: the tree
// of live windows (WindowPeer), the state of each control (text, list lines, selection,
// pushed look, redraw switch), the message queue, the focus, the controls' normal handling
// (DefWindowProc) and the dialog manager's keys. A front-end only makes windows visible,
// turns a person's input into messages, runs the modal loops, shows message boxes, sounds
// beeps and supplies pixels to paint on. Program code never includes this header.
//
// A front-end's input is always a message posted to the framework's queue, never a direct
// change of state: a click on a button is WM_LBUTTONDOWN + WM_LBUTTONUP posted to the button,
// a key is WM_KEYDOWN posted to the focused window. That is what lets a subclassed control
// (AttachItem) see the input first, under the headless front-end and under Qt alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "setup/resources/resources.h"
#include "setup/windows/framework.h"

namespace win {

enum class PeerKind { frame, dialog, control };

// What changed about a peer, for WindowChanged.
enum class Change {
  text,     // the window text (caption of a top-level)
  visible,  // shown or hidden
  enabled,
  geometry,   // rect
  list,       // lines of a list or combo box
  selection,  // selected line, edit selection or caret
  checked,
  pushed,  // a button's pushed state (drawn only while redraw is on)
  redraw,  // WM_SETREDRAW
  focus,   // gained or lost the focus
  ended,   // a dialog's EndDialog
};

// A live window: created by the framework for a frame window, a dialog and each control of a
// dialog; destroyed by DestroyWindow. Front-ends read it freely and keep their own data in
// `native`; they change it only through messages (see above) or the framework's functions.
class WindowPeer {
 public:
  struct NativeData {
    virtual ~NativeData() = default;
  };

  WindowPeer(PeerKind kind, WindowPeer* parent);
  ~WindowPeer();
  WindowPeer(const WindowPeer&) = delete;
  WindowPeer& operator=(const WindowPeer&) = delete;

  // The object that receives this window's messages: the program's class, or a control's
  // own object while no program class is attached.
  Window* Receiver() const { return window; }
  WindowPeer* TopLevel();
  WindowPeer* FindChild(int controlId) const;
  bool IsPushButton() const;
  bool IsEdit() const { return kind == PeerKind::control && control == res::ControlKind::edit; }
  bool IsList() const;  // list box or combo box
  // Visible and every ancestor visible.
  bool IsShown() const;

  const PeerKind kind;
  WindowPeer* const parent;  // the dialog of a control; the owner of a top-level (or null)
  uint32_t handle = 0;       // unique for the process's life; the queue refers to it
  res::ControlKind control = res::ControlKind::staticText;
  int id = 0;  // control id; template id of a dialog
  uint32_t style = 0;
  std::string text;
  Rect rect;  // top-levels: client area on the screen; controls: within the dialog's client
  bool visible = false;
  bool enabled = true;
  std::vector<std::unique_ptr<WindowPeer>> children;  // controls, in template order

  // Edit boxes: typed text past `limit` characters is refused; [selStart, selEnd) is the
  // selection and selEnd the caret.
  size_t limit = 30000;
  size_t selStart = 0;
  size_t selEnd = 0;
  // List and combo boxes.
  std::vector<std::string> items;
  int selection = -1;
  // Buttons. `pushed` is the state; `shownPushed` what was last drawn, which stays while
  // redrawing is off (a latched button keeps its pushed look that way).
  bool pushed = false;
  bool tracking = false;  // the mouse went down on the button and has not come up
  bool shownPushed = false;
  bool checked = false;
  bool redraw = true;

  // Painting: set by Invalidate, cleared by the paint.
  bool invalid = false;
  bool erase = false;
  bool paintQueued = false;
  PaintContext* paint = nullptr;  // while WM_PAINT is being handled
  bool destroying = false;

  // Dialogs.
  bool modal = false;
  bool ended = false;
  int result = 0;
  int defaultId = 0;              // the default push button
  uint32_t focusBeforeModal = 0;  // handle of the window that had the focus

  std::unique_ptr<NativeData> native;  // the front-end's own side

 private:
  friend struct PeerAccess;  // the framework's own code
  Window* window = nullptr;
  std::unique_ptr<Window> builtIn;  // a control's own object (normal handling only)
};

// An RGB pixel buffer, row by row from the top.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The front-end interface. One front-end is active per process (SetFrontEnd).
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Windows. WindowCreated comes once per top-level peer after its controls exist and
  // before WM_INITDIALOG (a dialog) or WM_CREATE (a frame); WindowDestroyed before the peer
  // and its controls are freed.
  virtual void WindowCreated(WindowPeer& peer) = 0;
  virtual void WindowDestroyed(WindowPeer& peer) = 0;
  virtual void WindowChanged(WindowPeer& peer, Change change) = 0;

  // Painting: a context over the peer's pixels for one paint (the framework erases first when
  // asked to). EndPaint closes it.
  virtual PaintContext* BeginPaint(WindowPeer& peer) = 0;
  virtual void EndPaint(WindowPeer& peer) = 0;
  // The pixels of a window as last painted, its controls drawn over it. False if unknown.
  virtual bool Grab(const WindowPeer& peer, Raster& out) = 0;

  // Loops. RunMainLoop returns when the main window is gone (or the front-end gave up);
  // RunModal returns once the dialog has ended (peer.ended) or been destroyed. Both process
  // the framework's queue with ProcessMessage.
  virtual void RunMainLoop(Application& app) = 0;
  virtual void RunModal(Dialog& dialog) = 0;
  // The queue is empty and a caller waits for input (WaitMessage). Return false when none
  // can come.
  virtual bool WaitForInput() = 0;
  // Called by PeekMessage; `pumpStart` is true for the first call of a drain (a caller's
  // `while (PeekMessage(...))` loop). Keep it cheap: the transfer pumps once per chunk.
  virtual void BeforePeek(bool pumpStart) = 0;
  virtual void MessagePosted() {}

  // Boxes, sounds, cursor. A box that asks for a disk carries the request: on OK the
  // front-end calls InsertRequestedDisk before it returns.
  virtual int MessageBox(Window* owner, std::string_view text, std::string_view caption, UINT style,
                         const DiskRequest* disk) = 0;
  virtual void MessageBeep(UINT sound) = 0;
  virtual void SetWaitCursor(bool on) { (void)on; }

  // Geometry: the desktop (the client area of a maximised frame) and the average character
  // cell of the dialog font, from which dialog units are scaled (x * cx / 4, y * cy / 8).
  virtual Rect DesktopRect() const { return Rect{0, 0, 640, 480}; }
  virtual Size DialogBaseUnits() const { return Size{6, 13}; }

  // Process exit status that RunApplication returns.
  virtual int ExitStatus() const { return 0; }
};

// Installs `frontEnd` (taking ownership; null removes it) and returns the one it replaces.
// The program installs one before it makes its first window (the framework has no default).
// The framework's windows must all be gone when the front-end changes.
std::unique_ptr<FrontEnd> SetFrontEnd(std::unique_ptr<FrontEnd> frontEnd);
FrontEnd& ActiveFrontEnd();

// A person picked line wParam of a list or combo box: the normal handling selects it and
// notifies the dialog (LBN_SELCHANGE / CBN_SELCHANGE), as a click on the line would.
constexpr UINT WM_PICKLINE = 0x03F0;

// For front-ends.
WindowPeer* FindPeer(uint32_t handle);  // nullptr once destroyed
// The live top-level peers (frames and dialogs), oldest first.
std::vector<WindowPeer*> TopLevelPeers();
WindowPeer* FocusPeer();
// Processes one waiting message: the dialog manager's keys for `modalDialog` (Enter, Esc,
// Tab), then translate and dispatch. False when the queue was empty.
bool ProcessMessage(Dialog* modalDialog);
// The dialog manager: handles `msg` when it is a navigation key for `dialog` (Enter presses
// the focused push button or the default one, Esc sends IDCANCEL, Tab moves the focus).
bool IsDialogMessage(Dialog& dialog, const Msg& msg);
// Key messages carry in bits 16-23 of lParam the character the key types (0 when none);
// TranslateMessage posts it as WM_CHAR. Front-ends build lParam with this.
LPARAM KeyLParam(char typed, bool altDown);
// Paints the peer now when it needs painting and its redrawing is on (UpdateWindow).
void PaintNow(WindowPeer& peer);
// The pixels of `window` (see FrontEnd::Grab); empty when the front-end has none.
Raster GrabWindow(const Window& window);
// Dialog units to pixels with the active front-end's base units (rounded as MulDiv does).
Rect DialogUnitsToPixels(int x, int y, int cx, int cy);
// The colours of dialogs and message boxes set with SetDialogColours.
Rgb DialogBackground();
Rgb DialogText();
// Puts the requested disk into its drive; false when the drive or its set has none.
bool InsertRequestedDisk(const DiskRequest& disk);

}  // namespace win

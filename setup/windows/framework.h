// The application framework the setup program is written against: an application object with
// a start-up hook, frame windows, dialogs built from the templates of setup/resources, controls
// addressed by id, message boxes, a message queue with posting, sending and a pump, and the
// painting operations the background window and the gauge use.
//
// Two front-ends stand behind it: the headless one (transcript and answers file) and the Qt
// one. Program code — dialog handlers, the background window, the gauge — is written once
// against these classes and runs unchanged under both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win {

using UINT = unsigned;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_USER = 0x0400;

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_MENU = 0x12;  // Alt
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
// Letters and digits are their upper-case ASCII codes ('A' = 0x41, '0' = 0x30).

// Notification codes carried in the high word of WM_COMMAND's wParam (the low word is the
// control id); buttons send BN_CLICKED, which is 0, so a click's wParam is just the id.
constexpr UINT BN_CLICKED = 0;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT EN_CHANGE = 0x0300;

constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>((static_cast<unsigned>(low) & 0xFFFFu) |
                             ((static_cast<unsigned>(high) & 0xFFFFu) << 16));
}
constexpr unsigned LOWORD(uintptr_t value) {
  return static_cast<unsigned>(value & 0xFFFFu);
}
constexpr unsigned HIWORD(uintptr_t value) {
  return static_cast<unsigned>((value >> 16) & 0xFFFFu);
}

// Dialog and message box results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Message box styles (buttons | icon | default button) and MessageBeep sounds.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;  // the warning icon
constexpr UINT MB_ICONASTERISK = 0x0040;     // the information icon
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct Size {
  int cx = 0, cy = 0;
};
struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

// The drawing operations of a paint: solid fills, one-pixel lines, text measuring and opaque
// clipped text output. Coordinates are the window's client pixels.
class PaintContext {
 public:
  virtual ~PaintContext() = default;
  virtual void FillRect(const Rect& rect, Rgb colour) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y, Rgb pen) = 0;  // from the current point, pen one pixel wide
  virtual Size GetTextExtent(std::string_view text) = 0;
  // ExtTextOut with ETO_OPAQUE | ETO_CLIPPED: fills `clip` with `background`, then draws the
  // text at (x, y) in `foreground`, clipped to `clip`.
  virtual void TextOutOpaqueClipped(int x, int y, const Rect& clip, std::string_view text,
                                    Rgb background, Rgb foreground) = 0;
};

class WindowPeer;  // the live window behind a Window object (setup/windows/frontend.h)

// Base of every window: frame windows, dialogs, and program classes attached to a control.
// WindowProc is the message map; the default routes WM_PAINT to OnPaint and everything else
// to DefWindowProc, the framework's normal handling. A Window object without a live window
// (before Create, after DestroyWindow) answers every query with an empty value.
class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnPaint(PaintContext& paint);

  bool IsWindow() const;  // the peer exists
  void DestroyWindow();
  Rect GetClientRect() const;  // (0, 0, width, height) in pixels
  Rect GetWindowRect() const;  // screen pixels (controls: their place on the screen)
  void SetWindowText(std::string_view text);
  std::string GetWindowText() const;
  void ShowWindow(bool show);
  bool IsWindowVisible() const;
  void Invalidate(bool erase = true);
  void UpdateWindow();  // repaint at once if invalid (this window and its invalid controls)
  void SetFocus();
  bool HasFocus() const;
  int GetDlgCtrlID() const;  // the control id, 0 for other windows
  // Centres this window over `other` (the background window).
  void CenterOver(const Window& other);

  WindowPeer* Peer() const { return peer_; }

 private:
  friend struct PeerAccess;
  WindowPeer* peer_ = nullptr;  // owned by the framework; cleared when the window goes
};

// A top-level frame window (the background window derives from it).
class FrameWindow : public Window {
 public:
  // Styles: caption, sizing border, maximise box; no system menu, no minimise box.
  bool Create(std::string_view caption);
  void ShowMaximized();
};

// A dialog from a template of setup/resources. Modal dialogs run a nested message loop in
// DoModal; modeless ones are made with Create and live until DestroyWindow.
class Dialog : public Window {
 public:
  Dialog(int templateId, Window* parent);
  ~Dialog() override;

  int DoModal();  // the value given to EndDialog, or -1 when the dialog could not be made
  bool Create();  // modeless
  void EndDialog(int result);
  Window* Parent() const { return parent_; }

  // Handlers. OnInitDialog runs after the controls exist; return true to let the framework
  // set the focus to the first tab stop (the first enabled control with WS_TABSTOP in
  // template order, a hidden one included: a hidden button is how a dialog catches keys).
  // OnOK/OnCancel default to EndDialog(IDOK/IDCANCEL).
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Commands other than IDOK and IDCANCEL (buttons by id). Return true when handled.
  virtual bool OnCommand(int id);
  // Notifications of list boxes, combo boxes and edits (LBN_*, CBN_*, EN_CHANGE).
  virtual bool OnNotify(int id, UINT code);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Controls by id.
  Window* GetItem(int id) const;
  std::string GetItemText(int id, size_t maxChars) const;  // at most maxChars characters
  void SetItemText(int id, std::string_view text);
  void LimitText(int id, size_t maxChars);  // edit boxes (EM_LIMITTEXT)
  void SelectAllText(int id);               // edit boxes (EM_SETSEL 0, -1)
  void SetFocusItem(int id);
  // List boxes and combo boxes. A sorted list (LBS_SORT) inserts in order of the text
  // without regard to case; the result is the new line's index.
  int AddListString(int id, std::string_view text);
  void ResetList(int id);
  std::string GetListText(int id, int index) const;  // "" for an index out of range
  void SetListSelection(int id, int index);          // -1 clears the selection
  int GetListSelection(int id) const;                // -1 when nothing is selected
  void ShowItem(int id, bool show);
  // Attaches a program class to an existing control: messages to the control reach
  // `subclass.WindowProc` first; its DefWindowProc is the control's normal handling. When the
  // subclass object goes first, the control falls back to its normal handling.
  bool AttachItem(int id, Window& subclass);

 private:
  int templateId_;
  Window* parent_;
};

// The application object: the front-end calls StartUp once, then runs the message loop until
// the main window is destroyed.
class Application {
 public:
  virtual ~Application() = default;
  virtual bool StartUp() = 0;
  void SetMainWindow(Window* window) { mainWindow_ = window; }
  Window* MainWindow() const { return mainWindow_; }

 private:
  Window* mainWindow_ = nullptr;
};
// Runs `app` under the active front-end (installed by the program before);
// returns when the main window has been destroyed, or at once when StartUp returned false.
// The result is the process's exit status: 0, or 1 when the front-end had to end the run
// (a headless run that met a question it could not answer).
int RunApplication(Application& app);

// The message queue of the program's one thread.
struct Msg {
  Window* window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
bool PostMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
// Removes the next waiting message of any window of the program (PM_REMOVE); false when none.
// Posted messages come first, in order; then WM_PAINT for a window that needs painting.
bool PeekMessage(Msg& msg);
// WM_KEYDOWN of a key that types a character posts WM_CHAR; WM_SYSKEYDOWN posts WM_SYSCHAR.
void TranslateMessage(const Msg& msg);
LRESULT DispatchMessage(const Msg& msg);
// Blocks until a message is waiting. False when none can come any more (a headless run with
// nothing left to answer), in which case the caller should give up waiting.
bool WaitMessage();

// The window with the keyboard focus, and the top-level window that holds it (or, with the
// focus nowhere, the one most recently shown); nullptr when there is none.
Window* GetFocus();
Window* GetActiveWindow();

// What a person answered last, a message box or a modal dialog: the program tells from it
// which question ended a run.
struct LastAnswer {
  int dialogId = 0;  // the template of a modal dialog; 0 for a message box
  std::string text;  // the box's text, or the dialog's caption
  int answer = 0;    // the button, or the dialog's result
};
const LastAnswer& GetLastAnswer();

// Modal message box owned by `owner`; returns IDOK, IDCANCEL, IDYES or IDNO.
int MessageBox(Window* owner, std::string_view text, std::string_view caption, UINT style);
void MessageBeep(UINT sound);
// The program's own name ("tinstall"), the caption of message boxes that name no other.
void SetAppName(std::string_view name);
const std::string& GetAppName();
// A message box owned by the application's main window with the program's name as caption.
int AppMessageBox(std::string_view text, UINT style);
// The setup program's warning: an AppMessageBox with OK and the warning icon.
void ShowOk(std::string_view text);

// The disk a prompt asks for: the disk of `drive`'s set whose root holds `marker`.
struct DiskRequest {
  char drive = 0;
  std::string marker;
};
// AppMessageBox for a disk prompt. A person puts the disk in before answering OK, so an OK
// answer inserts the requested disk (when the drive's set has it) before the box returns.
int AppDiskPrompt(std::string_view text, UINT style, const DiskRequest& disk);
// The application object that RunApplication is running (nullptr before).
Application* GetApplication();

// Wait cursor around a program start.
void BeginWaitCursor();
void EndWaitCursor();

// Case by the platform's character rules: the ASCII letters and the accented letters of the
// Windows character set (0xC0-0xDE with 0xE0-0xFE, the multiplication and division signs
// excepted).
char AnsiLowerChar(char c);
char AnsiUpperChar(char c);
std::string AnsiLower(std::string text);
std::string AnsiUpper(std::string text);

// The colours of every dialog and message box (set once at start).
void SetDialogColours(Rgb background, Rgb text);

}  // namespace win

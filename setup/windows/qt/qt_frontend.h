// The Qt 6 Widgets front-end: the framework's windows shown as real widgets, a person's input
// turned into the framework's messages, the framework's queue run inside Qt's event loops.
//
// Every window of the framework gets a widget: the background window a FrameWidget whose
// pixels the program paints, each dialog a DialogWidget with one widget per control of its
// template (QPushButton, QLineEdit, QListWidget, QComboBox, QCheckBox, QGroupBox, and a
// StaticWidget for labels and frames). The widgets only show the framework's state: what a
// person does to them never changes them directly. Mouse and keys are caught by an event
// filter and queued as framework input (WM_LBUTTONDOWN on the button, WM_KEYDOWN to the
// focused control), so the program's own control classes (the latching Cancel button, the
// hidden key catcher) see the input first, exactly as under the headless front-end; the
// framework's changes (text, selection, pushed look, focus) come back through WindowChanged.
//
// Loops. The framework's queue is drained by a posted Qt event whenever something is posted,
// from whichever Qt loop is running. Modal dialogs and message boxes run nested loops; a modal
// loop whose dialog has ended returns before anything else runs. Input is handed to the
// framework one piece at a time, once what was posted before it has run, as the system takes
// input after posted messages. The program's own pumps (PeekMessage during a transfer) let Qt
// process its events first, with the framework's drain held back, so a click on Cancel
// arrives inside the pump that the program runs. Long synchronous stretches (the search for
// earlier versions) let Qt repaint now and then, without user input, so the windows stay
// drawn.
//
// Painting. Windows whose pixels the program paints (the background window; a static control
// to which the program attached its own class, such as the progress gauge) paint through a
// QPainter into an image that their widget shows. All other controls are drawn by Qt.
//
// Files: qt_frontend.cc windows, painting and loops; qt_input.cc the event filter and keys;
// qt_message_box.cc message boxes; qt_recording.cc --record; qt_widgets.cc the widgets.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "setup/windows/frontend.h"
#include "setup/windows/headless/transcript_writer.h"
#include "setup/windows/qt/qt_input.h"

namespace win::qt {

class AnswerRecorder;
class QtFrontEnd;

// Copy, Cut and Paste on the focused edit box: input of the front-end's own, carried out when
// it is handed on (the values of the system's WM_COPY, WM_CUT and WM_PASTE).
inline constexpr UINT kCopyInput = 0x0301;
inline constexpr UINT kCutInput = 0x0300;
inline constexpr UINT kPasteInput = 0x0302;

// One piece of a person's input, waiting to be handed to the framework.
struct Input {
  uint32_t target = 0;    // the window it is for; 0: the focused window of `topLevel`
  uint32_t topLevel = 0;  // the dialog or frame it arrived in
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  KeyStroke key;        // key messages
  int line = -1;        // list clicks: the line under the mouse
  bool inside = false;  // button releases: over the button
};

class QtFrontEnd : public FrontEnd {
 public:
  QtFrontEnd();
  ~QtFrontEnd() override;

  void WindowCreated(WindowPeer& peer) override;
  void WindowDestroyed(WindowPeer& peer) override;
  void WindowChanged(WindowPeer& peer, Change change) override;
  PaintContext* BeginPaint(WindowPeer& peer) override;
  void EndPaint(WindowPeer& peer) override;
  bool Grab(const WindowPeer& peer, Raster& out) override;
  void RunMainLoop(Application& app) override;
  void RunModal(Dialog& dialog) override;
  bool WaitForInput() override;
  void BeforePeek(bool pumpStart) override;
  void MessagePosted() override;
  int MessageBox(Window* owner, std::string_view text, std::string_view caption, UINT style,
                 const DiskRequest* disk) override;
  void MessageBeep(UINT sound) override;
  void SetWaitCursor(bool on) override;
  Rect DesktopRect() const override;
  Size DialogBaseUnits() const override;

  // The widget that shows a window or control; nullptr when it has none.
  QWidget* WidgetOf(const WindowPeer& peer) const;
  QWidget* WidgetOf(const Window& window) const;
  // The face of every dialog: a sans serif at the size of the system's 8-point dialog font.
  const QFont& DialogFont() const { return dialogFont_; }
  // Records the answers given into `recorder` (not owned; nullptr stops recording).
  void SetRecorder(AnswerRecorder* recorder) { recorder_ = recorder; }
  const std::vector<UINT>& Beeps() const { return beeps_; }

  // For the widgets.
  void Enqueue(Input input);
  void GeometryChanged();
  const QImage* ImageOf(uint32_t handle) const;

 private:
  // The tests' hold on the loop (tests/qt/front_end_seam.h): a hook at the start of each
  // pump, and whether input is waiting.
  friend struct QtFrontEndTestSeam;
  struct Native;
  class Dispatcher;
  Native* NativeOf(const WindowPeer& peer) const;
  void BuildControl(WindowPeer& control, QWidget* dialog);
  void Apply(WindowPeer& peer, Change change);
  void ShowTopLevel(WindowPeer& peer);
  void SyncFocus();
  void SyncPushed(WindowPeer& peer);
  void ScheduleDrain();
  void Drain();
  bool ModalEnded() const;
  bool FeedInput();
  void ClipboardInput(const Input& input, WindowPeer& edit);
  void ApplyGeometry();
  void FlushScreen(bool force);
  void ProcessQtEvents(bool wait, bool userInput);
  Dialog* TopModal() const;
  bool IsProgramPainted(const WindowPeer& peer) const;
  void Record(const Input& input, WindowPeer& target, WindowPeer& top);
  void RecordModal(const Input& input, WindowPeer& target, WindowPeer& top);
  void RecordModeless(const Input& input, WindowPeer& target, WindowPeer& top);
  void FlushTouched(WindowPeer& top);

  QFont dialogFont_;
  QFont paintFont_;
  Size baseUnits_;
  std::unique_ptr<QObject> dispatcher_;
  std::unique_ptr<QObject> filter_;
  std::deque<Input> inputs_;
  std::vector<uint32_t> modalStack_;
  bool drainPosted_ = false;
  int held_ = 0;  // while above 0, Qt's events run without the framework's drain
  bool geometryPending_ = false;
  QElapsedTimer sinceFlush_;
  int pumps_ = 0;
  std::function<void(int)> pumpHook_;
  std::vector<UINT> beeps_;
  AnswerRecorder* recorder_ = nullptr;
  // The transcript of a run in the windows: the same lines as a headless run's, every dialog
  // and box with the answer a person gave.
  headless::TranscriptWriter transcript_;
  int serial_ = 0;
  const std::type_info* builtInControl_ = nullptr;
};

// The Qt front-end when it is the active one, else nullptr.
QtFrontEnd* ActiveQt();

// Makes the QApplication's settings the front-end relies on: the Fusion style, the classic
// grey of the dialogs, no quitting when a window closes.
void PrepareApplication();

}  // namespace win::qt

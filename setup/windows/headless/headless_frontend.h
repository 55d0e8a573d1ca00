// The headless front-end: runs the setup program without a screen. Every message box and
// dialog it is shown goes to the transcript as it appears; the answers come from an answers
// file (answers.h), or are what a person pressing Enter would get. Windows are painted into
// in-memory rasters so that tests can look at the pixels. docs/headless.md has the formats.
//
// A run never hangs: a question with no answer and no default, a question that keeps coming
// back with the same answer (RepeatLimit times in a row), a dialog pressed RepeatLimit times
// without closing, a message box or modal dialog shown more than ShowLimit times over the run
// with no answer of its own left, or a wait for input when nothing is left to answer ends the
// run. The
// front-end then writes an "error:" line, answers every later question with its stop answer
// (Cancel, No, or the only button) and closes every dialog with Cancel, so the program takes
// its own way out; RunApplication returns 1.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "setup/windows/frontend.h"
#include "setup/windows/headless/answers.h"
#include "setup/windows/headless/transcript_writer.h"

namespace win::headless {

// A PaintContext over a Raster. Text is measured with a fixed cell of 6 x 13 pixels per
// character; a glyph is drawn as a filled box (columns 1-4, rows 3-9 of its cell) in the text
// colour, a blank as nothing, so tests can see where text and colours fall.
class RasterPaintContext : public PaintContext {
 public:
  static constexpr int kCharWidth = 6;
  static constexpr int kCharHeight = 13;

  explicit RasterPaintContext(Raster& raster) : raster_(raster) {}
  void FillRect(const Rect& rect, Rgb colour) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y, Rgb pen) override;
  Size GetTextExtent(std::string_view text) override;
  void TextOutOpaqueClipped(int x, int y, const Rect& clip, std::string_view text, Rgb background,
                            Rgb foreground) override;

 private:
  void Plot(int x, int y, Rgb colour);
  Raster& raster_;
  int x_ = 0;
  int y_ = 0;
};

// What the transcript says about one control, structured for tests.
struct ControlRecord {
  int id = 0;
  res::ControlKind kind = res::ControlKind::staticText;
  std::string text;
  std::vector<std::string> items;  // list and combo boxes
  int selection = -1;
  bool checked = false;
};

struct MessageBoxRecord {
  int serial = 0;
  std::string caption;
  std::string text;
  UINT style = 0;
  int answer = 0;
  bool byDefault = false;
};

struct DialogRecord {
  int serial = 0;
  int templateId = 0;
  bool modal = false;
  std::string caption;
  std::vector<ControlRecord> shown;   // visible controls when the dialog appeared
  std::vector<ControlRecord> closed;  // edit, list and check boxes when it closed
  int result = 0;
  bool isClosed = false;
  const ControlRecord* ShownControl(int id) const;
  const ControlRecord* ClosedControl(int id) const;
};

class HeadlessFrontEnd : public FrontEnd {
 public:
  // Lines go to the platform's transcript unless `lineSink` is given.
  explicit HeadlessFrontEnd(Answers answers = {},
                            std::function<void(std::string_view)> lineSink = nullptr);
  ~HeadlessFrontEnd() override;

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
  int MessageBox(Window* owner, std::string_view text, std::string_view caption, UINT style,
                 const DiskRequest* disk) override;
  void MessageBeep(UINT sound) override;
  int ExitStatus() const override { return aborted_ ? 1 : 0; }

  bool Aborted() const { return aborted_; }
  const std::string& AbortReason() const { return abortReason_; }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }
  const std::vector<DialogRecord>& Dialogs() const { return dialogs_; }
  const std::vector<UINT>& Beeps() const { return beeps_; }
  // Ends the run as described above (only the first reason is kept).
  void Abort(const std::string& reason);

 private:
  struct Native;
  struct Script;
  Native& NativeOf(WindowPeer& peer);
  void Line(std::string_view line);
  void TextField(std::string head, std::string_view text);
  void RecordShown(WindowPeer& dialog);
  void RecordClosed(WindowPeer& dialog, DialogRecord& record);
  DialogRecord* RecordOf(const WindowPeer& dialog);
  void NoteQuestion(const std::string& question);
  bool ApplyStep(Dialog& dialog, const DialogStep& step, int serial);
  void PlayEvents(Script& script);

  Answers answers_;
  TranscriptWriter writer_;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::vector<DialogRecord> dialogs_;
  std::vector<UINT> beeps_;
  std::vector<size_t> ruleUse_;                  // showings answered by each message box rule
  std::vector<std::pair<int, size_t>> stepUse_;  // dialog id, steps used so far
  std::vector<std::unique_ptr<Script>> scripts_;
  int serial_ = 0;
  std::string lastQuestion_;
  int repeats_ = 0;
  // Showings answered by repetition (a default, or an answer already used), over the run: by
  // dialog template and by message box, to end cycles that other questions interrupt.
  std::map<int, int> dialogReshown_;
  std::map<std::string, int> boxReshown_;
  bool aborted_ = false;
  std::string abortReason_;
  int pastAbort_ = 0;
};

}  // namespace win::headless

/*
 * Keeps the record of a run: dialogs and message boxes become numbered entries and transcript
 * lines, and windows get in-memory rasters in place of a screen. WindowChanged opens a dialog's
 * record when it first becomes visible and WindowDestroyed completes it, while MessageBox is
 * answered on the spot from a rule, the box's default or its stop answer. Dialogs and boxes draw
 * their numbers from one serial counter. NoteQuestion spots the same question coming back, and
 * Abort sets the flag that turns later answers into stop answers; it ends nothing by itself, so
 * the callers must still answer or close what is open.
 */
#include "setup/windows/headless/headless_frontend.h"

#include <algorithm>
#include <cstdlib>

#include "setup/host/log.h"
#include "setup/host/text.h"
#include "setup/windows/headless/headless_native.h"
#include "setup/windows/headless/transcript_writer.h"

namespace win::headless {

namespace {

// After the run was ended, a program that keeps asking regardless is stopped here.
constexpr int kQuestionsPastAbort = 1000;

int DefaultAnswer(UINT style) {
  const std::vector<int> buttons = MessageBoxButtons(style);
  // The style holds the default button's position in bits 8 to 11: MB_YESNO with MB_DEFBUTTON2
  // (0x100) gives index 1, so No. A position past the last button falls back to the first.
  const size_t index = (style & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

// The answer that stops: Cancel where there is one, else No, else Abort, else OK.
int StopAnswer(UINT style) {
  const std::vector<int> buttons = MessageBoxButtons(style);
  for (int wanted : {IDCANCEL, IDNO, IDABORT})
    if (std::find(buttons.begin(), buttons.end(), wanted) != buttons.end()) return wanted;
  return buttons.front();
}

std::string FirstLine(std::string_view text) {
  return std::string(text.substr(0, text.find('\n')));
}

ControlRecord RecordControl(const WindowPeer& control) {
  return ControlRecord{control.id,    control.control,   control.text,
                       control.items, control.selection, control.checked};
}

// Decides which controls are recorded again at closing; static texts and push buttons are left
// out, as the user enters nothing in them.
bool HoldsValue(const WindowPeer& control) {
  return control.IsEdit() || control.IsList() || control.control == res::ControlKind::checkBox;
}

}  // namespace

// Finds only controls that were visible when the dialog appeared. The pointer goes into this
// record, so it lasts no longer than the record stays where it is.
const ControlRecord* DialogRecord::ShownControl(int id) const {
  for (const ControlRecord& c : shown)
    if (c.id == id) return &c;
  return nullptr;
}

const ControlRecord* DialogRecord::ClosedControl(int id) const {
  for (const ControlRecord& c : closed)
    if (c.id == id) return &c;
  return nullptr;
}

HeadlessFrontEnd::HeadlessFrontEnd(Answers answers, std::function<void(std::string_view)> lineSink)
    : answers_(std::move(answers)), writer_(std::move(lineSink)) {
  // One counter per rule, at the same index. The size comes from the member because the parameter
  // has already been moved from.
  ruleUse_.assign(answers_.MessageBoxRules().size(), 0);
}

// Defined here, where Script is a complete type, since destroying scripts_ needs it.
HeadlessFrontEnd::~HeadlessFrontEnd() = default;

void HeadlessFrontEnd::Line(std::string_view line) {
  writer_.Line(line);
}

void HeadlessFrontEnd::TextField(std::string head, std::string_view text) {
  writer_.TextField(std::move(head), text);
}

// Creates the peer's native part on first use and fits its raster to the current rectangle. A
// change of size wipes the pixels to Rgb{}; an unchanged size keeps what was painted. An inverted
// rectangle counts as 0 wide or high.
HeadlessFrontEnd::Native& HeadlessFrontEnd::NativeOf(WindowPeer& peer) {
  if (!peer.native) peer.native = std::make_unique<Native>();
  Native& native = static_cast<Native&>(*peer.native);
  const int width = std::max(0, peer.rect.right - peer.rect.left);
  const int height = std::max(0, peer.rect.bottom - peer.rect.top);
  if (native.raster.width != width || native.raster.height != height) {
    native.raster.width = width;
    native.raster.height = height;
    native.raster.pixels.assign(static_cast<size_t>(width) * height, Rgb{});
  }
  return native;
}

// Only sets the flag and writes the line, then returns to the caller. Code that calls it must go
// on to give a stop answer or close the dialog.
void HeadlessFrontEnd::Abort(const std::string& reason) {
  if (aborted_) return;
  aborted_ = true;
  abortReason_ = reason;
  Line("error: " + reason);
}

void HeadlessFrontEnd::NoteQuestion(const std::string& question) {
  // Counts only unbroken repeats: A, A, B, A gives 1, 2, 1, 1. Dialog questions carry a serial, so
  // a newly shown dialog also breaks a series of equal boxes.
  if (question == lastQuestion_) {
    ++repeats_;
  } else {
    lastQuestion_ = question;
    repeats_ = 1;
  }
  if (aborted_ && ++pastAbort_ > kQuestionsPastAbort) {
    Line("error: the program keeps asking after the run was ended; stopped");
    // Leaves without running destructors or exit handlers, so a program stuck in its own questions
    // cannot hold up the end.
    std::_Exit(1);
  }
}

// ---- Windows ----

void HeadlessFrontEnd::WindowCreated(WindowPeer& peer) {
  NativeOf(peer);
  for (auto& child : peer.children) NativeOf(*child);
}

DialogRecord* HeadlessFrontEnd::RecordOf(const WindowPeer& dialog) {
  if (!dialog.native) return nullptr;
  const int serial = static_cast<const Native&>(*dialog.native).serial;
  for (DialogRecord& record : dialogs_)
    if (record.serial == serial) return &record;
  return nullptr;
}

void HeadlessFrontEnd::RecordShown(WindowPeer& dialog) {
  Native& native = NativeOf(dialog);
  // The serial is the link between peer and record: RecordOf looks the record up by it.
  native.serial = ++serial_;
  DialogRecord record;
  record.serial = native.serial;
  record.templateId = dialog.id;
  record.modal = dialog.modal;
  record.caption = dialog.text;
  const std::string s = std::to_string(native.serial);
  writer_.DialogShown(dialog, native.serial);
  for (auto& child : dialog.children)
    if (child->visible) record.shown.push_back(RecordControl(*child));
  // Growing dialogs_ can move the records, so a pointer from RecordOf must not be kept across the
  // showing of another dialog.
  dialogs_.push_back(std::move(record));
  NoteQuestion("dialog " + s);
  if (!dialog.modal) {
    const auto& events = answers_.EventsFor(dialog.id);
    if (!events.empty()) {
      auto script = std::make_unique<Script>();
      script->handle = dialog.handle;
      script->serial = native.serial;
      // Points into answers_, which therefore must not be parsed again while the script exists.
      script->events = &events;
      scripts_.push_back(std::move(script));
    }
  }
}

void HeadlessFrontEnd::RecordClosed(WindowPeer& dialog, DialogRecord& record) {
  record.isClosed = true;
  record.result = dialog.result;
  writer_.DialogClosed(dialog, record.serial);
  for (auto& child : dialog.children)
    if (child->visible && HoldsValue(*child)) record.closed.push_back(RecordControl(*child));
}

void HeadlessFrontEnd::WindowDestroyed(WindowPeer& peer) {
  if (peer.kind != PeerKind::dialog) return;
  // Runs while the peer still has its children, because the closing values are read from them. A
  // dialog that was never shown has no record and is passed over.
  if (DialogRecord* record = RecordOf(peer)) RecordClosed(peer, *record);
  scripts_.erase(std::remove_if(scripts_.begin(), scripts_.end(),
                                [&](const auto& s) { return s->handle == peer.handle; }),
                 scripts_.end());
}

void HeadlessFrontEnd::WindowChanged(WindowPeer& peer, Change change) {
  // A dialog hidden and shown again still has its record, so it gets no second number.
  if (peer.kind == PeerKind::dialog && change == Change::visible && peer.visible &&
      !RecordOf(peer)) {
    RecordShown(peer);
    return;
  }
  // What a modeless window shows changes while the program works; a modal dialog's values
  // are reported when it closes.
  if (change != Change::text) return;
  WindowPeer* top = peer.TopLevel();
  if (top->kind != PeerKind::dialog || top->modal || !top->visible) return;
  const DialogRecord* record = RecordOf(*top);
  if (!record || record->isClosed) return;
  writer_.ModelessText(peer, record->serial);
}

// ---- Painting ----

PaintContext* HeadlessFrontEnd::BeginPaint(WindowPeer& peer) {
  return &NativeOf(peer).paint;
}

void HeadlessFrontEnd::EndPaint(WindowPeer& peer) {
  if (peer.kind != PeerKind::frame) return;
  const Raster& r = NativeOf(peer).raster;
  TextField("paint frame " + std::to_string(r.width) + "x" + std::to_string(r.height), peer.text);
}

// Copies the window's own raster and lays its visible direct children over it in list order, so a
// later child covers an earlier one. Pixels outside the window are cut off: a child at left -2
// loses its first two columns.
bool HeadlessFrontEnd::Grab(const WindowPeer& peer, Raster& out) {
  if (!peer.native) return false;
  out = static_cast<const Native&>(*peer.native).raster;
  for (const auto& child : peer.children) {
    if (!child->visible || !child->native) continue;
    const Raster& part = static_cast<const Native&>(*child->native).raster;
    for (int y = 0; y < part.height; ++y) {
      const int ty = child->rect.top + y;
      if (ty < 0 || ty >= out.height) continue;
      for (int x = 0; x < part.width; ++x) {
        const int tx = child->rect.left + x;
        if (tx >= 0 && tx < out.width)
          out.pixels[static_cast<size_t>(ty) * out.width + tx] = part.At(x, y);
      }
    }
  }
  return true;
}

// ---- Message boxes and beeps ----

int HeadlessFrontEnd::MessageBox(Window* owner, std::string_view text, std::string_view caption,
                                 UINT style, const DiskRequest* disk) {
  MessageBoxRecord record;
  // Numbered before the waiting messages run, so a box opened by one of them gets a higher number.
  // That inner box is nevertheless stored first, as a record is added only once answered.
  record.serial = ++serial_;
  record.caption = std::string(caption);
  record.text = std::string(text);
  record.style = style;
  const std::vector<int> buttons = MessageBoxButtons(style);
  writer_.MessageBoxShown(record.serial, owner, text, caption, style);

  // The box's own loop lets waiting messages run, repaints among them.
  while (ProcessMessage(nullptr)) {
  }

  int answer = DefaultAnswer(style);
  std::string by = "by=default";
  record.byDefault = true;
  bool repeated = true;  // answered by default, or by an answer that was used before
  // Checked after the waiting messages have run, since one of them may have ended the run.
  if (aborted_) {
    answer = StopAnswer(style);
    by = "by=stop";
    record.byDefault = false;
  } else {
    const auto& rules = answers_.MessageBoxRules();
    for (size_t i = 0; i < rules.size(); ++i) {
      if (!text::ContainsNoCase(text, rules[i].piece)) continue;
      const auto& list = rules[i].answers;
      // With the answers No,Yes the first showing takes index 0 and the second index 1; the third
      // finds the count at 2, is marked as repeated and takes index 1 again. The list must not be
      // empty, or size() - 1 would wrap around.
      repeated = ruleUse_[i] >= list.size();
      const int wanted = list[std::min(ruleUse_[i]++, list.size() - 1)];
      if (wanted != 0 && std::find(buttons.begin(), buttons.end(), wanted) == buttons.end()) {
        Abort("answers: \"" + AnswerWord(wanted) + "\" is not a button of the message box \"" +
              FirstLine(text) + "\"");
        answer = StopAnswer(style);
        by = "by=stop";
      } else {
        if (wanted != 0) answer = wanted;
        by = "by=answers: " + rules[i].piece;
      }
      // A rule that says Default keeps the button chosen by the style and still counts as answered
      // by default.
      record.byDefault = wanted == 0;
      break;
    }
  }

  const std::string box =
      "box " + std::string(caption) + "\x1f" + std::string(text) + "\x1f" + std::to_string(style);
  // The answer is part of the question here, so a box answered differently each time does not
  // count as a repeat. boxReshown_ below uses the box alone. The \x1f separators keep caption and
  // text from running together.
  NoteQuestion(box + "=" + std::to_string(answer));
  // At a limit of 20 the twentieth equal answer in a row is already replaced by the stop answer.
  if (!aborted_ && repeats_ >= answers_.RepeatLimit()) {
    Abort("the message box \"" + FirstLine(text) + "\" came back " + std::to_string(repeats_) +
          " times with the answer " + AnswerWord(answer));
    answer = StopAnswer(style);
    by = "by=stop";
  }
  // Counts only showings without a fresh answer, even with other questions in between. With two
  // listed answers and a limit of 20, showings 3 to 22 pass and the 23rd ends the run.
  if (!aborted_ && repeated && ++boxReshown_[box] > answers_.ShowLimit()) {
    Abort("the message box \"" + FirstLine(text) + "\" was shown " +
          std::to_string(boxReshown_[box]) + " times with no answer of its own left");
    answer = StopAnswer(style);
    by = "by=stop";
  }

  // A person answering OK to a disk prompt puts the disk in first.
  if (answer == IDOK && disk) {
    // Depends on the final answer, so a run ended above that answers Cancel inserts no disk.
    writer_.DiskInserted(*disk, InsertRequestedDisk(*disk));
  }

  writer_.MessageBoxAnswered(record.serial, answer, by);
  record.answer = answer;
  messageBoxes_.push_back(std::move(record));
  return answer;
}

void HeadlessFrontEnd::MessageBeep(UINT sound) {
  beeps_.push_back(sound);
  writer_.Beep(sound);
}

}  // namespace win::headless

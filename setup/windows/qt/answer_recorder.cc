/*
 * Collects the answers a person gives during a run and turns them into the text of an answers
 * file. Message boxes are grouped by text as they are answered; a modal dialog's values wait in a
 * pending entry until StepPress makes a step of them; events of modeless windows are kept per
 * template. DialogShown must precede a showing's steps and WindowShown its events, because they
 * reset or advance the counts the later calls use. Boxes and steps both raise repeatNeeded_, from
 * which Text decides whether the replay needs a higher repeat limit. Text changes nothing, so it
 * can be called at any point.
 */
#include "setup/windows/qt/answer_recorder.h"

#include <algorithm>
#include <fstream>

#include "setup/host/text.h"
#include "setup/windows/framework.h"
#include "setup/windows/headless/answers.h"

namespace win::qt {
namespace {

// The replay stops a question that keeps coming back this often unless told otherwise.
constexpr int kDefaultRepeatLimit = 20;

// The carriage return is included so that texts with "\r\n" breaks give clean lines.
std::string_view TrimBlanks(std::string_view s) {
  return text::Trim(s, " \t\r");
}

// The pieces of a text that can be a rule's key: one line, no "=", not read as a comment or
// a section.
std::vector<std::string> KeyCandidates(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // At the end of the text, start becomes size + 1, which ends the loop. The text "; Name =
  // x\nReady" gives "Name", "x" and "Ready": the leading ";" and the blank after it are stripped,
  // and empty pieces are skipped.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\n=", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = TrimBlanks(text.substr(start, end - start));
    while (!piece.empty() && (piece.front() == ';' || piece.front() == '[' ||
                              piece.front() == ' ' || piece.front() == '\t'))
      piece.remove_prefix(1);
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

// Every showing gets an answer of its own, repeats included: a replay counts the showings
// that have to reuse an earlier answer and ends a run with too many of them.
std::string AnswerList(const std::vector<int>& answers) {
  std::string out;
  for (int answer : answers) out += (out.empty() ? "" : ",") + win::headless::AnswerWord(answer);
  return out;
}

}  // namespace

std::string AnswerValue(std::string_view value) {
  // A value made of blanks alone trims to nothing and is quoted too, while an empty value stays
  // bare. A lone quote character is no pair, so it is left as it is.
  const bool blankEnds = !value.empty() && (TrimBlanks(value).size() != value.size());
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (blankEnds || quoted) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

void AnswerRecorder::MessageBoxAnswered(std::string_view text, int answer) {
  auto box =
      std::find_if(boxes_.begin(), boxes_.end(), [&](const Box& b) { return b.text == text; });
  if (box == boxes_.end()) {
    boxes_.push_back(Box{std::string(text), {}});
    // push_back may move the boxes, so the iterator is taken anew.
    box = boxes_.end() - 1;
  }
  box->answers.push_back(answer);
  std::string question(text);
  // The separator keeps text and answer apart: without it, "Disk 1" answered 2 and "Disk "
  // answered 12 would both read "Disk 12".
  question += '\x1f' + std::to_string(answer);
  // A run counts the same text with the same answer in direct succession; another text or another
  // answer starts again at 1.
  boxRun_ = question == lastBox_ ? boxRun_ + 1 : 1;
  lastBox_ = std::move(question);
  repeatNeeded_ = std::max(repeatNeeded_, boxRun_);
}

// The reference points into pending_, so it holds only until a later call adds another template.
AnswerRecorder::Pending& AnswerRecorder::PendingFor(int templateId) {
  for (Pending& p : pending_)
    if (p.templateId == templateId) return p;
  pending_.push_back(Pending{templateId, {}, 0});
  return pending_.back();
}

void AnswerRecorder::DialogShown(int templateId) {
  // Values left from an earlier showing are dropped, and the step count starts anew for this one.
  Pending& pending = PendingFor(templateId);
  pending.lines.clear();
  pending.stepsThisShowing = 0;
  lastBox_.clear();  // a dialog between two boxes breaks their run
}

void AnswerRecorder::DialogClosed(int templateId) {
  PendingFor(templateId).lines.clear();
}

void AnswerRecorder::StepValue(int templateId, int controlId, std::string_view value) {
  // Lines keep the order of the calls; setting the same control twice leaves two lines.
  PendingFor(templateId).lines.push_back(std::to_string(controlId) + "=" + AnswerValue(value));
}

void AnswerRecorder::StepDoubleClick(int templateId, int listId) {
  PendingFor(templateId).lines.push_back("DblClick=" + std::to_string(listId));
}

void AnswerRecorder::StepPress(int templateId, std::string_view button) {
  Pending& pending = PendingFor(templateId);
  // The press goes last, after the values it confirms. The lines are then moved into the step, and
  // the clear below brings the moved-from vector back to a known empty state for the next step.
  pending.lines.push_back("Press=" + std::string(button));
  steps_.push_back(Step{templateId, std::move(pending.lines)});
  pending.lines.clear();
  // The replay ends a run whose dialog is answered too often without closing.
  repeatNeeded_ = std::max(repeatNeeded_, ++pending.stepsThisShowing);
}

AnswerRecorder::WindowEvents& AnswerRecorder::EventsFor(int templateId) {
  for (WindowEvents& w : windows_)
    if (w.templateId == templateId) return w;
  windows_.push_back(WindowEvents{templateId, 0, {}, 0});
  return windows_.back();
}

void AnswerRecorder::WindowShown(int templateId) {
  // The count decides in AddEvent whether events are kept, so this call has to come before the
  // events of its showing.
  ++EventsFor(templateId).showings;
}

void AnswerRecorder::AddEvent(int templateId, int pump, std::string line) {
  WindowEvents& window = EventsFor(templateId);
  // A replay plays one list of events into every showing of the window; only the first
  // showing's events can be replayed as they happened.
  if (window.showings > 1) {
    ++window.droppedLater;
    return;
  }
  // The pump is raised to at least 1 here and in the callers' line texts alike, so the sort key
  // agrees with the number written in the line.
  window.events.emplace_back(std::max(pump, 1), std::move(line));
}

void AnswerRecorder::WindowClick(int templateId, int pump, int buttonId) {
  const std::string p = std::to_string(std::max(pump, 1));
  // Cancel has a key of its own without a button id. Button 5 at pump 3 gives "ClickAfter=3,5";
  // IDCANCEL at pump 0 gives "CancelAfter=1".
  AddEvent(templateId, pump,
           buttonId == IDCANCEL ? "CancelAfter=" + p
                                : "ClickAfter=" + p + "," + std::to_string(buttonId));
}

void AnswerRecorder::WindowKey(int templateId, int pump, std::string_view keyName) {
  // A key without a name could not be written as an event, so it is left out.
  if (keyName.empty()) return;
  AddEvent(templateId, pump,
           "KeyAfter=" + std::to_string(std::max(pump, 1)) + "," + std::string(keyName));
}

void AnswerRecorder::WindowFocus(int templateId, int pump, int controlId) {
  AddEvent(templateId, pump,
           "FocusAfter=" + std::to_string(std::max(pump, 1)) + "," + std::to_string(controlId));
}

bool AnswerRecorder::Empty() const {
  // A window that was shown but got no events does not count as something recorded.
  const bool noEvents = std::all_of(windows_.begin(), windows_.end(),
                                    [](const WindowEvents& w) { return w.events.empty(); });
  return boxes_.empty() && steps_.empty() && noEvents;
}

std::string AnswerRecorder::Text() const {
  std::string out =
      "; Answers recorded by tinstall --record. Replay them with\n"
      ";   tinstall --unattended --answers <this file> [setup directory]\n";
  // The limit is written one above the longest run seen, and only when the default would not leave
  // that room: 19 repeats write nothing, 20 write RepeatLimit=21.
  if (repeatNeeded_ >= kDefaultRepeatLimit)
    out += "\n[Headless]\nRepeatLimit=" + std::to_string(repeatNeeded_ + 1) + "\n";

  if (!boxes_.empty()) {
    const size_t n = boxes_.size();
    std::vector<std::string> keys(n);
    for (size_t i = 0; i < n; ++i) {
      int bestScore = -1;
      for (const std::string& candidate : KeyCandidates(boxes_[i].text)) {
        // The score is the number of other texts that contain the candidate; the lowest wins, and
        // on a tie the longer one. For "Copy failed\nRetry?" beside "Disk full\nRetry?", "Retry?"
        // scores 1 and "Copy failed" 0, so the latter becomes the key. A text without candidates
        // keeps an empty key.
        int score = 0;
        for (size_t j = 0; j < n; ++j)
          if (j != i && text::ContainsNoCase(boxes_[j].text, candidate)) ++score;
        if (bestScore < 0 || score < bestScore ||
            (score == bestScore && candidate.size() > keys[i].size())) {
          bestScore = score;
          keys[i] = candidate;
        }
      }
    }
    // Rule j goes before rule i when text j contains key i, so that each text meets its own
    // rule first; among the free ones, the order of first showing.
    std::vector<bool> placed(n, false);
    std::vector<size_t> order;
    bool conflict = false;
    while (order.size() < n) {
      size_t chosen = n;
      for (size_t i = 0; i < n && chosen == n; ++i) {
        // A box without a key makes no rule, so it is placed at once and holds up no other.
        if (placed[i] || keys[i].empty()) {
          if (!placed[i] && keys[i].empty()) {
            placed[i] = true;
            order.push_back(i);
          }
          continue;
        }
        bool free = true;
        // If key i is "Disk" and text j is "Disk full", rule i has to wait until j is placed, or
        // it would catch j's box. Rules already placed no longer matter.
        for (size_t j = 0; j < n && free; ++j)
          if (j != i && !placed[j] && !keys[j].empty() &&
              text::ContainsNoCase(boxes_[j].text, keys[i]))
            free = false;
        if (free) chosen = i;
      }
      if (chosen == n) {
        // Texts that contain each other's every line: the first unplaced one goes next.
        conflict = true;
        for (size_t i = 0; i < n && chosen == n; ++i)
          if (!placed[i]) chosen = i;
      }
      // The scan above may have placed the last boxes itself, as ones without keys; then no index
      // is left, and n would lie past the end of placed.
      if (chosen == n) break;
      placed[chosen] = true;
      order.push_back(chosen);
    }
    out += "\n[MessageBox]\n";
    if (conflict)
      out +=
          "; Some texts below contain every line of another; those boxes may take the\n"
          "; other's answers.\n";
    for (size_t i : order) {
      // Without a key there is nothing to match on, so the answers are kept as a comment line for
      // the reader.
      if (keys[i].empty()) {
        out += "; A box without text was answered " + AnswerList(boxes_[i].answers) + ".\n";
        continue;
      }
      out += keys[i] + "=" + AnswerList(boxes_[i].answers) + "\n";
    }
  }

  std::vector<int> stepCount;
  std::vector<int> ids;
  for (const Step& step : steps_) {
    // ids and stepCount run in parallel, one entry per template. Steps are numbered over the whole
    // recording, not per showing: the first for template 100 is headed "[Dialog 100]", the next
    // "[Dialog 100 #2]".
    const auto at = std::find(ids.begin(), ids.end(), step.templateId);
    int number = 1;
    if (at == ids.end()) {
      ids.push_back(step.templateId);
      stepCount.push_back(1);
    } else {
      number = ++stepCount[static_cast<size_t>(at - ids.begin())];
    }
    out += "\n[Dialog " + std::to_string(step.templateId) +
           (number > 1 ? " #" + std::to_string(number) : "") + "]\n";
    for (const std::string& line : step.lines) out += line + "\n";
  }

  for (const WindowEvents& window : windows_) {
    if (window.events.empty()) continue;
    out += "\n[Dialog " + std::to_string(window.templateId) + "]\n";
    if (window.droppedLater > 0)
      out += "; " + std::to_string(window.droppedLater) +
             " events of later showings are left out: a replay plays these into every showing.\n";
    // A copy is sorted because Text is const. The stable sort keeps events of the same pump in the
    // order they arrived.
    auto events = window.events;
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [pump, line] : events) out += line + "\n";
  }
  return out;
}

bool AnswerRecorder::Save(const std::string& hostPath) const {
  // An existing file is overwritten, and binary mode keeps the "\n" line ends on every host.
  std::ofstream file(hostPath, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file << Text();
  // Closing first flushes the buffered text, so that a failed write shows in the check that
  // follows.
  file.close();
  return !file.fail();
}

}  // namespace win::qt

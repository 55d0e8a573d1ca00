// What a person answered in the windows, written as an answers file (docs/headless.md) that
// replays the run unattended to the same end: `tinstall --record FILE`.
//
// Message boxes become [MessageBox] rules, one per distinct text with the answers in the order
// given; each rule's key is the line of its text that the fewest other texts contain, and the
// rules are ordered so that every recorded text meets its own rule first. Modal dialogs become
// answer steps: the values a person set (edit texts, list lines, check boxes) and the press
// that ended each wait, one [Dialog <id>] section per step. Progress windows take the clicks
// and keys of their first showing, counted in message pumps from that showing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win::qt {

class AnswerRecorder {
 public:
  void MessageBoxAnswered(std::string_view text, int answer);

  // Modal dialogs. A step collects values until the press that ends it; values set in a
  // showing that ends without a press (the program closed it) are dropped.
  void DialogShown(int templateId);
  void DialogClosed(int templateId);
  void StepValue(int templateId, int controlId, std::string_view value);
  void StepDoubleClick(int templateId, int listId);
  // "Enter", "Esc" or a button id.
  void StepPress(int templateId, std::string_view button);

  // Modeless windows: user events by the pump of the showing in which they arrived.
  void WindowShown(int templateId);
  void WindowClick(int templateId, int pump, int buttonId);
  void WindowKey(int templateId, int pump, std::string_view keyName);
  void WindowFocus(int templateId, int pump, int controlId);

  bool Empty() const;
  std::string Text() const;
  // Writes Text() to a host file; false when it cannot be written.
  bool Save(const std::string& hostPath) const;

 private:
  struct Box {
    std::string text;
    std::vector<int> answers;
  };
  struct Step {
    int templateId = 0;
    std::vector<std::string> lines;  // "key=value"
  };
  struct Pending {
    int templateId = 0;
    std::vector<std::string> lines;
    int stepsThisShowing = 0;
  };
  struct WindowEvents {
    int templateId = 0;
    int showings = 0;
    std::vector<std::pair<int, std::string>> events;  // pump, line
    int droppedLater = 0;
  };
  Pending& PendingFor(int templateId);
  WindowEvents& EventsFor(int templateId);
  void AddEvent(int templateId, int pump, std::string line);

  std::vector<Box> boxes_;
  std::vector<Step> steps_;
  std::vector<Pending> pending_;
  std::vector<WindowEvents> windows_;
  std::string lastBox_;
  int boxRun_ = 0;
  int repeatNeeded_ = 0;
};

// The value as an answers file line must hold it: quoted when blanks at its ends or a pair of
// quotes around it would otherwise be lost.
std::string AnswerValue(std::string_view value);

}  // namespace win::qt

// The answers file of an unattended run: what the headless front-end answers to each message
// box and dialog, and the user events it plays into the progress window.
//
// It is a profile file (sections in brackets, key=value lines, ";" comments, names compared
// without regard to case, blanks around keys and values trimmed, a value in matching quotes
// taken without them). Unlike a profile reader, the parser rejects what it does not know, so
// a typing error in an answers file is reported instead of silently answered by default:
//
//   [Headless]        RepeatLimit=N    the same question answered the same way N times in a
//                                      row ends the run (default 20)
//                     ShowLimit=N      a message box or modal dialog shown more than N times
//                                      over the run with no answer of its own left (its
//                                      default, or its last answer again) ends it (default 20)
//   [MessageBox]      <piece>=<answer>[,<answer>...]
//                     the first key (in file order) that is a piece of a box's text answers it;
//                     each showing takes the next answer of the list and the last one stays.
//                     Answers: OK, Cancel, Yes, No, Abort, Retry, Ignore, Default.
//   [Dialog <id>]     one answer step for dialog <id>; [Dialog <id> #2], #3 ... the next ones.
//                     Each time the dialog waits for input the next step applies (the last one
//                     stays), its lines in file order:
//                       <control id>=<text>   types the text into an edit box (replacing it),
//                                             picks a line of a list or combo box (its text, or
//                                             #n for line n from 0), or sets a check box (1/0)
//                       DblClick=<id>         double-clicks the selected line of list <id>
//                       Press=<id>|Enter|Esc  clicks button <id> or presses the key; a step
//                                             without Press presses Enter
//                     Progress windows (modeless) take user events instead, counted by the
//                     message pumps since the window was shown:
//                       CancelAfter=N         click Cancel (button 2) during the N-th pump
//                       ClickAfter=N,<id>     click button <id>
//                       KeyAfter=N,<key>      a key to the focused control: Esc, Enter, Tab,
//                                             Space, Alt+<letter>, or a letter or digit
//                       FocusAfter=N,<id>     give control <id> the focus (as a click would)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win::headless {

struct AnswerEntry {
  std::string key;
  std::string value;
  int line = 0;  // in the answers text, from 1
};

struct DialogStep {
  std::string section;               // as written, for the transcript
  std::vector<AnswerEntry> actions;  // in file order
};

enum class EventKind { click, key, focus };

struct ScriptedEvent {
  int pump = 0;
  EventKind kind = EventKind::click;
  int id = 0;          // click, focus
  int virtualKey = 0;  // key
  bool alt = false;
  char typed = 0;    // the character the key types (0 for none)
  std::string text;  // the key as written
};

struct MessageBoxRule {
  std::string piece;
  std::vector<int> answers;  // IDOK ... IDNO; 0 for the default
};

class Answers {
 public:
  // Replaces the contents; false with `error` ("line N: ...") on the first bad line.
  bool Parse(std::string_view text, std::string& error);
  // Reads a host file.
  bool Load(const std::string& hostPath, std::string& error);

  const std::vector<MessageBoxRule>& MessageBoxRules() const { return messageBoxes_; }
  // The steps of dialog `templateId` in order (empty when it has none).
  const std::vector<DialogStep>& StepsFor(int templateId) const;
  const std::vector<ScriptedEvent>& EventsFor(int templateId) const;
  // Both limits are capped at this, whatever the file says.
  static constexpr int kLargestLimit = 5000;
  int RepeatLimit() const { return repeatLimit_; }
  int ShowLimit() const { return showLimit_; }

 private:
  struct DialogAnswers {
    int templateId = 0;
    std::vector<std::pair<int, DialogStep>> numbered;
    std::vector<DialogStep> steps;
    std::vector<ScriptedEvent> events;
  };
  DialogAnswers& ForDialog(int templateId);

  std::vector<MessageBoxRule> messageBoxes_;
  std::vector<DialogAnswers> dialogs_;
  int repeatLimit_ = 20;
  int showLimit_ = 20;
};

// "OK", "Cancel", ... for IDOK, IDCANCEL, ...; and back (0 for "Default", -1 when unknown).
std::string AnswerWord(int answer);
int ParseAnswerWord(std::string_view word);
// Parses a key as KeyAfter takes it.
bool ParseKey(std::string_view text, ScriptedEvent& event);

}  // namespace win::headless

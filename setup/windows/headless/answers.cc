/*
 * Turns the text of an answers file into limits, message box rules and, for each dialog template,
 * ordered steps and events sorted by pump number. Load hands the whole file to Parse, which walks
 * it line by line under a current section, dialog and step and stops at the first error. Steps are
 * first collected under the numbers of their section headers and put in order only after the last
 * line, so the lookups by template id are complete only once Parse has returned true.
 */
#include "setup/windows/headless/answers.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "setup/host/text.h"
#include "setup/windows/framework.h"

namespace win::headless {
namespace {

// Stripping '\r' lets files with CRLF line ends parse like those with LF, since Load reads in
// binary mode.
std::string_view Trim(std::string_view s) {
  return text::Trim(s, " \t\r");
}

// Takes off one matching pair of quotes; a lone or mismatched quote stays in the value. Callers
// trim first, so spaces inside the quotes survive: " a " keeps both blanks.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Accepts a whole decimal number only: a minus sign is allowed, a plus sign is not, and a value
// too large for int fails. On failure `out` may already be changed: "12x" stores 12 and returns
// false.
bool ParseInt(std::string_view text, int& out) {
  text = Trim(text);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The parts are views into `text`, which must outlive them. Empty parts are kept, so "a,,b" gives
// three and an empty text gives one empty part; the result is never an empty vector.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.push_back(
        Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

std::string LineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

std::string AnswerWord(int answer) {
  switch (answer) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    case 0:
      return "Default";
    default:
      return std::to_string(answer);
  }
}

// Inverse of AnswerWord for its eight named answers, ignoring case. Numbers are not read back, so
// "1" gives -1 although IDOK is 1; 0 is a valid result ("Default"), hence the -1 for failure.
int ParseAnswerWord(std::string_view word) {
  for (int answer : {0, IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
    if (text::EqualNoCase(word, AnswerWord(answer))) return answer;
  return -1;
}

// Fills the key fields of `event`; they may be partly set when it returns false. "Alt+Y" keeps
// that spelling in `text`, sets `alt`, and gives virtual key 0x59 with 'y' as the typed character.
bool ParseKey(std::string_view text, ScriptedEvent& event) {
  text = Trim(text);
  event.text = std::string(text);
  event.alt = false;
  event.typed = 0;
  // The length test demands something after the prefix; a bare "alt+" falls through and is refused
  // below as longer than one character.
  if (text.size() > 4 && text::EqualNoCase(text.substr(0, 4), "alt+")) {
    event.alt = true;
    text.remove_prefix(4);
  }
  struct Named {
    const char* name;
    int key;
    char typed;
  };
  // The arrows type no character, which the 0 records.
  static const Named kNamed[] = {{"esc", VK_ESCAPE, '\x1b'}, {"enter", VK_RETURN, '\r'},
                                 {"tab", VK_TAB, '\t'},      {"space", VK_SPACE, ' '},
                                 {"up", VK_UP, 0},           {"down", VK_DOWN, 0}};
  for (const Named& named : kNamed) {
    if (text::EqualNoCase(text, named.name)) {
      event.virtualKey = named.key;
      event.typed = named.typed;
      return true;
    }
  }
  if (text.size() != 1) return false;
  const char c = text[0];
  if (c >= 'a' && c <= 'z')
    event.virtualKey = c - 'a' + 'A';
  else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    event.virtualKey = c;
  else
    return false;
  // Virtual keys use the upper-case code while the typed character is lower case, so "Y" and "y"
  // in the file mean the same keystroke.
  event.typed = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return true;
}

// Finds the entry for a template or appends an empty one, so all sections of one dialog share it.
// Don't hold the reference across a later call that may append.
Answers::DialogAnswers& Answers::ForDialog(int templateId) {
  for (DialogAnswers& d : dialogs_)
    if (d.templateId == templateId) return d;
  dialogs_.push_back(DialogAnswers{});
  dialogs_.back().templateId = templateId;
  return dialogs_.back();
}

// Unlike ForDialog this adds nothing: an unknown template gets a shared empty list, so the
// returned reference is valid either way.
const std::vector<DialogStep>& Answers::StepsFor(int templateId) const {
  static const std::vector<DialogStep> none;
  for (const DialogAnswers& d : dialogs_)
    if (d.templateId == templateId) return d.steps;
  return none;
}

const std::vector<ScriptedEvent>& Answers::EventsFor(int templateId) const {
  static const std::vector<ScriptedEvent> none;
  for (const DialogAnswers& d : dialogs_)
    if (d.templateId == templateId) return d.events;
  return none;
}

// Replaces everything held before. On an error the object keeps what was read up to that line,
// with the steps not yet built, so it should not be used; `error` is written only on failure.
bool Answers::Parse(std::string_view text, std::string& error) {
  *this = Answers{};
  enum class Section { none, headless, messageBox, dialog } section = Section::none;
  DialogAnswers* dialog = nullptr;
  DialogStep* step = nullptr;
  int lineNumber = 0;
  size_t start = 0;
  // `<=` lets an empty text or a final newline give one last empty line, which is skipped; after
  // the last line `start` is past size() and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      // A line holding just "[" fails here too, so the substr below has at least two characters to
      // remove.
      if (line.back() != ']') {
        error = LineError(lineNumber, "a section name needs its closing \"]\"");
        return false;
      }
      const std::string name(Trim(line.substr(1, line.size() - 2)));
      const std::string lower = text::LowerAscii(name);
      if (lower == "headless") {
        section = Section::headless;
      } else if (lower == "messagebox") {
        section = Section::messageBox;
      } else if (lower == "dialog" || lower.rfind("dialog ", 0) == 0) {
        // "[Dialog 120 #2]" leaves "120 #2" here, which splits into step number 2 and template
        // 120. Without a "#" the number stays 1.
        std::string_view rest = Trim(std::string_view(name).substr(6));
        int number = 1;
        const size_t hash = rest.find('#');
        if (hash != std::string_view::npos) {
          if (!ParseInt(rest.substr(hash + 1), number) || number < 1) {
            error = LineError(lineNumber, "a step number is written #2, #3, ...");
            return false;
          }
          rest = Trim(rest.substr(0, hash));
        }
        int templateId = 0;
        if (!ParseInt(rest, templateId)) {
          error = LineError(lineNumber, "a dialog section is written [Dialog <id>]");
          return false;
        }
        section = Section::dialog;
        dialog = &ForDialog(templateId);
        // Compared by number, not by spelling: [Dialog 120] and [dialog 120 #1] are the same
        // section.
        for (const auto& [n, existing] : dialog->numbered) {
          if (n == number) {
            error = LineError(lineNumber, "the section [" + name + "] appears twice");
            return false;
          }
        }
        dialog->numbered.emplace_back(number, DialogStep{name, {}});
        // Taken after the insertion, which may move the vector's elements; `numbered` does not
        // grow again until the next header sets both pointers anew.
        step = &dialog->numbered.back().second;
      } else {
        error = LineError(lineNumber, "unknown section [" + name + "]");
        return false;
      }
      continue;
    }

    // The first "=" divides the line, so a value may contain more of them but a key cannot.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || section == Section::none) {
      error = LineError(lineNumber, section == Section::none ? "a line before the first section"
                                                             : "a line without \"=\"");
      return false;
    }
    const std::string key(Trim(line.substr(0, equals)));
    const std::string value = Unquote(Trim(line.substr(equals + 1)));
    if (key.empty()) {
      error = LineError(lineNumber, "a line without a key");
      return false;
    }

    if (section == Section::headless) {
      const bool repeat = text::EqualNoCase(key, "RepeatLimit");
      const bool show = text::EqualNoCase(key, "ShowLimit");
      // An unknown key also binds to repeatLimit_, but the test below short-circuits before
      // ParseInt can write to it.
      int& limit = show ? showLimit_ : repeatLimit_;
      if ((!repeat && !show) || !ParseInt(value, limit) || limit < 1) {
        error = LineError(lineNumber, std::string("[Headless] knows only ") +
                                          (repeat ? "RepeatLimit=<number above 0>"
                                           : show ? "ShowLimit=<number above 0>"
                                                  : "RepeatLimit= and ShowLimit=<number above 0>"));
        return false;
      }
      // A limit in the billions would make a cycle practically endless.
      limit = std::min(limit, kLargestLimit);
      continue;
    }

    if (section == Section::messageBox) {
      MessageBoxRule rule{key, {}};
      // An empty value yields one empty word, which no answer matches, so a rule always has at
      // least one answer.
      for (std::string_view word : SplitCommas(value)) {
        const int answer = ParseAnswerWord(word);
        if (answer < 0) {
          error = LineError(lineNumber, "unknown answer \"" + std::string(word) + "\"");
          return false;
        }
        rule.answers.push_back(answer);
      }
      messageBoxes_.push_back(std::move(rule));
      continue;
    }

    // A dialog section.
    int number = 0;
    const std::string lowerKey = text::LowerAscii(key);
    // A numeric key is taken with whatever value it has, even an empty one. Press and DblClick
    // values are only checked here; the entry stores the text together with its line number.
    if (ParseInt(key, number) || lowerKey == "press" || lowerKey == "dblclick") {
      if (lowerKey == "press") {
        int id = 0;
        if (!ParseInt(value, id) && !text::EqualNoCase(value, "Enter") &&
            !text::EqualNoCase(value, "Esc")) {
          error = LineError(lineNumber, "Press takes a button id, Enter or Esc");
          return false;
        }
      } else if (lowerKey == "dblclick" && !ParseInt(value, number)) {
        error = LineError(lineNumber, "DblClick takes a list box id");
        return false;
      }
      step->actions.push_back(AnswerEntry{key, value, lineNumber});
      continue;
    }
    ScriptedEvent event;
    const auto parts = SplitCommas(value);
    // Events belong to the dialog, not to the step whose section they stand in. "KeyAfter=40,
    // Alt+Y" gives pump 40 and the key Alt+Y; "CancelAfter=5" is a click on IDCANCEL at pump 5 and
    // takes no second part.
    const bool hasPump = !parts.empty() && ParseInt(parts[0], event.pump) && event.pump >= 1;
    bool ok = hasPump;
    if (lowerKey == "cancelafter") {
      event.kind = EventKind::click;
      event.id = IDCANCEL;
      ok = ok && parts.size() == 1;
    } else if (lowerKey == "clickafter" || lowerKey == "focusafter") {
      event.kind = lowerKey == "clickafter" ? EventKind::click : EventKind::focus;
      ok = ok && parts.size() == 2 && ParseInt(parts[1], event.id);
    } else if (lowerKey == "keyafter") {
      event.kind = EventKind::key;
      ok = ok && parts.size() == 2 && ParseKey(parts[1], event);
    } else {
      error = LineError(lineNumber, "unknown key \"" + key + "\" in a dialog section");
      return false;
    }
    if (!ok) {
      error = LineError(lineNumber, key + " takes a pump number from 1" +
                                        (lowerKey == "cancelafter" ? "" : ", then its argument"));
      return false;
    }
    dialog->events.push_back(event);
  }

  for (DialogAnswers& d : dialogs_) {
    // Sections may stand in any order in the file. Sections without actions are dropped and gaps
    // close up, so with #1 and #3 alone, #3 becomes the second step.
    std::stable_sort(d.numbered.begin(), d.numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [n, s] : d.numbered)
      if (!s.actions.empty()) d.steps.push_back(std::move(s));
    d.numbered.clear();
    // The stable sort keeps events with the same pump number in file order.
    std::stable_sort(
        d.events.begin(), d.events.end(),
        [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.pump < b.pump; });
  }
  return true;
}

bool Answers::Load(const std::string& hostPath, std::string& error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    error = "cannot read the answers file " + hostPath;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!Parse(text.str(), error)) {
    error = hostPath + ": " + error;
    return false;
  }
  return true;
}

}  // namespace win::headless

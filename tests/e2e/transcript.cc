/*
 * Turns the transcript text of a run into comparable pieces: a list of events, or the text with
 * its header cut off. The event pass first splits the transcript into lines, then walks them once,
 * joining multi-line texts and growing a message box's event as its text and answer turn up on
 * later lines.
 */
#include "transcript.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace e2e {
namespace {

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// The number after `head` in "<head> N ...".
int Serial(const std::string& line, const std::string& head) {
  return std::atoi(line.c_str() + head.size());
}

// The space before the name keeps "id" from matching inside a longer key. A missing field gives
// "", and a value ending the line is taken whole, since substr clamps the count.
std::string Field(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

std::string WithoutHeader(const std::string& transcript) {
  if (!StartsWith(transcript, "tinstall ")) return transcript;
  // The leading newline ties the match to the start of a line.
  const size_t last = transcript.find("\nfront-end: ");
  if (last == std::string::npos) return transcript;
  const size_t end = transcript.find('\n', last + 1);
  return end == std::string::npos ? "" : transcript.substr(end + 1);
}

std::vector<std::string> TranscriptEvents(const std::string& transcript) {
  std::vector<std::string> lines;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  std::vector<std::string> events;
  std::map<int, size_t> boxes;  // serial -> index of its event
  int openBox = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A multi-line text: its head, then exactly N lines that belong to it.
    std::string text;
    bool hasText = false;
    const size_t marker = line.find("-lines: ");
    // In "text-lines: 3" the marker is at 4, the first ": " at 10 and the count at 12. An earlier
    // ": " means the marker is only part of a value.
    if (marker != std::string::npos && line.find(": ") == marker + 6) {
      const int count = std::atoi(line.c_str() + marker + 8);
      // Advancing i here keeps body lines from being read as events themselves.
      for (int k = 0; k < count && i + 1 < lines.size(); ++k) {
        text += (k ? "\n" : "") + lines[++i];
      }
      hasText = true;
    }
    if (StartsWith(line, "messagebox ")) {
      openBox = Serial(line, "messagebox ");
      // Answers are matched by serial, so other events may come between a box and its answer.
      boxes[openBox] = events.size();
      events.push_back("box " + Field(line, "buttons") + " " + Field(line, "icon") + ":");
    } else if (openBox >= 0 && (StartsWith(line, "text: ") || StartsWith(line, "text-lines: "))) {
      events[boxes[openBox]] += " " + (hasText ? text : line.substr(6));
      openBox = -1;
    } else if (StartsWith(line, "answer ")) {
      const auto box = boxes.find(Serial(line, "answer "));
      const size_t space = line.find(' ', 7);
      if (box != boxes.end())
        events[box->second] +=
            " -> " + line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    } else if (StartsWith(line, "dialog ")) {
      events.push_back("dialog " + Field(line, "id"));
    } else if (StartsWith(line, "disk ") || StartsWith(line, "WinHelp: ") ||
               StartsWith(line, "WinExec: ") || StartsWith(line, "error: ") ||
               StartsWith(line, "exit status=")) {
      events.push_back(line);
    }
  }
  return events;
}

}  // namespace e2e

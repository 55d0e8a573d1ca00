/*
 * Keeps one line on standard error with a percentage and the file in hand, rewritten in place. The
 * setters share one state and redraw only when their value differs; nothing is drawn until
 * EnableProgressLine has found a terminal there.
 */
#include "setup/host/terminal.h"

#include <unistd.h>

#include <string>
#include <utility>

#include "codec/text.h"

namespace platform {
namespace {

struct Line {
  bool on = false;
  bool drawn = false;
  int percent = -1;
  std::string file;
};

Line& L() {
  static Line line;
  return line;
}

// A short write goes on with the remainder; an error drops the rest silently.
void Put(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t put = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (put <= 0) return;
    rest.remove_prefix(static_cast<size_t>(put));
  }
}

// A name longer than the room left is shown by its end, where the file's own name is.
constexpr size_t kNameRoom = 64;

void Draw() {
  Line& line = L();
  if (!line.on || line.percent < 0) return;
  std::string text = "\r\x1b[K" +
                     std::string(line.percent < 10    ? "  "
                                 : line.percent < 100 ? " "
                                                      : "") +
                     std::to_string(line.percent) + "%";
  if (!line.file.empty()) {
    text += "  ";
    // A name of 100 bytes gives three dots and its bytes 39 to 99, 64 in all.
    text += line.file.size() > kNameRoom
                ? "..." + line.file.substr(line.file.size() - kNameRoom + 3)
                : line.file;
  }
  Put(text);
  line.drawn = true;
}

}  // namespace

bool EnableProgressLine(bool on) {
  L().on = on && ::isatty(STDERR_FILENO) == 1;
  return L().on;
}

void ProgressPercent(int percent) {
  if (!L().on || percent == L().percent) return;
  L().percent = percent;
  Draw();
}

void ProgressFile(std::string_view dosPath) {
  if (!L().on) return;
  // Names come from the distribution (archive members): shown escaped, as lhpack shows them.
  std::string shown = lh::escapeName(dosPath);
  if (shown == L().file) return;
  L().file = std::move(shown);
  // Draw shows nothing below 0, so a name that comes before any percentage starts the line at 0%.
  if (L().percent < 0) L().percent = 0;
  Draw();
}

void EndProgressLine() {
  Line& line = L();
  if (line.drawn) Put("\r\x1b[K");
  line.drawn = false;
  // Back to -1, so the next run's first percentage is drawn even if it equals the last one shown.
  line.percent = -1;
  line.file.clear();
}

}  // namespace platform

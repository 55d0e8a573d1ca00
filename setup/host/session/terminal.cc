#include "setup/host/session/terminal.h"

#include <unistd.h>

#include <string>
#include <utility>

#include "setup/host/codepage.h"

namespace session {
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
    if (line.file.size() <= kNameRoom) {
      text += line.file;
    } else {
      // Cut where a character starts, never inside one.
      size_t cut = line.file.size() - kNameRoom + 3;
      while (cut < line.file.size() && (static_cast<unsigned char>(line.file[cut]) & 0xC0) == 0x80)
        ++cut;
      text += "..." + line.file.substr(cut);
    }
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
  // Names come from the distribution (archive members): in the terminal's UTF-8, escaped.
  std::string shown = platform::codepage::ShownName(dosPath);
  if (shown == L().file) return;
  L().file = std::move(shown);
  if (L().percent < 0) L().percent = 0;
  Draw();
}

void EndProgressLine() {
  Line& line = L();
  if (line.drawn) Put("\r\x1b[K");
  line.drawn = false;
  line.percent = -1;
  line.file.clear();
}

}  // namespace session

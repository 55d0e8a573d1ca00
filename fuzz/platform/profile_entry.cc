#include "profile_entry.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "setup/host/profile_text.h"

namespace win::fuzz {

namespace {

using profile::Line;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A name an edit can write and read back: no line break, bracket, equals sign or comment
// mark, and no blanks at its ends.
bool Writable(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '\t' ||
      name.back() == '\t' || name.front() == ';' || name.front() == '[')
    return false;
  return name.find_first_of(std::string_view("\r\n=]\0", 5)) == std::string_view::npos;
}

}  // namespace

int FuzzProfile(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool inlineComments : {false, true}) {
    const auto lines = profile::ParseLines(text, inlineComments);
    size_t end = 0;
    for (const Line& line : lines) {
      Check(line.begin == end && line.end > line.begin && line.end <= text.size());
      end = line.end;
    }
    Check(end == text.size());
    const profile::Index index(lines);
    for (const Line& line : lines)
      if (line.kind == Line::Kind::key)
        if (const std::string* value = index.Find("S", line.name)) profile::ParseInt(*value);
  }

  // Names to edit: the first section and key of the input when they can be written back.
  const auto lines = profile::ParseLines(text);
  std::string section = "S", key = "K";
  for (const Line& line : lines) {
    if (line.kind == Line::Kind::section && Writable(line.name)) {
      section = line.name;
    } else if (line.kind == Line::Kind::key && Writable(line.name)) {
      key = line.name;
      break;
    }
  }
  const std::string value = "v=1 ; \"x";

  const std::string written = profile::Edit(text, section, key.c_str(), value.c_str());
  const profile::Index after(profile::ParseLines(written));
  const std::string* back = after.Find(section, key);
  Check(back != nullptr && *back == value);

  const std::string removed = profile::Edit(written, section, key.c_str(), nullptr);
  Check(profile::Index(profile::ParseLines(removed)).Find(section, key) == nullptr);

  const std::string gone = profile::Edit(written, section, nullptr, nullptr);
  Check(profile::Index(profile::ParseLines(gone)).Find(section, key) == nullptr);
  Check(gone.size() <= written.size());
  return 0;
}

}  // namespace win::fuzz

#include "profile_entry.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "setup/host/profile_text.h"

namespace win::fuzz {

namespace {

using profile::Line;

// A name an edit can write and read back: no line break, bracket, equals sign or comment
// mark, and no blanks at its ends.
bool Writable(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '\t' ||
      name.back() == '\t' || name.front() == ';' || name.front() == '[')
    return false;
  return name.find_first_of(std::string_view("\r\n=]\0", 5)) == std::string_view::npos;
}

// The text as its lines, each with its line end.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  for (const Line& line : profile::ParseLines(text))
    parts.push_back(text.substr(line.begin, line.end - line.begin));
  return parts;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The first header of a section name, or lines.size().
size_t FirstHeader(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Line::Kind::section && SameNoCase(lines[i].name, section)) return i;
  return lines.size();
}

// The header a line belongs to (a header to itself), or lines.size() before any section.
size_t HeaderOf(const std::vector<Line>& lines, size_t i) {
  for (size_t at = i + 1; at-- > 0;)
    if (lines[at].kind == Line::Kind::section) return at;
  return lines.size();
}

// Writing a key changes one line and keeps every other byte: the key's line is replaced or
// one line is added (after a last line that is given its line end), and a new section comes
// with its header, set off by one blank line unless the text already ends in one.
fuzzing::Verdict CheckSetKeepsTheRest(std::string_view text, std::string_view written,
                                      const std::string& section, const std::string& key,
                                      const std::string& value) {
  const auto lines = profile::ParseLines(text);
  // Where reading looks: the first section of the name, and the first such key in it.
  const size_t header = FirstHeader(lines, section);
  size_t match = lines.size();
  for (size_t i = header + 1; i < lines.size() && lines[i].kind != Line::Kind::section; ++i)
    if (lines[i].kind == Line::Kind::key && SameNoCase(lines[i].name, key)) {
      match = i;
      break;
    }

  const auto before = Split(text), after = Split(written);
  size_t same = 0;
  while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
  size_t tail = 0;
  while (same + tail < before.size() && same + tail < after.size() &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  std::vector<std::string_view> removed(before.begin() + static_cast<long>(same),
                                        before.end() - static_cast<long>(tail));
  std::vector<std::string> added(after.begin() + static_cast<long>(same),
                                 after.end() - static_cast<long>(tail));

  std::vector<std::string> expected;
  if (match < lines.size()) {
    const std::string line = lines[match].name + "=" + value + "\r\n";
    if (removed.empty() && added.empty() && before[match] == line) return {};  // already so
    if (removed.size() != 1 || removed[0] != before[match])
      return "writing a key changed a line other than the key's";
    expected.push_back(line);
  } else {
    // An unfinished last line is the one line that may change: it gets its end.
    if (!removed.empty()) {
      const std::string_view last = before.back();
      if (removed.size() != 1 || removed[0] != last || last.back() == '\n')
        return "writing a key changed a line it should have kept";
      expected.push_back(std::string(last) + (last.back() == '\r' ? "\n" : "\r\n"));
    }
    if (header == lines.size()) {
      if (!lines.empty() && lines.back().kind != Line::Kind::blank) expected.push_back("\r\n");
      expected.push_back("[" + section + "]\r\n");
    }
    expected.push_back(key + "=" + value + "\r\n");
  }
  if (added != expected) return "writing a key added other lines than its own";
  return {};
}

// Removing keeps whole lines in order and drops only `dropped` ones.
template <class Dropped>
fuzzing::Verdict CheckRemovalKeepsTheRest(std::string_view text, std::string_view result,
                                          Dropped dropped, const char* what) {
  const auto lines = profile::ParseLines(text);
  const auto kept = Split(result);
  size_t next = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    if (next < kept.size() && kept[next] == line) {
      ++next;
    } else if (!dropped(lines, i)) {
      return what;
    }
  }
  if (next != kept.size()) return what;
  return {};
}

}  // namespace

fuzzing::Verdict FuzzProfile(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool inlineComments : {false, true}) {
    const auto lines = profile::ParseLines(text, inlineComments);
    size_t end = 0;
    for (const Line& line : lines) {
      if (line.begin != end || line.end <= line.begin || line.end > text.size())
        return "lines do not tile the text";
      end = line.end;
    }
    if (end != text.size()) return "lines do not cover the text";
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
  if (back == nullptr || *back != value) return "a written key does not read back";
  if (auto verdict = CheckSetKeepsTheRest(text, written, section, key, value); !verdict.empty())
    return verdict;

  const std::string removed = profile::Edit(written, section, key.c_str(), nullptr);
  if (profile::Index(profile::ParseLines(removed)).Find(section, key) != nullptr)
    return "a removed key still reads";
  // The key's lines go from the section that is read, and nothing else.
  const auto keyLine = [&](const std::vector<Line>& in, size_t i) {
    return in[i].kind == Line::Kind::key && SameNoCase(in[i].name, key) &&
           HeaderOf(in, i) == FirstHeader(in, section);
  };
  if (auto verdict =
          CheckRemovalKeepsTheRest(written, removed, keyLine, "removing a key dropped other lines");
      !verdict.empty())
    return verdict;

  const std::string gone = profile::Edit(written, section, nullptr, nullptr);
  if (profile::Index(profile::ParseLines(gone)).Find(section, key) != nullptr)
    return "a key of a removed section still reads";
  // Every section of the name goes with its lines, and nothing else.
  const auto inSection = [&](const std::vector<Line>& in, size_t i) {
    const size_t header = HeaderOf(in, i);
    return header < in.size() && SameNoCase(in[header].name, section);
  };
  return CheckRemovalKeepsTheRest(written, gone, inSection,
                                  "removing a section dropped lines outside it");
}

}  // namespace win::fuzz

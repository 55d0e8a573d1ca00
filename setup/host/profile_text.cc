// The profile text's reader, index and edit (see profile_text.h).
#include "setup/host/profile_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "setup/host/text.h"

namespace win::profile {

namespace {

// Blanks are the space and the tab only; ParseLines asks this of the character before a ";".
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// Walks the text once and records each line's kind, name and value along with its byte range. The
// ranges follow one another without gaps and cover the whole text, which Edit relies on to copy
// lines back byte for byte: "a=1\r\nb" gives [0,5) as a key and [5,6) as other. Empty text gives
// no lines.
std::vector<Line> ParseLines(std::string_view text, bool inlineComments) {
  std::vector<Line> lines;
  size_t begin = 0;
  size_t number = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view content = text.substr(begin, end - begin);
    if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);

    Line line;
    line.number = ++number;
    line.begin = begin;
    line.end = end;
    const std::string_view trimmed = text::Trim(content);
    if (trimmed.empty()) {
      line.kind = Line::Kind::blank;
    } else if (trimmed.front() == ';') {
      line.kind = Line::Kind::comment;
    } else if (trimmed.front() == '[') {
      line.kind = Line::Kind::section;
      std::string_view name = trimmed.substr(1);
      const size_t close = name.find(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      line.name = std::string(text::Trim(name));
    } else if (const size_t equals = trimmed.find('=');
               equals != std::string_view::npos && !text::Trim(trimmed.substr(0, equals)).empty()) {
      line.kind = Line::Kind::key;
      line.name = std::string(text::Trim(trimmed.substr(0, equals)));
      std::string_view value = trimmed.substr(equals + 1);
      if (inlineComments) {
        // Searched before trimming, so that a blank in front of the ";" can still be seen: "a=1
        // ;x" gives "1", while "a=1;x" keeps "1;x".
        for (size_t i = 0; i < value.size(); ++i)
          if (value[i] == ';' && (i == 0 || IsBlank(value[i - 1]))) {
            value = value.substr(0, i);
            break;
          }
      }
      value = text::Trim(value);
      // At least two characters, or a lone quote would count as its own partner. Blanks inside the
      // quotes stay, as trimming came first.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      // The value is a C string to the caller: it ends at a NUL byte.
      if (const size_t nul = value.find('\0'); nul != std::string_view::npos)
        value = value.substr(0, nul);
      line.value = std::string(value);
    } else {
      line.kind = Line::Kind::other;
    }
    lines.push_back(std::move(line));
    begin = end;
  }
  return lines;
}

// Builds both map levels with upper-cased names, the folding FindEntry applies to its arguments.
// `current` is null before the first header and inside a repeated section, so keys there are not
// indexed.
Index::Index(const std::vector<Line>& lines) {
  std::unordered_map<std::string, Entry>* current = nullptr;
  for (const Line& line : lines) {
    if (line.kind == Line::Kind::section) {
      // A section repeated later adds nothing: the first of a name is the one that is read.
      const auto [it, inserted] = sections_.try_emplace(text::UpperAscii(line.name));
      // Growing an unordered_map does not move its elements, so this pointer stays good while
      // later sections are added.
      current = inserted ? &it->second : nullptr;
    } else if (line.kind == Line::Kind::key && current != nullptr) {
      current->try_emplace(text::UpperAscii(line.name), Entry{line.value, line.number});
    }
  }
}

const Index::Entry* Index::FindEntry(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(text::UpperAscii(std::string(text::Trim(section))));
  if (s == sections_.end()) return nullptr;
  const auto k = s->second.find(text::UpperAscii(std::string(text::Trim(key))));
  return k == s->second.end() ? nullptr : &k->second;
}

const std::string* Index::Find(std::string_view section, std::string_view key) const {
  const Entry* entry = FindEntry(section, key);
  return entry == nullptr ? nullptr : &entry->value;
}

size_t Index::LineOf(std::string_view section, std::string_view key) const {
  const Entry* entry = FindEntry(section, key);
  return entry == nullptr ? 0 : entry->line;
}

// Follows the same first-section, first-key rule as Index but hands back the whole Line, byte
// range included. The pointer leads into `lines`, which must outlive it.
const Line* FindKeyLine(const std::vector<Line>& lines, std::string_view section,
                        std::string_view key) {
  bool inFirst = false;
  bool seen = false;
  for (const Line& line : lines) {
    if (line.kind == Line::Kind::section) {
      if (inFirst) break;
      inFirst = !seen && text::EqualNoCase(line.name, text::Trim(section));
      seen = seen || inFirst;
    } else if (inFirst && line.kind == Line::Kind::key &&
               text::EqualNoCase(line.name, text::Trim(key))) {
      return &line;
    }
  }
  return nullptr;
}

// Rebuilds the text from the byte ranges of ParseLines, so lines it does not change are copied as
// they are. The null cases are settled in order: a null key ignores `value` and `line`, and a null
// value ignores `line`.
std::string Edit(std::string_view text, std::string_view section, const char* key,
                 const char* value, const std::string* line) {
  const std::vector<Line> lines = ParseLines(text);
  const std::string_view wantedSection = text::Trim(section);
  std::vector<bool> drop(lines.size(), false);

  if (key == nullptr) {
    // The flag covers a matching header and everything up to the next header of another name, so
    // comments and blank lines of the section go with it.
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Line::Kind::section)
        inside = text::EqualNoCase(lines[i].name, wantedSection);
      drop[i] = inside;
    }
    std::string result;
    for (size_t i = 0; i < lines.size(); ++i)
      if (!drop[i]) result.append(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    return result;
  }

  const std::string_view wantedKey = text::Trim(key);
  // The first section of the name: where reading looks.
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Line::Kind::section && text::EqualNoCase(lines[i].name, wantedSection)) {
      header = i;
      break;
    }
  // Starting at the header puts the first key of an empty section right below it. Otherwise a new
  // key follows the last key, ahead of trailing blank lines and comments.
  size_t lastEntry = header;  // the section's last key (or its header)
  size_t firstMatch = lines.size();
  if (header < lines.size()) {
    for (size_t i = header + 1; i < lines.size(); ++i) {
      if (lines[i].kind == Line::Kind::section) break;
      if (lines[i].kind == Line::Kind::key) {
        lastEntry = i;
        if (text::EqualNoCase(lines[i].name, wantedKey)) {
          // Later duplicates go only in a removal, where one left behind would become the value
          // read; a write leaves them, as lookups stop at the first.
          if (firstMatch == lines.size())
            firstMatch = i;
          else
            drop[i] = value == nullptr;
        }
      }
    }
  }

  const auto lineText = [&](size_t i) {
    return text.substr(lines[i].begin, lines[i].end - lines[i].begin);
  };
  // A last line without its end gets one; a CR already there is the start of it.
  const auto finishLine = [](std::string& t) {
    if (t.empty() || t.back() == '\n') return;
    t.append(t.back() == '\r' ? "\n" : "\r\n");
  };

  std::string result;
  result.reserve(text.size() + 64);
  if (value == nullptr) {
    if (firstMatch < lines.size()) drop[firstMatch] = true;
    for (size_t i = 0; i < lines.size(); ++i)
      if (!drop[i]) result.append(lineText(i));
    return result;
  }

  std::string entry = line != nullptr ? *line : std::string(wantedKey) + "=" + value + "\r\n";
  if (entry.empty() || entry.back() != '\n') entry += "\r\n";
  if (header == lines.size()) {
    result.append(text);
    finishLine(result);
    // Keeps a blank line between sections: adding y=2 under [b] to "[a]\r\nx=1" gives
    // "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n".
    if (!lines.empty() && lines.back().kind != Line::Kind::blank) result.append("\r\n");
    result.append("[").append(wantedSection).append("]\r\n").append(entry);
    return result;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == firstMatch) {
      // The key keeps its spelling; the value is the new one. A line put back as it was ends
      // as it did, unless another line follows.
      if (line != nullptr)
        result.append(i + 1 == lines.size() ? *line : entry);
      else
        result.append(lines[i].name).append("=").append(value).append("\r\n");
      continue;
    }
    std::string_view t = lineText(i);
    result.append(t);
    // Only for a key that was not found. The last entry may be an unfinished last line, and
    // without a line end the new key would run into it.
    if (firstMatch == lines.size() && i == lastEntry) {
      finishLine(result);
      result.append(entry);
    }
  }
  return result;
}

// Reads one optional sign and then digits: "12abc" gives 12, "+-5" gives 0, and "40000" gives
// 40000 - 65536 = -25536.
int ParseInt(std::string_view value) {
  value = text::Trim(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  uint32_t number = 0;  // wraps like the old 16-bit arithmetic, without overflow
  for (char c : value) {
    if (c < '0' || c > '9') break;
    number = number * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) number = 0u - number;
  // Unsigned wrapping keeps the low 16 bits exact however many digits came before, so "65537"
  // gives 1, and "-1" becomes 0xFFFF, read back as -1.
  return static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFFu));
}

}  // namespace win::profile

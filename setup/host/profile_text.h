// Profile text without files: the line reader, the index the lookups use and the edit that
// writing makes. Shared by the profile functions, the layer's configuration reader and the
// fuzz target.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace win::profile {

struct Line {
  enum class Kind { blank, comment, section, key, other };
  Kind kind = Kind::blank;
  std::string name;   // section name or key, blanks trimmed
  std::string value;  // key value: blanks trimmed, one pair of matching quotes removed
  size_t number = 0;  // 1-based
  size_t begin = 0;   // byte range in the text, line end included
  size_t end = 0;
};

// Splits at LF (a CR before it belongs to the line end). With `inlineComments`, a ";" that
// starts a value or follows a blank ends it, as the layer's own configuration allows; profile
// files in general keep such text in the value, as Windows does.
std::vector<Line> ParseLines(std::string_view text, bool inlineComments = false);

// Case-blind lookup: the first section of a name, and in it the first key of a name.
class Index {
 public:
  explicit Index(const std::vector<Line>& lines);
  // nullptr when the key is absent.
  const std::string* Find(std::string_view section, std::string_view key) const;
  // The 1-based line the lookup reads; 0 when the key is absent.
  size_t LineOf(std::string_view section, std::string_view key) const;

 private:
  struct Entry {
    std::string value;
    size_t line = 0;
  };
  const Entry* FindEntry(std::string_view section, std::string_view key) const;
  std::unordered_map<std::string, std::unordered_map<std::string, Entry>> sections_;
};

// The text after WritePrivateProfileString(section, key, value): key == nullptr removes every
// section of that name, value == nullptr every such key of the first such section; otherwise
// the key's first line is replaced, or the key added at the end of the section's entries, or
// the section added at the end. Lines it writes end with CR LF; every other byte is kept.
// With `line`, the key's line is those bytes instead of key=value: a line put back as it was
// (a line end is added when it has none and another line follows it).
std::string Edit(std::string_view text, std::string_view section, const char* key,
                 const char* value, const std::string* line = nullptr);

// The line a lookup of the key reads (the first key of the name in the first section of the
// name); nullptr when the key is absent.
const Line* FindKeyLine(const std::vector<Line>& lines, std::string_view section,
                        std::string_view key);

// 16-bit integer of a profile value: optional sign, then decimal digits up to the first
// other character (none: 0); cut to 16 bits.
int ParseInt(std::string_view value);

}  // namespace win::profile

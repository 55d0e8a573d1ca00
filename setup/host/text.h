// Text rules of the setup program: ASCII case as DOS and the profile functions fold it, and
// blanks. (The Windows character set's accented letters are the framework's AnsiUpper.)
#pragma once

#include <string>
#include <string_view>

namespace text {

constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperAscii(std::string text);
std::string LowerAscii(std::string text);

// Equal, ASCII letters without regard to case.
bool EqualNoCase(std::string_view a, std::string_view b);
// `piece` somewhere in `text`, ASCII letters without regard to case.
bool ContainsNoCase(std::string_view text, std::string_view piece);

// Without the blanks (spaces and tabs, or the given characters) at both ends.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");

}  // namespace text

/*
 * Folds, compares, searches and trims text one char at a time, changing the case of ASCII letters
 * only.
 */
#include "setup/host/text.h"

#include <algorithm>

namespace text {

std::string UpperAscii(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Both ends are given, so texts of different lengths are unequal and neither is read past its
  // end.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

bool ContainsNoCase(std::string_view text, std::string_view piece) {
  return std::search(text.begin(), text.end(), piece.begin(), piece.end(),
                     [](char x, char y) { return LowerAscii(x) == LowerAscii(y); }) != text.end();
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // The result is a view into the caller's text: "  a b " has first 2 and last 4, giving the three
  // characters "a b".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace text

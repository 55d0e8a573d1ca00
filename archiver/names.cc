/*
 * Decides from text alone, without asking the file system, which member names a pattern selects
 * and how much of a path's root is dropped from its name.
 */
#include "archiver/names.h"

namespace lh::archiver {

bool matchName(std::string_view name, std::string_view pattern) {
  // Both texts read as zero-terminated: '\0' past the end.
  auto at = [](std::string_view text, size_t i) { return i < text.size() ? text[i] : '\0'; };
  size_t n = 0;
  size_t p = 0;
  for (;;) {
    while (at(pattern, p) == '*' || at(pattern, p) == '?') {
      // After a trailing '*' the character looked for is the '\0' past the end, so the star takes
      // the whole rest of the name.
      if (pattern[p++] == '*') {
        while (n < name.size() && name[n] != at(pattern, p)) ++n;
      } else {
        if (n >= name.size()) return false;
        ++n;
      }
    }
    if (at(name, n) != at(pattern, p)) return false;
    if (n >= name.size() && p >= pattern.size()) return true;
    ++n;
    ++p;
  }
}

bool hasWildcard(std::string_view text) {
  return text.find_first_of("*?") != text.npos;
}

// "C:/a" gives 3, "//a" gives 2 and "a/b" gives 0.
size_t rootPrefixLength(std::string_view path) {
  size_t n = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    n = 2;
  while (n < path.size() && (path[n] == '/' || path[n] == '\\')) ++n;
  return n;
}

}  // namespace lh::archiver

// Member selection by name pattern.
#pragma once

#include <string>
#include <string_view>

#include "codec/text.h"  // escapeName, for the names shown

namespace lh::archiver {

// Case-sensitive match of a member name against a pattern with '*' and '?'. A '*' moves to
// the first occurrence of the character that follows it in the pattern and never tries a
// later one, so "A*B" does not match "AXBYB".
bool matchName(std::string_view name, std::string_view pattern);

bool hasWildcard(std::string_view text);

// How many leading characters of a path to add are dropped from its member name: a
// drive-like prefix ("C:") and the separators that make it absolute, as x refuses those.
size_t rootPrefixLength(std::string_view path);

}  // namespace lh::archiver

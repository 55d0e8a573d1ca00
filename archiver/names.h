// Member selection by name pattern.
#pragma once

#include <string>
#include <string_view>

namespace lh::archiver {

// Case-sensitive match of a member name against a pattern with '*' and '?'. A '*' moves to
// the first occurrence of the character that follows it in the pattern and never tries a
// later one, so "A*B" does not match "AXBYB".
bool matchName(std::string_view name, std::string_view pattern);

bool hasWildcard(std::string_view text);

// The name with every byte that could steer a terminal written as \xHH: control bytes,
// DEL, C1 controls and bytes that are not part of well-formed UTF-8. Printable UTF-8 is kept.
std::string escapeName(std::string_view name);

}  // namespace lh::archiver

// Texts of the codec's messages: printf-style formatting for its fixed texts, and names as
// they are shown to a person.
#pragma once

#include <string>
#include <string_view>

namespace lh {

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name with every byte that could steer a terminal written as \xHH: control bytes,
// DEL, C1 controls and bytes that are not part of well-formed UTF-8. Printable UTF-8 is kept.
// Member names shown by lhpack and the names of titles shown by tinstall go through it.
std::string escapeName(std::string_view name);

}  // namespace lh

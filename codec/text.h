// printf-style formatting into a std::string, for the codec's fixed message texts.
#pragma once

#include <string>

namespace lh {

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lh

/*
 * Formats message text in two passes, measuring and then writing, and prepares names for display
 * by copying each printable UTF-8 sequence whole and escaping other bytes one at a time.
 */
#include "codec/text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace lh {

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    // The extra byte holds the terminating zero that vsnprintf writes; the second resize drops it.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return text;
}

namespace {

// Length of the well-formed UTF-8 sequence of a printable character at `at`, or 0.
size_t printableSequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  size_t length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3Fu);
  }
  // Indexed by length, the least code that needs that many bytes: E0 80 AF decodes to 0x2F, below
  // 0x800, and is refused.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // C1 controls, such as the one-byte CSI
  return length;
}

}  // namespace

std::string escapeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    if (size_t n = printableSequence(name, at); n > 0) {
      shown.append(name.substr(at, n));
      at += n;
      continue;
    }
    // One byte is consumed, so scanning resumes right after it: C3 41 becomes \xc3 followed by A.
    const auto b = static_cast<uint8_t>(name[at++]);
    shown += "\\x";
    shown += kHex[b >> 4];
    shown += kHex[b & 15];
  }
  return shown;
}

}  // namespace lh

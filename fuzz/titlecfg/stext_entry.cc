#include "stext_entry.h"

#include <string>
#include <string_view>
#include <vector>

#include "setup/titlecfg/notices.h"

namespace setup::fuzz {

namespace {

constexpr char kEnclosure = '\xE1';
constexpr char kEnd = '\xFF';

}  // namespace

fuzzing::Verdict FuzzStext(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> texts = ParseUpdateTexts(bytes);

  // Each message is matched against the file from its opening byte on. A CR CR LF in the
  // file rightly leaves a CR LF in the message, so a CR LF pair is only wrong where the
  // file's CR is itself followed by LF (the pair was not turned into a line break).
  size_t at = 0, next = 0;
  for (;;) {
    while (at < size && bytes[at] != kEnclosure && bytes[at] != kEnd) ++at;
    if (at >= size || bytes[at] == kEnd) break;
    if (++at >= size) break;  // an opening byte at the very end shows nothing
    if (next >= texts.size()) return "a message is missing";
    const std::string& text = texts[next++];
    if (text.empty()) return "an empty message";
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // Only the byte right after the opening may be 0xE1.
      if (i != 0 && c == kEnclosure) return "0xE1 inside a message";
      if (c == '\n' && size - at >= 2 && bytes[at] == '\r' && bytes[at + 1] == '\n') {
        at += 2;
        continue;
      }
      if (at >= size || bytes[at] != c) return "a message differs from its enclosure";
      if (c == '\r' && at + 1 < size && bytes[at + 1] == '\n') return "CR LF kept in a message";
      ++at;
    }
    if (at != size && bytes[at] != kEnclosure) return "a message ends before its closing byte";
    if (at < size) ++at;
  }
  if (next != texts.size()) return "a message the file does not hold";
  return {};
}

}  // namespace setup::fuzz

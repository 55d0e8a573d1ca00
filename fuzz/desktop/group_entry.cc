#include "group_entry.h"

#include <span>

#include "setup/desktop/group_file.h"

namespace platform::fuzz {

fuzzing::Verdict FuzzGroupFile(const uint8_t* data, size_t size) {
  const auto group = DecodeGroupFile(std::span<const uint8_t>(data, size));
  if (!group) return {};
  const auto bytes = EncodeGroupFile(*group);
  if (!bytes) return {};  // a group too large for the format is refused, not cut
  if (bytes->size() > 0xFFFF) return "an encoding past 64 KB";
  const auto again = DecodeGroupFile(*bytes);
  if (!again) return "its own encoding does not decode";
  if (!(*again == *group)) return "decode, encode, decode changes the group";
  const auto stable = EncodeGroupFile(*again);
  if (!stable || *stable != *bytes) return "the encoding is not stable";
  return {};
}

}  // namespace platform::fuzz

#include "group_entry.h"

#include <span>

#include "setup/desktop/group_file.h"

namespace desktop::fuzz {

fuzzing::Verdict FuzzGroupFile(const uint8_t* data, size_t size) {
  const auto group = DecodeGroupFile(std::span<const uint8_t>(data, size));
  if (!group) return {};
  const auto bytes = EncodeGroupFile(*group);
  if (!bytes) return {};  // a group too large for the format is refused, not cut
  if (bytes->size() > 0xFFFF) return "an encoding past 64 KB";
  const auto again = DecodeGroupFile(*bytes);
  if (!again) return "its own encoding does not decode";
  if (again->items.size() != group->items.size()) return "decode, encode, decode loses items";
  // An item without an icon header is written with the blank icon; everything else stays.
  GroupDefinition expected = *group;
  for (size_t i = 0; i < expected.items.size(); ++i) {
    GroupItem& item = expected.items[i];
    if (!item.iconHeader.empty()) continue;
    item.iconHeader = again->items[i].iconHeader;
    item.iconAndPlane = again->items[i].iconAndPlane;
    item.iconXorPlane = again->items[i].iconXorPlane;
  }
  if (!(*again == expected)) return "decode, encode, decode changes the group";
  const auto stable = EncodeGroupFile(*again);
  if (!stable || *stable != *bytes) return "the encoding is not stable";
  return {};
}

}  // namespace desktop::fuzz

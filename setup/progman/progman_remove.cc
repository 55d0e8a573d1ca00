/*
 * Deletes the given items from a Program Manager group over one DDE conversation, then reads the
 * group back and deletes it only when the caller created it and no items remain.
 */
#include "setup/progman/progman_remove.h"

#include <memory>

#include "setup/host/win16/shell.h"

namespace setup {
namespace {

constexpr char kProgman[] = "PROGMAN";
constexpr unsigned kExecuteTimeoutMs = 1000;
constexpr unsigned kRequestTimeoutMs = 2000;

// Lines of a group's description after its first: one per item.
size_t ItemCount(const std::string& description) {
  size_t lines = 0;
  size_t start = 0;
  while (start < description.size()) {
    size_t end = description.find('\n', start);
    if (end == std::string::npos) end = description.size();
    // Empty lines and a lone CR don't count; a header and two items give 3 lines, so 2 items.
    if (end > start && !(end == start + 1 && description[start] == '\r')) ++lines;
    start = end + 1;
  }
  return lines == 0 ? 0 : lines - 1;
}

}  // namespace

ProgmanRemoval ProgmanRemoveItems(const std::string& group, const std::vector<std::string>& items,
                                  bool groupCreated) {
  ProgmanRemoval result;
  std::unique_ptr<win::dde::Conversation> conversation = win::dde::Connect(kProgman, kProgman);
  if (!conversation) return result;
  result.reached = true;
  // A group that is gone already has nothing left to take back.
  if (!conversation->Execute("[ShowGroup(" + group + ",1)]", kExecuteTimeoutMs)) return result;
  // DeleteItem works on the active group, so ShowGroup must come first; an item that stays is
  // caught by the count below.
  for (const std::string& item : items)
    conversation->Execute("[DeleteItem(" + item + ")]", kExecuteTimeoutMs);
  std::string description;
  const bool described = conversation->Request(group, description, kRequestTimeoutMs);
  // Bytes from the NUL on could count as another item and keep an empty group.
  description = description.substr(0, description.find('\0'));
  // When the request fails the contents are unknown, so the group stays.
  if (!groupCreated || !described || ItemCount(description) != 0) {
    result.groupKept = true;
    return result;
  }
  conversation->Execute("[DeleteGroup(" + group + ")]", kExecuteTimeoutMs);
  return result;
}

}  // namespace setup

// Taking back what an installation made in Program Manager, through the same DDE
// conversation: its items, and its group when it made the group and nothing else is in it.
#pragma once

#include <string>
#include <vector>

namespace setup {

struct ProgmanRemoval {
  bool reached = false;    // Program Manager answered
  bool groupKept = false;  // the group stays: it was there before, or holds other items
};

ProgmanRemoval ProgmanRemoveItems(const std::string& group, const std::vector<std::string>& items,
                                  bool groupCreated);

}  // namespace setup

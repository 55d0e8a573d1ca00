// What the tests read of the built-in Program Manager beyond its groups.
#pragma once

#include <string>
#include <vector>

#include "setup/desktop/progman_server.h"

namespace desktop {

struct ProgramManagerServerTestSeam {
  // Every command string as it was received, in order.
  static const std::vector<std::string>& ReceivedCommands(const ProgramManagerServer& server) {
    return server.received_;
  }
};

}  // namespace desktop

// The per-user runtime folder that toolkits expect in $XDG_RUNTIME_DIR. Where the session
// gives none (root in a container, sudo, a plain ssh login), the windows would otherwise start
// with a warning on the terminal that is none of the user's concern.
#pragma once

namespace session {

// Leaves a usable $XDG_RUNTIME_DIR alone; else makes a private folder (mode 0700, owned by the
// user) under the temporary folder and sets the variable to it. False when none can be had.
bool EnsureRuntimeDirectory();

}  // namespace session

// Floppy sets as packagers keep them: one host folder per disk, side by side.
#pragma once

#include <string>
#include <vector>

namespace session {

// `folder` followed by the folders beside it whose root holds the marker of disk N
// ("setup.N", any case, N = 2 to 9), in the order of N; only `folder` when there are none.
std::vector<std::string> SiblingDiskFolders(const std::string& folder);

}  // namespace session

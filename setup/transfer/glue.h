// Files shipped in two pieces: the [GLUE] list, the joining, and the expansion of joined
// archives.
#pragma once

#include <string>

#include "setup/config/setup_config.h"
#include "setup/transfer/progress_dialog.h"

namespace setup {

// Reads [GLUE] into gluePartsA, gluePartsB and glueTargets, keeping the pieces of the groups
// being updated. 1 when the three lists came out of equal length; 0 after a reported failure.
// When the lists come out unequal, they are cut back to the complete triples before the
// return, so that a later MergeGlueParts joins only pieces that belong together.
int ReadGlueSections(SetupConfig& config);

// Joins every triple, deleting the pieces, and expands and deletes joined archives.
// 1 when all are done or the user cancelled (transferStatus 5); 0 after a reported failure.
int MergeGlueParts(TransferProgressDialog& progressWindow, SetupConfig& config);

// Writes A followed by B into target and deletes each piece once it is copied. 0 done or
// cancelled (transferStatus 5); 1 A cannot be opened; 2 B cannot be opened; 3 target cannot
// be created; -2 a read failed; -3 a write failed.
int JoinTwoFiles(const std::string& pathA, const std::string& pathB, const std::string& target,
                 TransferProgressDialog& progressWindow, SetupConfig& config);

}  // namespace setup

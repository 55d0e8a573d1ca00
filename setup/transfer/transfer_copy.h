// The transfer engine's copy routine: one file, or every file matching a pattern, from the
// media into a target directory, with progress, the source's stamp, and optional deletion of
// the source (downloaded files).
#pragma once

#include <cstddef>
#include <string>

#include "setup/config/setup_config.h"
#include "setup/transfer/progress_dialog.h"

namespace setup {

// Results: 1 copied (or cancelled: transferStatus 5); 0 no buffer or no matching file;
// -2 a source could not be read; -3 a copy could not be written.
//
// The copy is named by the found file's base name and the extension of destinationPath's
// last component; when that component has no extension, or a wildcard one, the copy keeps
// the found file's own name.
//
// `heapLimit` is the largest block the heap is taken to give the copy buffer (0: no limit),
// as on a small 16-bit heap; the buffer backs off in 1,024-byte steps below it.
int TransferCopy(const std::string& sourcePattern, const std::string& destinationPath,
                 int deleteSource, TransferProgressDialog& progressWindow, SetupConfig& config,
                 size_t heapLimit = 0);

}  // namespace setup

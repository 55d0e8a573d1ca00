// The setup program's one entry into the archive codec: expands every member of an archive
// into one directory, telling the progress window of every chunk written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/config/setup_config.h"
#include "setup/transfer/progress_dialog.h"

namespace setup {

// 0 when the archive was processed completely (or the user cancelled: transferStatus 5);
// nonzero when a fatal archive condition ended it, or when a member was damaged (a CRC
// mismatch or an unknown method), so that damaged files are never reported as installed.
// The codec's reports go to the diagnostic sink, never to the user.
int ExtractArchive(const std::string& archivePath, const std::string& outputDir,
                   TransferProgressDialog& progressWindow, SetupConfig& config);

// When the drive of `path` has less room than `needed` bytes: "drive C: is full: N bytes
// free, M needed for PATH", the words a failed write is told in when room was what it
// lacked. Empty otherwise.
std::string FullDiskText(const std::string& path, uint64_t needed);

// The member names of an archive, read from its headers alone; as many as can be read.
std::vector<std::string> ArchiveMemberNames(const std::string& archivePath);

}  // namespace setup

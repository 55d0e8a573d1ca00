/*
 * Completes the drive map for a distribution, runs the checker over it and prints the findings,
 * then the summary with the command line arguments before each of its lines.
 */
#include "setup/app/check_command.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "setup/check/check.h"
#include "setup/host/drives/dos.h"
#include "setup/host/session/disk_folders.h"

namespace setup {

int RunCheckCommand(session::Settings& settings) {
  const std::string setupDir = settings.commandLineText;
  if (setupDir.size() < 2 || setupDir[1] != ':') {
    if (settings.commandLineArguments.empty())
      std::fprintf(stderr, "tinstall: --check needs the setup directory of a distribution\n");
    else
      std::fprintf(stderr, "tinstall: %s is neither a folder nor a path on a mapped drive\n",
                   settings.commandLineArguments.c_str());
    return 2;
  }
  // A folder given for disk 1 of a floppy set brings the disks kept beside it.
  for (dos::DriveSpec& drive : settings.drives) {
    // Only a drive without disks of its own, named by its root, qualifies: "a:\" has three
    // characters, and clearing bit 0x20 turns its letter into "A"; "A:\SETUP" is longer and is
    // passed over.
    if (drive.letter != (setupDir[0] & ~0x20) || !drive.disks.empty() || setupDir.size() > 3)
      continue;
    const auto disks = session::SiblingDiskFolders(drive.hostPath);
    if (disks.size() > 1) {
      drive.kind = dos::DriveKind::removable;
      drive.disks = disks;
    }
  }
  dos::SetDriveMap(settings.drives);
  const auto findings = check::CheckDistribution(setupDir);
  for (const check::Finding& finding : findings)
    std::printf("%s\n", check::FormatFinding(finding).c_str());
  const std::string summary = check::Summary(findings);
  // The last line may lack a newline: find then gives npos, min cuts that to the size, and start
  // moves past the end.
  for (size_t start = 0; start < summary.size();) {
    const size_t end = std::min(summary.find('\n', start), summary.size());
    std::printf("%s: %s\n", settings.commandLineArguments.c_str(),
                summary.substr(start, end - start).c_str());
    start = end + 1;
  }
  return findings.empty() ? 0 : 1;
}

}  // namespace setup

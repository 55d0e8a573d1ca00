// The packager's checker: reads a distribution the way an installation would and reports
// what would go wrong, without writing anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace setup::check {

struct Finding {
  std::string file;  // relative to the setup directory, as SETUP.INI names it
  size_t line = 0;   // 1-based; 0 when the finding is about the whole file
  std::string text;
  bool fatal = false;  // the installation would stop here (or at once)
};

// Checks the distribution whose SETUP.INI lies in `setupDir` (a DOS path). Floppy sets are
// read disk by disk through the drive's disk set, found by their markers. The findings come
// in the order of the files and lines they concern; none means the distribution is clean.
std::vector<Finding> CheckDistribution(const std::string& setupDir);

// The summary after the findings: "no problems found" or "N problems found", and a second
// line with how many of them stop the installation when any do.
std::string Summary(const std::vector<Finding>& findings);

// "FILE:LINE: text" (or "FILE: text" for a whole file); "fatal: " before the text of a fatal
// finding.
std::string FormatFinding(const Finding& finding);

}  // namespace setup::check

// tinstall --plan: the installation run through to its last write with the user's drives and
// answers, every write held back and named instead, then printed for the user.
#pragma once

#include <string>
#include <vector>

#include "setup/host/session/install_record.h"
#include "setup/host/session/settings.h"

namespace setup {

// Runs the plan (the configuration loaded, nothing applied yet) and prints it on standard
// output. 0 when setup would complete; 1, after the line a terminated installation gives on
// standard error, when it would stop; 2 when the answers cannot be read.
int RunPlanCommand(session::Settings& settings);

// The plan as the user reads it: the title and directory, the questions answered, then the
// directories made, the
// files written (DOS path, size, host path), the files of the drives deleted (`deleted`), the
// profile keys and files, the database list's line, the group and its items, the desktop menu
// files, the Wine drives and the space needed against the space free. `space` holds "Required
// Space", the free bytes and the drive letter (drive 0: the check was not reached); `notes`, what
// the plan says in words (the user's annotations joined, what the Wine prefix already has).
struct PlanSpace {
  uint32_t required = 0, free = 0;
  char drive = '\0';
};
// A question setup asked on the way, as the answers file or the default answered it.
struct PlanAnswer {
  std::string answer;    // the button, or "OK" with the dialog's typed and picked values
  std::string by;        // a box's: "default" or "answers"
  std::string question;  // the box's first line, or the dialog's number and caption
};
std::string FormatPlan(const session::record::Record& plan, const std::vector<std::string>& deleted,
                       const std::string& setupDir, const PlanSpace& space,
                       const std::vector<std::string>& notes,
                       const std::vector<PlanAnswer>& answers = {});

}  // namespace setup

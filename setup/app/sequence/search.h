// The search of drives C: to E: for files of known names: the program of an earlier
// installation, the word processors and the other programs SETUP.INI lists. It only collects
// paths; the install sequence decides what they mean.
#pragma once

#include <chrono>
#include <string>

#include "setup/config/setup_config.h"
#include "setup/windows/framework.h"

namespace setup {

// Dialog 108, the modeless window shown while the search runs. It has no Cancel.
class SearchDialog : public win::Dialog {
 public:
  static constexpr int kTemplateId = 108;
  explicit SearchDialog(win::Window* owner) : win::Dialog(kTemplateId, owner) {}

  bool OnInitDialog() override;
  // Control 1010 = the directory, in lower case.
  void ShowSearchDir(const std::string& directory);

 private:
  static constexpr std::chrono::milliseconds kPaintInterval{16};
  std::chrono::steady_clock::time_point lastPaint_{};
};

// Walks C:, D: and E: (absent drives and CD-ROM drives skipped) with the search window up.
// A name of `namesOnce` counts for its first file only and is then removed from the list; a
// name of `namesAll` counts for every file. Each match appends directory\name to
// `foundPaths`, in the order met. Always 1.
int SearchEarlierVersions(win::Window* mainWindow, StringList& namesOnce,
                          const StringList& namesAll, StringList& foundPaths);

// The depth-first walk of one directory (a drive root is written as the letter and colon).
// Hidden entries are not listed; names starting with "." are skipped. A directory reached a
// second time (through a link) is not entered again, and no path grows past a DOS path.
void SearchDirectory(const std::string& directory, StringList& namesOnce,
                     const StringList& namesAll, StringList& foundPaths, SearchDialog* dialog);

}  // namespace setup

// The default word processor of titles whose program needs one.
//
// SETUP.INI names a profile file in the Windows directory and the sections and keys under
// which the installed program expects the word processors present on the machine and the
// user's default. The search for earlier versions looks for four known word processors; the
// user picks the default among those found (dialog 102), or gives a path when none was found
// (dialog 109, with a program browser, dialog 105).
#pragma once

#include <string>
#include <vector>

#include "setup/config/setup_config.h"
#include "setup/windows/framework.h"

namespace setup {

// The display name of a known word-processor program file (compared without regard to case),
// "" for any other name. Takes a file name or a full path.
std::string WordProcessorDisplayName(const std::string& programPath);

// 1 when the user confirmed a choice (then `chosenPath` is set), 0 when the user cancelled.
// Dialog 102 lists the known word processors of `found`; without any, dialog 109 asks for a
// path.
int ChooseWordProcessor(const StringList& found, std::string& chosenPath, win::Window* parent);

// The stage: lets the user choose, then writes the count, name, path and default entries into
// the profile file strings.wpIniFileName of the Windows directory. A path accepted in dialog
// 109 is recorded as the one entry and the default. 1 to go on, 0 when the installation must
// end (the user cancelled).
int WriteWordProcessorSettings(const StringList& found, const SetupStrings& strings,
                               win::Window* mainWindow, std::string& chosenPath);

// Dialog 102: the word processors found, the first one selected.
class WordProcessorListDialog : public win::Dialog {
 public:
  WordProcessorListDialog(const StringList& found, win::Window* parent);

  // The full path of the entry chosen with OK, lower-cased.
  const std::string& ChosenPath() const { return chosenPath_; }

  bool OnInitDialog() override;
  void OnOK() override;

 private:
  const StringList& found_;
  std::vector<size_t> lineEntries_;  // the found-list entry of each line
  std::string chosenPath_;
};

// Dialog 109: the path of the default word processor, typed or browsed for.
class WordProcessorPathDialog : public win::Dialog {
 public:
  explicit WordProcessorPathDialog(win::Window* parent, std::string initialPath = {});

  // The edit field's text as accepted with OK (possibly empty).
  const std::string& Path() const { return path_; }

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(int id) override;

 private:
  std::string path_;
};

}  // namespace setup

// Dialog 105: the platform's open-file dialog on the program browser's template, for finding
// the word processor's program file.
#pragma once

#include <string>

#include "setup/windows/file_dialog.h"

namespace setup {

class ProgramBrowseDialog : public win::FileOpenDialog {
 public:
  explicit ProgramBrowseDialog(win::Window* parent);

  // The chosen program's full path (after IDOK).
  const std::string& ChosenPath() const { return FilePath(); }
};

}  // namespace setup

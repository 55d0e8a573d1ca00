#include "setup/titlecfg/program_browser.h"

namespace setup {

ProgramBrowseDialog::ProgramBrowseDialog(win::Window* parent) : win::FileOpenDialog(105, parent) {
  SetFilter("Programs | *.exe;*.pif;*.com;*.bat | All Files (*.*) | *.* ||");
  // Opening a program file read-only means nothing here.
  SetHideReadOnly(true);
}

}  // namespace setup

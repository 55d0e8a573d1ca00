// The application object of tinstall: finds the setup directory, raises the background window
// and posts it the message that runs the install sequence.
#pragma once

#include <memory>
#include <string>

#include "setup/app/main_window.h"
#include "setup/platform/framework.h"

namespace setup {

class SetupApp : public win::Application {
 public:
  SetupApp();
  ~SetupApp() override;

  bool StartUp() override;

  // The program file's directory; lives as long as the application because WM_RUN_INSTALL
  // carries the address of its text.
  std::string setupDirText;

 private:
  std::unique_ptr<SetupMainWindow> mainWindow_;
};

// The sequence the program runs until the full install sequence is linked in: it loads
// SETUP.INI and ends with the termination message, as a failed load would.
win::LRESULT LoadOnlySequence(SetupMainWindow& window, const std::string& passedDir);

}  // namespace setup

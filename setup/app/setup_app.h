// The application object of tinstall: finds the setup directory, raises the background window
// and posts it the message that runs the install sequence.
#pragma once

#include <memory>
#include <string>

#include "setup/app/main_window.h"
#include "setup/windows/framework.h"

namespace setup {

class SetupApp : public win::Application {
 public:
  // The program runs the install sequence; a test may give its own.
  SetupApp();
  explicit SetupApp(SetupMainWindow::InstallSequence sequence);
  ~SetupApp() override;

  bool StartUp() override;

  // The program file's directory; lives as long as the application because WM_RUN_INSTALL
  // carries the address of its text.
  std::string setupDirText;

 private:
  SetupMainWindow::InstallSequence sequence_;
  std::unique_ptr<SetupMainWindow> mainWindow_;
};

}  // namespace setup

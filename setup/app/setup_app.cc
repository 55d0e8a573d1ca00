#include "setup/app/setup_app.h"

#include <new>
#include <utility>

#include "setup/app/sequence/install_sequence.h"
#include "setup/host/win16/shell.h"
#include "setup/resources/resources.h"

namespace setup {

SetupApp::SetupApp() : sequence_(RunInstallSequence) {}
SetupApp::SetupApp(SetupMainWindow::InstallSequence sequence) : sequence_(std::move(sequence)) {}
SetupApp::~SetupApp() = default;

bool SetupApp::StartUp() {
  win::SetDialogColours({192, 192, 192}, {0, 0, 0});

  std::string modulePath;
  if (!win::GetModuleFileName(modulePath, 500)) {
    win::ShowOk(res::LoadString(52));
    return false;
  }
  // A program in a root directory gives the bare drive, C: without a backslash.
  setupDirText = modulePath.substr(0, modulePath.rfind('\\'));

  mainWindow_.reset(new (std::nothrow) SetupMainWindow(setupDirText, sequence_));
  if (!mainWindow_) {
    win::ShowOk(res::LoadString(51));
    return false;
  }
  // A window the front-end refused cannot run anything; end at once, as without memory.
  if (!mainWindow_->IsWindow()) {
    mainWindow_.reset();
    return false;
  }

  SetMainWindow(mainWindow_.get());
  mainWindow_->ShowMaximized();
  mainWindow_->UpdateWindow();
  win::PostMessage(mainWindow_.get(), WM_RUN_INSTALL, 0,
                   reinterpret_cast<win::LPARAM>(setupDirText.c_str()));
  return true;
}

}  // namespace setup

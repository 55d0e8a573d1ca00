// The full-screen background window: gradient, caption, and the private message that runs
// the install sequence.
#pragma once

#include <functional>
#include <string>

#include "setup/platform/framework.h"

namespace setup {

constexpr win::UINT WM_RUN_INSTALL = win::WM_USER + 100;  // lParam: the setup directory text

class SetupMainWindow : public win::FrameWindow {
 public:
  explicit SetupMainWindow(const std::string& setupDirText);
  ~SetupMainWindow() override;

  void OnPaint(win::PaintContext& paint) override;
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  // The install sequence; runs inside the dispatch of WM_RUN_INSTALL.
  win::LRESULT OnRunInstall(win::WPARAM wParam, win::LPARAM lParam);

  // The sequence lives in its own library above the stages; start-up plugs it in here. It is
  // handed the text that lParam points to (the program file's directory) and chooses the
  // setup directory itself with ChooseSetupDir. Without a sequence the window just closes.
  using InstallSequence = std::function<win::LRESULT(SetupMainWindow&, const std::string&)>;
  static void SetInstallSequence(InstallSequence sequence);
};

// The background window of the running program (for stages that need it as dialog owner).
SetupMainWindow* GetMainWindow();

// The setup directory: the command line text upper-cased (ASCII) when there is one, used
// whole; otherwise `passedDir` unchanged.
std::string ChooseSetupDir(const std::string& passedDir);

// How the install sequence ended, for the program's exit status: `completed` once the final
// message has been reached, `terminated` by the termination message.
enum class InstallOutcome { notRun, completed, terminated };
void SetInstallOutcome(InstallOutcome outcome);
InstallOutcome GetInstallOutcome();

}  // namespace setup

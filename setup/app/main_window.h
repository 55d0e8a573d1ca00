// The full-screen background window: gradient, caption, and the private message that runs
// the install sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/windows/framework.h"

namespace setup {

constexpr win::UINT WM_RUN_INSTALL = win::WM_USER + 100;  // lParam: the setup directory text

class SetupMainWindow : public win::FrameWindow {
 public:
  // The sequence the window runs for WM_RUN_INSTALL: handed the text that lParam points to
  // (the program file's directory), it chooses the setup directory itself with
  // ChooseSetupDir. Without one the window just closes.
  using InstallSequence = std::function<win::LRESULT(SetupMainWindow&, const std::string&)>;

  explicit SetupMainWindow(const std::string& setupDirText, InstallSequence sequence = nullptr);
  ~SetupMainWindow() override;

  void OnPaint(win::PaintContext& paint) override;
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  // The install sequence; runs inside the dispatch of WM_RUN_INSTALL.
  win::LRESULT OnRunInstall(win::WPARAM wParam, win::LPARAM lParam);

 private:
  InstallSequence sequence_;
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
// For the program's last line at a terminal: where a completed run installed the title, and
// what was answered last before a terminated one stopped.
struct InstallReport {
  std::string installDir;
  win::LastAnswer endedBy;
  std::vector<std::string> runtimeNotes;  // what the title needs at run time, and where
  // The space check's figures ("Required Space" against the free bytes of the drive).
  struct Space {
    bool checked = false;
    uint32_t required = 0, free = 0;
    char drive = '\0';
  } space;
};
InstallReport& GetInstallReport();

}  // namespace setup

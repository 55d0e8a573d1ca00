// The full-screen background window: gradient, caption, and the private message that runs
// the install sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "setup/platform/framework.h"

namespace setup {

constexpr win::UINT WM_RUN_INSTALL = win::WM_USER + 100;  // lParam: the setup directory text

class SetupMainWindow : public win::FrameWindow {
 public:
  explicit SetupMainWindow(const std::string& setupDirText);

  // Bytes the transfer will move: set by the disk-space check, lowered by the transfer
  // engine for groups it skips, read by the progress window.
  uint32_t transferTotal = 0;

  void OnPaint(win::PaintContext& paint) override;
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  // The install sequence; runs inside the dispatch of WM_RUN_INSTALL.
  win::LRESULT OnRunInstall(win::WPARAM wParam, win::LPARAM lParam);

  // The sequence lives in its own library above the stages; start-up plugs it in here.
  using InstallSequence = std::function<win::LRESULT(SetupMainWindow&, const std::string&)>;
  static void SetInstallSequence(InstallSequence sequence);
};

// The background window of the running program (for stages that need it as dialog owner).
SetupMainWindow* GetMainWindow();

}  // namespace setup

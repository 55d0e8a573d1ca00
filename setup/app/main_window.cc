// The background window: a blue gradient under every dialog, and the one message that runs
// the install sequence inside its dispatch.
#include "setup/app/main_window.h"

#include <utility>

#include "setup/config/install_plan.h"
#include "setup/host/text.h"
#include "setup/host/win16/shell.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"

namespace setup {

namespace {

SetupMainWindow* gMainWindow = nullptr;
InstallOutcome gOutcome = InstallOutcome::notRun;

}  // namespace

std::string ChooseSetupDir(const std::string& passedDir) {
  const std::string& commandLine = win::GetCommandLineText();
  return commandLine.empty() ? passedDir : text::UpperAscii(commandLine);
}

void SetInstallOutcome(InstallOutcome outcome) {
  gOutcome = outcome;
}
InstallOutcome GetInstallOutcome() {
  return gOutcome;
}
InstallReport& GetInstallReport() {
  static InstallReport report;
  return report;
}

SetupMainWindow::SetupMainWindow(const std::string& setupDirText, InstallSequence sequence)
    : sequence_(std::move(sequence)) {
  gMainWindow = this;
  const std::string applicationName =
      LoadInstallPlan(ChooseSetupDir(setupDirText) + "\\SETUP.INI").applicationName.value_or("");
  // The name is substituted, never used as a format, so a "%" in it is shown as written.
  Create(util::ReplaceAll(res::LoadString(1), "%s", applicationName));
}

SetupMainWindow::~SetupMainWindow() {
  if (gMainWindow == this) gMainWindow = nullptr;
}

void SetupMainWindow::OnPaint(win::PaintContext& paint) {
  const win::Rect client = GetClientRect();
  const int height = client.bottom - client.top;
  if (height <= 0) return;
  // The band height is rounded up, so the last bands can fall below the client area; they
  // are clipped away rather than drawn outside it.
  const int band = height / 256 + 1;
  for (int i = 0; i < 256; ++i) {
    const int top = client.top + i * band;
    if (top >= client.bottom) break;
    const int bottom = top + band < client.bottom ? top + band : client.bottom;
    paint.FillRect({client.left, top, client.right, bottom},
                   win::Rgb{0, 0, static_cast<uint8_t>(255 - i)});
  }
}

win::LRESULT SetupMainWindow::WindowProc(win::UINT message, win::WPARAM wParam,
                                         win::LPARAM lParam) {
  if (message == WM_RUN_INSTALL) return OnRunInstall(wParam, lParam);
  return FrameWindow::WindowProc(message, wParam, lParam);
}

win::LRESULT SetupMainWindow::OnRunInstall(win::WPARAM, win::LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  const std::string passedDir = text ? text : "";
  if (!sequence_) {
    DestroyWindow();
    return 0;
  }
  sequence_(*this, passedDir);
  return 0;
}

SetupMainWindow* GetMainWindow() {
  return gMainWindow;
}

}  // namespace setup

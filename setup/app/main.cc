// tinstall: the platform layer's options, then the setup program itself.
//
// Exit status: 0 after a completed installation (the final message was reached), 1 after a
// terminated one (or a run the front-end had to end, or whose transcript or diagnostic file
// could not be written), 2 on bad options or a configuration
// the platform layer cannot use.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "setup/app/setup_app.h"
#include "setup/desktop/progman_server.h"
#include "setup/host/log.h"
#include "setup/host/settings.h"
#include "setup/windows/framework.h"
#include "setup/windows/frontend.h"
#include "setup/windows/headless/headless_frontend.h"
#ifdef TINSTALL_QT_FRONTEND
#include <optional>

#include "setup/windows/qt/gui.h"
#endif

namespace {

// The layer's errors may already name the program.
int Fail(const std::string& error) {
  const char* prefix = error.rfind("tinstall:", 0) == 0 ? "" : "tinstall: ";
  std::fprintf(stderr, "%s%s\n", prefix, error.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::Settings settings;
  std::string error;
  if (!platform::ParseCommandLine(argc, argv, settings, error)) return Fail(error);
  if (settings.help) {
    std::fputs(platform::Usage().c_str(), stdout);
    return 0;
  }
  // The windows unless --unattended asks for the headless front-end, the framework's own.
  if (!settings.unattended) {
#ifdef TINSTALL_QT_FRONTEND
    if (!win::qt::DisplayAvailable())
      return Fail(
          "there is no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are not "
          "set). Run the installation headless with --unattended, answering its questions from "
          "--answers FILE and recording what it shows with --transcript FILE.");
    if (!settings.answersFile.empty())
      return Fail("--answers is read by unattended runs only; add --unattended.");
#else
    return Fail(
        "this build has no graphical front-end. Run the installation headless with "
        "--unattended, answering its questions from --answers FILE and recording what it "
        "shows with --transcript FILE.");
#endif
  } else if (!settings.recordFile.empty()) {
    return Fail("--record writes down the answers given in the windows; leave out --unattended.");
  }
  if (!platform::LoadConfiguration(settings, error)) return Fail(error);
#ifdef TINSTALL_QT_FRONTEND
  std::optional<win::qt::GuiSession> gui;
  if (!settings.unattended) {
    gui.emplace(settings.recordFile);
    if (!gui->Ok()) return Fail(gui->Error());
    platform::ApplySettings(settings);
    platform::ApplyProgramManagerSettings(settings);
  } else
#endif
  {
    win::headless::Answers answers;
    if (!settings.answersFile.empty() && !answers.Load(settings.answersFile, error))
      return Fail(error);
    platform::ApplySettings(settings);
    platform::ApplyProgramManagerSettings(settings);
    win::SetFrontEnd(std::make_unique<win::headless::HeadlessFrontEnd>(std::move(answers)));
  }

  win::SetAppName("tinstall");
  setup::SetupApp app;
  if (win::RunApplication(app) != 0 || platform::RecordLost()) return 1;
  return setup::GetInstallOutcome() == setup::InstallOutcome::completed ? 0 : 1;
}

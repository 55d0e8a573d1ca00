// tinstall: the platform layer's options, then the setup program itself.
//
// Exit status: 0 after a completed installation (the final message was reached), 1 after a
// terminated one (or a run the front-end had to end, or whose transcript or diagnostic file
// could not be written), 2 on bad options or a configuration
// the platform layer cannot use. --run answers with the program's own status, or 127.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "setup/app/check_command.h"
#include "setup/app/installations.h"
#include "setup/app/main_window.h"
#include "setup/app/plan_command.h"
#include "setup/app/run_command.h"
#include "setup/app/run_report.h"
#include "setup/app/setup_app.h"
#include "setup/app/uninstall/uninstall_command.h"
#include "setup/app/verify/repair.h"
#include "setup/app/verify/verify.h"
#include "setup/desktop/progman_server.h"
#include "setup/host/drives/image.h"
#include "setup/host/log.h"
#include "setup/host/session/run_log.h"
#include "setup/host/session/settings.h"
#include "setup/host/session/terminal.h"
#include "setup/host/win16/shell.h"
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
  session::Settings settings;
  std::string error;
  if (!session::ParseCommandLine(argc, argv, settings, error)) return Fail(error);
  if (settings.help) {
    std::fputs(session::Usage().c_str(), stdout);
    return 0;
  }
  if (settings.version) {
    std::puts("tinstall " TINSTALL_VERSION);
    return 0;
  }
  if (settings.force && settings.repair.empty()) return Fail("--force goes with --repair NAME.");
  // What a killed run copied out of its images or unpacked goes before this run adds its own.
  dos::image::SweepDeadRuns();
  if (settings.plan) {
    if (!settings.transcriptFile.empty() || !settings.recordFile.empty() ||
        !settings.uninstall.empty() || !settings.run.empty() || settings.list || settings.check ||
        !settings.verify.empty() || !settings.repair.empty())
      return Fail(
          "--plan writes nothing and installs nothing; it takes --config, --wine-prefix, "
          "--media-kind, --answers and the setup directory.");
    // No default drive, Windows directory, transcript or log is made for it.
    settings.createNothing = true;
    if (!session::LoadConfiguration(settings, error)) return Fail(error);
    return setup::RunPlanCommand(settings);
  }
  if (settings.check) {
    if (!session::LoadConfiguration(settings, error)) return Fail(error);
    return setup::RunCheckCommand(settings);
  }
  if (settings.list) {
    settings.createNothing = true;
    if (!session::LoadConfiguration(settings, error)) return Fail(error);
    session::ApplySettings(settings);
    return setup::RunListCommand(setup::OtherInstallations(settings));
  }
  if (!settings.verify.empty()) {
    settings.createNothing = true;
    if (!session::LoadConfiguration(settings, error)) return Fail(error);
    session::ApplySettings(settings);
    // A title installed only on another drive map or prefix is checked there.
    std::string note;
    if (settings.winePrefix.empty() && settings.configFile.empty() &&
        setup::TakeToInstallation(settings.verify, settings, note, "checked")) {
      std::fprintf(stderr, "%s\n", note.c_str());
      if (!session::LoadConfiguration(settings, error)) return Fail(error);
      session::ApplySettings(settings);
    }
    return setup::RunVerifyCommand(settings.verify);
  }
  if (!settings.run.empty()) {
    if (!session::LoadConfiguration(settings, error)) return Fail(error);
    session::ApplySettings(settings);
    win::GetWindowsDirectory();  // made when missing
    return setup::RunInstalledItem(settings.run, settings.commandLineArguments);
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
  if (!session::LoadConfiguration(settings, error)) return Fail(error);
  // A removal or a repair needs no distribution: it runs as from the Windows directory.
  const bool repair = !settings.repair.empty();
  const bool removal = !settings.uninstall.empty() || repair;
  const std::string& named = repair ? settings.repair : settings.uninstall;
  // A title installed only on another drive map or prefix is removed or repaired there.
  if (removal && settings.winePrefix.empty() && settings.configFile.empty()) {
    session::Settings probe = settings;
    probe.createNothing = true;
    session::ApplySettings(probe);
    std::string note;
    if (setup::TakeToInstallation(named, settings, note, repair ? "repaired" : "removed")) {
      std::fprintf(stderr, "%s\n", note.c_str());
      if (!session::LoadConfiguration(settings, error)) return Fail(error);
    }
  }
  // A repair reads the title from the medium its record names, or from the one given.
  std::string repairDir;
  if (repair) {
    session::Settings probe = settings;
    probe.createNothing = true;
    session::ApplySettings(probe);
    if (!setup::FindRepairMedium(named, settings, repairDir, error)) {
      std::fprintf(stderr, "tinstall: cannot repair %s: %s\n", named.c_str(), error.c_str());
      return 2;
    }
  }
  if (settings.transcriptFile.empty()) settings.transcriptFile = session::NewRunLog();
  win::headless::HeadlessFrontEnd* headless = nullptr;
  const char* frontEndName = "headless";
  if (removal) settings.programFile = settings.windowsDirectory + "\\TINSTALL.EXE";
#ifdef TINSTALL_QT_FRONTEND
  std::optional<win::qt::GuiSession> gui;
  if (!settings.unattended) {
    gui.emplace(settings.recordFile);
    if (!gui->Ok()) return Fail(gui->Error());
    frontEndName = "qt";
    session::ApplySettings(settings);
    win::GetWindowsDirectory();  // made when missing
    desktop::ApplyProgramManagerSettings(settings);
  } else
#endif
  {
    session::EnableProgressLine(true);
    win::headless::Answers answers;
    if (!settings.answersFile.empty() && !answers.Load(settings.answersFile, error))
      return Fail(error);
    session::ApplySettings(settings);
    win::GetWindowsDirectory();  // made when missing
    desktop::ApplyProgramManagerSettings(settings);
    auto frontEnd = std::make_unique<win::headless::HeadlessFrontEnd>(std::move(answers));
    headless = frontEnd.get();
    win::SetFrontEnd(std::move(frontEnd));
  }
  for (const std::string& line :
       session::RunHeader(settings, "tinstall " TINSTALL_VERSION,
                          std::vector<std::string>(argv, argv + argc), frontEndName))
    platform::TranscriptLine(line);
  // The transcript's last line is the status the process ends with.
  const auto exitWith = [](int code) {
    platform::TranscriptLine("exit status=" + std::to_string(code));
    return code;
  };
  for (const std::string& line : {setup::IgnoredWinePrefix(settings),
                                  removal ? std::string() : setup::StartProblem(settings)})
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());

  win::SetAppName("tinstall");
  setup::SetupApp app =
      repair    ? setup::SetupApp(setup::RepairSequence(named, repairDir, settings.force))
      : removal ? setup::SetupApp(setup::UninstallSequence(settings.uninstall))
                : setup::SetupApp();
  const int status = win::RunApplication(app);
  session::EndProgressLine();
  // A transcript that could not be written whole (already said on stderr) makes the run a
  // terminated one: its record is incomplete.
  if (platform::RecordLost()) return exitWith(1);
  const bool completed =
      status == 0 && setup::GetInstallOutcome() == setup::InstallOutcome::completed;
  // A removal or a repair says what it did in its own messages.
  if (removal) return exitWith(completed ? 0 : 1);
  setup::NoteInstallation(settings);
  if (completed) {
    if (settings.unattended) std::printf("%s\n", setup::CompletionLine(settings).c_str());
    // In the windows too, the terminal learns what the title needs under Wine.
    else
      for (const std::string& note : setup::GetInstallReport().runtimeNotes)
        std::printf("%s\n", note.c_str());
    return exitWith(0);
  }
  const std::string reason = headless && headless->Aborted() ? headless->AbortReason() : "";
  std::fprintf(stderr, "%s\n", setup::TerminationLine(settings, reason).c_str());
  return exitWith(1);
}

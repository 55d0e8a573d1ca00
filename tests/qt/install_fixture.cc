/*
 * Builds a scratch machine in a temporary directory and runs the installer on it in-process.
 * Prepare chooses the drives and setup directory for one medium, and must come before RunWindows
 * or RunHeadless. Both of these push that choice into the program's global settings with
 * ApplyDrives, then let RunProgram reduce the result to 0 or 1. The settings outlive a run, so
 * TearDown replaces them before the next test.
 */
#include "tests/qt/install_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "setup/app/main_window.h"
#include "setup/app/sequence/install_sequence.h"
#include "setup/app/setup_app.h"
#include "setup/config/setup_config.h"
#include "setup/desktop/progman_server.h"
#include "setup/host/session/settings.h"
#include "setup/host/win16/shell.h"
#include "setup/windows/qt/gui.h"
#include "setup/windows/qt/qt_frontend.h"
#include "tests/support/sample_media.h"

namespace fs = std::filesystem;

namespace qt_test {
namespace {

std::string Upper(std::string text) {
  // The cast matters where char is signed: toupper is undefined for negative values other than
  // EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// No faces at all, so the font check warns on every machine alike.
class NoFaces : public win::FontCatalogue {
 public:
  void EnumFaces(const std::string&, const std::function<int(const win::FontFace&)>&) override {}
};

}  // namespace

const char* MediaName(Media media) {
  switch (media) {
    case Media::floppy:
      return "floppy";
    case Media::cdrom:
      return "cdrom";
    case Media::download:
      return "download";
  }
  return "";
}

fs::path Distributions() {
  return QT_TEST_DIST;
}

void GuiInstall::SetUp() {
  ASSERT_TRUE(fs::exists(Distributions() / "files")) << "run qt.make_distributions first";
  // The process id keeps parallel runs apart. A parameterized test has a slash in its name, such
  // as "PersonInstallsAndTheRecordingReplays/floppy", so its root lies one directory deeper.
  root_ =
      fs::temp_directory_path() / ("tinstall-qt-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(root_);
  fs::create_directories(C() / "WINDOWS");
  win::SetFontCatalogue(std::make_unique<NoFaces>());
  win::SetAppName("tinstall");
}

void GuiInstall::TearDown() {
  session_.reset();
  session::Settings settings;
  settings.builtinProgramManager = false;
  settings.diagnosticsFile = (root_ / "diagnostics.log").string();
  session::ApplySettings(settings);
  desktop::ApplyProgramManagerSettings(settings);
  dos::SetDriveMap({});
  win::SetFontCatalogue(nullptr);
  setup::GetSetupStrings() = {};
  if (HasFailure())
    std::fprintf(stderr, "scratch drives kept in %s\n", root_.c_str());
  else
    fs::remove_all(root_);
}

void GuiInstall::Prepare(Media media) {
  media_ = media;
  const fs::path dist = Distributions();
  // The list is replaced, not extended, so calling Prepare again from FreshMachine maps no drive
  // twice.
  drives_ = {dos::DriveSpec{'C', C().string(), dos::DriveKind::fixed, std::nullopt, {}}};
  switch (media) {
    case Media::floppy: {
      dos::DriveSpec a{
          'A', (dist / "floppy" / "DISK1").string(), dos::DriveKind::removable, std::nullopt, {}};
      // DISK1 is both the directory the drive starts with and the first entry in its list of
      // disks.
      for (const char* disk : {"DISK1", "DISK2", "DISK3"})
        a.disks.push_back((dist / "floppy" / disk).string());
      drives_.push_back(a);
      setupDir_ = "A:";
      break;
    }
    case Media::cdrom:
      drives_.push_back(
          dos::DriveSpec{'D', (dist / "cdrom").string(), dos::DriveKind::cdrom, std::nullopt, {}});
      setupDir_ = "D:";
      break;
    case Media::download:
      // This medium has no drive of its own: its files lie on C: and are wiped by FreshMachine,
      // which is why that calls Prepare again.
      support::PlaceDownloadedFiles(dist / "download", C() / "DOWNLOAD" / "MERIDIAN");
      setupDir_ = "C:\\DOWNLOAD\\MERIDIAN";
      break;
  }
}

fs::path GuiInstall::Installed(const std::string& relative) const {
  fs::path at = C();
  // An empty relative path gives the installation directory itself: "LIBRARY/ALMANAC/" splits into
  // LIBRARY and ALMANAC, with no empty part after the last slash.
  std::istringstream parts(installDir_ + "/" + relative);
  for (std::string part; std::getline(parts, part, '/');) {
    fs::path next;
    // Without this test, a path that runs through a plain file would make directory_iterator
    // throw; now it counts as missing.
    if (fs::is_directory(at))
      for (const auto& entry : fs::directory_iterator(at))
        if (Upper(entry.path().filename().string()) == Upper(part)) next = entry.path();
    if (next.empty()) return {};
    at = next;
  }
  return at;
}

std::vector<std::string> GuiInstall::InstalledTree() const {
  std::vector<std::string> files;
  const fs::path base = Installed("");
  if (base.empty()) return files;
  for (const auto& entry : fs::recursive_directory_iterator(base))
    if (entry.is_regular_file())
      files.push_back(Upper(fs::relative(entry.path(), base).generic_string()));
  // Directory order is unspecified; sorting lets the trees of two runs be compared with ==.
  std::sort(files.begin(), files.end());
  return files;
}

void GuiInstall::FreshMachine() {
  for (const auto& entry : fs::directory_iterator(C()))
    if (Upper(entry.path().filename().string()) != "WINDOWS") fs::remove_all(entry.path());
  // The Windows directory stays but is emptied, so files a first run wrote there cannot affect the
  // second.
  for (const auto& entry : fs::directory_iterator(C() / "WINDOWS")) fs::remove_all(entry.path());
  Prepare(media_);
}

void GuiInstall::ApplyDrives() {
  session::Settings settings;
  settings.drives = drives_;
  settings.commandLineText = setupDir_;
  // Only the drive part is used: "D:" gives "D:\SETUP.EXE", and the download directory gives
  // "C:\SETUP.EXE".
  settings.programFile = setupDir_.substr(0, 2) + "\\SETUP.EXE";
  settings.builtinProgramManager = true;
  settings.diagnosticsFile = (root_ / "diagnostics.log").string();
  session::ApplySettings(settings);
  desktop::ApplyProgramManagerSettings(settings);
  dos::SetCurrentDirectory("C:\\");
}

int GuiInstall::RunProgram() {
  setup::GetSetupStrings() = {};
  // Strings and outcome are global and may hold values from an earlier run in the same test;
  // without this reset, an old "completed" could pass for this run's result.
  setup::SetInstallOutcome(setup::InstallOutcome::notRun);
  int status = 0;
  {
    // The inner scope destroys the application before the outcome is read.
    setup::SetupApp app;
    status = win::RunApplication(app);
  }
  if (status != 0) return 1;
  // A zero status alone is not success: a run that ends normally without completing the
  // installation also returns 1.
  return setup::GetInstallOutcome() == setup::InstallOutcome::completed ? 0 : 1;
}

int GuiInstall::RunWindows(GuiDriver& driver, const std::string& recordFile,
                           const std::function<void(win::qt::QtFrontEnd&)>& prepare) {
  ApplyDrives();
  win::qt::GuiSession gui(recordFile);
  EXPECT_TRUE(gui.Ok()) << gui.Error();
  if (prepare) prepare(*win::qt::ActiveQt());
  // Started last, so the time taken by the set-up above does not count against the driver's
  // deadline.
  driver.Start();
  return RunProgram();
}

int GuiInstall::RunHeadless(std::string_view answers) {
  // Assigning directly would construct the new session while the old one still existed; the reset
  // ends the old one first. The new one stays in the member so tests can read its transcript after
  // the run.
  session_.reset();
  session_ = std::make_unique<support::HeadlessSession>(answers);
  ApplyDrives();
  return RunProgram();
}

}  // namespace qt_test

// Renders docs/screenshots: the sample title installed through the windows on a 640 x 480
// offscreen screen, each window captured as it comes up, with the caption bars and borders
// the old desktop drew (the offscreen platform draws none).
//
//   ctest --test-dir build -R qt.make_distributions     the sample's distributions, once
//   build/tests/qt/qt_screenshots docs/screenshots
//
// Three installations show every window: a bare machine from the CD-ROM (font warning,
// search, directory and its browser, word-processor path and the program browser, progress,
// program group, notices, the final question); a furnished one from floppies (the list of
// word processors, a disk prompt); and a download folder without file names (the plain
// progress window).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "setup/host/session/runtime_dir.h"
#include "setup/host/win16/shell.h"
#include "setup/transfer/progress_dialog.h"
#include "setup/windows/frontend.h"
#include "setup/windows/qt/qt_frontend.h"
#include "tests/qt/front_end_seam.h"
#include "tests/qt/gui_driver.h"
#include "tests/qt/install_fixture.h"
#include "tests/qt/screen_capture.h"

namespace fs = std::filesystem;

namespace qt_test {
namespace {

// The screen is 640 x 480 with the background window's caption above a 640 x 460 client
// area, as a maximised window had it.
const QSize kScreen(640, 480);
QString gOutput;

void Save(const char* name, bool backgroundOnly = false) {
  const QString path = QDir(gOutput).filePath(QString::fromLatin1(name) + ".png");
  EXPECT_TRUE(CaptureScreen(kScreen, backgroundOnly).save(path)) << path.toStdString();
}

// Every face the title asks for, so no warning comes first.
class AllFaces : public win::FontCatalogue {
 public:
  void EnumFaces(const std::string& family,
                 const std::function<int(const win::FontFace&)>& callback) override {
    const std::vector<std::string> styles =
        family == "Symbol" ? std::vector<std::string>{""}
                           : std::vector<std::string>{"", " Bold", " Bold Italic", " Italic"};
    for (const std::string& style : styles)
      if (callback(win::FontFace{family + style, family, win::TRUETYPE_FONTTYPE}) == 0) return;
  }
};

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The framework's text of a control in the visible window of `templateId`.
std::string ControlText(int templateId, int id) {
  for (win::WindowPeer* peer : win::TopLevelPeers())
    if (peer->id == templateId && peer->visible)
      if (const win::WindowPeer* control = peer->FindChild(id)) return control->text;
  return {};
}

int GaugePercent(int templateId) {
  for (win::WindowPeer* peer : win::TopLevelPeers())
    if (peer->id == templateId)
      if (auto* dialog = dynamic_cast<setup::TransferProgressDialog*>(peer->Receiver()))
        return dialog->gauge.Percent();
  return -1;
}

int LineOf(QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) return i;
  return 0;
}

class Screenshots : public GuiInstall {
 protected:
  // A machine that has been used: a few directories and programs, no word processor.
  void Furnish() {
    for (const char* dir : {"DOS", "APPS/FAX", "GAMES"}) fs::create_directories(C() / dir);
    for (const char* program : {"CALC.EXE", "CLOCK.EXE", "PBRUSH.EXE", "TERMINAL.EXE"})
      WriteFile(C() / "WINDOWS" / program, "stand-in\r\n");
  }

  // Captures the progress window `templateId` once its bar has passed 40 %.
  std::function<void(win::qt::QtFrontEnd&)> CaptureProgress(int templateId, const char* name) {
    return [this, templateId, name](win::qt::QtFrontEnd& frontEnd) {
      win::qt::QtFrontEndTestSeam::SetPumpHook(frontEnd, [this, templateId, name](int) {
        if (!progressSaved_ && DialogWidget(templateId) && GaugePercent(templateId) >= 40) {
          progressSaved_ = true;
          Save(name);
        }
      });
    };
  }

  bool progressSaved_ = false;
};

TEST_F(Screenshots, BareMachineFromCdrom) {
  Prepare(Media::cdrom);
  Furnish();
  GuiDriver driver;
  driver
      .OnMessageBox("A required font is unavailable.", win::IDOK,
                    [](QMessageBox*) {
                      Save("01-background", true);
                      Save("02-font-warning");
                    })
      .When(
          "the search window with a directory",
          [] { return DialogWidget(108) && !ControlText(108, 1010).empty(); },
          [] { Save("03-search"); })
      .OnDialog(101,
                [](QWidget* dialog) {
                  Save("04-install-directory");
                  Click(Button(dialog, 1005));
                })
      .OnDialog(104,
                [](QWidget* dialog) {
                  Save("05-browse-directories");
                  Click(Button(dialog, win::IDCANCEL));
                })
      .OnDialog(101,
                [](QWidget* dialog) {
                  ReplaceText(Edit(dialog, 1001), QStringLiteral("C:\\Meridian"));
                  Click(Button(dialog, win::IDOK));
                })
      .OnMessageBox("does not exist.  Do you want Setup to create it?", win::IDYES,
                    [](QMessageBox*) { Save("06-create-directory"); })
      .OnDialog(109,
                [](QWidget* dialog) {
                  Save("07-word-processor-path");
                  Click(Button(dialog, 1005));
                })
      .OnDialog(105,
                [](QWidget* dialog) {
                  QListWidget* directories = List(dialog, 1121);
                  DoubleClickLine(directories, LineOf(directories, QStringLiteral("windows")));
                })
      .When(
          "the program browser in c:\\windows",
          [] { return DialogWidget(105) && List(DialogWidget(105), 1120)->count() > 0; },
          [] { ClickLine(List(DialogWidget(105), 1120), 0); })
      .When(
          "a program picked",
          [] { return Edit(DialogWidget(105), 1152)->text() == QStringLiteral("calc.exe"); },
          [] {
            Save("08-browse-program");
            Click(Button(DialogWidget(105), win::IDCANCEL));
          })
      .OnDialog(109, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); })
      .OnMessageBox("requires a default word processor", win::IDYES,
                    [](QMessageBox*) { Save("09-no-word-processor"); })
      .When(
          "the program group window", [] { return DialogWidget(106) != nullptr; },
          [] { Save("11-program-group"); })
      .OnMessageBox("The notepad accessory is not accessable", win::IDOK,
                    [](QMessageBox*) { Save("12-notepad-missing"); })
      .OnMessageBox("Welcome to the 1995 edition", win::IDOK,
                    [](QMessageBox*) { Save("13-update-notice"); })
      .OnMessageBox("Notes made", win::IDOK)
      .OnMessageBox("has been successfully installed.", win::IDNO,
                    [](QMessageBox*) { Save("14-installed"); });
  EXPECT_EQ(RunWindows(driver, "", CaptureProgress(107, "10-progress")), 0);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  EXPECT_TRUE(progressSaved_);
}

TEST_F(Screenshots, FurnishedMachineFromFloppies) {
  Prepare(Media::floppy);
  Furnish();
  WriteFile(C() / "WINDOWS" / "WRITE.EXE", "stand-in\r\n");
  WriteFile(C() / "WINWORD" / "WINWORD.EXE", "stand-in\r\n");
  WriteFile(C() / "WINDOWS" / "NOTEPAD.EXE", "stand-in\r\n");
  win::SetFontCatalogue(std::make_unique<AllFaces>());
  GuiDriver driver;
  driver.OnDialog(101, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); })
      .OnMessageBox("does not exist", win::IDYES)
      .OnDialog(102, [](QWidget* dialog) { ClickLine(List(dialog, 1011), 1); })
      .When(
          "the second word processor picked",
          [] { return List(DialogWidget(102), 1011)->currentRow() == 1; },
          [] {
            Save("15-word-processor-list");
            Click(Button(DialogWidget(102), win::IDOK));
          })
      .OnMessageBox("Please insert disk #2 into drive A.", win::IDOK,
                    [](QMessageBox*) { Save("16-disk-prompt"); })
      .AlwaysAnswer("Please insert disk #3", win::IDOK)
      .AlwaysAnswer("Welcome", win::IDOK)
      .AlwaysAnswer("Notes made", win::IDOK)
      .OnMessageBox("has been successfully installed.", win::IDNO);
  EXPECT_EQ(RunWindows(driver), 0);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
}

TEST_F(Screenshots, DownloadFolderWithoutFileNames) {
  Prepare(Media::download);
  const fs::path ini = C() / "DOWNLOAD" / "MERIDIAN" / "SETUP.INI";
  std::string text = ReadFile(ini);
  const size_t at = text.find("Display Files=YES");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 17, "Display Files=NO");
  WriteFile(ini, text);
  win::SetFontCatalogue(std::make_unique<AllFaces>());
  GuiDriver driver;
  driver.OnDialog(101, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); })
      .OnMessageBox("does not exist", win::IDYES)
      .OnDialog(109, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); })
      .OnMessageBox("requires a default word processor", win::IDYES)
      .AlwaysAnswer("notepad", win::IDOK)
      .AlwaysAnswer("Welcome", win::IDOK)
      .AlwaysAnswer("Notes made", win::IDOK)
      .OnMessageBox("has been successfully installed.", win::IDNO);
  EXPECT_EQ(RunWindows(driver, "", CaptureProgress(110, "17-progress-plain")), 0);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  EXPECT_TRUE(progressSaved_);
}

}  // namespace
}  // namespace qt_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qt_screenshots OUTPUT-DIR\n");
    return 2;
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const fs::path screens = fs::temp_directory_path() /
                           ("tinstall-screenshots-screen-" + std::to_string(::getpid()) + ".json");
  if (!platform || std::string(platform) == "offscreen") {
    // A VGA screen under a 20-pixel caption; the windows themselves have no frame margins,
    // the captions are drawn around them.
    std::ofstream(screens) << "{\"windowFrameMargins\":false,\"screens\":[{\"name\":\"vga\","
                              "\"x\":0,\"y\":0,\"width\":640,\"height\":460,\"logicalDpi\":96,"
                              "\"logicalBaseDpi\":96,\"dpr\":1}]}\n";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
  }
  session::EnsureRuntimeDirectory();  // as tinstall does: no warning from Qt
  QApplication application(argc, argv);
  fs::remove(screens);
  win::qt::PrepareApplication();
  qt_test::gOutput = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(qt_test::gOutput);
  return RUN_ALL_TESTS();
}

// The background window, start-up and the configuration-only sequence, run headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/app/main_window.h"
#include "setup/app/sequence/install_sequence.h"
#include "setup/app/setup_app.h"
#include "setup/config/setup_config.h"
#include "setup/host/session/settings.h"
#include "setup/windows/frontend.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace {

using setup::SetupMainWindow;

// Records the fills of one paint.
class FillRecorder : public win::PaintContext {
 public:
  struct Fill {
    win::Rect rect;
    win::Rgb colour;
  };
  void FillRect(const win::Rect& rect, win::Rgb colour) override {
    fills.push_back({rect, colour});
  }
  // Everything but fills is dropped, and text measures as an empty size, so the recorder sees
  // nothing of lines or text a paint might add.
  void MoveTo(int, int) override {}
  void LineTo(int, int, win::Rgb) override {}
  win::Size GetTextExtent(std::string_view) override { return {}; }
  void TextOutOpaqueClipped(int, int, const win::Rect&, std::string_view, win::Rgb,
                            win::Rgb) override {}
  std::vector<Fill> fills;
};

// The platform's settings with a command line text and program file of the test's choosing,
// over the scratch drives already installed. Restores an empty command line when it goes.
class ProgramSetting {
 public:
  // The settings are in force once the constructor returns, so the object must exist before the
  // window or application under test is created.
  ProgramSetting(const support::ScratchDrives& drives, const std::string& commandLine,
                 const std::string& programFile) {
    Apply(drives, commandLine, programFile);
  }
  ~ProgramSetting() {
    // Starts from the settings in force, not from fresh ones, so the drive map and the diagnostics
    // path survive and only the two strings are emptied.
    session::Settings settings = session::CurrentSettings();
    settings.commandLineText.clear();
    settings.programFile.clear();
    session::ApplySettings(settings);
  }

 private:
  static void Apply(const support::ScratchDrives& drives, const std::string& commandLine,
                    const std::string& programFile) {
    // A fresh object, so whatever is not set below has its default, whatever an earlier test
    // applied. The drive map is the exception: it is read back from the one in force, which is why
    // the scratch drives must be installed first.
    session::Settings settings;
    settings.drives = dos::GetDriveMap();
    settings.commandLineText = commandLine;
    settings.programFile = programFile;
    settings.builtinProgramManager = false;
    settings.diagnosticsFile = (drives.Root() / "diagnostics.log").string();
    session::ApplySettings(settings);
  }
};

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('A', dos::DriveKind::removable);
    drives_.AddDrive('C');
    win::SetAppName("tinstall");
    // The outcome is global to the program and would otherwise carry over from an earlier test;
    // with this reset, a later "terminated" can only come from the run itself.
    setup::SetInstallOutcome(setup::InstallOutcome::notRun);
  }

  // Declared before the session, so the drives are built first and removed last. A test's own
  // ProgramSetting is a local of the test body and goes before both.
  support::ScratchDrives drives_;
  support::HeadlessSession session_;
};

// Paints one window at several sizes and checks the fills. A band is height / 256 + 1 pixels high
// and blue drops by one per band: at height 1000 bands are 4 high, 250 of them fit, and the last
// has blue 255 - 249 = 6.
TEST_F(StartTest, GradientBands) {
  const struct {
    int width, height;
    int bands;  // visible bands
    int bandHeight;
    uint8_t lastBlue;
  } cases[] = {
      {640, 480, 240, 2, 16},   // 480 / 256 + 1 = 2: only the upper half of the bands is seen
      {640, 100, 100, 1, 156},  // one-pixel bands from blue 255 down to 156
      {800, 256, 128, 2, 128}, {800, 255, 255, 1, 1}, {320, 1000, 250, 4, 6}, {100, 1, 1, 1, 255},
  };
  ProgramSetting setting(drives_, "", "C:\\SETUP.EXE");
  SetupMainWindow window("C:");
  ASSERT_TRUE(window.IsWindow());
  for (const auto& c : cases) {
    // The size is written straight into the peer. The offset of 10, 20 shows that painting uses
    // client coordinates, since the fills must still start at 0, 0.
    window.Peer()->rect = {10, 20, 10 + c.width, 20 + c.height};
    FillRecorder paint;
    window.OnPaint(paint);
    // Must stop the test on a mismatch: the check of the last colour calls back(), which needs at
    // least one fill.
    ASSERT_EQ(paint.fills.size(), static_cast<size_t>(c.bands)) << c.height;
    // Carries the bottom of the band before, so each band must start exactly where the last one
    // ended, with no gap or overlap.
    int y = 0;
    for (size_t i = 0; i < paint.fills.size(); ++i) {
      const auto& fill = paint.fills[i];
      EXPECT_EQ(fill.colour, (win::Rgb{0, 0, static_cast<uint8_t>(255 - i)})) << c.height;
      EXPECT_EQ(fill.rect.left, 0);
      EXPECT_EQ(fill.rect.right, c.width);
      EXPECT_EQ(fill.rect.top, y) << c.height << " band " << i;
      EXPECT_LE(fill.rect.bottom, c.height) << c.height << " band " << i;
      // The last band may be cut short by the client's bottom, so its height is left out here; the
      // check after the loop fixes where it ends.
      if (i + 1 < paint.fills.size()) {
        EXPECT_EQ(fill.rect.bottom - fill.rect.top, c.bandHeight);
      }
      y = fill.rect.bottom;
    }
    EXPECT_EQ(y, c.height) << "the client area is covered to its bottom";
    EXPECT_EQ(paint.fills.back().colour.blue, c.lastBlue) << c.height;
  }
  // With no height there is no band at all, not a single empty one.
  window.Peer()->rect = {0, 0, 640, 0};
  FillRecorder empty;
  window.OnPaint(empty);
  EXPECT_TRUE(empty.fills.empty());
  window.DestroyWindow();
}

// The caption is the application name plus " Setup". Section and key match in any case, a missing
// key and a missing file both leave the name empty, and a name of 200 characters is cut to 127.
TEST_F(StartTest, CaptionFromTheSetupDirectory) {
  drives_.WriteFile("A:\\SETUP.INI", "[Setup]\r\nApplication Name=Floppy Book\r\n");
  drives_.WriteFile("C:\\TITLES\\BOOK\\SETUP.INI", "[SETUP]\r\napplication name=Hard Book\r\n");
  drives_.WriteFile("C:\\EMPTY\\SETUP.INI", "[SETUP]\r\nmedia=DISK\r\n");
  drives_.WriteFile("C:\\LONG\\SETUP.INI",
                    "[SETUP]\r\nApplication Name=" + std::string(200, 'n') + "\r\n");
  const struct {
    const char* commandLine;
    const char* passed;
    std::string caption;
  } cases[] = {
      {"", "A:", "Floppy Book Setup"},
      {"", "C:\\TITLES\\BOOK", "Hard Book Setup"},
      {"c:\\titles\\book", "A:", "Hard Book Setup"},  // the command line wins, upper-cased
      {"", "C:\\EMPTY", " Setup"},
      {"", "C:\\NONE", " Setup"},
      {"", "C:\\LONG", std::string(127, 'n') + " Setup"},
  };
  for (const auto& c : cases) {
    ProgramSetting setting(drives_, c.commandLine, "C:\\SETUP.EXE");
    EXPECT_EQ(setup::ChooseSetupDir(c.passed),
              *c.commandLine ? "C:\\TITLES\\BOOK" : std::string(c.passed));
    // The window is given the passed directory, not the chosen one, so the row with a command line
    // also shows that the window makes the same choice itself.
    SetupMainWindow window(c.passed);
    EXPECT_EQ(window.GetWindowText(), c.caption) << c.passed;
    EXPECT_EQ(setup::GetMainWindow(), &window);
    window.DestroyWindow();
  }
  EXPECT_EQ(setup::GetMainWindow(), nullptr);
}

// Runs the program's application object with `sequence` in place of the install sequence.
int RunProgram(const SetupMainWindow::InstallSequence& sequence) {
  // The application lives only for this call, so whatever a test checks after it is seen with the
  // application object already gone.
  setup::SetupApp app(sequence);
  return win::RunApplication(app);
}

TEST_F(StartTest, StartUpPostsTheProgramDirectory) {
  ProgramSetting setting(drives_, "", "A:\\SETUP.EXE");
  std::string passed;
  bool maximised = false;
  EXPECT_EQ(RunProgram([&](SetupMainWindow& window, const std::string& dir) {
              passed = dir;
              // Read before DestroyWindow, while the window still has its peer, and kept in a
              // local for the check after the run.
              maximised = window.Peer()->visible &&
                          window.GetClientRect().right == win::ActiveFrontEnd().DesktopRect().right;
              window.DestroyWindow();
              return win::LRESULT{0};
            }),
            0);
  EXPECT_EQ(passed, "A:");  // the root's backslash is dropped
  EXPECT_TRUE(maximised);
  EXPECT_TRUE(session_.Contains("paint frame")) << "painted before the sequence ran";
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// With no directory to be had from the program file, start-up shows one message and ends before
// the window is painted or the sequence called, yet still returns 0.
TEST_F(StartTest, StartUpWithoutAProgramPath) {
  // A program file on no mapped drive.
  ProgramSetting setting(drives_, "", "");
  bool ran = false;
  EXPECT_EQ(RunProgram([&](SetupMainWindow& window, const std::string&) {
              ran = true;
              window.DestroyWindow();
              return win::LRESULT{0};
            }),
            0);
  EXPECT_FALSE(ran);
  ASSERT_EQ(session_.MessageBoxes().size(), 1u);
  EXPECT_EQ(session_.MessageBoxes()[0].text, "Unable to determine the setup directory.");
  EXPECT_EQ(session_.MessageBoxes()[0].style, win::MB_OK | win::MB_ICONEXCLAMATION);
  EXPECT_FALSE(session_.Contains("paint frame"));
}

// The command line's directory supplies SETUP.INI although the program sits on A:. The comma in
// the group name is refused with a first message, then the termination text follows, with the
// name's ampersand unchanged.
TEST_F(StartTest, ConfigurationOnlySequenceEndsWithTheTerminationText) {
  drives_.WriteFile("C:\\DIST\\SETUP.INI",
                    "[SETUP]\r\nmedia=DISK\r\nexecutable name=BOOK.EXE\r\n"
                    "Application Name=Tom & Jerry\r\nIcon Name #1=Book\r\n"
                    "Group Name=Books, Cartoons\r\n");
  ProgramSetting setting(drives_, "c:\\dist", "A:\\SETUP.EXE");
  EXPECT_EQ(RunProgram(setup::RunInstallSequence), 0);
  const auto& boxes = session_.MessageBoxes();
  // Both boxes are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "The \"Group Name\" item in SETUP.INI cannot contain any comma's, \",\".");
  EXPECT_EQ(boxes[1].text, "Setup has been terminated.\n\nTom & Jerry was not fully installed.");
  EXPECT_EQ(boxes[1].caption, "tinstall");
  EXPECT_EQ(boxes[1].style, win::MB_OK | win::MB_ICONEXCLAMATION);
  EXPECT_EQ(setup::GetInstallOutcome(), setup::InstallOutcome::terminated);
  EXPECT_EQ(setup::GetMainWindow(), nullptr) << "the window object goes with the application";
}

// Nothing in the test destroys the window here, so the run returning at all shows that the program
// closes it when it has no sequence to call.
TEST_F(StartTest, WithoutASequenceTheWindowJustCloses) {
  ProgramSetting setting(drives_, "", "A:\\SETUP.EXE");
  EXPECT_EQ(RunProgram(nullptr), 0);
  EXPECT_TRUE(session_.MessageBoxes().empty());
  EXPECT_FALSE(session_.Aborted());
}

}  // namespace

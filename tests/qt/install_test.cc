// Whole installations of the sample title through the windows, from each media, as a person
// does them: a directory looked up with Browse and then typed, the word processor's path left
// empty, the disks inserted when asked for. The answers are recorded, and the recording,
// replayed headless on a fresh machine, ends the same way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fstream>
#include <sstream>

#include "setup/host/log.h"
#include "setup/windows/qt/qt_frontend.h"
#include "tests/qt/front_end_seam.h"
#include "tests/qt/gui_driver.h"
#include "tests/qt/install_fixture.h"

namespace fs = std::filesystem;

namespace qt_test {
namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Manifest(Media media) {
  std::vector<std::string> paths;
  std::istringstream in(ReadFile(Distributions() / (std::string(MediaName(media)) + ".manifest")));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "STEXT.DAT") paths.push_back(line);  // notices go after use
  return paths;
}

// The questions of a transcript and their answers, without what differs between front-ends
// by nature: where a dialog stands and how big it is, who gave the answer.
std::vector<std::string> Questions(const std::string& transcript) {
  std::vector<std::string> lines;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) {
    for (const char* head : {"dialog ", "close ", "messagebox ", "answer ", "value ", "disk "}) {
      if (line.rfind(head, 0) != 0) continue;
      if (const size_t at = line.find(" at="); at != std::string::npos && line[0] == 'd')
        line.erase(at);
      if (const size_t by = line.find(" by="); by != std::string::npos) line.erase(by);
      lines.push_back(line);
    }
  }
  return lines;
}

int LineOf(QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) return i;
  return -1;
}

// The boxes a person answers, in order; each is checked against what the replay shows.
struct Answer {
  std::string piece;
  int answer;
};

class EachMedia : public GuiInstall, public ::testing::WithParamInterface<Media> {
 protected:
  // A person's whole installation: Browse to look around, then a directory of their own.
  void PlanInstallation(GuiDriver& driver, std::vector<Answer>& answers) {
    const auto box = [&](const std::string& piece, int answer) {
      answers.push_back({piece, answer});
      driver.OnMessageBox(piece, answer);
    };
    box("A required font is unavailable.", win::IDOK);
    driver.OnDialog(101, [](QWidget* dialog) { Click(Button(dialog, 1005)); })
        .OnDialog(104,
                  [](QWidget* dialog) {
                    QListWidget* list = List(dialog, 1121);
                    DoubleClickLine(list, LineOf(list, QStringLiteral("windows")));
                  })
        .When(
            "in c:\\windows",
            [] {
              QWidget* dialog = DialogWidget(104);
              return dialog && Edit(dialog, 1088)->text() == QStringLiteral("c:\\windows");
            },
            [] { Click(Button(DialogWidget(104), 1004)); })
        .OnDialog(101, [](QWidget* dialog) {
          ReplaceText(Edit(dialog, 1001), QStringLiteral("C:\\Library\\Almanac"));
          PressKey(Edit(dialog, 1001), Qt::Key_Return);
        });
    box("does not exist.  Do you want Setup to create it?", win::IDYES);
    driver.OnDialog(109, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); });
    box("requires a default word processor", win::IDYES);
    if (GetParam() == Media::floppy) {
      box("Please insert disk #2 into drive A.", win::IDOK);
      box("Please insert disk #3 into drive A.", win::IDOK);
    }
    // The wait window of the program group is up while the group is made; the Read Me
    // message below comes while it is.
    driver.When(
        "dialog 106 up while the group is made",
        [] { return DialogWidget(106) != nullptr && DialogWidget(106)->isVisible(); }, [] {});
    box("The notepad accessory is not accessable", win::IDOK);
    box("Welcome to the 1995 edition", win::IDOK);
    box("Notes made with an earlier edition are kept.", win::IDOK);
    box("has been successfully installed.", win::IDNO);
  }

  void ExpectInstalledTitle() {
    for (const std::string& path : Manifest(GetParam())) {
      const fs::path installed = Installed(path);
      ASSERT_FALSE(installed.empty()) << path << " is not installed";
      EXPECT_TRUE(ReadFile(installed) == ReadFile(Distributions() / "files" / path))
          << path << " differs";
    }
  }

  void ExpectReplayShowed(const std::vector<Answer>& answers) {
    const auto& boxes = Session().MessageBoxes();
    ASSERT_EQ(boxes.size(), answers.size()) << Session().Transcript();
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_NE(boxes[i].text.find(answers[i].piece), std::string::npos) << boxes[i].text;
      EXPECT_EQ(boxes[i].answer, answers[i].answer) << boxes[i].text;
    }
  }
};

TEST_P(EachMedia, PersonInstallsAndTheRecordingReplays) {
  Prepare(GetParam());
  SetInstallDir("LIBRARY/ALMANAC");
  GuiDriver driver;
  std::vector<Answer> answers;
  PlanInstallation(driver, answers);
  const std::string record = (root_ / "recorded.ini").string();
  const fs::path guiTranscript = root_ / "gui.txt";
  ASSERT_TRUE(platform::OpenTranscript(guiTranscript.string()));
  ASSERT_EQ(RunWindows(driver, record), 0);
  platform::OpenTranscript("");
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  ExpectInstalledTitle();
  const std::vector<std::string> tree = InstalledTree();

  const std::string recorded = ReadFile(record);
  // Browse's double click and its OK are steps of dialog 104; the directory typed is 101's.
  EXPECT_NE(recorded.find("[Dialog 104]\n1121=windows\nDblClick=1121\nPress=1004\n"),
            std::string::npos)
      << recorded;
  EXPECT_NE(recorded.find("[Dialog 101 #2]\n1001=C:\\Library\\Almanac\nPress=1\n"),
            std::string::npos)
      << recorded;

  FreshMachine();
  ASSERT_EQ(RunHeadless(recorded), 0) << Session().Transcript();
  EXPECT_FALSE(Session().Aborted()) << Session().AbortReason();
  ExpectReplayShowed(answers);
  EXPECT_EQ(InstalledTree(), tree);
  ExpectInstalledTitle();
  // The run in the windows left the same record of its questions as the headless one.
  const std::vector<std::string> asked = Questions(ReadFile(guiTranscript));
  EXPECT_GT(asked.size(), answers.size() * 2);
  EXPECT_EQ(asked, Questions(Session().Transcript()));
}

TEST_P(EachMedia, CancelDuringTheTransferEndsSetupAndReplays) {
  Prepare(GetParam());
  GuiDriver driver;
  driver.AlwaysAnswer("A required font", win::IDOK)
      .OnDialog(101, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); })
      .OnMessageBox("does not exist", win::IDYES)
      .OnDialog(109, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); })
      .OnMessageBox("requires a default word processor", win::IDYES)
      .OnMessageBox("Setup has been terminated.", win::IDOK);
  int pumpsInWindow = 0;
  const std::string record = (root_ / "recorded.ini").string();
  ASSERT_EQ(RunWindows(driver, record,
                       [&](win::qt::QtFrontEnd& frontEnd) {
                         win::qt::QtFrontEndTestSeam::SetPumpHook(frontEnd, [&](int) {
                           QWidget* progress = DialogWidget(107);
                           if (progress && ++pumpsInWindow == 5)
                             Click(Button(progress, win::IDCANCEL));
                         });
                       }),
            1);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  const std::vector<std::string> tree = InstalledTree();
  EXPECT_FALSE(tree.empty());
  EXPECT_LT(tree.size(), Manifest(GetParam()).size());

  const std::string recorded = ReadFile(record);
  EXPECT_NE(recorded.find("[Dialog 107]\nCancelAfter=5\n"), std::string::npos) << recorded;
  FreshMachine();
  EXPECT_EQ(RunHeadless(recorded), 1);
  EXPECT_TRUE(Session().Contains("Setup has been terminated.")) << Session().Transcript();
  EXPECT_EQ(InstalledTree(), tree);
}

INSTANTIATE_TEST_SUITE_P(Media, EachMedia,
                         ::testing::Values(Media::floppy, Media::cdrom, Media::download),
                         [](const auto& test) { return std::string(MediaName(test.param)); });

}  // namespace
}  // namespace qt_test

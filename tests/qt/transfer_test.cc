// The progress window during a transfer: a click on Cancel, Esc and Alt+C arrive inside the
// program's own message pump, the Cancel button stays pushed, the bar freezes.
#include <gtest/gtest.h>

#include <QTest>

#include "setup/app/main_window.h"
#include "setup/config/setup_config.h"
#include "setup/transfer/progress_dialog.h"
#include "setup/transfer/transfer_engine.h"
#include "setup/util/util.h"
#include "setup/windows/qt/qt_frontend.h"
#include "tests/qt/front_end_seam.h"
#include "tests/qt/gui_driver.h"
#include "tests/support/scratch_drives.h"

namespace qt_test {
namespace {

constexpr support::Stamp kRelease{0x5A21, 0x0000};

// What a person does during one pump of the transfer.
using PumpAction = std::function<void(QWidget* progress)>;

void CancelClick(QWidget* progress) {
  Click(Button(progress, win::IDCANCEL));
}
void EscapeKey(QWidget* progress) {
  PressKey(progress, Qt::Key_Escape);
}
void AltC(QWidget* progress) {
  PressKey(progress, Qt::Key_C, Qt::AltModifier);
}
// The mouse goes down on Cancel and comes up beside it: no click, but the button has the
// focus now, so Esc reaches it instead of the hidden key catcher.
void PressAndSlideOff(QWidget* progress) {
  QPushButton* cancel = Button(progress, win::IDCANCEL);
  QTest::mousePress(cancel, Qt::LeftButton);
  QTest::mouseRelease(cancel, Qt::LeftButton, {}, QPoint(-5, -5));
}

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.AddDrive('D', dos::DriveKind::cdrom);
    drives_.MakeDir("C:\\BOOK");
    std::string ini = "[SETUP]\r\nApplication Name=Book\r\n[FILES]\r\n";
    for (int i = 1; i <= kFiles; ++i) {
      const std::string n = std::to_string(i);
      ini += "file" + n + "=F" + n + ".TXT\r\ntarget" + n + "=$EXE$\r\n";
      // One copy chunk each: one pump per file.
      drives_.WriteFile("D:\\SETUP\\F" + n + ".TXT", std::string(1000, static_cast<char>('a' + i)),
                        kRelease);
    }
    drives_.WriteFile("D:\\SETUP\\SETUP.INI", ini);
    drives_.WriteFile("D:\\SETUP\\EXE.DAT", "", kRelease);
    drives_.WriteFile("D:\\SETUP\\TITLE.DAT", "", kRelease);
    setup::GetSetupStrings().applicationName = "Book";
    config_.media = "CDROM";
    config_.setupDir = "D:\\SETUP";
    config_.iniPath = "D:\\SETUP\\SETUP.INI";
    config_.plan = setup::LoadInstallPlan(config_.iniPath);
    config_.installType = "FULL";
    config_.installDir = "C:\\BOOK";
    config_.databaseDirName = "DB";
    config_.exeName = "BOOK.EXE";
    config_.titleFile = "BOOK.DBF";
    config_.displayFiles = 1;
  }
  void TearDown() override {
    win::qt::QtFrontEndTestSeam::SetPumpHook(session_.FrontEnd(), nullptr);
    setup::GetSetupStrings() = {};
  }

  static constexpr int kFiles = 6;
  QtSession session_;
  support::ScratchDrives drives_;
  setup::SetupConfig config_;
  int pumpsSeen_ = 0;
};

TEST_F(Transfer, CancelReachesTheProgramInsideItsPump) {
  const struct {
    const char* name;
    std::vector<std::pair<int, PumpAction>> actions;
    bool cancelled;
  } cases[] = {
      {"a click on Cancel", {{3, CancelClick}}, true},
      {"Esc to the key catcher", {{3, EscapeKey}}, true},
      {"Alt+C to the key catcher", {{3, AltC}}, true},
      {"Esc once Cancel has the focus", {{2, PressAndSlideOff}, {3, EscapeKey}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 1; i <= kFiles; ++i)
      std::filesystem::remove(drives_.Host("C:\\BOOK\\F" + std::to_string(i) + ".TXT"));
    config_.transferStatus = 0;
    pumpsSeen_ = 0;
    setup::SetupMainWindow mainWindow(config_.setupDir);
    mainWindow.ShowMaximized();
    config_.transferTotal = kFiles * 1000;
    win::qt::QtFrontEndTestSeam::SetPumpHook(session_.FrontEnd(), [&](int) {
      QWidget* progress = DialogWidget(107);
      if (!progress) return;
      ++pumpsSeen_;
      for (const auto& [pump, action] : c.actions)
        if (pump == pumpsSeen_) action(progress);
    });
    EXPECT_EQ(setup::TransferFiles(config_.setupDir, config_.installDir, config_, mainWindow), 1);
    EXPECT_EQ(config_.transferStatus, c.cancelled ? setup::TRANSFER_CANCELLED : 0);
    // Cancelled in the third file's pump: that copy never takes its name, the rest never
    // start.
    for (int i = 1; i <= kFiles; ++i)
      EXPECT_EQ(dos::Exists("C:\\BOOK\\F" + std::to_string(i) + ".TXT"), !c.cancelled || i <= 2)
          << i;
    EXPECT_EQ(DialogWidget(107), nullptr);
  }
}

// The window alone, told of chunks as a copy loop tells it.
TEST_F(Transfer, LatchedCancelStaysPushedAndTheBarFreezes) {
  setup::SetupMainWindow mainWindow(config_.setupDir);
  mainWindow.ShowMaximized();
  setup::TransferProgressDialog dialog(true, &mainWindow);
  ASSERT_TRUE(dialog.Create());
  dialog.transferTotalCopy = 10000;
  QWidget* progress = session_.FrontEnd().WidgetOf(dialog);
  QPushButton* cancel = Button(progress, win::IDCANCEL);
  QWidget* gauge = session_.FrontEnd().WidgetOf(dialog.gauge);
  win::qt::QtFrontEndTestSeam::SetPumpHook(session_.FrontEnd(), [&](int) {
    if (++pumpsSeen_ == 2) CancelClick(progress);
  });
  const auto report = [&](uint32_t bytes) {
    return win::SendMessage(&dialog, util::WM_TRANSFER_PROGRESS, 0,
                            static_cast<win::LPARAM>(bytes));
  };
  EXPECT_EQ(report(1000), 1);
  EXPECT_FALSE(cancel->isDown());
  EXPECT_EQ(report(1000), 0);
  EXPECT_EQ(dialog.shownPercent, 10);
  // The click is over, yet the button keeps its pushed look: its redrawing is off.
  EXPECT_TRUE(cancel->isDown());
  const QImage frozen = gauge->grab().toImage();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(report(1000), 0);
  EXPECT_TRUE(cancel->isDown());
  EXPECT_EQ(gauge->grab().toImage(), frozen);
  EXPECT_EQ(dialog.gauge.Percent(), 10);
  EXPECT_TRUE(progress->isVisible());
}

TEST_F(Transfer, NamesAndBarMoveWhileTheFilesDo) {
  std::vector<QString> sources;
  std::vector<int> barPixels;
  setup::SetupMainWindow mainWindow(config_.setupDir);
  mainWindow.ShowMaximized();
  config_.transferTotal = kFiles * 1000;
  win::qt::QtFrontEndTestSeam::SetPumpHook(session_.FrontEnd(), [&](int) {
    QWidget* progress = DialogWidget(107);
    if (!progress) return;
    const QImage gauge = Control(progress, 1009)->grab().toImage();
    int blue = 0;
    for (int x = 1; x < gauge.width(); ++x)
      if ((gauge.pixel(x, 1) & 0xFFFFFFu) == 0x0000FFu) ++blue;
    barPixels.push_back(blue);
    for (win::WindowPeer* peer : win::TopLevelPeers())
      if (peer->id == 107) sources.push_back(QString::fromStdString(peer->FindChild(1007)->text));
  });
  EXPECT_EQ(setup::TransferFiles(config_.setupDir, config_.installDir, config_, mainWindow), 1);
  ASSERT_EQ(barPixels.size(), static_cast<size_t>(kFiles));
  // Each pump shows the bar of the chunks before it, growing, and the file being read.
  EXPECT_TRUE(std::is_sorted(barPixels.begin(), barPixels.end()));
  EXPECT_LT(barPixels.front(), barPixels.back());
  EXPECT_EQ(sources.front(), QStringLiteral("D:\\SETUP\\F1.TXT"));
  EXPECT_EQ(sources.back(), QStringLiteral("D:\\SETUP\\F6.TXT"));
}

}  // namespace
}  // namespace qt_test

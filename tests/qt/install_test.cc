// Whole installations of the sample title through the windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "tests/qt/gui_driver.h"
#include "tests/qt/install_fixture.h"
#include "tests/qt/screen_capture.h"

namespace qt_test {
namespace {

class WindowsInstall : public GuiInstall {};

TEST_F(WindowsInstall, SmokeCdrom) {
  Prepare(Media::cdrom);
  GuiDriver driver;
  int shot = 0;
  auto save = [&] {
    CaptureScreen(QSize(640, 480))
        .save(QString("/tmp/shots/%1.png").arg(++shot, 2, 10, QChar('0')));
  };
  driver.OnMessageBox("A required font", win::IDOK)
      .OnDialog(101,
                [&](QWidget* d) {
                  save();
                  Click(Button(d, 1));
                })
      .OnMessageBox("does not exist", win::IDYES)
      .OnDialog(109,
                [&](QWidget* d) {
                  save();
                  Click(Button(d, 1));
                })
      .OnMessageBox("requires a default word processor", win::IDYES)
      .OnMessageBox("notepad", win::IDOK)
      .OnMessageBox("Welcome", win::IDOK)
      .OnMessageBox("Notes made", win::IDOK)
      .OnMessageBox("successfully installed", win::IDNO);
  EXPECT_EQ(RunWindows(driver), 0);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
}

}  // namespace
}  // namespace qt_test

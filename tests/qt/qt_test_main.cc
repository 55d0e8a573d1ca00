// The Qt tests run on the offscreen platform with a 640 x 480 screen, the classic VGA
// desktop, unless the caller chose a platform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "setup/host/session/runtime_dir.h"
#include "setup/windows/qt/qt_frontend.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Read while the application starts, then removed.
  const std::filesystem::path screens =
      std::filesystem::temp_directory_path() /
      ("tinstall-qt-test-screen-" + std::to_string(::getpid()) + ".json");
  if (!platform || std::string(platform) == "offscreen") {
    std::ofstream(screens) << "{\"screens\":[{\"name\":\"vga\",\"x\":0,\"y\":0,\"width\":640,"
                              "\"height\":480,\"logicalDpi\":96,\"logicalBaseDpi\":96,"
                              "\"dpr\":1}]}\n";
    const std::string spec = "offscreen:configfile=" + screens.string();
    setenv("QT_QPA_PLATFORM", spec.c_str(), 1);
  }
  session::EnsureRuntimeDirectory();  // as tinstall does: no warning from Qt
  QApplication application(argc, argv);
  std::filesystem::remove(screens);
  win::qt::PrepareApplication();
  return RUN_ALL_TESTS();
}

// Installs a title from a CD-ROM folder onto a hard-disk folder with the transfer stage,
// headless, as the install sequence would call it. Used by install_bench.sh beside it.
//
//   bench_install_title CDROM-FOLDER HD-FOLDER
//
// The CD-ROM folder is drive D: and holds SETUP.INI in its root; the title goes to C:\BOOK.
// Prints the wall time of the stage in seconds and exits 0 when it ended normally.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "setup/config/setup_config.h"
#include "setup/host/drives/dos.h"
#include "setup/host/win16/profile.h"
#include "setup/transfer/transfer_engine.h"
#include "setup/windows/framework.h"
#include "setup/windows/frontend.h"
#include "setup/windows/headless/headless_frontend.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CDROM-FOLDER HD-FOLDER\n", argv[0]);
    return 2;
  }
  dos::SetDriveMap({dos::DriveSpec{'C', argv[2], dos::DriveKind::fixed, std::nullopt, {}},
                    dos::DriveSpec{'D', argv[1], dos::DriveKind::cdrom, std::nullopt, {}}});

  setup::SetupConfig config;
  config.setupDir = "D:";
  config.iniPath = "D:\\SETUP.INI";
  config.media = "CDROM";
  config.installType = "FULL";
  config.installDir = "C:\\BOOK";
  config.plan = setup::LoadInstallPlan(config.iniPath);
  config.databaseDirName = config.plan.databaseDirName;
  config.exeName = "BOOK.EXE";
  config.titleFile = "BOOK.DBF";
  config.displayFiles = 1;
  std::string text;
  win::GetPrivateProfileString("SETUP", "Application Name", "Book",
                               setup::GetSetupStrings().applicationName, 128, config.iniPath);
  win::GetPrivateProfileString("SETUP", "Disk Space", "0", text, 20, config.iniPath);

  // The windows need a front-end: the headless one, its transcript dropped.
  win::SetFrontEnd(std::make_unique<win::headless::HeadlessFrontEnd>(win::headless::Answers{},
                                                                     [](std::string_view) {}));
  win::FrameWindow mainWindow;
  mainWindow.Create("background");
  config.transferTotal = static_cast<uint32_t>(setup::ParseSize(text));
  const auto start = std::chrono::steady_clock::now();
  const int result = setup::TransferFiles(config.setupDir, config.installDir, config, mainWindow);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", elapsed.count());
  return result == 1 && config.transferStatus == 0 ? 0 : 1;
}

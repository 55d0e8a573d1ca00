/*
 * Puts the input on a scratch CD-ROM as SETUP.INI, runs the install plan loader and the transfer
 * on it, and compares the drives before and after. The order matters: the installation directory
 * is emptied and SETUP.INI written before the first snapshot, and the front end is in place for as
 * long as the owner window exists. The scratch drives outlive each call, so a change outside the
 * installation directory would also carry into later inputs.
 */
#include "file_list_entry.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "fuzz/scratch.h"
#include "setup/config/setup_config.h"
#include "setup/host/drives/dos.h"
#include "setup/transfer/transfer_engine.h"
#include "setup/windows/framework.h"
#include "setup/windows/frontend.h"
#include "setup/windows/headless/headless_frontend.h"

namespace setup::fuzz {

namespace {

namespace fs = std::filesystem;

// Drives C: (the hard disk, with files of the user's beside the installation) and D: (the
// CD-ROM) for the whole run, removed at exit.
struct ScratchDrives : fuzzing::ScratchFolder {
  // The files on C: are there to be noticed if a transfer overwrites or deletes them. Those on D:
  // give file entries something to copy and glue entries pieces to join.
  ScratchDrives() : ScratchFolder("file-list") {
    fs::create_directories(root / "c" / "WINDOWS");
    fs::create_directories(root / "d" / "SETUP");
    Write(root / "c" / "PRECIOUS.DOC", "the user's");
    Write(root / "c" / "WINDOWS" / "WIN.INI", "[windows]\r\n");
    Write(root / "d" / "SETUP" / "A.TXT", "a");
    Write(root / "d" / "SETUP" / "B.HLP", "b");
    Write(root / "d" / "SETUP" / "PART.1", "piece one");
    Write(root / "d" / "SETUP" / "PART.2", "piece two");
    dos::SetDriveMap({{'C', (root / "c").string(), dos::DriveKind::fixed, {}, {}},
                      {'D', (root / "d").string(), dos::DriveKind::cdrom, {}, {}}});
  }
  static void Write(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file on
    // return.
    std::ofstream(path, std::ios::binary) << text;
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of a folder with its bytes, but the installation directory.
std::map<std::string, std::string> Outside(const fs::path& folder, const fs::path& install) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->path() == install) {
      // Without this the iterator would still descend, and the installed files would count as
      // changes.
      it.disable_recursion_pending();
      continue;
    }
    // Folders get a fixed marker, so one created or removed shows in the comparison as well as a
    // file does.
    files[it->path().string()] = it->is_regular_file() ? ReadAll(it->path()) : "<folder>";
  }
  return files;
}

}  // namespace

fuzzing::Verdict FuzzFileList(const uint8_t* data, size_t size) {
  static ScratchDrives drives;
  const fs::path install = drives.root / "c" / "BOOK";
  std::error_code ignored;
  // Starts each input from an empty installation directory, so a result does not depend on what
  // earlier inputs installed.
  fs::remove_all(install, ignored);
  fs::create_directories(install);
  {
    std::FILE* file = std::fopen((drives.root / "d" / "SETUP" / "SETUP.INI").c_str(), "wb");
    if (!file) return "cannot write the scratch SETUP.INI";
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  // Covers both drives, SETUP.INI included, so it has to follow the writing of that file.
  const auto before = Outside(drives.root, install);

  win::SetFrontEnd(std::make_unique<win::headless::HeadlessFrontEnd>(win::headless::Answers{},
                                                                     [](std::string_view) {}));
  // Stays 0 when the plan is refused and the transfer skipped; the comparison of the drives still
  // runs then.
  int result = 0;
  {
    // This scope ends the window's life before the front end is taken away below.
    win::FrameWindow owner;
    owner.Create("background");
    SetupConfig config;
    config.media = "CDROM";
    config.setupDir = "D:\\SETUP";
    config.iniPath = "D:\\SETUP\\SETUP.INI";
    config.installType = "FULL";
    config.installDir = "C:\\BOOK";
    // As the loader leaves them: it stops at a database directory that leads out.
    config.plan = LoadInstallPlan(config.iniPath);
    config.databaseDirName = config.plan.databaseDirName;
    config.exeName = "BOOK.EXE";
    config.titleFile = "BOOK.DBF";
    config.transferTotal = 1000;
    if (!config.plan.databaseDirRefused)
      result = TransferFiles(config.setupDir, config.installDir, config, owner);
    owner.DestroyWindow();
  }
  win::SetFrontEnd(nullptr);

  if (result != 0 && result != 1) return "a result other than 0 or 1";
  // Map equality compares paths and contents, so an added, missing or altered file each breaks it.
  if (Outside(drives.root, install) != before) return "a file outside C:\\BOOK was changed";
  return {};
}

}  // namespace setup::fuzz

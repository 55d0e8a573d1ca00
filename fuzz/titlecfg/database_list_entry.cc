/*
 * Runs the QDEX.DB rewrite twice on a list made of the input bytes and checks the file after each
 * pass. The first pass must leave the title's line last, with no other line of its database and no
 * work files. The second must reproduce the first result byte for byte. The scratch drive stays
 * for the whole run, and only the list is replaced for each input.
 */
#include "database_list_entry.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/scratch.h"
#include "setup/config/setup_config.h"
#include "setup/host/drives/dos.h"
#include "setup/titlecfg/database_list.h"

namespace setup::fuzz {

namespace {

namespace fs = std::filesystem;

// One scratch drive C: for the whole run, removed at exit.
struct ScratchDrive : fuzzing::ScratchFolder {
  // The base class has already made the root, which becomes drive C:, so C:\TITLES is the folder
  // created here.
  ScratchDrive() : ScratchFolder("database-list") {
    fs::create_directories(root / "TITLES");
    dos::SetDriveMap({{'C', root.string(), dos::DriveKind::fixed, {}, {}}});
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

fuzzing::Verdict FuzzDatabaseList(const uint8_t* data, size_t size) {
  static ScratchDrive drive;
  const fs::path list = drive.root / "TITLES" / "QDEX.DB";
  {
    std::FILE* file = std::fopen(list.c_str(), "wb");
    if (!file) return "cannot write the scratch QDEX.DB";
    if (size) std::fwrite(data, 1, size, file);
    // Closing flushes the bytes before the rewrite opens the list.
    std::fclose(file);
  }
  SetupConfig config;
  config.installDir = "C:\\TITLES";
  config.databaseDirName = "BOOK";
  config.databasePath = "C:\\TITLES\\BOOK";
  config.databaseDescription = "Annual Guide";
  // The database path, a space, the description and CR LF, built from the config values above.
  const std::string line = "C:\\TITLES\\BOOK Annual Guide\r\n";

  if (WriteDatabaseConfig("QDEX.DB", config) != 1) return "the rewrite failed";
  const std::string first = ReadAll(list);
  // The size test comes first because the subtraction would wrap on a shorter list.
  if (first.size() < line.size() || first.compare(first.size() - line.size(), line.size(), line))
    return "the list does not end with the title's line";
  // "C:\TITLES" is 9 characters, so "\BOOK " starts 9 into the last line. find gives the first
  // match, so an earlier one yields a smaller offset and is caught.
  if (first.find("\\BOOK ") != first.size() - line.size() + 9)
    return "another line of the title's database stayed";
  for (const auto& entry : fs::directory_iterator(drive.root / "TITLES")) {
    const std::string name = entry.path().filename().string();
    if (name != "QDEX.DB" && name != "startup.cfg" && name != "STARTUP.CFG")
      return "a work file was left: " + name;
  }
  if (WriteDatabaseConfig("QDEX.DB", config) != 1) return "the second rewrite failed";
  if (ReadAll(list) != first) return "a second rewrite changed the list";
  return {};
}

}  // namespace setup::fuzz

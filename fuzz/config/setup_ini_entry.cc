#include "setup_ini_entry.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "setup/config/setup_config.h"
#include "setup/host/drives/dos.h"
#include "setup/windows/frontend.h"
#include "setup/windows/headless/headless_frontend.h"

namespace setup::fuzz {

namespace {

// One scratch drive C: for the whole run, removed at exit.
struct ScratchDrive {
  ScratchDrive() {
    root =
        std::filesystem::temp_directory_path() / ("fuzz-setup-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "DIST");
    dos::SetDriveMap({{'C', root.string(), dos::DriveKind::fixed, {}, {}}});
  }
  ~ScratchDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path root;
};

fuzzing::Verdict Load() {
  SetupConfig config;
  config.setupDir = "C:\\DIST";
  const int result = LoadSetupConfig(config);
  if (result != 0 && result != 1) return "result other than 0 or 1";
  if (config.iniPath != "C:\\DIST\\setup.ini") return "iniPath";
  // Fields the later stages own are never read from the file.
  if (!config.installDir.empty() || !config.databasePath.empty() ||
      !config.installedDatabasePath.empty() || !config.gluePartsA.empty() ||
      !config.categories.empty() || !config.otherExeDirs.empty() || config.transferStatus != 0 ||
      config.updateProgram != 0 || config.isNewInstall != 0)
    return "a field of another stage was set";
  // The buffer cuts bound every stored text.
  const SetupStrings& strings = GetSetupStrings();
  if (strings.applicationName.size() > 127 || config.exeName.size() > 127 ||
      config.databaseDirName.size() > 127 || strings.exeDirText.size() > 255)
    return "a value longer than its buffer";
  for (const FilePair& pair : config.plan.files)
    if (pair.source.size() > 254 || pair.target.size() > 254 || pair.line == 0 ||
        pair.targetLine == 0)
      return "a [FILES] pair longer than its buffer or without its line";
  for (const GlueEntry& entry : config.plan.glue)
    if (entry.line == 0 && (entry.a.present || entry.b.present || entry.target.present))
      return "a [GLUE] entry without its line";
  return {};
}

}  // namespace

fuzzing::Verdict FuzzSetupIni(const uint8_t* data, size_t size) {
  static ScratchDrive drive;
  {
    std::FILE* file = std::fopen((drive.root / "DIST" / "SETUP.INI").c_str(), "wb");
    if (!file) return "cannot write the scratch SETUP.INI";
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  // A fresh front-end per input, so that one input's boxes never count as repeats of another's;
  // its transcript lines are dropped.
  win::SetFrontEnd(std::make_unique<win::headless::HeadlessFrontEnd>(win::headless::Answers{},
                                                                     [](std::string_view) {}));

  fuzzing::Verdict verdict = Load();
  win::SetFrontEnd(nullptr);
  return verdict;
}

}  // namespace setup::fuzz

#include "setup/app/sequence/disk_space.h"

#include <cstdint>

#include "setup/app/main_window.h"
#include "setup/app/sequence/texts.h"
#include "setup/host/profile.h"
#include "setup/host/text.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"

namespace setup {
namespace {

constexpr size_t kNumberBuffer = 20;

// False when the key is absent or empty (the reader stored no character).
bool ReadNumber(const std::string& key, const std::string& iniFile, uint32_t& value) {
  std::string text;
  if (win::GetPrivateProfileString("Setup", key, "", text, kNumberBuffer, iniFile) == 0)
    return false;
  value = static_cast<uint32_t>(ParseSize(text));
  return true;
}

}  // namespace

int CheckDiskSpace(win::Window& owner, SetupConfig& config, const std::string& installDir,
                   const std::string& setupDir) {
  const std::string iniFile = setupDir + "\\setup.ini";
  const unsigned warning = win::MB_OK | win::MB_ICONEXCLAMATION;

  uint32_t required = 0;
  if (!ReadNumber("Required Space", iniFile, required)) {
    ShowMessage(&owner, res::LoadString(63), warning);
    return 0;
  }
  config.transferTotal = required;

  const char drive = installDir.empty() ? '\0' : installDir[0];
  const uint32_t free = util::DriveFreeBytes(drive);
  GetInstallReport().space = {true, required, free, drive};
  // A negative figure is a very large unsigned one, but free space saturates at 0xFFFFFFFF,
  // so on a big disk it would pass: a negative requirement is never met.
  if (required > free || static_cast<int32_t>(required) < 0) {
    ShowMessage(&owner,
                FillText(res::LoadString(64),
                         {GetSetupStrings().applicationName, util::FormatMegabytes(free),
                          std::string(1, drive), util::FormatMegabytes(required)}),
                warning);
    return 0;
  }

  uint32_t total = 0;
  if (!ReadNumber("Disk Space", iniFile, total)) {
    ShowMessage(&owner, res::LoadString(63), warning);
    return 0;
  }
  const auto add = [&total](int32_t size) { total += static_cast<uint32_t>(size); };
  if (text::EqualNoCase(config.media, "DISK") || text::EqualNoCase(config.media, "CDROM")) {
    add(config.exeZFilesSize);
    add(config.dbZFilesSize);
  }
  add(config.exeGlueFilesSize);
  add(config.exeGlueFilesSize);
  add(config.dbGlueFilesSize);
  add(config.dbGlueFilesSize);
  config.transferTotal = total;
  return 1;
}

}  // namespace setup

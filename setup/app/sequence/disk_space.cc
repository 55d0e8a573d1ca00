/*
 * Decides whether the transfer may begin and leaves the gauge's byte total in the configuration.
 * The two figures of the plan serve different ends: the required space is only compared with the
 * free space, while the disk space is the base of the total.
 */
#include "setup/app/sequence/disk_space.h"

#include <cstdint>

#include "setup/app/main_window.h"
#include "setup/app/sequence/texts.h"
#include "setup/host/text.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"

namespace setup {
int CheckDiskSpace(win::Window& owner, SetupConfig& config, const std::string& installDir,
                   [[maybe_unused]] const std::string& setupDir) {
  const unsigned warning = win::MB_OK | win::MB_ICONEXCLAMATION;
  const InstallPlan& plan = config.plan;

  if (!plan.requiredSpace.present) {
    ShowMessage(&owner, res::LoadString(63), warning);
    return 0;
  }
  const uint32_t required = static_cast<uint32_t>(plan.requiredSpace.value);
  // Provisional: a refusal below leaves this value in place, and only a passed check replaces it
  // at the end.
  config.transferTotal = required;

  const char drive = installDir.empty() ? '\0' : installDir[0];
  const uint32_t free = util::DriveFreeBytes(drive);
  // Recorded before the comparison, so the report holds the figures even when the space is
  // refused.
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

  if (!plan.diskSpace.present) {
    ShowMessage(&owner, res::LoadString(63), warning);
    return 0;
  }
  uint32_t total = static_cast<uint32_t>(plan.diskSpace.value);
  const auto add = [&total](int32_t size) { total += static_cast<uint32_t>(size); };
  // The archives count only for these two media. With a disk space of 1000000, archives of 300000
  // and 200000 and glue of 10000 and 5000, the total is 1530000 here and 1030000 for other media,
  // each glue size being added twice.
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

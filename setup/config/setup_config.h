// What SETUP.INI says, held for one run (SetupConfig) and for the process (SetupStrings).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/config/install_plan.h"

namespace setup {

using StringList = std::vector<std::string>;

// One record per run of the install sequence; filled by LoadSetupConfig, completed by the
// stages and handed to each by reference. Fields in their declared order.
struct SetupConfig {
  std::string installType;  // "full" by default, upper-cased; "DATABASE" = database only
  std::string media;        // "DISK", "CDROM", "COMPUSERVE"
  std::string defaultDirName;
  std::string databaseDirName;
  std::string installDir;
  std::string databasePath;
  std::string iniPath;
  std::string setupDir;
  std::string exeName;
  std::string oldExeName;
  std::string catFileName;
  std::string titleFile;
  std::string readMeFile;
  std::string readMeIcon;
  std::string databaseDescription;
  std::string helpFile;
  std::string installedDatabasePath;
  StringList categories;
  StringList otherExes;
  StringList otherExeDirs;
  StringList gluePartsA;
  StringList gluePartsB;
  StringList glueTargets;
  StringList excludeFiles;
  int16_t displayFiles = 0;
  int16_t updateProgram = 0;
  int16_t updateDatabase = 0;
  int16_t deleteUsedFiles = 0;
  int16_t isNewInstall = 0;
  int16_t showReadMe = 0;
  int16_t transferStatus = 0;  // 5 once the user has cancelled a transfer
  // Bytes the transfer will move: set by the disk-space check, lowered by the transfer
  // engine for groups it skips, read by the progress window.
  uint32_t transferTotal = 0;
  int16_t findAllExes = 0;
  int16_t passDatabasePath = 0;
  int16_t helpContextId = 0;
  int32_t exeFilesSize = 0;
  int32_t exeGlueFilesSize = 0;
  int32_t exeZFilesSize = 0;
  int32_t dbFilesSize = 0;
  int32_t dbGlueFilesSize = 0;
  int32_t dbZFilesSize = 0;
  // SETUP.INI's lists, read by the loader; the transfer, the glue and the disk-space check
  // work from it.
  InstallPlan plan;
};

constexpr int16_t TRANSFER_CANCELLED = 5;

// The default an optional SETUP.INI key is read with; a value equal to it (in any case)
// counts as absent.
constexpr char kNullValue[] = "$NULL$";

// The process-wide texts: written only by LoadSetupConfig, read directly by the dialogs, the
// final messages and the Program Manager client.
struct SetupStrings {
  std::string applicationName;
  std::string groupName;
  std::string iconName;
  std::string groupFileName;
  std::string wpIniFileName;
  std::string wpNameGroup, wpNameItem;
  std::string wpPathGroup, wpPathItem;
  std::string wpDefaultGroup, wpDefaultItem;
  std::string wpCountGroup, wpCountItem;
  std::string exeDirText, exeDir2Text;
  std::string exeOldDirText, exeOldDir2Text;
  std::string exeDbDirText, exeDbDir2Text;
  std::string exeExcludeDirText, exeExcludeDir2Text;
};

// The one accessor of the process-wide record.
SetupStrings& GetSetupStrings();

// A size value of SETUP.INI: leading blanks and tabs, an optional sign, decimal digits up to
// the first non-digit; no digits give 0. Values beyond the signed 32-bit range saturate.
int32_t ParseSize(const std::string& text);

// Fills `config` (whose setupDir is set) and SetupStrings from setupDir\setup.ini. Returns 1
// when every check passed, 0 otherwise (some failures have shown their own message box).
int LoadSetupConfig(SetupConfig& config);

// Why the last LoadSetupConfig failed where setup shows no message of its own (a required key
// missing), as written to the transcript; "" after any other outcome. The user sees only the
// termination message, with an empty title name when "Application Name" is the one missing.
// Process-wide like SetupStrings; each LoadSetupConfig clears it first.
std::string& LoadFailureReason();

}  // namespace setup

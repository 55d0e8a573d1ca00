// The SETUP.INI loader.
//
// Works strictly in the order below and stops at the first failure; whatever was stored before
// a failure stays stored, so the termination message can name the application when its name
// was read. Optional keys are read with a sentinel as default and compared with it afterwards,
// which makes a value equal to the sentinel count as absence.
#include "setup/config/setup_config.h"

#include <cstdint>
#include <limits>

#include "setup/host/log.h"
#include "setup/host/text.h"
#include "setup/host/win16/profile.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {

SetupStrings& GetSetupStrings() {
  static SetupStrings strings;
  return strings;
}

namespace {

constexpr const char* kNull = kNullValue;
constexpr const char* kRequired = "NULL";

// Buffer sizes (characters kept plus the terminating zero) of the three reader groups.
constexpr size_t kShortBuffer = 128;  // other [SETUP], [QVBOOK] and [DIRECTORIES] keys
constexpr size_t kLongBuffer = 256;   // [OPTIONS] and [TEXT]

class IniReader {
 public:
  explicit IniReader(const std::string& path) : path_(path) {}

  std::string Read(const char* section, const std::string& key, const char* defaultValue,
                   size_t bufferSize) const {
    std::string value;
    win::GetPrivateProfileString(section, key, defaultValue, value, bufferSize, path_);
    return value;
  }

  // A flag is set only by the whole value YES, in any case.
  int16_t Flag(const char* section, const char* key, const char* defaultValue) const {
    return text::EqualNoCase(Read(section, key, defaultValue, kLongBuffer), "YES") ? 1 : 0;
  }

  int16_t Integer(const char* section, const char* key) const {
    return static_cast<int16_t>(win::GetPrivateProfileInt(section, key, 0, path_));
  }

  // prefix1, prefix2 ... up to the first key that is absent or holds the sentinel.
  void ReadList(const char* section, const std::string& prefix, StringList& list) const {
    for (unsigned number = 1;; ++number) {
      std::string value = Read(section, prefix + std::to_string(number), kNull, kShortBuffer);
      if (text::EqualNoCase(value, kNull)) return;
      list.push_back(std::move(value));
    }
  }

 private:
  std::string path_;
};

bool IsNull(const std::string& value) {
  return text::EqualNoCase(value, kNull);
}

}  // namespace

std::string& LoadFailureReason() {
  static std::string reason;
  return reason;
}

namespace {

// A failure that has no message box of its own is said where support will look for it.
int FailSilently(const char* key) {
  LoadFailureReason() = std::string("SETUP.INI has no [SETUP] \"") + key +
                        "\": setup ends without a message of its own";
  platform::TranscriptLine(LoadFailureReason());
  return 0;
}

}  // namespace

int32_t ParseSize(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate the magnitude in 64 bits and saturate, so that an absurd size stays absurd
  // instead of wrapping round to a small or negative one.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return static_cast<int32_t>(magnitude < kLimit ? magnitude : kLimit - 1);
}

int LoadSetupConfig(SetupConfig& config) {
  SetupStrings& strings = GetSetupStrings();
  strings = SetupStrings{};
  LoadFailureReason().clear();

  // 1. The file itself.
  config.iniPath = config.setupDir;
  config.iniPath +=
      !config.setupDir.empty() && config.setupDir.back() == '\\' ? "setup.ini" : "\\setup.ini";
  const IniReader ini(config.iniPath);

  // 2. Sizes of the file groups, with the rest of the lists.
  config.plan = LoadInstallPlan(config.iniPath);
  config.exeFilesSize = config.plan.exeFilesSize.value;
  config.exeGlueFilesSize = config.plan.exeGlueFilesSize.value;
  config.exeZFilesSize = config.plan.exeZFilesSize.value;
  config.dbFilesSize = config.plan.dbFilesSize.value;
  config.dbGlueFilesSize = config.plan.dbGlueFilesSize.value;
  config.dbZFilesSize = config.plan.dbZFilesSize.value;

  // 3-9. What is installed, from where.
  config.installType = text::UpperAscii(ini.Read("SETUP", "type", "full", kShortBuffer));

  std::string value = ini.Read("SETUP", "media", kRequired, kShortBuffer);
  if (value == kRequired) return FailSilently("media");
  config.media = text::UpperAscii(value);

  value = ini.Read("SETUP", "executable name", kRequired, kShortBuffer);
  if (value == kRequired) return FailSilently("executable name");
  config.exeName = text::UpperAscii(value);

  value = ini.Read("SETUP", "old executable name", kNull, kShortBuffer);
  config.oldExeName = IsNull(value) ? config.exeName : text::UpperAscii(value);

  config.otherExes.clear();
  ini.ReadList("SETUP", "other exe #", config.otherExes);
  config.excludeFiles.clear();
  ini.ReadList("SETUP", "exclude file ", config.excludeFiles);

  value = ini.Read("SETUP", "title file", kRequired, kShortBuffer);
  config.titleFile = value == kRequired ? std::string() : value;

  // 10-13. The names Program Manager shows; missing ones are left to the termination message.
  value = config.plan.applicationName.value_or(kNull);
  if (IsNull(value)) return FailSilently("Application Name");
  strings.applicationName = value;

  value = ini.Read("SETUP", "Icon Name #1", kNull, kShortBuffer);
  if (IsNull(value)) return FailSilently("Icon Name #1");
  strings.iconName = value;

  value = ini.Read("SETUP", "Group Name", kNull, kShortBuffer);
  if (IsNull(value)) return FailSilently("Group Name");
  // Program Manager's command syntax separates arguments with commas.
  if (value.find(',') != std::string::npos) {
    win::ShowOk("The \"Group Name\" item in SETUP.INI cannot contain any comma's, \",\".");
    return 0;
  }
  strings.groupName = value;

  value = ini.Read("SETUP", "Group File Name", kNull, kShortBuffer);
  if (IsNull(value)) return FailSilently("Group File Name");
  strings.groupFileName = value;

  // 14-18. Help, categories, database description, word-processor profile.
  value = ini.Read("SETUP", "Help File", kNull, kShortBuffer);
  config.helpFile = IsNull(value) ? std::string() : value;

  config.helpContextId = ini.Integer("SETUP", "License Id");

  value = ini.Read("QVBOOK", "CAT file name", kNull, kShortBuffer);
  config.catFileName = value == kNull ? std::string() : value;

  value = ini.Read("QVBOOK", "DB description #1", kNull, kShortBuffer);
  config.databaseDescription = IsNull(value) ? std::string() : value;

  value = ini.Read("QVBOOK", "INI file name", kNull, kShortBuffer);
  strings.wpIniFileName = IsNull(value) ? std::string() : value;

  // 19. The word-processor keys; which are needed depends on the ones before them.
  const auto wpKey = [&](const char* key, std::string& field) {
    std::string text = ini.Read("QVBOOK", key, kNull, kShortBuffer);
    if (IsNull(text)) {
      field.clear();
      return false;
    }
    field = std::move(text);
    return true;
  };
  const bool haveWpIni = !strings.wpIniFileName.empty();
  if (!wpKey("WP name group", strings.wpNameGroup) && haveWpIni) {
    win::ShowOk(
        "A \"WP name group\" is needed if an \"INI file name\" item is listed in SETUP.INI.");
    return 0;
  }
  wpKey("WP name item", strings.wpNameItem);
  if (!wpKey("WP path group", strings.wpPathGroup) && haveWpIni) {
    win::ShowOk(
        "A \"WP path group\" is needed if an \"INI file name\" item is listed in SETUP.INI.");
    return 0;
  }
  wpKey("WP path item", strings.wpPathItem);
  if (!wpKey("WP default group", strings.wpDefaultGroup) && haveWpIni) {
    win::ShowOk(
        "A \"WP default group\" is needed if an \"INI file name\" item is listed in SETUP.INI.");
    return 0;
  }
  if (!wpKey("WP default item", strings.wpDefaultItem) && haveWpIni) {
    win::ShowOk(
        "A \"WP default item\" is needed if an \"INI file name\" item is listed in SETUP.INI.");
    return 0;
  }
  wpKey("WP count group", strings.wpCountGroup);
  if (!wpKey("WP count item", strings.wpCountItem) && haveWpIni && !strings.wpCountGroup.empty()) {
    win::ShowOk("A \"WP count item\" is needed if a \"WP count group\" is listed in SETUP.INI.");
    return 0;
  }

  // 20-21. Directory names.
  config.defaultDirName = text::UpperAscii(ini.Read("DIRECTORIES", "EXE", "HOME", kShortBuffer));
  config.databaseDirName = config.plan.databaseDirName;
  if (config.plan.databaseDirRefused) {
    win::ShowOk(config.plan.databaseDirRefused->text.c_str());
    return 0;
  }

  // 22-25. Options.
  config.displayFiles = ini.Flag("OPTIONS", "Display Files", "YES");
  // Files on a CD-ROM cannot be deleted.
  config.deleteUsedFiles =
      ini.Flag("OPTIONS", "delete used files", "NO") && config.media != "CDROM" ? 1 : 0;
  config.showReadMe = ini.Flag("OPTIONS", "ReadMe", "NO");
  if (config.showReadMe) {
    value = ini.Read("OPTIONS", "ReadMe Filename", "$$_no_filename", kLongBuffer);
    if (text::EqualNoCase(value, "$$_no_filename") || !util::IsValidFileName(value)) {
      win::ShowOk("A ReadMe Filename item is needed when the ReadMe item is answered YES.");
      return 0;
    }
    config.readMeFile = value;
    value = ini.Read("OPTIONS", "ReadMe Icon", "$$_no_icon", kLongBuffer);
    if (!text::EqualNoCase(value, "$$_no_icon") && util::IsValidFileName(value))
      config.readMeIcon = value;
  }
  config.findAllExes = ini.Flag("OPTIONS", "Find all EXE's", "NO");
  config.passDatabasePath = ini.Integer("OPTIONS", "/D");

  // 26. The paragraphs of the installation-directory dialog.
  struct TextKey {
    const char* key;
    std::string SetupStrings::*field;
    const char* message;
  };
  static const TextKey kTextKeys[] = {
      {"Exe Dir", &SetupStrings::exeDirText, "An \"Exe Dir\" item is needed under [TEXT]."},
      {"Exe Dir2", &SetupStrings::exeDir2Text, "An \"Exe Dir2\" item is needed under [TEXT]."},
      {"Exe Old Dir", &SetupStrings::exeOldDirText,
       "An \"Exe Old Dir\" item is needed under [TEXT]."},
      {"Exe Old Dir2", &SetupStrings::exeOldDir2Text,
       "An \"Exe Old Dir2\" item is needed under [TEXT]."},
      {"Exe Db Dir", &SetupStrings::exeDbDirText, "An \"Exe Db Dir\" item is needed under [TEXT]."},
      {"Exe Db Dir2", &SetupStrings::exeDbDir2Text,
       "An \"Exe Db Dir2\" item is needed under [TEXT]."},
      {"Exe Exclude Dir", &SetupStrings::exeExcludeDirText,
       "An \"Exe Exclude Dir\" item is needed under [TEXT]."},
      {"Exe Exclude Dir2", &SetupStrings::exeExcludeDir2Text,
       "An \"Exe Exclude Dir2\" item is needed under [TEXT]."},
  };
  for (const TextKey& text : kTextKeys) {
    const bool excludeKey = text.field == &SetupStrings::exeExcludeDirText ||
                            text.field == &SetupStrings::exeExcludeDir2Text;
    if (excludeKey && config.excludeFiles.empty()) continue;
    value = ini.Read("TEXT", text.key, kNull, kLongBuffer);
    if (IsNull(value)) {
      win::ShowOk(text.message);
      return 0;
    }
    strings.*text.field = value;
  }
  return 1;
}

}  // namespace setup

/*
 * Holds an installed title against its record and words each difference as one line of text.
 * VerifyInstallation passes one Verification through the checks of files, directories, profile
 * keys, database lines and Program Manager in turn; they add to `checked` and `lines` and keep
 * what a repair needs as vector entries or a flag. The kept file, value and database entries are
 * pointers into the record, so the record has to outlive the result. RunVerifyCommand finds the
 * title, prints the lines and makes the exit code from whether there are any.
 */
#include "setup/app/verify/verify.h"

#include <cstdio>

#include "setup/app/run_command.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/drives/file_identity.h"
#include "setup/host/text.h"
#include "setup/host/win16/profile.h"
#include "setup/util/util.h"

namespace setup {
namespace {

namespace record = session::record;
using platform::codepage::ShownName;

// Whether the database list holds the line, whatever its line end.
bool ListHoldsLine(const std::string& bytes, const std::string& line) {
  // The last line may lack its LF; the end of the bytes then closes it. With "A\r\nB" and the line
  // "B", the first round compares "A" and moves start to 3, the second compares "B" and returns
  // true.
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string bare = bytes.substr(start, end - start);
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    if (bare == line) return true;
    start = end + 1;
  }
  return false;
}

std::string Quoted(const std::string& value) {
  return "\"" + ShownName(value) + "\"";
}

// A file gets one line at most: the first test to fail, in the order presence, readability, size,
// digest, names the difference. A file that cannot be read counts as changed, not as missing.
void CheckFiles(const record::Record& r, Verification& v) {
  for (const record::FileEntry& file : r.files) {
    ++v.checked;
    const std::string shown = ShownName(file.path);
    if (!util::FileExists(file.path)) {
      v.missingFiles.push_back(&file);
      v.lines.push_back(shown + ": missing");
      continue;
    }
    uint64_t size = 0;
    const auto digest = record::FileDigest(file.path, size);
    if (!digest) {
      v.changedFiles.push_back(&file);
      v.lines.push_back(shown + ": cannot be read");
    } else if (size != file.size) {
      v.changedFiles.push_back(&file);
      v.lines.push_back(shown + ": changed (" + std::to_string(size) + " bytes, " +
                        std::to_string(file.size) + " when installed)");
    } else if (*digest != file.sha256) {
      v.changedFiles.push_back(&file);
      v.lines.push_back(shown + ": changed (other bytes of the installed size)");
    }
  }
  // A killed run's file: what it holds was never known whole.
  for (const record::FileEntry& file : r.partial) {
    // Only a line is added, no pointer in missingFiles or changedFiles, so a caller working from
    // the vectors does not see these files.
    ++v.checked;
    v.lines.push_back(ShownName(file.path) + ": was being written when the installation stopped");
  }
}

void CheckDirectories(const record::Record& r, Verification& v) {
  for (const std::string& dir : r.directories) {
    ++v.checked;
    if (util::DirExists(dir)) continue;
    v.missingDirectories.push_back(dir);
    v.lines.push_back(ShownName(dir) + ": directory missing");
  }
}

void CheckProfiles(const record::Record& r, Verification& v) {
  const auto at = [](const std::string& file, const std::string& section, const std::string& key) {
    return ShownName(file) + " [" + ShownName(section) + "] " + ShownName(key);
  };
  for (const record::ValueEntry& value : r.values) {
    ++v.checked;
    std::string now;
    // Passed as the default, it comes back for a key that is not there, while a key with an empty
    // value gives "" and is compared like other values.
    constexpr const char* kAbsent = "\x01";  // no profile value holds it
    win::GetPrivateProfileString(value.section, value.key, kAbsent, now, 4096, value.file);
    if (now == kAbsent) {
      v.values.push_back(&value);
      v.lines.push_back(at(value.file, value.section, value.key) + ": missing");
    } else if (now != value.value) {
      v.values.push_back(&value);
      v.lines.push_back(at(value.file, value.section, value.key) + ": " + Quoted(now) + ", " +
                        Quoted(value.value) + " when installed");
    }
  }
  // Records of earlier versions name the keys without their values: only their presence
  // can be told.
  for (const record::ProfileEntry& key : r.profiles) {
    // A key recorded with its value was compared above; taking it again would count it twice and
    // tell its absence twice. File, section and key must all match, case aside.
    bool valued = false;
    for (const record::ValueEntry& value : r.values)
      valued = valued || (text::EqualNoCase(value.file, key.file) &&
                          text::EqualNoCase(value.section, key.section) &&
                          text::EqualNoCase(value.key, key.key));
    if (valued) continue;
    ++v.checked;
    std::string now;
    win::GetPrivateProfileString(key.section, key.key, "\x01", now, 4096, key.file);
    if (now == "\x01") v.lines.push_back(at(key.file, key.section, key.key) + ": missing");
  }
}

void CheckDatabaseLines(const record::Record& r, Verification& v) {
  for (const record::DatabaseEntry& entry : r.databases) {
    ++v.checked;
    std::string bytes;
    // A file that cannot be read counts as one without the line, so each line recorded for it is
    // told as missing.
    if (dos::ReadWholeFile(entry.file, bytes) && ListHoldsLine(bytes, entry.line)) continue;
    v.databaseLines.push_back(&entry);
    v.lines.push_back(ShownName(entry.file) + ": the line " + Quoted(entry.line) + " is missing");
  }
}

void CheckProgramManager(const record::Record& r, Verification& v) {
  for (const record::GroupEntry& entry : r.groups) {
    ++v.checked;
    // A missing group is one difference: its items are then neither counted nor told one by one.
    const auto group = FindProgramGroup(entry.name);
    if (!group) {
      v.programGroup = true;
      v.lines.push_back("Program Manager group " + Quoted(entry.name) + ": missing");
      continue;
    }
    for (const record::ItemEntry& item : r.items) {
      if (!text::EqualNoCase(item.group, entry.name)) continue;
      ++v.checked;
      bool found = false;
      for (const desktop::GroupItem& each : group->items)
        found = found || text::EqualNoCase(each.name, item.item);
      if (found) continue;
      v.programGroup = true;
      v.lines.push_back("Program Manager item " + Quoted(item.item) + " of group " +
                        Quoted(entry.name) + ": missing");
    }
  }
  // Menu entries share the flag with groups and items: it tells that something is missing there,
  // not what.
  for (const std::string& menu : r.menus) {
    ++v.checked;
    if (dos::IsRegularFile(menu)) continue;
    v.programGroup = true;
    v.lines.push_back("menu entry " + ShownName(menu) + ": missing");
  }
}

}  // namespace

Verification VerifyInstallation(const record::Record& record) {
  Verification v;
  // An unfinished installation is a difference of its own, so the exit code is 1 even when every
  // entry matches. It does not add to `checked`.
  if (!record.complete)
    v.lines.push_back("the installation did not finish: run setup again to complete it");
  CheckFiles(record, v);
  CheckDirectories(record, v);
  CheckProfiles(record, v);
  CheckDatabaseLines(record, v);
  CheckProgramManager(record, v);
  return v;
}

int RunVerifyCommand(const std::string& name) {
  InstalledTitle title;
  std::string error;
  if (!FindInstalledTitle(name, title, error)) {
    std::fprintf(stderr, "tinstall: %s\n", ShownName(error).c_str());
    return 2;
  }
  const Verification v = VerifyInstallation(title.record);
  const std::string shown =
      ShownName(title.record.title) + " in " + ShownName(title.record.directory);
  // The differences go to standard output and the closing count to standard error, so a redirected
  // listing holds the differences alone.
  for (const std::string& line : v.lines) std::printf("%s\n", line.c_str());
  if (v.lines.empty()) {
    std::printf("%s: no differences from its record (%zu entries checked)\n", shown.c_str(),
                v.checked);
    return 0;
  }
  std::fprintf(stderr,
               "tinstall: %s: %zu difference%s from its record; tinstall --repair puts back "
               "what is missing or damaged\n",
               shown.c_str(), v.lines.size(), v.lines.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace setup

#include "setup/app/uninstall/uninstall.h"

#include <algorithm>
#include <memory>

#include "setup/host/dos.h"
#include "setup/host/profile.h"
#include "setup/host/profile_text.h"
#include "setup/host/text.h"
#include "setup/host/wine_prefix.h"
#include "setup/progman/progman_remove.h"
#include "setup/util/util.h"

namespace setup {
namespace {

namespace record = platform::record;

std::string StripSlash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
  if (!in) return false;
  char buffer[8192];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  const bool failed = in->failed();
  in->close();
  return !failed;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::unique_ptr<lh::Stream> out = dos::Open(path, dos::OpenMode::writeTruncate);
  if (!out) return false;
  const bool written = out->write(bytes.data(), bytes.size()) == bytes.size();
  return out->close() && written;
}

bool DeleteWritten(const std::string& path) {
  uint8_t attributes = 0;
  if (dos::GetAttributes(path, attributes) && (attributes & dos::ATTR_READONLY) != 0)
    dos::SetAttributes(path, static_cast<uint8_t>(attributes & ~dos::ATTR_READONLY));
  return dos::DeleteFile(path);
}

// The database list without the title's line; a list the installation made and that holds
// nothing else goes.
bool RemoveDatabaseLine(const record::DatabaseEntry& entry) {
  std::string bytes;
  if (!dos::Exists(entry.file)) return true;
  if (!ReadWhole(entry.file, bytes)) return false;
  std::string kept;
  bool found = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    std::string line = bytes.substr(start, end - start);
    std::string bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
    if (bare == entry.line)
      found = true;
    else
      kept += line;
    start = end;
  }
  // A list made for the title goes when nothing else is in it, also when a killed run left
  // it without the line.
  if (kept.empty() && entry.created) return DeleteWritten(entry.file);
  return !found || WriteWhole(entry.file, kept);
}

// A profile file the installation made and that holds no setting any more (Program
// Manager leaves "Order=" when its last group goes).
void RemoveEmptyProfile(const std::string& file) {
  std::string bytes;
  if (!ReadWhole(file, bytes)) return;
  for (const auto& line : win::profile::ParseLines(bytes))
    if ((line.kind == win::profile::Line::Kind::key && !line.value.empty()) ||
        line.kind == win::profile::Line::Kind::other)
      return;
  dos::DeleteFile(file);
}

// A group the removal keeps for another title's items passes to that title's record, with
// Program Manager's profile if the removed installation made it, so that the last removal
// takes them back.
void HandOverGroup(const InstalledTitle& removed, const std::string& group) {
  for (record::Listed& listed : record::ListRecords()) {
    if (!listed.record || text::EqualNoCase(listed.path, removed.recordPath)) continue;
    record::Record& other = *listed.record;
    const bool hasItems = std::any_of(other.items.begin(), other.items.end(), [&](const auto& i) {
      return text::EqualNoCase(i.group, group);
    });
    if (!hasItems) continue;
    for (record::GroupEntry& g : other.groups)
      if (text::EqualNoCase(g.name, group)) g.created = true;
    for (const std::string& file : removed.record.profileFiles)
      if (text::EqualNoCase(util::FileNamePart(file), "PROGMAN.INI") &&
          std::none_of(other.profileFiles.begin(), other.profileFiles.end(),
                       [&](const std::string& f) { return text::EqualNoCase(f, file); }))
        other.profileFiles.push_back(file);
    record::WriteRecord(listed.path, other);
    return;
  }
}

}  // namespace

bool FindInstalledTitle(const std::string& name, InstalledTitle& found, std::string& error) {
  const std::string wanted = StripSlash(name);
  std::string unreadable;
  for (record::Listed& listed : record::ListRecords()) {
    if (!listed.record) {
      unreadable += "\n  " + listed.path + ": " + listed.error;
      continue;
    }
    if (text::EqualNoCase(listed.record->title, wanted) ||
        text::EqualNoCase(StripSlash(listed.record->directory), wanted)) {
      found.recordPath = listed.path;
      found.record = std::move(*listed.record);
      return true;
    }
  }
  error = "no installed title is named \"" + name + "\" (tinstall --list shows them)";
  if (!unreadable.empty())
    error += "; these records cannot be read, and nothing was done with them:" + unreadable;
  return false;
}

size_t RemovalSteps(const record::Record& r) {
  return r.items.size() + r.groups.size() + r.files.size() + r.partial.size() + r.databases.size() +
         r.profiles.size() + r.directories.size() + 1;
}

RemovalReport RemoveInstallation(const InstalledTitle& title, const std::function<bool()>& step) {
  const record::Record& r = title.record;
  RemovalReport report;
  const auto next = [&] {
    if (!step()) report.stopped = true;
    return !report.stopped;
  };

  // Program Manager first: its items point at the files that go next.
  for (const record::GroupEntry& group : r.groups) {
    std::vector<std::string> items;
    for (const record::ItemEntry& item : r.items)
      if (text::EqualNoCase(item.group, group.name)) items.push_back(item.item);
    const ProgmanRemoval removal = ProgmanRemoveItems(group.name, items, group.created);
    report.groupKept = report.groupKept || removal.groupKept;
    if (group.created && removal.groupKept) HandOverGroup(title, group.name);
    for (size_t i = 0; i < items.size(); ++i)
      if (!next()) return report;
    if (!next()) return report;
  }

  for (const record::FileEntry& file : r.files) {
    uint64_t size = 0;
    const auto digest = record::FileDigest(file.path, size);
    if (!dos::Exists(file.path)) {
      // gone already
    } else if (!digest || *digest != file.sha256 || size != file.size) {
      report.keptChanged.push_back(file.path);
    } else if (file.replaced) {
      report.keptReplaced.push_back(file.path);
    } else if (!DeleteWritten(file.path)) {
      report.failed.push_back(file.path);
    }
    if (!next()) return report;
  }

  // Files a killed installation was writing: its own unless they were there before.
  for (const record::FileEntry& file : r.partial) {
    if (file.replaced && dos::Exists(file.path))
      report.keptReplaced.push_back(file.path);
    else if (dos::Exists(file.path) && !DeleteWritten(file.path))
      report.failed.push_back(file.path);
    if (!next()) return report;
  }

  for (const record::DatabaseEntry& entry : r.databases) {
    if (!RemoveDatabaseLine(entry)) report.failed.push_back(entry.file);
    if (!next()) return report;
  }

  for (const record::ProfileEntry& p : r.profiles) {
    const char* earlier = p.earlier ? p.earlier->c_str() : nullptr;
    if (dos::Exists(p.file) &&
        !(p.earlier && !p.earlierLine.empty()
              ? win::WritePrivateProfileLine(p.section, p.key, *p.earlier, p.earlierLine, p.file)
              : win::WritePrivateProfileString(p.section, p.key.c_str(), earlier, p.file)))
      report.failed.push_back(p.file);
    if (!next()) return report;
  }
  for (const std::string& file : r.profileFiles) RemoveEmptyProfile(file);

  // Deepest first; a directory that still holds something stays.
  std::vector<std::string> directories = r.directories;
  std::sort(directories.begin(), directories.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& dir : directories) {
    if (util::DirExists(dir)) dos::RemoveDirectory(dir);
    if (!next()) return report;
  }

  // The drives given to a Wine prefix, each part only while still as written.
  for (const record::WineDriveEntry& drive : r.wineDrives)
    for (const std::string& kept : platform::wine::RemoveDrive(drive)) report.failed.push_back(kept);

  if (!DeleteWritten(title.recordPath)) report.failed.push_back(title.recordPath);
  // Its journal, and the work files of records being written when a run was killed.
  record::RemoveLeftovers(title.recordPath);
  dos::RemoveDirectory(record::RecordFolder());  // only when no other record is left
  next();
  report.stopped = false;
  return report;
}

}  // namespace setup

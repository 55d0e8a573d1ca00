#include "setup/app/uninstall/uninstall.h"

#include <algorithm>
#include <memory>

#include "codec/text.h"
#include "setup/host/drives/dos.h"
#include "setup/host/profile_text.h"
#include "setup/host/session/wine_prefix.h"
#include "setup/host/text.h"
#include "setup/host/win16/profile.h"
#include "setup/host/win16/shell.h"
#include "setup/progman/progman_remove.h"
#include "setup/transfer/install_marker.h"
#include "setup/util/util.h"

namespace setup {
namespace {

namespace record = session::record;

std::string StripSlash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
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
  if (!dos::ReadWholeFile(entry.file, bytes)) return false;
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
  if (!dos::ReadWholeFile(file, bytes)) return;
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

// Where a record may act. The installation directory must be a folder of its own: not a
// drive's root, nor the Windows directory or a folder holding it. In the Windows directory a
// title writes only its own profiles (the word processor's settings) and, through Program
// Manager, PROGMAN.INI and the group files, which Program Manager itself removes.
class Confinement {
 public:
  explicit Confinement(const record::Record& r)
      : windows_(util::StripTrailingBackslash(win::GetWindowsDirectory())) {
    const std::string dir = util::StripTrailingBackslash(r.directory);
    // No "." or ".." in it either: two spellings of one folder would pass for two.
    std::string parts = dir + "\\";
    std::replace(parts.begin(), parts.end(), '/', '\\');
    const bool plain = parts.find("\\.\\") == std::string::npos &&
                       parts.find("\\..\\") == std::string::npos &&
                       util::LiesInside(dir + "\\X", dir.substr(0, 2));
    if (plain && !text::EqualNoCase(dir, windows_) && !util::LiesInside(windows_, dir))
      directory_ = dir;
  }
  bool InInstallation(const std::string& path) const {
    return !directory_.empty() && util::LiesInside(path, directory_);
  }
  bool IsInstallationDirectory(const std::string& path) const {
    return !directory_.empty() && text::EqualNoCase(util::StripTrailingBackslash(path), directory_);
  }
  // A profile whose keys the removal may put back; `made` also Program Manager's, for a file
  // the installation created and that holds nothing any more.
  bool Profile(const std::string& path, bool made) const {
    if (InInstallation(path)) return true;
    if (!InWindows(path)) return false;
    const std::string name = text::UpperAscii(util::FileNamePart(path));
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".INI") != 0) return false;
    for (const char* system : {"WIN.INI", "SYSTEM.INI", "CONTROL.INI", "PROTOCOL.INI"})
      if (name == system) return false;
    return made || name != "PROGMAN.INI";
  }
  // A work file of the run's own left in the Windows directory (a profile being rewritten).
  bool WindowsWorkFile(const std::string& path) const {
    return InWindows(path) && dos::IsWorkName(util::FileNamePart(path));
  }

 private:
  bool InWindows(const std::string& path) const {
    return util::LiesInside(path, windows_) &&
           text::EqualNoCase(util::DirectoryPart(path), windows_) &&
           util::IsValidFileName(util::FileNamePart(path));
  }
  std::string windows_, directory_;
};

// A work file a killed run left: taken when it lies where the installation may act.
enum class WorkFile { gone, removed, refused, failed };
WorkFile TakeWorkFile(const Confinement& confined, const std::string& work) {
  if (!dos::Exists(work)) return WorkFile::gone;
  if (!confined.InInstallation(work) && !confined.WindowsWorkFile(work)) return WorkFile::refused;
  return DeleteWritten(work) ? WorkFile::removed : WorkFile::failed;
}

std::string Refused(const char* kind, const std::string& path) {
  return std::string(kind) + " " + path;
}

// The files the other titles' records list, by upper-case path: their record and entry.
struct Owner {
  std::string recordPath, title;
};
std::vector<std::pair<std::string, Owner>> OtherOwners(const InstalledTitle& removed) {
  std::vector<std::pair<std::string, Owner>> owners;
  for (const record::Listed& listed : record::ListRecords()) {
    if (!listed.record || text::EqualNoCase(listed.path, removed.recordPath)) continue;
    for (const auto* list : {&listed.record->files, &listed.record->partial})
      for (const record::FileEntry& f : *list)
        owners.push_back({text::UpperAscii(f.path), {listed.path, listed.record->title}});
  }
  return owners;
}

const Owner* OwnerOf(const std::vector<std::pair<std::string, Owner>>& owners,
                     const std::string& path) {
  const std::string wanted = text::UpperAscii(path);
  for (const auto& [listed, owner] : owners)
    if (listed == wanted) return &owner;
  return nullptr;
}

// A file the removed title brought that another title rewrote passes to that title: it was
// never the user's, so the last removal takes it.
void HandOverFile(const Owner& owner, const std::string& path) {
  for (record::Listed& listed : record::ListRecords()) {
    if (!listed.record || !text::EqualNoCase(listed.path, owner.recordPath)) continue;
    record::Record& other = *listed.record;
    bool changed = false;
    for (auto* list : {&other.files, &other.partial})
      for (record::FileEntry& f : *list)
        if (text::EqualNoCase(f.path, path) && f.replaced) {
          f.replaced = false;
          changed = true;
        }
    if (changed) record::WriteRecord(listed.path, other);
    return;
  }
}

// A folder the removed installation made that still holds another title's installation
// passes to that title, so that its removal takes the folder once it is empty.
void HandOverDirectory(const InstalledTitle& removed, const std::string& dir) {
  for (record::Listed& listed : record::ListRecords()) {
    if (!listed.record || text::EqualNoCase(listed.path, removed.recordPath)) continue;
    record::Record& other = *listed.record;
    const std::string& home = other.directory;
    if (!text::EqualNoCase(util::StripTrailingBackslash(home), util::StripTrailingBackslash(dir)) &&
        !util::LiesInside(home, dir))
      continue;
    if (std::none_of(other.directories.begin(), other.directories.end(),
                     [&](const std::string& d) { return text::EqualNoCase(d, dir); })) {
      other.directories.push_back(dir);
      record::WriteRecord(listed.path, other);
    }
    return;
  }
}

}  // namespace

bool FindInstalledTitle(const std::string& name, InstalledTitle& found, std::string& error) {
  const std::string wanted = StripSlash(name);
  std::string unreadable;
  std::vector<record::Listed> byName, byDirectory;
  for (record::Listed& listed : record::ListRecords()) {
    if (!listed.record) {
      unreadable += "\n  " + listed.path + ": " + listed.error;
      continue;
    }
    if (text::EqualNoCase(listed.record->title, wanted))
      byName.push_back(std::move(listed));
    else if (text::EqualNoCase(StripSlash(listed.record->directory), wanted))
      byDirectory.push_back(std::move(listed));
  }
  std::vector<record::Listed>& matches = byName.empty() ? byDirectory : byName;
  if (matches.size() == 1) {
    found.recordPath = matches[0].path;
    found.record = std::move(*matches[0].record);
    return true;
  }
  if (matches.size() > 1) {
    std::string titles;
    for (const record::Listed& listed : matches)
      titles += (titles.empty() ? "" : ", ") + lh::escapeName(listed.record->title) + " (" +
                listed.path + ")";
    error = "\"" + name + "\" names more than one installed title: " + titles +
            "; name the one to remove";
    return false;
  }
  error = "no installed title is named \"" + name + "\" (tinstall --list shows them)";
  if (!unreadable.empty())
    error += "; these records cannot be read, and nothing was done with them:" + unreadable;
  return false;
}

void RemoveKilledRunsWorkFiles(const std::string& directory,
                               const std::vector<std::string>& workFiles) {
  record::Record r;
  r.directory = directory;
  const Confinement confined(r);
  for (const std::string& work : workFiles) TakeWorkFile(confined, work);
}

size_t RemovalSteps(const record::Record& r) {
  return r.items.size() + r.groups.size() + r.files.size() + r.partial.size() + r.workFiles.size() +
         r.databases.size() + r.profiles.size() + r.directories.size() + 1;
}

RemovalReport RemoveInstallation(const InstalledTitle& title, const std::function<bool()>& step) {
  const record::Record& r = title.record;
  RemovalReport report;
  record::BeginRemoval(title.recordPath, r);
  const struct Ended {
    ~Ended() { record::EndRemoval(); }
  } ended;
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

  const Confinement confined(r);
  const auto owners = OtherOwners(title);
  // The bytes the title wrote under a name: its FILE entry's, and those a killed run's
  // PARTIAL entry was about to give it.
  const auto ours = [&](const std::string& path, const std::string& digest, uint64_t size) {
    for (const auto* list : {&r.files, &r.partial})
      for (const record::FileEntry& f : *list)
        if (text::EqualNoCase(f.path, path) && !f.sha256.empty() && f.sha256 == digest &&
            f.size == size)
          return true;
    return false;
  };
  const auto replaced = [&](const std::string& path) {
    for (const auto* list : {&r.files, &r.partial})
      for (const record::FileEntry& f : *list)
        if (text::EqualNoCase(f.path, path) && f.replaced) return true;
    return false;
  };
  const auto takeBack = [&](const char* kind, const std::string& path) {
    if (!confined.InInstallation(path)) {
      report.refused.push_back(Refused(kind, path));
      return;
    }
    if (!dos::Exists(path)) return;  // gone already
    uint64_t size = 0;
    const auto digest = record::FileDigest(path, size);
    const bool own = digest && ours(path, *digest, size);
    if (const Owner* owner = OwnerOf(owners, path)) {
      report.keptOwned.push_back(path + " (" + owner->title + ")");
      if (own && !replaced(path)) HandOverFile(*owner, path);
    } else if (!own) {
      report.keptChanged.push_back(path);
    } else if (replaced(path)) {
      report.keptReplaced.push_back(path);
    } else if (!DeleteWritten(path)) {
      report.failed.push_back(path);
    }
  };

  for (const record::FileEntry& file : r.files) {
    takeBack("FILE", file.path);
    if (!next()) return report;
  }

  // Files a killed run was writing: one with a FILE entry as well was decided above.
  for (const record::FileEntry& file : r.partial) {
    const bool decided = std::any_of(r.files.begin(), r.files.end(), [&](const auto& f) {
      return text::EqualNoCase(f.path, file.path);
    });
    if (!decided) takeBack("PARTIAL", file.path);
    if (!next()) return report;
  }

  // A killed run's work files: names of the run's own, never the user's.
  for (const std::string& work : r.workFiles) {
    switch (OwnerOf(owners, work) != nullptr ? WorkFile::gone : TakeWorkFile(confined, work)) {
      case WorkFile::refused:
        report.refused.push_back(Refused("WORK", work));
        break;
      case WorkFile::failed:
        report.failed.push_back(work);
        break;
      default:
        break;
    }
    if (!next()) return report;
  }

  // The title off the marker of unfinished installations; the marker goes with the last.
  if (confined.IsInstallationDirectory(r.directory)) ClearInstallMarker(r.directory, r.title);

  for (const record::DatabaseEntry& entry : r.databases) {
    if (!confined.InInstallation(entry.file))
      report.refused.push_back(Refused("DATABASE", entry.file));
    else if (!RemoveDatabaseLine(entry))
      report.failed.push_back(entry.file);
    if (!next()) return report;
  }

  for (const record::ProfileEntry& p : r.profiles) {
    const char* earlier = p.earlier ? p.earlier->c_str() : nullptr;
    if (!confined.Profile(p.file, false))
      report.refused.push_back(Refused("PROFILE", p.file));
    else if (dos::Exists(p.file) &&
             !(p.earlier && !p.earlierLine.empty()
                   ? win::WritePrivateProfileLine(p.section, p.key, *p.earlier, p.earlierLine,
                                                  p.file)
                   : win::WritePrivateProfileString(p.section, p.key.c_str(), earlier, p.file)))
      report.failed.push_back(p.file);
    if (!next()) return report;
  }
  for (const std::string& file : r.profileFiles) {
    if (confined.Profile(file, true))
      RemoveEmptyProfile(file);
    else
      report.refused.push_back(Refused("PROFILEFILE", file));
  }

  // Deepest first; a directory that still holds something stays.
  std::vector<std::string> directories = r.directories;
  std::sort(directories.begin(), directories.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& dir : directories) {
    if (!confined.InInstallation(dir) && !confined.IsInstallationDirectory(dir))
      report.refused.push_back(Refused("DIR", dir));
    else if (util::DirExists(dir) && !dos::RemoveDirectory(dir) && util::DirExists(dir))
      HandOverDirectory(title, dir);
    if (!next()) return report;
  }

  // The drives given to a Wine prefix, each part only while still as written.
  for (const record::WineDriveEntry& drive : r.wineDrives)
    for (const std::string& kept : session::wine::RemoveDrive(drive)) report.failed.push_back(kept);

  record::EndRemoval();
  // Its journal and the work files of records being written when a run was killed go before
  // the record: a kill in between leaves the record, which lists the title for another
  // removal, never a journal that nothing lists.
  record::RemoveLeftovers(title.recordPath);
  if (!DeleteWritten(title.recordPath)) report.failed.push_back(title.recordPath);
  dos::RemoveDirectory(record::RecordFolder());  // only when no other record is left
  next();
  report.stopped = false;
  return report;
}

}  // namespace setup

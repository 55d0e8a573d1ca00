#include "setup/host/install_record.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "setup/host/dos.h"
#include "setup/host/profile_text.h"
#include "setup/host/text.h"

namespace platform::record {
namespace {

struct Recorder {
  bool active = false;
  bool touched = false;  // something recorded in this run
  std::string path;
  Record record;
  std::set<std::string> before;      // upper-case paths of files in the directory when chosen
  std::vector<std::string> pending;  // files named, their bytes not yet taken
  std::string lastGroup;
};

Recorder& Current() {
  static Recorder recorder;
  return recorder;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

template <typename T, typename Same>
void Upsert(std::vector<T>& list, T entry, Same same) {
  for (T& existing : list)
    if (same(existing, entry)) {
      existing = std::move(entry);
      return;
    }
  list.push_back(std::move(entry));
}

// Whether a file was there before the title was first installed: the earlier runs' word
// stands (a file a killed run left is the title's own), else what the directory held.
bool ThereBefore(const std::string& path) {
  Recorder& r = Current();
  for (const FileEntry& f : r.record.files)
    if (text::EqualNoCase(f.path, path)) return f.replaced;
  for (const FileEntry& f : r.record.partial)
    if (text::EqualNoCase(f.path, path)) return f.replaced;
  return r.before.count(text::UpperAscii(path)) != 0;
}

void TakePending() {
  Recorder& r = Current();
  for (const std::string& path : r.pending) {
    FileEntry entry;
    entry.path = path;
    const auto digest = FileDigest(path, entry.size);
    if (!digest) continue;
    entry.sha256 = *digest;
    entry.replaced = ThereBefore(path);
    Upsert(r.record.files, std::move(entry), [](const FileEntry& a, const FileEntry& b) {
      return text::EqualNoCase(a.path, b.path);
    });
  }
  r.pending.clear();
}

// Drops the files that are gone (consumed by the transfer) and writes the record.
// Drops the files that are gone (consumed by the transfer) and writes the record, with the
// file being written now as partial unless its bytes are to be taken first.
void Save(bool takePending = true) {
  Recorder& r = Current();
  if (takePending) TakePending();
  r.touched = true;
  // A partial file stays partial (and keeps its word on being there before) until its
  // bytes are taken.
  const auto listed = [&](const std::string& path) {
    for (const FileEntry& f : r.record.files)
      if (text::EqualNoCase(f.path, path)) return true;
    return false;
  };
  std::vector<FileEntry> kept, partial;
  for (FileEntry& file : r.record.files)
    if (dos::Exists(file.path)) kept.push_back(std::move(file));
  r.record.files = std::move(kept);
  for (FileEntry& file : r.record.partial)
    if (dos::Exists(file.path) && !listed(file.path)) partial.push_back(std::move(file));
  r.record.partial = std::move(partial);
  r.record.date = Now();
  Record written = r.record;
  for (const std::string& path : r.pending) {
    const bool known =
        std::any_of(written.partial.begin(), written.partial.end(),
                    [&](const FileEntry& f) { return text::EqualNoCase(f.path, path); });
    if (!known) written.partial.push_back({path, 0, "", ThereBefore(path)});
  }
  WriteRecord(r.path, written);
}

}  // namespace

void Begin(const std::string& title, const std::string& media) {
  Recorder& r = Current();
  r = Recorder{};
  r.path = RecordPathFor(title);
  std::string text, error;
  Record earlier;
  if (ReadRecordText(r.path, text) && Parse(text, earlier, error)) r.record = std::move(earlier);
  r.record.title = title;
  r.record.media = media;
  r.record.complete = false;
  r.active = true;
}

namespace {
void Snapshot(const std::string& directory, std::set<std::string>& files, int depth) {
  std::vector<dos::DirEntry> entries;
  if (depth > 8 || !dos::ListDirectory(directory, entries)) return;
  for (const dos::DirEntry& entry : entries) {
    const std::string path = directory + "\\" + entry.name;
    if (entry.directory)
      Snapshot(path, files, depth + 1);
    else
      files.insert(text::UpperAscii(path));
  }
}
}  // namespace

void SetDirectory(const std::string& directory) {
  Recorder& r = Current();
  if (!r.active) return;
  r.record.directory = directory;
  Snapshot(directory, r.before, 0);
}

void Finish() {
  Recorder& r = Current();
  if (!r.active) return;
  r.record.complete = true;
  Save();
  r.active = false;
}

// A run that recorded nothing leaves an earlier record as it was, and makes none.
void Abandon() {
  Recorder& r = Current();
  if (!r.active) return;
  if (r.touched || !r.pending.empty()) Save();
  r.active = false;
}

bool Active() {
  return Current().active;
}

void FileWritten(const std::string& path) {
  Recorder& r = Current();
  if (!r.active) return;
  // The file named before is complete now; this one is partial until the next call.
  TakePending();
  r.pending.push_back(path);
  Save(false);
}

void DirectoryCreated(const std::string& path) {
  Recorder& r = Current();
  if (!r.active) return;
  for (const std::string& dir : r.record.directories)
    if (text::EqualNoCase(dir, path)) return;
  r.record.directories.push_back(path);
  Save();
}

void ProfileKeyWritten(const std::string& file, const std::string& section, const char* key,
                       const std::string* earlierText) {
  Recorder& r = Current();
  if (!r.active || key == nullptr) return;
  bool known = false;
  if (earlierText == nullptr) {
    for (const std::string& f : r.record.profileFiles) known = known || text::EqualNoCase(f, file);
    if (!known) r.record.profileFiles.push_back(file);
  }
  // Program Manager keeps its own profile: the group and items stand for what it wrote, and
  // only the file's making is the installation's.
  const bool progman = text::EqualNoCase(file.substr(file.rfind('\\') + 1), "PROGMAN.INI");
  // The first earlier value is the one to restore.
  bool recorded = progman;
  for (const ProfileEntry& p : r.record.profiles)
    recorded = recorded || (text::EqualNoCase(p.file, file) &&
                            text::EqualNoCase(p.section, section) && text::EqualNoCase(p.key, key));
  if (!recorded) {
    ProfileEntry entry{file, section, key, std::nullopt};
    if (earlierText != nullptr) {
      const auto lines = win::profile::ParseLines(*earlierText);
      const win::profile::Index index(lines);
      if (const std::string* value = index.Find(section, key)) entry.earlier = *value;
    }
    r.record.profiles.push_back(std::move(entry));
  }
  if (!recorded || (earlierText == nullptr && !known)) Save();
}

void DatabaseLineAdded(const std::string& file, const std::string& line, bool createdList) {
  Recorder& r = Current();
  if (!r.active) return;
  for (const DatabaseEntry& d : r.record.databases)
    if (text::EqualNoCase(d.file, file)) createdList = createdList || d.created;
  Upsert(r.record.databases, DatabaseEntry{file, line, createdList},
         [](const DatabaseEntry& a, const DatabaseEntry& b) {
           return text::EqualNoCase(a.file, b.file);
         });
  Save();
}

void GroupUsed(const std::string& group, bool created) {
  Recorder& r = Current();
  if (!r.active) return;
  r.lastGroup = group;
  for (const GroupEntry& g : r.record.groups)
    if (text::EqualNoCase(g.name, group)) return;
  r.record.groups.push_back({group, created});
  Save();
}

void ItemAdded(const std::string& item) {
  Recorder& r = Current();
  if (!r.active) return;
  const std::string& group = r.lastGroup;
  for (const ItemEntry& i : r.record.items)
    if (text::EqualNoCase(i.group, group) && text::EqualNoCase(i.item, item)) return;
  r.record.items.push_back({group, item});
  Save();
}

void MenuFileWritten(const std::string& path) {
  Recorder& r = Current();
  if (!r.active) return;
  for (const std::string& m : r.record.menus)
    if (text::EqualNoCase(m, path)) return;
  r.record.menus.push_back(path);
  Save();
}

void WineDriveAdded(const WineDriveEntry& drive) {
  Recorder& r = Current();
  if (!r.active) return;
  r.record.wineDrives.push_back(drive);
  Save();
}

}  // namespace platform::record

#include "setup/host/install_record.h"

#include <ctime>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "setup/host/dos.h"
#include "setup/host/profile_text.h"
#include "setup/host/record_journal.h"
#include "setup/host/text.h"

namespace platform::record {
namespace {

struct Recorder {
  bool active = false;
  bool removing = false;  // a removal's own work files go to the removed title's journal
  bool touched = false;     // something recorded in this run: the record and journal are open
  bool failed = false;      // a write of the record failed
  bool madeFolder = false;  // the records' folder was made by this run
  std::string error;        // why the record cannot be written
  std::string path;
  Record record;
  std::unique_ptr<detail::Merger> merger;  // over `record`
  Journal journal;
  std::vector<FileEntry> pending;  // files named, their bytes not yet taken (digest once known)
  // The upper-case names each folder held when the run first wrote into it, by folder.
  std::unordered_map<std::string, std::unordered_set<std::string>> heldBefore;
  std::unordered_set<std::string> named;  // upper-case paths of the files this run wrote
  std::string unsynced;              // journal lines of the current call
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

// The first change of a run writes the record whole (so its name is taken and an earlier
// journal is folded in), then starts the journal that the rest of the run appends to.
bool Touch() {
  Recorder& r = Current();
  if (r.touched) return !r.failed;
  r.touched = true;
  r.record.date = Now();
  r.failed = !WriteRecord(r.path, r.record) || !r.journal.Open(r.path, r.record.title);
  return !r.failed;
}

// One change; Flush puts the changes of one call of the recorder on the disk together,
// before the writer goes on.
void Note(const std::string& lines) {
  Recorder& r = Current();
  if (Touch()) r.unsynced += lines;
}

// A change whose loss in a power cut costs nothing but a leftover (a work file's name, the
// new bytes of a partial file, which is then kept) goes without a sync of its own.
void Flush(bool sync = true) {
  Recorder& r = Current();
  if (r.unsynced.empty()) return;
  if (!r.journal.Append(r.unsynced, sync)) r.failed = true;
  r.unsynced.clear();
}

void Add(const Record& entries) {
  Recorder& r = Current();
  if (r.merger->Merge(entries)) Note(detail::FormatEntries(entries));
}

// Whether a file was there before the title was first installed: the earlier runs' word
// stands (a file a killed run left is the title's own), else whether its folder held it when
// this run first wrote into the folder, however deep it lies (one listing a folder, so the
// question costs the same for the 4,000th file as for the first).
bool ThereBefore(const std::string& path) {
  Recorder& r = Current();
  if (const FileEntry* file = r.merger->File(path)) return file->replaced;
  if (const FileEntry* file = r.merger->Partial(path)) return file->replaced;
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return dos::Exists(path);
  const std::string folder = text::UpperAscii(path.substr(0, slash));
  auto held = r.heldBefore.find(folder);
  if (held == r.heldBefore.end()) {
    std::unordered_set<std::string> names;
    std::vector<dos::DirEntry> entries;
    if (dos::ListDirectory(path.substr(0, slash), entries))
      for (const dos::DirEntry& entry : entries) names.insert(text::UpperAscii(entry.name));
    held = r.heldBefore.emplace(folder, std::move(names)).first;
  }
  return held->second.count(text::UpperAscii(path.substr(slash + 1))) != 0;
}

// The files named before are complete now: their bytes go on record (the digest taken at the
// commit stands for the work file's bytes, which the rename put under the name). A file that
// is gone (consumed by the transfer) drops out.
void TakePending() {
  Recorder& r = Current();
  for (FileEntry& file : r.pending) {
    if (file.sha256.empty()) {
      const auto digest = FileDigest(file.path, file.size);
      if (!digest) continue;
      file.sha256 = *digest;
    } else if (!dos::Exists(file.path)) {
      continue;
    }
    Record entry;
    entry.files.push_back(std::move(file));
    Add(entry);
  }
  r.pending.clear();
}

// The whole record once more, without what the run consumed, and the journal folded in.
void Close(bool complete) {
  Recorder& r = Current();
  TakePending();
  r.merger->Settle();
  if (r.touched) {
    r.record.complete = complete;
    r.record.date = Now();
    std::vector<FileEntry> kept, partial;
    std::set<std::string> listed;
    // What this run wrote and consumed drops out; an earlier run's file that is gone now
    // stays, so that a check finds it missing.
    for (FileEntry& file : r.record.files)
      if (dos::Exists(file.path) || !r.named.count(text::UpperAscii(file.path))) {
        listed.insert(text::UpperAscii(file.path));
        kept.push_back(std::move(file));
      }
    for (FileEntry& file : r.record.partial)
      if (dos::Exists(file.path) && !listed.count(text::UpperAscii(file.path)))
        partial.push_back(std::move(file));
    r.record.files = std::move(kept);
    r.record.partial = std::move(partial);
    std::vector<std::string> work;
    for (std::string& file : r.record.workFiles)
      if (dos::Exists(file)) work.push_back(std::move(file));
    r.record.workFiles = std::move(work);
    r.unsynced.clear();  // the whole record follows
    r.journal.Close();
    if (!WriteRecord(r.path, r.record)) r.failed = true;
  } else if (r.madeFolder) {
    dos::RemoveDirectory(RecordFolder());  // a run that recorded nothing leaves nothing
  }
  r.merger.reset();
  r.active = false;
}

}  // namespace

bool Begin(const std::string& title, const std::string& media) {
  Recorder& r = Current();
  r.journal.Close();
  r.merger.reset();
  r = Recorder{};
  r.madeFolder = !dos::Exists(RecordFolder());
  std::string error;
  if (!RecordFolderUsable(error)) {
    r.failed = true;
    r.error = error;
    return false;
  }
  r.path = RecordPathFor(title);
  std::string text;
  Record earlier;
  if (ReadRecordText(r.path, text) && Parse(text, earlier, error) &&
      ReadJournal(r.path, earlier, error))
    r.record = std::move(earlier);
  else
    RemoveLeftovers(r.path);  // a new record: no journal of an earlier one goes with it
  error.clear();
  r.record.title = title;
  r.record.media = media;
  r.record.complete = false;
  r.merger = std::make_unique<detail::Merger>(r.record);
  r.active = true;
  return true;
}

void SetDirectory(const std::string& directory) {
  Recorder& r = Current();
  if (!r.active) return;
  r.record.directory = directory;
  if (r.touched) Note(Journal::Lines({"DIRECTORY", directory}));
  Flush();
}

void SetMedium(const std::string& setupDir) {
  Recorder& r = Current();
  if (!r.active || setupDir.size() < 2 || setupDir[1] != ':') return;
  const auto medium = dos::MediumIn(text::UpperAscii(setupDir[0]) - 'A');
  if (!medium) return;
  r.record.medium = {setupDir, medium->hostPath, medium->label};
  if (r.touched) Note(Journal::Lines({"MEDIUM", setupDir, medium->hostPath, medium->label}));
  Flush();
}

bool Finish() {
  Recorder& r = Current();
  if (!r.active) return true;
  Touch();  // a finished run always leaves its record
  Close(true);
  return !r.failed;
}

// A run that recorded nothing leaves an earlier record as it was, and makes none.
void Abandon() {
  if (Current().active) Close(false);
}

void BeginRemoval(const std::string& recordPath, const Record& record) {
  Recorder& r = Current();
  if (r.active) return;
  r.journal.Close();
  r.removing = WriteRecord(recordPath, record) && r.journal.Open(recordPath, record.title);
}

void EndRemoval() {
  Recorder& r = Current();
  if (!r.removing) return;
  r.journal.Close();
  r.removing = false;
}

std::vector<std::string> WorkFilesOnRecord() {
  const Recorder& r = Current();
  return r.active ? r.record.workFiles : std::vector<std::string>{};
}

bool Active() {
  return Current().active;
}

bool Failed() {
  return Current().failed;
}

std::string Error() {
  const Recorder& r = Current();
  if (!r.failed) return "";
  return r.error.empty() ? r.path + " cannot be written" : r.error;
}

void FileWritten(const std::string& path) {
  Recorder& r = Current();
  if (!r.active) return;
  // The file named before is complete now; this one is partial until the next call.
  TakePending();
  r.named.insert(text::UpperAscii(path));
  FileEntry file{path, 0, "", ThereBefore(path)};
  r.pending.push_back(file);
  Record entry;
  entry.partial.push_back(std::move(file));
  Add(entry);
  Flush();
}

void WorkFileMade(const std::string& workPath) {
  Recorder& r = Current();
  if (r.removing) {
    r.journal.Append(Journal::Lines({"WORK", workPath}), false);
    return;
  }
  if (!r.active) return;
  Record entry;
  entry.workFiles.push_back(workPath);
  Add(entry);
  Flush(false);
}

void FileCommitting(const std::string& path, const std::string& workPath) {
  Recorder& r = Current();
  if (!r.active) return;
  for (FileEntry& file : r.pending) {
    if (!text::EqualNoCase(file.path, path)) continue;
    const auto digest = FileDigest(workPath, file.size);
    if (!digest) return;
    file.sha256 = *digest;
    Record entry;
    entry.partial.push_back(file);
    Add(entry);
    Flush(false);
    return;
  }
}

void DirectoryCreated(const std::string& path) {
  Recorder& r = Current();
  if (!r.active) return;
  TakePending();
  Record entry;
  entry.directories.push_back(path);
  Add(entry);
  Flush();
}

void ProfileKeyWritten(const std::string& file, const std::string& section, const char* key,
                       const std::string* earlierText, const char* value) {
  Recorder& r = Current();
  if (!r.active || key == nullptr) return;
  TakePending();
  Record entry;
  if (earlierText == nullptr) entry.profileFiles.push_back(file);
  // Program Manager keeps its own profile: the group and items stand for what it wrote, and
  // only the file's making is the installation's.
  if (!text::EqualNoCase(file.substr(file.rfind('\\') + 1), "PROGMAN.INI")) {
    ProfileEntry profile{file, section, key, std::nullopt};
    if (earlierText != nullptr) {
      const auto lines = win::profile::ParseLines(*earlierText);
      const win::profile::Index index(lines);
      if (const std::string* was = index.Find(section, key)) {
        profile.earlier = *was;
        // Kept where a rewrite of the value (the key as spelt, "=", the value, CR LF) would
        // not give the line back.
        if (const win::profile::Line* line = win::profile::FindKeyLine(lines, section, key)) {
          std::string bytes = earlierText->substr(line->begin, line->end - line->begin);
          if (bytes != line->name + "=" + *was + "\r\n") profile.earlierLine = std::move(bytes);
        }
      }
    }
    entry.profiles.push_back(std::move(profile));
    if (value != nullptr) entry.values.push_back({file, section, key, value});
  }
  Add(entry);
  Flush();
}

void DatabaseLineAdded(const std::string& file, const std::string& line, bool createdList) {
  if (!Current().active) return;
  TakePending();
  Record entry;
  entry.databases.push_back({file, line, createdList});
  Add(entry);
  Flush();
}

void GroupUsed(const std::string& group, bool created) {
  Recorder& r = Current();
  if (!r.active) return;
  TakePending();
  r.lastGroup = group;
  Record entry;
  entry.groups.push_back({group, created});
  Add(entry);
  Flush();
}

// An item added to the group last used.
void ItemAdded(const std::string& item) {
  Recorder& r = Current();
  if (!r.active) return;
  TakePending();
  Record entry;
  entry.items.push_back({r.lastGroup, item});
  Add(entry);
  Flush();
}

void MenuFileWritten(const std::string& path) {
  if (!Current().active) return;
  TakePending();
  Record entry;
  entry.menus.push_back(path);
  Add(entry);
  Flush();
}

void WineDriveAdded(const WineDriveEntry& drive) {
  if (!Current().active) return;
  TakePending();
  Record entry;
  entry.wineDrives.push_back(drive);
  Add(entry);
  Flush();
}

}  // namespace platform::record

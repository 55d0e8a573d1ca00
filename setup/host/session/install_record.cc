#include "setup/host/session/install_record.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "codec/memory_stream.h"
#include "setup/host/drives/dos.h"
#include "setup/host/profile_text.h"
#include "setup/host/session/record_journal.h"
#include "setup/host/text.h"

namespace session::record {
namespace {

struct Recorder {
  bool active = false;
  bool removing = false;    // a removal's own work files go to the removed title's journal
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
  std::string unsynced;                   // journal lines of the current call
  std::string lastGroup;
  // A dry run: this run's entries, and what the planned files would hold.
  bool planning = false;
  Record planned;
  std::unique_ptr<detail::Merger> plannedMerger;  // over `planned`
  // What each planned file would hold, by upper-case path: pieces read from a drive when
  // the plan needs them, or kept (bytes) when they lay on a removable drive.
  struct Piece {
    std::string path;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::function<std::vector<uint8_t>()> decode;  // makes `bytes` when first read
  };
  std::unordered_map<std::string, std::vector<Piece>> origins;
  std::unordered_set<std::string> gone;         // planned files a later step would delete
  std::unordered_set<std::string> plannedDirs;  // upper case
  std::vector<std::string> notes;
  std::vector<std::string> deleted;  // files of the drives the run would delete
  std::unordered_set<std::string> deletedKeys;
};

Recorder& Current() {
  static Recorder recorder;
  [[maybe_unused]] static const bool hooked =
      (dos::SetStagingHooks({WorkFileMade, FileCommitting}), true);  // the staged files' news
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
  if (r.planning) return true;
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
  if (r.planning) r.unsynced.clear();
  if (r.unsynced.empty()) return;
  if (!r.journal.Append(r.unsynced, sync)) r.failed = true;
  r.unsynced.clear();
}

void Add(const Record& entries) {
  Recorder& r = Current();
  if (r.planning) r.plannedMerger->Merge(entries);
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

// A fresh recorder for a run; the one before it closed.
Recorder& Reset() {
  Recorder& r = Current();
  r.journal.Close();
  r.merger.reset();
  r = Recorder{};
  return r;
}

// The title's earlier record with its journal, when there is one to extend.
bool ReadEarlier(const std::string& path, Record& earlier) {
  std::string text, error;
  return ReadRecordText(path, text) && Parse(text, earlier, error) &&
         ReadJournal(path, earlier, error);
}

}  // namespace

bool Begin(const std::string& title, const std::string& media) {
  Recorder& r = Reset();
  r.madeFolder = !dos::Exists(RecordFolder());
  std::string error;
  if (!RecordFolderUsable(error)) {
    r.failed = true;
    r.error = error;
    return false;
  }
  r.path = RecordPathFor(title);
  // A killed run may have left a work file of a record; a new record also takes no journal
  // of an earlier one.
  if (Record earlier; ReadEarlier(r.path, earlier)) {
    r.record = std::move(earlier);
    RemoveStaleFiles();
  } else {
    RemoveLeftovers(r.path);
  }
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
  if (!r.active || r.planning) return;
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
  if (!r.active || r.planning) return;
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
  if (r.planning) r.plannedDirs.insert(text::UpperAscii(path));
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

namespace {

// A deletion the drive layer held: a planned file a later step consumes leaves the plan, as
// the record drops a file that is gone by its end.
// Any other file that is there would be deleted by the installation: the plan says so.
bool PlannedDeletion(const std::string& path) {
  Recorder& r = Current();
  if (!r.planning) return false;
  const std::string key = text::UpperAscii(path);
  if (r.origins.count(key) && !r.gone.count(key)) {
    r.gone.insert(key);
    return true;
  }
  uint8_t attributes = 0;
  if (!dos::GetAttributes(path, attributes) || (attributes & dos::ATTR_DIRECTORY) != 0 ||
      (attributes & dos::ATTR_READONLY) != 0 || r.deletedKeys.count(key))
    return false;
  r.deletedKeys.insert(key);
  r.deleted.push_back(path);
  return true;
}

}  // namespace

bool BeginPlan(const std::string& title, const std::string& media) {
  Recorder& r = Reset();
  r.path = RecordPathFor(title);
  if (Record earlier; ReadEarlier(r.path, earlier)) r.record = std::move(earlier);
  r.record.title = r.planned.title = title;
  r.record.media = r.planned.media = media;
  r.merger = std::make_unique<detail::Merger>(r.record);
  r.plannedMerger = std::make_unique<detail::Merger>(r.planned);
  r.planning = true;
  r.active = true;
  dos::HoldWrites(PlannedDeletion);
  return true;
}

// The drive layer goes on holding writes: what runs after a plan must not write either.
void EndPlan() {
  Recorder& r = Current();
  if (!r.planning) return;
  dos::HoldWrites(nullptr);
  r.active = false;
}

bool Planning() {
  return Current().planning;
}

Record Planned() {
  Recorder& r = Current();
  Record planned = r.planned;
  planned.directory = r.record.directory;
  std::vector<FileEntry> kept;
  for (FileEntry& file : planned.files)
    if (!r.gone.count(text::UpperAscii(file.path))) kept.push_back(std::move(file));
  planned.files = std::move(kept);
  planned.partial.clear();
  return planned;
}

namespace {

// The bytes of several pieces one after the other, read only.
class JoinedStream final : public lh::Stream {
 public:
  JoinedStream(std::vector<std::unique_ptr<lh::Stream>> pieces,
               std::vector<std::shared_ptr<const std::vector<uint8_t>>> kept)
      : pieces_(std::move(pieces)), kept_(std::move(kept)) {
    for (auto& piece : pieces_) {
      piece->seek(0, Origin::end);
      sizes_.push_back(piece->tell());
      total_ += sizes_.back();
    }
  }
  size_t read(void* buffer, size_t n) override {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    int64_t start = 0;
    for (size_t i = 0; i < pieces_.size() && done < n; start += sizes_[i], ++i) {
      const int64_t at = at_ + static_cast<int64_t>(done);
      if (at >= start + sizes_[i]) continue;
      const size_t want = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(n - done), start + sizes_[i] - at));
      if (!pieces_[i]->seek(at - start, Origin::begin)) break;
      const size_t got = pieces_[i]->read(out + done, want);
      done += got;
      if (got != want) break;
    }
    at_ += static_cast<int64_t>(done);
    return done;
  }
  size_t write(const void*, size_t) override { return 0; }
  bool seek(int64_t offset, Origin origin) override {
    const int64_t to = origin == Origin::begin     ? offset
                       : origin == Origin::current ? at_ + offset
                                                   : total_ + offset;
    if (to < 0) return false;
    at_ = to;
    return true;
  }
  int64_t tell() override { return at_; }
  bool failed() const override { return false; }
  bool close() override {
    for (auto& piece : pieces_) piece->close();
    return true;
  }

 private:
  std::vector<std::unique_ptr<lh::Stream>> pieces_;
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> kept_;  // what the spans read
  std::vector<int64_t> sizes_;
  int64_t total_ = 0, at_ = 0;
};

// A disk's file is kept whole for a later step only up to this size (a floppy holds far
// less); a larger one is read from the drive again, with whatever disk is in it then.
constexpr uint64_t kKeptPieceLimit = uint64_t{64} << 20;

bool OnRemovableDrive(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char letter = static_cast<char>(path[0] & ~0x20);
  return letter >= 'A' && letter <= 'Z' && dos::GetDriveType(letter - 'A') == 2;
}

std::shared_ptr<const std::vector<uint8_t>> ReadAll(const std::string& path) {
  std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  uint8_t buffer[65536];
  for (size_t got; (got = in->read(buffer, sizeof buffer)) > 0;)
    bytes->insert(bytes->end(), buffer, buffer + got);
  in->close();
  return bytes;
}

}  // namespace

void FilePlanned(const std::string& path, uint64_t size, std::vector<std::string> origin) {
  Recorder& r = Current();
  if (!r.planning) return;
  std::vector<Recorder::Piece> pieces;
  for (const std::string& from : origin) {
    const std::string key = text::UpperAscii(from);
    if (r.origins.count(key) && !r.gone.count(key)) {
      const auto& earlier = r.origins.at(key);
      pieces.insert(pieces.end(), earlier.begin(), earlier.end());
    } else if (OnRemovableDrive(from) && size <= kKeptPieceLimit) {
      pieces.push_back({from, ReadAll(from), {}});
    } else {
      pieces.push_back({from, nullptr, {}});
    }
  }
  Record entry;
  entry.files.push_back({path, size, "", ThereBefore(path)});
  Add(entry);
  const std::string key = text::UpperAscii(path);
  r.gone.erase(key);
  r.origins[key] = std::move(pieces);
}

void FilePlanned(const std::string& path, uint64_t size,
                 std::function<std::vector<uint8_t>()> bytesOnDemand) {
  Recorder& r = Current();
  if (!r.planning) return;
  FilePlanned(path, size);
  r.origins[text::UpperAscii(path)] = {Recorder::Piece{path, nullptr, std::move(bytesOnDemand)}};
}

std::unique_ptr<lh::Stream> OpenPlanned(const std::string& path) {
  Recorder& r = Current();
  const std::string key = text::UpperAscii(path);
  if (!r.planning || !r.origins.count(key) || r.gone.count(key))
    return dos::Open(path, dos::OpenMode::read);
  std::vector<std::unique_ptr<lh::Stream>> streams;
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> kept;
  for (Recorder::Piece& piece : r.origins.at(key)) {
    if (!piece.bytes && piece.decode)
      piece.bytes = std::make_shared<const std::vector<uint8_t>>(piece.decode());
    if (piece.bytes) {
      streams.push_back(std::make_unique<lh::SpanStream>(*piece.bytes));
      kept.push_back(piece.bytes);
    } else {
      streams.push_back(dos::Open(piece.path, dos::OpenMode::read));
      if (!streams.back()) return nullptr;
    }
  }
  return std::make_unique<JoinedStream>(std::move(streams), std::move(kept));
}

bool PlannedFile(const std::string& path, uint64_t* size) {
  const Recorder& r = Current();
  const std::string key = text::UpperAscii(path);
  if (!r.planning || !r.origins.count(key) || r.gone.count(key)) return false;
  if (size != nullptr)
    for (const FileEntry& file : r.planned.files)
      if (text::UpperAscii(file.path) == key) *size = file.size;
  return true;
}

void PlanNote(const std::string& text) {
  if (Current().planning) Current().notes.push_back(text);
}

std::vector<std::string> PlanNotes() {
  return Current().notes;
}

std::vector<std::string> PlannedDeletions() {
  return Current().deleted;
}

bool PlannedDirectory(const std::string& path) {
  const Recorder& r = Current();
  return r.planning && r.plannedDirs.count(text::UpperAscii(path)) != 0;
}

}  // namespace session::record

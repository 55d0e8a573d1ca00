// The files SETUP.INI names: where each [FILES] source is on the media, what [GLUE] joins,
// whether each archive expands cleanly, the CAT file and STEXT.DAT, the markers of the disks
// and the size keys against the files themselves.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec/archive.h"
#include "codec/memory_stream.h"
#include "setup/check/check_internal.h"
#include "setup/config/cat_file.h"
#include "setup/config/setup_config.h"
#include "setup/host/drives/dos.h"
#include "setup/host/text.h"
#include "setup/titlecfg/notices.h"
#include "setup/util/util.h"

namespace setup::check {
namespace {

// Archives and glue pieces are read whole; anything larger is a packaging error of its own.
constexpr uint64_t kReadLimit = 256u << 20;

// The whole file as a string. An empty file gives an empty string, while nullopt means that it
// could not be opened or that a read failed, so callers can tell the two apart.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, n);
    if (bytes.size() > kReadLimit) break;
  }
  // A read of 0 bytes ends the loop both at the end of the file and on an error, so the stream has
  // to be asked which it was, and that before it is closed.
  const bool failed = in->failed();
  in->close();
  if (failed) return std::nullopt;
  return bytes;
}

// Where an archive's members would go, in memory: sizes counted, names and CRC reports kept.
class MemoryFiles : public lh::FileServices, public lh::Console, public lh::ExtractObserver {
 public:
  // Takes the place of an output file: it accepts whatever it is given and keeps only the count.
  // Each write reports full success, so the extraction carries on to the last member. The count
  // lives in the MemoryFiles object that opened the sink, which must outlive it.
  class Sink : public lh::Stream {
   public:
    explicit Sink(uint64_t& total) : total_(total) {}
    size_t read(void*, size_t) override { return 0; }
    size_t write(const void*, size_t n) override {
      total_ += n;
      return n;
    }
    bool seek(int64_t, Origin) override { return true; }
    int64_t tell() override { return 0; }
    bool failed() const override { return false; }
    bool close() override { return true; }

   private:
    uint64_t& total_;
  };

  std::unique_ptr<lh::Stream> open(const std::string&, Mode mode) override {
    if (mode == Mode::read) return nullptr;
    return std::make_unique<Sink>(expanded);
  }
  bool getStamp(const std::string&, lh::DosStamp&) override { return false; }
  bool setStamp(const std::string&, lh::DosStamp) override { return true; }

  void out(std::string_view) override {}
  // The extractor's messages carry no member name here, so a CRC error is charged to the member
  // opened last. The match is on the literal words "CRC error": if the archive code worded it
  // otherwise, damaged members would go unreported.
  void err(std::string_view text) override {
    if (text.find("CRC error") != std::string_view::npos) damaged.push_back(current);
  }
  bool readLine(std::string&) override { return false; }

  // Called for each member as its output is opened. It has to set `current` before an error about
  // that member can arrive, since err() files the error under that name. Only the file name part
  // is kept, without the directory.
  void outputOpened(std::string_view, std::string_view outputPath) override {
    current = util::FileNamePart(std::string(outputPath));
    members.push_back(current);
  }
  bool chunkWritten(size_t) override { return true; }

  uint64_t expanded = 0;
  std::string current;
  std::vector<std::string> members;
  std::vector<std::string> damaged;
};

// One [FILES] pair. ReadPairs fills in what the plan says. TakeFromCurrentDisk adds disk, size,
// bytes and the archive results while the right disk is in the drive. The checks after that only
// read it, because by then the disk may have been changed.
struct Pair {
  size_t number = 0;
  size_t line = 0;  // of "file<n>"
  std::string source;
  std::string target;     // upper-cased
  std::string directory;  // relative to the installation directory ("" for $EXE$)
  bool program = false;
  bool skipped = false;
  int disk = 0;  // where the source was found, 0 = nowhere
  uint64_t size = 0;
  std::shared_ptr<const std::string> bytes;  // glue pieces and the notices; null: unread
  bool expanded = false;                     // an archive checked while its disk was in the drive
  uint64_t expandedSize = 0;
  std::vector<Finding> archiveFindings;
  std::vector<std::string> memberNames;
  bool archive = false;
  bool folder = false;
  std::string category;
};

// A name setup would take for a file left behind by an unfinished run of its own.
constexpr char kWorkNameText[] =
    " has a name of the kind setup gives its work files and its marker (an extension beginning "
    "with \"$\"): it is installed, but easily taken for one that a stopped setup left";

// Byte counts for one group of files, program or database: `files` as installed (archives
// expanded, glue joined), `glue` the pieces that are joined, `z` the archives as they lie on the
// media. CheckGlue and CheckArchives add to them, and CheckSums compares them with the size keys.
struct Sums {
  uint64_t files = 0, glue = 0, z = 0;
};

class MediaCheck {
 public:
  MediaCheck(const IniFile& ini, const InstallPlan& plan, const std::string& setupDir,
             Report& report)
      : ini_(ini),
        plan_(plan),
        setupDir_(util::StripTrailingBackslash(setupDir)),
        report_(report) {}

  // The order matters. FindSources needs the pairs, and also exeDir_ for the output paths of the
  // archives it expands. CheckProgram needs the names gathered by CheckGlue and CheckArchives.
  // CheckSums comes last because it needs the finished totals and looks through the findings of
  // everything before it.
  void Run() {
    media_ = text::UpperAscii(ini_.Value("SETUP", "media").value_or(""));
    databaseDir_ = plan_.databaseDirName;
    if (plan_.databaseDirRefused) {
      // Setup stops while it reads SETUP.INI: no file of the media would be read.
      report_.Fatal(plan_.databaseDirRefused->line,
                    "\"DATABASE #1\" names a directory outside the installation directory: "
                    "setup ends at once");
      return;
    }
    exeDir_ = text::UpperAscii(ini_.Value("DIRECTORIES", "EXE").value_or("HOME"));
    ReadPairs();
    FindSources();
    CheckDatabaseFolder();
    CheckGlue();
    CheckArchives();
    CheckCategories();
    CheckNotices();
    CheckProgram();
    CheckSums();
  }

 private:
  std::string SourcePath(const std::string& name) const { return setupDir_ + "\\" + name; }

  // Copies the plan's pairs, then reports the place where the plan stopped reading [FILES], if it
  // did. The pairs copied are still checked in full.
  void ReadPairs() {
    for (const FilePair& planned : plan_.files) {
      Pair pair;
      pair.number = static_cast<size_t>(planned.number);
      pair.line = planned.line;
      pair.source = planned.source;
      pair.target = planned.target;
      pair.program = planned.kind == TargetKind::program;
      pair.skipped = planned.kind == TargetKind::skipped;
      pair.archive = planned.archive;
      pair.directory = planned.directory;
      pair.folder = planned.folder;
      pair.category = planned.category;
      pairs_.push_back(std::move(pair));
    }
    if (!plan_.filesStop) return;
    const PlanMessage& stop = *plan_.filesStop;
    const std::string pair = "pair " + std::to_string(stop.number);
    switch (stop.problem) {
      case PlanProblem::emptyValue:
        report_.Fatal(stop.line, pair + " is empty: setup stops here");
        break;
      case PlanProblem::incomplete: {
        const bool file = stop.line != 0 &&
                          stop.line == ini_.LineOf("FILES", "file" + std::to_string(stop.number));
        report_.Fatal(stop.line, pair + " has a " + (file ? "file" : "target") + " but no " +
                                     (file ? "target" : "file") + ": setup stops here");
        break;
      }
      default:
        report_.Fatal(stop.line, pair +
                                     " names a file outside the setup or installation "
                                     "directory: setup stops here");
        break;
    }
  }

  // The name is taken from the source, not from the target: source "SUB\a.txt" with directory
  // "data" gives "DATA\A.TXT", and with no directory just "A.TXT". The upper case matters, since
  // the result is compared byte for byte with the folded glue paths and is looked up in
  // gluePieceNames_.
  static std::string InstalledPathOf(const std::string& directory, const std::string& source) {
    return text::UpperAscii(directory.empty() ? util::FileNamePart(source)
                                              : directory + "\\" + util::FileNamePart(source));
  }
  std::string InstalledPath(const Pair& pair) const {
    return InstalledPathOf(pair.directory, pair.source);
  }

  // Reads whatever is on the disk in the drive now.
  void TakeFromCurrentDisk(int disk) {
    for (Pair& pair : pairs_) {
      // The first disk that holds a source wins: once a pair has its disk number, later disks
      // leave it alone. Skipped pairs keep disk 0, which also keeps them out of CheckArchives and
      // CheckNotices.
      if (pair.skipped || pair.disk != 0) continue;
      const std::string path = SourcePath(pair.source);
      dos::FindData found;
      dos::FindHandle find;
      if (!find.First(path, dos::ATTR_NORMAL, found)) continue;
      pair.disk = disk;
      pair.size = found.size;
      // Only contents needed after the disk has gone are kept in memory: glue pieces, which may
      // lie on different disks and are joined later, and the notices. The notice test must agree
      // with the one in CheckNotices, or a file that is there would be reported as unreadable.
      if (gluePieceNames_.count(InstalledPath(pair)) ||
          (pair.program && text::EqualNoCase(util::FileNamePart(pair.source), "STEXT.DAT")))
        pair.bytes = ReadOnce(path, disk);
      if (pair.archive) ExpandFromDisk(pair, path, disk);
    }
  }

  // A file read whole, once however many pairs name it.
  std::shared_ptr<const std::string> ReadOnce(const std::string& path, int disk) {
    // The disk number belongs in the key because every floppy of the set is read through the same
    // path, so the same name on disk 1 and on disk 2 may be two different files. A failed read is
    // stored as null and not tried again.
    const std::string key = std::to_string(disk) + "|" + text::UpperAscii(path);
    auto known = readFiles_.find(key);
    if (known == readFiles_.end()) {
      auto bytes = ReadWhole(path);
      known = readFiles_
                  .emplace(key,
                           bytes ? std::make_shared<const std::string>(std::move(*bytes)) : nullptr)
                  .first;
    }
    return known->second;
  }

  // Expands an archive straight from its file, one at a time, so that memory does not grow
  // with the archives' sizes or their number. Pairs naming one archive into one directory
  // share the result.
  void ExpandFromDisk(Pair& pair, const std::string& path, int disk) {
    // The directory is part of the key because it goes into the output path, on which the length
    // limit and so the refused names depend. The program flag is there because member names are
    // collected for program pairs only: a result made for a database pair would lack them.
    const std::string key = std::to_string(disk) + "|" + text::UpperAscii(pair.source) + "|" +
                            pair.directory + "|" + (pair.program ? "1" : "0");
    auto known = expansions_.find(key);
    if (known == expansions_.end()) {
      Expansion expansion;
      std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
      if (in) {
        // The findings go to a report of their own, not to report_, so that they can be stored
        // with the result. CheckArchives copies them into the real report when it comes to the
        // pair.
        Report findings;
        expansion.size = CheckArchive(*in, pair.source, pair.directory, findings,
                                      pair.program ? &expansion.names : nullptr);
        expansion.findings = std::move(findings.Findings());
        // Stays false when the file does not open or its stream fails. CheckArchives then reports
        // the archive as unreadable and drops the size and findings gathered so far.
        expansion.read = !in->failed();
        in->close();
      }
      known = expansions_.emplace(key, std::move(expansion)).first;
    }
    pair.expanded = known->second.read;
    pair.expandedSize = known->second.size;
    pair.archiveFindings = known->second.findings;
    pair.memberNames = known->second.names;
  }

  // What setup reads from disk 1 only: the release markers and the CAT file.
  void TakeDiskOneFiles() {
    for (const char* marker : {"EXE.DAT", "TITLE.DAT"})
      if (!dos::Exists(SourcePath(marker)))
        report_.Add(marker, 0,
                    "the release marker is missing from the setup directory: every "
                    "installation updates every file");
    const auto cat = ini_.Value("QVBOOK", "CAT file name");
    // When the key is absent or holds the null value, catName_ stays empty and CheckCategories has
    // nothing to do. When a file is named but cannot be read, catBytes_ stays nullopt, and that is
    // reported there.
    if (cat && *cat != kNullValue) {
      catName_ = *cat;
      catBytes_ = ReadWhole(SourcePath(*cat));
    }
  }

  void FindSources() {
    // The glue entries come before any disk is searched: TakeFromCurrentDisk decides by
    // gluePieceNames_ which files to keep in memory, and a piece missed on one floppy could not be
    // fetched once the next is in.
    ReadGlue();
    TakeFromCurrentDisk(1);
    // Has to run before the loop below asks for another disk, since the markers and the CAT file
    // are looked for only on the first one.
    TakeDiskOneFiles();
    disks_ = plan_.numberOfDisks;
    if (media_ == "DISK" && disks_ > 1 && disks_ <= 9) {
      // The drive as a number counted from A: a setup directory of "B:\SETUP" gives 1.
      const int drive = text::UpperAscii(setupDir_.substr(0, 1))[0] - 'A';
      for (int n = 2; n <= disks_; ++n) {
        if (!dos::InsertDiskWithMarker(drive, "setup." + std::to_string(n))) {
          report_.Ini(ini_.LineOf("SETUP", "Number of Disks"),
                      "no disk of the set carries the marker setup." + std::to_string(n) +
                          " of disk " + std::to_string(n));
          // A missing disk does not end the search. The remaining disks are still tried, and
          // whatever was only on the missing one is reported below as being on no disk.
          continue;
        }
        TakeFromCurrentDisk(n);
      }
    }
    for (const Pair& pair : pairs_) {
      if (pair.skipped || pair.disk != 0) continue;
      if (media_ == "DISK")
        report_.Ini(pair.line, pair.source + " is on no disk of the set (disks 1 to " +
                                   std::to_string(std::max(disks_, 1)) + ")");
      else
        report_.Fatal(pair.line, pair.source + " is not in the setup directory");
    }
  }

  // A CD-ROM title reads its database from the disc, in the database directory beside
  // SETUP.INI: QDEX.DB and STARTUP.CFG name it.
  void CheckDatabaseFolder() {
    if (media_ != "CDROM" || databaseDir_.empty()) return;
    const std::string folder = SourcePath(databaseDir_);
    if (util::DirExists(folder)) return;
    report_.Ini(plan_.databaseDirLine,
                databaseDir_ +
                    " is not a folder of the CD-ROM: the installed QDEX.DB and "
                    "STARTUP.CFG would name " +
                    folder + " as the title's database, which is not there");
  }

  // A glue entry whose paths are resolved and upper-cased, ready to be compared with
  // InstalledPath. ReadGlue fills it by position, so the order of the members must match the list
  // there.
  struct Glue {
    size_t number = 0;
    size_t line = 0;
    std::string a, b, target;  // relative to the installation directory, upper-cased
    bool program = false;
    bool archive = false;
  };

  // Keeps the entries that setup would join and records their pieces by name. An entry left out
  // here records no pieces, so CheckArchives counts its files as ordinary installed ones.
  void ReadGlue() {
    for (const GlueEntry& entry : plan_.glue) {
      const std::string key = "glue" + std::to_string(entry.number);
      if (!entry.refused.empty()) {
        report_.Ini(entry.line,
                    "glue " + std::to_string(entry.number) +
                        (entry.refusal == PlanProblem::ownPiece
                             ? " makes one of its own pieces, which would be deleted after the "
                               "join: setup leaves it out"
                             : " names a file outside the installation directory: setup "
                               "leaves it out"));
        continue;
      }
      // A missing A piece ends the whole list, whereas a missing B or target, just below, costs
      // only that entry. The message there names the absent key: "glue3B" when B is missing, or
      // "glue3" when only the target is.
      if (!entry.a.present) {
        report_.Ini(entry.line, "\"" + key + "A\" is missing: the glue lists do not line up");
        break;
      }
      if (!entry.b.present || !entry.target.present) {
        report_.Ini(entry.line, "\"" + key + (entry.b.present ? "" : "B") +
                                    "\" is missing: the glue lists do not line up");
        continue;
      }
      // Compared with where the pairs put their files as the drive resolves them.
      Glue glue{static_cast<size_t>(entry.number),
                entry.line,
                "",
                "",
                "",
                entry.target.program,
                entry.archive};
      std::string* folded[3] = {&glue.a, &glue.b, &glue.target};
      const GluePath* paths[3] = {&entry.a, &entry.b, &entry.target};
      for (int k = 0; k < 3; ++k) {
        // Only the resolved path handed back through the second argument is used here. The entries
        // that the plan refused for leaving the directory have already been passed over above.
        util::StaysInside(paths[k]->path, folded[k]);
        *folded[k] = text::UpperAscii(*folded[k]);
      }
      if (entry.a.program != glue.program || entry.b.program != glue.program)
        report_.Ini(glue.line, "glue " + std::to_string(entry.number) +
                                   " joins pieces of one group of files into another: the glue "
                                   "lists do not line up when only one group is updated");
      // Both names must be recorded before the entry is moved into glues_, which may leave its
      // strings empty.
      gluePieceNames_[glue.a] = true;
      gluePieceNames_[glue.b] = true;
      glues_.push_back(std::move(glue));
    }
    if (plan_.glueStop)
      report_.Ini(plan_.glueStop->line,
                  "glue " + std::to_string(plan_.glueStop->number) +
                      " has an empty path: setup cannot read it, and joins nothing numbered "
                      "from here on");
  }

  // The first pair that is not skipped and installs this path, or null. `installed` must already
  // be upper-cased and resolved. The pointer leads into pairs_, which does not grow after
  // ReadPairs.
  const Pair* PairInstalling(const std::string& installed) const {
    for (const Pair& pair : pairs_)
      if (!pair.skipped && InstalledPath(pair) == installed) return &pair;
    return nullptr;
  }

  // Joins the pieces in memory, A before B, and counts the result. Pieces of 400 and 100 bytes add
  // 500 to `glue`. A plain target adds 500 to `files` as well, while an archive target adds what
  // its members expand to. The pieces are not counted as installed files, because they are gone
  // after the join.
  void CheckGlue() {
    for (const Glue& glue : glues_) {
      const Pair* a = PairInstalling(glue.a);
      const Pair* b = PairInstalling(glue.b);
      for (const auto& [piece, pair] : {std::pair{glue.a, a}, std::pair{glue.b, b}})
        if (pair == nullptr)
          report_.Fatal(glue.line, "glue piece " + piece +
                                       " is put there by no [FILES] pair: unless it is already "
                                       "on the user's disk, setup cannot join it and stops");
      // Without both contents there is nothing to join. A piece that no pair installs was reported
      // just above, and one that is on no disk was reported by FindSources.
      if (a == nullptr || b == nullptr || !a->bytes || !b->bytes) continue;
      const std::string joined = *a->bytes + *b->bytes;
      Sums& sums = glue.program ? program_ : database_;
      sums.glue += joined.size();
      largestTransient_ = std::max<uint64_t>(largestTransient_, joined.size());
      if (glue.archive) {
        lh::SpanStream stream(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(joined.data()), joined.size()));
        sums.files +=
            CheckArchive(stream, util::FileNamePart(glue.target), util::DirectoryPart(glue.target),
                         report_, glue.program ? &programNames_ : nullptr);
      } else {
        sums.files += joined.size();
      }
    }
  }

  // Expands the archive into nothing; returns the bytes its members come to. The names of
  // its members go to `names` when given.
  uint64_t CheckArchive(lh::Stream& stream, const std::string& name, const std::string& directory,
                        Report& report, std::vector<std::string>* names) {
    // One object plays three parts: it hands out the sinks, takes the console messages and is told
    // of each member. It is declared before the context that refers to it, so it is destroyed
    // after it.
    MemoryFiles files;
    auto context = std::make_unique<lh::ArchiveContext>(files, files);
    context->archive = &stream;
    context->archivePath = name;
    // Nothing is written under this path, since every output is a Sink. It is built like an
    // installed path, for example "C:\HOME\DATA", so that the names and the length limit are
    // judged on a full path.
    const std::string root = "C:\\" + exeDir_;
    context->outputDir = directory.empty() ? root : root + "\\" + directory;
    context->observer = &files;
    context->outputPathLimit = 258;
    const lh::Status status = lh::extractAllMembers(*context);
    // Each of these makes the expansion fail, and setup stops with "File decompression
    // failed.".
    if (!status.ok())
      report.Add(name, 0, "the archive cannot be expanded: " + status.message(), true);
    for (const std::string& member : files.damaged)
      report.Add(name, 0, "member " + member + " fails its CRC", true);
    if (context->unknownMethods != 0)
      report.Add(
          name, 0,
          std::to_string(context->unknownMethods) + " member(s) use a method setup cannot expand",
          true);
    if (context->refusedNames != 0)
      report.Add(name, 0,
                 std::to_string(context->refusedNames) +
                     " member name(s) would be refused (outside the directory or too "
                     "long)",
                 true);
    // Runs over every member that was opened, even when the extraction failed later on, so name
    // findings can stand beside a fatal one. The byte count returned likewise covers what was
    // written up to a failure.
    for (const std::string& member : files.members) {
      if (!util::IsValidFileName(member))
        report.Add(name, 0, "member " + member + " is not an 8.3 file name");
      if (dos::IsWorkName(util::FileNamePart(member)))
        report.Add(name, 0, "member " + member + kWorkNameText);
      if (names != nullptr) names->push_back(text::UpperAscii(member));
    }
    return files.expanded;
  }

  // Adds the files found on the media to the totals, and gathers the names of the program files
  // for CheckProgram.
  void CheckArchives() {
    for (const Pair& pair : pairs_) {
      // Disk 0 means either a skipped pair or a source that was found nowhere, which FindSources
      // has already reported.
      if (pair.disk == 0) continue;
      Sums& sums = pair.program ? program_ : database_;
      if (pair.archive) {
        // The archive sizes are added up for the Z keys, but for the peak only the largest counts:
        // a 300,000 byte and a 500,000 byte archive give 800,000 here and 500,000 in
        // largestTransient_.
        sums.z += pair.size;
        // From floppies and CD-ROMs an archive is copied beside its target to be expanded.
        if (media_ != "COMPUSERVE") largestTransient_ = std::max(largestTransient_, pair.size);
        if (pair.expanded) {
          sums.files += pair.expandedSize;
          for (const Finding& finding : pair.archiveFindings)
            report_.Add(finding.file, finding.line, finding.text, finding.fatal);
          // Needs no test for the group, as the list is empty for a database pair.
          programNames_.insert(programNames_.end(), pair.memberNames.begin(),
                               pair.memberNames.end());
        } else {
          report_.Add(pair.source, 0, "cannot be read", true);
        }
      } else if (!gluePieceNames_.count(InstalledPath(pair))) {
        if (dos::IsWorkName(util::FileNamePart(pair.source)))
          report_.Ini(pair.line, util::FileNamePart(pair.source) + kWorkNameText);
        sums.files += pair.size;
        if (pair.program)
          programNames_.push_back(text::UpperAscii(util::FileNamePart(pair.source)));
      }
    }
  }

  void CheckCategories() {
    if (catName_.empty()) return;
    const std::string* cat = &catName_;
    const auto& bytes = catBytes_;
    if (!bytes) {
      report_.Ini(ini_.LineOf("QVBOOK", "CAT file name"),
                  *cat + " is not in the setup directory: setup cannot read the categories");
      return;
    }
    lh::SpanStream stream(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    CatFile file;
    if (!ReadCatFile(stream, file)) {
      report_.Add(*cat, 0, "the CAT file ends before its last category name");
      return;
    }
    // A CAT file without names gives nothing to compare with, so no category is reported.
    if (file.names.empty()) return;
    // Setup asks when it makes the directory, once per directory; on a CD-ROM the database
    // directory is made before the transfer. A $...$ word is reported as a placeholder.
    std::set<std::string> asked;
    for (const Pair& pair : pairs_) {
      // Leaves out pairs for which no question about a category is expected: skipped and program
      // pairs, pairs without a folder of their own when the medium is a CD-ROM or is not given,
      // and folders whose target holds a "$".
      if (pair.skipped || pair.program || (!pair.folder && (media_ == "CDROM" || media_.empty())) ||
          (pair.folder && pair.target.find('$') != std::string::npos))
        continue;
      bool listed = false;
      for (const std::string& name : file.names)
        listed = listed || text::EqualNoCase(name, pair.category);
      // The directory is entered in `asked` only when the category is not listed, because the
      // insert is reached only then. Ten files for one unlisted directory thus give one finding,
      // at the first pair's target key.
      if (listed || !asked.insert(text::UpperAscii(pair.directory)).second) continue;
      report_.Ini(ini_.LineOf("FILES", "target" + std::to_string(pair.number)),
                  "category " + pair.category + " is not in " + *cat + ": setup asks the user");
    }
  }

  void CheckNotices() {
    for (const Pair& pair : pairs_) {
      if (!pair.program || !text::EqualNoCase(util::FileNamePart(pair.source), "STEXT.DAT") ||
          pair.disk == 0)
        continue;
      if (!pair.bytes)
        report_.Add(pair.source, 0, "cannot be read");
      else if (ParseUpdateTexts(*pair.bytes).empty())
        report_.Add(pair.source, 0, "holds no notice enclosed in two 0xE1 bytes");
      else
        CheckNoticeLineEnds(pair.source, *pair.bytes);
    }
  }

  // A notice breaks its lines at CR LF; a CR or LF alone is shown as it is.
  void CheckNoticeLineEnds(const std::string& name, const std::string& bytes) {
    // The contents are parsed twice to tell the two cases apart. A CR still in the parsed text is
    // taken as a lone one. For LF, "a\r\nb\nc" becomes "a\r\rb\nc", where the only LF left is the
    // one without a CR.
    const std::vector<std::string> notices = ParseUpdateTexts(bytes);
    // With each CR LF made two CRs, an LF that is left stood alone.
    const std::vector<std::string> unjoined =
        ParseUpdateTexts(util::ReplaceAll(bytes, "\r\n", "\r\r"));
    for (size_t i = 0; i < notices.size(); ++i) {
      const bool loneCr = notices[i].find('\r') != std::string::npos;
      const bool loneLf = i < unjoined.size() && unjoined[i].find('\n') != std::string::npos;
      if (loneCr || loneLf)
        report_.Add(name, 0,
                    "notice " + std::to_string(i + 1) + " ends a line with " +
                        (loneLf && loneCr ? "CR or LF"
                         : loneLf         ? "LF"
                                          : "CR") +
                        " alone: setup breaks a notice's lines only at CR LF");
    }
  }

  // The program may come as a plain file, as a member of an archive or out of a joined archive.
  // programNames_ holds all of these in upper case, so a plain comparison with the upper-cased key
  // is enough.
  void CheckProgram() {
    const auto exe = ini_.Value("SETUP", "executable name");
    if (!exe || exe->empty()) return;
    const std::string name = text::UpperAscii(*exe);
    for (const std::string& installed : programNames_)
      if (installed == name) return;
    report_.Ini(ini_.LineOf("SETUP", "executable name"),
                name + " is installed by no $EXE$ pair: setup would not find the program");
  }

  // A size that setup reads other than it is written has been reported with its key.
  bool ReadAsWritten(const char* key, const SizeKey& size) const {
    if (const auto written = ini_.Value("SETUP", key);
        written && size.present && written->size() != size.text.size())
      return false;  // cut to its buffer
    std::string why;
    const auto parsed = ParseSize(size.text, why);
    // Compared as 32-bit patterns: 3000000000 held as -1294967296 still counts as read as written.
    // An absent key passes too, so CheckSum goes on to compare the value the plan holds for it.
    return !size.present || (parsed && *parsed == static_cast<uint32_t>(size.value));
  }

  void CheckSum(const char* key, const SizeKey& size, uint64_t counted) {
    if (!ReadAsWritten(key, size)) return;
    const auto stated = static_cast<uint32_t>(size.value);
    // The count has 64 bits and the stated size 32, so files that come to 4 GiB or more are
    // reported whatever the key says.
    if (stated == counted) return;
    report_.Ini(size.line, "\"" + std::string(key) + "\" is " + std::to_string(stated) +
                               " but the files come to " + std::to_string(counted));
  }

  // The space keys against what the transfer writes. "Disk Space" is the bytes of the files
  // as installed (the progress adds the archive copies and the glue to it); "Required Space"
  // what the drive must hold at the peak: those files, the glue pieces until they are joined,
  // and the largest archive copy or joined file beside its expansion.
  void CheckSpace() {
    const uint64_t installed = program_.files + database_.files;
    const uint64_t pieces = program_.glue + database_.glue;
    // With 700,000 bytes of ordinary files and pieces of 200,000 and 100,000 joined into a plain
    // file, 1,000,000 are installed, the pieces take 300,000 and the joined file 300,000 more, so
    // the peak is 1,600,000. A "Required Space" of 1,500,000 is reported, and one of exactly
    // 1,600,000 is not.
    const uint64_t peak = installed + pieces + largestTransient_;
    const SizeKey& required = plan_.requiredSpace;
    if (required.present && ReadAsWritten("Required Space", required) && required.value >= 0 &&
        static_cast<uint64_t>(required.value) < peak)
      report_.Ini(required.line,
                  "\"Required Space\" is " + std::to_string(required.value) +
                      ", too small: the transfer needs " + std::to_string(peak) +
                      " bytes on the drive at its peak (" + std::to_string(installed) +
                      " installed, " + std::to_string(pieces) + " of glue pieces until joined, " +
                      std::to_string(largestTransient_) +
                      " for the largest archive copy or joined file); on a drive with less "
                      "free, the space check passes and the transfer stops with a full disk");
    const SizeKey& disk = plan_.diskSpace;
    if (disk.present && ReadAsWritten("Disk Space", disk) && disk.value >= 0 &&
        static_cast<uint64_t>(disk.value) < installed)
      report_.Ini(disk.line, "\"Disk Space\" is " + std::to_string(disk.value) +
                                 ", too small: the transfer writes " + std::to_string(installed) +
                                 " bytes of installed files, and the progress bar runs past its "
                                 "end");
  }

  // Only over files that are all there and lined up: otherwise the sums would only repeat
  // the findings about them.
  void CheckSums() {
    for (const Finding& finding : report_.Findings()) {
      // One finding about a file other than SETUP.INI is enough to drop all the sums, even one
      // that is not fatal.
      if (finding.file != kIniName) return;
      const std::string& section = finding.line == 0 ? "" : ini_.SectionOf(finding.line - 1);
      if (text::EqualNoCase(section, "FILES") || text::EqualNoCase(section, "GLUE")) return;
    }
    if (report_.AreListsSuspect()) return;
    CheckSum("EXE files size", plan_.exeFilesSize, program_.files);
    CheckSum("EXE GLUE files size", plan_.exeGlueFilesSize, program_.glue);
    CheckSum("EXE Z files size", plan_.exeZFilesSize, program_.z);
    CheckSum("DB files size", plan_.dbFilesSize, database_.files);
    CheckSum("DB GLUE files size", plan_.dbGlueFilesSize, database_.glue);
    CheckSum("DB Z files size", plan_.dbZFilesSize, database_.z);
    CheckSpace();
  }

  const IniFile& ini_;
  const InstallPlan& plan_;
  std::string setupDir_;
  Report& report_;
  std::string media_, databaseDir_, exeDir_;
  int disks_ = 1;
  std::vector<Pair> pairs_;
  struct Expansion {
    bool read = false;
    uint64_t size = 0;
    std::vector<Finding> findings;
    std::vector<std::string> names;
  };
  // Results of ExpandFromDisk by disk, source, directory and group, so that each such archive is
  // expanded only once.
  std::map<std::string, Expansion> expansions_;
  std::map<std::string, std::shared_ptr<const std::string>> readFiles_;
  std::vector<Glue> glues_;
  // Only the presence of a name counts, and the value is never looked at. The keys are resolved,
  // upper-cased paths relative to the installation directory.
  std::map<std::string, bool> gluePieceNames_;
  std::string catName_;
  std::optional<std::string> catBytes_;
  std::vector<std::string> programNames_;
  Sums program_, database_;
  // The most that a single archive copy or joined file takes up beside its result. It is a maximum
  // over both groups, not a sum.
  uint64_t largestTransient_ = 0;
};

}  // namespace

// Run this after the passes that can mark the lists as suspect: CheckSums reads that flag and the
// findings already in `report`, and nothing in this pass sets the flag.
void CheckMedia(const IniFile& ini, const InstallPlan& plan, const std::string& setupDir,
                Report& report) {
  MediaCheck(ini, plan, setupDir, report).Run();
}

}  // namespace setup::check

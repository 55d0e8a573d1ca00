// The files SETUP.INI names: where each [FILES] source is on the media, what [GLUE] joins,
// whether each archive expands cleanly, the CAT file and STEXT.DAT, the markers of the disks
// and the size keys against the files themselves.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/archive.h"
#include "codec/memory_stream.h"
#include "setup/check/check_internal.h"
#include "setup/config/cat_file.h"
#include "setup/config/setup_config.h"
#include "setup/host/dos.h"
#include "setup/host/text.h"
#include "setup/titlecfg/notices.h"
#include "setup/util/util.h"

namespace setup::check {
namespace {

// Archives and glue pieces are read whole; anything larger is a packaging error of its own.
constexpr uint64_t kReadLimit = 256u << 20;

std::optional<std::string> ReadWhole(const std::string& path) {
  std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, n);
    if (bytes.size() > kReadLimit) break;
  }
  const bool failed = in->failed();
  in->close();
  if (failed) return std::nullopt;
  return bytes;
}

// Where an archive's members would go, in memory: sizes counted, names and CRC reports kept.
class MemoryFiles : public lh::FileServices, public lh::Console, public lh::ExtractObserver {
 public:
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
  void err(std::string_view text) override {
    if (text.find("CRC error") != std::string_view::npos) damaged.push_back(current);
  }
  bool readLine(std::string&) override { return false; }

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
  bool expanded = false;             // an archive checked while its disk was in the drive
  uint64_t expandedSize = 0;
  std::vector<Finding> archiveFindings;
  std::vector<std::string> memberNames;
};

// A name setup would take for a file left behind by an unfinished run of its own.
constexpr char kWorkNameText[] =
    " has a name of the kind setup gives its work files and its marker (an extension beginning "
    "with \"$\"): it is installed, but easily taken for one that a stopped setup left";

struct Sums {
  uint64_t files = 0, glue = 0, z = 0;
};

class MediaCheck {
 public:
  MediaCheck(const IniFile& ini, const std::string& setupDir, Report& report)
      : ini_(ini), setupDir_(util::StripTrailingBackslash(setupDir)), report_(report) {}

  void Run() {
    media_ = text::UpperAscii(ini_.Value("SETUP", "media").value_or(""));
    databaseDir_ = text::UpperAscii(ini_.Value("DIRECTORIES", "DATABASE #1").value_or(""));
    if (!util::StaysInside(databaseDir_)) {
      // Setup stops while it reads SETUP.INI: no file of the media would be read.
      report_.Ini(ini_.LineOf("DIRECTORIES", "DATABASE #1"),
                  "\"DATABASE #1\" names a directory outside the installation directory: "
                  "setup ends at once");
      return;
    }
    exeDir_ = text::UpperAscii(ini_.Value("DIRECTORIES", "EXE").value_or("HOME"));
    ReadPairs();
    FindSources();
    CheckGlue();
    CheckArchives();
    CheckCategories();
    CheckNotices();
    CheckProgram();
    CheckSums();
  }

 private:
  std::string SourcePath(const std::string& name) const { return setupDir_ + "\\" + name; }

  void ReadPairs() {
    for (size_t n = 1;; ++n) {
      const std::string fileKey = "file" + std::to_string(n);
      const std::string targetKey = "target" + std::to_string(n);
      const auto file = ini_.Value("FILES", fileKey);
      const auto target = ini_.Value("FILES", targetKey);
      if (!file && !target) break;
      if (!file || !target) {
        report_.Ini(ini_.LineOf("FILES", file ? fileKey : targetKey),
                    "pair " + std::to_string(n) + " has a " + (file ? "file" : "target") +
                        " but no " + (file ? "target" : "file") + ": setup stops here");
        break;
      }
      if (file->empty() || target->empty()) {
        report_.Ini(ini_.LineOf("FILES", file->empty() ? fileKey : targetKey),
                    "pair " + std::to_string(n) + " is empty: setup stops here");
        break;
      }
      const std::string upperTarget = text::UpperAscii(*target);
      if (!util::StaysInside(*file) ||
          (upperTarget != "$EXE$" && upperTarget != "$DATABASE$" && !util::StaysInside(*target))) {
        report_.Ini(ini_.LineOf("FILES", fileKey),
                    "pair " + std::to_string(n) +
                        " names a file outside the setup or installation directory: setup "
                        "stops here");
        break;
      }
      Pair pair;
      pair.number = n;
      pair.line = ini_.LineOf("FILES", fileKey);
      pair.source = *file;
      pair.target = text::UpperAscii(*target);
      if (pair.target == "$EXE$") {
        pair.program = true;
      } else if (pair.target == "$DATABASE$") {
        pair.directory = databaseDir_;
      } else if (pair.target == "$SKIP$" || pair.target.find("$DATABASE") != std::string::npos) {
        pair.skipped = true;
      } else {
        pair.directory = pair.target;
      }
      pairs_.push_back(std::move(pair));
    }
  }

  // The extension after the path's last dot, as the transfer tests it.
  static bool IsArchive(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && text::EqualNoCase(path.substr(dot + 1), "Z");
  }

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
      if (pair.skipped || pair.disk != 0) continue;
      const std::string path = SourcePath(pair.source);
      dos::FindData found;
      dos::FindHandle find;
      if (!find.First(path, dos::ATTR_NORMAL, found)) continue;
      pair.disk = disk;
      pair.size = found.size;
      if (gluePieceNames_.count(InstalledPath(pair)) ||
          (pair.program && text::EqualNoCase(util::FileNamePart(pair.source), "STEXT.DAT")))
        pair.bytes = ReadOnce(path, disk);
      if (IsArchive(pair.source)) ExpandFromDisk(pair, path, disk);
    }
  }

  // A file read whole, once however many pairs name it.
  std::shared_ptr<const std::string> ReadOnce(const std::string& path, int disk) {
    const std::string key = std::to_string(disk) + "|" + text::UpperAscii(path);
    auto known = readFiles_.find(key);
    if (known == readFiles_.end()) {
      auto bytes = ReadWhole(path);
      known = readFiles_
                  .emplace(key, bytes ? std::make_shared<const std::string>(std::move(*bytes))
                                      : nullptr)
                  .first;
    }
    return known->second;
  }

  // Expands an archive straight from its file, one at a time, so that memory does not grow
  // with the archives' sizes or their number. Pairs naming one archive into one directory
  // share the result.
  void ExpandFromDisk(Pair& pair, const std::string& path, int disk) {
    const std::string key = std::to_string(disk) + "|" + text::UpperAscii(pair.source) + "|" +
                            pair.directory + "|" + (pair.program ? "1" : "0");
    auto known = expansions_.find(key);
    if (known == expansions_.end()) {
      Expansion expansion;
      std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
      if (in) {
        Report findings;
        expansion.size = CheckArchive(*in, pair.source, pair.directory, findings,
                                      pair.program ? &expansion.names : nullptr);
        expansion.findings = std::move(findings.Findings());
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
    if (cat && *cat != kNullValue) {
      catName_ = *cat;
      catBytes_ = ReadWhole(SourcePath(*cat));
    }
  }

  void FindSources() {
    ReadGlue();
    TakeFromCurrentDisk(1);
    TakeDiskOneFiles();
    const auto disksValue = ini_.Value("SETUP", "Number of Disks");
    disks_ = disksValue ? win::profile::ParseInt(*disksValue) : 1;
    if (media_ == "DISK" && disks_ > 1 && disks_ <= 9) {
      const int drive = text::UpperAscii(setupDir_.substr(0, 1))[0] - 'A';
      for (int n = 2; n <= disks_; ++n) {
        if (!dos::InsertDiskWithMarker(drive, "setup." + std::to_string(n))) {
          report_.Ini(ini_.LineOf("SETUP", "Number of Disks"),
                      "no disk of the set carries the marker setup." + std::to_string(n) +
                          " of disk " + std::to_string(n));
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
        report_.Ini(pair.line, pair.source + " is not in the setup directory");
    }
  }

  struct Glue {
    size_t number = 0;
    size_t line = 0;
    std::string a, b, target;  // relative to the installation directory, upper-cased
    bool program = false;
  };

  std::string GluePath(const std::string& value) const {
    return text::UpperAscii(util::ReplaceAll(value, "$DATABASE$", databaseDir_));
  }

  void ReadGlue() {
    for (size_t n = 1;; ++n) {
      const std::string key = "glue" + std::to_string(n);
      const auto a = ini_.Value("GLUE", key + "A");
      const auto b = ini_.Value("GLUE", key + "B");
      const auto target = ini_.Value("GLUE", key);
      if (!a) {
        if (b || target)
          report_.Ini(ini_.LineOf("GLUE", b ? key + "B" : key),
                      "\"" + key + "A\" is missing: the glue lists do not line up");
        break;
      }
      if (!b || !target) {
        report_.Ini(ini_.LineOf("GLUE", key + "A"),
                    "\"" + key + (b ? "" : "B") + "\" is missing: the glue lists do not line up");
        continue;
      }
      if (a->empty() || b->empty() || target->empty()) {
        report_.Ini(ini_.LineOf("GLUE", key + "A"),
                    "glue " + std::to_string(n) + " has an empty path: setup cannot read it");
        continue;
      }
      Glue glue{n, ini_.LineOf("GLUE", key + "A"), GluePath(*a), GluePath(*b), GluePath(*target)};
      std::string folded[3];
      if (!util::StaysInside(glue.a, &folded[0]) || !util::StaysInside(glue.b, &folded[1]) ||
          !util::StaysInside(glue.target, &folded[2])) {
        report_.Ini(glue.line, "glue " + std::to_string(n) +
                                   " names a file outside the installation directory: setup "
                                   "leaves it out");
        continue;
      }
      if (folded[2] == folded[0] || folded[2] == folded[1]) {
        report_.Ini(glue.line, "glue " + std::to_string(n) +
                                   " makes one of its own pieces, which would be deleted after "
                                   "the join: setup leaves it out");
        continue;
      }
      // Compared with where the pairs put their files as the drive resolves them.
      glue.a = folded[0];
      glue.b = folded[1];
      glue.target = folded[2];
      const auto inProgram = [](const std::string& path) {
        return path.find('\\') == std::string::npos;
      };
      glue.program = inProgram(glue.target);
      if (inProgram(glue.a) != glue.program || inProgram(glue.b) != glue.program)
        report_.Ini(glue.line, "glue " + std::to_string(n) +
                                   " joins pieces of one group of files into another: the glue "
                                   "lists do not line up when only one group is updated");
      gluePieceNames_[glue.a] = true;
      gluePieceNames_[glue.b] = true;
      glues_.push_back(std::move(glue));
    }
  }

  const Pair* PairInstalling(const std::string& installed) const {
    for (const Pair& pair : pairs_)
      if (!pair.skipped && InstalledPath(pair) == installed) return &pair;
    return nullptr;
  }

  void CheckGlue() {
    for (const Glue& glue : glues_) {
      const Pair* a = PairInstalling(glue.a);
      const Pair* b = PairInstalling(glue.b);
      for (const auto& [piece, pair] : {std::pair{glue.a, a}, std::pair{glue.b, b}})
        if (pair == nullptr)
          report_.Ini(glue.line, "glue piece " + piece + " is put there by no [FILES] pair");
      if (a == nullptr || b == nullptr || !a->bytes || !b->bytes) continue;
      const std::string joined = *a->bytes + *b->bytes;
      Sums& sums = glue.program ? program_ : database_;
      sums.glue += joined.size();
      if (IsArchive(glue.target)) {
        lh::SpanStream stream(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(joined.data()), joined.size()));
        sums.files += CheckArchive(stream, util::FileNamePart(glue.target),
                                   util::DirectoryPart(glue.target), report_,
                                   glue.program ? &programNames_ : nullptr);
      } else {
        sums.files += joined.size();
      }
    }
  }

  // Expands the archive into nothing; returns the bytes its members come to. The names of
  // its members go to `names` when given.
  uint64_t CheckArchive(lh::Stream& stream, const std::string& name, const std::string& directory,
                        Report& report, std::vector<std::string>* names) {
    MemoryFiles files;
    auto context = std::make_unique<lh::ArchiveContext>(files, files);
    context->archive = &stream;
    context->archivePath = name;
    const std::string root = "C:\\" + exeDir_;
    context->outputDir = directory.empty() ? root : root + "\\" + directory;
    context->observer = &files;
    context->outputPathLimit = 258;
    const lh::Status status = lh::extractAllMembers(*context);
    if (!status.ok()) report.Add(name, 0, "the archive cannot be expanded: " + status.message());
    for (const std::string& member : files.damaged)
      report.Add(name, 0, "member " + member + " fails its CRC");
    if (context->unknownMethods != 0)
      report.Add(
          name, 0,
          std::to_string(context->unknownMethods) + " member(s) use a method setup cannot expand");
    if (context->refusedNames != 0)
      report.Add(name, 0,
                 std::to_string(context->refusedNames) +
                     " member name(s) would be refused (outside the directory or too "
                     "long)");
    for (const std::string& member : files.members) {
      if (!util::IsValidFileName(member))
        report.Add(name, 0, "member " + member + " is not an 8.3 file name");
      if (dos::IsWorkName(util::FileNamePart(member)))
        report.Add(name, 0, "member " + member + kWorkNameText);
      if (names != nullptr) names->push_back(text::UpperAscii(member));
    }
    return files.expanded;
  }

  void CheckArchives() {
    for (const Pair& pair : pairs_) {
      if (pair.disk == 0) continue;
      Sums& sums = pair.program ? program_ : database_;
      if (IsArchive(pair.source)) {
        sums.z += pair.size;
        if (pair.expanded) {
          sums.files += pair.expandedSize;
          for (const Finding& finding : pair.archiveFindings)
            report_.Add(finding.file, finding.line, finding.text);
          programNames_.insert(programNames_.end(), pair.memberNames.begin(),
                               pair.memberNames.end());
        } else {
          report_.Add(pair.source, 0, "cannot be read");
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
    if (file.names.empty()) return;
    for (const Pair& pair : pairs_) {
      if (pair.skipped || pair.program || pair.target == "$DATABASE$" ||
          pair.target.find('$') != std::string::npos)
        continue;
      const std::string first = pair.directory.substr(0, pair.directory.find('\\'));
      bool listed = false;
      for (const std::string& name : file.names) listed = listed || text::EqualNoCase(name, first);
      if (!listed)
        report_.Ini(ini_.LineOf("FILES", "target" + std::to_string(pair.number)),
                    "category " + first + " is not in " + *cat + ": setup asks the user");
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
    }
  }

  void CheckProgram() {
    const auto exe = ini_.Value("SETUP", "executable name");
    if (!exe || exe->empty()) return;
    const std::string name = text::UpperAscii(*exe);
    for (const std::string& installed : programNames_)
      if (installed == name) return;
    report_.Ini(ini_.LineOf("SETUP", "executable name"),
                name + " is installed by no $EXE$ pair: setup would not find the program");
  }

  void CheckSum(const char* key, uint64_t counted) {
    const auto value = ini_.Value("SETUP", key);
    uint32_t stated = 0;
    if (value && !value->empty() && !text::EqualNoCase(*value, kNullValue)) {
      std::string why;
      const auto parsed = ParseSize(*value, why);
      if (!parsed) return;  // reported with the key
      stated = *parsed;
    }
    if (stated == counted) return;
    report_.Ini(ini_.LineOf("SETUP", key), "\"" + std::string(key) + "\" is " +
                                               std::to_string(stated) + " but the files come to " +
                                               std::to_string(counted));
  }

  // Only over files that are all there and lined up: otherwise the sums would only repeat
  // the findings about them.
  void CheckSums() {
    for (const Finding& finding : report_.Findings()) {
      if (finding.file != kIniName) return;
      const std::string& section = finding.line == 0 ? "" : ini_.SectionOf(finding.line - 1);
      if (text::EqualNoCase(section, "FILES") || text::EqualNoCase(section, "GLUE")) return;
    }
    CheckSum("EXE files size", program_.files);
    CheckSum("EXE GLUE files size", program_.glue);
    CheckSum("EXE Z files size", program_.z);
    CheckSum("DB files size", database_.files);
    CheckSum("DB GLUE files size", database_.glue);
    CheckSum("DB Z files size", database_.z);
  }

  const IniFile& ini_;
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
  std::map<std::string, Expansion> expansions_;
  std::map<std::string, std::shared_ptr<const std::string>> readFiles_;
  std::vector<Glue> glues_;
  std::map<std::string, bool> gluePieceNames_;
  std::string catName_;
  std::optional<std::string> catBytes_;
  std::vector<std::string> programNames_;
  Sums program_, database_;
};

}  // namespace

void CheckMedia(const IniFile& ini, const std::string& setupDir, Report& report) {
  MediaCheck(ini, setupDir, report).Run();
}

}  // namespace setup::check

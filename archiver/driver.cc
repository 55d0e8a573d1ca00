#include "archiver/driver.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "archiver/extract_ahead.h"
#include "archiver/names.h"
#include "codec/archive.h"
#include "codec/crc16.h"
#include "codec/encoder.h"
#include "codec/text.h"
#include "codec/worker_threads.h"

namespace lh::archiver {

namespace {

constexpr std::string_view kUsage =
    "Usage: lhpack command archive output-Path [file ...]\n"
    "Commands:\n"
    "   a: Add files to archive (replace if present)\n"
    "   x: Extract files from archive\n"
    "   r: Replace files in archive\n"
    "   d: Delete files from archive\n"
    "   p: Print files on standard output\n"
    "   l: List contents of archive\n"
    "If no files are named, all files in archive are processed,\n"
    "   except for commands 'a' and 'd'.\n";

// Holds write failures of the new archive until it is closed, where they become one
// "Can't write", whichever member was being written when the disk filled up. Its writes
// also move the percentage: the parallel encoder has read a large member's last megabytes
// long before it has compressed them.
class DeferredFailureStream : public Stream {
 public:
  DeferredFailureStream(Stream& inner, ProgressLine& progress)
      : inner_(inner), progress_(progress) {}
  size_t read(void* buffer, size_t n) override { return inner_.read(buffer, n); }
  size_t write(const void* buffer, size_t n) override {
    if (inner_.write(buffer, n) != n) failed_ = true;
    progress_.advance();
    return n;
  }
  bool seek(int64_t offset, Origin origin) override { return inner_.seek(offset, origin); }
  int64_t tell() override { return inner_.tell(); }
  bool failed() const override { return failed_ || inner_.failed(); }
  bool close() override { return inner_.close() && !failed_; }
  bool truncate(int64_t size) override { return inner_.truncate(size); }

 private:
  Stream& inner_;
  ProgressLine& progress_;
  bool failed_ = false;
};

std::string verbOf(const std::vector<std::string>& args) {
  const bool replacing = !args.empty() && (args[0] == "r" || args[0] == "R");
  return replacing ? "Replacing" : "Adding";
}

class Run : public MemberChoice {
 public:
  Run(const std::vector<std::string>& args, ArchiverFiles& files, Console& console,
      Stream& standardOutput, Lh5Encoder& encoder, const ProgressSettings& progress)
      : args_(args),
        files_(files),
        console_(console),
        progress_(console, progress),
        progressConsole_(console, progress_),
        progressFiles_(files, progress_, console, verbOf(args)),
        context_(progressFiles_, progressConsole_) {
    progress_.watch(context_.tally);
    context_.standardOutput = &standardOutput;
    context_.encoder = &encoder;
    context_.writeBeside = encoder.parallel().threads > 1;
  }
  ~Run() { cleanUp(); }

  Status execute();
  int exitStatus() const { return exitStatus_; }
  // The at-exit cleanup: closes the new archive and removes the temporary file.
  void cleanUp();

  bool wouldTake(const std::string& name) const override;
  bool take(const std::string& name, bool& last) override;
  void beforeFirstOutput() override { prepareOutputPath(); }

 private:
  Status parse();
  Status addNamedFiles();
  bool storableName(const std::string& path, std::string& name);
  bool isFolder(const std::string& path);
  std::vector<std::string> filesBeneath(const std::string& folder);
  void sayTheArchive(const std::string& path);
  Status replaceMember(bool& added);
  Status memberLoop();
  void preparePatterns();
  Status finish();
  bool selected(const std::string& name);
  void reportUnmatched(bool readToTheEnd);
  void listMember();
  void prepareOutputPath();

  const std::vector<std::string>& args_;
  ArchiverFiles& files_;
  Console& console_;
  // The context reaches files and console through these; they read its tally.
  ProgressLine progress_;
  ProgressConsole progressConsole_;
  ProgressFiles progressFiles_;
  ArchiveContext context_;
  char command_ = 0;
  long count_ = 0;
  long stopAfter_ = 0;
  static constexpr size_t kPatternsFrom = 3;  // the first argument matched against names
  std::vector<std::string> addedNames_;       // a: the names added, whose old members are dropped
  std::unordered_set<std::string_view> exactPatterns_;
  std::vector<size_t> wildcardPatterns_;
  std::unordered_set<std::string_view> matchedExact_;
  std::vector<bool> wildcardMatched_;
  bool incomplete_ = false;  // something named or selected was not done
  bool outputPathPrepared_ = false;
  bool rootDropped_ = false;
  bool theArchiveSaid_ = false;
  // r: the files beneath each folder named (by argument index); its members are selected.
  std::unordered_map<size_t, std::vector<std::string>> folderFiles_;
  bool outputPathNamesMember_ = false;  // d, r, p, l with only an output path that is a name
  std::unique_ptr<Stream> archive_;
  ArchiverFiles::Temporary temporary_;
  std::unique_ptr<DeferredFailureStream> output_;
  // x and p: the threads besides this one that decode and write members.
  std::unique_ptr<WorkerThreads> extractors_;
  bool committed_ = false;
  int exitStatus_ = 0;
};

Status Run::parse() {
  if (args_.empty()) return Status::fatal(std::string(kUsage));
  const std::string& word = args_[0];
  if (word.size() == 1)
    command_ = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  if (command_ == 0 || std::strchr("AXRDPL", command_) == nullptr) {
    // A request for help is no mistake to point out; the usage text answers it.
    if (word != "--help" && word != "-h")
      console_.err("lhpack: unknown command '" + console_.shownName(word, true) + "'\n");
    return Status::fatal(std::string(kUsage));
  }
  if (args_.size() < 2 || (args_.size() == 2 && (command_ == 'A' || command_ == 'D')))
    return Status::fatal(std::string(kUsage));

  bool wildcard = false;
  for (size_t i = 2; i < args_.size() && !wildcard; ++i) wildcard = hasWildcard(args_[i]);
  const long argCount = static_cast<long>(args_.size());
  if (wildcard) {
    if (command_ == 'A') return Status::fatal("Filenames may not contain '*' and '?'");
    stopAfter_ = -1;
  } else if ((command_ == 'L' || command_ == 'P') && argCount == 3) {
    stopAfter_ = 0;  // an output path and no names: every member
  } else {
    stopAfter_ = command_ == 'X' ? argCount - 3 : argCount - 2;
  }
  if (args_.size() > 2) context_.outputDir = args_[2];
  context_.archivePath = args_[1];
  return {};
}

bool Run::selected(const std::string& name) {
  if (args_.size() == 2) return true;
  if (args_.size() == 3 && command_ != 'A' && command_ != 'D') return true;
  bool any = false;
  if (auto exact = exactPatterns_.find(name); exact != exactPatterns_.end()) {
    any = true;
    matchedExact_.insert(*exact);
  }
  // Every pattern is tried, so that each one's match is known at the end.
  for (size_t k = 0; k < wildcardPatterns_.size(); ++k) {
    if ((!any || !wildcardMatched_[k]) && matchName(name, args_[wildcardPatterns_[k]])) {
      any = true;
      wildcardMatched_[k] = true;
    }
  }
  return any;
}

bool Run::wouldTake(const std::string& name) const {
  if (args_.size() == 2) return true;
  if (args_.size() == 3 && command_ != 'A' && command_ != 'D') return true;
  if (exactPatterns_.count(std::string_view(name)) != 0) return true;
  for (size_t k : wildcardPatterns_)
    if (matchName(name, args_[k])) return true;
  return false;
}

// The member loop's steps for x and p, as memberLoop takes them.
bool Run::take(const std::string& name, bool& last) {
  const bool isSelected = selected(name);
  if (args_.size() == 3 && std::strchr("DRPL", command_) != nullptr && matchName(name, args_[2]))
    outputPathNamesMember_ = true;
  last = isSelected && ++count_ == stopAfter_;
  return isSelected;
}

// After a whole pass over the archive: the names given that selected nothing. A run ended
// early by its count has not seen every member, and says nothing.
void Run::reportUnmatched(bool readToTheEnd) {
  if (command_ == 'A' || !readToTheEnd) return;
  std::unordered_set<std::string_view> said;
  for (size_t i = kPatternsFrom; i < args_.size(); ++i) {
    const std::string_view pattern = args_[i];
    bool matched = matchedExact_.count(pattern) != 0;
    if (auto folder = folderFiles_.find(i); folder != folderFiles_.end())
      for (const std::string& name : folder->second) matched = matched || matchedExact_.count(name);
    for (size_t k = 0; k < wildcardPatterns_.size() && !matched; ++k)
      matched = wildcardMatched_[k] && args_[wildcardPatterns_[k]] == pattern;
    if (matched || !said.insert(pattern).second) continue;
    console_.err("lhpack: '" + console_.shownName(pattern, true) + "' matched no member\n");
  }
}

// The member name a path to add is stored under, as x will take it: a leading root dropped
// (said once per run), a '..' component refused (false).
bool Run::storableName(const std::string& path, std::string& name) {
  const size_t root = rootPrefixLength(path);
  name = path.substr(root);
  if (root > 0 && !rootDropped_) {
    rootDropped_ = true;
    console_.err("lhpack: removing leading '" + console_.shownName(path.substr(0, root), true) +
                 "' from member names\n");
  }
  if (isSafeMemberName(name)) return true;
  console_.err("Can't add " + console_.shownName(path, true) + ": the name has a '..' component\n");
  return false;
}

bool Run::isFolder(const std::string& path) {
  FileServices::Facts facts;
  return files_.describe(path, facts) && facts.isDirectory;
}

// The files beneath a folder named to a or r, with a line for each thing passed over.
std::vector<std::string> Run::filesBeneath(const std::string& folder) {
  using Kind = ArchiverFiles::TreeEntry::Kind;
  std::vector<ArchiverFiles::TreeEntry> entries;
  files_.listTree(folder, entries);
  std::vector<std::string> paths;
  for (const ArchiverFiles::TreeEntry& entry : entries) {
    const std::string shown = console_.shownName(entry.path, true);
    switch (entry.kind) {
      case Kind::file:
        paths.push_back(entry.path);
        break;
      case Kind::linkLeavesFolder:
        console_.err("Skipping " + shown + ": the link leads outside '" +
                     console_.shownName(folder, true) + "'\n");
        break;
      case Kind::linkToFolder:
        console_.err("Skipping " + shown + ": a link to a folder is not followed\n");
        break;
      case Kind::theArchive:
        sayTheArchive(entry.path);
        break;
      case Kind::unreadable:
        console_.err("Can't open " + shown + ": " + entry.reason + "\n");
        incomplete_ = true;
        break;
    }
  }
  return paths;
}

void Run::sayTheArchive(const std::string& path) {
  if (theArchiveSaid_) return;
  theArchiveSaid_ = true;
  console_.err("Skipping " + console_.shownName(path, true) +
               ": it is the archive being written\n");
}

Status Run::addNamedFiles() {
  std::vector<std::string> names;
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;  // a name given twice is added once
  auto take = [&](const std::string& path) {
    std::string name;
    if (!storableName(path, name)) {
      incomplete_ = true;
      return;
    }
    if (!seen.insert(name).second) return;
    names.push_back(std::move(name));
    paths.push_back(path);
  };
  for (size_t i = 2; i < args_.size(); ++i) {
    if (isFolder(args_[i])) {
      for (const std::string& path : filesBeneath(args_[i])) take(path);
    } else if (files_.isTheArchive(args_[i])) {
      sayTheArchive(args_[i]);
    } else {
      take(args_[i]);
    }
  }
  std::vector<bool> added;
  LH_TRY(addMembers(context_, names, added, &paths));
  // The old members dropped are those of the names added; a failed one drops nothing.
  for (size_t k = 0; k < names.size(); ++k) {
    if (added[k]) {
      ++count_;
      addedNames_.push_back(std::move(names[k]));
    } else {
      incomplete_ = true;
    }
  }
  return {};
}

// A name without wildcards matches only itself: those are looked up, the rest tried in turn.
void Run::preparePatterns() {
  if (command_ == 'A') {
    exactPatterns_.insert(addedNames_.begin(), addedNames_.end());
    return;
  }
  for (size_t i = kPatternsFrom; i < args_.size(); ++i) {
    if (hasWildcard(args_[i])) {
      wildcardPatterns_.push_back(i);
    } else if (command_ == 'R' && isFolder(args_[i])) {
      // r of a folder: the members of the files beneath it.
      std::vector<std::string>& beneath = folderFiles_[i];
      beneath = filesBeneath(args_[i]);
      exactPatterns_.insert(beneath.begin(), beneath.end());
    } else {
      exactPatterns_.insert(args_[i]);
    }
  }
  wildcardMatched_.assign(wildcardPatterns_.size(), false);
}

void Run::listMember() {
  const ArchiveHeader& header = context_.header;
  if (count_ == 0) console_.out("Filename         Original Compressed Ratio CRC Method\n");
  const std::string name = console_.shownName(header.name(), false);
  std::string row = formatText("%-14s", name.c_str());
  if (name.size() > 14) row += "\n              ";
  char method[6] = {};
  std::memcpy(method, header.body.data(), 5);
  const unsigned ratio = perMille(context_.tally.packedSize, context_.tally.unpackedSize);
  const auto stampNumber = static_cast<int32_t>(header.bodyNumber(15, 4));
  row +=
      formatText(" %10lu %10lu %u.%03u %04X %5.5s %li\n",
                 static_cast<unsigned long>(context_.tally.unpackedSize),
                 static_cast<unsigned long>(context_.tally.packedSize), ratio / 1000, ratio % 1000,
                 static_cast<unsigned>(header.dataCrc), method, static_cast<long>(stampNumber));
  console_.out(row);
}

Status Run::memberLoop() {
  preparePatterns();
  if (extractors_) {
    bool readToTheEnd = true;
    const std::unique_ptr<Stream> readAgain = files_.openArchiveAgain();
    LH_TRY(extractAhead(context_, *extractors_, *this, command_ == 'X', stopAfter_, readAgain.get(),
                        readToTheEnd));
    reportUnmatched(readToTheEnd);
    return {};
  }
  bool done = false;
  while (!done) {
    bool present = false;
    LH_TRY(readHeader(*context_.archive, context_.header, context_.tally, present));
    if (!present) break;
    const bool isSelected = selected(context_.header.name());
    if (args_.size() == 3 && std::strchr("DRPL", command_) != nullptr &&
        matchName(context_.header.name(), args_[2]))
      outputPathNamesMember_ = true;
    switch (command_) {
      case 'A':
        if (isSelected)
          skipMember(*context_.archive, context_.tally);
        else
          LH_TRY(copyMember(context_));
        break;
      case 'D':
        if (isSelected) {
          skipMember(*context_.archive, context_.tally);
          ++count_;
        } else {
          LH_TRY(copyMember(context_));
        }
        break;
      case 'R': {
        bool added = false;
        if (isSelected) LH_TRY(replaceMember(added));
        if (added)
          ++count_;
        else
          LH_TRY(copyMember(context_));
        if (isSelected && !added) incomplete_ = true;
        break;
      }
      case 'X':
      case 'P':
        if (isSelected) {
          if (command_ == 'X') prepareOutputPath();
          LH_TRY(extractMember(context_, command_ == 'X'));
          done = ++count_ == stopAfter_;
        } else {
          skipMember(*context_.archive, context_.tally);
        }
        break;
      case 'L':
        if (isSelected) {
          listMember();
          done = ++count_ == stopAfter_;
        }
        skipMember(*context_.archive, context_.tally);
        break;
    }
  }
  reportUnmatched(!done);
  return {};
}

// Makes a missing output path (with the folders above it) when the first member is to go
// there, so that a run that extracts nothing leaves no folder behind.
void Run::prepareOutputPath() {
  if (outputPathPrepared_) return;
  outputPathPrepared_ = true;
  if (context_.outputDir.empty()) return;
  FileServices::Facts facts;
  if (files_.describe(context_.outputDir, facts)) return;  // there: used as it is
  if (!files_.makeFolders(context_.outputDir))
    console_.err("lhpack: can't create the output path '" +
                 console_.shownName(context_.outputDir, true) + "'\n");
}

// r opens the file a member names, and that name comes from the archive: like extraction,
// it is refused when it leads out of the current directory.
Status Run::replaceMember(bool& added) {
  added = false;
  const std::string name = context_.header.name();
  if (isSafeMemberName(name)) return addMember(context_, true, added);
  console_.err(formatText("Skipping %s: the name leads outside the current directory\n",
                          console_.shownName(name, true).c_str()));
  return {};
}

Status Run::finish() {
  if (outputPathNamesMember_)
    console_.err("lhpack: '" + console_.shownName(args_[2], true) +
                 "' is taken as the output path; name members after it\n");
  // Before the archive is replaced: a run whose lines could not be written has failed, and
  // then the old archive stays.
  if (!context_.standardOutput->close()) return fatalStatus(fatal::kUnableToWrite);
  if (output_ && count_ > 0) {
    const uint8_t endMark = 0;
    output_->write(&endMark, 1);
    bool written = !output_->failed();
    written = output_->close() && written;
    if (!written) return fatalStatus(fatal::kCantWrite);
    archive_.reset();
    switch (files_.replaceArchive(temporary_.path)) {
      case ArchiverFiles::Replaced::yes:
        committed_ = true;
        break;
      case ArchiverFiles::Replaced::changed:
        return Status::fatal(formatText(
            "Archive '%s' was changed by another program; it is left as it is", args_[1].c_str()));
      case ArchiverFiles::Replaced::failed:
        return fatalStatus(fatal::kCantWrite);
    }
  }
  // Exit status 0 only when everything named or selected was done.
  const uint32_t membersNotDone =
      context_.crcErrors + context_.unknownMethods + context_.refusedNames + context_.unwritten;
  if (incomplete_ || membersNotDone > 0) exitStatus_ = 1;
  return {};
}

Status Run::execute() {
  LH_TRY(parse());
  const bool rewrites = command_ == 'A' || command_ == 'R' || command_ == 'D';
  // Only a missing archive is a new one, and only for a.
  const ArchiverFiles::Opened opened = files_.openArchive(args_[1], rewrites, archive_);
  if (opened == ArchiverFiles::Opened::failed ||
      (opened == ArchiverFiles::Opened::missing && command_ != 'A'))
    return Status::fatal(formatText("Can't open archive '%s'", args_[1].c_str()));
  context_.archive = archive_.get();
  if (rewrites) {
    if (!files_.createTemporary(temporary_)) return Status::fatal("Can't open temporary file");
    output_ = std::make_unique<DeferredFailureStream>(*temporary_.stream, progress_);
    context_.output = output_.get();
  }
  crc16Table();
  const unsigned threads = context_.encoder->parallel().threads;
  if ((command_ == 'X' || command_ == 'P') && threads > 1 && files_.outputsOnAnyThread()) {
    extractors_ = std::make_unique<WorkerThreads>(threads - 1);
    if (extractors_->size() == 0) extractors_.reset();
  }
  if (command_ == 'A') {
    LH_TRY(addNamedFiles());
    if (count_ > 0 && archive_) LH_TRY(memberLoop());
  } else {
    LH_TRY(memberLoop());
  }
  return finish();
}

void Run::cleanUp() {
  if (temporary_.stream) {
    output_.reset();
    temporary_.stream->close();
    temporary_.stream.reset();
    if (!committed_) files_.removeFile(temporary_.path);
  }
}

}  // namespace

int runLhpack(const std::vector<std::string>& args, ArchiverFiles& files, Console& console,
              Stream& standardOutput, Lh5Encoder& encoder, const ProgressSettings& progress) {
  Run run(args, files, console, standardOutput, encoder, progress);
  Status status = run.execute();
  run.cleanUp();
  if (!status.ok()) {
    standardOutput.close();
    console.err("\n" + status.message() + "\n");
    return 1;
  }
  return run.exitStatus();
}

}  // namespace lh::archiver

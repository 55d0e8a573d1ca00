#include "setup/app/verify/repair.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "setup/app/sequence/install_sequence.h"
#include "setup/app/sequence/texts.h"
#include "setup/app/verify/verify.h"
#include "setup/config/setup_config.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/host/text.h"
#include "setup/host/win16/profile.h"
#include "setup/progman/progman.h"
#include "setup/transfer/extract.h"
#include "setup/transfer/transfer_engine.h"
#include "setup/util/util.h"

namespace setup {
namespace {

namespace record = session::record;
using platform::codepage::ShownName;

constexpr unsigned kWarnOk = win::MB_OK | win::MB_ICONEXCLAMATION;

std::string Command(const std::string& name) {
  return "tinstall --repair \"" + ShownName(name) + "\" SETUPDIR";
}

bool ClearReadOnly(const std::string& path) {
  uint8_t attributes = 0;
  if (dos::GetAttributes(path, attributes) && (attributes & dos::ATTR_READONLY) != 0)
    return dos::SetAttributes(path, static_cast<uint8_t>(attributes & ~dos::ATTR_READONLY));
  return true;
}

// The work folder and all it holds (names of the repair's own).
void RemoveTree(const std::string& dir) {
  std::vector<dos::DirEntry> entries;
  if (!dos::ListDirectory(dir, entries)) return;
  for (const dos::DirEntry& entry : entries) {
    const std::string path = dir + "\\" + entry.name;
    if (entry.directory) {
      RemoveTree(path);
    } else {
      ClearReadOnly(path);
      dos::DeleteFile(path);
    }
  }
  dos::RemoveDirectory(dir);
}

std::string Listed(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += "\n" + path;
  return text;
}

struct RepairReport {
  std::vector<std::string> putBack, keptChanged, notPutBack;
};

// Whether `path` holds the first bytes of `whole` (of `size` bytes) and fewer of them.
bool IsCutShort(const std::string& path, const std::string& whole, uint64_t size) {
  std::unique_ptr<lh::Stream> now = dos::Open(path, dos::OpenMode::read);
  std::unique_ptr<lh::Stream> full = dos::Open(whole, dos::OpenMode::read);
  if (!now || !full) return false;
  uint64_t read = 0;
  bool prefix = true;
  char a[16384], b[16384];
  for (size_t n; prefix && (n = now->read(a, sizeof a)) > 0;) {
    read += n;
    prefix = read < size && full->read(b, n) == n && std::equal(a, a + n, b);
  }
  prefix = prefix && !now->failed();
  now->close();
  full->close();
  return prefix && read < size;
}

// A file on record, the fresh copy of it from the medium beside it: whether it goes in.
enum class Decision { putBack, keep, otherRelease };
Decision Decide(const record::FileEntry& file, const std::string& fresh, bool missing, bool force) {
  uint64_t size = 0;
  const auto digest = record::FileDigest(fresh, size);
  if (!digest || *digest != file.sha256 || size != file.size) return Decision::otherRelease;
  if (missing || force) return Decision::putBack;
  // Cut short (a full disk, a copy that stopped) is damage; anything else is the user's.
  return IsCutShort(file.path, fresh, size) ? Decision::putBack : Decision::keep;
}

bool PutBack(const std::string& fresh, const std::string& path) {
  if (!util::MakeDirPath(util::DirectoryPart(path))) return false;
  record::FileWritten(path);
  if (dos::Exists(path) && (!ClearReadOnly(path) || !dos::DeleteFile(path))) return false;
  return dos::RenameFile(fresh, path);
}

// The title's line back in its database list, after what the list holds.
bool AddDatabaseLine(const record::DatabaseEntry& entry) {
  std::string bytes;
  const bool existed = dos::Exists(entry.file);
  if (existed && !dos::ReadWholeFile(entry.file, bytes)) return false;
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  record::DatabaseLineAdded(entry.file, entry.line, !existed);
  return dos::WriteWholeFile(entry.file, bytes + entry.line + "\r\n");
}

// A path relative to the installation directory as the plan's paths compare: "." and ".."
// worked out, upper case.
std::string Folded(const std::string& relative) {
  std::string folded;
  return util::StaysInside(relative, &folded) ? text::UpperAscii(folded) : std::string();
}

std::string DirectoryOf(const std::string& relative) {
  const size_t slash = relative.rfind('\\');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// The plan cut down to the pairs and joins that bring the files `wanted` (relative to the
// installation directory): a pair into the file's directory whose source names it, or that
// is an archive (its members are known only once it is there); a join that makes the file,
// or an archive into its directory, with the pairs that bring its pieces. A pair taken for
// a file it turns out not to bring (an archive on a floppy not in the drive) costs only its
// copy in the work folder.
void NarrowPlan(InstallPlan& plan, const std::string& setupDir, std::vector<std::string> wanted) {
  for (std::string& path : wanted) path = Folded(path);
  std::vector<GlueEntry> glue;
  for (const GlueEntry& entry : plan.glue) {
    if (!entry.refused.empty() || !entry.target.present) continue;
    const std::string target = Folded(entry.target.path);
    bool needed = false;
    for (const std::string& path : wanted)
      needed =
          needed || (entry.archive ? DirectoryOf(path) == DirectoryOf(target) : path == target);
    if (!needed) continue;
    glue.push_back(entry);
    for (const GluePath* piece : {&entry.a, &entry.b})
      if (piece->present) wanted.push_back(Folded(piece->path));
  }
  std::vector<FilePair> files;
  for (const FilePair& pair : plan.files) {
    const std::string directory = Folded(pair.directory);
    const std::string source = util::FileNamePart(pair.source);
    // An archive that can be read now (not on another floppy, not a pattern) is asked for
    // its members.
    std::vector<std::string> members;
    const std::string archive = util::JoinPath(setupDir, pair.source);
    if (pair.archive && source.find_first_of("*?") == std::string::npos &&
        util::FileExists(archive))
      members = ArchiveMemberNames(archive);
    const auto brings = [&](const std::string& name) {
      if (!pair.archive) return dos::MatchesPattern(name, source);
      if (members.empty()) return true;
      for (const std::string& member : members)
        if (text::EqualNoCase(util::FileNamePart(member), name)) return true;
      return false;
    };
    bool needed = false;
    for (const std::string& path : wanted)
      needed = needed || (DirectoryOf(path) == directory && brings(util::FileNamePart(path)));
    if (needed) files.push_back(pair);
  }
  plan.glue = std::move(glue);
  plan.files = std::move(files);
}

class RepairRun {
 public:
  RepairRun(SetupMainWindow& window, std::string name, std::string setupDir, bool force)
      : window_(window), name_(std::move(name)), setupDir_(std::move(setupDir)), force_(force) {}

  win::LRESULT Run();

 private:
  win::LRESULT End(InstallOutcome outcome) {
    if (!scratch_.empty()) RemoveTree(scratch_);
    record::Abandon();
    SetInstallOutcome(outcome);
    window_.DestroyWindow();
    return 0;
  }
  win::LRESULT Refuse(const std::string& why) {
    std::fprintf(stderr, "tinstall: %s\n", ShownName(why).c_str());
    ShowMessage(&window_, "Setup cannot repair " + name_ + ": " + why + ".", kWarnOk);
    return End(InstallOutcome::terminated);
  }
  bool MediumIsTheTitles(std::string& why);
  bool BringFiles(const Verification& v);
  void RepairFiles(const Verification& v);
  void RepairTheRest(const Verification& v);

  SetupMainWindow& window_;
  std::string name_, setupDir_;
  bool force_;
  InstalledTitle title_;
  SetupConfig config_;
  std::string scratch_;  // the fresh copy of the title's files
  RepairReport report_;
};

bool RepairRun::MediumIsTheTitles(std::string& why) {
  const record::MediumEntry& medium = title_.record.medium;
  if (!medium.label.empty() && setupDir_.size() >= 2) {
    const auto in = dos::MediumIn(text::UpperAscii(setupDir_[0]) - 'A');
    if (in && !in->label.empty() && in->label != medium.label) {
      why = "the medium in drive " + setupDir_.substr(0, 2) + " is labelled " + in->label +
            ", the title was installed from " + medium.label;
      return false;
    }
  }
  config_.setupDir = setupDir_;
  if (LoadSetupConfig(config_) == 0) {
    why = setupDir_ + " holds no setup directory that can be read";
    return false;
  }
  if (!text::EqualNoCase(GetSetupStrings().applicationName, title_.record.title)) {
    why =
        setupDir_ + " holds " + GetSetupStrings().applicationName + ", not " + title_.record.title;
    return false;
  }
  return true;
}

// The title's files as a fresh installation writes them, into a work folder of the
// installation directory, so that each goes into place by a rename and keeps its stamp.
// Nothing of it is on record: only what is moved into place is the installation's.
bool RepairRun::BringFiles(const Verification& v) {
  scratch_ = util::StripTrailingBackslash(title_.record.directory) + "\\$REPAIR$";
  RemoveTree(scratch_);  // a killed repair's
  if (!dos::MakeDirectory(scratch_)) {
    ShowMessage(&window_, "Could not create the directory \"" + scratch_ + "\".", kWarnOk);
    return false;
  }
  const std::string home = util::StripTrailingBackslash(title_.record.directory);
  std::vector<std::string> wanted;
  uint64_t total = 0;
  for (const auto* list : {&v.missingFiles, &v.changedFiles})
    for (const record::FileEntry* file : *list)
      if (util::LiesInside(file->path, home)) {
        wanted.push_back(file->path.substr(home.size() + 1));
        total += file->size;
      }
  NarrowPlan(config_.plan, setupDir_, wanted);
  config_.transferTotal = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
  // The stages after the transfer see the installation directory again.
  config_.installDir = scratch_;
  config_.installedDatabasePath = scratch_ + "\\" + config_.databaseDirName;
  if (TransferFiles(setupDir_, scratch_, config_, window_) == 0) return false;
  return config_.transferStatus != TRANSFER_CANCELLED;
}

void RepairRun::RepairFiles(const Verification& v) {
  const std::string home = util::StripTrailingBackslash(title_.record.directory);
  const auto take = [&](const record::FileEntry& file, bool missing) {
    if (!util::LiesInside(file.path, home)) {
      report_.notPutBack.push_back(file.path + " (not brought from the medium)");
      return;
    }
    const std::string fresh = scratch_ + file.path.substr(home.size());
    if (!util::FileExists(fresh)) {
      report_.notPutBack.push_back(file.path + " (not brought from the medium)");
      return;
    }
    switch (Decide(file, fresh, missing, force_)) {
      case Decision::otherRelease:
        report_.notPutBack.push_back(file.path + " (the medium holds other bytes for it)");
        return;
      case Decision::keep:
        report_.keptChanged.push_back(file.path);
        return;
      case Decision::putBack:
        if (PutBack(fresh, file.path))
          report_.putBack.push_back(file.path);
        else
          report_.notPutBack.push_back(file.path + " (cannot be written)");
        return;
    }
  };
  for (const record::FileEntry* file : v.missingFiles) take(*file, true);
  for (const record::FileEntry* file : v.changedFiles) take(*file, false);
}

void RepairRun::RepairTheRest(const Verification& v) {
  for (const std::string& dir : v.missingDirectories)
    if (!util::MakeDirPath(dir)) report_.notPutBack.push_back(dir);
  for (const record::ValueEntry* value : v.values)
    if (!win::WritePrivateProfileString(value->section, value->key.c_str(), value->value.c_str(),
                                        value->file))
      report_.notPutBack.push_back(value->file + " [" + value->section + "] " + value->key);
  for (const record::DatabaseEntry* entry : v.databaseLines)
    if (!AddDatabaseLine(*entry)) report_.notPutBack.push_back(entry->file);
  if (v.programGroup && !IsDatabaseOnly(config_)) {
    config_.installDir = title_.record.directory;
    config_.databasePath = DatabasePath(setupDir_, title_.record.directory, config_);
    if (CreateProgramGroup(title_.record.directory, config_, &window_) == 0)
      report_.notPutBack.push_back("the Program Manager group");
  }
}

win::LRESULT RepairRun::Run() {
  std::string error;
  // Held until the repair is over: no installation or removal runs in between.
  const std::unique_ptr<win::RunLock> lock = TakeRunLock(error);
  if (!lock || !FindInstalledTitle(name_, title_, error)) return Refuse(error);
  const record::Record& r = title_.record;
  if (!r.complete) return Refuse("its installation did not finish; run setup again to complete it");
  if (!MediumIsTheTitles(error)) return Refuse(error);

  const Verification v = VerifyInstallation(r);
  const std::string& app = r.title;
  if (v.lines.empty()) {
    ShowMessage(&window_, app + " is as it was installed: there is nothing to repair.",
                win::MB_OK | win::MB_ICONINFORMATION);
    return End(InstallOutcome::completed);
  }
  if ((!v.missingFiles.empty() || !v.changedFiles.empty()) && !BringFiles(v)) {
    ShowMessage(&window_, "The repair of " + app + " was stopped; nothing has been changed.",
                kWarnOk);
    return End(InstallOutcome::terminated);
  }
  // On record like an installation: the title's record extended, journal and digests.
  if (!record::Begin(app, r.media)) return Refuse(record::Error());
  record::SetDirectory(r.directory);
  record::SetMedium(setupDir_);
  RepairFiles(v);
  RepairTheRest(v);
  if (!record::Finish()) return Refuse(record::Error());

  const bool whole = report_.notPutBack.empty();
  std::string text = app + (whole ? " has been repaired." : " has not been fully repaired.");
  if (!report_.putBack.empty())
    text += "\n\nThese files have been put back from the medium:" + Listed(report_.putBack);
  if (!report_.keptChanged.empty())
    text +=
        "\n\nThese files were changed after the installation and have been kept (a repair "
        "with --force replaces them):" +
        Listed(report_.keptChanged);
  if (!report_.notPutBack.empty())
    text += "\n\nThese could not be put back:" + Listed(report_.notPutBack);
  RepaintNow(&window_);
  ShowMessage(&window_, text, win::MB_OK | win::MB_ICONINFORMATION);
  // The terminal's one line: what was done, and what was left for the user to decide.
  std::printf(
      "tinstall: %s %s in %s: %zu file%s put back, %zu changed since the installation "
      "kept%s, %zu not put back\n",
      ShownName(app).c_str(), whole ? "repaired" : "not fully repaired",
      ShownName(r.directory).c_str(), report_.putBack.size(),
      report_.putBack.size() == 1 ? "" : "s", report_.keptChanged.size(),
      report_.keptChanged.empty() ? "" : " (--force replaces them)", report_.notPutBack.size());
  return End(whole ? InstallOutcome::completed : InstallOutcome::terminated);
}

}  // namespace

bool FindRepairMedium(const std::string& name, session::Settings& settings, std::string& setupDir,
                      std::string& error) {
  InstalledTitle title;
  if (!FindInstalledTitle(name, title, error)) return false;
  if (!settings.commandLineArguments.empty()) {
    setupDir = settings.commandLineText;
    if (setupDir.size() >= 2 && setupDir[1] == ':') return true;
    error = settings.commandLineArguments + " is neither a folder nor a path on a mapped drive";
    return false;
  }
  const record::MediumEntry& medium = title.record.medium;
  if (medium.hostPath.empty() || medium.setupDir.size() < 2) {
    error =
        "its record does not say where the title was installed from; name the setup "
        "directory: " +
        Command(title.record.title);
    return false;
  }
  // The drive map in force holds the medium where it was.
  const auto in = dos::MediumIn(text::UpperAscii(medium.setupDir[0]) - 'A');
  if (in && in->hostPath == medium.hostPath) {
    setupDir = medium.setupDir;
    return true;
  }
  // Else its folder or image gets a drive of its own, as on the installation's command line.
  settings.commandLineArguments = medium.hostPath;
  if (!session::LoadConfiguration(settings, error)) return false;
  const std::string& root = settings.commandLineText;
  if (root.size() < 2 || root[1] != ':') {
    error =
        "the medium it was installed from, " + medium.hostPath +
        (medium.label.empty() ? "" : " (labelled " + medium.label + ")") +
        ", is not there; put it back or name the setup directory: " + Command(title.record.title);
    return false;
  }
  setupDir = util::StripTrailingBackslash(root) + medium.setupDir.substr(2);
  return true;
}

SetupMainWindow::InstallSequence RepairSequence(std::string name, std::string setupDir,
                                                bool force) {
  return [name = std::move(name), setupDir = std::move(setupDir), force](SetupMainWindow& window,
                                                                         const std::string&) {
    auto run = std::make_unique<RepairRun>(window, name, setupDir, force);
    return run->Run();
  };
}

}  // namespace setup

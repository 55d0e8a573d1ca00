#include "setup/transfer/transfer_engine.h"
#include "setup/host/text.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "setup/host/drives/dos.h"
#include "setup/host/log.h"
#include "setup/host/session/install_record.h"
#include "setup/resources/resources.h"
#include "setup/transfer/extract.h"
#include "setup/transfer/glue.h"
#include "setup/transfer/install_marker.h"
#include "setup/transfer/progress_dialog.h"
#include "setup/transfer/transfer_copy.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {
namespace {

using win::ShowOk;
bool AskOkCancel(const std::string& text) {
  return win::AppMessageBox(text, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION) == win::IDOK;
}

// Anything at all of that name (a file of any attributes or a directory); patterns match.
bool AnythingNamed(const std::string& path) {
  if (session::record::PlannedDirectory(path)) return true;
  dos::FindHandle search;
  dos::FindData found;
  return search.First(path, dos::ATTR_HIDDEN | dos::ATTR_SYSTEM | dos::ATTR_DIRECTORY, found);
}

// Lowers the total by one group's size; a total never passes below 0.
void LowerTotal(uint32_t& total, int64_t amount) {
  // A zero or negative size is ignored, since subtracting a negative one would raise the total.
  // With a total of 500 and an amount of 600 the next line gives 0 instead of wrapping round to a
  // huge unsigned number.
  if (amount <= 0) return;
  total = amount >= total ? 0 : static_cast<uint32_t>(total - amount);
}

// Takes a group that will not be updated out of the byte total. With a total of 1,000, files 300,
// glue 200 and archives 100, floppies leave 1000 - 300 - 400 - 100 = 200, and other media leave
// 300.
void LowerTotalForGroup(uint32_t& total, int32_t filesSize, int32_t glueSize, int32_t zSize,
                        bool floppies) {
  LowerTotal(total, filesSize);
  // Glue pieces count twice because their bytes are written twice, once when copied and once when
  // joined. The doubling is done in 64 bits, as a large 32-bit size would overflow.
  LowerTotal(total, 2 * int64_t{glueSize});
  if (floppies) LowerTotal(total, zSize);
}

// "Error copying"; a copy that failed for want of room is also told as a full disk in the
// diagnostic, where a plain write error would be taken for damaged media.
void CopyFailed(const std::string& source, const std::string& copy, int result) {
  dos::FindHandle search;
  dos::FindData found;
  if (result == -3 && search.First(source, dos::ATTR_NORMAL, found))
    if (const std::string full = FullDiskText(copy, found.size); !full.empty())
      platform::DiagnosticText(source + ": " + full + "\n");
  ShowOk("Error copying " + source);
}

// Invalidate only marks the window; UpdateWindow paints it at once instead of waiting for the next
// message.
void Repaint(win::Window& window) {
  window.Invalidate(true);
  window.UpdateWindow();
}

// One entry of the work list: a plan's pair and the directory that receives it.
struct WorkItem {
  const FilePair* pair;
  std::string directory;
};
using WorkList = std::vector<WorkItem>;

// Turns the plan's [FILES] pairs into the work list, creating the target directories. 1 when
// the list is complete, 0 after a reported failure or the user's Cancel.
int BuildWorkList(const std::string& installDir, const SetupConfig& config, WorkList& work) {
  work.clear();
  const bool updateProgram = config.updateProgram == 1;
  const bool updateDatabase = config.updateDatabase == 1;
  for (const FilePair& pair : config.plan.files) {
    // Relative to the installation directory; the drive layer keeps it on its drive.
    const std::string path =
        pair.kind == TargetKind::program ? installDir : util::JoinPath(installDir, pair.directory);
    if (MakesDirectory(pair, updateDatabase) && !AnythingNamed(path)) {
      if (!config.catFileName.empty() && !config.categories.empty()) {
        bool listed = false;
        for (const std::string& name : config.categories)
          if (text::EqualNoCase(name, pair.category)) listed = true;
        if (!listed &&
            !AskOkCancel("The Category, " + pair.category +
                         ", is not listed in the CAT file.\n\nThis directory will not be "
                         "accessed by the application using this CAT file.\n\nPress OK to "
                         "continue or Cancel to terminate setup"))
          return 0;
      }
      if (!util::MakeDirPath(path)) {
        ShowOk("Could not create the directory \"" + path + "\".");
        return 0;
      }
    }
    if (TransfersFiles(pair, updateProgram, updateDatabase)) work.push_back({&pair, path});
  }
  if (config.plan.filesStop) {
    ShowOk(config.plan.filesStop->text);
    return 0;
  }
  return 1;
}

// How a pass over the list ended. TransferFiles goes on to the joining after next, returns 1
// without joining after cancelled, and returns 0 after failed, where the user has already seen a
// message or declined a prompt.
enum class Step { next, cancelled, failed };

// Floppies: passes over the list, each taking the files found on the disk in the drive, with
// a prompt for the next disk between passes.
Step TransferFromFloppies(const std::string& setupDir, int numberOfDisks, WorkList& work,
                          TransferProgressDialog& progress, SetupConfig& config) {
  int disk = 1;
  while (!work.empty()) {
    size_t i = 0;
    while (i < work.size()) {
      const std::string& name = work[i].pair->source;
      const bool archive = work[i].pair->archive;
      const std::string source = util::JoinPath(setupDir, name);
      if (!AnythingNamed(source)) {
        ++i;  // on another disk
      } else {
        const std::string& directory = work[i].directory;
        const std::string copy = util::JoinPath(directory, name);
        if (const int copied = TransferCopy(source, copy, 0, progress, config); copied <= 0) {
          CopyFailed(source, copy, copied);
          return Step::failed;
        }
        // A cancelled copy of an archive is not expanded; the engine's own copy goes.
        if (archive && config.transferStatus == TRANSFER_CANCELLED) {
          dos::DeleteFile(copy);
        } else if (archive) {
          if (ExtractArchive(copy, directory, progress, config) != 0) {
            ShowOk(res::LoadString(68));
            return Step::failed;
          }
          if (!dos::DeleteFile(copy) &&
              !AskOkCancel("Could not delete \"" + copy +
                           "\".\n\nIf there is not enough room on your hard drive, this could "
                           "possibly not allow all files to be transferred."))
            return Step::failed;
        }
        work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (config.transferStatus == TRANSFER_CANCELLED) return Step::cancelled;
    }
    if (work.empty()) break;
    if (disk < numberOfDisks) {
      ++disk;
      if (!PromptForDisk(disk, setupDir.empty() ? 'A' : setupDir[0])) return Step::failed;
    } else {
      ShowOk(
          "There are no more installation disks and one or more files specified in SETUP.INI "
          "has not been found on any install disk.");
      work.clear();
    }
  }
  return Step::next;
}

// CD-ROM and download directory: the list in order. A CD-ROM archive is expanded from a
// copy beside its target; a downloaded one where it lies.
Step TransferFromDirectory(const std::string& setupDir, const WorkList& work,
                           TransferProgressDialog& progress, SetupConfig& config) {
  const bool cdrom = config.media != "COMPUSERVE";
  if (cdrom) config.deleteUsedFiles = 0;
  for (const WorkItem& item : work) {
    const std::string& name = item.pair->source;
    const std::string& directory = item.directory;
    std::string source = util::JoinPath(setupDir, name);
    if (item.pair->archive) {
      bool expand = true;
      if (cdrom) {
        const std::string copy = util::JoinPath(directory, name);
        if (const int copied = TransferCopy(source, copy, 0, progress, config); copied <= 0) {
          CopyFailed(source, copy, copied);
          return Step::failed;
        }
        source = copy;
        expand = config.transferStatus != TRANSFER_CANCELLED;
        if (!expand) dos::DeleteFile(copy);
      }
      if (expand) {
        if (ExtractArchive(source, directory, progress, config) != 0) {
          ShowOk(res::LoadString(68));
          return Step::failed;
        }
        // A download whose expansion was cancelled is still the user's only copy.
        const bool downloadKept = !cdrom && config.transferStatus == TRANSFER_CANCELLED;
        if ((config.deleteUsedFiles == 1 || cdrom) && !downloadKept) dos::DeleteFile(source);
      }
    } else {
      const std::string copy = util::JoinPath(directory, name);
      const int copied = TransferCopy(source, copy, config.deleteUsedFiles, progress, config);
      if (copied <= 0) {
        CopyFailed(source, copy, copied);
        return Step::failed;
      }
    }
    if (config.transferStatus == TRANSFER_CANCELLED) return Step::cancelled;
  }
  if (config.deleteUsedFiles == 1) {
    dos::DeleteFile(util::JoinPath(setupDir, "EXE.DAT"));
    dos::DeleteFile(util::JoinPath(setupDir, "TITLE.DAT"));
    dos::DeleteFile(util::JoinPath(setupDir, "SETUP.INI"));
    if (!config.catFileName.empty()) dos::DeleteFile(util::JoinPath(setupDir, config.catFileName));
  }
  return Step::next;
}

// The names of the files the distribution puts into the installation directory itself, as
// far as they can be known before the first file: [FILES] pairs for $EXE$ (the matches of a
// pattern, the members of an archive that can be read now) and [GLUE] pieces and targets
// without a folder.
std::vector<std::string> NamesShippedInto(const InstallPlan& plan, const std::string& setupDir) {
  std::vector<std::string> names;
  for (const FilePair& pair : plan.files) {
    if (pair.kind != TargetKind::program) continue;
    const std::string source = util::JoinPath(setupDir, pair.source);
    dos::FindHandle search;
    dos::FindData found;
    if (pair.source.find_first_of("*?") != std::string::npos) {
      for (bool more = search.First(source, 0, found); more; more = search.Next(found))
        names.push_back(found.name);
    } else if (pair.archive) {
      for (std::string& member : ArchiveMemberNames(source)) names.push_back(std::move(member));
    } else {
      names.push_back(util::FileNamePart(pair.source));
    }
  }
  for (const GlueEntry& entry : plan.glue)
    for (const GluePath* path : {&entry.a, &entry.b, &entry.target})
      if (path->present && path->program) names.push_back(path->path);
  return names;
}

}  // namespace

// True only if both files open and A's stamp is strictly later. A missing file or equal stamps
// give false, so a first installation finds nothing newer and updates both groups.
bool IsFileNewer(const std::string& pathA, const std::string& pathB) {
  uint16_t dateA = 0, timeA = 0, dateB = 0, timeB = 0;
  for (const std::string* path : {&pathA, &pathB}) {
    std::unique_ptr<lh::Stream> stream = dos::Open(*path, dos::OpenMode::read);
    if (!stream) return false;
    stream->close();
  }
  if (!dos::GetFileStamp(pathA, dateA, timeA) || !dos::GetFileStamp(pathB, dateB, timeB))
    return false;
  // The packed DOS date holds the year in its top bits, then month, then day, so plain integer
  // order is calendar order. The time matters only when the dates are equal.
  if (dateA != dateB) return dateA > dateB;
  return timeA > timeB;
}

bool FileExtension(const std::string& path, std::string& out) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) {
    out.clear();
    return false;
  }
  // At most four characters are kept: "DATA.Z" gives "Z" and "DATA.INDEX" gives "INDE". A name
  // ending in a dot gives an empty extension but still returns true.
  out = path.substr(dot + 1, 4);
  return true;
}

bool PromptForDisk(int diskNumber, char driveLetter) {
  // The first disk is taken to be in the drive already.
  if (diskNumber == 1) return true;
  char text[50];
  std::snprintf(text, sizeof text, res::LoadString(44).c_str(), diskNumber, driveLetter);
  // Disks past 9 have no one-digit marker; they take the whole number.
  const std::string marker = std::string(1, driveLetter) + ":\\setup." + std::to_string(diskNumber);
  const win::DiskRequest disk{driveLetter, "setup." + std::to_string(diskNumber)};
  // OK alone does not end the loop: the disk must hold its marker file, "A:\setup.2" for disk 2 in
  // drive A. With a wrong disk the prompt returns until the user cancels.
  for (;;) {
    win::MessageBeep(win::MB_ICONASTERISK);
    if (win::AppDiskPrompt(text, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION, disk) != win::IDOK)
      return false;
    if (util::FileExists(marker)) return true;
  }
}

int TransferFiles(const std::string& setupDir, const std::string& installDir, SetupConfig& config,
                  win::Window& owner) {
  config.transferStatus = 0;
  const int numberOfDisks = config.plan.numberOfDisks;
  if (numberOfDisks == 0) {
    ShowOk(res::LoadString(63));
    return 0;
  }

  config.updateProgram = 1;
  config.updateDatabase = 1;
  const bool floppies = config.media == "DISK";
  // An interrupted run's files may carry the media's stamps without being complete.
  const std::string& title = GetSetupStrings().applicationName;
  const bool interrupted = InstallMarkerNames(installDir, title);
  if (!interrupted && IsFileNewer(util::JoinPath(installDir, config.exeName),
                                  util::JoinPath(setupDir, "exe.dat"))) {
    config.updateProgram = 0;
    LowerTotalForGroup(config.transferTotal, config.exeFilesSize, config.exeGlueFilesSize,
                       config.exeZFilesSize, floppies);
  }
  if (!interrupted && IsFileNewer(util::JoinPath(installDir, config.titleFile),
                                  util::JoinPath(setupDir, "title.dat"))) {
    config.updateDatabase = 0;
    LowerTotalForGroup(config.transferTotal, config.dbFilesSize, config.dbGlueFilesSize,
                       config.dbZFilesSize, floppies);
  }
  if (config.updateDatabase == 0 &&
      (config.updateProgram == 0 || text::EqualNoCase(config.installType, "DATABASE")))
    return 1;

  if (std::string marker;
      !interrupted &&
      !MarkInstallUnfinished(installDir, title, NamesShippedInto(config.plan, setupDir), marker)) {
    ShowOk("Unable to write the file \"" + marker + "\".");
    return 0;
  }

  // Destroyed on every way out, after any message box has been dismissed.
  auto progress = std::make_unique<TransferProgressDialog>(config.displayFiles == 1, &owner);
  progress->Create();
  progress->transferTotalCopy = config.transferTotal;

  ReadGlueSections(config);
  // Used files are deleted from the setup directory only.
  if (config.media == "COMPUSERVE" && config.deleteUsedFiles == 1 &&
      !util::StaysInside(config.catFileName)) {
    ShowOk("The CAT file " + config.catFileName + " is outside the setup directory.");
    return 0;
  }
  WorkList work;
  if (!BuildWorkList(installDir, config, work)) return 0;

  Step step = Step::next;
  if (config.media == "DISK") {
    step = TransferFromFloppies(setupDir, numberOfDisks, work, *progress, config);
    if (step == Step::cancelled) return 1;
  } else if (config.media == "CDROM" || config.media == "COMPUSERVE") {
    step = TransferFromDirectory(setupDir, work, *progress, config);
    if (step == Step::cancelled) {
      progress.reset();
      Repaint(owner);
      return 1;
    }
  }
  if (step == Step::failed) return 0;

  if (!MergeGlueParts(*progress, config)) return 0;
  progress.reset();
  Repaint(owner);
  return 1;
}

}  // namespace setup

// The install sequence. Its order is fixed: configuration, fonts, the search for earlier
// versions and what the search found, the installation directory, the word processor, the
// categories, the database paths, annotations, disk space, the transfer, the database list,
// Program Manager, the help topic and notices, and the final message with the program start.
// Any stage that answers "stop" ends the run with the termination message; nothing done
// before is undone.
#include "setup/app/sequence/install_sequence.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "setup/app/sequence/disk_space.h"
#include "setup/app/sequence/install_dir.h"
#include "setup/app/sequence/search.h"
#include "setup/app/sequence/texts.h"
#include "setup/app/uninstall/uninstall.h"
#include "setup/config/cat_file.h"
#include "setup/desktop/progman_server.h"
#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/host/session/settings.h"
#include "setup/host/session/wine_prefix.h"
#include "setup/host/text.h"
#include "setup/host/win16/shell.h"
#include "setup/progman/progman.h"
#include "setup/resources/resources.h"
#include "setup/titlecfg/titlecfg.h"
#include "setup/transfer/install_marker.h"
#include "setup/transfer/transfer_engine.h"
#include "setup/util/util.h"

namespace setup {
namespace {

constexpr std::array<const char*, 4> kWordProcessors = {"WRITE.EXE", "WINWORD.EXE", "WPWIN.EXE",
                                                        "AMIPRO.EXE"};

constexpr char kFontText[] =
    "A required font is unavailable. Your Title(s) may not view with the proper fonts.";
constexpr char kSingleDirectoryText[] =
    "A single directory version of %s has been found in %s.\n\nMost files in this directory "
    "will be deleted and/or replaced should you choose \"OK\" to continue.";
constexpr char kCatText[] =
    "Could not access a required CAT file.\n\nSetup may not match Categories to directories "
    "properly.\n\nPress OK to continue or Cancel to terminate setup now.";
constexpr char kDatabaseListText[] =
    "Setup was unable to modify all the QDEX.DB files and/or unnable to create STARTUP.CFG.";
constexpr char kLaunchFailedHead[] = "Unable to launch ";
constexpr char kLaunchFailedTail[] =
    ".\n\nThe application has been properly installed and can be started from Program Manager.";

constexpr unsigned kWarnOk = win::MB_OK | win::MB_ICONEXCLAMATION;
constexpr unsigned kWarnOkCancel = win::MB_OKCANCEL | win::MB_ICONEXCLAMATION;

// The working state of one run; it lives only while the handler runs.
class InstallRun {
 public:
  InstallRun(SetupMainWindow& mainWindow, std::string setupDir)
      : window_(mainWindow), setupDir_(std::move(setupDir)) {}

  // 0 in every case; the window is gone afterwards.
  int Run();

 private:
  int Terminate() {
    session::record::Abandon();
    session::record::EndPlan();
    return TerminateSetup(window_);
  }
  // What is written without a record could never be removed: the run stops at once.
  int RecordLost() {
    ShowMessage(
        &window_,
        "Setup cannot write the record of the installation: " + session::record::Error() + ".",
        kWarnOk);
    return Terminate();
  }
  void Repaint() { RepaintNow(&window_); }

  bool CheckFonts();
  void BuildSearchLists();
  bool TakeEarlierInstallation();
  void SortFoundPaths();
  bool ChooseWordProcessor();
  bool ReadCategoryList();
  bool SetDatabasePaths();
  void KeepAnnotations();
  bool ConfigureDatabaseList();
  int FinalMessage();
  int PlanDone();

  SetupMainWindow& window_;
  SetupConfig config_;
  std::string setupDir_;
  std::string targetDir_;
  std::string wpPath_;
  StringList namesOnce_;
  StringList namesAll_;
  StringList foundPaths_;
  int isNew_ = 1;
  int singleDirAccepted_ = 0;
  std::unique_ptr<win::RunLock> lock_;  // held until the run is over
};

int InstallRun::Run() {
  config_.setupDir = setupDir_;
  if (LoadSetupConfig(config_) == 0) return Terminate();
  // A plan (--plan) runs every stage as the installation would; the writers put what they
  // would write on the plan, and the drive layer holds every write.
  const bool planning = session::CurrentSettings().plan;
  // On a machine without a Windows directory yet there is nothing for a plan to wait for.
  if (!planning || util::DirExists(win::GetWindowsDirectory())) {
    std::string lockError;
    lock_ = TakeRunLock(lockError);
    if (!lock_) {
      ShowMessage(&window_, "Setup cannot start: " + lockError + ".", kWarnOk);
      return Terminate();
    }
  }
  if (planning) {
    session::record::BeginPlan(GetSetupStrings().applicationName, config_.media);
  } else if (!session::record::Begin(GetSetupStrings().applicationName, config_.media)) {
    return RecordLost();
  }
  session::record::SetMedium(setupDir_);  // where a repair finds the title again
  if (!CheckFonts()) return Terminate();

  // The default directory lies on the Windows drive.
  targetDir_ = win::GetWindowsDirectory().substr(0, 2) + "\\" + config_.defaultDirName;
  isNew_ = 1;
  singleDirAccepted_ = 0;
  wpPath_.clear();

  BuildSearchLists();
  SearchEarlierVersions(&window_, namesOnce_, namesAll_, foundPaths_);
  if (!TakeEarlierInstallation()) return Terminate();
  if (singleDirAccepted_ != 1 && ChooseInstallDir(targetDir_, isNew_, config_, &window_) == 0)
    return Terminate();
  session::record::SetDirectory(targetDir_);
  if (session::record::Failed()) return RecordLost();
  RemoveKilledRunsWorkFiles(targetDir_, session::record::WorkFilesOnRecord());
  SortFoundPaths();
  if (!ChooseWordProcessor()) return Terminate();
  if (!ReadCategoryList()) return Terminate();
  if (!SetDatabasePaths()) return Terminate();
  KeepAnnotations();

  if (CheckDiskSpace(window_, config_, targetDir_, setupDir_) == 0) return Terminate();
  if (session::record::Failed()) return RecordLost();
  if (TransferFiles(setupDir_, targetDir_, config_, window_) == 0) return Terminate();
  if (session::record::Failed()) return RecordLost();
  if (config_.transferStatus == TRANSFER_CANCELLED) return Terminate();
  if (!ConfigureDatabaseList()) return Terminate();
  if (config_.updateProgram != 0 && !IsDatabaseOnly(config_) &&
      CreateProgramGroup(targetDir_, config_, &window_) == 0)
    return Terminate();
  if (session::record::Failed()) return RecordLost();

  if (!planning) {
    ShowHelpTopic(config_, &window_);
    Repaint();
  }
  // A plan shows no notice but takes the notices' file off the plan, as they are deleted.
  ShowUpdateNotices(config_, &window_);
  // Under Wine a CD-ROM title reads its database from the disc ever after: the prefix must
  // have the drive once setup has gone.
  const std::string& prefix = session::CurrentSettings().winePrefix;
  if (!prefix.empty() && text::EqualNoCase(config_.media, "CDROM") && !setupDir_.empty())
    GetInstallReport().runtimeNotes =
        session::wine::ProvideDrives(prefix, setupDir_.substr(0, 1)).notes;
  if (planning) return PlanDone();
  // Every stage is done: the next run may take the title for current.
  ClearInstallMarker(targetDir_, GetSetupStrings().applicationName);
  if (!session::record::Finish()) return RecordLost();
  return FinalMessage();
}

bool InstallRun::CheckFonts() {
  if (CheckRequiredFonts(&window_) != 0) return true;
  return win::MessageBox(&window_, kFontText, GetSetupStrings().applicationName,
                         win::MB_OKCANCEL) != win::IDCANCEL;
}

void InstallRun::BuildSearchLists() {
  (config_.findAllExes == 1 ? namesAll_ : namesOnce_).push_back(config_.oldExeName);
  for (const char* name : kWordProcessors) namesOnce_.push_back(name);
  for (const std::string& name : config_.otherExes) namesOnce_.push_back(name);
}

// The first found copy of the earlier program gives the suggested directory; an installation
// of the single-directory layout there is replaced only with the user's consent.
bool InstallRun::TakeEarlierInstallation() {
  for (const std::string& path : foundPaths_) {
    if (SameName(util::FileNamePart(path), config_.oldExeName)) {
      isNew_ = 0;
      targetDir_ = util::DirectoryPart(path);
      break;
    }
  }
  if (ProbeDirectoryLayout(targetDir_) != LAYOUT_SINGLE_DIRECTORY) return true;
  const std::string text =
      FillText(kSingleDirectoryText, {GetSetupStrings().applicationName, targetDir_});
  if (ShowMessage(&window_, text, kWarnOkCancel) == win::IDCANCEL) return false;
  singleDirAccepted_ = 1;
  Repaint();
  return true;
}

// What the search found in the installation directory is the installation itself; the
// other programs of the title family and further copies of the earlier program become the
// directories that receive the database list. The word processors stay.
void InstallRun::SortFoundPaths() {
  const auto erase = [this](const auto& drop) {
    foundPaths_.erase(std::remove_if(foundPaths_.begin(), foundPaths_.end(), drop),
                      foundPaths_.end());
  };
  erase(
      [this](const std::string& path) { return SameName(util::DirectoryPart(path), targetDir_); });
  Repaint();
  config_.isNewInstall = static_cast<int16_t>(isNew_);

  config_.otherExeDirs.clear();
  if (!config_.otherExes.empty()) {
    erase([this](const std::string& path) {
      const std::string name = util::FileNamePart(path);
      const bool other = std::any_of(config_.otherExes.begin(), config_.otherExes.end(),
                                     [&](const std::string& e) { return SameName(e, name); });
      if (!other) return false;
      const std::string directory = util::DirectoryPart(path);
      if (ProbeDirectoryLayout(directory) == LAYOUT_SEPARATE_DATABASE)
        config_.otherExeDirs.push_back(directory);
      return true;
    });
  }
  if (!namesAll_.empty()) {
    erase([this](const std::string& path) {
      if (!SameName(util::FileNamePart(path), config_.oldExeName)) return false;
      config_.otherExeDirs.push_back(util::DirectoryPart(path));
      return true;
    });
  }
}

// The profile file is written once per machine: an existing one keeps the user's choice.
bool InstallRun::ChooseWordProcessor() {
  const SetupStrings& strings = GetSetupStrings();
  if (strings.wpIniFileName.empty() ||
      util::FileExists(win::GetWindowsDirectory() + "\\" + strings.wpIniFileName))
    return true;
  if (WriteWordProcessorSettings(foundPaths_, strings, &window_, wpPath_) == 0) return false;
  Repaint();
  return true;
}

// A new installation reads the CAT file from the distribution, an update the installed one.
bool InstallRun::ReadCategoryList() {
  if (config_.catFileName.empty()) {
    config_.categories.clear();
    return true;
  }
  std::string catPath;
  // An unfinished installation may lack its CAT file yet: the media's is the release's own.
  if (isNew_ == 1 || InstallMarkerNames(targetDir_, GetSetupStrings().applicationName))
    catPath = setupDir_.size() >= 3 ? setupDir_ + "\\" + config_.catFileName
                                    : setupDir_ + config_.catFileName;
  else
    catPath = targetDir_ + "\\" + config_.catFileName;
  if (ReadCategories(&window_, config_, catPath) != 0) return true;
  return ShowMessage(&window_, kCatText, kWarnOkCancel) != win::IDCANCEL;
}

// A CD-ROM title reads its database from the disc; the directory under the installation is
// still made, for the user's own files beside it.
bool InstallRun::SetDatabasePaths() {
  const std::string dbPath = targetDir_ + "\\" + config_.databaseDirName;
  config_.installedDatabasePath = dbPath;
  if (text::EqualNoCase(config_.media, "CDROM") && !util::MakeDirPath(dbPath)) {
    ShowMessage(&window_, FillText(res::LoadString(60), {dbPath}), kWarnOk);
    return false;
  }
  config_.installDir = targetDir_;
  config_.databasePath = DatabasePath(setupDir_, targetDir_, config_);
  return true;
}

void InstallRun::KeepAnnotations() {
  // Emptying a single-directory installation is one move of the user's files; a plan says it.
  if (ProbeDirectoryLayout(targetDir_) == LAYOUT_SINGLE_DIRECTORY) {
    if (session::record::Planning())
      session::record::PlanNote("The files of the single-directory installation in " + targetDir_ +
                                " would be deleted, but for its *.TXT, *.WRI, *.SYN and *.LIB "
                                "files and its *.ANN files joined into OLDANN.TXT.");
    else
      ClearSingleDirectoryInstall(targetDir_, &window_);
  }
  if (isNew_ == 0 && singleDirAccepted_ == 0) CollectAnnotations(config_);
}

bool InstallRun::ConfigureDatabaseList() {
  if (config_.databaseDescription.empty() || config_.updateDatabase != 1) return true;
  if (WriteDatabaseConfig("QDEX.DB", config_) > 0) return true;
  ShowMessage(&window_, kDatabaseListText, kWarnOk);
  return false;
}

// The plan is whole once the last stage that writes has named its writes; the help topic,
// the notices and the program start show and start things, which a plan does not.
int InstallRun::PlanDone() {
  session::record::Finish();
  session::record::EndPlan();
  SetInstallOutcome(InstallOutcome::completed);
  GetInstallReport().installDir = targetDir_;
  window_.DestroyWindow();
  return 0;
}

int InstallRun::FinalMessage() {
  SetInstallOutcome(InstallOutcome::completed);
  GetInstallReport().installDir = targetDir_;
  if (AskRunProgram(config_) == 1) StartInstalledProgram(targetDir_, config_.exeName, &window_);
  window_.DestroyWindow();
  return 0;
}

}  // namespace

win::LRESULT RunInstallSequence(SetupMainWindow& mainWindow, const std::string& passedDir) {
  // The run's state is large and lives only for the run.
  auto run = std::make_unique<InstallRun>(mainWindow, ChooseSetupDir(passedDir));
  return run->Run();
}

bool IsDatabaseOnly(const SetupConfig& config) {
  return text::EqualNoCase(config.installType, "DATABASE");
}

std::string DatabasePath(const std::string& setupDir, const std::string& targetDir,
                         const SetupConfig& config) {
  const bool cdrom = text::EqualNoCase(config.media, "CDROM");
  return (cdrom ? setupDir : targetDir) + "\\" + config.databaseDirName;
}

std::unique_ptr<win::RunLock> TakeRunLock(std::string& error) {
  auto lock = win::RunLock::Acquire(
      [](bool first) {
        if (first) std::fprintf(stderr, "tinstall: %s\n", win::RunLockWaitingText().c_str());
        for (win::Msg msg; win::PeekMessage(msg);) {
          win::TranslateMessage(msg);
          win::DispatchMessage(msg);
        }
        return true;
      },
      error);
  // What the built-in Program Manager read at the start may be another run's past now.
  if (lock) desktop::ReloadProgramManager();
  return lock;
}

int TerminateSetup(SetupMainWindow& mainWindow) {
  GetInstallReport().endedBy = win::GetLastAnswer();
  ShowMessage(&mainWindow, FillText(res::LoadString(11), {GetSetupStrings().applicationName}),
              kWarnOk);
  SetInstallOutcome(InstallOutcome::terminated);
  mainWindow.DestroyWindow();
  return 0;
}

int ReadCategories(win::Window*, SetupConfig& config, const std::string& catPath) {
  std::unique_ptr<lh::Stream> stream = dos::Open(catPath, dos::OpenMode::read);
  if (!stream) return 0;
  CatFile file;
  const bool complete = ReadCatFile(*stream, file);
  stream->close();
  if (!complete) {
    config.categories.clear();
    return 0;
  }
  config.categories.insert(config.categories.end(), file.names.begin(), file.names.end());
  return 1;
}

int AskRunProgram(const SetupConfig& config) {
  const bool updated =
      (config.updateProgram != 0 && !IsDatabaseOnly(config)) || config.updateDatabase != 0;
  const SetupStrings& strings = GetSetupStrings();
  const std::string text = FillText(
      res::LoadString(updated ? 12 : 10),
      {strings.applicationName, strings.iconName, strings.groupName, strings.applicationName});
  return ShowMessage(GetMainWindow(), text, win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES ? 1
                                                                                                : 0;
}

bool StartInstalledProgram(const std::string& targetDir, const std::string& exeName,
                           win::Window* mainWindow) {
  const std::string programPath = targetDir + "\\" + exeName;
  const std::string failure = kLaunchFailedHead + programPath + kLaunchFailedTail;
  if (!util::FileExists(programPath)) {
    ShowMessage(mainWindow, failure, win::MB_OK | win::MB_ICONINFORMATION);
    return false;
  }
  const char drive = targetDir.empty() ? '\0' : targetDir[0];
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  if (!util::DirExists(targetDir) || !letter) {
    ShowMessage(mainWindow, failure, kWarnOk);
    return false;
  }
  // The program finds its files from the current directory, as it would from its icon.
  dos::SetCurrentDirectory(targetDir);
  win::BeginWaitCursor();
  const unsigned started = win::WinExec(programPath, win::SW_SHOW);
  win::EndWaitCursor();
  // Under Wine a start can fail (no 16-bit support, a broken prefix): the reason Wine gave.
  if (started <= 31) {
    ShowMessage(mainWindow, failure + "\n\n" + win::LastStartProblem(), kWarnOk);
    return false;
  }
  return true;
}

}  // namespace setup

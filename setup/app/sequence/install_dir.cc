#include "setup/app/sequence/install_dir.h"

#include "setup/app/sequence/texts.h"
#include "setup/host/session/install_record.h"
#include "setup/host/text.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {
namespace {

constexpr int kParagraphs = 1000;
constexpr int kDirectoryEdit = 1001;
constexpr int kBrowseButton = 1005;
constexpr int kBrowseOk = 1004;
constexpr size_t kParagraphsLimit = 512;
constexpr size_t kTypedLimit = 65;    // what the edit box takes
constexpr size_t kReadLimit = 69;     // what OK reads back
constexpr size_t kBrowseLimit = 299;  // what Browse reads back
constexpr size_t kMaxPath = 259;

// Holds references into the setup strings, not copies, so it must not outlive them.
struct Paragraphs {
  const std::string& first;
  const std::string& second;
};

Paragraphs ParagraphsOf(int16_t mode) {
  const SetupStrings& s = GetSetupStrings();
  switch (mode) {
    case DIR_MODE_EARLIER:
    case DIR_MODE_DATABASE_FIRST:
      return {s.exeOldDirText, s.exeOldDir2Text};
    case DIR_MODE_DATABASE_NO_PROGRAM:
      return {s.exeDbDirText, s.exeDbDir2Text};
    case DIR_MODE_EXCLUDED:
      return {s.exeExcludeDirText, s.exeExcludeDir2Text};
    default:
      return {s.exeDirText, s.exeDir2Text};
  }
}

// Shows the dialog once; the directory is replaced only on OK.
bool AskOnce(std::string& directory, int16_t mode, const std::string& shown, win::Window* parent) {
  // The dialog works on its own copy of the path, so a cancel leaves the caller's directory
  // untouched.
  InstallDirDialog dialog(parent);
  dialog.mode = mode;
  dialog.path = shown;
  if (dialog.DoModal() != win::IDOK) return false;
  directory = dialog.path;
  return true;
}

bool HoldsAnyOf(const std::string& directory, const StringList& names) {
  for (const std::string& name : names)
    if (util::FileExists(directory + "\\" + name)) return true;
  return false;
}

}  // namespace

int ChooseInstallDir(std::string& directory, int isNew, const SetupConfig& config,
                     win::Window* parent) {
  // Copied because each OK overwrites the directory. With c:\app suggested and d:\other rejected,
  // the next dialog shows c:\app again. A cancel at that point returns 0 with d:\other still in
  // the directory.
  const std::string firstDir = directory;
  const bool databaseOnly = text::EqualNoCase(config.installType, "DATABASE");
  // A database-only title takes its own mode whatever isNew says.
  const int16_t mode = databaseOnly ? DIR_MODE_DATABASE_FIRST
                       : isNew == 1 ? DIR_MODE_NEW
                                    : DIR_MODE_EARLIER;
  if (!AskOnce(directory, mode, directory, parent)) return 0;

  // Asked again from the first suggestion, not from the rejected choice.
  if (databaseOnly) {
    while (!util::FileExists(directory + "\\" + config.exeName))
      if (!AskOnce(directory, DIR_MODE_DATABASE_NO_PROGRAM, firstDir, parent)) return 0;
  } else if (!config.excludeFiles.empty()) {
    while (HoldsAnyOf(directory, config.excludeFiles))
      if (!AskOnce(directory, DIR_MODE_EXCLUDED, firstDir, parent)) return 0;
  }
  return 1;
}

bool InstallDirDialog::OnInitDialog() {
  SetWindowText(SetupDialogCaption());
  const Paragraphs paragraphs = ParagraphsOf(mode);
  std::string text =
      DoubleAmpersands(paragraphs.first) + "\n\n" + DoubleAmpersands(paragraphs.second);
  // The limit counts both paragraphs, the blank line and the doubled ampersands: 300 + 2 + 300
  // characters lose the last 90 of the second paragraph.
  if (text.size() > kParagraphsLimit) text.resize(kParagraphsLimit);
  SetItemText(kParagraphs, text);
  SetItemText(kDirectoryEdit, path);
  LimitText(kDirectoryEdit, kTypedLimit);
  if (Parent() != nullptr) CenterOver(*Parent());
  return true;
}

void InstallDirDialog::OnOK() {
  path = win::AnsiLower(GetItemText(kDirectoryEdit, kReadLimit));
  // Messages belong to the background window, the dialog's owner.
  win::Window* owner = Parent() != nullptr ? Parent() : this;
  if (path.empty()) {
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    SetFocusItem(kDirectoryEdit);
    SelectAllText(kDirectoryEdit);
    return;
  }
  if (!util::IsValidDirPath(path)) {
    ShowMessage(owner, FillText(res::LoadString(21), {path}), win::MB_OK | win::MB_ICONEXCLAMATION);
    return;
  }
  if (util::DirExists(path)) {
    if (mode == DIR_MODE_NEW || mode == DIR_MODE_DATABASE_FIRST) {
      const std::string question = FillText(
          res::LoadString(22), {path, DoubleAmpersands(GetSetupStrings().applicationName)});
      if (ShowMessage(owner, question, win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES) return;
    }
    EndDialog(win::IDOK);
    return;
  }
  // A database-only title installs into its program's directory; one that does not exist
  // is refused by the stage, so it is not created here.
  if (mode < 0) {
    EndDialog(win::IDOK);
    return;
  }
  if (ShowMessage(owner, FillText(res::LoadString(23), {path}),
                  win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
    return;
  // On record as the installation directory before it exists, so that a removal after a kill
  // from here on knows the folder for the title's own.
  session::record::SetDirectory(path);
  if (!util::MakeDirPath(path)) {
    ShowMessage(owner, FillText(res::LoadString(60), {path}), win::MB_OK | win::MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(win::IDOK);
}

bool InstallDirDialog::OnCommand(int id) {
  if (id != kBrowseButton) return false;
  std::string start = GetItemText(kDirectoryEdit, kBrowseLimit);
  if (!start.empty() && start.back() == '\\') start.pop_back();
  BrowseDirDialog browser(this, start);
  if (browser.DoModal() == win::IDOK) SetItemText(kDirectoryEdit, start);
  return true;
}

// Keeps a reference to the caller's string, which must outlive the dialog.
BrowseDirDialog::BrowseDirDialog(win::Window* parent, std::string& path)
    : win::FileOpenDialog(kTemplateId, parent), path_(path) {
  SetFilter("Exe Files | *.exe | Pif Files | *.pif | Com Files | *.com | Batch Files | *.bat ||");
  SetHideReadOnly(true);
}

bool BrowseDirDialog::OnInitDialog() {
  const bool focusSet = win::FileOpenDialog::OnInitDialog();
  // The platform's dialog is moved as a person would move it: the directory typed into its
  // (hidden) file name box and its (hidden) OK pressed.
  if (util::DirExists(path_)) {
    SetItemText(kFileName, "");
    if (win::Window* box = GetItem(kFileName)) {
      // The cast keeps characters above 127 positive: where char is signed, byte 0xE9 would
      // otherwise be sent as -23 instead of 233.
      for (char c : path_) win::SendMessage(box, win::WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    win::SendMessage(this, win::WM_COMMAND, win::IDOK, 0);
  }
  if (Parent() != nullptr) CenterOver(*Parent());
  return focusSet;
}

bool BrowseDirDialog::OnCommand(int id) {
  // The visible OK has its own id, apart from IDOK, so the IDOK sent during initialisation does
  // not accept a directory here.
  if (id != kBrowseOk) return false;
  path_ = GetItemText(kDirectoryText, kMaxPath);
  EndDialog(win::IDOK);
  return true;
}

}  // namespace setup

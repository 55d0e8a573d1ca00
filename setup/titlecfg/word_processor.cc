#include "setup/titlecfg/word_processor.h"
#include "setup/host/text.h"

#include <array>

#include "setup/host/drives/dos.h"
#include "setup/host/win16/profile.h"
#include "setup/host/win16/shell.h"
#include "setup/resources/resources.h"
#include "setup/titlecfg/program_browser.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {
namespace {

constexpr int kListBox = 1011;
constexpr int kPathEdit = 1002;
constexpr int kBrowseButton = 1005;
constexpr size_t kPathLimit = 70;      // what the edit field takes
constexpr size_t kPathReadLimit = 75;  // what OK reads back

struct KnownWordProcessor {
  const char* programFile;
  int nameString;
};
constexpr std::array<KnownWordProcessor, 4> kKnown = {{
    {"WRITE.EXE", 13},
    {"WINWORD.EXE", 14},
    {"WPWIN.EXE", 15},
    {"AMIPRO.EXE", 16},
}};

// Each "%s" of `pattern` in turn takes the next value; values are not searched again.
std::string FillPlaceholders(const std::string& pattern,
                             std::initializer_list<std::string> values) {
  std::string out;
  auto value = values.begin();
  size_t at = 0;
  for (size_t mark; value != values.end() && (mark = pattern.find("%s", at)) != std::string::npos;
       ++value) {
    out.append(pattern, at, mark - at).append(*value);
    at = mark + 2;
  }
  return out.append(pattern, at, std::string::npos);
}

std::string DialogCaption() {
  return util::ReplaceAll(res::LoadString(1), "%s", GetSetupStrings().applicationName);
}

void CentreOverParent(win::Dialog& dialog) {
  if (win::Window* parent = dialog.Parent()) dialog.CenterOver(*parent);
}

std::string NumberedKey(const std::string& item, size_t number) {
  return item.empty() ? std::to_string(number) : item + " " + std::to_string(number);
}

bool SamePath(const std::string& a, const std::string& b) {
  return win::AnsiLower(a) == win::AnsiLower(b);
}

bool WriteEntry(const std::string& section, const std::string& key, const std::string& value,
                const std::string& iniPath) {
  return win::WritePrivateProfileString(section, key.c_str(), value.c_str(), iniPath);
}

}  // namespace

std::string WordProcessorDisplayName(const std::string& programPath) {
  const std::string fileName = util::FileNamePart(programPath);
  for (const KnownWordProcessor& known : kKnown) {
    if (text::EqualNoCase(fileName, known.programFile)) return res::LoadString(known.nameString);
  }
  return {};
}

// ---- Dialog 102 ----

WordProcessorListDialog::WordProcessorListDialog(const StringList& found, win::Window* parent)
    : win::Dialog(102, parent), found_(found) {}

bool WordProcessorListDialog::OnInitDialog() {
  SetWindowText(DialogCaption());
  lineEntries_.clear();
  for (size_t entry = 0; entry < found_.size(); ++entry) {
    const std::string name = WordProcessorDisplayName(found_[entry]);
    if (name.empty()) continue;
    AddListString(kListBox, name);
    lineEntries_.push_back(entry);
  }
  SetListSelection(kListBox, 0);
  CentreOverParent(*this);
  return true;
}

// Lines are mapped back to their entries, so an entry of another program that reached the
// found list (it adds no line) cannot shift the choice onto the wrong path.
void WordProcessorListDialog::OnOK() {
  const int line = GetListSelection(kListBox);
  if (line < 0 || static_cast<size_t>(line) >= lineEntries_.size()) {
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    return;
  }
  chosenPath_ = win::AnsiLower(found_[lineEntries_[static_cast<size_t>(line)]]);
  EndDialog(win::IDOK);
}

// ---- Dialog 109 ----

WordProcessorPathDialog::WordProcessorPathDialog(win::Window* parent, std::string initialPath)
    : win::Dialog(109, parent), path_(std::move(initialPath)) {}

bool WordProcessorPathDialog::OnInitDialog() {
  SetWindowText(DialogCaption());
  SetItemText(kPathEdit, path_);
  LimitText(kPathEdit, kPathLimit);
  CentreOverParent(*this);
  return true;
}

void WordProcessorPathDialog::OnOK() {
  const std::string text = GetItemText(kPathEdit, kPathReadLimit);
  const std::string goOn =
      util::ReplaceAll(res::LoadString(32), "%s", GetSetupStrings().applicationName);
  std::string question;
  if (text.empty()) {
    question = goOn;
  } else if (util::IsValidFilePath(text) != 1) {
    question = FillPlaceholders(res::LoadString(31), {text, goOn});
  } else if (util::FileExists(text) != 1) {
    question = FillPlaceholders(res::LoadString(33), {text, goOn});
  }
  if (!question.empty() &&
      win::AppMessageBox(question, win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES) {
    return;
  }
  path_ = text;
  EndDialog(win::IDOK);
}

bool WordProcessorPathDialog::OnCommand(int id) {
  if (id != kBrowseButton) return false;
  ProgramBrowseDialog browser(this);
  if (browser.DoModal() == win::IDOK) SetItemText(kPathEdit, browser.ChosenPath());
  return true;
}

// ---- The stage ----

namespace {

bool AnyKnown(const StringList& found) {
  for (const std::string& entry : found)
    if (!WordProcessorDisplayName(entry).empty()) return true;
  return false;
}

}  // namespace

int ChooseWordProcessor(const StringList& found, std::string& chosenPath, win::Window* parent) {
  const bool anyKnown = AnyKnown(found);
  // Without a known word processor the list would have no line to choose, so the path is
  // asked for instead.
  if (anyKnown) {
    WordProcessorListDialog dialog(found, parent);
    if (dialog.DoModal() != win::IDOK) return 0;
    chosenPath = dialog.ChosenPath();
    return 1;
  }
  WordProcessorPathDialog dialog(parent);
  if (dialog.DoModal() != win::IDOK) return 0;
  chosenPath = dialog.Path();
  return 1;
}

int WriteWordProcessorSettings(const StringList& found, const SetupStrings& strings,
                               win::Window* mainWindow, std::string& chosenPath) {
  if (ChooseWordProcessor(found, chosenPath, mainWindow) == 0) return 0;

  // A path the user typed or browsed for is recorded like a found one: the profile file is
  // written only once per machine, so dropping it would leave the program without a default
  // for good.
  // When none of the found programs is a known word processor (the title's own earlier
  // program, say), the user was told none was found: none of them is recorded.
  StringList entries = AnyKnown(found) ? found : StringList{};
  if (!chosenPath.empty()) {
    bool listed = false;
    for (const std::string& entry : entries) listed = listed || SamePath(entry, chosenPath);
    if (!listed) entries.push_back(chosenPath);
  }

  const std::string iniPath = util::JoinPath(win::GetWindowsDirectory(), strings.wpIniFileName);
  const bool existed = util::FileExists(iniPath) == 1;
  bool written = true;
  if (!strings.wpCountGroup.empty()) {
    written &= WriteEntry(strings.wpCountGroup, strings.wpCountItem, std::to_string(entries.size()),
                          iniPath);
  }
  size_t defaultEntry = 0;
  for (size_t number = 1; number <= entries.size(); ++number) {
    const std::string& path = entries[number - 1];
    if (SamePath(path, chosenPath)) defaultEntry = number;
    written &= WriteEntry(strings.wpNameGroup, NumberedKey(strings.wpNameItem, number),
                          WordProcessorDisplayName(path), iniPath);
    written &=
        WriteEntry(strings.wpPathGroup, NumberedKey(strings.wpPathItem, number), path, iniPath);
  }
  if (defaultEntry != 0) {
    written &= WriteEntry(strings.wpDefaultGroup, strings.wpDefaultItem,
                          std::to_string(defaultEntry), iniPath);
  }
  // The file's existence means the choice is made for good, so a file cut short (a full disk)
  // is not left to pass for one: the installation ends and the next run asks again.
  if (!written) {
    if (!existed) dos::DeleteFile(iniPath);
    win::AppMessageBox(
        "Setup was unable to write the word processor settings to \"" + iniPath + "\".",
        win::MB_OK | win::MB_ICONEXCLAMATION);
    return 0;
  }
  return 1;
}

}  // namespace setup

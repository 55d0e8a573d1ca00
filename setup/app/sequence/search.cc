#include "setup/app/sequence/search.h"

#include <chrono>
#include <set>
#include <vector>

#include "setup/app/sequence/texts.h"
#include "setup/host/drives/dos.h"
#include "setup/host/text.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {
namespace {

constexpr int kWaitText = 1000;
constexpr int kDirectoryText = 1010;

void MatchFile(const std::string& name, const std::string& path, StringList& namesOnce,
               const StringList& namesAll, StringList& foundPaths) {
  // A name listed twice matches the same file twice: the next name moves into the removed
  // one's place and is compared in turn.
  for (size_t i = 0; i < namesOnce.size();) {
    if (text::EqualNoCase(namesOnce[i], name)) {
      namesOnce.erase(namesOnce.begin() + static_cast<std::ptrdiff_t>(i));
      foundPaths.push_back(path);
    } else {
      ++i;
    }
  }
  for (const std::string& wanted : namesAll)
    if (text::EqualNoCase(wanted, name)) foundPaths.push_back(path);
}

}  // namespace

bool SearchDialog::OnInitDialog() {
  const std::string& applicationName = GetSetupStrings().applicationName;
  SetWindowText(SetupDialogCaption());
  SetItemText(kWaitText, FillText(res::LoadString(45), {DoubleAmpersands(applicationName)}));
  if (Parent() != nullptr) CenterOver(*Parent());
  return false;
}

// Nothing pumps messages while the search runs, so the window is painted from here; at most
// once a frame, since a drive's directories come far faster than anyone can read them.
void SearchDialog::ShowSearchDir(const std::string& directory) {
  SetItemText(kDirectoryText, win::AnsiLower(directory));
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPaint_ < kPaintInterval) return;
  lastPaint_ = now;
  UpdateWindow();
}

namespace {

// No DOS path is longer; a deeper walk could only be following links round.
constexpr size_t kLongestPath = 259;

struct Walk {
  StringList& namesOnce;
  const StringList& namesAll;
  StringList& foundPaths;
  SearchDialog* dialog;
  std::set<dos::FileId> visited;  // directories entered, so links back are entered once

  void Directory(const std::string& directory) {
    // One path buffer per level: the entry's name replaces the last one's.
    std::string path = directory;
    path += '\\';
    const size_t base = path.size();
    // Names and kinds are all the walk needs; hidden entries start with "." and are skipped.
    std::vector<dos::DirEntry> entries;
    std::optional<dos::FileId> identity;
    dos::ListDirectory(path, entries, identity);
    if (identity && !visited.insert(*identity).second) return;
    if (dialog != nullptr) dialog->ShowSearchDir(directory);
    for (const dos::DirEntry& entry : entries) {
      if (entry.name.empty() || entry.name.front() == '.') continue;
      path.resize(base);
      path += entry.name;
      if (path.size() > kLongestPath) continue;
      if (entry.directory)
        Directory(path);
      else
        MatchFile(entry.name, path, namesOnce, namesAll, foundPaths);
    }
  }
};

}  // namespace

void SearchDirectory(const std::string& directory, StringList& namesOnce,
                     const StringList& namesAll, StringList& foundPaths, SearchDialog* dialog) {
  Walk walk{namesOnce, namesAll, foundPaths, dialog, {}};
  walk.Directory(directory);
}

int SearchEarlierVersions(win::Window* mainWindow, StringList& namesOnce,
                          const StringList& namesAll, StringList& foundPaths) {
  SearchDialog dialog(mainWindow);
  dialog.Create();
  for (char letter = 'C'; letter <= 'E'; ++letter) {
    const int kind = util::ClassifyDrive(letter);
    if (kind == util::DRIVE_ABSENT || kind == util::DRIVE_CDROM) continue;
    SearchDirectory(std::string(1, letter) + ":", namesOnce, namesAll, foundPaths, &dialog);
  }
  dialog.DestroyWindow();
  return 1;
}

}  // namespace setup

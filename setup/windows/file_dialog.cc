/*
 * Keeps one current directory and one set of file patterns behind an open-file dialog's controls.
 * Paths to move to or open go through Resolve, which makes them absolute and lower case;
 * ChangeDirectory then checks the result, stores it and refills the drive, directory and file
 * lists from it. OnOK reads the file name box as new patterns, a move or the final answer, and
 * OnNotify turns list choices into the same steps. The patterns must be set before the first
 * ChangeDirectory, because the file list is built from them.
 */
#include "setup/windows/file_dialog.h"

#include <algorithm>
#include <cctype>

#include "setup/host/drives/dos.h"
#include "setup/host/text.h"

namespace win {
namespace {

// Empty parts are kept, so positions stay meaningful: "a||b" gives {"a", "", "b"}, and an empty
// text gives one empty part. Callers drop the empties they don't want.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(
        text::Trim(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// The root is the one directory that Resolve returns with a trailing backslash, so code that
// appends a name has to ask this first.
bool IsRoot(const std::string& path) {
  return path.size() == 3 && path[1] == ':' && path[2] == '\\';
}

bool IsDirectory(const std::string& path) {
  if (IsRoot(path)) return dos::Exists(path);  // a folder or an image in the drive
  uint8_t attributes = 0;
  return dos::GetAttributes(path, attributes) && (attributes & dos::ATTR_DIRECTORY);
}

// "c:\titles\book" → {"c:\", "c:\titles", "c:\titles\book"}.
std::vector<std::string> Ancestors(const std::string& directory) {
  std::vector<std::string> out{directory.substr(0, 3)};
  // The end of the string counts as a separator, which adds the directory itself. For "c:\" that
  // happens at 3, where the inner test keeps the root from being added twice.
  for (size_t at = 3; at <= directory.size(); ++at)
    if (at == directory.size() || directory[at] == '\\')
      if (at > 3) out.push_back(directory.substr(0, at));
  return out;
}

// Limits both the text read from the edit boxes and the paths that Resolve returns.
constexpr size_t kMaxPath = 259;

}  // namespace

FileOpenDialog::FileOpenDialog(int templateId, Window* parent) : Dialog(templateId, parent) {}

// Only stores the types; OnInitDialog puts them in the list, so the filter has to be set before
// the dialog runs.
void FileOpenDialog::SetFilter(std::string_view filter) {
  types_.clear();
  std::vector<std::string> parts = Split(filter, '|');
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  // Parts are taken in pairs, and a last description without a pattern is ignored. "Programs |
  // *.exe;*.com ||" loses its two empty tail parts and gives one type with two patterns.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileType type{parts[i], {}};
    for (std::string& pattern : Split(parts[i + 1], ';'))
      if (!pattern.empty()) type.patterns.push_back(AnsiLower(pattern));
    // A stored type has at least one pattern, so choosing it never leaves patterns_ empty.
    if (!type.patterns.empty()) types_.push_back(std::move(type));
  }
}

std::string FileOpenDialog::PatternText() const {
  std::string text;
  for (const std::string& pattern : patterns_) text += (text.empty() ? "" : ";") + pattern;
  return text;
}

void FileOpenDialog::Warn(const std::string& text) {
  MessageBox(this, text, GetWindowText(), MB_OK | MB_ICONEXCLAMATION);
}

// Works on text alone and never asks the drive layer, so a result need not exist. From
// "c:\titles", "..\book" gives "c:\book", "\book" gives "c:\book" and "c:book" gives
// "c:\titles\book".
std::string FileOpenDialog::Resolve(const std::string& text) const {
  std::string path = AnsiLower(std::string(text::Trim(text)));
  if (path.empty()) return {};
  std::string base;
  if (path.size() >= 2 && path[1] == ':') {
    base = path.substr(0, 2);
    path = path.substr(2);
    // "d:name" is relative to that drive's root here: the dialog keeps one directory.
    if (directory_.size() >= 2 && directory_.compare(0, 2, base) == 0 && path.rfind('\\', 0) != 0)
      base = directory_;
  } else if (path.front() == '\\') {
    base = directory_.substr(0, 2);
  } else {
    base = directory_;
  }
  // Also catches a relative path while directory_ is still empty, before the first successful
  // ChangeDirectory.
  if (base.size() < 2 || base[1] != ':' || !std::isalpha(static_cast<unsigned char>(base[0])))
    return {};
  std::vector<std::string> parts;
  // The base and the typed part are split together, so ".." can climb out of the current
  // directory. Skipping empty parts absorbs doubled and trailing backslashes.
  for (const std::string& part : Split(base.substr(2) + "\\" + path, '\\')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing left to remove, so a further ".." stays there.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full = base.substr(0, 2) + "\\";
  for (size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
  // A path that is too long comes back empty, just like one that names no drive.
  return full.size() <= kMaxPath ? full : std::string();
}

bool FileOpenDialog::ChangeDirectory(const std::string& path) {
  // Resolved into a copy first: OnNotify passes an element of directoryLines_, which
  // FillDirectories replaces below. The fill methods read directory_, so it is set before they
  // run.
  const std::string full = Resolve(path);
  if (full.empty() || !IsDirectory(full)) return false;
  directory_ = full;
  SetItemText(kDirectoryText, directory_);
  FillDrives();
  FillDirectories();
  FillFiles();
  return true;
}

void FileOpenDialog::FillDrives() {
  ResetList(kDriveList);
  int selected = -1;
  std::vector<char> letters;
  for (const dos::DriveSpec& drive : dos::GetDriveMap()) letters.push_back(drive.letter);
  std::sort(letters.begin(), letters.end());
  for (char letter : letters) {
    // Lower case with a colon, to match the first two characters of directory_; OnNotify compares
    // the same text when a drive is chosen.
    const std::string name = std::string(1, AnsiLowerChar(letter)) + ":";
    const int index = AddListString(kDriveList, name);
    if (!directory_.empty() && directory_.compare(0, 2, name) == 0) selected = index;
  }
  SetListSelection(kDriveList, selected);
}

// directoryLines_ runs parallel to the list: OnNotify uses a line's index to find its full path,
// so both must be filled in the same order.
void FileOpenDialog::FillDirectories() {
  ResetList(kDirectoryList);
  directoryLines_ = Ancestors(directory_);
  for (const std::string& line : directoryLines_)
    AddListString(kDirectoryList,
                  line.size() == 3 ? line : line.substr(line.find_last_of('\\') + 1));
  SetListSelection(kDirectoryList, static_cast<int>(directoryLines_.size()) - 1);

  std::vector<std::string> names;
  dos::FindHandle find;
  dos::FindData data;
  const std::string prefix = IsRoot(directory_) ? directory_ : directory_ + "\\";
  // A DOS search with the directory attribute returns ordinary files as well, hence the attribute
  // test on each result.
  for (bool more = find.First(prefix + "*.*", dos::ATTR_DIRECTORY, data); more;
       more = find.Next(data))
    if ((data.attributes & dos::ATTR_DIRECTORY) && data.name != "." && data.name != "..")
      names.push_back(AnsiLower(data.name));
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    AddListString(kDirectoryList, name);
    directoryLines_.push_back(prefix + name);
  }
}

void FileOpenDialog::FillFiles() {
  ResetList(kFileList);
  const std::string prefix = IsRoot(directory_) ? directory_ : directory_ + "\\";
  std::vector<std::string> names;
  for (const std::string& pattern : patterns_) {
    dos::FindHandle find;
    dos::FindData data;
    for (bool more = find.First(prefix + pattern, dos::ATTR_NORMAL, data); more;
         more = find.Next(data)) {
      const std::string name = AnsiLower(data.name);
      // A file that matches several patterns is listed once: with "*.exe;s*.*", setup.exe is found
      // twice but added only the first time.
      if (!(data.attributes & dos::ATTR_DIRECTORY) &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  }
  for (const std::string& name : names) AddListString(kFileList, name);
}

bool FileOpenDialog::OnInitDialog() {
  ResetList(kFileTypes);
  for (const FileType& type : types_) AddListString(kFileTypes, type.description);
  if (!types_.empty()) {
    SetListSelection(kFileTypes, 0);
    // Has to come before ChangeDirectory below, whose FillFiles searches with these patterns.
    patterns_ = types_.front().patterns;
  } else {
    patterns_ = {"*.*"};
  }
  if (hideReadOnly_) ShowItem(kReadOnly, false);

  // The dialog opens in the drive layer's current directory, else the first drive's root.
  bool placed = ChangeDirectory(dos::GetCurrentDirectory());
  // Drives are tried until one opens. If none does, directory_ stays empty and relative names
  // resolve to nothing.
  for (const dos::DriveSpec& drive : dos::GetDriveMap()) {
    if (placed) break;
    placed = ChangeDirectory(std::string(1, drive.letter) + ":\\");
  }
  SetItemText(kFileName, PatternText());
  LimitText(kFileName, kMaxPath);

  // The focus goes to the first of these that is visible, since a template may hide the file name
  // box.
  for (int id : {kFileName, kDirectoryText, kDirectoryList}) {
    Window* item = GetItem(id);
    if (item && item->IsWindowVisible()) {
      SetFocusItem(id);
      SelectAllText(id);
      break;
    }
  }
  // False keeps the focus set above; true would let the framework move it to the first tab stop.
  return false;
}

void FileOpenDialog::OnOK() {
  const std::string text(text::Trim(GetItemText(kFileName, kMaxPath)));
  if (text.empty()) return;

  if (HasWildcard(text)) {
    // The separator stays with the directory part: "c:\titles\*.exe" splits into "c:\titles\" and
    // "*.exe", and "d:*.txt" into "d:" and "*.txt".
    const size_t split = text.find_last_of("\\:");
    if (split != std::string::npos) {
      const std::string where = text.substr(0, split + 1);
      if (!ChangeDirectory(where)) {
        Warn("The directory " + AnsiLower(where) + " does not exist.");
        return;
      }
    }
    patterns_ = Split(AnsiLower(text.substr(split == std::string::npos ? 0 : split + 1)), ';');
    SetItemText(kFileName, PatternText());
    // Needed even after a move, because ChangeDirectory listed the files with the previous
    // patterns.
    FillFiles();
    return;
  }

  const std::string full = Resolve(text);
  // Testing the root first tells a missing drive apart from a missing file, which gets its own
  // message below.
  if (full.empty() || !dos::Exists(full.substr(0, 3))) {
    Warn("The path " + AnsiLower(text) + " is not on a drive.");
    SetFocusItem(kFileName);
    SelectAllText(kFileName);
    return;
  }
  if (IsDirectory(full)) {
    ChangeDirectory(full);
    SetItemText(kFileName, PatternText());
    return;
  }
  if (!dos::Exists(full)) {
    Warn(full + "\nThe file does not exist.\nCheck the name and try again.");
    SetFocusItem(kFileName);
    SelectAllText(kFileName);
    return;
  }
  filePath_ = full;
  EndDialog(IDOK);
}

LRESULT FileOpenDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Buttons (and the dialog manager's Enter) send BN_CLICKED; the lists' and the edit boxes'
  // notifications have codes of their own.
  const int id = LOWORD(wParam);
  // Returning 0 swallows the click, so neither OnOK nor OnCommand runs. Cancel is exempt, so a
  // wrong directory can't keep the dialog open.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && id != IDCANCEL && id != kReadOnly &&
      !CommitDirectoryText())
    return 0;
  return Dialog::WindowProc(message, wParam, lParam);
}

bool FileOpenDialog::CommitDirectoryText() {
  if (!GetItem(kDirectoryText)) return true;
  const std::string typed(text::Trim(GetItemText(kDirectoryText, kMaxPath)));
  // An unchanged box skips the refill of the lists. "C:\Titles" differs from "c:\titles", so it
  // goes through ChangeDirectory, which rewrites the box in lower case.
  if (typed == directory_ || (!typed.empty() && ChangeDirectory(typed))) return true;
  Warn("The directory " + AnsiLower(typed) + " does not exist.");
  SetItemText(kDirectoryText, directory_);
  SetFocusItem(kDirectoryText);
  SelectAllText(kDirectoryText);
  return false;
}

// LBN_SELCHANGE and CBN_SELCHANGE are both 1, so a code means something only together with the
// control's id.
bool FileOpenDialog::OnNotify(int id, UINT code) {
  if (id == kFileList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
    const int line = GetListSelection(kFileList);
    if (line < 0) return true;
    SetItemText(kFileName, GetListText(kFileList, line));
    if (code == LBN_DBLCLK) OnOK();
    return true;
  }
  if (id == kDirectoryList && code == LBN_DBLCLK) {
    const int line = GetListSelection(kDirectoryList);
    if (line >= 0 && line < static_cast<int>(directoryLines_.size()))
      ChangeDirectory(directoryLines_[static_cast<size_t>(line)]);
    return true;
  }
  if (id == kDriveList && code == CBN_SELCHANGE) {
    const std::string drive = GetListText(kDriveList, GetListSelection(kDriveList));
    if (drive.empty()) return true;
    const std::string current = AnsiLower(dos::GetCurrentDirectory());
    const bool sameDrive = current.compare(0, 2, drive) == 0;
    // Choosing the drive of the drive layer's current directory opens that directory; otherwise,
    // or if that fails, the root. The backslash matters: a bare "c:" would resolve to the dialog's
    // own directory when that is on c.
    if (!(sameDrive && ChangeDirectory(current)) && !ChangeDirectory(drive + "\\")) {
      Warn("Drive " + drive + " cannot be read.");
      // The list already shows the refused drive, so refilling it moves the selection back to the
      // drive of directory_.
      FillDrives();
    }
    return true;
  }
  if (id == kFileTypes && code == CBN_SELCHANGE) {
    const int line = GetListSelection(kFileTypes);
    if (line >= 0 && line < static_cast<int>(types_.size())) {
      patterns_ = types_[static_cast<size_t>(line)].patterns;
      SetItemText(kFileName, PatternText());
      FillFiles();
    }
    return true;
  }
  return false;
}

// The comparison is case-sensitive, so the letter must be written as in the drive map. A letter
// not found there, or a drive of another kind, gets the fixed icon.
DriveIcon FileOpenDialog::DriveIconOf(char letter) {
  for (const dos::DriveSpec& drive : dos::GetDriveMap()) {
    if (drive.letter != letter) continue;
    if (drive.kind == dos::DriveKind::removable) return DriveIcon::removable;
    if (drive.kind == dos::DriveKind::cdrom) return DriveIcon::cdrom;
    if (drive.kind == dos::DriveKind::remote) return DriveIcon::remote;
  }
  return DriveIcon::fixed;
}

}  // namespace win

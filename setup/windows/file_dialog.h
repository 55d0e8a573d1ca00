// The platform's open-file dialog, run on a program's own template, over the DOS drive layer:
// a person sees drive letters and DOS paths, never host paths.
//
// The template names its controls by the platform's ids; any of them may be hidden, and the
// dialog still keeps them up to date, so a program can drive a hidden part (the directory
// browser types a directory into the hidden file name box and presses the hidden OK).
//   1152 file name box       1120 files of the current directory matching the pattern
//   1088 current directory   1121 directories: the path from the root, then the subdirectories
//   1137 drives              1136 file types (the filter's descriptions)
//   1 the platform's OK      2 Cancel      1040 read-only box      1038, 1006 help
// The platform's OK takes the file name box: a pattern becomes the new filter, a directory is
// moved into, an existing file is the answer (the dialog ends with IDOK), anything else is
// reported and the dialog stays.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/windows/framework.h"

namespace win {

// What kind of drive a drive list line stands for, for a front-end's icon.
enum class DriveIcon { fixed, removable, cdrom, remote };

class FileOpenDialog : public Dialog {
 public:
  static DriveIcon DriveIconOf(char letter);

  static constexpr int kFileName = 1152;
  static constexpr int kFileList = 1120;
  static constexpr int kDirectoryText = 1088;
  static constexpr int kDirectoryList = 1121;
  static constexpr int kDriveList = 1137;
  static constexpr int kFileTypes = 1136;
  static constexpr int kReadOnly = 1040;

  FileOpenDialog(int templateId, Window* parent);

  // "Description | pattern | Description | pattern ||": descriptions and patterns separated by
  // bars, blanks around them ignored; a pattern may join several with ";" (*.exe;*.com).
  void SetFilter(std::string_view filter);
  // Hides the read-only box (on by default).
  void SetHideReadOnly(bool hide) { hideReadOnly_ = hide; }

  // The chosen file's full path, in lower case as the dialog shows it (after IDOK).
  const std::string& FilePath() const { return filePath_; }
  // The current directory, in lower case ("c:\titles").
  const std::string& Directory() const { return directory_; }

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnNotify(int id, UINT code) override;
  // A directory typed into the current-directory box is gone to before a button's command
  // runs; one that does not exist is refused with a warning and the box shows the current
  // directory again. So whatever a program reads from the box names a directory that exists.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Moves to `path` (absolute, or relative to the current directory; "..", "." allowed).
  // False, with the dialog unchanged, when it names no directory.
  bool ChangeDirectory(const std::string& path);
  // The full path that `text` names from the current directory, without "." and "..";
  // "" when it is not a path on a drive.
  std::string Resolve(const std::string& text) const;

 private:
  struct FileType {
    std::string description;
    std::vector<std::string> patterns;
  };
  void FillDrives();
  void FillDirectories();
  void FillFiles();
  std::string PatternText() const;
  void Warn(const std::string& text);
  bool CommitDirectoryText();

  std::vector<FileType> types_;
  std::vector<std::string> patterns_;  // of the file type in use (or typed)
  bool hideReadOnly_ = true;
  std::string directory_;
  std::string filePath_;
  std::vector<std::string> directoryLines_;  // full path of each line of the directory list
};

}  // namespace win

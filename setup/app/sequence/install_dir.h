// The installation directory: the stage that asks for it, its dialog (101) and the directory
// browser behind the dialog's Browse button (104).
#pragma once

#include <cstdint>
#include <string>

#include "setup/config/setup_config.h"
#include "setup/windows/file_dialog.h"
#include "setup/windows/framework.h"

namespace setup {

// The modes of dialog 101: which [TEXT] paragraphs it shows and how its OK treats the
// directory.
constexpr int16_t DIR_MODE_NEW = 0;                   // new installation
constexpr int16_t DIR_MODE_EARLIER = 1;               // an earlier installation was found
constexpr int16_t DIR_MODE_DATABASE_FIRST = -2;       // database-only title, first question
constexpr int16_t DIR_MODE_DATABASE_NO_PROGRAM = -1;  // ... the directory lacks the program
constexpr int16_t DIR_MODE_EXCLUDED = 3;  // full title, the directory holds an exclude file

// Shows dialog 101 until the directory suits the title: for a database-only title it must
// hold the program, for a full title none of the exclude files. `directory` is the
// suggestion on entry and the choice (lower case) on return. 1 accepted, 0 cancelled.
int ChooseInstallDir(std::string& directory, int isNew, const SetupConfig& config,
                     win::Window* parent);

class InstallDirDialog : public win::Dialog {
 public:
  static constexpr int kTemplateId = 101;
  explicit InstallDirDialog(win::Window* parent) : win::Dialog(kTemplateId, parent) {}

  int16_t mode = DIR_MODE_NEW;
  std::string path;  // shown on entry, the accepted directory after OK

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(int id) override;
};

// Dialog 104: the platform's open-file dialog with only its directory part shown.
class BrowseDirDialog : public win::FileOpenDialog {
 public:
  static constexpr int kTemplateId = 104;
  // `path` is read as the start directory and overwritten with the chosen one on OK.
  BrowseDirDialog(win::Window* parent, std::string& path);

  bool OnInitDialog() override;
  bool OnCommand(int id) override;

 private:
  std::string& path_;
};

}  // namespace setup

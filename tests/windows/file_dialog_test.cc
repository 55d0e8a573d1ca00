// The open-file dialog over scratch drives, driven as a person (or an answers file) would.
#include "setup/windows/file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "setup/host/drives/dos.h"
#include "tests/support/headless_session.h"

namespace {

namespace fs = std::filesystem;

// Plays scripted answers into the open-file dialog, and into a directory browser derived from it,
// over directories made under the host's temporary path. SetUp maps these as fixed drive C and
// CD-ROM drive D, and TearDown undoes it. Each test creates its HeadlessSession before the dialog,
// sets the current directory if the start matters, and runs DoModal, which takes the answers
// section by section: #2, #3 and so on answer later rounds of the same dialog. Results are then
// read from the dialog object and from what the session recorded.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("file-dialog-" + std::to_string(::getpid()));
    // A leftover tree under the same process id would put extra entries into the lists.
    fs::remove_all(root_);
    for (const char* dir : {"c/TITLES/BOOK", "c/TITLES/ATLAS", "c/WINDOWS", "d"})
      fs::create_directories(root_ / dir);
    // .hidden.exe fits the program filter but must stay out of the list; README.TXT appears only
    // under a wider pattern.
    for (const char* file : {"c/TITLES/BOOK/BOOK.EXE", "c/TITLES/BOOK/README.TXT",
                             "c/TITLES/BOOK/SETUP.BAT", "c/TITLES/BOOK/.hidden.exe", "d/GO.COM"})
      std::ofstream(root_ / file) << "x";
    // D stands before C here, yet the drive list must read c:, d:, so its order does not come from
    // the map.
    dos::SetDriveMap({{'D', (root_ / "d").string(), dos::DriveKind::cdrom, std::nullopt, {}},
                      {'C', (root_ / "c").string(), dos::DriveKind::fixed, std::nullopt, {}}});
  }
  void TearDown() override {
    // The map outlives the fixture, so it is emptied before the directories it points to are
    // deleted.
    dos::SetDriveMap({});
    fs::remove_all(root_);
  }

  fs::path root_;
};

// Descriptions and patterns alternate between the bars, and a double bar ends the list. The blanks
// around the bars do not reach the controls.
constexpr const char* kProgramFilter =
    "Programs | *.exe;*.pif;*.com;*.bat | All Files (*.*) | *.* ||";

TEST_F(FileDialogTest, OpensAtItsDirectoryWithTheListsFilled) {
  support::HeadlessSession session("[Dialog 105]\nPress=2\n");
  struct Probe : win::FileOpenDialog {
    using FileOpenDialog::FileOpenDialog;
    // The base class fills the lists, so it runs first and its result is passed on.
    bool OnInitDialog() override {
      const bool result = FileOpenDialog::OnInitDialog();
      seen = true;
      return result;
    }
    bool seen = false;
  } dialog(105, nullptr);
  dialog.SetFilter(kProgramFilter);
  ASSERT_TRUE(dos::SetCurrentDirectory("C:\\TITLES\\BOOK"));  // where the dialog opens
  EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
  ASSERT_TRUE(dialog.seen);
  const auto* shown = session.LastDialog(105);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->ShownControl(1088)->text, "c:\\titles\\book");
  EXPECT_EQ(shown->ShownControl(1152)->text, "*.exe;*.pif;*.com;*.bat");
  EXPECT_EQ(shown->ShownControl(1120)->items, (std::vector<std::string>{"book.exe", "setup.bat"}));
  // The list holds the path from the root down to the open directory, so the zero-based selection
  // 2 is book.
  EXPECT_EQ(shown->ShownControl(1121)->items, (std::vector<std::string>{"c:\\", "titles", "book"}));
  EXPECT_EQ(shown->ShownControl(1121)->selection, 2);
  EXPECT_EQ(shown->ShownControl(1137)->items, (std::vector<std::string>{"c:", "d:"}));
  EXPECT_EQ(shown->ShownControl(1137)->selection, 0);
  EXPECT_EQ(shown->ShownControl(1136)->items,
            (std::vector<std::string>{"Programs", "All Files (*.*)"}));
  EXPECT_EQ(shown->ShownControl(1040), nullptr);  // hidden: the read-only option is off
}

TEST_F(FileDialogTest, TheFileNameBoxMovesFiltersAndChooses) {
  // The second .. is already at the root and stays there. Round 2 enters book, round 3 refills the
  // list with *.txt so that readme.txt can be picked in round 5, and round 4 names a file that is
  // not there, which brings up the box and leaves the dialog open.
  support::HeadlessSession session(
      "[Dialog 105]\n1152=..\\..\\titles\n"  // relative to the start: C:\ → C:\TITLES
      "[Dialog 105 #2]\n1121=book\nDblClick=1121\n"
      "[Dialog 105 #3]\n1152=*.txt\n"
      "[Dialog 105 #4]\n1152=nothing.exe\n"
      "[Dialog 105 #5]\n1120=readme.txt\nPress=1\n"
      "[MessageBox]\ndoes not exist=OK\n");
  win::FileOpenDialog dialog(105, nullptr);
  dialog.SetFilter(kProgramFilter);
  ASSERT_TRUE(dos::SetCurrentDirectory("C:\\WINDOWS"));
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
  EXPECT_EQ(dialog.FilePath(), "c:\\titles\\book\\readme.txt");
  EXPECT_EQ(dialog.Directory(), "c:\\titles\\book");
  // An ASSERT, because the lines below index the first box.
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(
      session.MessageBoxes()[0].text,
      "c:\\titles\\book\\nothing.exe\nThe file does not exist.\nCheck the name and try again.");
  EXPECT_EQ(session.MessageBoxes()[0].caption, "Browse");
}

TEST_F(FileDialogTest, ADriveChangeGoesToThatDrive) {
  support::HeadlessSession session("[Dialog 105]\n1137=d:\n[Dialog 105 #2]\n1120=go.com\n");
  struct DriveProbe : win::FileOpenDialog {
    using FileOpenDialog::FileOpenDialog;
    // Reads the combo before the base class handles the notice. A single entry is expected, so
    // filling the list at the start must not notify.
    bool OnNotify(int id, win::UINT code) override {
      if (id == kDriveList) drives.push_back(GetItemText(kDriveList, 10));
      return FileOpenDialog::OnNotify(id, code);
    }
    std::vector<std::string> drives;
  } dialog(105, nullptr);
  dialog.SetFilter(kProgramFilter);
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
  EXPECT_EQ(dialog.FilePath(), "d:\\go.com");
  EXPECT_EQ(dialog.drives, (std::vector<std::string>{"d:"}));  // a combo's text: its line
}

// The directory browser: only the directory part is visible; it moves by typing into the
// hidden file name box and pressing the hidden OK, and answers the current-directory box.
class DirectoryBrowser : public win::FileOpenDialog {
 public:
  DirectoryBrowser(std::string start, win::Window* parent)
      : FileOpenDialog(104, parent), start_(std::move(start)) {}
  // SendMessage returns only after the message is handled, so the browser has moved to start_
  // before the first answers are played. The box is emptied first, or the typed characters would
  // join the text the base class left there.
  bool OnInitDialog() override {
    FileOpenDialog::OnInitDialog();
    SetItemText(kFileName, "");
    // Without the cast a byte of 0x80 or above could be sign-extended in the message parameter.
    for (char c : start_)
      win::SendMessage(GetItem(kFileName), win::WM_CHAR, static_cast<unsigned char>(c), 0);
    win::SendMessage(this, win::WM_COMMAND, win::IDOK, 0);
    return false;
  }
  // Returning false leaves other commands to the base class, among them the IDOK sent during
  // initialization, which has to move the dialog and not close it.
  bool OnCommand(int id) override {
    if (id != 1004) return false;
    chosen = GetItemText(kDirectoryText, 259);
    EndDialog(win::IDOK);
    return true;
  }
  std::string chosen;

 private:
  std::string start_;
};

TEST_F(FileDialogTest, TheDirectoryBrowserStartsWhereItIsToldAndAnswersTheBox) {
  struct Row {
    const char* answers;
    std::string chosen;
    const char* warning;  // the box that refused a typed directory
  };
  // In the two refused rows the second section presses OK again after the warning, and the answer
  // is the directory the browser was in before the bad text.
  const Row rows[] = {
      {"", "c:\\titles", nullptr},  // Enter: the default OK 1004
      {"[Dialog 104]\n1121=atlas\nDblClick=1121\n", "c:\\titles\\atlas", nullptr},
      {"[Dialog 104]\n1121=c:\\\nDblClick=1121\n", "c:\\", nullptr},
      // A directory typed into the box is gone to; one that does not exist never comes back.
      {"[Dialog 104]\n1088=C:\\Titles\\Atlas\nPress=1004\n", "c:\\titles\\atlas", nullptr},
      {"[Dialog 104]\n1088=atlas\nPress=1004\n", "c:\\titles\\atlas", nullptr},
      {"[Dialog 104]\n1088=c:\\ac:\\titles\\almanac\nPress=1004\n[Dialog 104 #2]\nPress=1004\n",
       "c:\\titles", "The directory c:\\ac:\\titles\\almanac does not exist."},
      {"[Dialog 104]\n1088=c:\\new\\place\nPress=1004\n[Dialog 104 #2]\nPress=1004\n", "c:\\titles",
       "The directory c:\\new\\place does not exist."},
  };
  for (const Row& row : rows) {
    // A new session for each row restarts the #2 numbering and empties the list of message boxes.
    support::HeadlessSession session(row.answers);
    DirectoryBrowser browser("C:\\TITLES", nullptr);
    EXPECT_EQ(browser.DoModal(), win::IDOK) << row.answers;
    EXPECT_EQ(browser.chosen, row.chosen) << row.answers;
    EXPECT_FALSE(session.Aborted()) << session.AbortReason();
    EXPECT_EQ(session.MessageBoxes().size(), row.warning ? 1u : 0u) << session.Transcript();
    if (row.warning) {
      EXPECT_TRUE(session.Contains(row.warning)) << session.Transcript();
    }
  }
}

}  // namespace

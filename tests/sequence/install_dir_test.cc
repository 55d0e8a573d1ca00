// The installation-directory stage: dialog 101 in each mode with its checks and messages,
// the loops for database-only titles and exclude files, and the directory browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/app/sequence/install_dir.h"
#include "setup/config/setup_config.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace {

using win::headless::DialogRecord;

// Drives ChooseInstallDir with scripted answers and compares the directory it returns, the dialogs
// it showed and the messages it raised. Choose starts a fresh headless session for each run, and
// the helpers below it read that session's records once the stage has returned. A numbered section
// such as "[Dialog 101 #2]" answers the second time the dialog waits for input, which can be the
// same showing after a refused OK or a new one. The scratch drive persists between runs within a
// test, so directories made by one run are there for the next.
constexpr char kCreate[] = "does not exist.  Do you want Setup to create it?";
// Like the constant above, only a piece of the message: the quoted path comes before it, so one
// answer line serves whatever directory is asked about.
constexpr char kExists[] = "already exists.  Do you want to install";

class InstallDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = setup::GetSetupStrings();
    setup::SetupStrings& s = setup::GetSetupStrings();
    // Clears whatever the strings held before. The texts set below all differ, so the paragraph in
    // control 1000 tells which pair the stage picked.
    s = {};
    s.applicationName = "Book";
    s.exeDirText = "New: where?";
    s.exeDir2Text = "New: second";
    s.exeOldDirText = "Old: found here";
    s.exeOldDir2Text = "Old: second";
    s.exeDbDirText = "Db: program missing";
    s.exeDbDir2Text = "Db: second";
    s.exeExcludeDirText = "Exclude: taken";
    s.exeExcludeDir2Text = "Exclude: second";
    drives_.AddDrive('C');
    config_.installType = "FULL";
    config_.exeName = "BOOK.EXE";
  }
  void TearDown() override { setup::GetSetupStrings() = saved_; }

  // Runs the stage under `answers`; `directory` is the suggestion and then the result.
  int Choose(const std::string& answers, std::string& directory, int isNew = 1) {
    // Assigning directly would build the new session first and destroy the old one after it, and
    // that destructor would take away the front-end just installed.
    session_.reset();  // the old session removes its front-end as it goes
    session_ = std::make_unique<support::HeadlessSession>(answers);
    // The owner window for the dialogs lives only for this call. The session stays in the fixture,
    // so its records can still be read after the return.
    win::FrameWindow background;
    background.Create("background");
    const int result = setup::ChooseInstallDir(directory, isNew, config_, &background);
    background.DestroyWindow();
    return result;
  }

  // The pointers lead into the current session's records, so they are good only until the next
  // Choose replaces that session.
  std::vector<const DialogRecord*> Showings(int id) const {
    std::vector<const DialogRecord*> out;
    for (const DialogRecord& d : session_->Dialogs())
      if (d.templateId == id) out.push_back(&d);
    return out;
  }
  static std::string Shown(const DialogRecord* dialog, int control) {
    const auto* record = dialog->ShownControl(control);
    return record ? record->text : "<none>";
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : session_->MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  support::ScratchDrives drives_;
  std::unique_ptr<support::HeadlessSession> session_;
  setup::SetupStrings saved_;
  setup::SetupConfig config_;
};

// The answers name no button and no reply to the question, yet the run succeeds: the script falls
// back to OK in the dialog and to Yes in the message box.
TEST_F(InstallDirTest, NewDirectoryIsCreatedAndReturnedInLowerCase) {
  std::string directory = "C:\\HOME";
  EXPECT_EQ(Choose("[Dialog 101]\n1001=C:\\TITLES\\BOOK\n", directory), 1);
  EXPECT_EQ(directory, "c:\\titles\\book");
  EXPECT_TRUE(drives_.HostExists("C:\\titles\\book")) << "both levels are made";

  const auto showings = Showings(101);
  ASSERT_EQ(showings.size(), 1u);
  EXPECT_EQ(showings[0]->caption, "Book Setup");
  // Control 1000 holds both paragraphs with an empty line between them. The suggestion in 1001
  // appears as it was passed in; lower case comes only with the accepted path.
  EXPECT_EQ(Shown(showings[0], 1000), "New: where?\n\nNew: second");
  EXPECT_EQ(Shown(showings[0], 1001), "C:\\HOME");
  ASSERT_EQ(session_->MessageBoxes().size(), 1u);
  const auto& box = session_->MessageBoxes()[0];
  EXPECT_EQ(box.text,
            "The specified installation directory \"c:\\titles\\book\" does not exist.  Do you "
            "want Setup to create it?");
  EXPECT_EQ(box.style, win::MB_YESNO | win::MB_ICONQUESTION);
}

// Each refused OK has to return to the same dialog with the next section's text. TOOLONGNAME has
// 11 characters, more than the 8 a DOS name allows, so it is refused before any question about
// creating it.
TEST_F(InstallDirTest, OkChecksKeepTheDialogOpen) {
  drives_.WriteFile("C:\\PLAIN", "a file where a directory would go");
  std::string directory = "C:\\HOME";
  // The create question comes up three times but the list holds two replies: No for C:\NEW, Yes
  // for C:\PLAIN\SUB, and the last C:\NEW gets Yes as well.
  const std::string answers =
      "[MessageBox]\n" + std::string(kCreate) + "=No,Yes\n" +
      "[Dialog 101]\n1001=\n"                            // empty: a beep, no message
      "[Dialog 101 #2]\n1001=C:\\TITLES\\TOOLONGNAME\n"  // not a directory path
      "[Dialog 101 #3]\n1001=C:\\NEW\n"                  // No to creating it
      "[Dialog 101 #4]\n1001=C:\\PLAIN\\SUB\n"           // Yes, but it cannot be made
      "[Dialog 101 #5]\n1001=C:\\NEW\n";                 // Yes
  EXPECT_EQ(Choose(answers, directory), 1);
  EXPECT_EQ(directory, "c:\\new");
  EXPECT_EQ(Showings(101).size(), 1u) << "one showing throughout";
  EXPECT_EQ(session_->FrontEnd().Beeps(), std::vector<win::UINT>{win::MB_ICONEXCLAMATION});
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "The specified installation directory \"c:\\titles\\toolongname\" is not a valid "
                "directory.",
                "The specified installation directory \"c:\\new\" does not exist.  Do you want "
                "Setup to create it?",
                "The specified installation directory \"c:\\plain\\sub\" does not exist.  Do you "
                "want Setup to create it?",
                "Unable to create the directory \"c:\\plain\\sub\".",
                "The specified installation directory \"c:\\new\" does not exist.  Do you want "
                "Setup to create it?",
            }));
  // Boxes 0 and 3 are the plain notices, the invalid path and the failed creation; the others are
  // questions.
  EXPECT_EQ(session_->MessageBoxes()[0].style, win::MB_OK | win::MB_ICONEXCLAMATION);
  EXPECT_EQ(session_->MessageBoxes()[3].style, win::MB_OK | win::MB_ICONEXCLAMATION);
}

TEST_F(InstallDirTest, ExistingDirectoryAsksOnlyForANewInstallation) {
  drives_.MakeDir("C:\\OLD");
  setup::GetSetupStrings().applicationName = "Tom & Jerry";
  std::string directory = "C:\\OLD";
  // No dialog section is needed: the box is preset with C:\OLD and OK is pressed twice. The first
  // question gets No and keeps the dialog open, the second gets Yes, hence two equal messages. The
  // ampersand in the title has to arrive doubled.
  EXPECT_EQ(Choose(std::string("[MessageBox]\n") + kExists + "=No,Yes\n", directory), 1);
  EXPECT_EQ(directory, "c:\\old");
  EXPECT_EQ(Messages(), (std::vector<std::string>(
                            2,
                            "The specified installation directory \"c:\\old\" already exists.  "
                            "Do you want to install Tom && Jerry to this directory possibly "
                            "overwriting some files?")));
  EXPECT_EQ(session_->MessageBoxes()[0].style, win::MB_YESNO | win::MB_ICONQUESTION);

  // Found as an earlier installation: mode 1 shows the other paragraphs and closes at once.
  directory = "C:\\OLD";
  // The last argument, 0, says the directory is not new, so the same existing C:\OLD is accepted
  // without the question.
  EXPECT_EQ(Choose("", directory, 0), 1);
  EXPECT_EQ(directory, "c:\\old");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Shown(Showings(101)[0], 1000), "Old: found here\n\nOld: second");
}

// C:\NOWHERE and C:\EMPTY both lack BOOK.EXE and lead to another showing; C:\VIEWER has it and
// ends the loop. The first showing uses the old-installation texts although isNew is 1, because
// the title is database-only.
TEST_F(InstallDirTest, DatabaseTitleAsksAgainUntilTheProgramIsThere) {
  config_.installType = "DATABASE";
  drives_.MakeDir("C:\\EMPTY");
  drives_.WriteFile("C:\\VIEWER\\BOOK.EXE", "program");
  std::string directory = "C:\\HOME";
  const std::string answers =
      "[MessageBox]\n" + std::string(kExists) + "=Yes\n" +
      "[Dialog 101]\n1001=C:\\NOWHERE\n"  // mode -2: closes without making the directory
      "[Dialog 101 #2]\n1001=C:\\EMPTY\n"
      "[Dialog 101 #3]\n1001=C:\\VIEWER\n";
  EXPECT_EQ(Choose(answers, directory), 1);
  EXPECT_EQ(directory, "c:\\viewer");
  // Both spellings are tried because the stage works with the lower-case path and the host's file
  // system may tell the two apart.
  EXPECT_FALSE(drives_.HostExists("C:\\NOWHERE"));
  EXPECT_FALSE(drives_.HostExists("C:\\nowhere"));

  const auto showings = Showings(101);
  ASSERT_EQ(showings.size(), 3u);
  EXPECT_EQ(Shown(showings[0], 1000), "Old: found here\n\nOld: second");
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(Shown(showings[i], 1000), "Db: program missing\n\nDb: second");
    // The stage has to remember the suggestion it was called with, since by now the chosen
    // directory has been C:\NOWHERE and then C:\EMPTY.
    EXPECT_EQ(Shown(showings[i], 1001), "C:\\HOME") << "preset with the first suggestion";
  }
  EXPECT_TRUE(Messages().empty()) << "mode -1 takes an existing directory without a question";

  // Button 2 is Cancel. Leaving the repeated dialog that way ends the loop with 0, even though the
  // first choice had been accepted by the dialog itself.
  directory = "C:\\HOME";
  EXPECT_EQ(Choose("[Dialog 101]\n1001=C:\\EMPTY\n[Dialog 101 #2]\nPress=2\n", directory), 0);
}

// One exclude file is enough to refuse a directory: OTHER.EXE is absent and only the second name
// matches. It matches regardless of case, as the file is written as other.dat.
TEST_F(InstallDirTest, FullTitleAsksAgainWhileAnExcludeFileIsThere) {
  config_.excludeFiles = {"OTHER.EXE", "OTHER.DAT"};
  drives_.WriteFile("C:\\TAKEN\\other.dat", "another title");
  drives_.MakeDir("C:\\FREE");
  std::string directory = "C:\\HOME";
  const std::string answers = "[MessageBox]\n" + std::string(kExists) + "=Yes\n" +
                              "[Dialog 101]\n1001=C:\\TAKEN\n[Dialog 101 #2]\n1001=C:\\FREE\n";
  EXPECT_EQ(Choose(answers, directory), 1);
  EXPECT_EQ(directory, "c:\\free");
  const auto showings = Showings(101);
  ASSERT_EQ(showings.size(), 2u);
  EXPECT_EQ(Shown(showings[1], 1000), "Exclude: taken\n\nExclude: second");
  EXPECT_EQ(Shown(showings[1], 1001), "C:\\HOME");
  // The single message is the question about C:\TAKEN in the first showing; C:\FREE exists too but
  // raises none.
  EXPECT_EQ(Messages().size(), 1u) << "mode 3 takes an existing directory without a question";

  directory = "C:\\HOME";
  // The first OK has already stored c:\taken when Esc ends the second showing. A caller therefore
  // must not use the string after a result of 0.
  EXPECT_EQ(Choose("[Dialog 101]\n1001=C:\\TAKEN\n[Dialog 101 #2]\nPress=Esc\n", directory), 0);
  EXPECT_EQ(directory, "c:\\taken") << "the last accepted choice stays in the string";
}

// The typed path has 3 + 8 + 1 + 70 = 82 characters. The first 65 stay, which is the 12 up to the
// second backslash and 53 of the B's.
TEST_F(InstallDirTest, EditBoxTakesSixtyFiveCharacters) {
  const std::string typed = "C:\\" + std::string(8, 'A') + "\\" + std::string(70, 'B');
  std::string directory = "C:\\HOME";
  EXPECT_EQ(Choose("[Dialog 101]\n1001=" + typed + "\nPress=2\n", directory), 0);
  // Reads the text at closing, since the opening text would still be the suggestion.
  const auto* closed = Showings(101)[0]->ClosedControl(1001);
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->text, typed.substr(0, 65));
  EXPECT_EQ(directory, "C:\\HOME") << "Cancel leaves the suggestion";
}

// A single ampersand in a Windows static control underlines the next character instead of being
// shown, so each paragraph has to reach the control with its ampersands doubled.
TEST_F(InstallDirTest, ParagraphAmpersandsAreDoubled) {
  setup::GetSetupStrings().exeDirText = "Books & Maps";
  setup::GetSetupStrings().exeDir2Text = "R&D";
  std::string directory = "C:\\HOME";
  Choose("[Dialog 101]\nPress=Esc\n", directory);
  EXPECT_EQ(Shown(Showings(101)[0], 1000), "Books && Maps\n\nR&&D");
}

// In each run 1005 opens the browser, dialog 104, from dialog 101. The second section for 101 then
// cancels it, so the stage returns 0 and the browser's effect shows only in the edit box.
TEST_F(InstallDirTest, BrowserStartsAtTheTypedDirectory) {
  drives_.MakeDir("C:\\TITLES\\ATLAS");
  drives_.MakeDir("C:\\OTHER");
  // Looks up the session at each call, so it can be used again after every Choose.
  const auto closedText = [this] {
    const auto* closed = Showings(101)[0]->ClosedControl(1001);
    return closed ? closed->text : "<none>";
  };

  std::string directory = "C:\\TITLES\\";
  // The browser is cancelled here. It has to open at c:\titles, without the trailing backslash,
  // while the box keeps the typed spelling.
  EXPECT_EQ(Choose("[Dialog 101]\nPress=1005\n[Dialog 101 #2]\nPress=2\n[Dialog 104]\nPress=2\n",
                   directory),
            0);
  auto browsers = Showings(104);
  ASSERT_EQ(browsers.size(), 1u);
  EXPECT_EQ(browsers[0]->caption, "Browse Directories");
  EXPECT_EQ(Shown(browsers[0], 1088), "c:\\titles");
  EXPECT_EQ(closedText(), "C:\\TITLES\\") << "Cancel in the browser leaves the box alone";

  directory = "C:\\TITLES\\";
  // Selects atlas in list 1121, enters it by double-click and accepts with 1004. The path then
  // replaces the box's text in lower case.
  EXPECT_EQ(Choose("[Dialog 101]\nPress=1005\n[Dialog 101 #2]\nPress=2\n"
                   "[Dialog 104]\n1121=atlas\nDblClick=1121\nPress=1004\n",
                   directory),
            0);
  // Fetched again because the run above discarded the session the earlier pointers led into.
  browsers = Showings(104);
  ASSERT_EQ(browsers.size(), 1u);
  EXPECT_EQ(browsers[0]->result, win::IDOK);
  EXPECT_EQ(closedText(), "c:\\titles\\atlas");

  // A start that is no directory opens wherever the platform puts it.
  directory = "C:\\NOWHERE";
  // C:\NOWHERE is not on the drive, and accepting at once puts the browser's own directory, c:\,
  // in the box in place of the typed path.
  EXPECT_EQ(Choose("[Dialog 101]\nPress=1005\n[Dialog 101 #2]\nPress=2\n[Dialog 104]\nPress=1004\n",
                   directory),
            0);
  EXPECT_EQ(closedText(), "c:\\");
}

}  // namespace

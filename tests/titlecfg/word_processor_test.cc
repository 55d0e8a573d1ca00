// The word-processor stage: dialogs 102, 109 and 105 under headless answers, and the entries
// written into the profile file of the Windows directory.
#include <gtest/gtest.h>

#include <string>

#include "setup/host/drives/dos.h"
#include "setup/host/win16/profile.h"
#include "setup/host/win16/shell.h"
#include "setup/titlecfg/word_processor.h"
#include "setup/windows/framework.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace {

using setup::StringList;
using win::headless::DialogRecord;

// Passed as the default of each read, it tells a key that was never written from one written with
// an empty value, which reads as "".
constexpr char kAbsent[] = "<absent>";

// Runs the stage on a scratch drive C: with three known programs and a full set of profile names,
// and reads the entries back through the profile call.
class WordProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    // These files have to exist for the tests that type or browse to a path: a path to a missing
    // file brings up a question instead of being taken.
    drives_.WriteFile("C:\\WINWORD\\WINWORD.EXE", "word");
    drives_.WriteFile("C:\\WINDOWS\\WRITE.EXE", "write");
    drives_.WriteFile("C:\\AMIPRO\\AMIPRO.EXE", "ami");
    // GetSetupStrings returns a reference to shared strings, so a copy is kept before the fields
    // are changed, and TearDown puts it back.
    saved_ = setup::GetSetupStrings();
    setup::SetupStrings& strings = setup::GetSetupStrings();
    strings.applicationName = "Annual Guide";
    strings.wpIniFileName = "BOOK.INI";
    strings.wpNameGroup = "Names";
    // An item is the stem of a numbered key: with "Name" the first entry is written as "Name 1",
    // the second as "Name 2".
    strings.wpNameItem = "Name";
    strings.wpPathGroup = "Paths";
    strings.wpPathItem = "Path";
    strings.wpDefaultGroup = "Default";
    strings.wpDefaultItem = "WP";
    strings.wpCountGroup = "Count";
    strings.wpCountItem = "Number";
  }
  void TearDown() override { setup::GetSetupStrings() = saved_; }

  // Result 1 lets the installation go on and 0 ends it. chosen_ receives the path of the default
  // word processor, or stays empty when the user goes on without one.
  int RunStage(const StringList& found) {
    return setup::WriteWordProcessorSettings(found, setup::GetSetupStrings(), nullptr, chosen_);
  }

  std::string Entry(const std::string& section, const std::string& key) {
    std::string value;
    win::GetPrivateProfileString(section, key, kAbsent, value, 256, IniPath());
    return value;
  }

  // The strings give a bare file name, which the stage places in the Windows directory; the reads
  // need the full path to find the same file.
  std::string IniPath() { return win::GetWindowsDirectory() + "\\BOOK.INI"; }

  support::ScratchDrives drives_;
  setup::SetupStrings saved_;
  std::string chosen_;
};

TEST_F(WordProcessorTest, OneFoundIsListedSelectedAndBecomesTheDefault) {
  // Without a script the dialog is accepted with its preselected first line.
  support::HeadlessSession session;
  ASSERT_EQ(RunStage({"C:\\WINWORD\\WINWORD.EXE"}), 1);
  // LastDialog gives null for a dialog that was not shown, so the pointer is checked before it is
  // used.
  const DialogRecord* list = session.LastDialog(102);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->caption, "Annual Guide Setup");
  const auto* box = list->ShownControl(1011);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->items, StringList{"Microsoft Word for Windows"});
  EXPECT_EQ(box->selection, 0);
  // chosen_ is in lower case, while the profile entry below keeps the spelling of the found list.
  EXPECT_EQ(chosen_, "c:\\winword\\winword.exe");

  EXPECT_EQ(Entry("Count", "Number"), "1");
  EXPECT_EQ(Entry("Names", "Name 1"), "Microsoft Word for Windows");
  EXPECT_EQ(Entry("Paths", "Path 1"), "C:\\WINWORD\\WINWORD.EXE");
  EXPECT_EQ(Entry("Default", "WP"), "1");
  EXPECT_EQ(Entry("Paths", "Path 2"), kAbsent);
}

TEST_F(WordProcessorTest, SecondOfTwoChosenIsDefaultTwo) {
  // #1 counts the list lines from 0 and so picks the second one, while the Default entry counts
  // from 1 and becomes 2.
  support::HeadlessSession session("[Dialog 102]\n1011=#1\nPress=1\n");
  ASSERT_EQ(RunStage({"C:\\WINDOWS\\WRITE.EXE", "C:\\AMIPRO\\AMIPRO.EXE"}), 1);
  EXPECT_EQ(session.LastDialog(102)->ShownControl(1011)->items,
            (StringList{"Microsoft Windows Write", "Lotus Ami Pro for Windows"}));
  EXPECT_EQ(chosen_, "c:\\amipro\\amipro.exe");
  EXPECT_EQ(Entry("Count", "Number"), "2");
  EXPECT_EQ(Entry("Names", "Name 1"), "Microsoft Windows Write");
  EXPECT_EQ(Entry("Names", "Name 2"), "Lotus Ami Pro for Windows");
  EXPECT_EQ(Entry("Paths", "Path 1"), "C:\\WINDOWS\\WRITE.EXE");
  EXPECT_EQ(Entry("Paths", "Path 2"), "C:\\AMIPRO\\AMIPRO.EXE");
  EXPECT_EQ(Entry("Default", "WP"), "2");
}

// Another program in the found list adds no line; choosing the line still picks its own entry.
TEST_F(WordProcessorTest, UnknownEntryGetsNoLineAndDoesNotShiftTheChoice) {
  support::HeadlessSession session;
  // The unknown program keeps entry 1, so the only line in the box, at index 0, has to map to
  // entry 2.
  ASSERT_EQ(RunStage({"C:\\OLD\\BOOK.EXE", "C:\\WINWORD\\WINWORD.EXE"}), 1);
  EXPECT_EQ(session.LastDialog(102)->ShownControl(1011)->items,
            StringList{"Microsoft Word for Windows"});
  EXPECT_EQ(chosen_, "c:\\winword\\winword.exe");
  EXPECT_EQ(Entry("Count", "Number"), "2");
  // Written with an empty value: kAbsent would come back if the key were missing.
  EXPECT_EQ(Entry("Names", "Name 1"), "");
  EXPECT_EQ(Entry("Paths", "Path 1"), "C:\\OLD\\BOOK.EXE");
  EXPECT_EQ(Entry("Default", "WP"), "2");
}

TEST_F(WordProcessorTest, EmptyCountGroupAndNameItem) {
  // An empty group leaves its entry out, while an empty item leaves only the number as the key:
  // "1" in place of "Name 1", with no leading space.
  setup::GetSetupStrings().wpCountGroup.clear();
  setup::GetSetupStrings().wpNameItem.clear();
  support::HeadlessSession session;
  ASSERT_EQ(RunStage({"C:\\WINDOWS\\WRITE.EXE", "C:\\WINWORD\\WINWORD.EXE"}), 1);
  EXPECT_EQ(Entry("Count", "Number"), kAbsent);
  EXPECT_EQ(Entry("Names", "1"), "Microsoft Windows Write");
  EXPECT_EQ(Entry("Names", "2"), "Microsoft Word for Windows");
  EXPECT_EQ(Entry("Paths", "Path 2"), "C:\\WINWORD\\WINWORD.EXE");
  EXPECT_EQ(Entry("Default", "WP"), "1");
}

TEST_F(WordProcessorTest, CancelEndsTheInstallationAndWritesNothing) {
  {
    // Each session gets its own block, so the first has ended before the next script takes over.
    support::HeadlessSession session("[Dialog 102]\nPress=2\n");
    EXPECT_EQ(RunStage({"C:\\WINWORD\\WINWORD.EXE"}), 0);
  }
  {
    support::HeadlessSession session("[Dialog 109]\nPress=Esc\n");
    EXPECT_EQ(RunStage({}), 0);
  }
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\BOOK.INI"));
}

TEST_F(WordProcessorTest, NoneFoundAsksForThePathAndRecordsIt) {
  // The script only fills the field, and the dialog is then accepted. The program exists on the
  // scratch drive, so no question follows.
  support::HeadlessSession session("[Dialog 109]\n1002=c:\\winword\\winword.exe\n");
  ASSERT_EQ(RunStage({}), 1);
  const DialogRecord* path = session.LastDialog(109);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->caption, "Annual Guide Setup");
  EXPECT_EQ(session.LastDialog(102), nullptr);
  EXPECT_TRUE(session.MessageBoxes().empty());
  EXPECT_EQ(chosen_, "c:\\winword\\winword.exe");
  EXPECT_EQ(Entry("Count", "Number"), "1");
  EXPECT_EQ(Entry("Names", "Name 1"), "Microsoft Word for Windows");
  // A typed path is recorded as typed, here in lower case.
  EXPECT_EQ(Entry("Paths", "Path 1"), "c:\\winword\\winword.exe");
  EXPECT_EQ(Entry("Default", "WP"), "1");
}

// Only another program was found: there is no line to choose, so the path is asked for.
// The user was told no word processor was found: the title's own earlier program, the only
// entry, is not recorded as one.
TEST_F(WordProcessorTest, OnlyAnUnknownProgramFoundAsksForThePath) {
  {
    support::HeadlessSession session("[Dialog 109]\n1002=c:\\amipro\\amipro.exe\n");
    ASSERT_EQ(RunStage({"C:\\OLD\\BOOK.EXE"}), 1);
    EXPECT_EQ(session.LastDialog(102), nullptr);
    EXPECT_EQ(Entry("Count", "Number"), "1");
    EXPECT_EQ(Entry("Paths", "Path 1"), "c:\\amipro\\amipro.exe");
    EXPECT_EQ(Entry("Paths", "Path 2"), kAbsent);
    EXPECT_EQ(Entry("Default", "WP"), "1");
  }
  // The entries of the first run would otherwise still be in the file, and the kAbsent checks
  // below would find them.
  dos::DeleteFile(IniPath());
  support::HeadlessSession session("[Dialog 109]\nPress=1\n[MessageBox]\nrequires=Yes\n");
  ASSERT_EQ(RunStage({"C:\\OLD\\BOOK.EXE"}), 1);
  EXPECT_EQ(Entry("Count", "Number"), "0");
  EXPECT_EQ(Entry("Paths", "Path 1"), kAbsent);
  EXPECT_EQ(Entry("Names", "Name 1"), kAbsent);
}

// The profile file's existence stops the stage for good, so one cut short by a full disk is
// removed and the installation ends: the next run asks again.
TEST_F(WordProcessorTest, FullDiskEndsTheInstallationAndLeavesNoProfile) {
  // 0 leaves no room at all. 40 runs out partway, since "[Names]" and "Name 1=Microsoft Word for
  // Windows" alone take 7 + 33 characters before any line ends.
  for (const uint64_t room : {uint64_t{0}, uint64_t{40}}) {
    SCOPED_TRACE(room);
    drives_.AddDrive('C', dos::DriveKind::fixed, room);
    support::HeadlessSession session;
    EXPECT_EQ(RunStage({"C:\\WINWORD\\WINWORD.EXE", "C:\\WINDOWS\\WRITE.EXE"}), 0);
    ASSERT_EQ(session.MessageBoxes().size(), 1u);
    EXPECT_EQ(session.MessageBoxes()[0].text,
              "Setup was unable to write the word processor settings to \"" + IniPath() + "\".");
    EXPECT_FALSE(dos::Exists(IniPath()));
  }
}

TEST_F(WordProcessorTest, EmptyPathAsksWhetherToContinue) {
  // No keeps the dialog open; the second OK, again empty, is confirmed with Yes.
  support::HeadlessSession session(
      "[MessageBox]\nrequires a default word processor=No,Yes\n"
      "[Dialog 109]\n1002=\n[Dialog 109 #2]\nPress=1\n");
  ASSERT_EQ(RunStage({}), 1);
  ASSERT_EQ(session.MessageBoxes().size(), 2u);
  EXPECT_EQ(session.MessageBoxes()[0].text,
            "Annual Guide requires a default word processor to function properly.  Do you want "
            "to continue?");
  EXPECT_EQ(session.MessageBoxes()[0].style, win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_EQ(chosen_, "");
  // With no program the count is still written, as 0, but there is no default number to record.
  EXPECT_EQ(Entry("Count", "Number"), "0");
  EXPECT_EQ(Entry("Names", "Name 1"), kAbsent);
  EXPECT_EQ(Entry("Paths", "Path 1"), kAbsent);
  EXPECT_EQ(Entry("Default", "WP"), kAbsent);
}

TEST_F(WordProcessorTest, QuestionsForInvalidAndMissingPaths) {
  const std::string goOn =
      "Annual Guide requires a default word processor to function properly.  Do you want to "
      "continue?";
  // The first path does not exist either, yet its question is about validity: the form of a path
  // is judged before its existence.
  struct Case {
    const char* typed;
    std::string question;
  } cases[] = {
      {"c:\\word processor\\wp.exe",
       "The specified default word processor path \"c:\\word processor\\wp.exe\" is not a valid "
       "path.  " +
           goOn},
      {"wp.exe",
       "The specified default word processor path \"wp.exe\" is not a valid path.  " + goOn},
      {"c:\\wp\\wp.exe",
       "The specified default word processor path \"c:\\wp\\wp.exe\" does not exist.  " + goOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // "The specified" is the common start of the three questions, so one answer serves every case.
    support::HeadlessSession session(
        std::string("[MessageBox]\nThe specified=Yes\n[Dialog 109]\n1002=") + c.typed + "\n");
    ASSERT_EQ(RunStage({}), 1);
    ASSERT_EQ(session.MessageBoxes().size(), 1u);
    EXPECT_EQ(session.MessageBoxes()[0].text, c.question);
    EXPECT_EQ(chosen_, c.typed) << "Yes accepts the text unchanged";
  }
}

TEST_F(WordProcessorTest, BrowsedProgramGoesIntoThePathField) {
  // The script types nothing into field 1002, so the path accepted in the second turn of dialog
  // 109 can only have come from the browser.
  support::HeadlessSession session(
      "[Dialog 109]\nPress=1005\n"
      "[Dialog 105]\n1152=c:\\amipro\\amipro.exe\nPress=1\n"
      "[Dialog 109 #2]\nPress=1\n");
  ASSERT_EQ(RunStage({}), 1);
  const DialogRecord* browser = session.LastDialog(105);
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->caption, "Browse");
  const auto* types = browser->ShownControl(1136);
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->items, (StringList{"Programs", "All Files (*.*)"}));
  EXPECT_EQ(browser->ShownControl(1040), nullptr) << "the read-only box is hidden";
  EXPECT_EQ(chosen_, "c:\\amipro\\amipro.exe");
  EXPECT_EQ(Entry("Names", "Name 1"), "Lotus Ami Pro for Windows");
}

}  // namespace

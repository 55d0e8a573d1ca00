// Whole installations run through the program's application object and the install
// sequence, headless: what each run showed, in which order, and the files it left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "setup/config/cat_file.h"
#include "setup/host/drives/dos.h"
#include "setup/host/win16/profile.h"
#include "setup/host/win16/shell.h"
#include "setup/transfer/install_marker.h"
#include "tests/sequence/sequence_fixture.h"

namespace {

using sequence_test::BookIni;
using sequence_test::kLaterStamp;
using sequence_test::SequenceTest;
using sequence_test::SetupIni;

// Prepares scratch drives and a distribution, lets the fixture's Run carry out one complete setup,
// and then checks what it leaves: message boxes, dialogs, Program Manager commands, transcript and
// files. The ini from BookIni and the drives are changed before Run, since the program reads both
// while it runs. The first argument of Run is an ini-like script that answers boxes by a piece of
// their text and dialogs by their number; an empty one leaves the default answers in place. Run
// returns 0 for terminated runs as well, so Completed and Terminated tell the two endings apart.
constexpr char kTerminated[] = "Setup has been terminated.\n\nBook was not fully installed.";
constexpr char kInstalled[] =
    "Book has been successfully installed.  To run, choose the \"Book Viewer\" icon from the "
    "\"Books\" group in Program Manager.\n\nWould you like to run Book now?";
constexpr char kNothingUpdated[] =
    "Setup has determined that a more recent version of Book is currently on your system.  "
    "Consequently, nothing has been updated.  To run, choose the \"Book Viewer\" icon from the "
    "\"Books\" group in Program Manager.\n\nWould you like to run Book now?";
constexpr char kCatWarning[] =
    "Could not access a required CAT file.\n\nSetup may not match Categories to directories "
    "properly.\n\nPress OK to continue or Cancel to terminate setup now.";
constexpr char kCategoryQuestion[] = "The Category, ART, is not listed in the CAT file.";
// The date word holds the year in its top seven bits, counted from 1980: 0x5821 >> 9 is 44, hence
// 2024. In the installation directory a program with this stamp is replaced by the distributed
// one, while one with kLaterStamp is kept.
constexpr support::Stamp kEarlierStamp{0x5821, 0x6000};  // 2024-01-01

// Builds the bytes of a CAT file for the given category names. A failure to write is recorded
// against the test but does not stop it, as EXPECT_TRUE does not return. Callers cut the result
// with substr to get a file that ends too early.
std::string CatBytes(const std::vector<std::string>& names) {
  std::string bytes, error;
  EXPECT_TRUE(setup::WriteCatFile({1, "Book", 0, names}, bytes, error)) << error;
  return bytes;
}

// Index of the first transcript line that starts with `head`, at or after `from`.
size_t LineAt(const std::vector<std::string>& lines, const std::string& head, size_t from = 0) {
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(head, 0) == 0) return i;
  // Not found gives lines.size(), one past the last index, so callers can compare positions
  // directly: a missing line counts as later than any real one.
  return lines.size();
}

// The script is empty and no earlier copy exists. Setup suggests C:\BOOK, asks before creating it,
// and launches the program at the end, so both questions are answered in favour of going ahead.
TEST_F(SequenceTest, NewInstallationFromAFloppy) {
  drives_.AddDrive('A', dos::DriveKind::removable);
  WriteDistribution("A:", BookIni("DISK"));

  EXPECT_EQ(Run("", "A:\\SETUP.EXE"), 0);
  EXPECT_TRUE(Completed());

  // The directory dialog in its new-installation form, suggesting the Windows drive.
  const auto* dialog = Session().LastDialog(101);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->caption, "Book Setup");
  EXPECT_EQ(dialog->ShownControl(1000)->text,
            "Setup will install Book here.\n\nType another directory to install elsewhere.");
  EXPECT_EQ(dialog->ShownControl(1001)->text, "C:\\BOOK");

  // Comparing the whole list also fixes the number and order of the boxes, so an additional
  // warning would fail here.
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"The specified installation directory \"c:\\book\" does not "
                                      "exist.  Do you want Setup to create it?",
                                      kInstalled}));
  const auto& final = Session().MessageBoxes().back();
  EXPECT_EQ(final.style, win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_EQ(final.caption, "tinstall");

  EXPECT_EQ(drives_.ReadFile("C:\\book\\BOOK.EXE"), "the viewer program");
  EXPECT_EQ(drives_.ReadFile("C:\\book\\DB\\BOOK.DBF"), "the database");
  // An entry of the list is the database directory, a blank, the title and a line end. This floppy
  // title names the copy on C:, whereas the CD-ROM runs below name the disc.
  EXPECT_EQ(drives_.ReadFile("C:\\book\\QDEX.DB"), "C:\\BOOK\\DB The Book\r\n");
  EXPECT_FALSE(ProgmanCommands().empty());
  EXPECT_TRUE(Session().Contains("WinExec: c:\\book\\BOOK.EXE in C:\\BOOK"));

  // The background is painted again right after the directory dialog closes.
  const auto lines = Session().Lines();
  // The serial picks out the closing of this very dialog. The ASSERT after it keeps the later
  // searches from starting at the end of the transcript, where nothing can be found.
  const size_t closed = LineAt(lines, "close " + std::to_string(dialog->serial) + " id=101");
  ASSERT_LT(closed, lines.size());
  const size_t paint = LineAt(lines, "paint frame", closed);
  // This also fails when there is no repaint at all: paint is then lines.size(), and no result of
  // LineAt is larger.
  EXPECT_LT(paint, LineAt(lines, "dialog ", closed));
}

TEST_F(SequenceTest, EarlierVersionFoundOnceOrEverywhere) {
  // Both passes update C:\OLD and leave the program in D:\OLD alone. What differs is the list
  // beside that second program: with YES it is rewritten to name the disc, with NO it stays as it
  // was.
  for (const bool findAll : {false, true}) {
    SCOPED_TRACE(findAll ? "Find all EXE's YES" : "Find all EXE's NO");
    // Each pass needs untouched drives, since a run replaces the old program and writes the
    // collection file.
    FreshDrives();
    drives_.AddDrive('D');
    drives_.AddDrive('E', dos::DriveKind::cdrom);
    drives_.WriteFile("C:\\OLD\\BOOK.EXE", "old program", kEarlierStamp);
    // Nine bytes, of which the last, "!", gives way to a form feed in the collected OLDANN.TXT.
    drives_.WriteFile("C:\\OLD\\DB\\NOTE.ANN", "my notes!");
    drives_.WriteFile("D:\\OLD\\BOOK.EXE", "older program", kEarlierStamp);
    drives_.WriteFile("D:\\OLD\\QDEX.DB", "D:\\OLD\\DB The Book\r\n");
    SetupIni ini = BookIni("CDROM");
    ini.Set("OPTIONS", "Find all EXE's", findAll ? "YES" : "NO");
    WriteDistribution("E:\\BOOK", ini);

    EXPECT_EQ(Run("", "E:\\BOOK\\SETUP.EXE"), 0);
    EXPECT_TRUE(Completed());
    const auto* dialog = Session().LastDialog(101);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->ShownControl(1000)->text,
              "An earlier Book was found here.\n\nSetup will update it.");
    EXPECT_EQ(dialog->ShownControl(1001)->text, "C:\\OLD");
    EXPECT_EQ(drives_.ReadFile("C:\\OLD\\BOOK.EXE"), "the viewer program");
    EXPECT_EQ(drives_.ReadFile("D:\\OLD\\BOOK.EXE"), "older program");
    // Further copies of the program share the database list; the old entry goes.
    EXPECT_EQ(drives_.ReadFile("D:\\OLD\\QDEX.DB"),
              findAll ? "E:\\BOOK\\DB The Book\r\n" : "D:\\OLD\\DB The Book\r\n");
    // An update keeps the user's annotations in a collection file first.
    EXPECT_EQ(drives_.ReadFile("C:\\OLD\\DB\\OLDANN.TXT"), "my notes\f");
    EXPECT_EQ(CountMessages("All annotation files in c:\\old\\DB have been concatenated to "
                            "c:\\old\\DB\\OLDANN.TXT."),
              1u);
  }
}

TEST_F(SequenceTest, SingleDirectoryInstallation) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "OK" : "Cancel");
    FreshDrives();
    drives_.AddDrive('D', dos::DriveKind::cdrom);
    drives_.WriteFile("C:\\OLD\\BOOK.EXE", "old program", kEarlierStamp);
    // QDEX.IXA next to BOOK.EXE marks a single-directory version. The update test above has the
    // program without it and gets the directory dialog instead.
    drives_.WriteFile("C:\\OLD\\QDEX.IXA", "old index");
    drives_.WriteFile("C:\\OLD\\MINE.TXT", "my text");
    drives_.WriteFile("C:\\OLD\\OLD.DAT", "old data");
    WriteDistribution("D:", BookIni("CDROM"));

    // The key is a piece of the box's text and the value is the button to press.
    EXPECT_EQ(Run(std::string("[MessageBox]\nA single directory version=") +
                      (accept ? "OK" : "Cancel") + "\n",
                  "D:\\SETUP.EXE"),
              0);
    ASSERT_FALSE(Session().MessageBoxes().empty());
    const auto& first = Session().MessageBoxes().front();
    EXPECT_EQ(first.text,
              "A single directory version of Book has been found in C:\\OLD.\n\nMost files in "
              "this directory will be deleted and/or replaced should you choose \"OK\" to "
              "continue.");
    EXPECT_EQ(first.style, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
    EXPECT_EQ(Session().LastDialog(101), nullptr) << "the directory is not asked for";
    if (accept) {
      EXPECT_TRUE(Completed());
      EXPECT_FALSE(drives_.HostExists("C:\\OLD\\OLD.DAT"));
      EXPECT_FALSE(drives_.HostExists("C:\\OLD\\QDEX.IXA"));
      // The question speaks of "most files": the old data and the index go, but the user's text
      // has to survive, so the directory must not simply be emptied.
      EXPECT_EQ(drives_.ReadFile("C:\\OLD\\MINE.TXT"), "my text");
      EXPECT_EQ(drives_.ReadFile("C:\\OLD\\BOOK.EXE"), "the viewer program");
    } else {
      EXPECT_TRUE(Terminated());
      EXPECT_EQ(MessageTexts().back(), kTerminated);
      // Two boxes, the question and the termination text: Cancel ends the run without asking
      // anything further.
      EXPECT_EQ(MessageTexts().size(), 2u);
      EXPECT_EQ(drives_.ReadFile("C:\\OLD\\OLD.DAT"), "old data") << "nothing touched";
    }
  }
}

// With the type set to database, the run adopts the directory of the installed viewer, puts the
// data beneath it and skips the Program Manager stage.
TEST_F(SequenceTest, DatabaseOnlyTitle) {
  drives_.AddDrive('D', dos::DriveKind::cdrom);
  drives_.WriteFile("C:\\VIEWER\\BOOK.EXE", "installed program", kLaterStamp);
  SetupIni ini = BookIni("CDROM");
  ini.Set("SETUP", "type", "database");
  WriteDistribution("D:", ini);

  EXPECT_EQ(Run("[MessageBox]\nalready exists.=Yes\n", "D:\\SETUP.EXE"), 0);
  EXPECT_TRUE(Completed());
  const auto* dialog = Session().LastDialog(101);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ShownControl(1000)->text,
            "An earlier Book was found here.\n\nSetup will update it.");
  EXPECT_EQ(drives_.ReadFile("C:\\VIEWER\\BOOK.EXE"), "installed program");
  EXPECT_TRUE(drives_.HostExists("C:\\VIEWER\\DB\\BOOK.DBF"));
  EXPECT_TRUE(ProgmanCommands().empty()) << "no Program Manager stage for a database";
  // Data was copied even though the program was kept, so the final text is the installed one and
  // not kNothingUpdated.
  EXPECT_EQ(MessageTexts().back(), kInstalled);
}

TEST_F(SequenceTest, ExcludeFileSendsTheUserElsewhere) {
  drives_.AddDrive('D', dos::DriveKind::cdrom);
  drives_.WriteFile("C:\\BOOK\\ATLAS.EXE", "another title");
  SetupIni ini = BookIni("CDROM");
  ini.Set("SETUP", "exclude file 1", "ATLAS.EXE");
  WriteDistribution("D:", ini);

  // The first dialog is accepted as suggested, with C:\BOOK, where ATLAS.EXE lies. "#2" addresses
  // the second showing, which is given C:\BOOK2; LastDialog then returns that second one with its
  // changed text.
  EXPECT_EQ(Run("[Dialog 101]\nPress=1\n[Dialog 101 #2]\n1001=C:\\BOOK2\n", "D:\\SETUP.EXE"), 0);
  const auto* dialog = Session().LastDialog(101);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ShownControl(1000)->text,
            "This directory holds another title.\n\nChoose another directory.");
  EXPECT_TRUE(drives_.HostExists("C:\\book2\\BOOK.EXE"));
  EXPECT_FALSE(drives_.HostExists("C:\\BOOK\\BOOK.EXE"));
}

TEST_F(SequenceTest, CategoryFileWhereverItBelongs) {
  // ART.TXT is targeted at the category ART. A CAT file that lists only HISTORY therefore brings
  // up the question about ART, while a file that is missing or cut to 35 bytes brings up the
  // warning and no question. In the update row the installed file lists ART and the shipped one
  // does not, so the question stays away only if the installed one was read.
  const struct {
    const char* what;
    const char* setupDir;
    const char* program;
    bool update;        // an earlier installation in C:\OLD with its own CAT file
    const char* catAt;  // where the distribution's CAT file is put ("" for none)
    std::string catBytes;
    bool categoryQuestion;  // the transfer asks about ART: the categories were read
    bool catWarning;
  } cases[] = {
      {"floppy root", "A:", "A:\\SETUP.EXE", false, "A:\\BOOK.CAT", CatBytes({"HISTORY"}), true,
       false},
      {"directory", "F:\\DIST", "F:\\DIST\\SETUP.EXE", false, "F:\\DIST\\BOOK.CAT",
       CatBytes({"HISTORY"}), true, false},
      {"no CAT file", "F:\\DIST", "F:\\DIST\\SETUP.EXE", false, "", "", false, true},
      {"short CAT file", "F:\\DIST", "F:\\DIST\\SETUP.EXE", false, "F:\\DIST\\BOOK.CAT",
       CatBytes({"HISTORY", "LAW", "MUSIC", "ART", "SPORT"}).substr(0, 35), false, true},
      {"update reads the installed one", "A:", "A:\\SETUP.EXE", true, "A:\\BOOK.CAT",
       CatBytes({"HISTORY"}), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDrives();
    // Drive F: is never searched, so the distribution's own program is not taken for an
    // earlier installation.
    drives_.AddDrive('A', dos::DriveKind::removable);
    drives_.AddDrive('F');
    // setupDir is a plain char pointer, so one side is made a std::string to compare the
    // characters and not the addresses.
    SetupIni ini = BookIni(c.setupDir == std::string("A:") ? "DISK" : "CDROM");
    ini.Set("QVBOOK", "CAT file name", "BOOK.CAT")
        .Set("FILES", "file3", "ART.TXT")
        .Set("FILES", "target3", "ART");
    WriteDistribution(c.setupDir, ini);
    drives_.WriteFile(std::string(c.setupDir) + "\\ART.TXT", "art");
    // The ini names BOOK.CAT in each row, also in the one that puts no file there, which is how
    // the warning arises.
    if (*c.catAt) drives_.WriteFile(c.catAt, c.catBytes);
    if (c.update) {
      drives_.WriteFile("C:\\OLD\\BOOK.EXE", "old program", kEarlierStamp);
      drives_.WriteFile("C:\\OLD\\BOOK.CAT", CatBytes({"ART"}));
    }
    EXPECT_EQ(Run("", c.program), 0);
    EXPECT_EQ(CountMessages(kCategoryQuestion), c.categoryQuestion ? 1u : 0u);
    EXPECT_EQ(CountMessages(kCatWarning), c.catWarning ? 1u : 0u);
    EXPECT_TRUE(Completed());
  }
}

TEST_F(SequenceTest, ShortCategoryFileWarningCanEndTheRun) {
  drives_.AddDrive('F');
  SetupIni ini = BookIni("CDROM");
  ini.Set("QVBOOK", "CAT file name", "BOOK.CAT");
  WriteDistribution("F:\\DIST", ini);
  // The file is present but ends after at most 20 bytes, so opening it works and reading it fails.
  // The short file in the table above goes on after the warning; here the script presses Cancel.
  drives_.WriteFile("F:\\DIST\\BOOK.CAT", CatBytes({"HISTORY", "LAW"}).substr(0, 20));
  EXPECT_EQ(
      Run("[MessageBox]\nCould not access a required CAT file.=Cancel\n", "F:\\DIST\\SETUP.EXE"),
      0);
  EXPECT_TRUE(Terminated());
  const auto texts = MessageTexts();
  ASSERT_GE(texts.size(), 2u);
  // The warning comes directly before the termination text. MessageTexts and MessageBoxes run in
  // step, so the same index gives the style of that box.
  EXPECT_EQ(texts[texts.size() - 2], kCatWarning);
  EXPECT_EQ(Session().MessageBoxes()[texts.size() - 2].style,
            win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
  EXPECT_EQ(texts.back(), kTerminated);
  // The CAT file is read before the program is copied, so a Cancel at the warning leaves no
  // BOOK.EXE behind.
  EXPECT_FALSE(drives_.HostExists("C:\\book\\BOOK.EXE"));
}

TEST_F(SequenceTest, CdromTitleReadsItsDatabaseFromTheDisc) {
  drives_.AddDrive('D', dos::DriveKind::cdrom);
  SetupIni ini = BookIni("CDROM");
  // Taking out the second file and its target leaves no database to copy. The run still makes the
  // DB directory, and points both QDEX.DB and startup.cfg at the one on the disc.
  ini.Remove("FILES", "file2").Remove("FILES", "target2");
  WriteDistribution("D:", ini);

  EXPECT_EQ(Run("", "D:\\SETUP.EXE"), 0);
  EXPECT_TRUE(Completed());
  EXPECT_TRUE(drives_.HostExists("C:\\book\\DB")) << "made under the installation";
  EXPECT_EQ(drives_.ReadFile("C:\\book\\QDEX.DB"), "D:\\DB The Book\r\n");
  EXPECT_EQ(drives_.ReadFile("C:\\book\\startup.cfg"), "D:\\DB\r\n");
}

TEST_F(SequenceTest, FinalTextWhenNothingWasUpdated) {
  drives_.AddDrive('D', dos::DriveKind::cdrom);
  // Both shipped files find a later copy in place, so neither is transferred and kNothingUpdated
  // is the only box. One copied file is enough for the other text, as the database-only test
  // shows.
  drives_.WriteFile("C:\\OLD\\BOOK.EXE", "newer program", kLaterStamp);
  drives_.WriteFile("C:\\OLD\\BOOK.DBF", "newer database", kLaterStamp);
  WriteDistribution("D:", BookIni("CDROM"));

  // The final question is asked even when nothing was updated. The No given here is what keeps the
  // program from being launched, so no WinExec line may appear.
  EXPECT_EQ(Run("[MessageBox]\nWould you like to run Book now?=No\n", "D:\\SETUP.EXE"), 0);
  EXPECT_TRUE(Completed());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{kNothingUpdated});
  EXPECT_TRUE(ProgmanCommands().empty());
  EXPECT_FALSE(Session().Contains("WinExec:"));
  EXPECT_EQ(drives_.ReadFile("C:\\OLD\\BOOK.EXE"), "newer program");
}

TEST_F(SequenceTest, ProgramMissingAtTheStart) {
  drives_.AddDrive('D', dos::DriveKind::cdrom);
  SetupIni ini = BookIni("CDROM");
  // The first file entry now delivers the database in place of the program, so BOOK.EXE is not
  // there when setup comes to launch it.
  ini.Set("FILES", "file1", "BOOK.DBF").Set("FILES", "target1", "$DATABASE$");
  ini.Remove("FILES", "file2").Remove("FILES", "target2");
  WriteDistribution("D:", ini);

  EXPECT_EQ(Run("", "D:\\SETUP.EXE"), 0);
  EXPECT_TRUE(Completed()) << "the installation itself went through";
  const auto& last = Session().MessageBoxes().back();
  EXPECT_EQ(last.text,
            "Unable to launch c:\\book\\BOOK.EXE.\n\nThe application has been properly "
            "installed and can be started from Program Manager.");
  // A failed launch does not count as a failed installation: the box carries the information icon,
  // and the termination text must not appear in the run.
  EXPECT_EQ(last.style, win::MB_OK | win::MB_ICONINFORMATION);
  EXPECT_EQ(CountMessages("Setup has been terminated."), 0u);
  EXPECT_FALSE(Session().Contains("WinExec:"));
}

TEST_F(SequenceTest, WordProcessorStageSeesWhatTheSearchLeft) {
  // Lays out a word processor, an earlier Book and an ini with the profile names. Each case starts
  // from fresh drives and needs all of this again, hence the lambda.
  const auto write = [this] {
    drives_.AddDrive('D', dos::DriveKind::cdrom);
    drives_.WriteFile("C:\\APPS\\WINWORD.EXE", "word");
    drives_.WriteFile("C:\\OLD\\BOOK.EXE", "old program", kEarlierStamp);
    SetupIni ini = BookIni("CDROM");
    ini.Set("QVBOOK", "INI file name", "BOOK.INI")
        .Set("QVBOOK", "WP name group", "Names")
        .Set("QVBOOK", "WP name item", "Name")
        .Set("QVBOOK", "WP path group", "Paths")
        .Set("QVBOOK", "WP path item", "Path")
        .Set("QVBOOK", "WP default group", "Default")
        .Set("QVBOOK", "WP default item", "WP");
    WriteDistribution("D:", ini);
  };
  // Reads one item of the Paths group from BOOK.INI in the Windows directory. The default text
  // tells an item that was not written from one that is present but empty.
  const auto entry = [](const std::string& key) {
    std::string value;
    win::GetPrivateProfileString("Paths", key, "<absent>", value, 256,
                                 win::GetWindowsDirectory() + "\\BOOK.INI");
    return value;
  };

  // Installed over the earlier version, its entry is dropped with the directory's others;
  // installed elsewhere, it goes on with the word processors.
  const struct {
    const char* answers;
    const char* secondPath;
  } cases[] = {
      {"", "<absent>"},
      {"[Dialog 101]\n1001=C:\\NEW\n", "C:\\OLD\\BOOK.EXE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    FreshDrives();
    write();
    EXPECT_EQ(Run(c.answers, "D:\\SETUP.EXE"), 0);
    EXPECT_TRUE(Completed());
    EXPECT_NE(Session().LastDialog(102), nullptr);
    EXPECT_EQ(entry("Path 1"), "C:\\APPS\\WINWORD.EXE");
    // The empty script accepts C:\OLD, the place of the earlier version, so only Path 1 is left.
    // With C:\NEW the old BOOK.EXE remains and takes Path 2.
    EXPECT_EQ(entry("Path 2"), c.secondPath);
  }

  // Once the profile file is there, the stage does not run again.
  EXPECT_EQ(Run("", "D:\\SETUP.EXE"), 0);
  EXPECT_TRUE(Completed());
  // No FreshDrives came before this run, so BOOK.INI from the last case is still there. The
  // session is that of the latest run, so dialog 102 from the earlier cases does not count here.
  EXPECT_EQ(Session().LastDialog(102), nullptr);
}

TEST_F(SequenceTest, OtherProgramsReceiveTheDatabaseListUnlessSingleDirectory) {
  drives_.AddDrive('D', dos::DriveKind::cdrom);
  drives_.WriteFile("C:\\ATLAS\\ATLAS.EXE", "other title");
  drives_.WriteFile("C:\\ATLAS\\QDEX.DB", "C:\\ATLAS\\MAPS The Atlas\r\n");
  drives_.WriteFile("C:\\ALMANAC\\ALMANAC.EXE", "other title, old layout");
  // QDEX.IXA marks the single-directory layout. No QDEX.DB may appear beside it, although its
  // program is named as "other exe #2".
  drives_.WriteFile("C:\\ALMANAC\\QDEX.IXA", "index");
  SetupIni ini = BookIni("CDROM");
  ini.Set("SETUP", "other exe #1", "ATLAS.EXE").Set("SETUP", "other exe #2", "ALMANAC.EXE");
  WriteDistribution("D:", ini);

  EXPECT_EQ(Run("", "D:\\SETUP.EXE"), 0);
  EXPECT_TRUE(Completed());
  // The new list starts from the other program's and goes back to it.
  const std::string list = "C:\\ATLAS\\MAPS The Atlas\r\nD:\\DB The Book\r\n";
  // The Atlas entry comes first and the line for Book is appended, and both programs end up with
  // the same two lines.
  EXPECT_EQ(drives_.ReadFile("C:\\book\\QDEX.DB"), list);
  EXPECT_EQ(drives_.ReadFile("C:\\ATLAS\\QDEX.DB"), list);
  EXPECT_FALSE(drives_.HostExists("C:\\ALMANAC\\QDEX.DB"));
}

// Every stop shows what stopped it, then the termination text, and ends the program.
TEST_F(SequenceTest, EveryStopEndsWithTheTerminationText) {
  // Each arrange function changes the drives or the ini of an otherwise working distribution, so a
  // row has a single cause for its stop. Rows that put something beneath C:\BOOK make that
  // directory exist, which brings up the "already exists." question and needs the Yes in their
  // script.
  const struct {
    const char* what;
    std::function<void(support::ScratchDrives&, SetupIni&)> arrange;
    const char* answers;
    std::string shownFirst;  // "" when the stage shows nothing of its own
  } cases[] = {
      {"configuration",
       [](support::ScratchDrives&, SetupIni& ini) { ini.Remove("SETUP", "media"); }, "", ""},
      {"font missing, Cancel", [](support::ScratchDrives&, SetupIni&) { SetFacesPresent(false); },
       "[MessageBox]\nA required font=Cancel\n",
       "A required font is unavailable. Your Title(s) may not view with the proper fonts."},
      {"directory dialog cancelled", [](support::ScratchDrives&, SetupIni&) {},
       "[Dialog 101]\nPress=2\n", ""},
      {"database directory cannot be made",
       [](support::ScratchDrives& d, SetupIni& ini) {
         // A file holds the name DB, so DB\DATA cannot be made beneath it. The last row does the
         // reverse: a directory named QDEX.DB stands where the list would be written.
         d.WriteFile("C:\\BOOK\\DB", "a file where the directory would go");
         ini.Set("DIRECTORIES", "DATABASE #1", "DB\\DATA");
       },
       "[MessageBox]\nalready exists.=Yes\n",
       "Unable to create the directory \"c:\\book\\DB\\DATA\"."},
      {"too little space",
       [](support::ScratchDrives& d, SetupIni& ini) {
         // Leaves C: with 4000 bytes free, 1000 short of the requirement set next.
         d.AddDrive('C', dos::DriveKind::fixed, 4000);
         ini.Set("SETUP", "Required Space", "5000");
       },
       "", "There is not enough disk space available to install Book."},
      {"transfer cancelled", [](support::ScratchDrives&, SetupIni&) {},
       "[Dialog 110]\nCancelAfter=1\n", ""},
      {"database list cannot be written",
       [](support::ScratchDrives& d, SetupIni&) { d.MakeDir("C:\\BOOK\\QDEX.DB"); },
       "[MessageBox]\nalready exists.=Yes\n",
       "Setup was unable to modify all the QDEX.DB files and/or unnable to create STARTUP.CFG."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDrives();
    // The font row switches the faces off, and that setting would carry over into the rows after
    // it. The reset has to come before arrange, or the font row would lose its own setting.
    SetFacesPresent(true);
    drives_.AddDrive('D', dos::DriveKind::cdrom);
    SetupIni ini = BookIni("CDROM");
    // Runs before WriteDistribution, because it may edit the ini that goes into the distribution.
    c.arrange(drives_, ini);
    WriteDistribution("D:", ini);
    EXPECT_EQ(Run(c.answers, "D:\\SETUP.EXE"), 0);
    EXPECT_TRUE(Terminated());
    const auto texts = MessageTexts();
    ASSERT_FALSE(texts.empty());
    // When the configuration fails there is no application name to show, so the second sentence
    // begins with a blank where the name would stand.
    EXPECT_EQ(texts.back(), c.what == std::string("configuration")
                                ? std::string("Setup has been terminated.\n\n was not fully "
                                              "installed.")
                                : std::string(kTerminated));
    EXPECT_EQ(Session().MessageBoxes().back().style, win::MB_OK | win::MB_ICONEXCLAMATION);
    // The stage's own text is the second to last box, just before the termination text. It is
    // compared as a prefix because a stage may add more, such as the figures of the space check.
    if (!c.shownFirst.empty()) {
      ASSERT_GE(texts.size(), 2u);
      EXPECT_EQ(texts[texts.size() - 2].substr(0, c.shownFirst.size()), c.shownFirst);
    }
    EXPECT_FALSE(Session().Contains("Would you like to run Book now?"));
  }
}

}  // namespace

namespace {

// Two titles in one directory: the marker of the one that stopped after its transfer is its
// own, and the other title's run neither takes it for its own nor clears it.
TEST_F(SequenceTest, AnotherTitlesRunLeavesTheUnfinishedMarker) {
  drives_.AddDrive('D', dos::DriveKind::cdrom);
  drives_.AddDrive('E', dos::DriveKind::cdrom);
  // Gives both titles the program directory TITLES, so that they meet in C:\TITLES, but separate
  // names and groups, so that their markers and commands can be told apart.
  const auto title = [](const std::string& name, const std::string& group) {
    SetupIni ini = BookIni("CDROM");
    ini.Set("SETUP", "Application Name", name)
        .Set("SETUP", "Group Name", group)
        .Set("DIRECTORIES", "EXE", "TITLES");
    return ini;
  };
  for (const auto& [setupDir, ini] :
       {std::pair{"D:", title("Atlas", "Atlases")}, std::pair{"E:", title("Books", "Library")}}) {
    WriteDistribution(setupDir, ini);
    // Released before their files: installed files count as current.
    drives_.WriteFile(std::string(setupDir) + "\\exe.dat", "", kEarlierStamp);
    drives_.WriteFile(std::string(setupDir) + "\\title.dat", "", kEarlierStamp);
  }
  const char answers[] = "[MessageBox]\nalready exists.=Yes\nWould you like to run=No\n";

  // Atlas stops after its transfer: the database list cannot be written.
  drives_.WriteFile("C:\\TITLES\\QDEX.DB", "", std::nullopt, dos::ATTR_READONLY);
  Run(answers, "D:\\SETUP.EXE");
  ASSERT_TRUE(Terminated());
  ASSERT_TRUE(setup::InstallMarkerNames("C:\\TITLES", "Atlas"));
  // Removes the cause of the first stop; perm_options::add leaves the other permission bits as
  // they are. Without this the run of the second title would stop at the same list.
  std::filesystem::permissions(drives_.Host("C:\\TITLES\\QDEX.DB"),
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);

  Run(answers, "E:\\SETUP.EXE");
  ASSERT_TRUE(Completed());
  // The check goes by title and not by the mere presence of a marker: after the completed run of
  // Books the directory still has the one for Atlas and none for Books.
  EXPECT_TRUE(setup::InstallMarkerNames("C:\\TITLES", "Atlas"));
  EXPECT_FALSE(setup::InstallMarkerNames("C:\\TITLES", "Books"));

  // Atlas again: every group is redone, its group made, and the marker gone.
  Run(answers, "D:\\SETUP.EXE");
  ASSERT_TRUE(Completed());
  // The files from the first run count as current, so without the marker nothing would be copied
  // and the final text would be the one about a more recent version. The installed text shows that
  // the marker made setup redo the groups.
  EXPECT_EQ(CountMessages("Atlas has been successfully installed."), 1u);
  const std::vector<std::string> commands = ProgmanCommands();
  // Only the group name matters here, so it is enough that one of the commands contains it.
  EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
    return c.find("Atlases") != std::string::npos;
  }));
  EXPECT_FALSE(setup::InstallMarkerNames("C:\\TITLES", "Atlas"));
  EXPECT_FALSE(drives_.HostExists("C:\\TITLES\\SETUP.$$$"));
}

// Names of the kind setup gives its work files and its marker: a title that ships them gets
// them, and a user's own files of such names in the installation directory stay as they were.
TEST_F(SequenceTest, WorkNamesAndTheMarkerNeverMeetTheTitlesOrTheUsersFiles) {
  // VIEWER.$EX and README.$TX are the kind of name a work file for VIEWER.EXE or README.TXT would
  // get. In the first row VIEWER.$EX is installed before VIEWER.EXE, so a work file reusing that
  // name would overwrite a shipped file already in place. In the second row the user's two files
  // have to survive both the copying of README.TXT and the marker.
  struct Row {
    const char* what;
    std::vector<std::string> shipped;                        // to $EXE$, in this order
    std::vector<std::pair<std::string, std::string>> users;  // already in C:\BOOK
  };
  const Row rows[] = {
      {"the title ships them", {"VIEWER.$EX", "VIEWER.EXE", "SETUP.$$$"}, {}},
      {"the user has them",
       {"README.TXT"},
       {{"README.$TX", "my notes"}, {"SETUP.$$$", "my own setup notes"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreshDrives();
    drives_.AddDrive('D', dos::DriveKind::cdrom);
    SetupIni ini = BookIni("CDROM");
    for (size_t i = 0; i < row.shipped.size(); ++i) {
      // BookIni already uses file1 and file2, so the shipped names are numbered from 3: the three
      // of the first row become file3 to file5.
      const std::string n = std::to_string(3 + i);
      ini.Set("FILES", "file" + n, row.shipped[i]).Set("FILES", "target" + n, "$EXE$");
      drives_.WriteFile("D:\\" + row.shipped[i], "shipped " + row.shipped[i], kEarlierStamp);
    }
    WriteDistribution("D:", ini);
    // The directory exists in both rows, also where the user has no files, so the same "already
    // exists." answer serves both.
    drives_.MakeDir("C:\\BOOK");
    for (const auto& [name, bytes] : row.users) drives_.WriteFile("C:\\BOOK\\" + name, bytes);

    Run("[MessageBox]\nalready exists.=Yes\nWould you like to run=No\n", "D:\\SETUP.EXE");
    ASSERT_TRUE(Completed());
    for (const std::string& name : row.shipped)
      EXPECT_EQ(drives_.ReadFile("C:\\BOOK\\" + name), "shipped " + name);
    for (const auto& [name, bytes] : row.users)
      EXPECT_EQ(drives_.ReadFile("C:\\BOOK\\" + name), bytes);
    // A file named SETUP.$$$ is left in both rows, one shipped and one the user's. Neither may be
    // taken for a marker of Book.
    EXPECT_FALSE(setup::InstallMarkerNames("C:\\BOOK", "Book"));
    // Lists the host directory itself, to catch a work file or marker left under any other name.
    // Only regular files count, which leaves out subdirectories, and both lists are sorted because
    // directory_iterator promises no order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drives_.Host("C:\\BOOK")))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // What a run leaves directly in the directory whatever the row: the program, the database list
    // and startup.cfg.
    std::vector<std::string> expected = {"BOOK.EXE", "QDEX.DB", "startup.cfg"};
    for (const std::string& name : row.shipped) expected.push_back(name);
    for (const auto& user : row.users) expected.push_back(user.first);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

}  // namespace

// The SETUP.INI loader over a scratch drive, with message boxes answered headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "setup/config/setup_config.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace {

using setup::GetSetupStrings;
using setup::LoadSetupConfig;
using setup::SetupConfig;

// One key of a SETUP.INI under construction.
struct Entry {
  // Render, Without and With compare section and key by exact case, although the loader itself
  // accepts other spellings, as the minimal file shows. Two spellings of one section would
  // therefore be rendered as two sections.
  std::string section;
  std::string key;
  // Written as it stands after the "=". An empty value makes a key that is present without
  // content, which several tests tell apart from a key left out.
  std::string value;
};

// A complete, valid file; cases remove or change single keys.
std::vector<Entry> CompleteFile() {
  // Several values are in lower case so that the tests can see which ones the loader raises to
  // capitals. The two exclude texts are given although no exclude file is listed: they show that
  // the loader leaves them unread, and a case can add an exclude file without having to supply
  // them.
  return {
      {"SETUP", "EXE files size", "1200000"},
      {"SETUP", "EXE GLUE files size", "0"},
      {"SETUP", "EXE Z files size", "300000"},
      {"SETUP", "DB files size", "4000000"},
      {"SETUP", "DB GLUE files size", "1500000"},
      {"SETUP", "DB Z files size", "2500000"},
      {"SETUP", "type", "full"},
      {"SETUP", "media", "cdrom"},
      {"SETUP", "executable name", "book.exe"},
      {"SETUP", "title file", "BOOK.TTL"},
      {"SETUP", "Application Name", "Reference Library"},
      {"SETUP", "Icon Name #1", "Library"},
      {"SETUP", "Group Name", "Reference Titles"},
      {"SETUP", "Group File Name", "REFTITLE.GRP"},
      {"SETUP", "Help File", "BOOK.HLP"},
      {"SETUP", "License Id", "42"},
      {"QVBOOK", "CAT file name", "BOOK.CAT"},
      {"QVBOOK", "DB description #1", "The Library Database"},
      {"QVBOOK", "INI file name", "BOOK.INI"},
      {"QVBOOK", "WP name group", "Word Processors"},
      {"QVBOOK", "WP name item", "Name"},
      {"QVBOOK", "WP path group", "Paths"},
      {"QVBOOK", "WP path item", "Path"},
      {"QVBOOK", "WP default group", "Default"},
      {"QVBOOK", "WP default item", "WP"},
      {"QVBOOK", "WP count group", "Count"},
      {"QVBOOK", "WP count item", "Number"},
      {"DIRECTORIES", "EXE", "library"},
      {"DIRECTORIES", "DATABASE #1", "data"},
      {"OPTIONS", "Display Files", "YES"},
      {"OPTIONS", "delete used files", "YES"},
      {"OPTIONS", "ReadMe", "yes"},
      {"OPTIONS", "ReadMe Filename", "README.TXT"},
      {"OPTIONS", "ReadMe Icon", "README.ICO"},
      {"OPTIONS", "Find all EXE's", "No"},
      {"OPTIONS", "/D", "1"},
      {"TEXT", "Exe Dir", "Setup will install the library into this directory."},
      {"TEXT", "Exe Dir2", "Type another directory to change it."},
      {"TEXT", "Exe Old Dir", "An earlier version was found here."},
      {"TEXT", "Exe Old Dir2", "It will be updated."},
      {"TEXT", "Exe Db Dir", "The database goes here."},
      {"TEXT", "Exe Db Dir2", "Choose its directory."},
      {"TEXT", "Exe Exclude Dir", "Some files are left out."},
      {"TEXT", "Exe Exclude Dir2", "They stay where they are."},
  };
}

// Sections in order of first appearance, CR LF line ends as the distributions have them.
std::string Render(const std::vector<Entry>& entries) {
  // Collecting the names first gathers all entries of a section under one header. An entry that
  // With appended at the end thus still lands in its own section, behind the keys already there,
  // and no second header of the same name is written.
  std::vector<std::string> sections;
  for (const Entry& e : entries)
    if (std::find(sections.begin(), sections.end(), e.section) == sections.end())
      sections.push_back(e.section);
  std::string text;
  for (const std::string& section : sections) {
    text += "[" + section + "]\r\n";
    for (const Entry& e : entries)
      if (e.section == section) text += e.key + "=" + e.value + "\r\n";
    text += "\r\n";
  }
  return text;
}

// Removes by key alone, whatever the section, which is enough because no key of CompleteFile
// occurs in two sections. The case must match exactly: a misspelt key removes nothing and the case
// would then test the complete file. The list is taken by value, so the caller's copy stays whole.
std::vector<Entry> Without(std::vector<Entry> entries, const std::vector<std::string>& keys) {
  std::erase_if(entries, [&](const Entry& e) {
    return std::find(keys.begin(), keys.end(), e.key) != keys.end();
  });
  return entries;
}

// A change whose section and key are already in the list replaces the value in place; otherwise it
// is appended. Matching is by exact case, so "Media" would be added beside "media" instead of
// replacing it. That is why the changes below spell their keys as CompleteFile does.
std::vector<Entry> With(std::vector<Entry> entries, const std::vector<Entry>& changes) {
  for (const Entry& change : changes) {
    bool replaced = false;
    for (Entry& e : entries)
      if (e.section == change.section && e.key == change.key) {
        e.value = change.value;
        replaced = true;
      }
    // An appended entry is part of the list for the changes that follow, so a new key given twice
    // ends up there once, with its last value.
    if (!replaced) entries.push_back(change);
  }
  return entries;
}

// Each test gets its own drives, session and config record, but the strings behind GetSetupStrings
// live outside the fixture. What one load leaves there is still present when the next begins, so
// the loader has to clear them itself.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    // This name is the caption expected on the loader's message boxes.
    win::SetAppName("tinstall");
  }

  // Loads from C:\DIST; the messages shown are in session_.
  int Load(const std::vector<Entry>& entries, const std::string& setupDir = "C:\\DIST") {
    // The file goes to C:\DIST whatever setupDir says, so a caller may vary the spelling of that
    // directory but not the place.
    drives_.WriteFile("C:\\DIST\\SETUP.INI", Render(entries));
    // A new record for each load keeps a value from an earlier load in the same test from
    // satisfying an expectation. The session is not reset here, so message boxes add up over the
    // loads of a test.
    config_ = SetupConfig{};
    config_.setupDir = setupDir;
    // The result is 1 for a completed load and 0 for one that stopped at a fault.
    return LoadSetupConfig(config_);
  }

  // Members are built in the order of declaration and destroyed in reverse, so the drives are
  // there before the session and outlast it.
  support::ScratchDrives drives_;
  support::HeadlessSession session_;
  SetupConfig config_;
};

// The expected values also show which ones are raised to capitals: type, media, program name and
// the two directories are, while descriptions, names and texts stay as written.
TEST_F(LoaderTest, CompleteFileFillsBothRecords) {
  ASSERT_EQ(Load(CompleteFile()), 1);
  EXPECT_TRUE(session_.MessageBoxes().empty());

  // The loader joins the directory with a lower-case name, yet the file was written as SETUP.INI,
  // so it must be found whatever the case.
  EXPECT_EQ(config_.iniPath, "C:\\DIST\\setup.ini");
  EXPECT_EQ(config_.exeFilesSize, 1200000);
  EXPECT_EQ(config_.exeGlueFilesSize, 0);
  EXPECT_EQ(config_.exeZFilesSize, 300000);
  EXPECT_EQ(config_.dbFilesSize, 4000000);
  EXPECT_EQ(config_.dbGlueFilesSize, 1500000);
  EXPECT_EQ(config_.dbZFilesSize, 2500000);
  EXPECT_EQ(config_.installType, "FULL");
  EXPECT_EQ(config_.media, "CDROM");
  EXPECT_EQ(config_.exeName, "BOOK.EXE");
  EXPECT_EQ(config_.oldExeName, "BOOK.EXE");  // absent: a copy of the program name
  EXPECT_TRUE(config_.otherExes.empty());
  EXPECT_TRUE(config_.excludeFiles.empty());
  EXPECT_EQ(config_.titleFile, "BOOK.TTL");
  EXPECT_EQ(config_.helpFile, "BOOK.HLP");
  // This comes from the key "License Id", not from a key with a name like the field's.
  EXPECT_EQ(config_.helpContextId, 42);
  EXPECT_EQ(config_.catFileName, "BOOK.CAT");
  EXPECT_EQ(config_.databaseDescription, "The Library Database");
  // Taken from "EXE" under [DIRECTORIES]; databaseDirName below comes from "DATABASE #1" in the
  // same section.
  EXPECT_EQ(config_.defaultDirName, "LIBRARY");
  EXPECT_EQ(config_.databaseDirName, "DATA");
  EXPECT_EQ(config_.displayFiles, 1);
  EXPECT_EQ(config_.deleteUsedFiles, 0);  // never on a CD-ROM
  EXPECT_EQ(config_.showReadMe, 1);
  EXPECT_EQ(config_.readMeFile, "README.TXT");
  EXPECT_EQ(config_.readMeIcon, "README.ICO");
  EXPECT_EQ(config_.findAllExes, 0);
  // Set by the option whose key is "/D".
  EXPECT_EQ(config_.passDatabasePath, 1);
  EXPECT_EQ(config_.transferStatus, 0);

  const setup::SetupStrings& s = GetSetupStrings();
  EXPECT_EQ(s.applicationName, "Reference Library");
  EXPECT_EQ(s.iconName, "Library");
  EXPECT_EQ(s.groupName, "Reference Titles");
  EXPECT_EQ(s.groupFileName, "REFTITLE.GRP");
  // The file named by "INI file name" under [QVBOOK]. It decides whether the WP keys are required,
  // as the fault cases show.
  EXPECT_EQ(s.wpIniFileName, "BOOK.INI");
  EXPECT_EQ(s.wpNameGroup, "Word Processors");
  EXPECT_EQ(s.wpNameItem, "Name");
  EXPECT_EQ(s.wpPathGroup, "Paths");
  EXPECT_EQ(s.wpPathItem, "Path");
  EXPECT_EQ(s.wpDefaultGroup, "Default");
  EXPECT_EQ(s.wpDefaultItem, "WP");
  EXPECT_EQ(s.wpCountGroup, "Count");
  EXPECT_EQ(s.wpCountItem, "Number");
  EXPECT_EQ(s.exeDirText, "Setup will install the library into this directory.");
  EXPECT_EQ(s.exeOldDir2Text, "It will be updated.");
  EXPECT_EQ(s.exeDbDir2Text, "Choose its directory.");
  // Not read without exclude files.
  EXPECT_EQ(s.exeExcludeDirText, "");
  EXPECT_EQ(s.exeExcludeDir2Text, "");
}

// Holds just the keys whose absence would stop the load, and spells sections and keys in another
// case than CompleteFile, so that it also shows that both are matched without regard to case.
TEST_F(LoaderTest, MinimalFileUsesDefaults) {
  const std::vector<Entry> minimal = {
      {"Setup", "MEDIA", "disk"},
      {"Setup", "Executable Name", "BOOK.EXE"},
      {"Setup", "application name", "Book"},
      {"Setup", "icon name #1", "Book"},
      {"Setup", "group name", "Books"},
      {"Setup", "group file name", "BOOKS.GRP"},
      {"text", "exe dir", "a"},
      {"text", "exe dir2", "b"},
      {"text", "exe old dir", "c"},
      {"text", "exe old dir2", "d"},
      {"text", "exe db dir", "e"},
      {"text", "exe db dir2", "f"},
  };
  // The directory ends in a backslash here, and the path expected next shows that no second one is
  // added.
  ASSERT_EQ(Load(minimal, "C:\\DIST\\"), 1);
  EXPECT_EQ(config_.iniPath, "C:\\DIST\\setup.ini");
  EXPECT_EQ(config_.exeFilesSize, 0);
  // FULL is the default for a missing type, and HOME below is the default for a missing program
  // directory.
  EXPECT_EQ(config_.installType, "FULL");
  EXPECT_EQ(config_.media, "DISK");
  EXPECT_EQ(config_.titleFile, "");
  EXPECT_EQ(config_.helpFile, "");
  EXPECT_EQ(config_.helpContextId, 0);
  EXPECT_EQ(config_.catFileName, "");
  EXPECT_EQ(config_.databaseDescription, "");
  EXPECT_EQ(config_.defaultDirName, "HOME");
  EXPECT_EQ(config_.databaseDirName, "");
  // The one flag here that defaults to 1: a missing "Display Files" means yes, while an empty one
  // means no, as FlagsAndCase shows.
  EXPECT_EQ(config_.displayFiles, 1);
  // The media is DISK, so this 0 comes from the missing key and not from the CD-ROM rule.
  EXPECT_EQ(config_.deleteUsedFiles, 0);
  EXPECT_EQ(config_.showReadMe, 0);
  EXPECT_EQ(config_.readMeFile, "");
  EXPECT_EQ(config_.findAllExes, 0);
  EXPECT_EQ(config_.passDatabasePath, 0);
  EXPECT_EQ(GetSetupStrings().wpIniFileName, "");
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// Each fault stops the load; some show their own message, the rest leave it to the caller.
// A key whose absence setup answers with no message of its own is still said: in the
// transcript and to the termination line, so that an empty title name has a reason.
TEST_F(LoaderTest, FailuresWithoutAMessageSayWhy) {
  const struct {
    const char* what;
    std::vector<Entry> file;
    // Empty when the load succeeds or when it shows a message box of its own.
    std::string reason;
  } cases[] = {
      {"misspelt application name",
       With(Without(CompleteFile(), {"Application Name"}),
            {{"SETUP", "Aplication Name", "Reference Library"}}),
       "SETUP.INI has no [SETUP] \"Application Name\": setup ends without a message of its own"},
      {"media NULL", With(CompleteFile(), {{"SETUP", "media", "NULL"}}),
       "SETUP.INI has no [SETUP] \"media\": setup ends without a message of its own"},
      {"no group file", Without(CompleteFile(), {"Group File Name"}),
       "SETUP.INI has no [SETUP] \"Group File Name\": setup ends without a message of its own"},
      {"a failure with its own message", Without(CompleteFile(), {"Exe Dir"}), ""},
      {"no failure", CompleteFile(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The result is not compared, because the rows mix failing loads with a successful one.
    Load(c.file);
    // The last two rows expect an empty reason after earlier rows have set one, so they also check
    // that each load starts by clearing it. Moving them to the front would lose that check.
    EXPECT_EQ(setup::LoadFailureReason(), c.reason);
    if (!c.reason.empty()) {
      EXPECT_TRUE(session_.Contains(c.reason));
    }
  }
}

// Each row breaks one thing in a file that is otherwise complete, so that the fault under test is
// the one that stops the load. Rows without a message cover keys whose absence the loader reports
// through its return value and reason, with no box.
TEST_F(LoaderTest, FaultsAndTheirMessages) {
  // Shared by four forms of leaving the installation directory: climbing at once, climbing after a
  // descent, a drive, and a path from the root. In "DB\..\..\X" the first ".." undoes DB and the
  // second goes above the start, so looking at the first component alone would miss it.
  const char* kDatabaseOutside =
      "The \"DATABASE #1\" item in SETUP.INI names a directory outside the installation "
      "directory.";
  // The exclude texts are required once an exclude file is listed. Removing them from the plain
  // complete file would be no fault, so their two rows start from this list.
  const std::vector<Entry> withExcludes =
      With(CompleteFile(), {{"SETUP", "exclude file 1", "NOTES.TXT"}});
  const struct {
    const char* what;
    std::vector<Entry> file;
    const char* message;  // nullptr: none of its own
  } cases[] = {
      {"no media", Without(CompleteFile(), {"media"}), nullptr},
      {"media NULL", With(CompleteFile(), {{"SETUP", "media", "NULL"}}), nullptr},
      {"no program", Without(CompleteFile(), {"executable name"}), nullptr},
      {"no application name", Without(CompleteFile(), {"Application Name"}), nullptr},
      {"application name $null$", With(CompleteFile(), {{"SETUP", "Application Name", "$null$"}}),
       nullptr},
      {"no icon name", Without(CompleteFile(), {"Icon Name #1"}), nullptr},
      {"no group name", Without(CompleteFile(), {"Group Name"}), nullptr},
      {"no group file", Without(CompleteFile(), {"Group File Name"}), nullptr},
      {"comma in group", With(CompleteFile(), {{"SETUP", "Group Name", "Books, Titles"}}),
       "The \"Group Name\" item in SETUP.INI cannot contain any comma's, \",\"."},
      {"WP name group", Without(CompleteFile(), {"WP name group"}),
       "A \"WP name group\" is needed if an \"INI file name\" item is listed in SETUP.INI."},
      {"WP path group", Without(CompleteFile(), {"WP path group"}),
       "A \"WP path group\" is needed if an \"INI file name\" item is listed in SETUP.INI."},
      {"WP default group", Without(CompleteFile(), {"WP default group"}),
       "A \"WP default group\" is needed if an \"INI file name\" item is listed in SETUP.INI."},
      {"WP default item", Without(CompleteFile(), {"WP default item"}),
       "A \"WP default item\" is needed if an \"INI file name\" item is listed in SETUP.INI."},
      {"WP count item", Without(CompleteFile(), {"WP count item"}),
       "A \"WP count item\" is needed if a \"WP count group\" is listed in SETUP.INI."},
      {"no ReadMe file", Without(CompleteFile(), {"ReadMe Filename"}),
       "A ReadMe Filename item is needed when the ReadMe item is answered YES."},
      {"ReadMe file with blank", With(CompleteFile(), {{"OPTIONS", "ReadMe Filename", "READ ME"}}),
       "A ReadMe Filename item is needed when the ReadMe item is answered YES."},
      {"ReadMe file sentinel",
       With(CompleteFile(), {{"OPTIONS", "ReadMe Filename", "$$_NO_FILENAME"}}),
       "A ReadMe Filename item is needed when the ReadMe item is answered YES."},
      {"database directory above",
       With(CompleteFile(), {{"DIRECTORIES", "DATABASE #1", "..\\WINDOWS"}}), kDatabaseOutside},
      {"database directory climbing back",
       With(CompleteFile(), {{"DIRECTORIES", "DATABASE #1", "DB\\..\\..\\X"}}), kDatabaseOutside},
      {"database directory on a drive",
       With(CompleteFile(), {{"DIRECTORIES", "DATABASE #1", "C:\\WINDOWS"}}), kDatabaseOutside},
      {"database directory from the root",
       With(CompleteFile(), {{"DIRECTORIES", "DATABASE #1", "\\WINDOWS"}}), kDatabaseOutside},
      {"Exe Dir", Without(CompleteFile(), {"Exe Dir"}),
       "An \"Exe Dir\" item is needed under [TEXT]."},
      {"Exe Dir2", Without(CompleteFile(), {"Exe Dir2"}),
       "An \"Exe Dir2\" item is needed under [TEXT]."},
      {"Exe Old Dir", Without(CompleteFile(), {"Exe Old Dir"}),
       "An \"Exe Old Dir\" item is needed under [TEXT]."},
      {"Exe Old Dir2", Without(CompleteFile(), {"Exe Old Dir2"}),
       "An \"Exe Old Dir2\" item is needed under [TEXT]."},
      {"Exe Db Dir", Without(CompleteFile(), {"Exe Db Dir"}),
       "An \"Exe Db Dir\" item is needed under [TEXT]."},
      {"Exe Db Dir2", With(CompleteFile(), {{"TEXT", "Exe Db Dir2", "$NULL$"}}),
       "An \"Exe Db Dir2\" item is needed under [TEXT]."},
      {"Exe Exclude Dir", Without(withExcludes, {"Exe Exclude Dir"}),
       "An \"Exe Exclude Dir\" item is needed under [TEXT]."},
      {"Exe Exclude Dir2", Without(withExcludes, {"Exe Exclude Dir2"}),
       "An \"Exe Exclude Dir2\" item is needed under [TEXT]."},
  };
  for (const auto& c : cases) {
    // Boxes of earlier rows remain in the session, so each row is judged by how many were added
    // since this count.
    const size_t before = session_.MessageBoxes().size();
    EXPECT_EQ(Load(c.file), 0) << c.what;
    const auto& boxes = session_.MessageBoxes();
    if (!c.message) {
      EXPECT_EQ(boxes.size(), before) << c.what;
      // No box was added, so the last one, if there is any, belongs to an earlier row and must not
      // be compared.
      continue;
    }
    // Stops the test unless exactly one box was added: back() below needs a box, and it has to be
    // the one from this row.
    ASSERT_EQ(boxes.size(), before + 1) << c.what;
    EXPECT_EQ(boxes.back().text, c.message) << c.what;
    EXPECT_EQ(boxes.back().caption, "tinstall") << c.what;
    EXPECT_EQ(boxes.back().style, win::MB_OK | win::MB_ICONEXCLAMATION) << c.what;
  }
}

// Three loads that stop at successively later keys: media, then "Application Name", then "Group
// Name". Whatever comes before the stop must be filled in, and whatever comes after it must not
// carry over from an earlier load.
TEST_F(LoaderTest, WhatWasReadBeforeAFailureStays) {
  // A file missing altogether fails at the media key, before any name is read.
  drives_.AddDrive('D');
  // A record of its own, because Load would write a file into C:\DIST and point the loader there,
  // while this case needs a directory without one.
  SetupConfig config;
  config.setupDir = "D:\\NONE";
  // Planted to show that the loader clears the strings even when it stops before reading a name.
  GetSetupStrings().applicationName = "left over";
  EXPECT_EQ(LoadSetupConfig(config), 0);
  EXPECT_EQ(config.iniPath, "D:\\NONE\\setup.ini");
  // The type is settled before media is looked at, so its default is already in place when the
  // load fails.
  EXPECT_EQ(config.installType, "FULL");
  EXPECT_EQ(config.media, "");
  EXPECT_EQ(GetSetupStrings().applicationName, "");
  EXPECT_TRUE(session_.MessageBoxes().empty());

  // Only media and program: fails at "Application Name" with no message of its own.
  EXPECT_EQ(Load({{"SETUP", "media", "DISK"}, {"SETUP", "executable name", "A.EXE"}}), 0);
  EXPECT_EQ(config_.media, "DISK");
  EXPECT_EQ(config_.exeName, "A.EXE");
  EXPECT_TRUE(session_.MessageBoxes().empty());

  // The name read before a later fault is there for the termination message.
  EXPECT_EQ(Load(With(CompleteFile(), {{"SETUP", "Group Name", "A,B"}})), 0);
  EXPECT_EQ(GetSetupStrings().applicationName, "Reference Library");
  EXPECT_EQ(GetSetupStrings().iconName, "Library");
  // A group name with a comma is refused before it is stored: the two names read earlier remain,
  // but "A,B" does not appear.
  EXPECT_EQ(GetSetupStrings().groupName, "");
}

// Keys differ in the word that stands for absence. Media and title file use NULL and the CAT file
// name uses $NULL$, each in exact case, while the help file and the database description accept
// $null$ in mixed or lower case. The first load uses spellings near those words, the second the
// exact ones.
TEST_F(LoaderTest, SentinelsCompareAsTheirKeysRequire) {
  // The media value "null" is tested for the sentinel before it is raised to capitals. It
  // therefore passes as an ordinary value and ends up in the record as NULL, although an original
  // NULL would have stopped the load.
  ASSERT_EQ(Load(With(CompleteFile(), {{"SETUP", "media", "null"},
                                       {"SETUP", "title file", "null"},
                                       {"SETUP", "Help File", "$null$"},
                                       {"QVBOOK", "CAT file name", "$null$"},
                                       {"QVBOOK", "DB description #1", "$Null$"},
                                       {"SETUP", "old executable name", "$NULL$"},
                                       {"SETUP", "Application Name", ""}})),
            1);
  EXPECT_EQ(config_.media, "NULL");          // only the exact NULL means absent
  EXPECT_EQ(config_.titleFile, "null");      // stored as written
  EXPECT_EQ(config_.helpFile, "");           // $null$ in any case is absence
  EXPECT_EQ(config_.catFileName, "$null$");  // compared case-sensitively
  EXPECT_EQ(config_.databaseDescription, "");
  // The sentinel counts as a missing key, so the program name is copied as it is when the key is
  // left out.
  EXPECT_EQ(config_.oldExeName, "BOOK.EXE");
  EXPECT_EQ(GetSetupStrings().applicationName, "");  // empty but present

  ASSERT_EQ(Load(With(CompleteFile(), {{"SETUP", "title file", "NULL"},
                                       {"QVBOOK", "CAT file name", "$NULL$"},
                                       {"SETUP", "old executable name", "old.exe"}})),
            1);
  EXPECT_EQ(config_.titleFile, "");
  EXPECT_EQ(config_.catFileName, "");
  EXPECT_EQ(config_.oldExeName, "OLD.EXE");
}

// Both lists count up from 1 and end at the first absent key. With no "other exe #3", the fourth
// is not reached; the empty second is present and is kept as an empty element. The $null$ in
// "exclude file 3" counts as absent, so D.TXT behind it is not read.
TEST_F(LoaderTest, NumberedLists) {
  ASSERT_EQ(Load(With(CompleteFile(), {{"SETUP", "other exe #1", "one.exe"},
                                       {"SETUP", "other exe #2", ""},
                                       {"SETUP", "other exe #4", "four.exe"},
                                       {"SETUP", "exclude file 1", "A.TXT"},
                                       {"SETUP", "exclude file 2", "B.TXT"},
                                       {"SETUP", "exclude file 3", "$null$"},
                                       {"SETUP", "exclude file 4", "D.TXT"}})),
            1);
  EXPECT_EQ(config_.otherExes, (setup::StringList{"one.exe", ""}));
  EXPECT_EQ(config_.excludeFiles, (setup::StringList{"A.TXT", "B.TXT"}));
  // With an exclude file listed, the two texts that the complete file left unread are now loaded.
  EXPECT_EQ(GetSetupStrings().exeExcludeDirText, "Some files are left out.");
  EXPECT_EQ(GetSetupStrings().exeExcludeDir2Text, "They stay where they are.");

  // "exclude file " has a blank and no "#".
  ASSERT_EQ(Load(With(CompleteFile(), {{"SETUP", "exclude file #1", "A.TXT"},
                                       {"SETUP", "other exe 1", "one.exe"}})),
            1);
  // Each key was written in the form of the other list, so neither list finds its first number.
  EXPECT_TRUE(config_.excludeFiles.empty());
  EXPECT_TRUE(config_.otherExes.empty());
}

// Leading blanks and tabs are skipped, one sign is accepted, and digits are read up to the first
// other character. A value without digits there gives 0, as does "- 4", where the blank after the
// sign ends the number. Results beyond the 32-bit range become its nearest limit: 2147483648 gives
// 2147483647.
TEST_F(LoaderTest, SizesParseAsSigned32BitNumbers) {
  const struct {
    const char* value;
    int32_t size;
  } cases[] = {
      {"12x", 12},
      {"abc", 0},
      {"", 0},
      {"$null$", 0},
      {"  \t 77", 77},
      {"+5", 5},
      {"-42", -42},
      {"- 4", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-99999999999", INT32_MIN},
      {"0012", 12},
  };
  for (const auto& c : cases) {
    // The load has to succeed for each value, since a size that cannot be read counts as 0 and is
    // no fault.
    ASSERT_EQ(Load(With(CompleteFile(), {{"SETUP", "DB Z files size", c.value}})), 1) << c.value;
    EXPECT_EQ(config_.dbZFilesSize, c.size) << c.value;
  }
}

// The limits differ by reader: 127 characters for the application name and the database directory,
// 255 for the texts and 254 for the sizes. The 300 characters used here exceed all of them.
TEST_F(LoaderTest, ValuesAreCutToTheirReadersBuffers) {
  const std::string digits(300, '1');
  const std::string longText(300, 'x');
  ASSERT_EQ(Load(With(CompleteFile(), {{"SETUP", "Application Name", longText},
                                       {"DIRECTORIES", "DATABASE #1", longText},
                                       {"TEXT", "Exe Dir", longText},
                                       {"SETUP", "EXE files size", "   " + digits}})),
            1);
  EXPECT_EQ(GetSetupStrings().applicationName, std::string(127, 'x'));
  // The name is both cut and raised to capitals, hence the X where the other strings keep x.
  EXPECT_EQ(config_.databaseDirName, std::string(127, 'X'));
  EXPECT_EQ(GetSetupStrings().exeDirText, std::string(255, 'x'));
  // The three blanks count towards the 254 characters, which leaves 251 digits. That is still far
  // beyond the 32-bit range, so the limit is expected.
  EXPECT_EQ(config_.exeFilesSize, INT32_MAX);

  // A size cut at 254 characters loses the digits behind the cut.
  ASSERT_EQ(
      Load(With(CompleteFile(), {{"SETUP", "EXE files size", std::string(252, '0') + "12345"}})),
      1);
  // The value has 252 zeros and five digits. The cut at 254 keeps the zeros and "12", so the size
  // is 12 and not 12345.
  EXPECT_EQ(config_.exeFilesSize, 12);
}

// A flag is set by the whole word YES in any case; "Y", "YESS" and an empty value leave it at 0.
// Deleting used files also depends on the media: the same YES gives 1 on disk and 0 on CDROM.
TEST_F(LoaderTest, FlagsAndCase) {
  const struct {
    const char* what;
    // Keys not changed here keep the values of CompleteFile. The "mixed case" row expects
    // deleteUsed 1 without setting it, because the complete file has YES there and the media is no
    // longer a CD-ROM.
    std::vector<Entry> changes;
    int16_t deleteUsed, display, findAll;
  } cases[] = {
      {"yes on disk",
       {{"SETUP", "media", "disk"}, {"OPTIONS", "delete used files", "yes"}},
       1,
       1,
       0},
      {"YES on CD-ROM", {{"SETUP", "media", "CDROM"}}, 0, 1, 0},
      {"mixed case",
       {{"SETUP", "media", "COMPUSERVE"}, {"OPTIONS", "Find all EXE's", "yEs"}},
       1,
       1,
       1},
      {"not quite yes",
       {{"SETUP", "media", "disk"},
        {"OPTIONS", "delete used files", "YESS"},
        {"OPTIONS", "Display Files", "Y"}},
       0,
       0,
       0},
      {"empty", {{"SETUP", "media", "disk"}, {"OPTIONS", "Display Files", ""}}, 1, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(With(CompleteFile(), c.changes)), 1) << c.what;
    EXPECT_EQ(config_.deleteUsedFiles, c.deleteUsed) << c.what;
    EXPECT_EQ(config_.displayFiles, c.display) << c.what;
    EXPECT_EQ(config_.findAllExes, c.findAll) << c.what;
  }

  // The database directory is upper-cased with the accented letters; the others ASCII only.
  ASSERT_EQ(Load(With(CompleteFile(), {{"DIRECTORIES", "DATABASE #1",
                                        "donn\xE9"
                                        "es"},
                                       {"DIRECTORIES", "EXE", "biblioth\xE8que"},
                                       {"SETUP", "type", "database"}})),
            1);
  // The byte E9 becomes its capital C9. The literals are split after the escape because a
  // hexadecimal escape takes in every hex digit that follows, and the next letter, E, would be
  // read as one.
  EXPECT_EQ(config_.databaseDirName,
            "DONN\xC9"
            "ES");
  // The letters around E8 are raised but the byte itself stays. No split is needed here, since Q
  // is no hex digit.
  EXPECT_EQ(config_.defaultDirName, "BIBLIOTH\xE8QUE");
  EXPECT_EQ(config_.installType, "DATABASE");
}

// Each load leaves out or spoils something that is tolerated in its setting, although similar
// changes stop the load elsewhere. Without "WP count item", for instance, the load fails when "INI
// file name" is given and succeeds when it is not.
TEST_F(LoaderTest, OptionalItemsWithoutMessages) {
  // Without a profile file name every WP key may be missing.
  ASSERT_EQ(Load(Without(CompleteFile(), {"INI file name", "WP name group", "WP name item",
                                          "WP path group", "WP path item", "WP default group",
                                          "WP default item", "WP count group", "WP count item"})),
            1);
  EXPECT_EQ(GetSetupStrings().wpNameGroup, "");
  // A count group without its item is accepted when no profile file is named.
  ASSERT_EQ(Load(Without(CompleteFile(), {"INI file name", "WP count item"})), 1);
  // The group is still read and stored although its item is missing.
  EXPECT_EQ(GetSetupStrings().wpCountGroup, "Count");
  // Without a count group the count item may be missing.
  ASSERT_EQ(Load(Without(CompleteFile(), {"WP count group", "WP count item"})), 1);
  // An icon name that is no 8.3 name is dropped silently.
  ASSERT_EQ(Load(With(CompleteFile(), {{"OPTIONS", "ReadMe Icon", "TOOLONGNAME.ICO"}})), 1);
  // TOOLONGNAME has eleven characters before the dot where an 8.3 name allows eight. Dropping the
  // icon leaves the Read Me file itself in place, unlike a bad file name, which stops the load.
  EXPECT_EQ(config_.readMeIcon, "");
  EXPECT_EQ(config_.readMeFile, "README.TXT");
  // Without ReadMe=YES the Read Me keys are not read at all.
  ASSERT_EQ(Load(With(CompleteFile(),
                      {{"OPTIONS", "ReadMe", "no"}, {"OPTIONS", "ReadMe Filename", "BAD NAME"}})),
            1);
  // "BAD NAME" contains a blank and would stop the load if it were examined, so the successful
  // load confirms that the key was skipped.
  EXPECT_EQ(config_.readMeFile, "");
  // The session keeps the boxes of all loads in this test, so this one check covers every case
  // above.
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

}  // namespace

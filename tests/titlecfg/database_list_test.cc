// The database list and start-up file, written over scratch drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setup/host/drives/dos.h"
#include "setup/titlecfg/database_list.h"
#include "tests/support/scratch_drives.h"

namespace {

using setup::SetupConfig;
using setup::WriteDatabaseConfig;

class DatabaseListTest : public ::testing::Test {
 protected:
  // The database path is in mixed case on purpose, so that the tests can see which output is
  // upper-cased and which is kept as written. C:\TITLES has to exist, because a list cannot be
  // created in a missing installation directory.
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.AddDrive('D', dos::DriveKind::cdrom);
    drives_.MakeDir("C:\\TITLES");
    config_.media = "DISK";
    config_.setupDir = "A:\\";
    config_.installDir = "C:\\TITLES";
    config_.databaseDirName = "BOOK";
    config_.databasePath = "C:\\Titles\\Book";
    config_.databaseDescription = "Annual Guide";
  }

  // Gives false when the attributes cannot be read, so a true result also shows that the file
  // exists.
  bool IsReadOnly(const std::string& path) {
    uint8_t attributes = 0;
    return dos::GetAttributes(path, attributes) && (attributes & dos::ATTR_READONLY) != 0;
  }

  support::ScratchDrives drives_;
  SetupConfig config_;
};

TEST_F(DatabaseListTest, FirstInstallationWritesOneLineAndAReadOnlyStartupFile) {
  // With no list present and no other directories named, a new list is started. Naming other
  // directories that hold no list gives -3 instead.
  ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"), "C:\\TITLES\\BOOK Annual Guide\r\n");
  // The start-up file keeps the path as written; only the list line is upper-cased.
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\startup.cfg"), "C:\\Titles\\Book\r\n");
  EXPECT_TRUE(IsReadOnly("C:\\TITLES\\STARTUP.CFG"));
}

TEST_F(DatabaseListTest, ReinstallationReplacesTheOldEntryAndAppendsTheNewLineLast) {
  // The middle line is an old entry because it contains "\BOOK ", although its drive and directory
  // differ from the new ones. The other two keep their order.
  drives_.WriteFile("C:\\TITLES\\QDEX.DB",
                    "C:\\ATLAS\\MAPS World Atlas\r\n"
                    "E:\\ELSEWHERE\\BOOK Annual Guide 1994\r\n"
                    "D:\\DICT Dictionary\r\n");
  ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"),
            "C:\\ATLAS\\MAPS World Atlas\r\n"
            "D:\\DICT Dictionary\r\n"
            "C:\\TITLES\\BOOK Annual Guide\r\n");
  // The rewrite must leave no work file beside the list.
  EXPECT_FALSE(drives_.HostExists("C:\\TITLES\\$_IDBT_$.$T$"));
}

// Which lines of an existing list survive a rewrite, and how they are written back.
TEST_F(DatabaseListTest, RewriteRulesForExistingLines) {
  // Lines are handled in pieces of at most 254 bytes, so these 300 come back as 254 and 46. The
  // cases with 253 and 254 bytes put the CR LF across that limit, where a wrong split would add an
  // empty line.
  const std::string longLine(300, 'x');
  struct Case {
    const char* what;
    std::string list;
    std::string kept;  // the rewritten list before the title's own line
  } cases[] = {
      {"LF endings become CR LF", "C:\\A\\MAPS Atlas\nC:\\B\\DICT Dict\n",
       "C:\\A\\MAPS Atlas\r\nC:\\B\\DICT Dict\r\n"},
      {"a trailing Ctrl-Z line is dropped", "C:\\A\\MAPS Atlas\r\n\x1A", "C:\\A\\MAPS Atlas\r\n"},
      {"a Ctrl-Z line in the middle too", "\x1A junk\r\nC:\\A\\MAPS Atlas\r\n",
       "C:\\A\\MAPS Atlas\r\n"},
      {"a last line without ending gets one", "C:\\A\\MAPS Atlas", "C:\\A\\MAPS Atlas\r\n"},
      {"the marker is case-sensitive", "C:\\OLD\\book Lower\r\n", "C:\\OLD\\book Lower\r\n"},
      {"the marker needs the space", "C:\\BOOKS Shelf\r\nC:\\X\\BOOK\r\n",
       "C:\\BOOKS Shelf\r\nC:\\X\\BOOK\r\n"},
      {"the marker anywhere drops the line", "Z:\\A Notes on \\BOOK here\r\n", ""},
      {"a line over 254 bytes comes back as two", longLine + "\r\n",
       std::string(254, 'x') + "\r\n" + std::string(46, 'x') + "\r\n"},
      {"a full piece keeps the ending that follows it", std::string(254, 'y') + "\r\n",
       std::string(254, 'y') + "\r\n"},
      {"so does a piece full but for its CR", std::string(253, 'y') + "\r\n",
       std::string(253, 'y') + "\r\n"},
      {"an old entry longer than a piece goes whole",
       "C:\\OLD\\BOOK " + std::string(300, 'd') + "\r\nC:\\A\\MAPS Atlas\r\n",
       "C:\\A\\MAPS Atlas\r\n"},
      {"so does a long Ctrl-Z line", "\x1A" + std::string(300, 'z') + "\n", ""},
      {"an empty list", "", ""},
  };
  // Each case writes its list over the previous result, so the cases do not depend on one another.
  // The expected file is the kept part followed by the title's own line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drives_.WriteFile("C:\\TITLES\\QDEX.DB", c.list);
    ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
    EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"),
              c.kept + "C:\\TITLES\\BOOK Annual Guide\r\n");
  }
}

// Each installation of one title rewrites the list; the other titles' lines must come back as
// they were, whatever bytes they hold.
TEST_F(DatabaseListTest, RewritingTwiceForTheSameTitleGivesTheSameList) {
  // The lengths 252, 253 and 254 lie around the piece limit, with both kinds of line ending. The
  // second list adds an overlong line, a doubled CR, a Ctrl-Z line and an empty line.
  const std::string lists[] = {
      std::string(253, 'a') + "\r\n" + std::string(254, 'b') + "\n" + std::string(252, 'c') +
          "\r\n",
      std::string(300, 'd') + "\r\r\n\x1A\n\n",
  };
  // The title's own line longer than a piece, too.
  for (const std::string& description : {std::string("Annual Guide"), std::string(280, 'g')}) {
    // With 280 letters the title's own line is 15 + 280 = 295 bytes, longer than one piece. The
    // second run has to drop all of it, or its tail would stay behind as a stray line.
    config_.databaseDescription = description;
    for (const std::string& list : lists) {
      drives_.WriteFile("C:\\TITLES\\QDEX.DB", list);
      ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
      // The first run may change line endings and split long lines, so the second is compared with
      // the first result and not with the input.
      const std::string first = drives_.ReadFile("C:\\TITLES\\QDEX.DB");
      ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
      EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"), first) << description.size();
    }
  }
}

TEST_F(DatabaseListTest, NewDirectoryStartsFromAnotherDirectoryAndHandsTheListBack) {
  drives_.WriteFile("C:\\APP\\QDEX.DB",
                    "C:\\APP\\BOOK Annual Guide 1994\r\n"
                    "C:\\APP\\MAPS World Atlas\r\n");
  // The first entry is the installation directory in another case and has no list yet. C:\APP
  // supplies the starting list, from which the 1994 entry is dropped. C:\MORE does not exist
  // beforehand, so handing the list back has to create it.
  config_.otherExeDirs = {"c:\\titles", "C:\\APP", "C:\\MORE"};
  ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
  const std::string expected = "C:\\APP\\MAPS World Atlas\r\nC:\\TITLES\\BOOK Annual Guide\r\n";
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"), expected);
  EXPECT_EQ(drives_.ReadFile("C:\\APP\\QDEX.DB"), expected);
  EXPECT_EQ(drives_.ReadFile("C:\\MORE\\QDEX.DB"), expected);
}

TEST_F(DatabaseListTest, ExistingListOfTheInstallationDirectoryWinsOverAnotherDirectory) {
  drives_.WriteFile("C:\\TITLES\\QDEX.DB", "C:\\HERE\\MAPS Here\r\n");
  drives_.WriteFile("C:\\APP\\QDEX.DB", "C:\\THERE\\MAPS There\r\n");
  config_.otherExeDirs = {"C:\\APP"};
  ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
  // The lists are not merged: the one in C:\APP is replaced and its "There" line is gone.
  const std::string expected = "C:\\HERE\\MAPS Here\r\nC:\\TITLES\\BOOK Annual Guide\r\n";
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"), expected);
  EXPECT_EQ(drives_.ReadFile("C:\\APP\\QDEX.DB"), expected);
}

TEST_F(DatabaseListTest, OtherDirectoriesThatCannotTakeTheListDoNotFailTheStage) {
  config_.otherExeDirs = {"C:\\TITLES", "Q:\\NODRIVE"};
  // An empty list is enough to start from. Without it this setup would end in -3, as no directory
  // named here has a list, and the failing copy to drive Q: would not be reached.
  drives_.WriteFile("C:\\TITLES\\QDEX.DB", "");
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
}

TEST_F(DatabaseListTest, CdromInstallationNamesTheDatabaseOnTheDisc) {
  // For this medium the database path is made from setupDir and databaseDirName, giving
  // D:\SETUP\BOOK in both files; the databasePath of the fixture does not appear. The medium is
  // given in lower case here.
  config_.media = "cdrom";
  config_.setupDir = "D:\\SETUP";
  ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"), "D:\\SETUP\\BOOK Annual Guide\r\n");
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\startup.cfg"), "D:\\SETUP\\BOOK\r\n");
}

TEST_F(DatabaseListTest, ReadOnlyStartupFileIsReplacedAndStaysReadOnly) {
  drives_.WriteFile("C:\\TITLES\\STARTUP.CFG", "C:\\OLD\\BOOK\r\n", std::nullopt,
                    dos::ATTR_READONLY);
  ASSERT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
  // The old file is read-only, so replacing it means getting past that attribute and setting it
  // again afterwards. The new text is found under the old upper-case name.
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\STARTUP.CFG"), "C:\\Titles\\Book\r\n");
  EXPECT_TRUE(IsReadOnly("C:\\TITLES\\STARTUP.CFG"));
}

TEST_F(DatabaseListTest, StartupFileThatCannotBeWrittenDoesNotFailTheStage) {
  drives_.MakeDir("C:\\TITLES\\STARTUP.CFG");  // a directory of that name
  // Only the list decides the result; a start-up file that cannot be written is passed over.
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"), "C:\\TITLES\\BOOK Annual Guide\r\n");
}

TEST_F(DatabaseListTest, NoListAnywhereIsMinusThree) {
  config_.otherExeDirs = {"C:\\APP"};
  // Other directories are named but none has a list, so nothing is started from scratch and
  // neither file is written.
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), -3);
  EXPECT_FALSE(drives_.HostExists("C:\\TITLES\\QDEX.DB"));
  EXPECT_FALSE(drives_.HostExists("C:\\TITLES\\startup.cfg"));
}

TEST_F(DatabaseListTest, ListThatCannotBeCreatedIsMinusTwo) {
  // This directory was never made, so there is no place for the new list.
  config_.installDir = "C:\\MISSING";
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), -2);

  // A read-only list, and a list whose new copy cannot be made beside it: the list stays.
  config_.installDir = "C:\\TITLES";
  drives_.WriteFile("C:\\TITLES\\QDEX.DB", "C:\\A\\MAPS Atlas\r\n", std::nullopt,
                    dos::ATTR_READONLY);
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), -2);
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"), "C:\\A\\MAPS Atlas\r\n");
  // The start-up file is not written once the list has failed, so it cannot name a title that the
  // list lacks.
  EXPECT_FALSE(drives_.HostExists("C:\\TITLES\\startup.cfg"));
  // Makes the list writable again, so that the next failure comes from the taken work names and
  // not from the attribute.
  std::filesystem::permissions(drives_.Host("C:\\TITLES\\QDEX.DB"),
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  // Every work name taken (by folders, which no write can go through).
  drives_.MakeDir("C:\\TITLES\\QDEX.$DB");
  // The names run from QDEX.$00 to QDEX.$99; the two divisions keep the leading zero, so 7 gives
  // "07".
  for (int n = 0; n < 100; ++n)
    drives_.MakeDir("C:\\TITLES\\QDEX.$" + std::to_string(n / 10) + std::to_string(n % 10));
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), -2);
  EXPECT_EQ(drives_.ReadFile("C:\\TITLES\\QDEX.DB"), "C:\\A\\MAPS Atlas\r\n");
}

// A full disk during the rewrite fails the stage and leaves the list as it was; the next
// run (room again) rewrites that list, so no run loses the other titles' lines.
TEST_F(DatabaseListTest, FullDiskDuringTheRewriteIsMinusTwoAndKeepsTheList) {
  const std::string list = "C:\\A\\MAPS Atlas\r\nC:\\B\\DICT Dictionary\r\n";
  // The list is 17 + 22 = 39 bytes and its new copy is longer still, so 8 free bytes cannot hold
  // it. WriteFile bypasses this limit when it places the list.
  drives_.AddDrive('E', dos::DriveKind::fixed, 8);
  drives_.MakeDir("E:\\TITLES");
  drives_.WriteFile("E:\\TITLES\\QDEX.DB", list);
  config_.installDir = "E:\\TITLES";
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), -2);
  EXPECT_EQ(drives_.ReadFile("E:\\TITLES\\QDEX.DB"), list);
  // A second run in the same state must find the list whole, which shows that the first failure
  // left nothing that harms the next attempt.
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), -2);
  EXPECT_EQ(drives_.ReadFile("E:\\TITLES\\QDEX.DB"), list);
  EXPECT_FALSE(drives_.HostExists("E:\\TITLES\\QDEX.$DB"));

  // Adding E: again lifts the limit but keeps its folder, so this run starts from the list that
  // the failed ones left.
  drives_.AddDrive('E');
  EXPECT_EQ(WriteDatabaseConfig("QDEX.DB", config_), 1);
  const std::string rewritten = drives_.ReadFile("E:\\TITLES\\QDEX.DB");
  // The old 39 bytes must come first and unchanged; whatever follows is the title's own line.
  EXPECT_EQ(rewritten.substr(0, list.size()), list);
  EXPECT_GT(rewritten.size(), list.size());
}

}  // namespace

// The removal engine over a record written by hand: which files go and which stay, the
// database list and profiles put back, directories deepest first, and a removal stopped at
// every step and run again ending where one run ends.
#include "setup/app/uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <string>

#include "setup/host/profile.h"
#include "tests/support/scratch_drives.h"

namespace {

namespace record = platform::record;

class Removal : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.MakeDir("C:\\WINDOWS");
    platform::ApplySettings(support::PlainSettings(dos::GetDriveMap()));
  }
  void TearDown() override { platform::ApplySettings(support::PlainSettings()); }

  // A title as its installation left it, and its record.
  setup::InstalledTitle Installed() {
    drives_.WriteFile("C:\\BOOK\\BOOK.EXE", "program");
    drives_.WriteFile("C:\\BOOK\\DB\\TEXT.TXT", "text");
    drives_.WriteFile("C:\\BOOK\\STARTUP.CFG", "C:\\BOOK\\DB\r\n", std::nullopt,
                      dos::ATTR_READONLY);
    drives_.WriteFile("C:\\BOOK\\NOTES.TXT", "the user's, rewritten by the title");
    drives_.WriteFile("C:\\BOOK\\DB\\USER.ANN", "the user's own file");
    drives_.WriteFile("C:\\BOOK\\QDEX.DB",
                      "D:\\ATLAS Atlas\r\nC:\\BOOK\\DB Book\r\nE:\\MAPS Maps\r\n");
    drives_.WriteFile("C:\\WINDOWS\\WIN.INI", "[Ext]\r\nbk=book.exe ^.bk\r\nnew=1\r\n");
    drives_.WriteFile("C:\\WINDOWS\\BOOK.INI", "[Book]\r\nPath=C:\\BOOK\r\n");
    drives_.MakeDir("C:\\BOOK\\EMPTY");
    record::Record r;
    r.title = "Book";
    r.directory = "C:\\BOOK";
    r.complete = true;
    r.directories = {"C:\\BOOK", "C:\\BOOK\\DB", "C:\\BOOK\\EMPTY"};
    for (const char* path : {"C:\\BOOK\\BOOK.EXE", "C:\\BOOK\\DB\\TEXT.TXT",
                             "C:\\BOOK\\STARTUP.CFG", "C:\\BOOK\\NOTES.TXT"}) {
      record::FileEntry f;
      f.path = path;
      f.sha256 = *record::FileDigest(path, f.size);
      f.replaced = std::string(path).find("NOTES") != std::string::npos;
      r.files.push_back(f);
    }
    drives_.WriteFile("C:\\BOOK\\DB\\TEXT.TXT", "text, annotated");  // changed since
    r.files.push_back({"C:\\BOOK\\GONE.TXT", 1, std::string(64, '0'), false});
    r.partial = {{"C:\\BOOK\\HALF.TXT", 0, "", false}};
    drives_.WriteFile("C:\\BOOK\\HALF.TXT", "hal");
    r.profiles = {{"C:\\WINDOWS\\WIN.INI", "Ext", "bk", std::string("notepad.exe ^.bk")},
                  {"C:\\WINDOWS\\WIN.INI", "Ext", "new", std::nullopt},
                  {"C:\\WINDOWS\\BOOK.INI", "Book", "Path", std::nullopt}};
    r.profileFiles = {"C:\\WINDOWS\\BOOK.INI"};
    r.databases = {{"C:\\BOOK\\QDEX.DB", "C:\\BOOK\\DB Book", false}};
    const std::string path = record::RecordPathFor("Book");
    EXPECT_TRUE(record::WriteRecord(path, r));
    return {path, r};
  }

  void ExpectRemoved(const setup::RemovalReport& report) {
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.keptChanged, std::vector<std::string>{"C:\\BOOK\\DB\\TEXT.TXT"});
    EXPECT_EQ(report.keptReplaced, std::vector<std::string>{"C:\\BOOK\\NOTES.TXT"});
    EXPECT_TRUE(report.failed.empty());
    for (const char* gone : {"C:\\BOOK\\BOOK.EXE", "C:\\BOOK\\STARTUP.CFG", "C:\\BOOK\\HALF.TXT",
                             "C:\\BOOK\\EMPTY", "C:\\WINDOWS\\BOOK.INI", "C:\\WINDOWS\\TINSTALL"})
      EXPECT_FALSE(drives_.HostExists(gone)) << gone;
    EXPECT_EQ(drives_.ReadFile("C:\\BOOK\\DB\\USER.ANN"), "the user's own file");
    EXPECT_EQ(drives_.ReadFile("C:\\BOOK\\QDEX.DB"), "D:\\ATLAS Atlas\r\nE:\\MAPS Maps\r\n");
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\WIN.INI"), "[Ext]\r\nbk=notepad.exe ^.bk\r\n");
  }
  support::ScratchDrives drives_;
};

TEST_F(Removal, TakesBackOnlyWhatWasWrittenAndIsUnchanged) {
  const setup::InstalledTitle title = Installed();
  ExpectRemoved(setup::RemoveInstallation(title, [] { return true; }));
}

TEST_F(Removal, StoppedAtAnyStepAndRunAgainEndsTheSame) {
  const size_t steps = setup::RemovalSteps(Installed().record);
  for (size_t stopAt = 1; stopAt < steps; ++stopAt) {
    SCOPED_TRACE("stopped after step " + std::to_string(stopAt));
    const setup::InstalledTitle title = Installed();
    size_t taken = 0;
    EXPECT_TRUE(setup::RemoveInstallation(title, [&] { return ++taken < stopAt; }).stopped);
    setup::InstalledTitle again;
    std::string error;
    ASSERT_TRUE(setup::FindInstalledTitle("c:\\book\\", again, error)) << error;
    const auto report = setup::RemoveInstallation(again, [] { return true; });
    EXPECT_FALSE(report.stopped);
    EXPECT_TRUE(report.failed.empty());
    EXPECT_FALSE(drives_.HostExists("C:\\BOOK\\BOOK.EXE"));
    EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\TINSTALL"));
    EXPECT_EQ(drives_.ReadFile("C:\\BOOK\\QDEX.DB"), "D:\\ATLAS Atlas\r\nE:\\MAPS Maps\r\n");
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\WIN.INI"), "[Ext]\r\nbk=notepad.exe ^.bk\r\n");
  }
}

// A key the installation changed comes back as its line was, blanks, quotes, case and line
// end included, not as a rewrite of its value; a later line stays where it is.
TEST_F(Removal, ProfileLinesComeBackByteForByte) {
  for (const std::string earlier : {"Order= 1\r\n", "order = 1 \r\n", "Order=\"1\"\r\n",
                                    "Order=1\n", "Order= 1", "Order=1\r\n"}) {
    SCOPED_TRACE(earlier);
    const std::string text = "[Ext]\r\nbk=notepad.exe\r\n" + earlier;
    drives_.WriteFile("C:\\WINDOWS\\WIN.INI", text);
    ASSERT_TRUE(record::Begin("Book", "CDROM"));
    record::SetDirectory("C:\\BOOK");
    ASSERT_TRUE(win::WritePrivateProfileString("Ext", "Order", "2", "WIN.INI"));
    ASSERT_TRUE(win::WritePrivateProfileString("Ext", "Order", "3", "WIN.INI"));
    ASSERT_TRUE(record::Finish());
    // The user's own line after it, added since.
    ASSERT_TRUE(win::WritePrivateProfileString("Ext", "mine", "x", "WIN.INI"));

    setup::InstalledTitle title;
    std::string error;
    ASSERT_TRUE(setup::FindInstalledTitle("Book", title, error)) << error;
    EXPECT_TRUE(setup::RemoveInstallation(title, [] { return true; }).failed.empty());
    const std::string restored = earlier.back() == '\n' ? earlier : earlier + "\r\n";
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\WIN.INI"),
              "[Ext]\r\nbk=notepad.exe\r\n" + restored + "mine=x\r\n");
  }
}

TEST_F(Removal, UnknownNamesAndUnreadableRecordsAreNamed) {
  setup::InstalledTitle found;
  std::string error;
  EXPECT_FALSE(setup::FindInstalledTitle("Book", found, error));
  EXPECT_EQ(error, "no installed title is named \"Book\" (tinstall --list shows them)");
  drives_.WriteFile("C:\\WINDOWS\\TINSTALL\\BOOK.LOG", "TINSTALL-RECORD\t1\r\nTITLE\tBook\r\n");
  EXPECT_FALSE(setup::FindInstalledTitle("Book", found, error));
  EXPECT_NE(error.find("C:\\WINDOWS\\TINSTALL\\BOOK.LOG: the record is cut short"),
            std::string::npos)
      << error;
  EXPECT_TRUE(drives_.HostExists("C:\\WINDOWS\\TINSTALL\\BOOK.LOG"));
}

}  // namespace

// Installation records: the text format both ways, what a bad record is, and the recorder as
// the writers call it (files taken when complete, consumed files dropped, earlier values of
// profile keys, an update extending the record, a run that recorded nothing leaving none).
#include "setup/host/install_record.h"

#include <gtest/gtest.h>

#include <string>

#include "setup/host/profile.h"
#include "tests/support/scratch_drives.h"

namespace {

namespace record = platform::record;
using support::PlainSettings;

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.MakeDir("C:\\WINDOWS");
    platform::ApplySettings(PlainSettings(dos::GetDriveMap()));
  }
  void TearDown() override {
    record::Abandon();
    platform::ApplySettings(PlainSettings());
  }
  record::Record Load(const std::string& path = "C:\\WINDOWS\\TINSTALL\\BOOKOFDA.LOG") {
    record::Record loaded;
    std::string error;
    EXPECT_TRUE(record::Parse(drives_.ReadFile(path), loaded, error)) << error;
    return loaded;
  }
  support::ScratchDrives drives_;
};

TEST(RecordFormat, RoundTripsEveryEntryAndEscapesItsSeparators) {
  record::Record r;
  r.title = "Book\tof 100% days";
  r.directory = "C:\\BOOK";
  r.media = "CDROM";
  r.date = "2026-12-24 10:00:00";
  r.complete = true;
  r.directories = {"C:\\BOOK", "C:\\BOOK\\DB"};
  r.files = {{"C:\\BOOK\\A.EXE", 12, std::string(64, 'a'), false},
             {"C:\\BOOK\\B.TXT", 0, std::string(64, 'b'), true}};
  r.profiles = {{"C:\\WINDOWS\\WIN.INI", "fonts", "Book", std::nullopt},
                {"C:\\WINDOWS\\WIN.INI", "Ext", "bk", std::string("line\r\nbreak")},
                {"C:\\WINDOWS\\WIN.INI", "Ext", "empty", std::string()}};
  r.profileFiles = {"C:\\WINDOWS\\BOOK.INI"};
  r.databases = {{"C:\\BOOK\\QDEX.DB", "C:\\BOOK\\DB Book", true}};
  r.groups = {{"Books", true}};
  r.items = {{"Books", "Book"}};
  r.menus = {"/home/u/.local/share/applications/x.desktop"};
  r.wineDrives = {{"/home/u/.wine", 'D', "/media/cd", "\"d:\"=\"cdrom\"", true, ""},
                  {"/home/u/.wine", 'E', "/home/u/.wine/tinstall-media/e", "", false,
                   "/home/u/.wine/tinstall-media/e"}};
  const std::string text = record::Format(r);
  EXPECT_NE(text.find("TITLE\tBook%09of 100%25 days\r\n"), std::string::npos) << text;
  record::Record back;
  std::string error;
  ASSERT_TRUE(record::Parse(text, back, error)) << error;
  EXPECT_EQ(record::Format(back), text);
  EXPECT_EQ(back.profiles[1].earlier, "line\r\nbreak");
  EXPECT_EQ(back.profiles[2].earlier, "");
  EXPECT_FALSE(back.profiles[0].earlier.has_value());
}

TEST(RecordFormat, RefusesAnythingButAWholeRecord) {
  record::Record r;
  r.title = "Book";
  r.files = {{"C:\\A", 1, std::string(64, 'a'), false}};
  const std::string good = record::Format(r);
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"empty", "", "empty"},
      {"another file", "[Groups]\r\nGroup1=x\r\n", "not an installation record"},
      {"cut short", good.substr(0, good.size() - 5), "cut short"},
      {"unknown entry", good.substr(0, good.size() - 5) + "WHAT\tx\r\nEND\r\n", "unknown entry"},
      {"short line", "TINSTALL-RECORD\t1\r\nTITLE\r\nEND\r\n", "needs 1 field"},
      {"bad digest", "TINSTALL-RECORD\t1\r\nTITLE\tB\r\nFILE\tC:\\A\t1\tab\tnew\r\nEND\r\n",
       "digest"},
      {"bad size",
       "TINSTALL-RECORD\t1\r\nTITLE\tB\r\nFILE\tC:\\A\t-1\t" + std::string(64, 'a') +
           "\tnew\r\nEND\r\n",
       "size"},
      {"bad escape", "TINSTALL-RECORD\t1\r\nTITLE\tB%G1\r\nEND\r\n", "escape"},
      {"after the end", good + "DIR\tC:\\X\r\n", "after END"},
  };
  for (const auto& c : cases) {
    record::Record out;
    std::string error;
    EXPECT_FALSE(record::Parse(c.text, out, error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

TEST_F(Records, TheRecorderKeepsWhatTheWritersReport) {
  drives_.WriteFile("C:\\BOOK\\OLD.TXT", "the user's");
  drives_.WriteFile("C:\\WINDOWS\\WIN.INI", "[Ext]\r\nbk=notepad.exe ^.bk\r\n");
  record::Begin("Book of Days", "CDROM");
  record::SetDirectory("C:\\BOOK");
  record::DirectoryCreated("C:\\BOOK\\DB");
  // A file may be named when it is opened: its bytes are taken at the next call.
  drives_.WriteFile("C:\\BOOK\\DB\\TEXT.Z", "");
  record::FileWritten("C:\\BOOK\\DB\\TEXT.Z");
  drives_.WriteFile("C:\\BOOK\\DB\\TEXT.Z", "archive");
  record::FileWritten("C:\\BOOK\\DB\\TEXT.TXT");
  drives_.WriteFile("C:\\BOOK\\DB\\TEXT.TXT", "abc");
  std::remove(drives_.Host("C:\\BOOK\\DB\\TEXT.Z").c_str());  // expanded, deleted
  record::FileWritten("C:\\BOOK\\OLD.TXT");
  win::WritePrivateProfileString("Ext", "bk", "book.exe ^.bk", "WIN.INI");
  win::WritePrivateProfileString("Ext", "bk", "book2.exe ^.bk", "WIN.INI");
  win::WritePrivateProfileString("Book", "Path", "C:\\BOOK", "BOOK.INI");
  record::DatabaseLineAdded("C:\\BOOK\\QDEX.DB", "C:\\BOOK\\DB Book", true);
  record::GroupUsed("Books", true);
  record::ItemAdded("Book");

  // Written as it goes, incomplete until the end.
  EXPECT_FALSE(Load().complete);
  record::Finish();
  const record::Record r = Load();
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.title, "Book of Days");
  EXPECT_EQ(r.directory, "C:\\BOOK");
  EXPECT_EQ(r.directories, std::vector<std::string>{"C:\\BOOK\\DB"});
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0].path, "C:\\BOOK\\DB\\TEXT.TXT");
  EXPECT_EQ(r.files[0].size, 3u);
  EXPECT_EQ(r.files[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(r.files[0].replaced);
  EXPECT_TRUE(r.files[1].replaced);
  ASSERT_EQ(r.profiles.size(), 2u);
  EXPECT_EQ(r.profiles[0].earlier, "notepad.exe ^.bk");  // the first earlier value
  EXPECT_FALSE(r.profiles[1].earlier.has_value());
  EXPECT_EQ(r.profileFiles, std::vector<std::string>{"C:\\WINDOWS\\BOOK.INI"});
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].group, "Books");
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\TINSTALL\\RECORD.TMP"));
}

TEST_F(Records, AnUpdateExtendsTheRecordAndAnIdleRunLeavesItAlone) {
  record::Begin("Book of Days", "DISK");
  record::SetDirectory("C:\\BOOK");
  record::DirectoryCreated("C:\\BOOK");
  record::Finish();
  const std::string first = drives_.ReadFile("C:\\WINDOWS\\TINSTALL\\BOOKOFDA.LOG");

  record::Begin("Book of Days", "DISK");
  record::Abandon();  // stopped before it wrote anything
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\TINSTALL\\BOOKOFDA.LOG"), first);

  record::Begin("Book of Days", "DISK");
  record::SetDirectory("C:\\BOOK");
  drives_.WriteFile("C:\\BOOK\\NEW.TXT", "n");
  record::FileWritten("C:\\BOOK\\NEW.TXT");
  record::Abandon();
  const record::Record r = Load();
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.directories, std::vector<std::string>{"C:\\BOOK"});
  EXPECT_EQ(r.files.size(), 1u);

  // Another title whose name starts alike gets a record of its own.
  record::Begin("Book of Days II", "DISK");
  record::DirectoryCreated("C:\\BOOK2");
  record::Finish();
  const auto listed = record::ListRecords();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(drives_.HostExists("C:\\WINDOWS\\TINSTALL\\BOOKOFD1.LOG"));
}

TEST_F(Records, NothingIsRecordedWithoutABegin) {
  record::DirectoryCreated("C:\\X");
  record::FileWritten("C:\\X\\Y");
  record::Finish();
  EXPECT_TRUE(record::ListRecords().empty());
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\TINSTALL"));
}

}  // namespace

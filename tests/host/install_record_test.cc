// Installation records: the text format both ways, what a bad record is, and the recorder as
// the writers call it (files taken when complete, consumed files dropped, earlier values of
// profile keys, an update extending the record, a run that recorded nothing leaving none).
#include "setup/host/session/install_record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "setup/host/win16/profile.h"
#include "tests/support/scratch_drives.h"

namespace {

namespace record = session::record;
using support::PlainSettings;

// Every entry under the folders with its size, stamp and bytes.
std::string Listing(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::string listing;
  for (const auto& root : {a, b})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      listing += entry.path().string() + " " +
                 std::to_string(entry.last_write_time().time_since_epoch().count());
      if (entry.is_regular_file()) {
        std::ifstream in(entry.path(), std::ios::binary);
        listing += " " + std::string(std::istreambuf_iterator<char>(in), {});
      }
      listing += "\n";
    }
  return listing;
}

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.MakeDir("C:\\WINDOWS");
    session::ApplySettings(PlainSettings(dos::GetDriveMap()));
  }
  void TearDown() override {
    dos::ReleaseWrites();
    record::Abandon();
    session::ApplySettings(PlainSettings());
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
                {"C:\\WINDOWS\\WIN.INI", "Ext", "empty", std::string()},
                {"C:\\WINDOWS\\WIN.INI", "Ext", "Order", std::string("1"), "Order= 1\r\n"}};
  r.values = {{"C:\\WINDOWS\\WIN.INI", "Ext", "bk", "book.exe ^.bk"}};
  r.medium = {"D:\\SETUP", "/media/cd\tone", "BOOK_95"};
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
  // The earlier line is written only where it says more than the value.
  EXPECT_NE(text.find("\tOrder\twas\t1\tOrder= 1%0D%0A\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tbk\twas\tline%0D%0Abreak\r\n"), std::string::npos) << text;
  EXPECT_EQ(back.profiles[3].earlierLine, "Order= 1\r\n");
  EXPECT_EQ(back.medium.hostPath, "/media/cd\tone");
  EXPECT_EQ(back.medium.label, "BOOK_95");

  // A record of an earlier version, without a medium or values, still reads.
  std::string old = text;
  for (const char* kind : {"MEDIUM\t", "VALUE\t"}) {
    const size_t at = old.find(kind);
    old.erase(at, old.find("\r\n", at) + 2 - at);
  }
  ASSERT_TRUE(record::Parse(old, back, error)) << error;
  EXPECT_TRUE(back.medium.hostPath.empty());
  EXPECT_TRUE(back.values.empty());
  EXPECT_EQ(back.files.size(), 2u);
}

TEST(RecordFormat, RefusesAnythingButAWholeRecord) {
  record::Record r;
  r.title = "Book";
  r.files = {{"C:\\A", 1, std::string(64, 'a'), false}};
  // The text ends in "END" and a line end, five bytes. Dropping them gives the cut short case; the
  // unknown entry case puts a new END after its odd line, so that it is refused for the entry and
  // not for a missing end.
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
    // The message is checked too, so a case cannot pass by being refused for another reason.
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
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(r.values[0].value, "book2.exe ^.bk");  // the last value written
  EXPECT_EQ(r.values[1].key, "Path");
  EXPECT_FALSE(r.profiles[1].earlier.has_value());
  EXPECT_EQ(r.profileFiles, std::vector<std::string>{"C:\\WINDOWS\\BOOK.INI"});
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].group, "Books");
  // The journal is folded in and no work file stays.
  std::vector<dos::DirEntry> left;
  ASSERT_TRUE(dos::ListDirectory("C:\\WINDOWS\\TINSTALL", left));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "BOOKOFDA.LOG");
}

// A plan reads the earlier record as an installation does, collects what the writers name by
// the record's rules (this run's entries only; a planned file deleted again is off the plan),
// and leaves the drive as it was: the drive layer refuses every change meanwhile, a deletion
// of a file there going on the plan.
TEST_F(Records, APlanCollectsTheWritesAndTheDriveRefusesThem) {
  record::Begin("Book of Days", "CDROM");
  record::SetDirectory("C:\\BOOK");
  record::FileWritten("C:\\BOOK\\OLD.TXT");
  drives_.WriteFile("C:\\BOOK\\OLD.TXT", "first run");
  record::Finish();
  drives_.AddDrive('D');
  session::ApplySettings(PlainSettings(dos::GetDriveMap()));
  drives_.WriteFile("C:\\BOOK\\USER.TXT", "the user's");
  drives_.WriteFile("D:\\PIECE.A", "AB");
  drives_.WriteFile("C:\\WINDOWS\\BOOK.INI", "[Book]\r\nPath=C:\\OLD\r\n");
  const std::string before = Listing(drives_.Host("C:\\"), drives_.Host("D:\\"));

  ASSERT_TRUE(record::BeginPlan("Book of Days", "CDROM"));
  EXPECT_TRUE(record::Planning());
  record::SetDirectory("C:\\BOOK");
  record::DirectoryCreated("C:\\BOOK\\DB");
  EXPECT_TRUE(record::PlannedDirectory("c:\\book\\db"));
  record::FilePlanned("C:\\BOOK\\OLD.TXT", 9);   // the earlier run's: new
  record::FilePlanned("C:\\BOOK\\USER.TXT", 4);  // there before: replaced
  record::FilePlanned("C:\\BOOK\\DB\\A.PT1", 2, {"D:\\PIECE.A"});
  record::FilePlanned("C:\\BOOK\\DB\\JOINED", 3, {"C:\\BOOK\\DB\\A.PT1", "D:\\PIECE.A"});
  EXPECT_TRUE(dos::DeleteFile("C:\\BOOK\\DB\\A.PT1"));  // consumed: off the plan
  EXPECT_TRUE(dos::DeleteFile("D:\\PIECE.A"));          // the drive's: on the plan as deleted
  EXPECT_FALSE(dos::DeleteFile("D:\\NONE.TXT"));        // nothing to delete
  win::WritePrivateProfileString("Book", "Path", "C:\\BOOK", "BOOK.INI");
  record::GroupUsed("Books", false);
  record::ItemAdded("Book");

  // The joined file reads as its pieces' bytes, the first taken from its own origin.
  std::unique_ptr<lh::Stream> joined = record::OpenPlanned("C:\\BOOK\\DB\\JOINED");
  ASSERT_TRUE(joined);
  char bytes[8] = {};
  EXPECT_EQ(joined->read(bytes, sizeof bytes), 4u);
  EXPECT_EQ(std::string(bytes, 4), "ABAB");
  uint64_t size = 0;
  EXPECT_TRUE(record::PlannedFile("C:\\BOOK\\DB\\JOINED", &size));
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(record::PlannedFile("C:\\BOOK\\DB\\A.PT1"));

  // Every change the drive layer offers is refused while the plan holds the writes.
  EXPECT_FALSE(dos::MakeDirectory("C:\\BOOK\\NEW"));
  EXPECT_FALSE(dos::Open("C:\\BOOK\\NEW.TXT", dos::OpenMode::writeTruncate));
  EXPECT_FALSE(dos::Open("C:\\BOOK\\USER.TXT", dos::OpenMode::append));
  EXPECT_FALSE(dos::StagedFile::Create("C:\\BOOK\\USER.TXT"));
  EXPECT_FALSE(dos::WriteWholeFile("C:\\BOOK\\USER.TXT", "x"));
  EXPECT_FALSE(dos::RenameFile("C:\\BOOK\\USER.TXT", "C:\\BOOK\\U.TXT"));
  EXPECT_FALSE(dos::SetAttributes("C:\\BOOK\\USER.TXT", dos::ATTR_READONLY));
  EXPECT_FALSE(dos::SetFileStamp("C:\\BOOK\\USER.TXT", 0x2A21, 0x6000));
  EXPECT_FALSE(dos::RemoveDirectory("C:\\BOOK"));
  record::Finish();
  record::EndPlan();
  EXPECT_EQ(Listing(drives_.Host("C:\\"), drives_.Host("D:\\")), before);
  EXPECT_EQ(Load().files.size(), 1u);  // the earlier record untouched

  const record::Record plan = record::Planned();
  EXPECT_EQ(plan.directories, std::vector<std::string>{"C:\\BOOK\\DB"});
  ASSERT_EQ(plan.files.size(), 3u);
  EXPECT_EQ(plan.files[0].path, "C:\\BOOK\\OLD.TXT");
  EXPECT_FALSE(plan.files[0].replaced);
  EXPECT_TRUE(plan.files[1].replaced);
  EXPECT_EQ(plan.files[2].path, "C:\\BOOK\\DB\\JOINED");
  ASSERT_EQ(plan.profiles.size(), 1u);
  EXPECT_EQ(plan.profiles[0].earlier, "C:\\OLD");
  EXPECT_EQ(plan.groups.size(), 1u);
  EXPECT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(record::PlannedDeletions(), std::vector<std::string>{"D:\\PIECE.A"});
}

// While a run goes on, its record holds what was there at its first change and the journal
// the rest: read together (as --list and --uninstall read them) they are the run's record, a
// line cut by a kill is left out, and a journal read over the record it was folded into
// changes nothing.
TEST_F(Records, TheJournalIsPartOfTheRecordUntilTheRunEnds) {
  const std::string log = "C:\\WINDOWS\\TINSTALL\\BOOKOFDA.LOG";
  const std::string journal = "C:\\WINDOWS\\TINSTALL\\BOOKOFDA.JNL";
  record::Begin("Book of Days", "CDROM");
  record::SetDirectory("C:\\BOOK");
  record::SetMedium("C:\\SETUP");
  record::DirectoryCreated("C:\\BOOK");
  const std::string base = drives_.ReadFile(log);
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
    record::FileWritten(std::string("C:\\BOOK\\") + name);
    drives_.WriteFile(std::string("C:\\BOOK\\") + name, name);
  }
  record::GroupUsed("Books", true);
  EXPECT_EQ(drives_.ReadFile(log), base);  // one line a change, not the record again
  const auto listed = record::ListRecords();
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_TRUE(listed[0].record) << listed[0].error;
  const record::Record running = *listed[0].record;
  EXPECT_FALSE(running.complete);
  EXPECT_EQ(running.directory, "C:\\BOOK");
  EXPECT_EQ(running.files.size(), 3u);
  EXPECT_EQ(running.groups.size(), 1u);
  EXPECT_EQ(running.medium.setupDir, "C:\\SETUP");
  EXPECT_EQ(running.medium.hostPath, dos::GetDriveMap()[0].hostPath);

  // Killed now, in the middle of a line.
  const std::string lines = drives_.ReadFile(journal);
  drives_.WriteFile(journal, lines + "ITEM\tBooks\tBo");
  ASSERT_TRUE(record::ListRecords()[0].record);
  EXPECT_EQ(record::Format(*record::ListRecords()[0].record), record::Format(running));
  drives_.WriteFile(journal, lines);

  // Killed after the record was written whole at the end, before its journal went.
  record::Finish();
  EXPECT_FALSE(drives_.HostExists(journal));
  const std::string whole = drives_.ReadFile(log);
  drives_.WriteFile(journal, lines);
  record::Record replayed;
  std::string error;
  ASSERT_TRUE(record::Parse(whole, replayed, error)) << error;
  ASSERT_TRUE(record::ReadJournal(log, replayed, error)) << error;
  EXPECT_EQ(record::Format(replayed), whole);

  // A journal that is not this title's is not taken in.
  drives_.WriteFile(journal, "TINSTALL-JOURNAL\t1\r\nTITLE\tAtlas\r\nDIR\tC:\\WINDOWS\r\n");
  ASSERT_FALSE(record::ListRecords()[0].record);
  EXPECT_NE(record::ListRecords()[0].error.find("belongs to another title"), std::string::npos);
}

// A journal line that cannot be written (the disk full, here a file size limit) makes the
// run a failed one, said by Failed and Error; the record written whole at the end still has
// all the run knew.
TEST_F(Records, AJournalLineThatCannotBeWrittenFailsTheRun) {
  const std::string journal = "C:\\WINDOWS\\TINSTALL\\BOOKOFDA.JNL";
  record::Begin("Book of Days", "DISK");
  record::DirectoryCreated("C:\\BOOK");
  EXPECT_FALSE(record::Failed());
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = before;
  tight.rlim_cur = drives_.ReadFile(journal).size() + 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  record::FileWritten("C:\\BOOK\\A-LONG-NAME.TXT");
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old);
  EXPECT_TRUE(record::Failed());
  EXPECT_NE(record::Error().find("BOOKOFDA.LOG"), std::string::npos) << record::Error();
  record::Abandon();
  ASSERT_EQ(Load().partial.size(), 0u);  // the file was never made
  EXPECT_EQ(Load().directories, std::vector<std::string>{"C:\\BOOK"});
}

// Records cannot be written (the folder for them is a file): nothing is begun, and why is
// said; a run that recorded nothing leaves no folder behind.
TEST_F(Records, ARecordThatCannotBeWrittenIsSaid) {
  record::Begin("Book of Days", "DISK");
  record::Abandon();
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\TINSTALL"));

  drives_.WriteFile("C:\\WINDOWS\\TINSTALL", "a file");
  EXPECT_FALSE(record::Begin("Book of Days", "DISK"));
  EXPECT_FALSE(record::Active());
  EXPECT_TRUE(record::Failed());
  EXPECT_NE(record::Error().find("C:\\WINDOWS\\TINSTALL"), std::string::npos) << record::Error();
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\TINSTALL"), "a file");
}

TEST_F(Records, AnUpdateExtendsTheRecordAndAnIdleRunLeavesItAlone) {
  record::Begin("Book of Days", "DISK");
  record::SetDirectory("C:\\BOOK");
  record::DirectoryCreated("C:\\BOOK");
  record::Finish();
  // The exact bytes are kept, to show that a run without reports does not even rewrite the file.
  const std::string first = drives_.ReadFile("C:\\WINDOWS\\TINSTALL\\BOOKOFDA.LOG");

  record::Begin("Book of Days", "DISK");
  record::Abandon();  // stopped before it wrote anything
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\TINSTALL\\BOOKOFDA.LOG"), first);

  record::Begin("Book of Days", "DISK");
  record::SetDirectory("C:\\BOOK");
  drives_.WriteFile("C:\\BOOK\\NEW.TXT", "n");
  record::FileWritten("C:\\BOOK\\NEW.TXT");
  record::Abandon();
  // The third run reported one file and stopped. The record is now incomplete, yet it still holds
  // the directory from the first run, which this run never reported.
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
  // BOOKOFDA belongs to the first title, so the last letter gives way to a digit: BOOKOFD1.
  EXPECT_TRUE(drives_.HostExists("C:\\WINDOWS\\TINSTALL\\BOOKOFD1.LOG"));
}

// A file of an earlier run that the user deleted stays on record through a later run that
// does not write it (a rerun finding the release current): the check after it must still
// find it missing. A file this run wrote and consumed drops out.
TEST_F(Records, ALaterRunKeepsAnEarlierRunsFileThatIsGone) {
  record::Begin("Book of Days", "DISK");
  record::SetDirectory("C:\\BOOK");
  for (const char* name : {"A.TXT", "B.TXT"}) {
    record::FileWritten(std::string("C:\\BOOK\\") + name);
    drives_.WriteFile(std::string("C:\\BOOK\\") + name, name);
  }
  record::Finish();
  std::remove(drives_.Host("C:\\BOOK\\A.TXT").c_str());

  record::Begin("Book of Days", "DISK");
  record::SetDirectory("C:\\BOOK");
  record::FileWritten("C:\\BOOK\\C.Z");
  drives_.WriteFile("C:\\BOOK\\C.Z", "archive");
  record::FileWritten("C:\\BOOK\\C.TXT");
  drives_.WriteFile("C:\\BOOK\\C.TXT", "c");
  std::remove(drives_.Host("C:\\BOOK\\C.Z").c_str());  // expanded, deleted
  record::Finish();
  std::vector<std::string> paths;
  for (const record::FileEntry& f : Load().files) paths.push_back(f.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"C:\\BOOK\\A.TXT", "C:\\BOOK\\B.TXT", "C:\\BOOK\\C.TXT"}));
}

// Reports outside a recording are ignored, and so is Finish. Not even the TINSTALL directory is
// made.
TEST_F(Records, NothingIsRecordedWithoutABegin) {
  record::DirectoryCreated("C:\\X");
  record::FileWritten("C:\\X\\Y");
  record::Finish();
  EXPECT_TRUE(record::ListRecords().empty());
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\TINSTALL"));
}

}  // namespace

// Titles whose names begin alike each keep a record of their own, however many there are,
// and a title comes back to its own record even when an earlier name has been freed since.
TEST_F(Records, RecordNamesNeverCollide) {
  for (int n = 0; n <= 11; ++n) {
    record::Begin("Meridian Volume " + std::to_string(n), "DISK");
    record::DirectoryCreated("C:\\VOL" + std::to_string(n));
    record::Finish();
  }
  std::map<std::string, std::string> titles;  // record file -> title
  for (const record::Listed& listed : record::ListRecords()) {
    ASSERT_TRUE(listed.record) << listed.path << ": " << listed.error;
    titles[listed.path] = listed.record->title;
  }
  ASSERT_EQ(titles.size(), 12u);
  EXPECT_EQ(titles["C:\\WINDOWS\\TINSTALL\\MERIDIAN.LOG"], "Meridian Volume 0");
  EXPECT_EQ(titles["C:\\WINDOWS\\TINSTALL\\MERIDI10.LOG"], "Meridian Volume 10");
  EXPECT_EQ(Load("C:\\WINDOWS\\TINSTALL\\MERIDIAN.LOG").directories,
            std::vector<std::string>{"C:\\VOL0"});

  // Volume 1's name is free again; Volume 5 still finds its own record.
  std::remove(drives_.Host("C:\\WINDOWS\\TINSTALL\\MERIDIA1.LOG").c_str());
  record::Begin("Meridian Volume 5", "DISK");
  record::DirectoryCreated("C:\\VOL5\\MORE");
  record::Finish();
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\TINSTALL\\MERIDIA1.LOG"));
  EXPECT_EQ(Load("C:\\WINDOWS\\TINSTALL\\MERIDIA5.LOG").directories,
            (std::vector<std::string>{"C:\\VOL5", "C:\\VOL5\\MORE"}));
  // A record that cannot be read keeps its name from being given away.
  drives_.WriteFile("C:\\WINDOWS\\TINSTALL\\MERIDIA1.LOG", "damaged");
  record::Begin("Meridian Volume 12", "DISK");
  record::DirectoryCreated("C:\\VOL12");
  record::Finish();
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\TINSTALL\\MERIDIA1.LOG"), "damaged");
  EXPECT_EQ(Load("C:\\WINDOWS\\TINSTALL\\MERIDI12.LOG").title, "Meridian Volume 12");
}

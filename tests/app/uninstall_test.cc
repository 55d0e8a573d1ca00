// The removal engine over a record written by hand: which files go and which stay, the
// database list and profiles put back, directories deepest first, and a removal stopped at
// every step and run again ending where one run ends; entries naming places the installation
// does not own, files another title lists, killed runs' leftovers; and records made by the
// recorder as the writers call it, taken back by the removal.
#include "setup/app/uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "setup/host/drives/dos.h"
#include "setup/host/win16/profile.h"
#include "setup/transfer/install_marker.h"
#include "setup/util/util.h"
#include "tests/support/scratch_drives.h"

namespace {

namespace record = session::record;

class Removal : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.MakeDir("C:\\WINDOWS");
    session::ApplySettings(support::PlainSettings(dos::GetDriveMap()));
  }
  void TearDown() override { session::ApplySettings(support::PlainSettings()); }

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
    drives_.WriteFile("C:\\WINDOWS\\BOOKWP.INI", "[Ext]\r\nbk=book.exe ^.bk\r\nnew=1\r\n");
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
    // Killed after its work file took the name: the new bytes are on the record.
    drives_.WriteFile("C:\\BOOK\\HALF.TXT", "hal");
    r.partial = {{"C:\\BOOK\\HALF.TXT", 3, "", false}};
    r.partial[0].sha256 = *record::FileDigest("C:\\BOOK\\HALF.TXT", r.partial[0].size);
    r.profiles = {{"C:\\WINDOWS\\BOOKWP.INI", "Ext", "bk", std::string("notepad.exe ^.bk")},
                  {"C:\\WINDOWS\\BOOKWP.INI", "Ext", "new", std::nullopt},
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
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\BOOKWP.INI"), "[Ext]\r\nbk=notepad.exe ^.bk\r\n");
  }
  // The files of the records' folder, as a kill would leave them, and put back.
  std::map<std::string, std::string> RecordFiles() {
    std::map<std::string, std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(drives_.Host("C:\\WINDOWS\\TINSTALL")))
      files[entry.path().filename().string()] =
          drives_.ReadFile("C:\\WINDOWS\\TINSTALL\\" + entry.path().filename().string());
    return files;
  }
  void RestoreRecordFiles(const std::map<std::string, std::string>& files) {
    const auto folder = drives_.Host("C:\\WINDOWS\\TINSTALL");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files)
      drives_.WriteFile("C:\\WINDOWS\\TINSTALL\\" + name, bytes);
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
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\BOOKWP.INI"), "[Ext]\r\nbk=notepad.exe ^.bk\r\n");
  }
}

// A key the installation changed comes back as its line was, blanks, quotes, case and line
// end included, not as a rewrite of its value; a later line stays where it is.
TEST_F(Removal, ProfileLinesComeBackByteForByte) {
  for (const std::string earlier : {"Order= 1\r\n", "order = 1 \r\n", "Order=\"1\"\r\n",
                                    "Order=1\n", "Order= 1", "Order=1\r\n"}) {
    SCOPED_TRACE(earlier);
    const std::string text = "[Ext]\r\nbk=notepad.exe\r\n" + earlier;
    drives_.WriteFile("C:\\WINDOWS\\BOOKWP.INI", text);
    ASSERT_TRUE(record::Begin("Book", "CDROM"));
    record::SetDirectory("C:\\BOOK");
    ASSERT_TRUE(win::WritePrivateProfileString("Ext", "Order", "2", "BOOKWP.INI"));
    ASSERT_TRUE(win::WritePrivateProfileString("Ext", "Order", "3", "BOOKWP.INI"));
    ASSERT_TRUE(record::Finish());
    // The user's own line after it, added since.
    ASSERT_TRUE(win::WritePrivateProfileString("Ext", "mine", "x", "BOOKWP.INI"));

    setup::InstalledTitle title;
    std::string error;
    ASSERT_TRUE(setup::FindInstalledTitle("Book", title, error)) << error;
    EXPECT_TRUE(setup::RemoveInstallation(title, [] { return true; }).failed.empty());
    const std::string restored = earlier.back() == '\n' ? earlier : earlier + "\r\n";
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\BOOKWP.INI"),
              "[Ext]\r\nbk=notepad.exe\r\n" + restored + "mine=x\r\n");
  }
}

// A lookup tells a name without a record from a record that cannot be read. The second record here
// has only its first two lines, so the error gives its path and the file stays in place.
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

setup::RemovalReport RemoveAll(const setup::InstalledTitle& title) {
  return setup::RemoveInstallation(title, [] { return true; });
}

record::FileEntry Entry(const std::string& path, uint64_t size, const std::string& sha256,
                        bool replaced = false) {
  return {path, size, sha256, replaced};
}

// A record of the title Book in C:\BOOK, written where the removal finds it.
setup::InstalledTitle Recorded(record::Record r, const std::string& title = "Book") {
  r.title = title;
  if (r.directory.empty()) r.directory = "C:\\BOOK";
  r.complete = true;
  const std::string path = record::RecordPathFor(title);
  EXPECT_TRUE(record::WriteRecord(path, r));
  return {path, r};
}

// Digests written down here, not made by the function the record is written with.
constexpr char kText[] = "982d9e3eb996f559e633f4d194def3761d909f5a3b647d1a851fead67c32c9d1";
constexpr char kRelease1[] = "c40ffd4b1da7805cbba7f81a2f97c3ef3aa9d1455588357845a94165683a9c23";
constexpr char kRelease2[] = "2ed4cfc8a1b1cc6631d6b2bf70b00173ac9d8eb3d6626473d005c8ede9582bcc";
constexpr char kBlock[] = "78d6e131e7976d55308432e73faac5fe5b3e08265f3a22cc30209d9fa0d0ea1d";

std::string Block() {
  std::string bytes(40000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) % 251);
  return bytes;
}

// A file whose bytes changed but not its size is the user's: the digest covers every byte.
TEST_F(Removal, ASameSizeChangeAnywhereKeepsTheFile) {
  std::string changed = Block();
  changed[30000] = static_cast<char>(changed[30000] ^ 1);
  const struct {
    const char* what;
    std::string recorded, now, digest;
    bool kept;
  } cases[] = {
      {"unchanged text", "text", "text", kText, false},
      {"text in capitals", "text", "TEXT", kText, true},
      {"unchanged 40,000 bytes", Block(), Block(), kBlock, false},
      {"byte 30,000 of 40,000 changed", Block(), changed, kBlock, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    drives_.WriteFile("C:\\BOOK\\FILE.DAT", c.now);
    record::Record r;
    r.files = {Entry("C:\\BOOK\\FILE.DAT", c.recorded.size(), c.digest)};
    const auto report = RemoveAll(Recorded(r));
    EXPECT_EQ(drives_.HostExists("C:\\BOOK\\FILE.DAT"), c.kept);
    EXPECT_EQ(report.keptChanged.size(), c.kept ? 1u : 0u);
  }
}

// A killed update leaves the earlier release's FILE entry and the new PARTIAL one: the file
// goes only when it holds the bytes of either.
TEST_F(Removal, AKilledUpdateTakesOnlyBytesOfItsOwn) {
  const struct {
    const char* what;
    const char* now;
    bool newBytesKnown, kept;
  } cases[] = {
      {"killed while staging, the earlier release", "release 1", true, false},
      {"killed after the rename", "release 2", true, false},
      {"the user's notes appended", "release 1, and my notes", true, true},
      {"the new bytes never recorded", "release 2", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    drives_.WriteFile("C:\\BOOK\\README.TXT", c.now);
    record::Record r;
    r.files = {Entry("C:\\BOOK\\README.TXT", 9, kRelease1)};
    r.partial = {
        Entry("C:\\BOOK\\README.TXT", c.newBytesKnown ? 9 : 0, c.newBytesKnown ? kRelease2 : "")};
    const auto report = RemoveAll(Recorded(r));
    EXPECT_EQ(drives_.HostExists("C:\\BOOK\\README.TXT"), c.kept);
    EXPECT_EQ(report.keptChanged, c.kept ? std::vector<std::string>{"C:\\BOOK\\README.TXT"}
                                         : std::vector<std::string>{});
  }
  // Only a PARTIAL entry, its bytes unknown: kept, and said so.
  drives_.WriteFile("C:\\BOOK\\HALF.TXT", "the user's");
  record::Record r;
  r.partial = {Entry("C:\\BOOK\\HALF.TXT", 0, "")};
  EXPECT_EQ(RemoveAll(Recorded(r)).keptChanged, std::vector<std::string>{"C:\\BOOK\\HALF.TXT"});
  EXPECT_EQ(drives_.ReadFile("C:\\BOOK\\HALF.TXT"), "the user's");
}

// Every kind of entry naming a place the installation does not own is refused and left
// alone, whatever its digest says.
TEST_F(Removal, EntriesOutsideWhatTheInstallationOwnsAreRefused) {
  drives_.WriteFile("C:\\AUTOEXEC.BAT", "text");
  drives_.WriteFile("C:\\WINDOWS\\SYSTEM.INI", "text");
  drives_.WriteFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\nload=\r\n");
  drives_.WriteFile("C:\\WINDOWS\\SYSTEM\\DRIVER.INI", "[x]\r\ny=1\r\n");
  drives_.WriteFile("C:\\AUTOEXEC.$BA", "text");
  drives_.WriteFile("C:\\QDEX.DB", "C:\\BOOK\\DB Book\r\n");
  drives_.MakeDir("C:\\EMPTYDIR");
  drives_.MakeDir("C:\\BOOK");
  const std::string winIni = drives_.ReadFile("C:\\WINDOWS\\WIN.INI");
  const struct {
    const char* what;
    std::string directory;
    std::function<void(record::Record&)> entry;
    std::string refused;
  } cases[] = {
      {"a file in the root", "",
       [](record::Record& r) { r.files = {Entry("C:\\AUTOEXEC.BAT", 4, kText)}; },
       "FILE C:\\AUTOEXEC.BAT"},
      {"a file up two levels", "",
       [](record::Record& r) {
         r.files = {Entry("c:\\book\\..\\..\\WINDOWS\\SYSTEM.INI", 4, kText)};
       },
       "FILE c:\\book\\..\\..\\WINDOWS\\SYSTEM.INI"},
      {"a file up one level", "",
       [](record::Record& r) { r.files = {Entry("C:\\BOOK\\..\\WINDOWS\\SYSTEM.INI", 4, kText)}; },
       "FILE C:\\BOOK\\..\\WINDOWS\\SYSTEM.INI"},
      {"a partial file in the root", "",
       [](record::Record& r) { r.partial = {Entry("C:\\AUTOEXEC.BAT", 4, kText)}; },
       "PARTIAL C:\\AUTOEXEC.BAT"},
      {"a work name in the root", "", [](record::Record& r) { r.workFiles = {"C:\\AUTOEXEC.$BA"}; },
       "WORK C:\\AUTOEXEC.$BA"},
      {"a work entry naming a profile", "",
       [](record::Record& r) { r.workFiles = {"C:\\WINDOWS\\SYSTEM.INI"}; },
       "WORK C:\\WINDOWS\\SYSTEM.INI"},
      {"a key of the system's profile", "",
       [](record::Record& r) {
         r.profiles = {{"C:\\WINDOWS\\WIN.INI", "windows", "load", std::nullopt}};
       },
       "PROFILE C:\\WINDOWS\\WIN.INI"},
      {"a profile below the Windows directory", "",
       [](record::Record& r) {
         r.profiles = {{"C:\\WINDOWS\\SYSTEM\\DRIVER.INI", "x", "y", std::nullopt}};
       },
       "PROFILE C:\\WINDOWS\\SYSTEM\\DRIVER.INI"},
      {"the system's profile as made", "",
       [](record::Record& r) { r.profileFiles = {"C:\\WINDOWS\\SYSTEM.INI"}; },
       "PROFILEFILE C:\\WINDOWS\\SYSTEM.INI"},
      {"a folder in the root", "", [](record::Record& r) { r.directories = {"C:\\EMPTYDIR"}; },
       "DIR C:\\EMPTYDIR"},
      {"a folder climbing out", "",
       [](record::Record& r) { r.directories = {"C:\\BOOK\\..\\EMPTYDIR"}; },
       "DIR C:\\BOOK\\..\\EMPTYDIR"},
      {"a database list in the root", "",
       [](record::Record& r) {
         r.databases = {{"C:\\QDEX.DB", "C:\\BOOK\\DB Book", true}};
       },
       "DATABASE C:\\QDEX.DB"},
      {"the root as the installation directory", "C:\\",
       [](record::Record& r) { r.files = {Entry("C:\\AUTOEXEC.BAT", 4, kText)}; },
       "FILE C:\\AUTOEXEC.BAT"},
      {"the Windows directory as the installation directory", "C:\\WINDOWS",
       [](record::Record& r) { r.files = {Entry("C:\\WINDOWS\\SYSTEM.INI", 4, kText)}; },
       "FILE C:\\WINDOWS\\SYSTEM.INI"},
      {"the Windows directory spelt another way", "C:\\BOOK\\..\\WINDOWS",
       [](record::Record& r) { r.files = {Entry("C:\\BOOK\\..\\WINDOWS\\SYSTEM.INI", 4, kText)}; },
       "FILE C:\\BOOK\\..\\WINDOWS\\SYSTEM.INI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record::Record r;
    r.directory = c.directory;
    c.entry(r);
    const auto report = RemoveAll(Recorded(r));
    EXPECT_EQ(report.refused, std::vector<std::string>{c.refused});
    EXPECT_TRUE(report.keptChanged.empty() && report.failed.empty());
    EXPECT_EQ(drives_.ReadFile("C:\\AUTOEXEC.BAT"), "text");
    EXPECT_EQ(drives_.ReadFile("C:\\AUTOEXEC.$BA"), "text");
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\SYSTEM.INI"), "text");
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\WIN.INI"), winIni);
    EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\SYSTEM\\DRIVER.INI"), "[x]\r\ny=1\r\n");
    EXPECT_EQ(drives_.ReadFile("C:\\QDEX.DB"), "C:\\BOOK\\DB Book\r\n");
    EXPECT_TRUE(drives_.HostExists("C:\\EMPTYDIR"));
  }
}

// Two titles in one folder writing the same program: the first removal keeps it for the
// other, whose record then owns it; a removal by the folder asks which title is meant.
TEST_F(Removal, AFileAnotherTitleListsStaysAndPassesToIt) {
  drives_.WriteFile("C:\\PLAIN\\VIEWER.EXE", "text");
  drives_.WriteFile("C:\\PLAIN\\ATLAS.DAT", "text");
  record::Record atlas, books;
  atlas.directory = books.directory = "C:\\PLAIN";
  atlas.directories = {"C:\\PLAIN"};
  atlas.files = {Entry("C:\\PLAIN\\VIEWER.EXE", 4, kText), Entry("C:\\PLAIN\\ATLAS.DAT", 4, kText)};
  books.files = {Entry("C:\\PLAIN\\VIEWER.EXE", 4, kText, true)};
  // A file both list whose bytes are the other's: kept for it, not called changed.
  drives_.WriteFile("C:\\PLAIN\\HELP.HLP", "TEXT");
  atlas.files.push_back(Entry("C:\\PLAIN\\HELP.HLP", 4, kText));
  books.files.push_back(Entry("C:\\PLAIN\\HELP.HLP", 4,
                              "e4ba216b53e675d3ce45a8584de79ecc013718ef83ebd53f29d47d97af594386"));
  Recorded(atlas, "Atlas");
  Recorded(books, "Books");

  setup::InstalledTitle found;
  std::string error;
  EXPECT_FALSE(setup::FindInstalledTitle("c:\\plain\\", found, error));
  EXPECT_NE(error.find("\"c:\\plain\\\" names more than one installed title: Atlas ("),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("Books ("), std::string::npos) << error;
  EXPECT_NE(error.find("name the one to remove"), std::string::npos) << error;

  ASSERT_TRUE(setup::FindInstalledTitle("atlas", found, error)) << error;
  const auto first = RemoveAll(found);
  EXPECT_EQ(first.keptOwned, (std::vector<std::string>{"C:\\PLAIN\\VIEWER.EXE (Books)",
                                                       "C:\\PLAIN\\HELP.HLP (Books)"}));
  EXPECT_TRUE(first.keptChanged.empty());
  EXPECT_TRUE(drives_.HostExists("C:\\PLAIN\\VIEWER.EXE"));
  EXPECT_FALSE(drives_.HostExists("C:\\PLAIN\\ATLAS.DAT"));

  ASSERT_TRUE(setup::FindInstalledTitle("C:\\PLAIN", found, error)) << error;
  EXPECT_EQ(found.record.title, "Books");
  const auto last = RemoveAll(found);
  EXPECT_TRUE(last.keptReplaced.empty() && last.keptOwned.empty());
  EXPECT_FALSE(drives_.HostExists("C:\\PLAIN\\VIEWER.EXE"));
  EXPECT_FALSE(drives_.HostExists("C:\\PLAIN\\HELP.HLP"));
  EXPECT_FALSE(drives_.HostExists("C:\\PLAIN"));  // Atlas made it; it passed to Books
}

// An installation killed while it stages a file: the work file is on the record, and the
// removal takes it, the marker of the unfinished installation and then the folder.
TEST_F(Removal, AKilledRunsWorkFilesAreOnRecordAndGo) {
  record::Begin("Book", "DISK");
  record::SetDirectory("C:\\BOOK");
  ASSERT_TRUE(util::MakeDirPath("C:\\BOOK"));
  std::string marker;
  ASSERT_TRUE(setup::MarkInstallUnfinished("C:\\BOOK", "Book", {}, marker));
  record::FileWritten("C:\\BOOK\\BIG.DAT");
  auto staged = dos::StagedFile::Create("C:\\BOOK\\BIG.DAT");
  ASSERT_TRUE(staged);
  const std::string work = "C:\\BOOK\\BIG.$DA";  // the first work name, free here
  ASSERT_EQ(staged->Stream().write("text", 4), 4u);

  // The records as a kill here leaves them.
  const auto killedAt = RecordFiles();
  staged->Stream().close();
  const std::string leftover = drives_.ReadFile(work);
  staged.reset();
  record::Abandon();
  drives_.WriteFile(work, leftover);
  RestoreRecordFiles(killedAt);

  setup::InstalledTitle title;
  std::string error;
  ASSERT_TRUE(setup::FindInstalledTitle("Book", title, error)) << error;
  EXPECT_NE(std::find(title.record.workFiles.begin(), title.record.workFiles.end(), work),
            title.record.workFiles.end());
  const auto report = RemoveAll(title);
  EXPECT_TRUE(report.failed.empty() && report.refused.empty() && report.keptChanged.empty());
  EXPECT_FALSE(drives_.HostExists("C:\\BOOK"));
}

// The next installation takes a killed run's work files away first, where a removal could.
TEST_F(Removal, TheNextRunTakesAKilledRunsWorkFiles) {
  drives_.WriteFile("C:\\BOOK\\BIG.$DA", "half");
  drives_.WriteFile("C:\\WINDOWS\\BOOK.$IN", "half");
  drives_.WriteFile("C:\\AUTOEXEC.$BA", "the user's");
  drives_.WriteFile("C:\\WINDOWS\\SYSTEM\\DRIVER.$IN", "the user's");
  setup::RemoveKilledRunsWorkFiles(
      "C:\\BOOK", {"C:\\BOOK\\BIG.$DA", "C:\\WINDOWS\\BOOK.$IN", "C:\\AUTOEXEC.$BA",
                   "C:\\WINDOWS\\SYSTEM\\DRIVER.$IN", "C:\\BOOK\\GONE.$DA"});
  EXPECT_FALSE(drives_.HostExists("C:\\BOOK\\BIG.$DA"));
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\BOOK.$IN"));
  EXPECT_EQ(drives_.ReadFile("C:\\AUTOEXEC.$BA"), "the user's");
  EXPECT_EQ(drives_.ReadFile("C:\\WINDOWS\\SYSTEM\\DRIVER.$IN"), "the user's");
}

// A removal killed while it rewrites a profile leaves that work file on the title's record,
// and the removal run again takes it.
TEST_F(Removal, AKilledRemovalsWorkFilesAreOnRecordAndGo) {
  drives_.WriteFile("C:\\WINDOWS\\BOOK.INI", "[Book]\r\nPath=C:\\BOOK\r\n");
  record::Record r;
  r.profiles = {{"C:\\WINDOWS\\BOOK.INI", "Book", "Path", std::nullopt}};
  const setup::InstalledTitle title = Recorded(r);
  record::BeginRemoval(title.recordPath, title.record);
  auto staged = dos::StagedFile::Create("C:\\WINDOWS\\BOOK.INI");
  ASSERT_TRUE(staged);
  const std::string work = "C:\\WINDOWS\\BOOK.$IN";  // the first work name, free here
  const auto killedAt = RecordFiles();
  staged->Stream().close();
  staged.reset();
  record::EndRemoval();
  drives_.WriteFile(work, "[Bo");
  RestoreRecordFiles(killedAt);

  setup::InstalledTitle again;
  std::string error;
  ASSERT_TRUE(setup::FindInstalledTitle("Book", again, error)) << error;
  EXPECT_EQ(again.record.workFiles, std::vector<std::string>{work});
  EXPECT_TRUE(RemoveAll(again).refused.empty());
  EXPECT_FALSE(drives_.HostExists(work));
  EXPECT_FALSE(drives_.HostExists("C:\\WINDOWS\\TINSTALL"));
}

// A commit puts the new bytes on the record before the rename, so a kill right after it
// leaves a file the removal knows for its own.
TEST_F(Removal, TheNewBytesAreOnRecordBeforeTheRename) {
  record::Begin("Book", "DISK");
  record::SetDirectory("C:\\BOOK");
  record::FileWritten("C:\\BOOK\\README.TXT");
  drives_.WriteFile("C:\\BOOK\\README.TXT", "release 1");
  record::Finish();
  record::Begin("Book", "DISK");
  record::SetDirectory("C:\\BOOK");
  record::FileWritten("C:\\BOOK\\README.TXT");
  auto staged = dos::StagedFile::Create("C:\\BOOK\\README.TXT");
  ASSERT_TRUE(staged);
  ASSERT_EQ(staged->Stream().write("release 2", 9), 9u);
  ASSERT_TRUE(staged->Commit());
  staged.reset();
  // Killed here, before the recorder heard of the next file.
  const auto killedAt = RecordFiles();
  record::Abandon();
  RestoreRecordFiles(killedAt);
  setup::InstalledTitle title;
  std::string error;
  ASSERT_TRUE(setup::FindInstalledTitle("Book", title, error)) << error;
  const record::Record& r = title.record;
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].sha256, kRelease1);
  ASSERT_EQ(r.partial.size(), 1u);
  EXPECT_EQ(r.partial[0].sha256, kRelease2);
  EXPECT_FALSE(r.partial[0].replaced);
  const auto report = RemoveAll(title);
  EXPECT_TRUE(report.keptChanged.empty());
  EXPECT_FALSE(drives_.HostExists("C:\\BOOK\\README.TXT"));
}

// What was there before the first installation stays, however deep it lies, and stays the
// user's through an update that rewrites it.
TEST_F(Removal, WhatWasThereBeforeStays) {
  const std::string deep = "C:\\BOOK\\1\\2\\3\\4\\5\\6\\7\\8\\9\\NOTES.TXT";
  drives_.WriteFile(deep, "the user's");
  drives_.WriteFile("C:\\BOOK\\USER.TXT", "the user's");
  record::Begin("Book", "DISK");
  record::SetDirectory("C:\\BOOK");
  for (const std::string& path : {deep, std::string("C:\\BOOK\\USER.TXT")}) {
    record::FileWritten(path);
    drives_.WriteFile(path, "the title's");
  }
  record::Finish();
  record::Begin("Book", "DISK");  // an update rewrites it
  record::SetDirectory("C:\\BOOK");
  record::FileWritten("C:\\BOOK\\USER.TXT");
  drives_.WriteFile("C:\\BOOK\\USER.TXT", "the title's, release 2");
  record::Finish();

  setup::InstalledTitle title;
  std::string error;
  ASSERT_TRUE(setup::FindInstalledTitle("Book", title, error)) << error;
  ASSERT_EQ(title.record.files.size(), 2u);
  EXPECT_TRUE(title.record.files[0].replaced && title.record.files[1].replaced);
  EXPECT_EQ(RemoveAll(title).keptReplaced.size(), 2u);
  EXPECT_TRUE(drives_.HostExists(deep));
  EXPECT_TRUE(drives_.HostExists("C:\\BOOK\\USER.TXT"));
}

// Only the folders the installation made are on record: one that was there stays.
TEST_F(Removal, AFolderThatWasThereStays) {
  drives_.WriteFile("C:\\TITLES\\OTHER.TXT", "the user's");
  std::remove(drives_.Host("C:\\TITLES\\OTHER.TXT").c_str());
  record::Begin("Book", "DISK");
  record::SetDirectory("C:\\TITLES\\BOOK");
  ASSERT_TRUE(util::MakeDirPath("C:\\TITLES\\BOOK\\DB"));
  record::FileWritten("C:\\TITLES\\BOOK\\DB\\TEXT.TXT");
  drives_.WriteFile("C:\\TITLES\\BOOK\\DB\\TEXT.TXT", "text");
  record::Finish();

  setup::InstalledTitle title;
  std::string error;
  ASSERT_TRUE(setup::FindInstalledTitle("Book", title, error)) << error;
  EXPECT_EQ(title.record.directories,
            (std::vector<std::string>{"C:\\TITLES\\BOOK", "C:\\TITLES\\BOOK\\DB"}));
  ASSERT_EQ(title.record.files.size(), 1u);
  EXPECT_EQ(title.record.files[0].sha256, kText);
  const auto report = RemoveAll(title);
  EXPECT_TRUE(report.failed.empty() && report.refused.empty());
  EXPECT_FALSE(drives_.HostExists("C:\\TITLES\\BOOK"));
  EXPECT_TRUE(drives_.HostExists("C:\\TITLES"));
}

}  // namespace

/*
 * Builds small archives in memory, damages some of them, and runs ExtractArchive on a scratch
 * drive to see which files, stamps, progress chunks and diagnostics come out. The fixture's
 * Extract writes the bytes to DATA.Z and expands them, by default into the same directory. The
 * config goes in with the display setting and comes back with the transfer status, while the
 * progress window, created before each run, records the chunks. The rule behind the damage tests
 * is that a member takes its name only when it is complete, and that an archive with a failed
 * member gives a nonzero result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "setup/host/drives/dos.h"
#include "setup/host/log.h"
#include "setup/transfer/extract.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using transfer_test::BuildArchive;
using transfer_test::LayoutOf;
using transfer_test::Member;
using transfer_test::RecordingProgress;
using transfer_test::SampleText;

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.AddDrive('C');
    drives.MakeDir("C:\\BOOK\\DB");
    config.displayFiles = 1;
  }
  // The archive lies in the default output directory, so a listing of that directory includes
  // DATA.Z, and clearing it between cases removes the old archive too.
  int Extract(const std::string& archive, RecordingProgress& progress,
              const std::string& outputDir = "C:\\BOOK\\DB") {
    drives.WriteFile("C:\\BOOK\\DB\\DATA.Z", archive);
    return setup::ExtractArchive("C:\\BOOK\\DB\\DATA.Z", outputDir, progress, config);
  }
  // The sizes cover a member of several chunks, one of a single chunk and an empty one. The time
  // stamp 0 must be written as it is and not taken for a missing stamp.
  std::vector<Member> ThreeMembers() {
    return {{"BOOK.DBF", SampleText(20000, 21), 0x5A21, 0x6C40},
            {"BOOK.IDX", SampleText(500, 22), 0x5A22, 0x0000},
            {"BOOK.CAT", "", 0x5A23, 0x0020}};
  }

  support::ScratchDrives drives;
  setup::SetupConfig config;
};

TEST_F(ExtractTest, ExpandsEveryMemberWithItsStampAndReportsEachChunk) {
  support::HeadlessSession session;
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  const std::vector<Member> members = ThreeMembers();
  EXPECT_EQ(Extract(BuildArchive(members), progress), 0);
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    const std::string path = "C:\\BOOK\\DB\\" + m.name;
    EXPECT_EQ(drives.ReadFile(path), m.data);
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(dos::GetFileStamp(path, date, time));
    EXPECT_EQ(date, m.date);
    EXPECT_EQ(time, m.time);
  }
  // Chunks hold at most 8192 bytes and do not run across members: 20000 = 8192 + 8192 + 3616, then
  // 500, and the empty member reports nothing.
  EXPECT_EQ(progress.chunks, (std::vector<uint32_t>{8192, 8192, 3616, 500}));
  EXPECT_EQ(progress.GetItemText(1007, 300), "C:\\BOOK\\DB\\DATA.Z");
  EXPECT_EQ(progress.GetItemText(1008, 300), "C:\\BOOK\\DB\\BOOK.CAT");
  EXPECT_EQ(config.transferStatus, 0);
}

TEST_F(ExtractTest, CancelFinishesTheCurrentMemberOnly) {
  support::HeadlessSession session("[Dialog 107]\nCancelAfter=1\n");
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  // A cancel is not a failure: the result stays 0 and only transferStatus tells of it, so a caller
  // has to look at both.
  EXPECT_EQ(Extract(BuildArchive(ThreeMembers()), progress), 0);
  EXPECT_EQ(config.transferStatus, setup::TRANSFER_CANCELLED);
  // The cancel comes after the first chunk of 8192, yet the remaining 11808 bytes are written, so
  // the file is not left cut short.
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\BOOK.DBF"), SampleText(20000, 21));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\DB\\BOOK.IDX"));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\DB\\BOOK.CAT"));
}

TEST_F(ExtractTest, WithoutDisplayFilesTheNameLinesStayEmpty) {
  support::HeadlessSession session;
  config.displayFiles = 0;
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  EXPECT_EQ(Extract(BuildArchive(ThreeMembers()), progress), 0);
  EXPECT_EQ(progress.GetItemText(1007, 300), "");
  EXPECT_EQ(progress.GetItemText(1008, 300), "");
}

TEST_F(ExtractTest, DamageEndsWithANonzeroResult) {
  // damage changes a freshly built archive in place. The two flags say whether the first member
  // must come out whole and whether the second may leave a file under its name.
  struct DamageCase {
    const char* name;
    void (*damage)(std::string& archive);
    bool firstExtracted;
    bool secondWritten;
  };
  const DamageCase cases[] = {
      {"header checksum of the second member",
       [](std::string& a) { a[LayoutOf(a)[1].headerOffset + 1] ^= 1; }, true, false},
      {"packed data of the second member (CRC mismatch)",
       [](std::string& a) {
         const auto m = LayoutOf(a)[1];
         // The header is untouched and stays valid, so only the CRC over the data can notice the
         // change.
         a[m.dataOffset + m.packedSize - 1] ^= 0x40;
       },
       true, false},
      {"unknown method in the second member",
       [](std::string& a) {
         const auto m = LayoutOf(a)[1];
         a[m.headerOffset + 5] = '6';
         // With the header checksum made right again, the case gets as far as the method and does
         // not stop at the checksum like the first one.
         transfer_test::FixChecksum(a, m);
       },
       true, false},
      {"archive cut short inside the first member",
       [](std::string& a) { a.resize(LayoutOf(a)[0].dataOffset + 10); }, false, false},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::HeadlessSession session;
    // Files left by the case before could decide the checks below in place of this run.
    std::filesystem::remove_all(drives.Host("C:\\BOOK\\DB"));
    drives.MakeDir("C:\\BOOK\\DB");
    // Stored members, so that a flipped byte is a wrong byte and not a broken code.
    std::string archive = BuildArchive({{"FIRST.TXT", SampleText(3000, 23)},
                                        {"SECOND.BIN", std::string("\x01\x02\x03\x04\x05\x06", 6)},
                                        {"THIRD.TXT", SampleText(100, 24)}});
    c.damage(archive);
    RecordingProgress progress;
    ASSERT_TRUE(progress.Create());
    EXPECT_NE(Extract(archive, progress), 0);
    EXPECT_EQ(drives.HostExists("C:\\BOOK\\DB\\FIRST.TXT") &&
                  drives.ReadFile("C:\\BOOK\\DB\\FIRST.TXT") == SampleText(3000, 23),
              c.firstExtracted);
    EXPECT_EQ(drives.HostExists("C:\\BOOK\\DB\\SECOND.BIN"), c.secondWritten);
    // ExtractArchive shows no message of its own; telling the user is left to the caller, which
    // has only the result to go by.
    EXPECT_TRUE(session.MessageBoxes().empty());
  }
}

TEST_F(ExtractTest, ADamagedMemberLeavesTheEarlierFileAndNoWorkFile) {
  struct Row {
    const char* what;
    void (*damage)(std::string& archive);
  };
  const Row rows[] = {
      {"CRC mismatch",
       [](std::string& a) {
         const auto m = LayoutOf(a)[0];
         a[m.dataOffset - 5] ^= 1;  // the stored CRC, 5 bytes before the data
         // The CRC lies inside the header, so changing it breaks the header checksum as well.
         // Without this step the member would be refused before its data is expanded.
         transfer_test::FixChecksum(a, m);
       }},
      {"declares 4 GiB - 1 over its few packed bytes",
       [](std::string& a) {
         const auto m = LayoutOf(a)[0];
         // Four bytes of FF declare 4294967295 expanded bytes, far more than the packed data can
         // yield, so the member must fail without touching the file already there.
         for (size_t k = 0; k < 4; ++k) a[m.headerOffset + 2 + 9 + k] = '\xFF';
         transfer_test::FixChecksum(a, m);
       }},
  };
  const std::string earlier = "the release before";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    support::HeadlessSession session;
    std::filesystem::remove_all(drives.Host("C:\\BOOK\\DB"));
    drives.MakeDir("C:\\BOOK\\DB");
    drives.WriteFile("C:\\BOOK\\DB\\VIEWER.EXE", earlier, support::Stamp{0x5021, 0x6000});
    std::string archive = BuildArchive({{"VIEWER.EXE", SampleText(20000, 31), 0x5A21, 0x6C40}});
    // Stored data would not exercise the decoder; this makes sure that the damage is met while
    // really expanding.
    ASSERT_LT(LayoutOf(archive)[0].packedSize, 20000u);  // compressed
    row.damage(archive);
    RecordingProgress progress;
    ASSERT_TRUE(progress.Create());
    EXPECT_NE(Extract(archive, progress), 0);
    EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\VIEWER.EXE"), earlier);
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(dos::GetFileStamp("C:\\BOOK\\DB\\VIEWER.EXE", date, time));
    EXPECT_EQ(date, 0x5021);
    EXPECT_EQ(time, 0x6000);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drives.Host("C:\\BOOK\\DB")))
      names.push_back(entry.path().filename().string());
    // The order of a directory iterator is not specified, so the names are sorted. The whole
    // listing is compared because that finds a leftover work file whatever its name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DATA.Z", "VIEWER.EXE"}));
  }
}

TEST_F(ExtractTest, MissingArchiveFailsAtOnce) {
  support::HeadlessSession session;
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  EXPECT_NE(setup::ExtractArchive("C:\\BOOK\\NONE.Z", "C:\\BOOK", progress, config), 0);
  EXPECT_TRUE(progress.chunks.empty());
}

// Members that cannot be written or are refused are skipped, the others extracted, and the
// archive counts as failed: a missing file must not pass for an installation.
TEST_F(ExtractTest, MembersThatCannotBeWrittenThereAreSkippedAndFailTheArchive) {
  support::HeadlessSession session;
  drives.MakeDir("C:\\BOOK\\DB\\BLOCKED.TXT");  // a directory where the file would go
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  // KEPT.TXT comes last, so it is only written if each refusal before it skips one member and does
  // not end the run.
  const std::string archive = BuildArchive({{"BLOCKED.TXT", "x"},
                                            {"..\\ESCAPE.TXT", "out"},
                                            {"C:\\ROOT.TXT", "root"},
                                            {"\\ABS.TXT", "abs"},
                                            {"KEPT.TXT", "kept"}});
  EXPECT_NE(Extract(archive, progress), 0);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\KEPT.TXT"), "kept");
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\ESCAPE.TXT"));
  EXPECT_FALSE(drives.HostExists("C:\\ROOT.TXT"));
  EXPECT_FALSE(drives.HostExists("C:\\ABS.TXT"));
  EXPECT_TRUE(session.MessageBoxes().empty());
}

TEST_F(ExtractTest, OutputPathsBeyondTheBufferAreRefused) {
  support::HeadlessSession session;
  // 3 + 27 * 9 = 246 characters of directory.
  std::string deep = "C:";
  // Each round adds 8 characters, \DIR1000 in the first, so deep is 2 + 27 * 8 = 218 long and the
  // two names below get 38 and 39 characters.
  for (int i = 0; i < 27; ++i) deep += "\\DIR" + std::to_string(1000 + i);
  drives.MakeDir(deep);
  const std::string fits(257 - deep.size() - 1, 'F');     // the path is 257 characters
  const std::string tooLong(258 - deep.size() - 1, 'L');  // 258: no room for the terminator
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  drives.WriteFile("C:\\DEEP.Z", BuildArchive({{tooLong, "long"}, {fits, "fits"}}));
  EXPECT_NE(setup::ExtractArchive("C:\\DEEP.Z", deep, progress, config), 0);
  EXPECT_EQ(drives.ReadFile(deep + "\\" + fits), "fits");
  EXPECT_FALSE(drives.HostExists(deep + "\\" + tooLong));
}

TEST_F(ExtractTest, CodecReportsGoToTheDiagnosticSink) {
  support::HeadlessSession session;
  const std::filesystem::path sink = drives.Root() / "diagnostics.txt";
  ASSERT_TRUE(platform::OpenDiagnostics(sink.string()));
  std::string archive = BuildArchive({{"A.BIN", std::string("\x01\x02\x03\x04\x05\x06", 6)}});
  // Flips a data byte and leaves the header valid, so this error comes with a member name. The
  // one-byte archive further down has no header to take a name from.
  archive[LayoutOf(archive)[0].dataOffset] ^= 1;
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  EXPECT_NE(Extract(archive, progress), 0);
  EXPECT_EQ(Extract("\x05", progress), 1);
  platform::OpenDiagnostics("");
  std::ifstream in(sink);
  std::stringstream text;
  text << in.rdbuf();
  // Each line names the archive, and the member when there is one.
  EXPECT_EQ(text.str(),
            "C:\\BOOK\\DB\\DATA.Z, member A.BIN: CRC error\n"
            "C:\\BOOK\\DB\\DATA.Z: Header sum error\n");
  EXPECT_FALSE(session.Contains("CRC error"));
}

// A member that does not fit on the drive is told as a full disk, with the drive and the
// bytes, not as a write error the user would take for damaged media.
TEST_F(ExtractTest, AFullDiskIsToldAsOne) {
  support::HeadlessSession session;
  drives.AddDrive('C', dos::DriveKind::fixed, 6000);
  drives.MakeDir("C:\\BOOK\\DB");
  const std::filesystem::path sink = drives.Root() / "diagnostics.txt";
  ASSERT_TRUE(platform::OpenDiagnostics(sink.string()));
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  // SMALL.TXT takes 4000 of the 6000 bytes; the 2000 left at most cannot hold the 20000 of
  // HARBORS.TXT.
  EXPECT_NE(Extract(BuildArchive({{"SMALL.TXT", SampleText(4000, 23)},
                                  {"HARBORS.TXT", SampleText(20000, 24)}}),
                    progress),
            0);
  platform::OpenDiagnostics("");
  std::ifstream in(sink);
  std::stringstream text;
  text << in.rdbuf();
  // The general line about the write comes first and the one with the cause after it. The need
  // given is the whole expanded size, 20000, not the part still to be written.
  EXPECT_EQ(text.str(),
            "C:\\BOOK\\DB\\DATA.Z, member HARBORS.TXT: Unable to write\n"
            "C:\\BOOK\\DB\\DATA.Z, member HARBORS.TXT: drive C: is full: 0 bytes free, 20000 "
            "needed for C:\\BOOK\\DB\\HARBORS.TXT\n");
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\SMALL.TXT"), SampleText(4000, 23));
}

}  // namespace

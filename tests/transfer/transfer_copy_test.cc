/*
 * Runs TransferCopy between scratch folders that stand for DOS drives and checks the bytes, the
 * stamp, the fate of the source and the chunks reported to the progress window. The fixture gives
 * each test its own drives and configuration, and RecordingProgress keeps the size of each
 * reported chunk. A result of 1 covers both a finished and a cancelled copy, told apart by
 * config.transferStatus. A result of 0 means nothing was found to copy or the buffer was too
 * small, and -3 means the destination could not be written.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/transfer/transfer_copy.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using transfer_test::RecordingProgress;
using transfer_test::SampleText;

// Date and time are both non-zero and fixed, so a copy that lost one half of the stamp, or took
// the current time instead, does not match.
constexpr support::Stamp kStamp{0x5A21, 0x6C40};

class TransferCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // C:\BOOK has to exist beforehand: TransferCopy does not make the destination directory and
    // gives -3 without it.
    drives.AddDrive('C');
    drives.AddDrive('D', dos::DriveKind::cdrom);
    drives.MakeDir("C:\\BOOK");
    config.displayFiles = 1;
  }
  support::Stamp StampOf(const std::string& path) {
    support::Stamp s;
    // An ASSERT cannot stand here, because it returns without a value and this function returns a
    // Stamp. A failed lookup is recorded and the test goes on with whatever s holds.
    EXPECT_TRUE(dos::GetFileStamp(path, s.date, s.time)) << path;
    return s;
  }

  support::ScratchDrives drives;
  setup::SetupConfig config;
};

TEST_F(TransferCopyTest, CopiesInBufferChunksAndKeepsTheStamp) {
  support::HeadlessSession session;
  // 25000 bytes are two full buffers of 10240 and a rest of 4520, so both a full and a partly
  // filled read are covered.
  const std::string data = SampleText(25000, 1);
  drives.WriteFile("D:\\SETUP\\BOOK.EXE", data, kStamp);
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());

  // The third argument decides about the source: 0 keeps it, as checked at the end of this test,
  // and 1 deletes it after the copy.
  EXPECT_EQ(setup::TransferCopy("D:\\SETUP\\BOOK.EXE", "C:\\BOOK\\BOOK.EXE", 0, progress, config),
            1);
  EXPECT_EQ(progress.chunks, (std::vector<uint32_t>{10240, 10240, 4520}));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), data);
  const support::Stamp copied = StampOf("C:\\BOOK\\BOOK.EXE");
  EXPECT_EQ(copied.date, kStamp.date);
  EXPECT_EQ(copied.time, kStamp.time);
  EXPECT_EQ(progress.GetItemText(1007, 300), "D:\\SETUP\\BOOK.EXE");
  EXPECT_EQ(progress.GetItemText(1008, 300), "C:\\BOOK\\BOOK.EXE");
  EXPECT_TRUE(drives.HostExists("D:\\SETUP\\BOOK.EXE"));
}

TEST_F(TransferCopyTest, EmptyFileIsStampedWithoutProgress) {
  support::HeadlessSession session;
  drives.WriteFile("D:\\SETUP\\EMPTY.DAT", "", kStamp);
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  // With no bytes to read there is no chunk to report, yet the destination still has to be created
  // and given the stamp.
  EXPECT_EQ(setup::TransferCopy("D:\\SETUP\\EMPTY.DAT", "C:\\BOOK\\EMPTY.DAT", 0, progress, config),
            1);
  EXPECT_TRUE(progress.chunks.empty());
  ASSERT_TRUE(drives.HostExists("C:\\BOOK\\EMPTY.DAT"));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\EMPTY.DAT"), "");
  EXPECT_EQ(StampOf("C:\\BOOK\\EMPTY.DAT").date, kStamp.date);
}

TEST_F(TransferCopyTest, WildcardsCopyEveryMatchButReportOnlyTheFirst) {
  support::HeadlessSession session;
  drives.WriteFile("D:\\SETUP\\A.HLP", SampleText(12000, 2), kStamp);
  drives.WriteFile("D:\\SETUP\\B.HLP", SampleText(3000, 3), kStamp);
  drives.WriteFile("D:\\SETUP\\C.TXT", "not a help file");
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());

  EXPECT_EQ(setup::TransferCopy("D:\\SETUP\\*.HLP", "C:\\BOOK\\*.HLP", 0, progress, config), 1);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\A.HLP"), SampleText(12000, 2));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\B.HLP"), SampleText(3000, 3));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\C.TXT"));
  EXPECT_EQ(StampOf("C:\\BOOK\\B.HLP").time, kStamp.time);
  // Only the first match moves the gauge and is named in the window.
  const std::string shown = progress.GetItemText(1007, 300);
  // The order in which a directory lists its entries is not fixed, so either file may come first.
  // The reported total must fit the one that is named: 12000 or 3000, but not the 15000 of both
  // together.
  ASSERT_TRUE(shown == "D:\\SETUP\\A.HLP" || shown == "D:\\SETUP\\B.HLP") << shown;
  EXPECT_EQ(progress.Total(), shown == "D:\\SETUP\\A.HLP" ? 12000u : 3000u);
}

TEST_F(TransferCopyTest, NamesTheCopyByBaseNameAndDestinationExtension) {
  struct NameCase {
    const char* source;
    const char* pattern;
    const char* destination;
    const char* copy;
  };
  // The destination supplies the directory and the extension, while the base name comes from the
  // source: NOTES.TXT sent to X.BAK becomes NOTES.BAK, and the X is ignored. A name with two dots
  // keeps just its first two parts, so READ.ME.TXT arrives as READ.ME.
  const NameCase cases[] = {
      {"D:\\SETUP\\BOOK.HLP", "D:\\SETUP\\BOOK.HLP", "C:\\BOOK\\BOOK.HLP", "C:\\BOOK\\BOOK.HLP"},
      {"D:\\SETUP\\NOTES.TXT", "D:\\SETUP\\NOTES.TXT", "C:\\BOOK\\X.BAK", "C:\\BOOK\\NOTES.BAK"},
      {"D:\\SETUP\\READ.ME.TXT", "D:\\SETUP\\READ.ME.TXT", "C:\\BOOK\\READ.ME.TXT",
       "C:\\BOOK\\READ.ME"},
      // No extension to take, or a wildcard one: the copy keeps the source's name.
      {"D:\\SETUP\\README", "D:\\SETUP\\README", "C:\\BOOK\\README", "C:\\BOOK\\README"},
      {"D:\\SETUP\\INDEX.IDX", "D:\\SETUP\\*.*", "C:\\BOOK\\*.*", "C:\\BOOK\\INDEX.IDX"},
  };
  support::HeadlessSession session;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.source);
    drives.WriteFile(c.source, "content");
    RecordingProgress progress;
    ASSERT_TRUE(progress.Create());
    // The delete flag is set here, so each way of naming the copy is also checked for removing its
    // source afterwards.
    EXPECT_EQ(setup::TransferCopy(c.pattern, c.destination, 1, progress, config), 1);
    EXPECT_EQ(drives.ReadFile(c.copy), "content");
    EXPECT_FALSE(drives.HostExists(c.source));
  }
}

// A drive whose folder is the installation directory of another: the copy from it onto
// C:\BOOK is the source itself, and is left alone.
TEST_F(TransferCopyTest, ACopyOntoItsOwnSourceThroughAnotherDriveLeavesIt) {
  drives.WriteFile("C:\\BOOK\\BOOK.EXE", SampleText(15000, 7), kStamp);
  std::vector<dos::DriveSpec> map = dos::GetDriveMap();
  // E: is mapped to the very host folder behind C:\BOOK, so the two DOS paths differ in drive and
  // directory but reach one file. Comparing the names would not reveal that, and with the delete
  // flag set the only copy of the file would be at stake.
  map.push_back({'E', drives.Host("C:\\BOOK").string(), dos::DriveKind::cdrom, {}, {}});
  dos::SetDriveMap(map);
  support::HeadlessSession session;
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  EXPECT_EQ(setup::TransferCopy("E:\\BOOK.EXE", "C:\\BOOK\\BOOK.EXE", 1, progress, config), 1);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), SampleText(15000, 7));
}

// A cancelled copy never takes the name: the earlier file stays whole and no work file is
// left, and the source is kept.
TEST_F(TransferCopyTest, CancelOnTheSecondChunkLeavesTheEarlierFileAndTheSource) {
  // The file needs three chunks, so a cancel at the second pump falls in the middle of the copy,
  // with 20480 of 25000 bytes reported.
  support::HeadlessSession session("[Dialog 107]\nCancelAfter=2\n");
  drives.WriteFile("D:\\SETUP\\BOOK.EXE", SampleText(25000, 4), kStamp);
  drives.WriteFile("C:\\BOOK\\BOOK.EXE", "the earlier program");
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());

  EXPECT_EQ(setup::TransferCopy("D:\\SETUP\\BOOK.EXE", "C:\\BOOK\\BOOK.EXE", 1, progress, config),
            1);
  // The result above is 1 even for a cancel. A caller has to look at transferStatus before it
  // treats the file as installed.
  EXPECT_EQ(config.transferStatus, setup::TRANSFER_CANCELLED);
  EXPECT_EQ(progress.chunks.size(), 2u);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), "the earlier program");
  // BOOK.$EX is the name of the work file. The bytes go there first, which is why the earlier
  // BOOK.EXE can still be whole after a cancel.
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\BOOK.$EX"));
  EXPECT_TRUE(drives.HostExists("D:\\SETUP\\BOOK.EXE"));
}

TEST_F(TransferCopyTest, DeletesTheSourceOnlyAfterTheStampedCopy) {
  support::HeadlessSession session;
  drives.WriteFile("C:\\DOWN\\BOOK.EXE", SampleText(15000, 5), kStamp);
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  // Here source and destination are different files on the same drive, so the deletion has to go
  // ahead, unlike in the tests where both paths lead to one file.
  EXPECT_EQ(setup::TransferCopy("C:\\DOWN\\BOOK.EXE", "C:\\BOOK\\BOOK.EXE", 1, progress, config),
            1);
  EXPECT_FALSE(drives.HostExists("C:\\DOWN\\BOOK.EXE"));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), SampleText(15000, 5));
  EXPECT_EQ(StampOf("C:\\BOOK\\BOOK.EXE").date, kStamp.date);
}

TEST_F(TransferCopyTest, CopyOntoItsOwnSourceLeavesItIntact) {
  support::HeadlessSession session;
  drives.WriteFile("C:\\BOOK\\BOOK.EXE", SampleText(5000, 6), kStamp);
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  // DOS names ignore case, so the destination is the source itself. The copy counts as done, and
  // the delete flag must not remove the file.
  EXPECT_EQ(setup::TransferCopy("C:\\BOOK\\BOOK.EXE", "c:\\book\\BOOK.EXE", 1, progress, config),
            1);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), SampleText(5000, 6));
}

TEST_F(TransferCopyTest, FailuresGiveZeroOrLess) {
  support::HeadlessSession session;
  drives.WriteFile("D:\\SETUP\\BOOK.EXE", "program");
  // A hidden file is passed over by the search and gives the same 0 as a missing one.
  drives.WriteFile("D:\\SETUP\\.HIDDEN", "hidden", std::nullopt, dos::ATTR_HIDDEN);
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  EXPECT_EQ(
      setup::TransferCopy("D:\\SETUP\\MISSING.EXE", "C:\\BOOK\\MISSING.EXE", 0, progress, config),
      0);
  EXPECT_EQ(setup::TransferCopy("D:\\SETUP\\*.ZZZ", "C:\\BOOK\\*.ZZZ", 0, progress, config), 0);
  EXPECT_EQ(setup::TransferCopy("D:\\SETUP\\.HIDDEN", "C:\\BOOK\\.HIDDEN", 0, progress, config), 0);
  // The copy's directory does not exist: the copy cannot be created.
  EXPECT_EQ(
      setup::TransferCopy("D:\\SETUP\\BOOK.EXE", "C:\\NOWHERE\\BOOK.EXE", 0, progress, config), -3);
  EXPECT_FALSE(drives.HostExists("C:\\NOWHERE"));
}

// A disk that fills only when the last buffered bytes go out at the close: the process's
// file-size limit stands for it, since a file below 64 KiB stays in the stream's buffer until
// then. The earlier file stays whole and no work file is left.
TEST_F(TransferCopyTest, ADiskFullAtTheLastFlushKeepsTheEarlierFileAndNoWorkFile) {
  support::HeadlessSession session;
  drives.WriteFile("D:\\SETUP\\BOOK.EXE", SampleText(25000, 9), kStamp);
  drives.WriteFile("C:\\BOOK\\BOOK.EXE", "the earlier program");
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the file-size limit. Once the signal
  // is ignored, the write fails with an error that the copy can report.
  const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. A process may raise its soft limit again up to the hard one,
  // so keeping rlim_max makes the restore below possible.
  const rlimit small{4096, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is held back and checked after the limit and the signal handler are restored, so
  // the limit applies to the copy alone.
  const int result =
      setup::TransferCopy("D:\\SETUP\\BOOK.EXE", "C:\\BOOK\\BOOK.EXE", 0, progress, config);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  EXPECT_EQ(progress.chunks.size(), 3u);  // every chunk went into the buffer
  // The three reports of 10240, 10240 and 4520 bytes had all been accepted by then, so the error
  // can come only from the close. A copy that ignored the result of closing would return 1 here.
  EXPECT_EQ(result, -3);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), "the earlier program");
  std::vector<std::string> names;
  // The whole directory is listed instead of testing for one name, so a leftover file is noticed
  // whatever it is called.
  for (const auto& entry : std::filesystem::directory_iterator(drives.Host("C:\\BOOK")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"BOOK.EXE"});
}

TEST_F(TransferCopyTest, BufferBacksOffInKilobyteSteps) {
  support::HeadlessSession session;
  drives.WriteFile("D:\\SETUP\\BOOK.EXE", SampleText(9000, 7));
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());

  // The last argument limits the buffer. Going down from 10240 in steps of 1024, 5120 is still
  // above 5000 and 4096 is the first size that fits, so 9000 bytes travel as 4096 + 4096 + 808.
  EXPECT_EQ(
      setup::TransferCopy("D:\\SETUP\\BOOK.EXE", "C:\\BOOK\\BOOK.EXE", 0, progress, config, 5000),
      1);
  EXPECT_EQ(progress.chunks, (std::vector<uint32_t>{4096, 4096, 808}));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), SampleText(9000, 7));

  // Not even 1,024 bytes: nothing is touched.
  EXPECT_EQ(
      setup::TransferCopy("D:\\SETUP\\BOOK.EXE", "C:\\BOOK\\OTHER.EXE", 0, progress, config, 1000),
      0);
  // The limit of 1000 is below the smallest step, and the copy gives up before it creates the
  // destination.
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\OTHER.EXE"));
}

}  // namespace

/*
 * Runs the whole transfer stage, TransferFiles, on scratch drives with a SETUP.INI written by the
 * test, and checks the installed files, the messages and the progress window. The base fixture
 * fills the configuration, and its Run method loads the plan afresh and keeps the remaining total.
 * Derived fixtures add a CD-ROM title and a set of floppies. A cancel in the progress window gives
 * 1 with transferStatus set, while a failure or a cancelled question gives 0. A finished run
 * leaves its marker file in C:\BOOK, so tests that run repeatedly have to mind what the run before
 * left there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/log.h"
#include "setup/transfer/install_marker.h"
#include "setup/transfer/transfer_engine.h"
#include "setup/windows/framework.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using transfer_test::BuildArchive;
using transfer_test::SampleText;

// These two stamps decide whether a group counts as current. An installed file at kNew against a
// marker file at kOld is current; with both at kOld it is not, so equal stamps still lead to a
// transfer.
constexpr support::Stamp kOld{0x5621, 0x0000};  // 2023-01-01
constexpr support::Stamp kNew{0x5A21, 0x0000};  // 2025-01-01

const char kNoMoreDisks[] =
    "There are no more installation disks and one or more files specified in SETUP.INI has not "
    "been found on any install disk.";

// Either half may be empty, and IniText then leaves out that line altogether.
struct Pair {
  std::string file, target;
};

// Builds a SETUP.INI with pairs numbered from 1, so the first pair becomes file1= and target1=.
// The setup lines must end with a line break, because the next section header follows directly.
// Without glue lines [FILES] is the last section, and a test can append further pairs to the
// returned text.
std::string IniText(const std::string& setupLines, const std::vector<Pair>& files,
                    const std::string& glueLines = "") {
  std::string text = "[SETUP]\r\nApplication Name=Book\r\n" + setupLines +
                     "[DIRECTORIES]\r\nDATABASE #1=DB\r\n[FILES]\r\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    if (!files[i].file.empty()) text += "file" + n + "=" + files[i].file + "\r\n";
    if (!files[i].target.empty()) text += "target" + n + "=" + files[i].target + "\r\n";
  }
  if (!glueLines.empty()) text += "[GLUE]\r\n" + glueLines;
  return text;
}

// Writes through the host file system, past the drive letters. That lets a test fill the folder of
// a disk that is not the one in the drive, and binary mode keeps the line breaks as given.
void WriteHost(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

class TransferEngineTest : public ::testing::Test {
 protected:
  // The setup directory points to D:, but the drive itself is not added here. Tests that read from
  // it add it themselves, while the download and floppy tests choose another directory.
  void SetUp() override {
    drives.AddDrive('C');
    drives.MakeDir("C:\\BOOK");
    UseSetupDir("D:\\SETUP", "CDROM");
    setup::GetSetupStrings().applicationName = "Book";
  }
  // The application name is shared by the whole process, so it must not stay behind for later
  // tests.
  void TearDown() override { setup::GetSetupStrings().applicationName.clear(); }

  // Tests call this again to change the media. It does not touch deleteUsedFiles, catFileName or
  // the group sizes, so those keep their values from one call to the next.
  void UseSetupDir(const std::string& setupDir, const std::string& media) {
    config.media = media;
    config.setupDir = setupDir;
    config.iniPath = setupDir + "\\SETUP.INI";
    config.installType = "FULL";
    config.installDir = "C:\\BOOK";
    config.databaseDirName = "DB";
    config.exeName = "BOOK.EXE";
    config.titleFile = "BOOK.DBF";
    config.displayFiles = 1;
  }

  // Runs the stage with a fresh background window; `total` is what the disk-space check set.
  int Run(uint32_t total = 1000000) {
    win::FrameWindow mainWindow;
    mainWindow.Create("background");
    config.transferTotal = total;
    // The plan is read from the file on each call, so a test can rewrite SETUP.INI between two
    // runs.
    config.plan = setup::LoadInstallPlan(config.iniPath);
    const int result = setup::TransferFiles(config.setupDir, config.installDir, config, mainWindow);
    // TransferFiles lowers the total for groups it skips. The value is kept apart because the next
    // Run overwrites config.transferTotal.
    totalAfter = config.transferTotal;
    return result;
  }

  std::vector<std::string> Messages(const support::HeadlessSession& session) const {
    std::vector<std::string> texts;
    for (const auto& box : session.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // The progress window was shown once and is gone again.
  void ExpectProgressWindowClosed(const support::HeadlessSession& session, int templateId = 107) {
    const auto* record = session.LastDialog(templateId);
    // This leaves the helper, not the calling test, which goes on with its next line.
    ASSERT_NE(record, nullptr);
    // The window has to be modeless: a modal one would hold up the code that does the copying
    // until it was closed.
    EXPECT_FALSE(record->modal);
    EXPECT_EQ(record->caption, "Book Setup");
    EXPECT_TRUE(record->isClosed);
  }

  support::ScratchDrives drives;
  setup::SetupConfig config;
  uint32_t totalAfter = 0;
};

// A CD-ROM title: plain files, a wildcard group into a new directory, an archive, and an
// archive shipped in two pieces.
class CdromTitle : public TransferEngineTest {
 protected:
  void SetUp() override {
    TransferEngineTest::SetUp();
    drives.AddDrive('D', dos::DriveKind::cdrom);
    data = BuildArchive({{"BOOK.DBF", SampleText(20000, 31)}, {"BOOK.IDX", SampleText(500, 32)}});
    // The archive is cut at byte 3000 below, and substr throws if the text is shorter than that.
    // The content therefore has to be of a kind that hardly shrinks when packed.
    glued = BuildArchive({{"NOTES.TXT", transfer_test::NoiseBytes(6000, 33)}});
    // $EXE$ stands for the installation directory and $DATABASE$ for its DB folder, in capitals or
    // not, while HELP is taken as a folder below the installation directory. The glue lines join
    // A.PT1 and A.PT2 into NOTES.Z, which is then expanded like DATA.Z.
    drives.WriteFile("D:\\SETUP\\SETUP.INI",
                     IniText("media=CDROM\r\n",
                             {{"F1.TXT", "$EXE$"},
                              {"F2.TXT", "$exe$"},
                              {"F3.TXT", "$EXE$"},
                              {"F4.TXT", "$EXE$"},
                              {"F5.TXT", "$EXE$"},
                              {"DATA.Z", "$DATABASE$"},
                              {"*.HLP", "HELP"}},
                             "glue1A=A.PT1\r\nglue1B=A.PT2\r\nglue1=$DATABASE$\\NOTES.Z\r\n"));
    for (int i = 1; i <= 5; ++i)
      drives.WriteFile("D:\\SETUP\\F" + std::to_string(i) + ".TXT", SampleText(1000, 40 + i), kNew);
    drives.WriteFile("D:\\SETUP\\DATA.Z", data);
    drives.WriteFile("D:\\SETUP\\BOOK.HLP", "help");
    drives.WriteFile("D:\\SETUP\\EXTRA.HLP", "more help");
    // The two marker files are empty because their stamps are what counts. Neither BOOK.EXE nor
    // BOOK.DBF is installed in C:\BOOK, so both groups are due for transfer.
    drives.WriteFile("D:\\SETUP\\EXE.DAT", "", kNew);
    drives.WriteFile("D:\\SETUP\\TITLE.DAT", "", kNew);
    // The pieces are already on the hard disk (a transfer may also bring them).
    drives.WriteFile("C:\\BOOK\\A.PT1", glued.substr(0, 3000));
    drives.WriteFile("C:\\BOOK\\A.PT2", glued.substr(3000));
    ASSERT_LE(data.size(), 10240u);  // one copy chunk, so the pump numbers below hold
  }
  std::string data, glued;
};

TEST_F(CdromTitle, BringsFilesArchivesAndGluedPieces) {
  support::HeadlessSession session;
  config.deleteUsedFiles = 1;  // never on a CD-ROM
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(config.transferStatus, 0);
  // The run itself clears the flag for a CD-ROM, so a configuration that asks for deletion does
  // not lead to attempts on read-only media.
  EXPECT_EQ(config.deleteUsedFiles, 0);
  EXPECT_TRUE(Messages(session).empty());
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(drives.ReadFile("C:\\BOOK\\F" + std::to_string(i) + ".TXT"),
              SampleText(1000, 40 + i));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\HELP\\BOOK.HLP"), "help");
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\HELP\\EXTRA.HLP"), "more help");
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\BOOK.DBF"), SampleText(20000, 31));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\BOOK.IDX"), SampleText(500, 32));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\NOTES.TXT"), transfer_test::NoiseBytes(6000, 33));
  // The copied archive, the two pieces and the joined archive are intermediate files on the hard
  // disk. They have to be gone after the expansion, while the originals on D: stay.
  for (const char* gone :
       {"C:\\BOOK\\DB\\DATA.Z", "C:\\BOOK\\A.PT1", "C:\\BOOK\\A.PT2", "C:\\BOOK\\DB\\NOTES.Z"})
    EXPECT_FALSE(drives.HostExists(gone)) << gone;
  for (const char* kept : {"D:\\SETUP\\F1.TXT", "D:\\SETUP\\DATA.Z", "D:\\SETUP\\SETUP.INI"})
    EXPECT_TRUE(drives.HostExists(kept)) << kept;
  ExpectProgressWindowClosed(session);
}

TEST_F(CdromTitle, PlainTemplateWithoutDisplayFiles) {
  support::HeadlessSession session;
  config.displayFiles = 0;
  EXPECT_EQ(Run(), 1);
  ExpectProgressWindowClosed(session, 110);
  // Without displayFiles the window with the names must not have been opened at all, not even
  // briefly.
  EXPECT_EQ(session.LastDialog(107), nullptr);
}

TEST_F(CdromTitle, CancelAtEachKindOfStep) {
  // Pumps: F1..F5 #1-#5, the copy of DATA.Z #6, its expansion #7-#9 (BOOK.DBF) and #10
  // (BOOK.IDX), the first *.HLP match #11, the join #12-#13 (A.PT1) and #14 on (A.PT2).
  struct CancelCase {
    const char* name;
    int pump;
    std::vector<std::string> present, absent;
  };
  // The kinds of step differ in what a cancel leaves. A plain copy under way disappears, as F2.TXT
  // does. The member being expanded, BOOK.DBF, stays, but the copied archive is removed and the
  // next member is not begun. A join drops its unfinished result and keeps both pieces.
  const CancelCase cases[] = {
      {"during the second of five files",
       2,
       {"C:\\BOOK\\F1.TXT", "C:\\BOOK\\A.PT1"},
       {"C:\\BOOK\\F2.TXT", "C:\\BOOK\\F3.TXT", "C:\\BOOK\\F5.TXT", "C:\\BOOK\\DB\\DATA.Z",
        "C:\\BOOK\\HELP\\BOOK.HLP", "C:\\BOOK\\DB\\NOTES.Z"}},
      {"during the expansion",
       7,
       {"C:\\BOOK\\F5.TXT", "C:\\BOOK\\DB\\BOOK.DBF", "C:\\BOOK\\A.PT1"},
       {"C:\\BOOK\\DB\\BOOK.IDX", "C:\\BOOK\\DB\\DATA.Z", "C:\\BOOK\\HELP\\BOOK.HLP",
        "C:\\BOOK\\DB\\NOTES.Z"}},
      {"during the join",
       12,
       {"C:\\BOOK\\HELP\\EXTRA.HLP", "C:\\BOOK\\DB\\BOOK.IDX", "C:\\BOOK\\A.PT1",
        "C:\\BOOK\\A.PT2"},
       {"C:\\BOOK\\DB\\NOTES.Z", "C:\\BOOK\\DB\\NOTES.TXT"}},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Files from the case before would satisfy the list of present files and break the list of
    // absent ones, so the targets are removed and the pieces, which a finished join deletes, are
    // written again.
    std::filesystem::remove_all(drives.Host("C:\\BOOK\\DB"));
    drives.WriteFile("C:\\BOOK\\A.PT1", glued.substr(0, 3000));
    drives.WriteFile("C:\\BOOK\\A.PT2", glued.substr(3000));
    for (int i = 1; i <= 5; ++i)
      std::filesystem::remove(drives.Host("C:\\BOOK\\F" + std::to_string(i) + ".TXT"));
    std::filesystem::remove_all(drives.Host("C:\\BOOK\\HELP"));
    support::HeadlessSession session("[Dialog 107]\nCancelAfter=" + std::to_string(c.pump) + "\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(config.transferStatus, setup::TRANSFER_CANCELLED);
    EXPECT_TRUE(Messages(session).empty());
    for (const std::string& path : c.present) EXPECT_TRUE(drives.HostExists(path)) << path;
    for (const std::string& path : c.absent) EXPECT_FALSE(drives.HostExists(path)) << path;
    ExpectProgressWindowClosed(session);
  }
}

TEST_F(CdromTitle, FailuresEndTheTransfer) {
  struct FailCase {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, so the drives and the intact
    // archive come in as parameters.
    void (*change)(support::ScratchDrives& drives, const std::string& archive);
    std::string message;
  };
  const FailCase cases[] = {
      {"a damaged archive",
       [](support::ScratchDrives& d, const std::string& archive) {
         std::string damaged = archive;
         damaged[1] ^= 1;  // header checksum
         d.WriteFile("D:\\SETUP\\DATA.Z", damaged);
       },
       "File decompression failed."},
      {"a member with a CRC mismatch",
       [](support::ScratchDrives& d, const std::string& archive) {
         std::string damaged = archive;
         const auto second = transfer_test::LayoutOf(damaged)[1];
         // The flipped bit lies in the middle of the second member's packed data. Both headers and
         // the first member stay valid, so the damage can show up only while BOOK.IDX is being
         // expanded.
         damaged[second.dataOffset + second.packedSize / 2] ^= 0x10;
         d.WriteFile("D:\\SETUP\\DATA.Z", damaged);
       },
       "File decompression failed."},
      // A member skipped, refused or unwritable, would leave the old file or none in place.
      {"a member whose name leaves the directory",
       [](support::ScratchDrives& d, const std::string&) {
         d.WriteFile("D:\\SETUP\\DATA.Z", BuildArchive({{"..\\..\\ESCAPE.TXT", "out"}}));
       },
       "File decompression failed."},
      {"a member that cannot be written",
       [](support::ScratchDrives& d, const std::string&) {
         // The folder takes the place of a file that the archive brings. The loop removes it
         // before the next case, which would otherwise fail for this reason instead of its own.
         d.MakeDir("C:\\BOOK\\DB\\BOOK.IDX");  // a folder where the file would go
       },
       "File decompression failed."},
      {"a missing file",
       [](support::ScratchDrives& d, const std::string&) {
         std::filesystem::remove(d.Host("D:\\SETUP\\F3.TXT"));
       },
       "Error copying D:\\SETUP\\F3.TXT"},
      {"a joined archive that cannot be merged",
       [](support::ScratchDrives& d, const std::string&) {
         std::filesystem::remove(d.Host("C:\\BOOK\\A.PT2"));
       },
       "Unable to merge C:\\BOOK\\A.PT1 and C:\\BOOK\\A.PT2 into C:\\BOOK\\DB\\NOTES.Z."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    // What the cases change is put back first, so each one fails through its own change and not
    // through that of an earlier one.
    std::filesystem::remove_all(drives.Host("C:\\BOOK\\DB\\BOOK.IDX"));
    drives.WriteFile("D:\\SETUP\\DATA.Z", data);
    drives.WriteFile("D:\\SETUP\\F3.TXT", SampleText(1000, 43));
    drives.WriteFile("C:\\BOOK\\A.PT1", glued.substr(0, 3000));
    drives.WriteFile("C:\\BOOK\\A.PT2", glued.substr(3000));
    c.change(drives, data);
    support::HeadlessSession session;
    EXPECT_EQ(Run(), 0);
    // Comparing the whole list makes sure that the failure is reported once and that no later step
    // adds a message of its own.
    EXPECT_EQ(Messages(session), std::vector<std::string>{c.message});
    EXPECT_EQ(session.MessageBoxes().at(0).style, win::MB_OK | win::MB_ICONEXCLAMATION);
    ExpectProgressWindowClosed(session);
  }
}

TEST_F(TransferEngineTest, DownloadDirectoryWithAndWithoutDeletingUsedFiles) {
  for (int16_t deleteUsed : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(deleteUsed);
    UseSetupDir("C:\\DOWN", "COMPUSERVE");
    config.deleteUsedFiles = deleteUsed;
    config.catFileName = "BOOK.CAT";
    // Clears the files and the marker of the round before, so both rounds start from an empty
    // installation directory.
    std::filesystem::remove_all(drives.Host("C:\\BOOK"));
    drives.MakeDir("C:\\BOOK");
    drives.WriteFile(
        "C:\\DOWN\\SETUP.INI",
        IniText("media=COMPUSERVE\r\n", {{"BOOK.EXE", "$EXE$"}, {"DATA.Z", "$DATABASE$"}}));
    drives.WriteFile("C:\\DOWN\\BOOK.EXE", "program", kNew);
    drives.WriteFile("C:\\DOWN\\DATA.Z", BuildArchive({{"BOOK.DBF", SampleText(9000, 51)}}));
    for (const char* marker : {"C:\\DOWN\\EXE.DAT", "C:\\DOWN\\TITLE.DAT", "C:\\DOWN\\BOOK.CAT"})
      drives.WriteFile(marker, "", kNew);
    support::HeadlessSession session;

    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(Messages(session).empty());
    EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), "program");
    EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\BOOK.DBF"), SampleText(9000, 51));
    EXPECT_FALSE(drives.HostExists("C:\\BOOK\\DB\\DATA.Z"));  // expanded where it lies
    // Without the flag all six files stay. With it all six go, including the two marker files, the
    // CAT file and SETUP.INI itself.
    for (const char* used : {"C:\\DOWN\\BOOK.EXE", "C:\\DOWN\\DATA.Z", "C:\\DOWN\\EXE.DAT",
                             "C:\\DOWN\\TITLE.DAT", "C:\\DOWN\\SETUP.INI", "C:\\DOWN\\BOOK.CAT"})
      EXPECT_EQ(drives.HostExists(used), deleteUsed == 0) << used;
  }
}

TEST_F(TransferEngineTest, CancelledDownloadKeepsItsArchive) {
  UseSetupDir("C:\\DOWN", "COMPUSERVE");
  config.deleteUsedFiles = 1;
  drives.WriteFile("C:\\DOWN\\SETUP.INI",
                   IniText("media=COMPUSERVE\r\n", {{"DATA.Z", "$DATABASE$"}}));
  drives.WriteFile("C:\\DOWN\\DATA.Z", BuildArchive({{"A.DBF", SampleText(20000, 52)},
                                                     {"B.DBF", SampleText(100, 53)}}));
  // An archive in a download directory is expanded from where it lies, with no copy step before
  // it. The first pump therefore already falls into A.DBF, and B.DBF is not reached.
  support::HeadlessSession session("[Dialog 107]\nCancelAfter=1\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(config.transferStatus, setup::TRANSFER_CANCELLED);
  // The delete flag is set, but after a cancel the archive and SETUP.INI are still needed for
  // another attempt, so both have to stay.
  EXPECT_TRUE(drives.HostExists("C:\\DOWN\\DATA.Z"));
  EXPECT_TRUE(drives.HostExists("C:\\DOWN\\SETUP.INI"));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\DB\\B.DBF"));
}

// Setup from floppies: the setup directory is the root of A:, and a set of host folders stands for
// the disks that go into the drive.
class FloppyTitle : public TransferEngineTest {
 protected:
  void SetUp() override {
    TransferEngineTest::SetUp();
    UseSetupDir("A:", "DISK");
  }
  // Disk n's folder gets the files; disk 1 also SETUP.INI.
  void MakeDisks(int count, bool markers, const std::string& ini,
                 const std::vector<std::vector<std::pair<std::string, std::string>>>& files) {
    // The folders are indexed from 0, so disks[0] is disk 1. The list of files may be shorter than
    // the number of disks, but not longer, because each entry writes into the folder with the same
    // index.
    disks = drives.AddDiskSet('A', count, markers);
    WriteHost(disks[0] / "SETUP.INI", ini);
    for (size_t d = 0; d < files.size(); ++d)
      for (const auto& [name, content] : files[d]) WriteHost(disks[d] / name, content);
  }
  std::vector<std::filesystem::path> disks;
};

TEST_F(FloppyTitle, AsksForEachDiskAndGoesOnWithoutFilesFoundNowhere) {
  const std::string archive = BuildArchive({{"BOOK.DBF", SampleText(12000, 61)}});
  // The files are listed in the opposite order to the disks that hold them. Disk 1 gives BOOK.EXE,
  // disk 2 DATA.Z and disk 3 BOOK.HLP, so each pass has to go through the list again for what is
  // still open. LOST.TXT remains after the last disk and costs a message, but not the success of
  // the run.
  MakeDisks(3, true,
            IniText("media=DISK\r\nNumber of Disks=3\r\n", {{"BOOK.HLP", "$EXE$"},
                                                            {"DATA.Z", "$DATABASE$"},
                                                            {"BOOK.EXE", "$EXE$"},
                                                            {"LOST.TXT", "$EXE$"}}),
            {{{"BOOK.EXE", "program"}}, {{"DATA.Z", archive}}, {{"BOOK.HLP", "help"}}});
  support::HeadlessSession session;

  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Messages(session),
            (std::vector<std::string>{"Please insert disk #2 into drive A.",
                                      "Please insert disk #3 into drive A.", kNoMoreDisks}));
  EXPECT_EQ(session.MessageBoxes()[0].style, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
  // Each request for a disk beeps once; the closing message about the missing file does not.
  EXPECT_EQ(session.FrontEnd().Beeps(),
            (std::vector<win::UINT>{win::MB_ICONASTERISK, win::MB_ICONASTERISK}));
  EXPECT_TRUE(session.Contains("disk A inserted: setup.2"));
  EXPECT_TRUE(session.Contains("disk A inserted: setup.3"));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), "program");
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.HLP"), "help");
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\BOOK.DBF"), SampleText(12000, 61));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\DB\\DATA.Z"));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\LOST.TXT"));
  ExpectProgressWindowClosed(session);
}

TEST_F(FloppyTitle, OneDiskReportsAMissingFileAfterTheFirstPass) {
  // Without a line for the number of disks, one disk is assumed. There is no second disk to ask
  // for, so the missing file is reported straight after the first pass.
  MakeDisks(1, true, IniText("media=DISK\r\n", {{"BOOK.EXE", "$EXE$"}, {"LOST.TXT", "$EXE$"}}),
            {{{"BOOK.EXE", "program"}}});
  support::HeadlessSession session;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Messages(session), std::vector<std::string>{kNoMoreDisks});
  EXPECT_TRUE(session.FrontEnd().Beeps().empty());
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), "program");
}

TEST_F(FloppyTitle, PromptRepeatsUntilTheDiskIsThereAndCancelEnds) {
  // The disks carry no markers, so an OK is not enough and the question returns. The answers OK,
  // OK and Cancel give three equal messages.
  MakeDisks(2, false, IniText("media=DISK\r\nNumber of Disks=2\r\n", {{"BOOK.HLP", "$EXE$"}}),
            {{}, {{"BOOK.HLP", "help"}}});
  support::HeadlessSession session("[MessageBox]\nPlease insert disk=OK,OK,Cancel\n");
  // Cancelling the disk request ends the transfer with 0, unlike the Cancel button of the progress
  // window, which gives 1.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Messages(session), std::vector<std::string>(3, "Please insert disk #2 into drive A."));
  EXPECT_EQ(session.FrontEnd().Beeps().size(), 3u);
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\BOOK.HLP"));
  ExpectProgressWindowClosed(session);
}

TEST_F(FloppyTitle, CancelDuringAFloppyCopy) {
  // BIG.DAT takes three chunks, 10240 + 10240 + 9520, so the second pump interrupts it halfway.
  // The file on disk 2 is still open then, and a transfer that missed the cancel would ask for
  // that disk.
  MakeDisks(
      2, true,
      IniText("media=DISK\r\nNumber of Disks=2\r\n", {{"BIG.DAT", "$EXE$"}, {"BOOK.HLP", "$EXE$"}}),
      {{{"BIG.DAT", SampleText(30000, 62)}}, {{"BOOK.HLP", "help"}}});
  support::HeadlessSession session("[Dialog 107]\nCancelAfter=2\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(config.transferStatus, setup::TRANSFER_CANCELLED);
  EXPECT_TRUE(Messages(session).empty());                // no prompt for disk 2
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\BIG.DAT"));  // never half there
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\BOOK.HLP"));
}

TEST(PromptForDisk, DiskOneIsAlwaysThereAndLaterOnesNeedTheirMarker) {
  support::ScratchDrives drives;
  drives.AddDiskSet('B', 3, true);
  support::HeadlessSession session;
  // Disk 1 is accepted without a question. Disk 3 is then requested directly, with no stop at disk
  // 2, so exactly one message is on record.
  EXPECT_TRUE(setup::PromptForDisk(1, 'B'));
  EXPECT_TRUE(session.MessageBoxes().empty());
  EXPECT_TRUE(setup::PromptForDisk(3, 'B'));
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(session.MessageBoxes()[0].text, "Please insert disk #3 into drive B.");
  EXPECT_EQ(session.MessageBoxes()[0].caption, "tinstall");
}

TEST_F(TransferEngineTest, UpToDateGroupsLowerTheTotalAndAreSkipped) {
  struct TotalCase {
    const char* name;
    const char* media;
    bool programCurrent, databaseCurrent;
    uint32_t total;
    uint32_t expected;
  };
  // A current group takes its plain files and twice its glue files off the total, and on floppies
  // its archives too. On CD-ROM the program accounts for 600000 + 2 * 300000 = 1200000, more than
  // the 1000000 given, so the result stops at 0 instead of wrapping round. On floppies 800000 more
  // comes off: 2100000 - 2000000 = 100000. The database case takes off 10000 + 2 * 20000 = 50000.
  const TotalCase cases[] = {
      {"current program, CD-ROM: files and twice the glue", "CDROM", true, false, 1000000, 0},
      {"current program, floppies: the archives too", "DISK", true, false, 2100000, 100000},
      {"current database", "CDROM", false, true, 2000000, 1950000},
      {"nothing current", "CDROM", false, false, 2000000, 2000000},
  };
  drives.AddDrive('D', dos::DriveKind::cdrom);
  for (const TotalCase& c : cases) {
    SCOPED_TRACE(c.name);
    config.media = c.media;
    config.exeFilesSize = 600000;
    config.exeGlueFilesSize = 300000;
    config.exeZFilesSize = 800000;
    config.dbFilesSize = 10000;
    config.dbGlueFilesSize = 20000;
    config.dbZFilesSize = 500000;
    drives.WriteFile("D:\\SETUP\\SETUP.INI",
                     IniText("", {{"BOOK.EXE", "$EXE$"}, {"BOOK.IDX", "$DATABASE$"}}));
    drives.WriteFile("D:\\SETUP\\BOOK.EXE", "new program");
    drives.WriteFile("D:\\SETUP\\BOOK.IDX", "new index");
    drives.WriteFile("D:\\SETUP\\EXE.DAT", "", kOld);
    drives.WriteFile("D:\\SETUP\\TITLE.DAT", "", kOld);
    drives.WriteFile("C:\\BOOK\\BOOK.EXE", "installed program", c.programCurrent ? kNew : kOld);
    // The database group is judged by the title file in C:\BOOK itself and not by the files in its
    // DB folder, which is removed before each case.
    drives.WriteFile("C:\\BOOK\\BOOK.DBF", "installed database", c.databaseCurrent ? kNew : kOld);
    std::filesystem::remove_all(drives.Host("C:\\BOOK\\DB"));
    // With a marker still present the run would take neither group for current, whatever the
    // stamps say.
    std::filesystem::remove(drives.Host("C:\\BOOK\\SETUP.$$$"));  // the last case's run
    support::HeadlessSession session;

    EXPECT_EQ(Run(c.total), 1);
    EXPECT_EQ(totalAfter, c.expected);
    EXPECT_EQ(config.updateProgram, c.programCurrent ? 0 : 1);
    EXPECT_EQ(config.updateDatabase, c.databaseCurrent ? 0 : 1);
    EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"),
              c.programCurrent ? "installed program" : "new program");
    // BOOK.IDX belongs to the database group alone, so its arrival in DB shows whether that group
    // was transferred.
    EXPECT_EQ(drives.HostExists("C:\\BOOK\\DB\\BOOK.IDX"), !c.databaseCurrent);
  }
}

TEST_F(TransferEngineTest, NothingToTransferReturnsAtOnce) {
  struct NothingCase {
    const char* name;
    const char* installType;
    bool programCurrent;
  };
  const NothingCase cases[] = {
      {"both groups current", "FULL", true},
      {"database-only install with a current database, older program", "DATABASE", false},
  };
  drives.AddDrive('D', dos::DriveKind::cdrom);
  // A broken [FILES] section proves it is never read.
  drives.WriteFile("D:\\SETUP\\SETUP.INI", IniText("", {{"BOOK.EXE", ""}}));
  drives.WriteFile("D:\\SETUP\\EXE.DAT", "", kOld);
  drives.WriteFile("D:\\SETUP\\TITLE.DAT", "", kOld);
  drives.WriteFile("C:\\BOOK\\BOOK.DBF", "installed database", kNew);
  for (const NothingCase& c : cases) {
    SCOPED_TRACE(c.name);
    config.installType = c.installType;
    drives.WriteFile("C:\\BOOK\\BOOK.EXE", "installed", c.programCurrent ? kNew : kOld);
    support::HeadlessSession session;
    EXPECT_EQ(Run(), 1);
    // The run has to return before the progress window opens, so no dialog of either template may
    // be on record.
    EXPECT_TRUE(session.Dialogs().empty());
    EXPECT_TRUE(Messages(session).empty());
  }
}

// A run that did not finish leaves its marker; the next run then takes nothing for current,
// however the files are stamped, and a run that wrote nothing leaves no marker.
TEST_F(TransferEngineTest, AnUnfinishedRunMakesTheNextOneTransferEveryGroup) {
  drives.AddDrive('D', dos::DriveKind::cdrom);
  drives.WriteFile("D:\\SETUP\\SETUP.INI",
                   IniText("", {{"BOOK.EXE", "$EXE$"}, {"BOOK.IDX", "$DATABASE$"}}));
  drives.WriteFile("D:\\SETUP\\BOOK.EXE", "new program", kOld);
  drives.WriteFile("D:\\SETUP\\BOOK.IDX", "new index", kOld);
  drives.WriteFile("D:\\SETUP\\EXE.DAT", "", kOld);
  drives.WriteFile("D:\\SETUP\\TITLE.DAT", "", kOld);
  // By their stamps both installed files are newer than the markers on D:, so stamps alone would
  // call them current although their content is cut off. The marker is what makes the difference
  // between the two runs below.
  drives.WriteFile("C:\\BOOK\\BOOK.EXE", "cut off", kNew);
  drives.WriteFile("C:\\BOOK\\BOOK.DBF", "cut off", kNew);
  const std::string marker = setup::InstallMarkerPath("C:\\BOOK");
  {
    support::HeadlessSession session;
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(session.Dialogs().empty());  // current: nothing written, no marker
    EXPECT_FALSE(drives.HostExists(marker));
  }
  // A marker of the earlier kind, which names no title: every title's.
  drives.WriteFile(marker,
                   "Setup has not finished installing this title here.  Run Setup again to "
                   "complete the installation.\r\n");
  support::HeadlessSession session;
  EXPECT_EQ(Run(), 1);
  // The stamps are the same as in the run before, but the marker overrules them and both groups
  // are brought again.
  EXPECT_EQ(config.updateProgram, 1);
  EXPECT_EQ(config.updateDatabase, 1);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), "new program");
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\BOOK.IDX"), "new index");
  EXPECT_TRUE(drives.HostExists(marker));  // the install sequence clears it at the end
  setup::ClearInstallMarker("C:\\BOOK", setup::GetSetupStrings().applicationName);
  EXPECT_FALSE(drives.HostExists(marker));

  // A full disk that takes not even the marker stops the transfer before any file.
  drives.WriteFile("C:\\BOOK\\BOOK.EXE", "older", kOld);
  std::filesystem::remove_all(drives.Host("C:\\BOOK\\DB"));
  // Adding C: again with no free space keeps its files, as the last line of this test shows, but
  // leaves no room for the marker.
  drives.AddDrive('C', dos::DriveKind::fixed, 0);
  // The messages of this run go to the new session, although the earlier one still exists.
  support::HeadlessSession full;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Messages(full),
            std::vector<std::string>{"Unable to write the file \"C:\\BOOK\\SETUP.$$$\"."});
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), "older");
}

// Names that climb out of the setup or the installation directory are refused before any
// file is copied; the user's files elsewhere on the drive stay as they were.
TEST_F(TransferEngineTest, NamesLeavingTheirDirectoriesAreRefused) {
  struct EscapeCase {
    const char* name;
    Pair pair;
  };
  const EscapeCase cases[] = {
      {"a source up two levels", {"..\\..\\WINDOWS\\SYSTEM.INI", "$EXE$"}},
      {"a source from the root", {"\\WINDOWS\\SYSTEM.INI", "$EXE$"}},
      {"a source on another drive", {"C:SYSTEM.INI", "$EXE$"}},
      {"a target up out of the installation", {"A.TXT", "HELP\\..\\..\\WINDOWS"}},
      {"a target from the root", {"A.TXT", "\\WINDOWS"}},
  };
  drives.AddDrive('D', dos::DriveKind::cdrom);
  drives.WriteFile("D:\\SETUP\\A.TXT", "from the media");
  drives.WriteFile("C:\\WINDOWS\\SYSTEM.INI", "the user's");
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The first pair is harmless and the second one climbs out. Since B.TXT must not arrive
    // either, the whole list has to be checked before the first copy. The message counts pairs
    // from 1, hence number 2.
    drives.WriteFile("D:\\SETUP\\SETUP.INI", IniText("", {{"B.TXT", "$EXE$"}, c.pair}));
    drives.WriteFile("D:\\SETUP\\B.TXT", "b");
    support::HeadlessSession session;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Messages(session),
              std::vector<std::string>{"The FILE/TARGET pair number 2 names a file outside the "
                                       "setup or installation directory."});
    EXPECT_FALSE(drives.HostExists("C:\\BOOK\\B.TXT"));
    EXPECT_FALSE(drives.HostExists("C:\\BOOK\\SYSTEM.INI"));
    EXPECT_FALSE(drives.HostExists("C:\\WINDOWS\\A.TXT"));
    EXPECT_EQ(drives.ReadFile("C:\\WINDOWS\\SYSTEM.INI"), "the user's");
  }

  // A climb that comes back stays inside.
  drives.WriteFile("D:\\SETUP\\SETUP.INI", IniText("", {{"SUB\\..\\A.TXT", "$EXE$"}}));
  support::HeadlessSession session;
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(Messages(session).empty());
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\A.TXT"), "from the media");

  // A download that deletes its used files deletes none outside its folder.
  UseSetupDir("C:\\DOWN", "COMPUSERVE");
  config.deleteUsedFiles = 1;
  // The CAT file is among the files that a download deletes afterwards, so its name is held to the
  // same rule as the pairs. The run is refused as a whole, and A.TXT is neither copied nor
  // deleted.
  config.catFileName = "..\\PRECIOUS.DOC";
  drives.WriteFile("C:\\PRECIOUS.DOC", "the user's");
  drives.WriteFile("C:\\DOWN\\SETUP.INI", IniText("media=COMPUSERVE\r\n", {{"A.TXT", "$EXE$"}}));
  drives.WriteFile("C:\\DOWN\\A.TXT", "a");
  support::HeadlessSession download;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Messages(download), std::vector<std::string>{"The CAT file ..\\PRECIOUS.DOC is "
                                                         "outside the setup directory."});
  EXPECT_EQ(drives.ReadFile("C:\\PRECIOUS.DOC"), "the user's");
  EXPECT_TRUE(drives.HostExists("C:\\DOWN\\A.TXT"));
}

TEST_F(TransferEngineTest, FileListErrors) {
  struct ListCase {
    const char* name;
    std::string ini;
    std::string message;
    // The number of disks is checked before the progress window opens, the pairs and their
    // directories after that. The window must then be closed again in spite of the error.
    bool progressShown;
  };
  const std::vector<Pair> three = {{"A.TXT", "$EXE$"}, {"B.TXT", "$EXE$"}, {"C.TXT", "$EXE$"}};
  // Works on a copy of the three complete pairs, so the extra entry of one case does not reach the
  // next.
  auto with = [&](Pair extra) {
    std::vector<Pair> list = three;
    list.push_back(extra);
    return list;
  };
  // A missing line and an empty value are different errors. If file4 or target4 is absent, the
  // pair is called incomplete; if the key is there with nothing after the equals sign, the file
  // counts as unreadable.
  const ListCase cases[] = {
      {"a fourth file without its target", IniText("", with({"D.TXT", ""})),
       "The FILE/TARGET pair number 4 is incomplete.", true},
      {"a fourth target without its file", IniText("", with({"", "$EXE$"})),
       "The FILE/TARGET pair number 4 is incomplete.", true},
      {"an empty file value", IniText("", three) + "file4=\r\ntarget4=$EXE$\r\n",
       "Unable to read \"setup.ini\".", true},
      {"an empty target value", IniText("", three) + "file4=D.TXT\r\ntarget4=\r\n",
       "Unable to read \"setup.ini\".", true},
      {"no disks", IniText("Number of Disks=0\r\n", three), "Unable to read \"setup.ini\".", false},
      {"a directory that cannot be made", IniText("", with({"D.TXT", "BLOCK\\SUB"})),
       "Could not create the directory \"C:\\BOOK\\BLOCK\\SUB\".", true},
  };
  drives.AddDrive('D', dos::DriveKind::cdrom);
  // A plain file holds the name BLOCK, so no directory can be made below it.
  drives.WriteFile("C:\\BOOK\\BLOCK", "a file where a directory would go");
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    drives.WriteFile("D:\\SETUP\\SETUP.INI", c.ini);
    support::HeadlessSession session;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Messages(session), std::vector<std::string>{c.message});
    EXPECT_EQ(session.LastDialog(107) != nullptr, c.progressShown);
    if (c.progressShown) ExpectProgressWindowClosed(session);
  }
}

TEST_F(TransferEngineTest, ThreePairsEndTheListWithoutAMessage) {
  drives.AddDrive('D', dos::DriveKind::cdrom);
  drives.WriteFile("D:\\SETUP\\SETUP.INI",
                   IniText("", {{"A.TXT", "$EXE$"}, {"B.TXT", "data"}, {"C.TXT", "$DATABASE$"}}));
  // Each file contains its own path, so a source copied to the wrong target would be noticed.
  for (const char* name : {"D:\\SETUP\\A.TXT", "D:\\SETUP\\B.TXT", "D:\\SETUP\\C.TXT"})
    drives.WriteFile(name, name);
  support::HeadlessSession session;
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(Messages(session).empty());
  ASSERT_EQ(config.plan.files.size(), 3u);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\A.TXT"), "D:\\SETUP\\A.TXT");
  // A target without a placeholder is a folder below the installation directory, created when it
  // is missing.
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DATA\\B.TXT"), "D:\\SETUP\\B.TXT");
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\C.TXT"), "D:\\SETUP\\C.TXT");
}

TEST_F(TransferEngineTest, NewDirectoriesOutsideTheCategoriesAreQuestioned) {
  struct CategoryCase {
    const char* name;
    const char* answer;
    const char* target;
    bool asked;
    int result;
  };
  const CategoryCase cases[] = {
      {"listed category", "OK", "LAW\\CASES", false, 1},
      {"unlisted, OK creates it anyway", "OK", "MED\\NOTES", true, 1},
      {"unlisted, Cancel ends the setup", "Cancel", "TAX", true, 0},
  };
  drives.AddDrive('D', dos::DriveKind::cdrom);
  config.catFileName = "BOOK.CAT";
  // Just the first part of a target is looked up, without regard to case: LAW\CASES matches Law
  // and is not questioned.
  config.categories = {"Law", "DB"};
  for (const CategoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    drives.WriteFile("D:\\SETUP\\SETUP.INI", IniText("", {{"A.TXT", c.target}}));
    drives.WriteFile("D:\\SETUP\\A.TXT", "a");
    // The answer applies to messages that begin with these words. In the first case no such
    // message appears, and the answer stays unused.
    support::HeadlessSession session(std::string("[MessageBox]\nThe Category=") + c.answer + "\n");
    EXPECT_EQ(Run(), c.result);
    // Takes the part before the first backslash, MED for MED\NOTES. TAX has none, so find gives
    // npos and substr returns the whole name.
    const std::string first = std::string(c.target).substr(0, std::string(c.target).find('\\'));
    const std::string question =
        "The Category, " + first +
        ", is not listed in the CAT file.\n\nThis directory will not be accessed by the "
        "application using this CAT file.\n\nPress OK to continue or Cancel to terminate setup";
    EXPECT_EQ(Messages(session),
              c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
    if (c.asked) {
      EXPECT_EQ(session.MessageBoxes()[0].style, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
    }
    // After Cancel the target must hold no file; after OK it is used although it is not listed.
    EXPECT_EQ(drives.HostExists("C:\\BOOK\\" + std::string(c.target) + "\\A.TXT"), c.result == 1);
  }
}

TEST_F(TransferEngineTest, TargetsStayOnTheMappedDrives) {
  struct EscapeCase {
    const char* name;
    const char* target;
  };
  const EscapeCase cases[] = {
      {"parent directories", "..\\..\\..\\..\\OUTSIDE"},
      {"a drive letter", "D:\\EVIL"},
      {"a leading backslash", "\\ROOTED"},
  };
  drives.AddDrive('D', dos::DriveKind::cdrom);
  drives.WriteFile("D:\\SETUP\\A.TXT", "a");
  const std::filesystem::path root = drives.Root();
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    drives.WriteFile("D:\\SETUP\\SETUP.INI", IniText("", {{"A.TXT", c.target}}));
    support::HeadlessSession session;
    // The result is left unchecked because this test is about where files may appear on the host.
    // The refusal and its message are covered by the test for names that leave their directories.
    Run();
    // Whatever became of the pair, nothing was made beside or above the drive folders, nor
    // on the CD-ROM.
    for (const auto& outside : {root / "OUTSIDE", root.parent_path() / "OUTSIDE", root / "EVIL",
                                root / "ROOTED", root / "D" / "EVIL"})
      EXPECT_FALSE(std::filesystem::exists(outside)) << outside;
    // Each mapped drive is a folder named after its letter, so an entry other than C and D in the
    // root was put there by the run.
    for (const auto& entry : std::filesystem::directory_iterator(root))
      EXPECT_TRUE(entry.path().filename() == "C" || entry.path().filename() == "D") << entry.path();
  }
}

// A copy that the drive has no room for is told as a full disk in the diagnostic; the user
// sees the message setup has for it.
TEST_F(TransferEngineTest, ACopyOntoAFullDiskIsToldAsOne) {
  // The 3000 bytes have room for the marker, which is written before any file, but not for the
  // 5000 bytes of BIG.TXT. The run therefore gets as far as the copy itself.
  drives.AddDrive('C', dos::DriveKind::fixed, 3000);
  drives.MakeDir("C:\\BOOK");
  drives.AddDrive('D', dos::DriveKind::cdrom);
  drives.WriteFile("D:\\SETUP\\SETUP.INI", IniText("", {{"BIG.TXT", "$EXE$"}}));
  drives.WriteFile("D:\\SETUP\\BIG.TXT", SampleText(5000, 71));
  const std::filesystem::path sink = drives.Root() / "diagnostics.txt";
  ASSERT_TRUE(platform::OpenDiagnostics(sink.string()));
  support::HeadlessSession session;
  EXPECT_EQ(Run(), 0);
  platform::OpenDiagnostics("");
  EXPECT_EQ(Messages(session), std::vector<std::string>{"Error copying D:\\SETUP\\BIG.TXT"});
  std::ifstream in(sink);
  std::stringstream text;
  text << in.rdbuf();
  // The text is searched in two parts around the number of free bytes, so the test does not depend
  // on that figure.
  EXPECT_NE(text.str().find("D:\\SETUP\\BIG.TXT: drive C: is full: "), std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find(" bytes free, 5000 needed for C:\\BOOK\\BIG.TXT\n"), std::string::npos)
      << text.str();
}

}  // namespace

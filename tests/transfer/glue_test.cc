/*
 * Writes [GLUE] sections into a SETUP.INI, reads them back as jobs and joins pairs of pieces into
 * one target on a scratch drive. ReadGlueSections turns the loaded plan into three parallel lists
 * in the config, pieces A, pieces B and targets, where equal positions belong together.
 * MergeGlueParts works from these lists and so has to run after the reading; it joins each pair,
 * and a .Z target is then expanded and deleted. The results differ in sense: reading and merging
 * give 1 for success, while JoinTwoFiles gives 0, or a code from 1 to 3 for a failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "setup/host/log.h"
#include "setup/transfer/glue.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using transfer_test::BuildArchive;
using transfer_test::RecordingProgress;
using transfer_test::SampleText;

const char kUnequal[] =
    "There are an unequal number of glue sections and targets listed in SETUP.INI";

class GlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.AddDrive('C');
    drives.AddDrive('D', dos::DriveKind::cdrom);
    drives.MakeDir("C:\\BOOK\\DB");
    config.iniPath = "D:\\SETUP\\SETUP.INI";
    config.installDir = "C:\\BOOK";
    config.databaseDirName = "DB";
    config.updateProgram = 1;
    config.updateDatabase = 1;
    config.displayFiles = 1;
  }
  // The directory name goes into [DIRECTORIES] and the plan is loaded at once, so databaseDirName
  // must be set before this call. The update flags may be set afterwards, as they only matter to
  // ReadGlueSections.
  void WriteGlue(const std::string& lines) {
    drives.WriteFile("D:\\SETUP\\SETUP.INI",
                     "[SETUP]\r\nmedia=CDROM\r\n[DIRECTORIES]\r\nDATABASE #1=" +
                         config.databaseDirName + "\r\n[GLUE]\r\n" + lines);
    config.plan = setup::LoadInstallPlan(config.iniPath);
  }

  support::ScratchDrives drives;
  setup::SetupConfig config;
};

TEST_F(GlueTest, ReadsTriplesAndFiltersThemByGroup) {
  struct GlueCase {
    const char* name;
    const char* lines;
    int16_t updateProgram, updateDatabase;
    int result;
    bool unequalMessage;
    std::vector<std::string> a, b, targets;
  };
  // In the second case section 1 loses its target, a database file, while its pieces stay as
  // program files. Matched by position, DATA1.PT1 would then go into BOOK.EXE, so the incomplete
  // section is taken out and 0 returned. In the third, $database$ is not replaced, because the
  // token is matched with its case. In the last, three empty lists are of equal length, which
  // gives 1 and no message.
  const GlueCase cases[] = {
      {"database token replaced",
       "glue1A=$DATABASE$\\DATA1.PT1\r\nglue1B=$DATABASE$\\DATA1.PT2\r\nglue1=$DATABASE$\\DATA1."
       "Z\r\n",
       1,
       1,
       1,
       false,
       {"C:\\BOOK\\DB\\DATA1.PT1"},
       {"C:\\BOOK\\DB\\DATA1.PT2"},
       {"C:\\BOOK\\DB\\DATA1.Z"}},
      {"program pieces kept, database target dropped: only complete triples remain",
       "glue1A=DATA1.PT1\r\nglue1B=DATA1.PT2\r\nglue1=$DATABASE$\\DATA1.Z\r\n"
       "glue2A=BOOK.PT1\r\nglue2B=BOOK.PT2\r\nglue2=BOOK.EXE\r\n",
       1,
       0,
       0,
       true,
       {"C:\\BOOK\\BOOK.PT1"},
       {"C:\\BOOK\\BOOK.PT2"},
       {"C:\\BOOK\\BOOK.EXE"}},
      {"lower-case token is a directory name, and a database piece",
       "glue1A=A.PT1\r\nglue1B=A.PT2\r\nglue1=$database$\\A.Z\r\n",
       1,
       1,
       1,
       false,
       {"C:\\BOOK\\A.PT1"},
       {"C:\\BOOK\\A.PT2"},
       {"C:\\BOOK\\$database$\\A.Z"}},
      {"a B without its A ends the list but is still appended",
       "glue1A=A.PT1\r\nglue1B=A.PT2\r\nglue1=A.EXE\r\nglue2B=B.PT2\r\n",
       1,
       1,
       0,
       true,
       {"C:\\BOOK\\A.PT1"},
       {"C:\\BOOK\\A.PT2"},
       {"C:\\BOOK\\A.EXE"}},
      {"nothing updated, nothing listed",
       "glue1A=A.PT1\r\nglue1B=A.PT2\r\nglue1=A.EXE\r\n",
       0,
       0,
       1,
       false,
       {},
       {},
       {}},
  };
  for (const GlueCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::HeadlessSession session;
    WriteGlue(c.lines);
    config.updateProgram = c.updateProgram;
    config.updateDatabase = c.updateDatabase;
    // The config is shared by the rounds, so each call has to replace the lists of the one before:
    // the last case expects empty lists after a case that filled them.
    EXPECT_EQ(setup::ReadGlueSections(config), c.result);
    EXPECT_EQ(session.Contains(kUnequal), c.unequalMessage);
    EXPECT_EQ(config.gluePartsA, c.a);
    EXPECT_EQ(config.gluePartsB, c.b);
    EXPECT_EQ(config.glueTargets, c.targets);
  }
}

TEST_F(GlueTest, AnEmptyValueCannotBeRead) {
  support::HeadlessSession session;
  // The key is there but has no value. That is a read error with a message of its own, and no
  // second message about unequal numbers follows.
  WriteGlue("glue1A=A.PT1\r\nglue1B=\r\nglue1=A.EXE\r\n");
  EXPECT_EQ(setup::ReadGlueSections(config), 0);
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(session.MessageBoxes()[0].text, "Unable to read \"setup.ini\".");
  EXPECT_EQ(session.MessageBoxes()[0].style, win::MB_OK | win::MB_ICONEXCLAMATION);
}

// A section whose names climb out of the installation directory is refused and left out, so
// the user's files there are never joined or deleted; the other sections stay.
TEST_F(GlueTest, SectionsLeavingTheInstallationDirectoryAreRefused) {
  support::HeadlessSession session;
  WriteGlue(
      "glue1A=..\\PRECIOUS.DOC\r\nglue1B=..\\WINDOWS\\WIN.INI\r\nglue1=..\\OUT.TXT\r\n"
      "glue2A=B.PT1\r\nglue2B=B.PT2\r\nglue2=B.EXE\r\n");
  // The result is 0 although section 2 was accepted: one refused section is enough, and the
  // accepted one is still listed.
  EXPECT_EQ(setup::ReadGlueSections(config), 0);
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(session.MessageBoxes()[0].text,
            "The glue section number 1 names a file outside the installation directory.");
  EXPECT_EQ(config.gluePartsA, std::vector<std::string>{"C:\\BOOK\\B.PT1"});
  EXPECT_EQ(config.glueTargets, std::vector<std::string>{"C:\\BOOK\\B.EXE"});
}

// A section is judged on the names it comes to once $DATABASE$ is put in: the database
// directory could climb out itself, and a target that is one of its own pieces would be
// joined and then deleted as a piece.
TEST_F(GlueTest, SectionsAreJudgedOnTheNamesTheyComeTo) {
  const char kOutside[] =
      "The glue section number 1 names a file outside the installation directory.";
  const char kOwnPiece[] =
      "The glue section number 1 names one of its pieces as the file to be made.";
  // In the second case DB\.. alone ends at C:\BOOK, but C:\BOOK\DB\..\..\WIN.INI comes to
  // C:\WIN.INI, outside the directory. In the fourth, .\X\..\data.pt2 comes to C:\BOOK\data.pt2,
  // which is piece B once case is ignored, so comparing the names as written would not be enough.
  const struct {
    const char* what;
    const char* databaseDir;
    const char* section;
    const char* message;
  } cases[] = {
      {"the database directory climbs out", "..\\WINDOWS",
       "glue1A=$DATABASE$\\W.PT1\r\nglue1B=$DATABASE$\\W.PT2\r\nglue1=$DATABASE$\\WIN.INI\r\n",
       kOutside},
      {"a climb that only the database directory's own \"..\" completes", "DB\\..",
       "glue1A=W.PT1\r\nglue1B=W.PT2\r\nglue1=$DATABASE$\\..\\WIN.INI\r\n", kOutside},
      {"the target is piece A", "DB", "glue1A=DATA.PT1\r\nglue1B=DATA.PT2\r\nglue1=DATA.PT1\r\n",
       kOwnPiece},
      {"the target is piece B written otherwise", "DB",
       "glue1A=DATA.PT1\r\nglue1B=DATA.PT2\r\nglue1=.\\X\\..\\data.pt2\r\n", kOwnPiece},
      {"the target is a piece through the token", "DB",
       "glue1A=DB\\X.PT1\r\nglue1B=DB\\X.PT2\r\nglue1=$DATABASE$\\X.PT1\r\n", kOwnPiece},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::HeadlessSession session;
    config.databaseDirName = c.databaseDir;
    // Section 2 is acceptable in every case and shows that only the refused section is left out.
    WriteGlue(std::string(c.section) + "glue2A=B.PT1\r\nglue2B=B.PT2\r\nglue2=B.EXE\r\n");
    EXPECT_EQ(setup::ReadGlueSections(config), 0);
    ASSERT_EQ(session.MessageBoxes().size(), 1u);
    EXPECT_EQ(session.MessageBoxes()[0].text, c.message);
    EXPECT_EQ(config.gluePartsA, std::vector<std::string>{"C:\\BOOK\\B.PT1"});
    EXPECT_EQ(config.glueTargets, std::vector<std::string>{"C:\\BOOK\\B.EXE"});
  }
}

TEST_F(GlueTest, JoinWritesBothPiecesInChunksAndDeletesThem) {
  support::HeadlessSession session;
  const std::string a = SampleText(5000, 11), b = SampleText(100, 12);
  drives.WriteFile("C:\\BOOK\\BOOK.PT1", a);
  drives.WriteFile("C:\\BOOK\\BOOK.PT2", b);
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  EXPECT_EQ(setup::JoinTwoFiles("C:\\BOOK\\BOOK.PT1", "C:\\BOOK\\BOOK.PT2", "C:\\BOOK\\BOOK.EXE",
                                progress, config),
            0);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\BOOK.EXE"), a + b);
  // Each piece is copied on its own in chunks of at most 2048 bytes: 5000 = 2048 + 2048 + 904,
  // then 100. The 904 is not filled up from the second piece.
  EXPECT_EQ(progress.chunks, (std::vector<uint32_t>{2048, 2048, 904, 100}));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\BOOK.PT1"));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\BOOK.PT2"));
  EXPECT_EQ(progress.GetItemText(1007, 300), "C:\\BOOK\\BOOK.PT2");
  EXPECT_EQ(progress.GetItemText(1008, 300), "C:\\BOOK\\BOOK.EXE");
}

TEST_F(GlueTest, JoinResultCodes) {
  support::HeadlessSession session;
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  drives.WriteFile("C:\\BOOK\\A.PT1", "a");
  drives.WriteFile("C:\\BOOK\\A.PT2", "b");
  // Both pieces are missing here, which gives 2 and not the 1 of a missing first piece alone.
  EXPECT_EQ(
      setup::JoinTwoFiles("C:\\BOOK\\NO.PT1", "C:\\BOOK\\NO.PT2", "C:\\BOOK\\T", progress, config),
      2);
  EXPECT_EQ(
      setup::JoinTwoFiles("C:\\BOOK\\NO.PT1", "C:\\BOOK\\A.PT2", "C:\\BOOK\\T", progress, config),
      1);
  // Both pieces can be read, but the target's directory was never made, which gives 3.
  EXPECT_EQ(
      setup::JoinTwoFiles("C:\\BOOK\\A.PT1", "C:\\BOOK\\A.PT2", "C:\\NOWHERE\\T", progress, config),
      3);
  // A join that made no target must keep its pieces, since they are the only copy of the data.
  EXPECT_TRUE(drives.HostExists("C:\\BOOK\\A.PT1"));
  EXPECT_TRUE(drives.HostExists("C:\\BOOK\\A.PT2"));
}

TEST_F(GlueTest, MergeJoinsExpandsAndDeletesTheArchive) {
  support::HeadlessSession session;
  const std::string archive =
      BuildArchive({{"DATA1.DBF", SampleText(30000, 13)}, {"DATA1.IDX", SampleText(2000, 14)}});
  // The cut falls at half the bytes, wherever that is within the members, so neither piece is a
  // complete archive and only an exact join can be expanded.
  const size_t half = archive.size() / 2;
  drives.WriteFile("C:\\BOOK\\DB\\DATA1.PT1", archive.substr(0, half));
  drives.WriteFile("C:\\BOOK\\DB\\DATA1.PT2", archive.substr(half));
  WriteGlue(
      "glue1A=$DATABASE$\\DATA1.PT1\r\nglue1B=$DATABASE$\\DATA1.PT2\r\nglue1=$DATABASE$\\DATA1."
      "Z\r\n");
  ASSERT_EQ(setup::ReadGlueSections(config), 1);
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());

  EXPECT_EQ(setup::MergeGlueParts(progress, config), 1);
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\DATA1.DBF"), SampleText(30000, 13));
  EXPECT_EQ(drives.ReadFile("C:\\BOOK\\DB\\DATA1.IDX"), SampleText(2000, 14));
  // The joined .Z goes as well once its members are out, being only a step on the way from the
  // pieces to the files.
  for (const char* gone :
       {"C:\\BOOK\\DB\\DATA1.PT1", "C:\\BOOK\\DB\\DATA1.PT2", "C:\\BOOK\\DB\\DATA1.Z"})
    EXPECT_FALSE(drives.HostExists(gone)) << gone;
  EXPECT_TRUE(session.MessageBoxes().empty());
}

TEST_F(GlueTest, MergeFailuresAreReported) {
  struct FailCase {
    const char* name;
    bool pieceB;
    bool damaged;
    const char* message;
  };
  const FailCase cases[] = {
      {"missing piece", false, false,
       "Unable to merge C:\\BOOK\\X.PT1 and C:\\BOOK\\X.PT2 into C:\\BOOK\\X.Z."},
      {"damaged archive", true, true, "File decompression failed."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::HeadlessSession session;
    // In the second case the join itself works, but the joined text is no archive, so the failure
    // comes from the expansion and has a different message.
    drives.WriteFile("C:\\BOOK\\X.PT1", "\x05not an archive");
    if (c.pieceB) drives.WriteFile("C:\\BOOK\\X.PT2", "at all");
    WriteGlue("glue1A=X.PT1\r\nglue1B=X.PT2\r\nglue1=X.Z\r\n");
    ASSERT_EQ(setup::ReadGlueSections(config), 1);
    RecordingProgress progress;
    ASSERT_TRUE(progress.Create());
    EXPECT_EQ(setup::MergeGlueParts(progress, config), 0);
    ASSERT_EQ(session.MessageBoxes().size(), 1u);
    EXPECT_EQ(session.MessageBoxes()[0].text, c.message);
  }
}

TEST_F(GlueTest, CancelDuringPieceBStopsTheJoining) {
  // A.PT1 takes chunks 1 and 2, so the fourth chunk is the second of A.PT2, and the cancel arrives
  // with half of that piece still to copy.
  support::HeadlessSession session("[Dialog 107]\nCancelAfter=4\n");
  drives.WriteFile("C:\\BOOK\\A.PT1", SampleText(4096, 15));  // two chunks
  drives.WriteFile("C:\\BOOK\\A.PT2", SampleText(8192, 16));  // four chunks
  drives.WriteFile("C:\\BOOK\\B.PT1", "b1");
  drives.WriteFile("C:\\BOOK\\B.PT2", "b2");
  WriteGlue(
      "glue1A=A.PT1\r\nglue1B=A.PT2\r\nglue1=A.EXE\r\nglue2A=B.PT1\r\nglue2B=B.PT2\r\nglue2=B."
      "EXE\r\n");
  ASSERT_EQ(setup::ReadGlueSections(config), 1);
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());

  // Merging returns 1 on a cancel as well. Only transferStatus carries the difference, so the
  // caller has to look at it before going on.
  EXPECT_EQ(setup::MergeGlueParts(progress, config), 1);
  EXPECT_EQ(config.transferStatus, setup::TRANSFER_CANCELLED);
  // Nothing half-joined takes the name; the pieces stay for the next run.
  EXPECT_TRUE(drives.HostExists("C:\\BOOK\\A.PT1"));
  EXPECT_TRUE(drives.HostExists("C:\\BOOK\\A.PT2"));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\A.EXE"));
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\A.$EX"));
  // Section 2 must not be begun after the cancel: it gets no target and keeps its piece.
  EXPECT_FALSE(drives.HostExists("C:\\BOOK\\B.EXE"));
  EXPECT_TRUE(drives.HostExists("C:\\BOOK\\B.PT1"));
  EXPECT_TRUE(session.MessageBoxes().empty());
}

// A join that the drive has no room for is told as a full disk in the diagnostic.
TEST_F(GlueTest, AJoinOntoAFullDiskIsToldAsOne) {
  // The pieces come to 3000 + 2000 = 5000 bytes, five times the room of 1000 given here.
  drives.AddDrive('C', dos::DriveKind::fixed, 1000);
  drives.MakeDir("C:\\BOOK\\DB");
  drives.WriteFile("C:\\BOOK\\A.PT1", std::string(3000, 'a'));
  drives.WriteFile("C:\\BOOK\\A.PT2", std::string(2000, 'b'));
  // The target is no .Z archive, so the failure comes from the join and not from an expansion.
  WriteGlue("glue1A=A.PT1\r\nglue1B=A.PT2\r\nglue1=A.DAT\r\n");
  ASSERT_EQ(setup::ReadGlueSections(config), 1);
  const std::filesystem::path sink = drives.Root() / "diagnostics.txt";
  ASSERT_TRUE(platform::OpenDiagnostics(sink.string()));
  support::HeadlessSession session;
  RecordingProgress progress;
  ASSERT_TRUE(progress.Create());
  EXPECT_EQ(setup::MergeGlueParts(progress, config), 0);
  platform::OpenDiagnostics("");
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  // The message box names only the files; that the drive is full is looked for in the diagnostics.
  EXPECT_EQ(session.MessageBoxes()[0].text,
            "Unable to merge C:\\BOOK\\A.PT1 and C:\\BOOK\\A.PT2 into C:\\BOOK\\A.DAT.");
  std::ifstream in(sink);
  std::stringstream text;
  text << in.rdbuf();
  // The number of free bytes is left open between the two searches, while the need of 5000 is
  // fixed, as it counts both pieces.
  EXPECT_NE(text.str().find("C:\\BOOK\\A.DAT: drive C: is full: "), std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find(" bytes free, 5000 needed for C:\\BOOK\\A.DAT\n"), std::string::npos)
      << text.str();
  EXPECT_TRUE(drives.HostExists("C:\\BOOK\\A.PT1"));
}

}  // namespace

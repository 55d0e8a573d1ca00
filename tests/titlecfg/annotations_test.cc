// Layout probe, joining of annotation files, single-directory clean-up and the annotation
// collection of an update, over scratch drives with the headless front-end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/titlecfg/annotations.h"
#include "setup/windows/framework.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace {

using setup::ClearSingleDirectoryInstall;
using setup::ConcatenateFiles;

// Googletest makes a new fixture object for each test, so the drives start empty each time. A
// HeadlessSession is a local of the test body and is therefore gone before drives_ removes the
// folders.
class AnnotationsTest : public ::testing::Test {
 protected:
  void SetUp() override { drives_.AddDrive('C'); }

  // The names of the plain files of a directory, upper-cased and sorted.
  std::string Listing(const std::string& directory) {
    // Sorting makes the result independent of the order in which the host lists a directory, and
    // upper-casing makes it independent of the case on disk: "b.txt" and "A.DB" give "A.DB B.TXT".
    std::vector<std::string> names;
    dos::FindHandle find;
    dos::FindData data;
    for (bool more = find.First(directory + "\\*.*", dos::ATTR_NORMAL, data); more;
         more = find.Next(data)) {
      std::string name = data.name;
      // std::toupper is undefined for negative values, which a plain char can hold, hence the cast
      // to unsigned char.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
  }

  support::ScratchDrives drives_;
};

TEST_F(AnnotationsTest, LayoutFollowsTheIndexFile) {
  drives_.MakeDir("C:\\OLD");
  EXPECT_EQ(setup::ProbeDirectoryLayout("C:\\OLD"), 1995);
  // The index is written in lower case and deleted below in upper case, so both the probe and the
  // DOS layer have to find it whatever its case. The answer depends on the file being there now:
  // 1995 without it, 1994 with it.
  drives_.WriteFile("C:\\OLD\\qdex.ixa", "index");
  EXPECT_EQ(setup::ProbeDirectoryLayout("C:\\OLD"), 1994);
  ASSERT_TRUE(dos::DeleteFile("C:\\OLD\\QDEX.IXA"));
  EXPECT_EQ(setup::ProbeDirectoryLayout("C:\\OLD"), 1995);
}

TEST_F(AnnotationsTest, JoinDropsEachLastByteAndAddsTheSeparator) {
  drives_.WriteFile("C:\\DB\\A.ANN", "0123456789");            // 10 bytes
  drives_.WriteFile("C:\\DB\\B.ANN", "abcdefghijklmnopqrst");  // 20 bytes
  drives_.WriteFile("C:\\DB\\EMPTY.ANN", "");
  drives_.WriteFile("C:\\DB\\NOTES.TXT", "not joined");
  // The empty file counts as joined and still adds a separator, though it has no last byte to
  // drop. The sizes are 9 + 1 for A.ANN, 19 + 1 for B.ANN and 0 + 1 for EMPTY.ANN, 31 bytes
  // together. NOTES.TXT does not match the pattern.
  ASSERT_EQ(ConcatenateFiles("C:\\DB\\*.ANN", "C:\\DB\\ALL.TXT", 0x0C, false), 3);
  const std::string joined = drives_.ReadFile("C:\\DB\\ALL.TXT");
  // Directory order is the host's; each piece is recognisable on its own.
  EXPECT_EQ(joined.size(), 9u + 1 + 19 + 1 + 1);
  EXPECT_NE(joined.find("012345678\f"), std::string::npos);
  EXPECT_NE(joined.find("abcdefghijklmnopqrs\f"), std::string::npos);
  // The only '9' was the last byte of A.ANN, so finding none shows that the byte was dropped and
  // not moved elsewhere.
  EXPECT_EQ(joined.find('9'), std::string::npos);
  EXPECT_TRUE(drives_.HostExists("C:\\DB\\A.ANN"));
}

TEST_F(AnnotationsTest, JoinRules) {
  drives_.WriteFile("C:\\DB\\A.ANN", "first!");
  drives_.WriteFile("C:\\DB\\TAKEN.TXT", "keep me");

  // An existing destination is never overwritten.
  EXPECT_EQ(ConcatenateFiles("C:\\DB\\*.ANN", "C:\\DB\\TAKEN.TXT", 0x0C, true), -1);
  EXPECT_EQ(drives_.ReadFile("C:\\DB\\TAKEN.TXT"), "keep me");
  // The delete flag was set in this call, yet a refused join leaves its source alone.
  EXPECT_TRUE(drives_.HostExists("C:\\DB\\A.ANN"));

  // No match: nothing is created.
  EXPECT_EQ(ConcatenateFiles("C:\\DB\\*.XYZ", "C:\\DB\\NONE.TXT", 0x0C, false), 0);
  EXPECT_FALSE(drives_.HostExists("C:\\DB\\NONE.TXT"));

  // Separator 0 writes none; a plain name joins just that file; the delete flag deletes it.
  EXPECT_EQ(ConcatenateFiles("C:\\DB\\A.ANN", "C:\\DB\\ONE.TXT", 0, true), 1);
  // "first!" loses its last byte as in any join, and with separator 0 nothing takes its place.
  EXPECT_EQ(drives_.ReadFile("C:\\DB\\ONE.TXT"), "first");
  EXPECT_FALSE(drives_.HostExists("C:\\DB\\A.ANN"));
}

TEST_F(AnnotationsTest, JoinIntoAFullDiskIsAWriteError) {
  // The join needs 9 bytes and a separator but the drive reports 4 free. WriteFile goes through
  // the host's file system and not the DOS layer, so the limit does not stop the fixture from
  // placing its 10 bytes.
  drives_.AddDrive('E', dos::DriveKind::fixed, 4);
  drives_.WriteFile("E:\\DB\\A.ANN", "0123456789");
  EXPECT_EQ(ConcatenateFiles("E:\\DB\\*.ANN", "E:\\DB\\OLDANN.TXT", 0x0C, true), -3);
  EXPECT_TRUE(drives_.HostExists("E:\\DB\\A.ANN")) << "a source is deleted only once copied";
}

// A single-directory installation: program, database, index and the user's files together.
class ClearSingleDirectoryTest : public AnnotationsTest {
 protected:
  // This override hides the base version, so it has to call it first: without drive C: the first
  // WriteFile would throw. The clean-up removes BOOK.EXE, QDEX.IXA and BOOK.DB and keeps the other
  // four files.
  void SetUp() override {
    AnnotationsTest::SetUp();
    drives_.WriteFile("C:\\OLD\\BOOK.EXE", "program");
    drives_.WriteFile("C:\\OLD\\QDEX.IXA", "index");
    drives_.WriteFile("C:\\OLD\\BOOK.DB", "database");
    drives_.WriteFile("C:\\OLD\\NOTES.TXT", "notes");
    drives_.WriteFile("C:\\OLD\\LETTER.WRI", "letter");
    drives_.WriteFile("C:\\OLD\\WORDS.SYN", "synonyms");
    drives_.WriteFile("C:\\OLD\\SHELF.LIB", "library");
  }
};

TEST_F(ClearSingleDirectoryTest, KeepsTheUsersFilesAndCollectsTheAnnotations) {
  drives_.WriteFile("C:\\OLD\\ONE.ANN", "one.");
  drives_.WriteFile("C:\\OLD\\TWO.ANN", "two.");
  // The front-end has to be in place before the call, since it is what records the message box
  // checked below.
  support::HeadlessSession session;
  ASSERT_EQ(ClearSingleDirectoryInstall("C:\\OLD", nullptr), 1);
  EXPECT_EQ(Listing("C:\\OLD"), "LETTER.WRI NOTES.TXT OLDANN.TXT SHELF.LIB WORDS.SYN");
  const std::string collected = drives_.ReadFile("C:\\OLD\\OLDANN.TXT");
  // Either order is right because the host decides which file is found first. "one." becomes "one"
  // and a form feed, as the joining rules say.
  EXPECT_TRUE(collected == "one\ftwo\f" || collected == "two\fone\f") << collected;
  EXPECT_EQ(drives_.ReadFile("C:\\OLD\\NOTES.TXT"), "notes");
  // The work directory must be gone afterwards, because a leftover one makes the next clean-up
  // refuse to start.
  EXPECT_FALSE(drives_.HostExists("C:\\OLD\\$TEMP$"));
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(session.MessageBoxes()[0].text,
            "All annotation files in C:\\OLD have been concatenated to C:\\OLD\\OLDANN.TXT.");
  EXPECT_EQ(session.MessageBoxes()[0].style, win::MB_OK | win::MB_ICONEXCLAMATION);
}

TEST_F(ClearSingleDirectoryTest, WithoutAnnotationsNoCollectionAndNoMessage) {
  support::HeadlessSession session;
  // Having nothing to collect is still a success, so the result is 1 just as with annotations.
  ASSERT_EQ(ClearSingleDirectoryInstall("C:\\OLD", nullptr), 1);
  EXPECT_EQ(Listing("C:\\OLD"), "LETTER.WRI NOTES.TXT SHELF.LIB WORDS.SYN");
  EXPECT_TRUE(session.MessageBoxes().empty());
}

TEST_F(ClearSingleDirectoryTest, TakenCollectionNameMovesOnToTheNextNumber) {
  drives_.WriteFile("C:\\OLD\\OLDANN.TXT", "last year's");
  drives_.WriteFile("C:\\OLD\\ONE.ANN", "one.");
  support::HeadlessSession session;
  ASSERT_EQ(ClearSingleDirectoryInstall("C:\\OLD", nullptr), 1);
  EXPECT_EQ(drives_.ReadFile("C:\\OLD\\OLDANN.TXT"), "last year's");
  EXPECT_EQ(drives_.ReadFile("C:\\OLD\\OLDANN1.TXT"), "one\f");
  // The source is deleted even though the collection went to a numbered name. CollectAnnotations
  // differs here: it keeps the sources in that case.
  EXPECT_FALSE(drives_.HostExists("C:\\OLD\\ONE.ANN"));
  EXPECT_TRUE(session.Contains("have been concatenated to C:\\OLD\\OLDANN1.TXT."));
}

// With every collection name taken the annotations cannot be collected; they stay in place
// rather than being deleted with the rest.
TEST_F(ClearSingleDirectoryTest, EveryNameTakenKeepsTheAnnotationFiles) {
  drives_.WriteFile("C:\\OLD\\OLDANN.TXT", "0");
  // Together with OLDANN.TXT this takes 100 names, the plain one and 1 to 99. Each file holds its
  // own number, so an overwritten one would show.
  for (int n = 1; n <= 99; ++n) {
    drives_.WriteFile("C:\\OLD\\OLDANN" + std::to_string(n) + ".TXT", std::to_string(n));
  }
  drives_.WriteFile("C:\\OLD\\ONE.ANN", "one.");
  support::HeadlessSession session;
  EXPECT_EQ(ClearSingleDirectoryInstall("C:\\OLD", nullptr), -1);
  EXPECT_EQ(drives_.ReadFile("C:\\OLD\\ONE.ANN"), "one.");
  EXPECT_EQ(drives_.ReadFile("C:\\OLD\\OLDANN99.TXT"), "99");
  // The result is -1, but the clean-up has still run: the program file is gone and only the
  // annotations were spared.
  EXPECT_FALSE(drives_.HostExists("C:\\OLD\\BOOK.EXE"));
  EXPECT_TRUE(session.MessageBoxes().empty());
}

TEST_F(ClearSingleDirectoryTest, ExistingWorkDirectoryChangesNothing) {
  drives_.MakeDir("C:\\OLD\\$TEMP$");
  // 0 means that nothing was touched. The listing below still has the seven files of the fixture,
  // program and index included.
  EXPECT_EQ(ClearSingleDirectoryInstall("C:\\OLD", nullptr), 0);
  EXPECT_EQ(Listing("C:\\OLD"),
            "BOOK.DB BOOK.EXE LETTER.WRI NOTES.TXT QDEX.IXA SHELF.LIB WORDS.SYN");
}

// A kept file whose copy cannot be made (the disk is full) stays where it was.
TEST_F(ClearSingleDirectoryTest, KeptFileThatCannotBeCopiedIsNotDeleted) {
  // LARGE.TXT has 100 bytes and cannot fit into the 10 that are free. The result is still 1 and
  // the program file is deleted, so one failed copy does not stop the clean-up.
  drives_.AddDrive('E', dos::DriveKind::fixed, 10);
  drives_.WriteFile("E:\\OLD\\BOOK.EXE", "program");
  drives_.WriteFile("E:\\OLD\\SMALL.TXT", "small");
  drives_.WriteFile("E:\\OLD\\LARGE.TXT", std::string(100, 'L'));
  support::HeadlessSession session;
  EXPECT_EQ(ClearSingleDirectoryInstall("E:\\OLD", nullptr), 1);
  EXPECT_EQ(drives_.ReadFile("E:\\OLD\\LARGE.TXT"), std::string(100, 'L'));
  EXPECT_FALSE(drives_.HostExists("E:\\OLD\\BOOK.EXE"));
}

class CollectAnnotationsTest : public AnnotationsTest {
 protected:
  // CollectAnnotations is judged here by the files it leaves and the messages it shows; these
  // tests look at no result value.
  void SetUp() override {
    AnnotationsTest::SetUp();
    config_.installedDatabasePath = "C:\\TITLE\\BOOK";
    drives_.WriteFile("C:\\TITLE\\BOOK\\ONE.ANN", "one.");
    drives_.WriteFile("C:\\TITLE\\BOOK\\BOOK.DB", "database");
  }
  setup::SetupConfig config_;
};

TEST_F(CollectAnnotationsTest, FreeNameCollectsAndDeletesTheAnnotations) {
  support::HeadlessSession session;
  setup::CollectAnnotations(config_);
  EXPECT_EQ(drives_.ReadFile("C:\\TITLE\\BOOK\\OLDANN.TXT"), "one\f");
  // Deletion goes with the plain name OLDANN.TXT being free; the next test has it taken.
  EXPECT_FALSE(drives_.HostExists("C:\\TITLE\\BOOK\\ONE.ANN"));
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(session.MessageBoxes()[0].text,
            "All annotation files in C:\\TITLE\\BOOK have been concatenated to "
            "C:\\TITLE\\BOOK\\OLDANN.TXT.");
}

TEST_F(CollectAnnotationsTest, TakenNameWritesTheNextAndKeepsTheAnnotations) {
  drives_.WriteFile("C:\\TITLE\\BOOK\\OLDANN.TXT", "earlier");
  support::HeadlessSession session;
  setup::CollectAnnotations(config_);
  EXPECT_EQ(drives_.ReadFile("C:\\TITLE\\BOOK\\OLDANN1.TXT"), "one\f");
  EXPECT_EQ(drives_.ReadFile("C:\\TITLE\\BOOK\\OLDANN.TXT"), "earlier");
  // The sources stay when the collection had to take a numbered name, so their text is then in
  // both places.
  EXPECT_TRUE(drives_.HostExists("C:\\TITLE\\BOOK\\ONE.ANN"));
  EXPECT_TRUE(session.Contains("have been concatenated to C:\\TITLE\\BOOK\\OLDANN1.TXT."));
}

TEST_F(CollectAnnotationsTest, NoAnnotationsNoFileNoMessage) {
  // Removes the fixture's only annotation file; BOOK.DB stays, so the directory is not empty but
  // has nothing to join.
  ASSERT_TRUE(dos::DeleteFile("C:\\TITLE\\BOOK\\ONE.ANN"));
  support::HeadlessSession session;
  setup::CollectAnnotations(config_);
  EXPECT_FALSE(drives_.HostExists("C:\\TITLE\\BOOK\\OLDANN.TXT"));
  EXPECT_TRUE(session.MessageBoxes().empty());
}

}  // namespace

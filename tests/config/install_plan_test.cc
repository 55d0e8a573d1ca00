// The plan of SETUP.INI's lists from texts: where each list stops and with which message,
// what each target is, and the lines the entries come from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/config/install_plan.h"

namespace {

using setup::InstallPlan;
using setup::ReadInstallPlan;
using setup::TargetKind;

// The message expected when a key is present but its value is empty, as in "file1=", "target1="
// and "glue2B=" below. A file or target key that is absent while its partner is there gives the
// incomplete pair message instead.
const char kUnreadable[] = "Unable to read \"setup.ini\".";

// Element i of the vector becomes line i + 1 of the text. The line numbers expected below rest on
// this, so adding or removing an element shifts the numbers of those after it.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(InstallPlan, FilesStopWhereSetupStopsReadingThem) {
  const struct {
    const char* what;
    std::vector<std::string> files;  // lines under [FILES]
    size_t pairs;                    // accepted before the stop
    std::string stop;                // "" when the list just ends
    size_t stopLine;                 // 1-based within the whole text ([FILES] is line 1)
  } cases[] = {
      {"three pairs end at the fourth number",
       {"file1=A", "target1=$EXE$", "file2=B", "target2=DATA", "file3=C", "target3=$SKIP$"},
       3,
       "",
       0},
      {"a gap: the pairs after it are never read",
       {"file1=A", "target1=$EXE$", "file3=C", "target3=$EXE$"},
       1,
       "",
       0},
      {"a leading zero is another key", {"file01=A", "target01=$EXE$"}, 0, "", 0},
      {"a file without a target",
       {"file1=A", "target1=$EXE$", "file2=B"},
       1,
       "The FILE/TARGET pair number 2 is incomplete.",
       4},
      {"a target without a file",
       {"target1=$EXE$"},
       0,
       "The FILE/TARGET pair number 1 is incomplete.",
       2},
      {"an empty file", {"file1=", "target1=$EXE$"}, 0, kUnreadable, 2},
      {"an empty target", {"file1=A", "target1="}, 0, kUnreadable, 3},
      {"a source above the setup directory",
       {"file1=A", "target1=$EXE$", "file2=..\\HISTORY.CTG", "target2=HISTORY"},
       1,
       "The FILE/TARGET pair number 2 names a file outside the setup or installation directory.",
       4},
      {"a target above the installation directory",
       {"file1=HISTORY.CTG", "target1=..\\..\\HISTORY"},
       0,
       "The FILE/TARGET pair number 1 names a file outside the setup or installation directory.",
       2},
      {"a source on another drive",
       {"file1=C:\\AUTOEXEC.BAT", "target1=$EXE$"},
       0,
       "The FILE/TARGET pair number 1 names a file outside the setup or installation directory.",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = {"[FILES]"};
    lines.insert(lines.end(), c.files.begin(), c.files.end());
    const InstallPlan plan = ReadInstallPlan(Lines(lines));
    EXPECT_EQ(plan.files.size(), c.pairs);
    // An empty c.stop stands for a list that ends without a message, so the optional must be empty
    // too, and the 0 in stopLine is not compared in those rows.
    ASSERT_EQ(plan.filesStop.has_value(), !c.stop.empty());
    if (plan.filesStop) {
      EXPECT_EQ(plan.filesStop->text, c.stop);
      EXPECT_EQ(plan.filesStop->line, c.stopLine);
    }
  }
}

// The tokens $exe$ and $Database$ are recognised here whatever their case, unlike the glue token
// tested further down. A $DATABASE$ followed by a path is expected as skipped, not as a folder
// below the database.
TEST(InstallPlan, TargetsAreSortedIntoTheirKinds) {
  const InstallPlan plan = ReadInstallPlan(Lines({
      "[DIRECTORIES]", "DATABASE #1=almanac",  // lines 1-2
      "[FILES]",                               // 3
      "file1=VIEWER.Z", "target1=$exe$",       // 4-5
      "file2=INDEX.Z", "target2=$Database$",   // 6-7
      "file3=*.CTG", "target3=history\\old",   // 8-9
      "file4=A.TXT", "target4=$SKIP$",         // 10-11
      "file5=B.TXT", "target5=$DATABASE$\\X",  // 12-13
  }));
  // This must stop the test on a mismatch: the loop below runs over the plan and would index past
  // the five expected rows if a sixth entry appeared.
  ASSERT_EQ(plan.files.size(), 5u);
  EXPECT_EQ(plan.databaseDirName, "ALMANAC");
  const struct {
    TargetKind kind;
    bool folder;
    const char* directory;
    // In these rows this is the first component of the directory: "history\old" gives HISTORY, and
    // the single name ALMANAC is its own category.
    const char* category;
    // True for the two .Z sources, false for the *.CTG pattern and the .TXT files.
    bool archive;
    // The lines of the file key and of its target key.
    size_t line, targetLine;
  } expected[] = {
      {TargetKind::program, false, "", "", true, 4, 5},
      {TargetKind::database, false, "ALMANAC", "ALMANAC", true, 6, 7},
      {TargetKind::database, true, "HISTORY\\OLD", "HISTORY", false, 8, 9},
      {TargetKind::skipped, false, "", "", false, 10, 11},
      {TargetKind::skipped, false, "", "", false, 12, 13},
  };
  for (size_t i = 0; i < plan.files.size(); ++i) {
    SCOPED_TRACE(plan.files[i].source);
    EXPECT_EQ(plan.files[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(plan.files[i].kind, expected[i].kind);
    EXPECT_EQ(plan.files[i].folder, expected[i].folder);
    EXPECT_EQ(plan.files[i].directory, expected[i].directory);
    EXPECT_EQ(plan.files[i].category, expected[i].category);
    EXPECT_EQ(plan.files[i].archive, expected[i].archive);
    EXPECT_EQ(plan.files[i].line, expected[i].line);
    EXPECT_EQ(plan.files[i].targetLine, expected[i].targetLine);
  }
}

// Every value is cut to the buffer its reader has: 254 characters for the lists, 19 for the
// space keys.
TEST(InstallPlan, ValuesAreCutToTheirBuffers) {
  const std::string longName(300, 'N');
  const InstallPlan plan =
      ReadInstallPlan(Lines({"[SETUP]", "Required Space=00000000000000000001234",
                             "Disk Space=  5000", "DB Z files size=$null$", "EXE Z files size=12x",
                             "[FILES]", "file1=" + longName, "target1=$EXE$"}));
  ASSERT_EQ(plan.files.size(), 1u);
  EXPECT_EQ(plan.files[0].source, longName.substr(0, 254));
  // The cut at 19 characters falls before the 1234, so zeros alone are left and the value is 0.
  EXPECT_EQ(plan.requiredSpace.text, "0000000000000000000");
  EXPECT_EQ(plan.requiredSpace.value, 0);
  EXPECT_TRUE(plan.diskSpace.present);
  EXPECT_EQ(plan.diskSpace.value, 5000);
  // $null$ makes the key count as absent, not as a present zero.
  EXPECT_FALSE(plan.dbZFilesSize.present);
  // The number ends at the first character that is no digit, so "12x" gives 12.
  EXPECT_EQ(plan.exeZFilesSize.value, 12);
  EXPECT_EQ(plan.exeZFilesSize.line, 5u);
}

// A refused set stays in the plan with its reason and does not end the list: sets 2 and 3 are
// refused, yet set 4 is still read.
TEST(InstallPlan, GlueEntriesAndWhereTheListEnds) {
  const InstallPlan plan = ReadInstallPlan(Lines({
      "[DIRECTORIES]", "DATABASE #1=DB", "[GLUE]", "glue1A=$DATABASE$\\D.PT1",
      "glue1B=$DATABASE$\\D.PT2", "glue1=$DATABASE$\\D.Z",  // 4-6
      "glue2A=P.PT1", "glue2B=P.PT2", "glue2=..\\P.EXE",    // 7-9
      "glue3A=Q.PT1", "glue3B=Q.PT2", "glue3=.\\q.pt1",     // 10-12
      "glue4B=$database$\\R.PT2",                           // 13
      "glue5A=S.PT1", "glue5B=S.PT2", "glue5=S.EXE",        // never read
  }));
  ASSERT_EQ(plan.glue.size(), 4u);
  EXPECT_FALSE(plan.glueStop);
  const auto& first = plan.glue[0];
  EXPECT_EQ(first.line, 4u);
  EXPECT_EQ(first.a.path, "DB\\D.PT1");
  EXPECT_FALSE(first.a.program);
  EXPECT_TRUE(first.archive);
  EXPECT_TRUE(first.refused.empty());
  EXPECT_EQ(plan.glue[1].refused,
            "The glue section number 2 names a file outside the installation directory.");
  // The pieces and the result are compared as files, not as text: ".\q.pt1" is Q.PT1 despite the
  // prefix and the case.
  EXPECT_EQ(plan.glue[2].refused,
            "The glue section number 3 names one of its pieces as the file to be made.");
  // Number 4 has no piece A: it ends the list, its piece B still counts.
  const auto& last = plan.glue[3];
  EXPECT_FALSE(last.a.present);
  EXPECT_TRUE(last.b.present);
  // Without a piece A, the set takes the line of its piece B.
  EXPECT_EQ(last.line, 13u);
  EXPECT_EQ(last.b.path, "$database$\\R.PT2") << "the token is replaced only in capitals";

  const InstallPlan empty =
      ReadInstallPlan(Lines({"[GLUE]", "glue1A=A", "glue1B=B", "glue1=C", "glue2A=A2", "glue2B="}));
  // Set 2 has its piece A but an empty piece B, so it is dropped and the list stops with a
  // message, where an absent piece A merely ended it.
  EXPECT_EQ(empty.glue.size(), 1u);
  ASSERT_TRUE(empty.glueStop);
  EXPECT_EQ(empty.glueStop->text, kUnreadable);
  EXPECT_EQ(empty.glueStop->line, 6u);
}

// An empty disk count falls back to 1, but a written 0 is kept. The refused database directory is
// reported in the plan with its line, and is left empty when no such key was given.
TEST(InstallPlan, DisksAndTheDatabaseDirectory) {
  InstallPlan plan = ReadInstallPlan(
      Lines({"[SETUP]", "Number of Disks=", "[DIRECTORIES]", "DATABASE #1=..\\WINDOWS"}));
  EXPECT_EQ(plan.numberOfDisks, 1) << "an empty value reads as the default";
  EXPECT_EQ(plan.numberOfDisksLine, 2u);
  ASSERT_TRUE(plan.databaseDirRefused);
  EXPECT_EQ(plan.databaseDirRefused->line, 4u);
  plan = ReadInstallPlan(Lines({"[setup]", "number of disks=0"}));
  EXPECT_EQ(plan.numberOfDisks, 0);
  EXPECT_FALSE(plan.databaseDirRefused);
  EXPECT_TRUE(plan.databaseDirName.empty());
}

}  // namespace

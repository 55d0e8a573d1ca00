// The plan as a person reads it: one section per kind of change, columns aligned, sizes
// grouped, names from the distribution in the terminal's UTF-8 with control bytes escaped as
// the rest of tinstall's terminal lines have them.
#include "setup/app/plan_command.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_drives.h"

namespace {

namespace record = session::record;

// The settings are process-wide, so the fixture gives the test a scratch drive C and puts plain
// settings back afterwards.
class PlanText : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = drives_.AddDrive('C');
    // Drive C must be added first, because the settings take the drive map as it stands at this
    // call.
    session::ApplySettings(support::PlainSettings(dos::GetDriveMap()));
  }
  void TearDown() override { session::ApplySettings(support::PlainSettings()); }
  support::ScratchDrives drives_;
  std::filesystem::path c_;
};

TEST_F(PlanText, SectionsAlignedAndNamesEscaped) {
  record::Record plan;
  plan.title = "Caf\xE9 \x1B[2JGuide";  // ANSI é, and an escape sequence
  plan.directory = "C:\\CAFE";
  plan.directories = {"C:\\CAFE", "C:\\CAFE\\DB"};
  // The last member picks the word new or replaced. The sizes add up to the "files written" line
  // under Space: 1,234,567 + 12 = 1,234,579.
  plan.files = {{"C:\\CAFE\\VIEWER.EXE", 1234567, "", false},
                {"C:\\CAFE\\DB\\A.TXT", 12, "", true}};
  // The last member is the value from before the installation: nullopt prints as new, "2" as was
  // "2".
  plan.profiles = {{"C:\\WINDOWS\\CAFE.INI", "Paths", "Path 1", std::nullopt},
                   {"C:\\WINDOWS\\CAFE.INI", "Paths", "Count", std::string("2")}};
  // Path 1 has an entry here and prints with its value; Count has none, so its line ends in
  // (removed).
  plan.values = {{"C:\\WINDOWS\\CAFE.INI", "Paths", "Path 1", "C:\\CAFE"}};
  plan.databases = {{"C:\\CAFE\\QDEX.DB", "C:\\CAFE\\DB Caf\xE9", false}};
  // This group and the two items below make the 3 in the Program Manager heading.
  plan.groups = {{"Guides", true}};
  plan.items = {{"Caf\xE9s", "Menu"}, {"Guides", "Caf\xE9"}};
  const std::string text =
      setup::FormatPlan(plan, {"C:\\CAFE\\OLD.$$$"}, "D:", {5000, 4096000, 'C'}, {"The note."},
                        {{"OK 1001=c:\\cafe", "", "dialog 101, the installation directory"},
                         {"Yes", "default", "Create it?"}});
  // In a raw string \x1b is four plain characters, the escaped form expected of the title's
  // control byte. Each @ stands for drive C's host folder.
  std::string expected = R"(Plan: Café \x1b[2JGuide from D: into C:\CAFE (host folder @/CAFE)

Questions answered (2)
  OK 1001=c:\cafe           dialog 101, the installation directory
  Yes              default  Create it?

Directories made (2)
  C:\CAFE     @/CAFE
  C:\CAFE\DB  @/CAFE/DB

Files written (2)
  new       C:\CAFE\VIEWER.EXE  1,234,567  @/CAFE/VIEWER.EXE
  replaced  C:\CAFE\DB\A.TXT           12  @/CAFE/DB/A.TXT

Files deleted (1)
  C:\CAFE\OLD.$$$  @/CAFE/OLD.$$$

Profile keys (2)
  new      C:\WINDOWS\CAFE.INI  [Paths]  Path 1=C:\CAFE
  was "2"  C:\WINDOWS\CAFE.INI  [Paths]  Count (removed)

Database list line (1)
  existing list  C:\CAFE\QDEX.DB  C:\CAFE\DB Café

Program Manager (3)
  group  new     Guides
  item   Cafés   Menu
  item   Guides  Café

Space
  needed (Required Space)      5,000  bytes
  free on drive C:         4,096,000  bytes
  files written            1,234,579  bytes

The note.

Nothing has been written.
)";
  // Each pass searches from the front again, so the folder's own path must hold no @ for the loop
  // to end.
  for (size_t at; (at = expected.find('@')) != std::string::npos;)
    expected.replace(at, 1, c_.string());
  EXPECT_EQ(text, expected);
}

}  // namespace

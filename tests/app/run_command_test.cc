// tinstall --run over a title installed by hand: the item found as the menu names it.
#include "setup/app/run_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "setup/desktop/group_file.h"
#include "setup/host/session/install_record.h"
#include "setup/host/win16/profile.h"
#include "tests/support/scratch_drives.h"

namespace {

namespace record = session::record;

class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = drives_.AddDrive('C');
    drives_.MakeDir("C:\\WINDOWS");
    drives_.WriteFile("C:\\ATLAS\\ATLAS.EXE", "program");
    // The launcher answers with the arguments it was given, as its exit status says it ran.
    launcher_ = drives_.Root() / "launcher.sh";
    std::ofstream(launcher_) << "printf '%s\\n' \"$@\" > '" << (drives_.Root() / "ran").string()
                             << "'\nexit 7\n";
    session::Settings s = support::PlainSettings(dos::GetDriveMap());
    s.launcher = "/bin/sh '" + launcher_.string() + "'";
    session::ApplySettings(s);
  }
  void TearDown() override { session::ApplySettings(support::PlainSettings()); }

  // One group and one item of these (ANSI) names, as an installation leaves them.
  void Install(const std::string& group, const std::string& item) {
    desktop::GroupDefinition definition;
    definition.name = group;
    desktop::GroupItem entry;
    entry.name = item;
    entry.command = "C:\\ATLAS\\ATLAS.EXE /v";
    entry.workingDir = "C:\\ATLAS";
    definition.items.push_back(entry);
    ASSERT_TRUE(desktop::WriteGroupFile("C:\\WINDOWS\\ATLAS.GRP", definition));
    ASSERT_TRUE(win::WritePrivateProfileString("Groups", "Group1", "C:\\WINDOWS\\ATLAS.GRP",
                                               "C:\\WINDOWS\\PROGMAN.INI"));
    record::Record r;
    r.title = "Atlas";
    r.directory = "C:\\ATLAS";
    r.complete = true;
    r.items = {{group, item}};
    ASSERT_TRUE(record::WriteRecord(record::RecordPathFor("Atlas"), r));
  }

  support::ScratchDrives drives_;
  std::filesystem::path c_, launcher_;
};

// A menu entry's Exec= line names the group and the item in UTF-8; the group file holds them
// in the ANSI code page (1252 here).
TEST_F(RunCommand, NamesFromTheMenuMatchTheirAnsiForms) {
  Install(
      "B\xFC"
      "cher",
      "Atlas \xE9"
      "dition");
  EXPECT_EQ(setup::RunInstalledItem("B\xC3\xBC"
                                    "cher",
                                    "Atlas \xC3\xA9"
                                    "dition"),
            7);
  std::ifstream ran(drives_.Root() / "ran");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ran), {}),
            (c_ / "ATLAS" / "ATLAS.EXE").string() + "\n/v\n");
  std::filesystem::remove(drives_.Root() / "ran");
  // Names typed in ASCII, or as raw ANSI bytes, are found as before.
  EXPECT_EQ(setup::RunInstalledItem("Atlas", ""), 7);
  EXPECT_EQ(setup::RunInstalledItem("B\xFC"
                                    "cher",
                                    "Atlas \xE9"
                                    "dition"),
            7);
  EXPECT_EQ(setup::RunInstalledItem("B\xC3\xBC"
                                    "cher",
                                    "Atlas"),
            setup::kRunNotStarted);
}

}  // namespace

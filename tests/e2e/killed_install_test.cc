// Installations killed at each of their steps in turn, each completed by the next run.
#include "install_fixture.h"

#include <gtest/gtest.h>

namespace e2e_test {
namespace {

class KilledInstall : public Install {};

// Whatever a kill leaves (a record's work file among it), the next run completes the
// installation and leaves nothing of the killed one in the Windows directory.
TEST_F(KilledInstall, EachStepKilledIsCompletedByTheNextRun) {
  const std::string floppy = Prepare(Media::floppy);
  bool finished = false;
  for (int change = 1; change <= 300 && !finished; ++change) {
    SCOPED_TRACE("killed at change " + std::to_string(change));
    fs::remove_all(C());
    fs::create_directories(C());
    finished = RunKilledAtChange(Command(floppy, "", "--unattended"), change) == 0;
    // The installation's own work files a kill left: the next run cannot tell them from the
    // user's, so they stay.
    std::vector<fs::path> killedWorkFiles;
    if (!InstallDir().empty())
      for (const auto& entry : fs::recursive_directory_iterator(InstallDir()))
        if (entry.is_regular_file() &&
            entry.path().filename().string().find(".$") != std::string::npos)
          killedWorkFiles.push_back(entry.path());
    ASSERT_EQ(Run(floppy), 0) << transcript_;
    for (const fs::path& leftover : killedWorkFiles) fs::remove(leftover);
    ExpectInstalledTitle(Media::floppy);
    ASSERT_EQ(Tree(C() / "WINDOWS"),
              (std::set<std::string>{"MERIDIAN.GRP", "MERIDIAN.INI", "PROGMAN.INI",
                                     "TINSTALL/MERIDIAN.LOG"}));
  }
  EXPECT_TRUE(finished) << "the installation was still being killed after 300 changes";
}

}  // namespace
}  // namespace e2e_test

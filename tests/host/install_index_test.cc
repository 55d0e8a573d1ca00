// The user's one list of installations: its text, the records it leads to, and its updates.
#include "setup/host/session/install_index.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_drives.h"

namespace fs = std::filesystem;
namespace installs = session::installations;

namespace {

class InstallIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old != nullptr) saved_ = old;
    ::setenv("XDG_DATA_HOME", (drives_.Root() / "data").c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", saved_.c_str(), 1);
  }
  std::string Record(const std::string& name) {
    const fs::path path = drives_.Root() / name;
    std::ofstream(path) << "TINSTALL-RECORD 1\r\n";
    return path.string();
  }
  support::ScratchDrives drives_;
  std::string saved_;
};

TEST_F(InstallIndex, KeepsOneLinePerRecordAndPassesOverWhatIsGone) {
  // Reading an index that is not there makes nothing.
  EXPECT_TRUE(installs::ReadIndex().empty());
  EXPECT_FALSE(fs::exists(drives_.Root() / "data"));

  const installs::Installation inPrefix{"Book\tof 100% days", "c:\\book", "/home/u/.wine", "",
                                        Record("BOOK.LOG")};
  const installs::Installation onMap{"Atlas", "C:\\ATLAS", "", "/home/u/t.ini",
                                     Record("ATLAS.LOG")};
  ASSERT_TRUE(installs::NoteInstallation(inPrefix));
  ASSERT_TRUE(installs::NoteInstallation(onMap));
  installs::Installation moved = inPrefix;
  moved.directory = "c:\\books";
  ASSERT_TRUE(installs::NoteInstallation(moved));  // the same record: its line is replaced
  EXPECT_EQ(installs::ReadIndex(), (std::vector<installs::Installation>{onMap, moved}));
  EXPECT_EQ(installs::IndexPath(),
            (drives_.Root() / "data" / "tinstall" / "installations").string());

  fs::remove(onMap.record);  // removed by hand: passed over
  EXPECT_EQ(installs::ReadIndex(), std::vector<installs::Installation>{moved});

  // Lines of another shape are passed over, the rest still read; another file reads empty.
  const std::string text = installs::FormatIndex({moved});
  EXPECT_EQ(installs::ParseIndex(text + "a\tb\n\t\t\t\t\n"),
            std::vector<installs::Installation>{moved});
  EXPECT_TRUE(installs::ParseIndex("[Groups]\n" + text.substr(text.find('\n') + 1)).empty());
}

}  // namespace

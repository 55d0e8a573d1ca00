// The folders the program keeps for itself on the host: the default log with its pruning, and
// the runtime folder the windows need.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setup/host/session/run_log.h"
#include "setup/host/session/runtime_dir.h"
#include "setup/host/session/settings.h"

namespace fs = std::filesystem;

namespace {

class HostFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tinstall-folders-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* name : {"XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(HostFolders, RunLogsKeepTheNewestAndTheirDiagnostics) {
  ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  EXPECT_EQ(session::RunLogFolder(), (root_ / "state" / "tinstall").string());
  // The folder is made on first use.
  const std::string first = session::NewRunLog(3);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(fs::is_directory(root_ / "state" / "tinstall"));
  EXPECT_EQ(fs::path(first).filename().string().rfind("run-", 0), 0u);

  const fs::path logs = root_ / "state" / "tinstall";
  for (const char* name : {"run-20010101-000000-1.log", "run-20020101-000000-1.log",
                           "run-20030101-000000-1.log", "notes.txt"}) {
    std::ofstream(logs / name) << "x";
  }
  std::ofstream(logs / "run-20010101-000000-1.log.diag") << "x";
  session::NewRunLog(3);  // two old ones stay beside the new one
  EXPECT_FALSE(fs::exists(logs / "run-20010101-000000-1.log"));
  EXPECT_FALSE(fs::exists(logs / "run-20010101-000000-1.log.diag"));
  EXPECT_TRUE(fs::exists(logs / "run-20020101-000000-1.log"));
  EXPECT_TRUE(fs::exists(logs / "run-20030101-000000-1.log"));
  EXPECT_TRUE(fs::exists(logs / "notes.txt"));  // not a run log: never touched

  // A folder that cannot be made gives no log rather than a failure later.
  std::ofstream(root_ / "file") << "x";
  ::setenv("XDG_STATE_HOME", (root_ / "file").c_str(), 1);
  EXPECT_EQ(session::NewRunLog(), "");
}

// The header of a transcript: words quoted so that a shell takes them back and a control
// byte cannot break the line; drives in letter order with what lies behind each; the prefix.
TEST(RunHeader, SaysWhatRanOneFieldALine) {
  session::Settings settings;
  settings.winePrefix = "/home/u/.wine";
  settings.drives = {{'D', "/m/TITLE.ISO", dos::DriveKind::cdrom, std::nullopt, {}},
                     {'C', "/home/u/.wine/drive_c", dos::DriveKind::fixed, 5000, {}},
                     {'A', "/m/d1", dos::DriveKind::removable, std::nullopt, {"/m/d1", "/m/d2"}},
                     {'E', "", dos::DriveKind::cdrom, std::nullopt, {}}};
  settings.windowsDirectory = "C:\\WINDOWS";
  EXPECT_EQ(session::RunHeader(
                settings, "tinstall 9.9",
                {"tinstall", "--answers", "my answers.ini", "D:\\SETUP", "it's", "a\nb", ""}, "qt"),
            (std::vector<std::string>{
                "tinstall 9.9",
                "command line: tinstall --answers 'my answers.ini' 'D:\\SETUP' 'it'\\''s' "
                "'a'$'\\x0A''b' ''",
                "configuration: none (the built-in drive C:)",
                "Wine prefix: /home/u/.wine",
                "drive A: removable /m/d1 disks: /m/d1;/m/d2",
                "drive C: fixed /home/u/.wine/drive_c free=5000",
                "drive D: cdrom /m/TITLE.ISO",
                "drive E: cdrom (no disk)",
                "Windows directory: C:\\WINDOWS",
                "front-end: qt",
            }));
}

TEST_F(HostFolders, RuntimeFolderIsPrivateAndOnlyMadeWhenMissing) {
  ::setenv("XDG_RUNTIME_DIR", "/somewhere/given", 1);
  EXPECT_TRUE(session::EnsureRuntimeDirectory());
  EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/somewhere/given");

  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", root_.c_str(), 1);
  const fs::path made = root_ / ("tinstall-runtime-" + std::to_string(::getuid()));
  fs::create_directories(made);
  fs::permissions(made, fs::perms::all);  // too open: tightened
  ASSERT_TRUE(session::EnsureRuntimeDirectory());
  EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), made.string());
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);

  // A link planted where the folder would be is not followed.
  ::unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(made);
  fs::create_directory_symlink(root_, made);
  EXPECT_FALSE(session::EnsureRuntimeDirectory());
  EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
}

}  // namespace

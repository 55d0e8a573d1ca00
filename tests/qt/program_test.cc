// The tinstall program's choice of front-end: its windows need a display, --record goes with
// them and --answers with --unattended.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace qt_test {
namespace {

// Each test runs the built program through the shell, so it can check only the exit status and
// standard error. The process id in the directory name keeps test processes running side by side
// out of each other's files.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tinstall-qt-program-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "c");
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // Run starts the program.
    std::ofstream(root_ / "tinstall.ini") << "[Drive C]\nPath=" << (root_ / "c").string() << "\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Exit status of tinstall with `environment` and `options`; standard error is kept.
  int Run(const std::string& environment, const std::string& options) {
    // env drops the three display variables first and then applies `environment`, so
    // QT_QPA_PLATFORM=offscreen takes effect whatever the caller's own session has set. `options`
    // is pasted in unquoted to allow several words; callers quote the paths inside it.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                environment + " XDG_STATE_HOME='" + root_.string() +
                                "/state' '" TINSTALL_PATH "' --config '" +
                                (root_ / "tinstall.ini").string() + "' " + options + " 2>'" +
                                (root_ / "stderr").string() + "' </dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(root_ / "stderr");
    std::ostringstream text;
    text << in.rdbuf();
    stderr_ = text.str();
    // std::system returns a wait status, not the exit code itself. An abnormal end gives -1, which
    // cannot match the expected 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
  std::string stderr_;
};

TEST_F(Program, WithoutADisplaySaysHowToRunHeadless) {
  EXPECT_EQ(Run("", "C:"), 2);
  EXPECT_NE(stderr_.find("there is no display to show the windows on"), std::string::npos)
      << stderr_;
  EXPECT_NE(stderr_.find("--unattended"), std::string::npos) << stderr_;
}

TEST_F(Program, OptionsThatBelongToTheOtherFrontEnd) {
  // The offscreen platform in the last two cases rules out the missing display as the reason for
  // status 2. Nothing creates no/such, so that record file cannot be opened.
  const struct {
    const char* environment;
    std::string options;
    const char* message;
  } cases[] = {
      {"", "--unattended --record '" + (root_ / "r.ini").string() + "' C:",
       "--record writes down the answers given in the windows"},
      {"QT_QPA_PLATFORM=offscreen", "--answers '" + (root_ / "a.ini").string() + "' C:",
       "--answers is read by unattended runs only"},
      {"QT_QPA_PLATFORM=offscreen",
       "--record '" + (root_ / "no" / "such" / "r.ini").string() + "' C:",
       "cannot write the record file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(Run(c.environment, c.options), 2);
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << stderr_;
  }
}

}  // namespace
}  // namespace qt_test

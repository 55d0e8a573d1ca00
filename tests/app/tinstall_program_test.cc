// The tinstall program end to end: options, the headless run, the transcript, exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a folder of its own holding drive C's folder, the distribution, the configuration
// and whatever the program writes. Tests fill it with Write, start the real program through a
// shell with Run, then Read the transcript or standard error back.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run side by side out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("tinstall-run-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left a folder behind.
    fs::remove_all(root_);
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "dist");
    Write("tinstall.ini", "[Drive C]\nPath=" + (root_ / "c").string() + "\nKind=fixed\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode keeps the \r\n of the SETUP.INI texts as written. The folder must exist already,
  // since opening a file does not make it.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  // A file that is missing reads as an empty string, so a failed expectation on its text is how
  // its absence shows.
  std::string Read(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Exit status of tinstall with `options`; standard error goes to the file "stderr".
  int Run(const std::string& options) const {
    // Without a display, so a build with windows does not open them here.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_STATE_HOME='" + root_.string() +
        "/state' '" TINSTALL_PATH "' --config '" + (root_ / "tinstall.ini").string() + "' " +
        options + " 2>'" + (root_ / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    // A shell that did not exit normally gives -1, which matches none of the expected statuses.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The single quotes are for the shell; the program receives the bare path.
  std::string Dist() const { return "'" + (root_ / "dist").string() + "'"; }
  std::string Transcript() const { return "--transcript '" + (root_ / "t.txt").string() + "'"; }

  fs::path root_;
};

// Exe Db Dir2 stands last so that a test can drop it by cutting the text off there.
const char kComplete[] =
    "[SETUP]\r\nmedia=CDROM\r\nexecutable name=BOOK.EXE\r\nApplication Name=Book\r\n"
    "Icon Name #1=Book\r\nGroup Name=Books\r\nGroup File Name=BOOKS.GRP\r\n"
    "[TEXT]\r\nExe Dir=a\r\nExe Dir2=b\r\nExe Old Dir=c\r\nExe Old Dir2=d\r\nExe Db Dir=e\r\n"
    "Exe Db Dir2=f\r\n";

TEST_F(ProgramRun, CompleteConfigurationEndsWithTheTerminationText) {
  Write("dist/SETUP.INI", kComplete);
  EXPECT_EQ(Run("--unattended " + Transcript() + " " + Dist()), 1);
  const std::string transcript = Read("t.txt");
  EXPECT_NE(transcript.find("paint frame 640x480: Book Setup"), std::string::npos) << transcript;
  // "Book" comes from the Application Name key, so this also shows that the configuration was
  // read.
  EXPECT_NE(transcript.find("Setup has been terminated.\n\nBook was not fully installed."),
            std::string::npos)
      << transcript;
  // At the terminal, the answer that ended it.
  EXPECT_EQ(Read("stderr"),
            "tinstall: the installation was terminated after the message \"Unable to read "
            "\"setup.ini\".\" (answered OK); transcript: " +
                (root_ / "t.txt").string() + "\n");
}

TEST_F(ProgramRun, FaultShowsItsMessageFirst) {
  std::string faulty = kComplete;
  // Erasing from this position to the end removes just the last line. If the key were ever renamed
  // in kComplete, find would give npos and erase would throw.
  faulty.erase(faulty.find("Exe Db Dir2=f\r\n"));
  Write("dist/SETUP.INI", faulty);
  EXPECT_EQ(Run("--unattended " + Transcript() + " " + Dist()), 1);
  const std::string transcript = Read("t.txt");
  const size_t fault = transcript.find("An \"Exe Db Dir2\" item is needed under [TEXT].");
  const size_t end = transcript.find("Setup has been terminated.");
  // Both must be found before they are compared: npos is the largest size_t, so a missing
  // termination text would pass the order check below.
  ASSERT_NE(fault, std::string::npos) << transcript;
  ASSERT_NE(end, std::string::npos) << transcript;
  EXPECT_LT(fault, end);
}

// The first lines say what ran, for whoever reads the log later; the last the process's own
// exit status. For the default log as for a named transcript, and for a removal.
TEST_F(ProgramRun, TranscriptsBeginWithTheRunAndEndWithItsExitStatus) {
  Write("dist/SETUP.INI", kComplete);
  const std::string state = (root_ / "state" / "tinstall").string();
  const struct {
    const char* what;
    std::string options;
    std::string arguments;  // as the header shows them, after the configuration
  } runs[] = {
      {"named transcript", "--unattended " + Transcript() + " " + Dist(),
       "--unattended --transcript " + (root_ / "t.txt").string() + " " + (root_ / "dist").string()},
      {"default log", "--unattended " + Dist(), "--unattended " + (root_ / "dist").string()},
      {"removal", "--unattended --uninstall 'No Such Title'",
       "--unattended --uninstall 'No Such Title'"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    // With the earlier logs gone, the state folder holds only what this run writes, and a leftover
    // t.txt cannot be taken for its transcript.
    fs::remove_all(root_ / "state");
    fs::remove(root_ / "t.txt");
    EXPECT_EQ(Run(run.options), 1);
    std::string log = "t.txt";
    // No t.txt means the run was given no transcript name, so its log is looked for in the state
    // folder. The check comes first because directory_iterator throws on a folder that is not
    // there.
    if (!fs::exists(root_ / log)) {
      ASSERT_TRUE(fs::exists(state)) << Read("stderr");
      // Made relative because Read puts root_ in front again.
      log = fs::relative(fs::directory_iterator(state)->path(), root_).string();
    }
    const std::string transcript = Read(log);
    const std::string ini = (root_ / "tinstall.ini").string();
    std::string header = "tinstall " TINSTALL_VERSION "\n";
    // The header quotes an argument only where it needs it: the paths lose the quotes that Dist()
    // and Transcript() add, while 'No Such Title' keeps its own because of the blanks.
    header += "command line: " TINSTALL_PATH " --config " + ini + " " + run.arguments + "\n";
    header += "configuration: " + ini + "\n";
    header += "drive C: fixed " + (root_ / "c").string() + "\n";
    // Drive D is not in tinstall.ini; it comes from the distribution folder on the command line,
    // so the removal, which names none, has no such line.
    if (run.arguments.find("dist") != std::string::npos)
      header += "drive D: cdrom " + (root_ / "dist").string() + "\n";
    header += "Windows directory: C:\\WINDOWS\nfront-end: headless\n";
    EXPECT_EQ(transcript.substr(0, header.size()), header);
    // "exit status=1\n" is 14 characters long; the check also keeps size() - 2 below from wrapping
    // round on an empty transcript.
    ASSERT_GE(transcript.size(), 14u);
    // Starting at size() - 2 steps over the final line break, so rfind stops at the one before the
    // last line.
    EXPECT_EQ(transcript.substr(transcript.rfind('\n', transcript.size() - 2) + 1),
              "exit status=1\n");
    // The first and last occurrence being the same place means the status is written once.
    EXPECT_EQ(transcript.find("exit status="), transcript.rfind("exit status=")) << transcript;
  }
}

// Status 2 means the run never began, against the 1 of a run that began and ended without
// installing.
TEST_F(ProgramRun, OptionsThatCannotRun) {
  EXPECT_EQ(Run(Dist()), 2);  // no windows: no display, or a build without them
  EXPECT_NE(Read("stderr").find("--unattended"), std::string::npos);
  EXPECT_EQ(Run("--unattended --no-such-option"), 2);
  EXPECT_NE(Read("stderr").find("--no-such-option"), std::string::npos);
  EXPECT_EQ(Run("--unattended --answers '" + (root_ / "none.txt").string() + "' " + Dist()), 2);
  // The file can be read here, so it is the unknown section that is refused, where the run before
  // had no file at all.
  Write("answers.txt", "[NoSuchSection]\nx=1\n");
  EXPECT_EQ(Run("--unattended --answers '" + (root_ / "answers.txt").string() + "' " + Dist()), 2);
  EXPECT_EQ(Run("--help"), 0);
  // --version still succeeds beside another option, but it takes no value, so --version=1 is
  // refused.
  EXPECT_EQ(Run("--version --unattended"), 0);
  EXPECT_EQ(Run("--version=1"), 2);
}

}  // namespace

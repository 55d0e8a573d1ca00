// What a person at a terminal reads of a run and of --list: names from the distribution in
// the terminal's UTF-8 (converted from the title's ANSI code page), control bytes escaped.
#include "setup/app/run_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "setup/app/main_window.h"
#include "setup/app/uninstall/uninstall_command.h"
#include "setup/config/setup_config.h"
#include "setup/host/session/install_record.h"
#include "tests/support/scratch_drives.h"

namespace {

namespace record = session::record;

// The lines under test are built from process-wide state (strings, install report, load failure
// reason, settings), which a test fills directly instead of running an installation.
class TerminalText : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = drives_.AddDrive('C');
    drives_.MakeDir("C:\\WINDOWS");
    session::ApplySettings(support::PlainSettings(dos::GetDriveMap()));
  }
  // Clears what the tests set, so that one test's title, ending message or load failure cannot
  // show up in the next one's lines.
  void TearDown() override {
    setup::GetSetupStrings().applicationName.clear();
    setup::GetInstallReport() = {};
    setup::LoadFailureReason().clear();
    session::ApplySettings(support::PlainSettings());
  }

  // What --list writes on standard output.
  std::string Listed() {
    const std::filesystem::path file = drives_.Root() / "list.txt";
    // Text already buffered must leave before descriptor 1 is redirected, or it would land in the
    // list file.
    std::fflush(stdout);
    // Keeps the real standard output open under another number, so it can be put back once the
    // command has written.
    const int saved = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    setup::RunListCommand();
    // The list may still sit in the stdio buffer; flushed after the switch back, it would go to
    // the real output and the file would be short.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  support::ScratchDrives drives_;
  std::filesystem::path c_;
};

TEST_F(TerminalText, NamesInTheCompletionTerminationAndListLines) {
  // The literals are split after \xE9 and \xC9 because the d or D that follows is a hexadecimal
  // digit and would be read as part of the escape.
  const struct {
    std::string title, dir, shownTitle, shownDir, hostDir;
  } cases[] = {
      {"Atlas \xE9"
       "dition",
       "C:\\\xC9"
       "DITION",
       "Atlas \xC3\xA9"
       "dition",
       "C:\\\xC3\x89"
       "DITION",
       "\xC3\x89"
       "DITION"},
      {"Atlas\x1b[2J", "C:\\ATLAS", "Atlas\\x1b[2J", "C:\\ATLAS", "ATLAS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shownTitle);
    setup::GetSetupStrings().applicationName = c.title;
    setup::GetInstallReport().installDir = c.dir;
    // Joining an empty name to c_ adds the trailing separator, so the host folder reads as drive
    // C's path, a slash and hostDir.
    EXPECT_EQ(setup::CompletionLine(session::CurrentSettings()),
              "tinstall: " + c.shownTitle + " installed in " + c.shownDir + " (host folder " +
                  (c_ / "").string() + c.hostDir + ")");
    // Only the text up to the first line break is quoted, so "More." must not appear; the closing
    // 1 is the answer shown as OK.
    setup::GetInstallReport().endedBy = {0, c.title + " was not installed.\nMore.", 1};
    EXPECT_EQ(setup::TerminationLine(session::CurrentSettings(), ""),
              "tinstall: the installation was terminated after the message \"" + c.shownTitle +
                  " was not installed.\" (answered OK)");

    record::Record r;
    r.title = c.title;
    r.directory = c.dir;
    r.date = "2027-01-04";
    r.media = "CD-ROM";
    r.complete = true;
    const std::string path = record::RecordPathFor(c.title);
    ASSERT_TRUE(record::WriteRecord(path, r));
    // The comparison is with the whole output: one line, its fields parted by tabs, and nothing
    // else listed.
    EXPECT_EQ(Listed(), c.shownTitle + "\t" + c.shownDir + "\t2027-01-04\tCD-ROM\n");
    // Without this the second case would list the first case's title as well.
    ASSERT_TRUE(dos::DeleteFile(path));
  }
}

// A SETUP.INI that setup stops at without a message of its own: the termination line says
// which key it missed, where the user saw only an empty title name.
TEST_F(TerminalText, TheTerminationLineSaysWhatTheLoaderMissed) {
  // The key is spelt with one p, so the loader finds no "Application Name".
  drives_.WriteFile(
      "C:\\DIST\\SETUP.INI",
      "[SETUP]\r\nmedia=CDROM\r\nexecutable name=BOOK.EXE\r\nAplication Name=Book\r\n");
  setup::SetupConfig config;
  config.setupDir = "C:\\DIST";
  ASSERT_EQ(setup::LoadSetupConfig(config), 0);
  // The title's name is empty, which leaves the second sentence starting with a blank. This text
  // says nothing of the key, so the part after the semicolon must come from what the failed load
  // left behind.
  setup::GetInstallReport().endedBy = {0, "Setup has been terminated.\n\n was not fully installed.",
                                       1};
  EXPECT_EQ(setup::TerminationLine(session::CurrentSettings(), ""),
            "tinstall: the installation was terminated after the message \"Setup has been "
            "terminated.\" (answered OK); SETUP.INI has no [SETUP] \"Application Name\": setup "
            "ends without a message of its own");
}

}  // namespace

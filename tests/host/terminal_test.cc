// The progress line at a terminal: standard error is put on a pseudo-terminal for the test.
#include "setup/host/session/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// Standard error on the slave side of a new pseudo-terminal while it lives; what was written
// is read from the master side.
class ErrorOnTerminal {
 public:
  ErrorOnTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::close(slave);
  }
  ~ErrorOnTerminal() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return saved_ >= 0; }
  std::string Written() {
    std::string text;
    char buffer[512];
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, 100) > 0) {
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    return text;
  }

 private:
  int master_ = -1;
  int saved_ = -1;
};

// A name from a distribution (an archive's member) reaches the terminal escaped: the line's
// own control sequences are the only ones written.
TEST(ProgressLine, NamesAreShownEscaped) {
  ErrorOnTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  ASSERT_TRUE(session::EnableProgressLine(true));
  session::ProgressPercent(42);
  session::ProgressFile("C:\\BOOK\\\x1b]0;owned\x07.TXT");
  session::EndProgressLine();
  session::EnableProgressLine(false);
  const std::string written = terminal.Written();
  EXPECT_NE(written.find(" 42%  C:\\BOOK\\\\x1b]0;owned\\x07.TXT"), std::string::npos) << written;
  EXPECT_EQ(written.find('\x07'), std::string::npos) << written;
  EXPECT_EQ(written.find("\x1b]"), std::string::npos) << written;
}

// The DOS name is ANSI (1252): the terminal shows its characters, and a long one is cut where
// a character starts.
TEST(ProgressLine, AnsiNamesAreShownInUtf8) {
  ErrorOnTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  ASSERT_TRUE(session::EnableProgressLine(true));
  session::ProgressPercent(7);
  session::ProgressFile("C:\\ATLAS\\\xC9T\xC9.TXT");
  session::ProgressFile("C:\\" + std::string(100, '\xE9') + ".TXT");
  session::EndProgressLine();
  session::EnableProgressLine(false);
  const std::string written = terminal.Written();
  EXPECT_NE(written.find("  7%  C:\\ATLAS\\\xC3\x89T\xC3\x89.TXT"), std::string::npos) << written;
  std::string e;
  for (int i = 0; i < 28; ++i) e += "\xC3\xA9";  // the 61 bytes left begin inside a character
  EXPECT_NE(written.find("  7%  ..." + e + ".TXT"), std::string::npos) << written;
}

}  // namespace

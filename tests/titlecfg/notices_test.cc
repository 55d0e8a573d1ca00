// Update notices from STEXT.DAT and the help topic, under the headless front-end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/titlecfg/notices.h"
#include "setup/windows/framework.h"
#include "tests/support/headless_session.h"
#include "tests/support/scratch_drives.h"

namespace {

using setup::ParseUpdateTexts;
using Texts = std::vector<std::string>;

// Covers the way from the bytes of STEXT.DAT to message boxes, and the help topic shown by the
// same module. ParseUpdateTexts cuts the bytes into messages; ShowUpdateNotices uses the install
// type and update flags to choose between a plain announcement, the messages of the file or
// silence, and the file is gone once its messages were shown. ShowHelpTopic requests a topic and,
// given a main window, waits until the focus returns to it. The NoticesTest cases set these flags
// in config_ and read the outcome from a HeadlessSession, which records the boxes and requests.
TEST(UpdateTextsTest, Enclosures) {
  // Byte 0xE1 both opens and closes a message. The byte after an opening is taken as text without
  // a look at its value: in E1 E1 x E1 the second E1 is text, the search for the end starts at x,
  // and the message is E1 x. If no byte follows the opening, there is no message at all, not an
  // empty one.
  struct Case {
    const char* what;
    std::string bytes;
    Texts texts;
  } cases[] = {
      {"two messages, bytes between ignored",
       "head\xE1One\xE1 between \xE1Two\xE1tail",
       {"One", "Two"}},
      {"CR LF is a line break, a lone CR or LF stays",
       "\xE1Line 1\r\nLine 2\rx\ny\xE1",
       {"Line 1\nLine 2\rx\ny"}},
      {"0xFF outside a message ends the scan", "\xE1One\xE1\xFF\xE1Two\xE1", {"One"}},
      {"0xFF inside a message is text",
       "\xE1"
       "a\xFF"
       "b\xE1",
       {"a\xFF"
        "b"}},
      {"the byte after the opening always belongs", "\xE1\xE1x\xE1", {"\xE1x"}},
      {"the end of the file closes a message", "\xE1Unclosed", {"Unclosed"}},
      {"an opening byte at the very end shows nothing", "\xE1One\xE1\xE1", {"One"}},
      {"no enclosures", "just text\r\n", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseUpdateTexts(c.bytes), c.texts);
  }
}

class NoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.MakeDir("C:\\TITLES");
    // The strings are shared by the whole process, so the old name is kept here and put back in
    // TearDown.
    savedName_ = setup::GetSetupStrings().applicationName;
    setup::GetSetupStrings().applicationName = "Annual Guide";
    config_.installDir = "C:\\TITLES";
    config_.installType = "FULL";
  }
  void TearDown() override { setup::GetSetupStrings().applicationName = savedName_; }

  void WriteNotices() {
    // Two messages with a CR LF between them that belongs to neither. The CR LF inside the first
    // must reach the box as a single line feed.
    drives_.WriteFile("C:\\TITLES\\STEXT.DAT",
                      "\xE1New in this release:\r\n- maps\xE1\r\n\xE1Second notice\xE1\xFF");
  }

  support::ScratchDrives drives_;
  setup::SetupConfig config_;
  std::string savedName_;
};

TEST_F(NoticesTest, ProgramUpdateAloneIsAnnouncedWithoutReadingTheNotices) {
  // The file is present on purpose: that it still exists at the end proves it was left alone.
  WriteNotices();
  config_.isNewInstall = 0;
  config_.updateProgram = 1;
  config_.updateDatabase = 0;
  support::HeadlessSession session;
  EXPECT_EQ(setup::ShowUpdateNotices(config_, nullptr), 0);
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(session.MessageBoxes()[0].text,
            "Your Annual Guide software has been successfully updated.");
  EXPECT_EQ(session.MessageBoxes()[0].style, win::MB_OK | win::MB_ICONINFORMATION);
  EXPECT_TRUE(drives_.HostExists("C:\\TITLES\\STEXT.DAT"));
}

TEST_F(NoticesTest, TwoNoticesAreShownInOrderAndTheFileIsDeleted) {
  WriteNotices();
  config_.isNewInstall = 1;
  config_.updateProgram = 1;
  config_.updateDatabase = 1;
  support::HeadlessSession session;
  EXPECT_EQ(setup::ShowUpdateNotices(config_, nullptr), 0);
  ASSERT_EQ(session.MessageBoxes().size(), 2u);
  EXPECT_EQ(session.MessageBoxes()[0].text, "New in this release:\n- maps");
  EXPECT_EQ(session.MessageBoxes()[1].text, "Second notice");
  EXPECT_EQ(session.MessageBoxes()[1].style, win::MB_OK | win::MB_ICONINFORMATION);
  EXPECT_TRUE(session.Contains("New in this release:\n- maps"));
  EXPECT_FALSE(drives_.HostExists("C:\\TITLES\\STEXT.DAT"));
}

// When the notices are read: the program or the database was updated (an update of the
// program does not count for a database-only install).
TEST_F(NoticesTest, WhenTheNoticesAreRead) {
  // A database update is enough for reading the notices; a program update counts only if the
  // install type is not the database-only one. In the row with "DATABASE" the program flag is 1
  // but ignored, and the database flag is 0, so the file stays. That row also shows that the type
  // is recognised in upper case.
  struct Case {
    const char* what;
    int16_t isNew, program, database;
    const char* type;
    bool read;
  } cases[] = {
      {"new install of everything", 1, 1, 1, "FULL", true},
      {"database updated over an earlier install", 0, 0, 1, "FULL", true},
      {"program and database over an earlier install", 0, 1, 1, "FULL", true},
      {"database-only install with its database", 0, 1, 1, "database", true},
      {"database-only install, database current", 1, 1, 0, "DATABASE", false},
      {"nothing updated", 0, 0, 0, "FULL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A round that reads the notices deletes the file, so each round needs it written again.
    WriteNotices();
    config_.isNewInstall = c.isNew;
    config_.updateProgram = c.program;
    config_.updateDatabase = c.database;
    config_.installType = c.type;
    support::HeadlessSession session;
    EXPECT_EQ(setup::ShowUpdateNotices(config_, nullptr), 0);
    // The file holds two messages, so the count is two or none; the unread rows must not bring up
    // the plain announcement either.
    EXPECT_EQ(session.MessageBoxes().size(), c.read ? 2u : 0u);
    EXPECT_EQ(drives_.HostExists("C:\\TITLES\\STEXT.DAT"), !c.read);
  }
}

TEST_F(NoticesTest, MissingNoticesAreSilent) {
  // This flag makes the stage look for STEXT.DAT. Its absence gives 0, the same result as notices
  // that were shown.
  config_.updateDatabase = 1;
  support::HeadlessSession session;
  EXPECT_EQ(setup::ShowUpdateNotices(config_, nullptr), 0);
  EXPECT_TRUE(session.MessageBoxes().empty());
}

TEST_F(NoticesTest, HelpTopicIsRequestedWhenTheFileIsThere) {
  config_.helpFile = "BOOK.HLP";
  config_.helpContextId = 1234;
  support::HeadlessSession session;
  // The missing file is tried first, with the same session and settings, so the request further
  // down can be due only to the file written in between.
  EXPECT_EQ(setup::ShowHelpTopic(config_), 1) << "the help file is missing";
  EXPECT_FALSE(session.Contains("WinHelp:"));

  drives_.WriteFile("C:\\TITLES\\BOOK.HLP", "help");
  EXPECT_EQ(setup::ShowHelpTopic(config_), 0);
  EXPECT_TRUE(session.Contains("WinHelp: C:\\TITLES\\BOOK.HLP context 1234"));
  EXPECT_FALSE(session.Aborted());
}

TEST_F(NoticesTest, NoHelpFileOrNoTopicShowsNothing) {
  drives_.WriteFile("C:\\TITLES\\BOOK.HLP", "help");
  support::HeadlessSession session;
  config_.helpFile = "BOOK.HLP";
  // The topic and then the file name are switched off in turn. Both give 0 and not the 1 of a
  // missing file, because no help was asked for.
  config_.helpContextId = 0;
  EXPECT_EQ(setup::ShowHelpTopic(config_), 0);
  config_.helpFile.clear();
  config_.helpContextId = 1234;
  EXPECT_EQ(setup::ShowHelpTopic(config_), 0);
  EXPECT_FALSE(session.Contains("WinHelp:"));
}

// A help window of the program's own: input that was waiting for the background window is
// dropped, and the stage waits until the focus comes back to the main window.
class HelpStandIn : public win::Dialog {
 public:
  static constexpr win::UINT kUserReturns = win::WM_USER + 1;
  static constexpr win::UINT kStaleInput = win::WM_USER + 2;

  // Any template will do; this one has a control to hold the focus at first.
  explicit HelpStandIn(win::Window& mainWindow)
      : win::Dialog(102, &mainWindow), main_(mainWindow) {}

  // Once armed, the user goes back to the main window after the help window got the focus.
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
    // The message is posted and not sent, so the change of focus to this window is finished before
    // the user "returns". Handling it at once would move the focus again in the middle of that
    // change.
    if (message == win::WM_SETFOCUS && armed) win::PostMessage(this, kUserReturns, 0, 0);
    if (message == kUserReturns) main_.SetFocus();
    if (message == kStaleInput) staleInputSeen = true;
    return win::Dialog::WindowProc(message, wParam, lParam);
  }

  // Stays false while the test sets up the window, so that focus messages from showing it do not
  // start the return too early.
  bool armed = false;
  bool staleInputSeen = false;

 private:
  win::Window& main_;
};

TEST_F(NoticesTest, HelpWindowOfTheProgramIsWaitedFor) {
  drives_.WriteFile("C:\\TITLES\\BOOK.HLP", "help");
  config_.helpFile = "BOOK.HLP";
  config_.helpContextId = 7;
  support::HeadlessSession session;
  win::FrameWindow mainWindow;
  ASSERT_TRUE(mainWindow.Create("Annual Guide Setup"));
  mainWindow.ShowWindow(true);
  HelpStandIn help(mainWindow);
  ASSERT_TRUE(help.Create());
  help.ShowWindow(true);
  // With the focus on a control, the window itself can still receive a WM_SETFOCUS later, and that
  // message starts the user's return.
  help.SetFocusItem(1011);
  help.armed = true;
  // Queued before the call, so it would reach WindowProc if the stage merely ran the message loop.
  // It is a private message and no key or mouse event, so dropping only real input would not be
  // enough.
  win::PostMessage(&help, HelpStandIn::kStaleInput, 0, 0);

  EXPECT_EQ(setup::ShowHelpTopic(config_, &mainWindow), 0);
  // The call may return only after kUserReturns was handled, since nothing else here gives the
  // main window the focus back.
  EXPECT_EQ(win::GetFocus(), &mainWindow);
  EXPECT_FALSE(help.staleInputSeen);
  EXPECT_FALSE(session.Aborted());
}

}  // namespace

// The message queue: order, sending, translation, and windows that go away.
#include <gtest/gtest.h>

#include "tests/support/headless_session.h"
#include "tests/windows/test_windows.h"

namespace {

using framework_test::Pump;
using framework_test::RecordingFrame;

// These tests drive the message queue and the application loop through frames that record what
// their window procedure receives. Each test opens its session before creating a window, then
// posts or sends messages, and the queue tests drain them with Pump and compare the record. Focus
// and creation messages are left out of the record, so the expected lists can be exact. The
// application tests hand a small program to RunApplication and check its return value and the
// session's log.
std::vector<win::UINT> Messages(const RecordingFrame& frame) {
  std::vector<win::UINT> out;
  for (const auto& r : frame.received) out.push_back(r.message);
  return out;
}

TEST(Queue, PostedMessagesComeInOrderAndPaintsAfterThem) {
  support::HeadlessSession session;
  RecordingFrame frame;
  ASSERT_TRUE(frame.Create("Queue"));
  frame.ShowMaximized();  // needs painting now
  win::PostMessage(&frame, win::WM_USER + 1, 10, 20);
  win::PostMessage(&frame, win::WM_USER + 2, 0, 0);
  win::PostMessage(&frame, win::WM_USER + 3, 0, 0);
  // Three posted messages and one paint make 4. The frame needed painting before the posts, yet
  // WM_PAINT comes last.
  EXPECT_EQ(Pump(), 4);
  EXPECT_EQ(Messages(frame), (std::vector<win::UINT>{win::WM_USER + 1, win::WM_USER + 2,
                                                     win::WM_USER + 3, win::WM_PAINT}));
  EXPECT_EQ(frame.received[0].wParam, 10u);
  EXPECT_EQ(frame.received[0].lParam, 20);
  EXPECT_EQ(Pump(), 0);  // painted once, nothing left
  frame.DestroyWindow();
}

TEST(Queue, SendMessageRunsAtOnceAndReturnsTheResult) {
  support::HeadlessSession session;
  RecordingFrame frame;
  frame.Create("Send");
  frame.onUser = [](win::UINT message, win::WPARAM wParam, win::LPARAM) {
    return static_cast<win::LRESULT>(message - win::WM_USER + wParam);
  };
  win::PostMessage(&frame, win::WM_USER + 1, 0, 0);
  // The handler returns the offset from WM_USER plus wParam: 5 + 2 = 7.
  EXPECT_EQ(win::SendMessage(&frame, win::WM_USER + 5, 2, 0), 7);
  // The sent message ran before the posted one, which still waits.
  EXPECT_EQ(Messages(frame), (std::vector<win::UINT>{win::WM_USER + 5}));
  Pump();
  EXPECT_EQ(Messages(frame).back(), win::WM_USER + 1);
  frame.DestroyWindow();
}

TEST(Queue, MessagesOfAWindowThatWentAreDropped) {
  support::HeadlessSession session;
  RecordingFrame gone;
  RecordingFrame stays;
  gone.Create("Gone");
  stays.Create("Stays");
  win::PostMessage(&gone, win::WM_USER, 0, 0);
  win::PostMessage(&stays, win::WM_USER, 0, 0);
  gone.DestroyWindow();
  // The C++ object outlives its window, so the pointer is still valid here; the post is refused
  // because the window is gone.
  EXPECT_FALSE(win::PostMessage(&gone, win::WM_USER, 0, 0));
  Pump();
  // WM_DESTROY reached the frame, but the WM_USER queued before the destruction did not.
  EXPECT_EQ(Messages(gone), (std::vector<win::UINT>{win::WM_DESTROY}));
  EXPECT_EQ(Messages(stays), (std::vector<win::UINT>{win::WM_USER}));
  stays.DestroyWindow();
}

TEST(Queue, TranslateMessageTypesTheCharacterNext) {
  support::HeadlessSession session;
  RecordingFrame frame;
  frame.Create("Keys");
  struct Row {
    win::UINT message;
    win::WPARAM key;
    win::LPARAM lParam;
    win::UINT produced;
    win::WPARAM typed;
  };
  // The first two rows press the same key: with lParam 0 it types 'a', with KeyLParam('A', false)
  // it types 'A'. The case of the letter therefore comes from lParam, not from the key code.
  const Row rows[] = {
      {win::WM_KEYDOWN, 'A', 0, win::WM_CHAR, 'a'},
      {win::WM_KEYDOWN, 'A', win::KeyLParam('A', false), win::WM_CHAR, 'A'},
      {win::WM_KEYDOWN, win::VK_ESCAPE, 0, win::WM_CHAR, 0x1B},
      {win::WM_SYSKEYDOWN, 'C', win::KeyLParam('c', true), win::WM_SYSCHAR, 'c'},
  };
  for (const Row& row : rows) {
    frame.received.clear();
    win::PostMessage(&frame, row.message, row.key, row.lParam);
    // This marker is already queued when Pump translates the key. Finding it third, after the key
    // and its character, proves the character goes ahead of waiting messages.
    win::PostMessage(&frame, win::WM_USER, 0, 0);
    Pump();
    // Stops the test here on a short record, before the indexing below could run past its end.
    ASSERT_EQ(frame.received.size(), 3u);
    EXPECT_EQ(frame.received[1].message, row.produced);
    EXPECT_EQ(frame.received[1].wParam, row.typed);
    EXPECT_EQ(frame.received[2].message, win::WM_USER);
  }
  // Keys that type nothing make no character.
  frame.received.clear();
  win::PostMessage(&frame, win::WM_KEYDOWN, win::VK_LEFT, 0);
  Pump();
  EXPECT_EQ(Messages(frame), (std::vector<win::UINT>{win::WM_KEYDOWN}));
  frame.DestroyWindow();
}

// The application loop: StartUp, the posted message whose handler runs the work, the end
// when the main window goes, and a run that would wait for ever.
class OneMessageApp : public win::Application {
 public:
  explicit OneMessageApp(bool destroyAtEnd) : destroyAtEnd_(destroyAtEnd) {}
  bool StartUp() override {
    if (!frame.Create("Book Setup")) return false;
    SetMainWindow(&frame);
    frame.ShowMaximized();
    // Queued paints wait behind posted messages, so painting now puts the frame's paint line ahead
    // of the message box in the log.
    frame.UpdateWindow();
    frame.onUser = [this](win::UINT, win::WPARAM, win::LPARAM) {
      win::AppMessageBox("Working.", win::MB_OK);
      if (destroyAtEnd_) frame.DestroyWindow();
      return win::LRESULT{0};
    };
    // Posted rather than sent, so StartUp returns first and the handler runs from the application
    // loop.
    win::PostMessage(&frame, win::WM_USER + 100, 0, 0);
    return true;
  }
  RecordingFrame frame;

 private:
  bool destroyAtEnd_;
};

TEST(Application, RunsUntilTheMainWindowIsGone) {
  support::HeadlessSession session;
  OneMessageApp app(true);
  EXPECT_EQ(win::RunApplication(app), 0);
  EXPECT_EQ(session.Lines(), (std::vector<std::string>{
                                 "paint frame 640x480: Book Setup",
                                 "messagebox 1 buttons=OK icon=none owner=frame",
                                 "caption: tinstall",
                                 "text: Working.",
                                 "answer 1 OK by=default",
                             }));
  EXPECT_EQ(win::GetApplication(), nullptr);
}

TEST(Application, ARunWaitingForNothingEnds) {
  support::HeadlessSession session;
  OneMessageApp app(false);
  // The handler leaves the frame open and posts nothing more, so the run ends with 1 instead of 0,
  // and the frame is gone afterwards.
  EXPECT_EQ(win::RunApplication(app), 1);
  EXPECT_FALSE(app.frame.IsWindow());
  EXPECT_TRUE(session.Contains("error: the program waits for input and nothing is left to answer"));
}

TEST(Application, WaitMessageGivesUpWhenNothingCanCome) {
  support::HeadlessSession session;
  RecordingFrame frame;
  frame.Create("Wait");
  win::PostMessage(&frame, win::WM_USER, 0, 0);
  EXPECT_TRUE(win::WaitMessage());
  Pump();
  // Pump has emptied the queue, so the wait returns false and marks the session as aborted.
  EXPECT_FALSE(win::WaitMessage());
  EXPECT_TRUE(session.Aborted());
  frame.DestroyWindow();
}

}  // namespace

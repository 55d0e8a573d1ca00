// Controls with program classes attached: a button that stays pushed, keys reaching the
// focused control, and the user events that an answers file plays into a progress window.
#include <gtest/gtest.h>

#include "setup/windows/frontend.h"
#include "tests/support/headless_session.h"
#include "tests/windows/test_windows.h"

namespace {

using framework_test::Pump;
using framework_test::ScriptedDialog;
using support::HeadlessSession;

constexpr int kProgress = 110;  // key catcher 1010, gauge 1009, Cancel 2
constexpr int kKeyCatcher = 1010;

// Once pushed, switches its redrawing off so the pushed look stays.
class StickyButton : public win::Window {
 public:
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
    if (message != win::WM_LBUTTONDOWN) return Window::WindowProc(message, wParam, lParam);
    const win::LRESULT result = DefWindowProc(message, wParam, lParam);
    DefWindowProc(win::WM_SETREDRAW, 0, 0);
    Invalidate(false);
    return result;
  }
};

// Turns Esc and Alt+C into the Cancel command of its dialog.
class KeyCatcher : public win::Window {
 public:
  explicit KeyCatcher(win::Window& owner) : owner_(owner) {}
  std::vector<win::UINT> keys;
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
    if (message != win::WM_KEYDOWN && message != win::WM_SYSKEYDOWN)
      return Window::WindowProc(message, wParam, lParam);
    keys.push_back(message);
    const win::LRESULT result = DefWindowProc(message, wParam, lParam);
    const win::WPARAM wanted = message == win::WM_KEYDOWN ? win::VK_ESCAPE : 'C';
    if (wParam == wanted) win::SendMessage(&owner_, win::WM_COMMAND, win::IDCANCEL, 0);
    return result;
  }

 private:
  win::Window& owner_;
};

bool ShownPushed(const win::Window& button) {
  return button.Peer() && button.Peer()->shownPushed;
}

TEST(Controls, ASubclassedButtonStaysDrawnPushed) {
  HeadlessSession session;
  ScriptedDialog dialog(kProgress, nullptr);
  int cancels = 0;
  dialog.onCancel = [&](ScriptedDialog&) { ++cancels; };
  ASSERT_TRUE(dialog.Create());
  StickyButton sticky;
  ASSERT_TRUE(dialog.AttachItem(win::IDCANCEL, sticky));
  EXPECT_EQ(dialog.GetItem(win::IDCANCEL), &sticky);

  win::PostMessage(&sticky, win::WM_LBUTTONDOWN, 0, 0);
  win::PostMessage(&sticky, win::WM_LBUTTONUP, 0, 0);
  Pump();
  EXPECT_EQ(cancels, 1);  // the completed click still sends the command
  EXPECT_FALSE(sticky.Peer()->pushed);
  EXPECT_TRUE(ShownPushed(sticky));
  const win::Raster pixels = win::GrabWindow(sticky);
  EXPECT_EQ(pixels.At(pixels.width / 2, 3), (win::Rgb{128, 128, 128}));

  // With redrawing back on, the button is drawn as it is.
  win::SendMessage(&sticky, win::WM_SETREDRAW, 1, 0);
  sticky.Invalidate();
  sticky.UpdateWindow();
  EXPECT_FALSE(ShownPushed(sticky));
}

TEST(Controls, AButtonWithoutSubclassIsDrawnUpAfterAClick) {
  HeadlessSession session;
  ScriptedDialog dialog(kProgress, nullptr);
  dialog.onCancel = [](ScriptedDialog&) {};
  ASSERT_TRUE(dialog.Create());
  win::Window* button = dialog.GetItem(win::IDCANCEL);
  win::PostMessage(button, win::WM_LBUTTONDOWN, 0, 0);
  win::PostMessage(button, win::WM_LBUTTONUP, 0, 0);
  Pump();
  EXPECT_FALSE(ShownPushed(*button));
  // A release outside the button is no click.
  int commands = 0;
  dialog.onCancel = [&](ScriptedDialog&) { ++commands; };
  win::PostMessage(button, win::WM_LBUTTONDOWN, 0, 0);
  win::PostMessage(button, win::WM_LBUTTONUP, 0, win::MAKELPARAM(500, 5));
  Pump();
  EXPECT_EQ(commands, 0);
}

TEST(Controls, KeysGoToTheFocusedControlWithoutDialogNavigation) {
  HeadlessSession session;
  ScriptedDialog dialog(kProgress, nullptr);
  int cancels = 0;
  dialog.onCancel = [&](ScriptedDialog&) { ++cancels; };
  ASSERT_TRUE(dialog.Create());
  KeyCatcher catcher(dialog);
  dialog.AttachItem(kKeyCatcher, catcher);
  // The hidden key catcher is the first tab stop, so it has the focus.
  EXPECT_EQ(win::GetFocus(), &catcher);

  win::PostMessage(win::GetFocus(), win::WM_KEYDOWN, win::VK_RETURN, 0);
  Pump();
  EXPECT_EQ(cancels, 0);  // a plain pump applies no dialog keys: Enter does nothing here
  win::PostMessage(win::GetFocus(), win::WM_KEYDOWN, win::VK_ESCAPE, 0);
  Pump();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(catcher.keys, (std::vector<win::UINT>{win::WM_KEYDOWN, win::WM_KEYDOWN}));

  // Once the Cancel button has the focus, Esc goes to it and does nothing.
  dialog.SetFocusItem(win::IDCANCEL);
  win::PostMessage(win::GetFocus(), win::WM_KEYDOWN, win::VK_ESCAPE, 0);
  Pump();
  EXPECT_EQ(cancels, 1);
}

TEST(Controls, ScriptedEventsArriveInTheirPump) {
  struct Row {
    const char* events;
    int cancelPump;  // 0: never
  };
  const Row rows[] = {
      {"CancelAfter=3", 3},
      {"KeyAfter=2,Esc", 2},
      {"KeyAfter=4,Alt+C", 4},
      {"KeyAfter=1,Alt+X\nClickAfter=5,2", 5},
      // After a click elsewhere the key catcher has lost the focus; Esc then does nothing.
      {"FocusAfter=1,2\nKeyAfter=2,Esc", 0},
  };
  for (const Row& row : rows) {
    HeadlessSession session(std::string("[Dialog 110]\n") + row.events + "\n");
    ScriptedDialog dialog(kProgress, nullptr);
    int cancelledIn = 0;
    int pump = 0;
    dialog.onCancel = [&](ScriptedDialog&) {
      if (!cancelledIn) cancelledIn = pump;
    };
    ASSERT_TRUE(dialog.Create());
    KeyCatcher catcher(dialog);
    dialog.AttachItem(kKeyCatcher, catcher);
    for (pump = 1; pump <= 6; ++pump) Pump();
    EXPECT_EQ(cancelledIn, row.cancelPump) << row.events;
    EXPECT_TRUE(session.Contains("event 1 pump=")) << row.events;
  }
}

TEST(Controls, AControlFallsBackWhenItsProgramClassGoes) {
  HeadlessSession session;
  ScriptedDialog dialog(kProgress, nullptr);
  int cancels = 0;
  dialog.onCancel = [&](ScriptedDialog&) { ++cancels; };
  ASSERT_TRUE(dialog.Create());
  {
    StickyButton sticky;
    dialog.AttachItem(win::IDCANCEL, sticky);
  }
  win::Window* button = dialog.GetItem(win::IDCANCEL);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->IsWindow());
  win::PostMessage(button, win::WM_LBUTTONDOWN, 0, 0);
  win::PostMessage(button, win::WM_LBUTTONUP, 0, 0);
  Pump();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(ShownPushed(*button));
}

TEST(Controls, ModelessTextChangesAreInTheTranscript) {
  HeadlessSession session;
  ScriptedDialog dialog(108, nullptr);
  dialog.onInit = [](ScriptedDialog& d) {
    d.SetItemText(1000, "Please wait while Setup searches for an existing version of Book...");
    return true;
  };
  ASSERT_TRUE(dialog.Create());
  dialog.SetItemText(1010, "c:\\windows");
  dialog.DestroyWindow();
  EXPECT_TRUE(session.Contains(
      "dialog 1 id=108 modeless at=30,33 size=416x83\ncaption: %s Setup\ncontrol 1000 static "
      "text: Please wait while Setup searches for an existing version of Book...\n"));
  EXPECT_TRUE(session.Contains("\ntext 1 1010: c:\\windows\ndestroy 1 id=108"));
}

}  // namespace

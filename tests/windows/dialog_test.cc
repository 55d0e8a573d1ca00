// Modal dialogs answered from an answers file: values typed into controls, buttons pressed,
// several showings, validation that keeps a dialog open, the default, and the end of a run
// that would never finish.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/headless_session.h"
#include "tests/windows/test_windows.h"

namespace {

using framework_test::ScriptedDialog;
using support::HeadlessSession;

constexpr int kInstallDir = 101;  // edit 1001, OK 1 (default), Cancel 2, Browse 1005
// Both controls belong to the template of dialog 101, so a test that shows another template names
// its own ids.
constexpr int kEdit = 1001;

// The dialog goes through three stages here. The init handler fills the box, the session types its
// answer over that text and presses button 1, and the OK handler reads the box and closes. The
// record keeps the box at both ends: ShownControl still has c:\home, while ClosedControl has the
// typed path.
TEST(ModalDialog, AnswersTypeValuesAndPressAButton) {
  HeadlessSession session("[Dialog 101]\n1001=C:\\Titles\\Book\nPress=1\n");
  ScriptedDialog dialog(kInstallDir, nullptr);
  std::string read;
  dialog.onInit = [](ScriptedDialog& d) {
    d.SetItemText(kEdit, "c:\\home");
    return true;
  };
  dialog.onOK = [&](ScriptedDialog& d) {
    // The text is read inside the handler because the window is gone once DoModal returns, as the
    // IsWindow check below confirms.
    read = d.GetItemText(kEdit, 69);
    d.EndDialog(win::IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
  EXPECT_EQ(read, "C:\\Titles\\Book");
  EXPECT_FALSE(dialog.IsWindow());

  const auto* record = session.LastDialog(kInstallDir);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->modal);
  EXPECT_EQ(record->ShownControl(kEdit)->text, "c:\\home");
  EXPECT_EQ(record->ClosedControl(kEdit)->text, "C:\\Titles\\Book");
  EXPECT_EQ(record->result, win::IDOK);
  // Each expected line is looked up by itself, so this loop checks neither their order nor that
  // nothing else was written between them.
  const std::vector<std::string> lines = session.Lines();
  for (const char* line :
       {"dialog 1 id=101 modal at=30,33 size=416x174", "caption: %s Setup",
        "control 1001 edit text: c:\\home", "control 1005 button text: &Browse...",
        "step 1 section: Dialog 101", "type 1 1001: C:\\Titles\\Book", "press 1 1",
        "close 1 id=101 result=1", "value 1 1001 edit text: C:\\Titles\\Book"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// Neither dialog section has a Press line, so each answer ends with the default button, OK. The
// first text has 14 characters and fails the check, the second has 7 and passes, which makes two
// OK calls for one DoModal.
TEST(ModalDialog, ValidationKeepsItOpenAndTheNextAnswerApplies) {
  HeadlessSession session(
      "[Dialog 101]\n1001=c:\\toolongname\n"
      "[Dialog 101 #2]\n1001=c:\\book\n"
      "[MessageBox]\nnot a valid=OK\n");
  ScriptedDialog dialog(kInstallDir, nullptr);
  dialog.onOK = [](ScriptedDialog& d) {
    // This branch does not call EndDialog, so the dialog stays open and takes its next answer,
    // section #2. The numbers count the answers given to a dialog id, not only fresh showings of
    // it.
    if (d.GetItemText(kEdit, 69).size() > 10)
      win::MessageBox(&d, "The directory is not a valid directory.", "t", win::MB_OK);
    else
      d.EndDialog(win::IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
  EXPECT_EQ(dialog.okCalls, 2);
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  // Passing the dialog as owner makes the transcript name it by its template id; a box without an
  // owner is written as owner=none.
  EXPECT_TRUE(session.Contains("owner=dialog:101"));
  EXPECT_EQ(session.LastDialog(kInstallDir)->ClosedControl(kEdit)->text, "c:\\book");
}

// Showing 1 takes the plain section and presses Cancel, so the OK handler does not run and no text
// is stored. Showing 2 takes section #2, and showing 3 finds no section #3 and takes #2 again.
// That gives three results but only two texts.
TEST(ModalDialog, RepeatedShowingsTakeSuccessiveAnswers) {
  HeadlessSession session(
      "[Dialog 101 #2]\n1001=second\nPress=1\n"
      "[Dialog 101]\nPress=2\n");
  std::vector<int> results;
  std::vector<std::string> texts;
  for (int showing = 0; showing < 3; ++showing) {
    // Each pass builds a new dialog object, yet the answers move on: the session counts by dialog
    // id, not by object.
    ScriptedDialog dialog(kInstallDir, nullptr);
    dialog.onOK = [&](ScriptedDialog& d) {
      texts.push_back(d.GetItemText(kEdit, 69));
      d.EndDialog(win::IDOK);
    };
    results.push_back(dialog.DoModal());
  }
  // The numbered sections go in order whatever their order in the file; the last one stays.
  EXPECT_EQ(results, (std::vector<int>{win::IDCANCEL, win::IDOK, win::IDOK}));
  EXPECT_EQ(texts, (std::vector<std::string>{"second", "second"}));
}

// With no answers at all the session presses Enter, which reaches the template's default button.
// No OK handler is set here, and the dialog still closes with IDOK.
TEST(ModalDialog, UnansweredItGetsTheDefaultButton) {
  HeadlessSession session;
  ScriptedDialog dialog(kInstallDir, nullptr);
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
  EXPECT_TRUE(session.Contains("step 1 by=default\npress 1 Enter\n"));
}

// The handler ends the dialog with the id it was given, so the result tells which command arrived:
// Esc comes as IDCANCEL, Enter as the default button's IDOK, and Browse as its own 1005.
TEST(ModalDialog, KeysAndButtonsReachTheHandlers) {
  struct Row {
    const char* answers;
    int result;
  };
  for (const Row& row :
       {Row{"[Dialog 101]\nPress=Esc\n", win::IDCANCEL},
        Row{"[Dialog 101]\nPress=Enter\n", win::IDOK}, Row{"[Dialog 101]\nPress=1005\n", 1005}}) {
    HeadlessSession session(row.answers);
    ScriptedDialog dialog(kInstallDir, nullptr);
    dialog.onCommand = [](ScriptedDialog& d, int id) {
      d.EndDialog(id);
      return true;
    };
    EXPECT_EQ(dialog.DoModal(), row.result) << row.answers;
  }
}

// Typed text passes through the same limits as a person's keystrokes, so what the handler reads
// may differ from what the answer says. Of 70 typed characters with a limit of 65, the first 65
// remain.
TEST(ModalDialog, TypingFollowsTheEditBoxRules) {
  struct Row {
    int dialog;
    int edit;
    size_t limit;
    std::string typed;
    std::string expected;
  };
  const std::string seventy(70, 'x');
  const Row rows[] = {
      // ES_LOWERCASE turns what is typed into lower case.
      {109, 1002, 70, "C:\\WINWORD\\WINWORD.EXE", "c:\\winword\\winword.exe"},
      {109, 1002, 70, "C:\\WIN\xC9", "c:\\win\xE9"},
      // What passes the limit cannot be typed.
      {101, 1001, 65, seventy, std::string(65, 'x')},
      {101, 1001, 65, "Mixed Case", "Mixed Case"},
      // An empty value clears the box.
      {101, 1001, 65, "", ""},
  };
  for (const Row& row : rows) {
    // The quotes around the value are not typed, since no expected text contains them. They also
    // let the last row write an empty value, as 1001="".
    HeadlessSession session("[Dialog " + std::to_string(row.dialog) + "]\n" +
                            std::to_string(row.edit) + "=\"" + row.typed + "\"\nPress=1\n");
    ScriptedDialog dialog(row.dialog, nullptr);
    std::string read;
    dialog.onInit = [&](ScriptedDialog& d) {
      // The old text has to vanish in each row, which shows that typing replaces the contents
      // instead of adding to them. In the empty row it is the only thing that tells a cleared box
      // from an untouched one.
      d.SetItemText(row.edit, "old");
      d.LimitText(row.edit, row.limit);
      return true;
    };
    dialog.onOK = [&](ScriptedDialog& d) {
      // 300 is more than any row's text, so a shortened result comes from LimitText and not from
      // this read.
      read = d.GetItemText(row.edit, 300);
      d.EndDialog(win::IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(read, row.expected) << row.typed;
  }
}

// A line may be named by its full text in either case, or by # and an index that starts at zero,
// so #1 is the second line.
TEST(ModalDialog, ListLinesArePickedByTextOrNumber) {
  for (const char* pick : {"Microsoft Word for Windows", "microsoft word for windows", "#1"}) {
    HeadlessSession session(std::string("[Dialog 102]\n1011=") + pick + "\nPress=1\n");
    ScriptedDialog dialog(102, nullptr);
    // -2 is no line index, so a handler that never ran cannot pass for a selection.
    int selected = -2;
    dialog.onInit = [](ScriptedDialog& d) {
      d.AddListString(1011, "Microsoft Windows Write");
      d.AddListString(1011, "Microsoft Word for Windows");
      d.SetListSelection(1011, 0);
      return true;
    };
    dialog.onOK = [&](ScriptedDialog& d) {
      selected = d.GetListSelection(1011);
      d.EndDialog(win::IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(selected, 1) << pick;
    EXPECT_TRUE(
        session.Contains("value 1 1011 listbox selected=1 text: Microsoft Word for Windows"));
  }
}

TEST(ModalDialog, AnswersThatDoNotFitTheDialogEndTheRun) {
  struct Row {
    const char* answers;
    const char* reason;
  };
  const Row rows[] = {
      {"[Dialog 102]\n1011=WordStar\n",
       "answers line 2: dialog 102: list 1011 has no line \"WordStar\""},
      {"[Dialog 102]\n1099=x\n", "answers line 2: dialog 102 has no control 1099"},
      {"[Dialog 102]\nPress=1011\n", "answers line 2: dialog 102 has no push button 1011"},
  };
  for (const Row& row : rows) {
    HeadlessSession session(row.answers);
    // No init handler fills list 1011, so it has no lines and WordStar cannot be found. The
    // control itself exists, which is why the third row fails for not being a push button and not
    // for a missing control.
    ScriptedDialog dialog(102, nullptr);
    EXPECT_EQ(dialog.DoModal(), win::IDCANCEL) << row.answers;
    EXPECT_EQ(session.AbortReason(), row.reason);
  }
}

// The OK handler only beeps, so each default answer leaves the dialog open. After the 20th call
// the run is ended, DoModal returns Cancel and the exit status becomes 1.
TEST(ModalDialog, AnOkThatNeverClosesEndsTheRun) {
  HeadlessSession session;
  ScriptedDialog dialog(kInstallDir, nullptr);
  dialog.onOK = [](ScriptedDialog&) { win::MessageBeep(win::MB_ICONEXCLAMATION); };
  EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
  EXPECT_EQ(dialog.okCalls, 20);
  EXPECT_TRUE(session.Aborted());
  EXPECT_EQ(session.AbortReason(), "dialog 101 was answered 20 times without closing");
  EXPECT_EQ(session.FrontEnd().ExitStatus(), 1);
  // Later dialogs close with Cancel at once, without running their handlers.
  ScriptedDialog next(kInstallDir, nullptr);
  EXPECT_EQ(next.DoModal(), win::IDCANCEL);
  EXPECT_EQ(next.okCalls, 0);
}

// A dialog whose OK closes it, shown again by the program while what it was given is not
// enough (an installation directory that lacks the program), with or without a message box
// between: the run ends once the showings with no answer of their own left pass the limit,
// whichever question reaches it first; answers of their own never count against it.
TEST(ModalDialog, ADialogShownAgainAndAgainEndsTheRun) {
  // Sections #2 to #30 are built here and the plain section is put before them, so there are
  // thirty answers, each typing a text of its own (try1 to try30).
  std::string numbered;
  for (int step = 2; step <= 30; ++step)
    numbered += "[Dialog 101 #" + std::to_string(step) + "]\n1001=try" + std::to_string(step) +
                "\nPress=1\n";
  const std::string thirty = "[Dialog 101]\n1001=try1\nPress=1\n" + numbered;
  const char* const kWrongBox =
      "error: the message box \"c:\\wrong does not contain the program.\" was shown 21 times "
      "with no answer of its own left";
  // With the usual limit of 20, the 21st showing without an answer of its own ends the run. In the
  // third row the first dialog showing has an answer, so after 21 showings the dialog has used up
  // 20, but its box has come 21 times and trips first. With ShowLimit=3, one answered showing and
  // three free ones give 4. Thirty answers and twenty free showings give 50.
  const struct {
    std::string answers;
    bool boxBetween;
    int okayed;         // showings closed with OK before the run was ended or "right" came
    std::string error;  // the transcript's error line; empty: the run goes on
  } rows[] = {
      {"", false, 20, "error: dialog 101 was shown 21 times with no answer of its own left"},
      {"", true, 20, "error: dialog 101 was shown 21 times with no answer of its own left"},
      {"[Dialog 101]\n1001=c:\\wrong\nPress=1\n", true, 21, kWrongBox},
      {"[Headless]\nShowLimit=3\n[Dialog 101]\n1001=c:\\wrong\n", false, 4,
       "error: dialog 101 was shown 4 times with no answer of its own left"},
      {thirty, false, 50, "error: dialog 101 was shown 21 times with no answer of its own left"},
      // A long run that gets somewhere: thirty answers of its own, then the right one.
      {thirty + "[Dialog 101 #31]\n1001=right\n", true, 30, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answers);
    HeadlessSession session(row.answers);
    int okayed = 0;
    // The dialog is shown again until it returns something other than OK, as it does once the run
    // is ended, or until the right text has been typed. In the last row the thirty boxes have no
    // answers either, but each contains a different try text, so they do not add up to one
    // repeated box.
    while (true) {
      std::string typed;
      ScriptedDialog dialog(kInstallDir, nullptr);
      dialog.onOK = [&](ScriptedDialog& d) {
        typed = d.GetItemText(kEdit, 69);
        d.EndDialog(win::IDOK);
      };
      if (dialog.DoModal() != win::IDOK || typed == "right") break;
      // The showing is counted before its box appears, so a run that the box ends still includes
      // the dialog showing that led to it.
      ++okayed;
      if (row.boxBetween)
        win::MessageBox(nullptr, typed + " does not contain the program.", "t", win::MB_OK);
      // This bound turns a limit that fails to work into a test failure instead of an endless
      // loop. The highest expected count is 50.
      ASSERT_LT(okayed, 100);
    }
    EXPECT_EQ(okayed, row.okayed);
    EXPECT_EQ(session.Aborted(), !row.error.empty());
    EXPECT_EQ(session.FrontEnd().ExitStatus(), row.error.empty() ? 0 : 1);
    if (!row.error.empty()) {
      // The added newline makes the match reach the end of the line, so an error with more text
      // after it does not pass.
      EXPECT_TRUE(session.Contains(row.error + "\n"));
    }
  }
}

// Modeless windows are not answered and do not count, however often they come.
TEST(ModalDialog, ModelessShowingsDoNotCount) {
  // Ten showings are five times the limit of 2, so the run would be ended if Create counted as
  // DoModal does.
  HeadlessSession session("[Headless]\nShowLimit=2\n");
  for (int showing = 0; showing < 10; ++showing) {
    ScriptedDialog progress(107, nullptr);
    ASSERT_TRUE(progress.Create());
    progress.DestroyWindow();
  }
  EXPECT_FALSE(session.Aborted());
}

// Giving no answer is not an error in itself, since dialog 101 is then closed by its default
// button. Dialog 108 has no button to fall back on, so the run ends at once.
TEST(ModalDialog, NoAnswerAndNoDefaultEndsTheRun) {
  HeadlessSession session;
  ScriptedDialog dialog(108, nullptr);  // static texts only
  EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
  EXPECT_EQ(session.AbortReason(), "dialog 108 has no answer and no default button");
}

// The first answer to 101 presses Browse, whose handler opens 104 inside the outer dialog's own
// loop. Section 104 cancels that one, the outer dialog becomes active again and takes #2, which
// presses OK. When it closes, the frame has the focus back.
TEST(ModalDialog, NestedDialogsAndFocusComeBack) {
  HeadlessSession session(
      "[Dialog 101]\nPress=1005\n[Dialog 104]\nPress=2\n[Dialog 101 #2]\nPress=1\n");
  framework_test::RecordingFrame frame;
  ASSERT_TRUE(frame.Create("Book Setup"));
  frame.ShowMaximized();
  ASSERT_TRUE(frame.HasFocus());
  ScriptedDialog outer(kInstallDir, &frame);
  int inner = 0;
  outer.onCommand = [&](ScriptedDialog& d, int id) {
    // Returning false leaves other commands to the dialog's normal handling, which is how the
    // later Press=1 closes it with IDOK.
    if (id != 1005) return false;
    ScriptedDialog browse(104, &d);
    inner = browse.DoModal();
    EXPECT_EQ(win::GetActiveWindow(), &d);
    return true;
  };
  outer.onInit = [&](ScriptedDialog& d) {
    // Centring is done during init, so the transcript line already has the final place. Over the
    // 640x480 frame, a dialog of 416x174 lands at (640-416)/2 = 112 and (480-174)/2 = 153.
    d.CenterOver(frame);
    return true;
  };
  EXPECT_EQ(outer.DoModal(), win::IDOK);
  EXPECT_EQ(inner, win::IDCANCEL);
  EXPECT_TRUE(frame.HasFocus());
  EXPECT_TRUE(session.Contains("dialog 1 id=101 modal at=112,153 size=416x174"));
  frame.DestroyWindow();
}

}  // namespace

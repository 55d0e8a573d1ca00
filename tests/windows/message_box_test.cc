// Message boxes under the headless front-end: what the transcript says, how answers are
// found, and how a question that keeps coming back ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "setup/host/drives/dos.h"
#include "tests/support/headless_session.h"

namespace {

using support::HeadlessSession;

// Shows message boxes under a HeadlessSession and checks the returned button, the transcript and
// the exit status. An answer comes from the first [MessageBox] key found in the text, otherwise
// from the box's default button; once the run is aborted, boxes get the answer that stops. Two
// limits turn endless prompting into an abort: one box returning RepeatLimit times in a row, and
// one box shown too often after its own answers are used up. Both count within a session, so a
// test creates its session before the first box.
TEST(MessageBox, TranscriptKeepsTheTextVerbatim) {
  HeadlessSession session;
  const int answer =
      win::MessageBox(nullptr, "Setup has been terminated.\n\nBook was not fully installed.",
                      "tinstall", win::MB_OK | win::MB_ICONEXCLAMATION);
  EXPECT_EQ(answer, win::IDOK);
  // The line count precedes the text, so a reader can tell where the text ends and the answer
  // begins. Two newlines give three lines, the middle one empty.
  EXPECT_EQ(session.Lines(), (std::vector<std::string>{
                                 "messagebox 1 buttons=OK icon=warning owner=none",
                                 "caption: tinstall",
                                 "text-lines: 3",
                                 "Setup has been terminated.",
                                 "",
                                 "Book was not fully installed.",
                                 "answer 1 OK by=default",
                             }));
  EXPECT_TRUE(session.Contains("Setup has been terminated.\n\nBook was not fully installed."));
  const auto& box = session.MessageBoxes().at(0);
  EXPECT_EQ(box.caption, "tinstall");
  EXPECT_TRUE(box.byDefault);
}

TEST(MessageBox, ButtonsIconsAndDefaults) {
  struct Row {
    win::UINT style;
    const char* head;
    int defaultAnswer;
  };
  // The default is the first button unless the style says otherwise: Yes,No gives Yes, and with
  // MB_DEFBUTTON2 it gives No.
  const Row rows[] = {
      {win::MB_OK, "buttons=OK icon=none", win::IDOK},
      {win::MB_OKCANCEL | win::MB_ICONEXCLAMATION, "buttons=OK,Cancel icon=warning", win::IDOK},
      {win::MB_YESNO | win::MB_ICONQUESTION, "buttons=Yes,No icon=question", win::IDYES},
      {win::MB_YESNO | win::MB_DEFBUTTON2, "buttons=Yes,No icon=none", win::IDNO},
      {win::MB_OK | win::MB_ICONINFORMATION, "buttons=OK icon=information", win::IDOK},
      {win::MB_YESNOCANCEL | win::MB_ICONHAND, "buttons=Yes,No,Cancel icon=stop", win::IDYES},
      {win::MB_RETRYCANCEL, "buttons=Retry,Cancel icon=none", win::IDRETRY},
  };
  for (const Row& row : rows) {
    // A new session for each row, so the box number in the transcript is 1 every time.
    HeadlessSession session;
    EXPECT_EQ(win::MessageBox(nullptr, "Text", "Caption", row.style), row.defaultAnswer);
    EXPECT_EQ(session.Lines().at(0), std::string("messagebox 1 ") + row.head + " owner=none");
  }
}

TEST(MessageBox, AnsweredByAPieceOfItsText) {
  // The question contains both of the first two keys. If the second one won, its Cancel would be
  // no button of a Yes/No box and would end the run.
  HeadlessSession session(
      "[MessageBox]\n"
      "; the first matching key wins\n"
      "want to continue=Yes,No\n"
      "continue=Cancel\n"
      "already exists=No\n");
  const char* question = "Book requires a default word processor.  Do you want to continue?";
  // A list is taken one answer per showing, and its last answer stays.
  EXPECT_EQ(win::MessageBox(nullptr, question, "t", win::MB_YESNO), win::IDYES);
  EXPECT_EQ(win::MessageBox(nullptr, question, "t", win::MB_YESNO), win::IDNO);
  // The list has two answers, so the third showing repeats No.
  EXPECT_EQ(win::MessageBox(nullptr, question, "t", win::MB_YESNO), win::IDNO);
  // Pieces match without regard to case.
  EXPECT_EQ(win::MessageBox(nullptr, "The directory ALREADY EXISTS.", "t", win::MB_YESNO),
            win::IDNO);
  EXPECT_EQ(win::MessageBox(nullptr, "Nothing matches.", "t", win::MB_YESNO), win::IDYES);
  EXPECT_TRUE(session.Contains("answer 1 Yes by=answers: want to continue"));
  // Boxes are numbered across the session: three showings of the question, the directory box and
  // this one make five.
  EXPECT_TRUE(session.Contains("answer 5 Yes by=default"));
  EXPECT_FALSE(session.Aborted());
}

TEST(MessageBox, AnAnswerThatIsNoButtonEndsTheRun) {
  HeadlessSession session("[MessageBox]\nfailed=Yes\n");
  // OK is the only button here, so it is returned even though the run is being stopped; the return
  // value alone does not reveal the abort.
  EXPECT_EQ(win::MessageBox(nullptr, "File decompression failed.", "t", win::MB_OK), win::IDOK);
  EXPECT_TRUE(session.Aborted());
  EXPECT_TRUE(
      session.Contains("error: answers: \"Yes\" is not a button of the message box \"File "
                       "decompression failed.\""));
  // Every later question gets the answer that stops.
  EXPECT_EQ(win::MessageBox(nullptr, "Go on?", "t", win::MB_YESNO), win::IDNO);
  EXPECT_EQ(win::MessageBox(nullptr, "Go on?", "t", win::MB_OKCANCEL), win::IDCANCEL);
}

TEST(MessageBox, AQuestionThatKeepsComingBackEndsTheRun) {
  HeadlessSession session("[Headless]\nRepeatLimit=5\n");
  // Counts the OK answers. Showings 1 to 4 return OK; the fifth reaches the limit and returns
  // Cancel, which ends the loop with the count at 4. The bound of 100 keeps the test finite if the
  // limit never acts.
  int answers = 0;
  // A prompt that repeats while its answer changes nothing, as a disk prompt whose disk
  // never comes would.
  while (win::MessageBox(nullptr, "Please insert the disk.", "t", win::MB_OKCANCEL) == win::IDOK)
    ASSERT_LT(++answers, 100);
  EXPECT_EQ(answers, 4);
  EXPECT_TRUE(session.Aborted());
  EXPECT_EQ(session.FrontEnd().ExitStatus(), 1);
  EXPECT_TRUE(session.Contains(
      "error: the message box \"Please insert the disk.\" came back 5 times with the answer OK"));
  // by=stop sets an answer forced by the abort apart from by=default and by=answers.
  EXPECT_TRUE(session.Contains("answer 5 Cancel by=stop"));
}

TEST(MessageBox, OtherQuestionsBetweenRepeatsAreProgress) {
  // The limit of 3 applies to showings in a row, and each box here interrupts the other's row. Ten
  // rounds also stay below the separate limit that the next test reaches.
  HeadlessSession session("[Headless]\nRepeatLimit=3\n");
  for (int i = 0; i < 10; ++i) {
    win::MessageBox(nullptr, "Same question", "t", win::MB_OK);
    win::MessageBox(nullptr, "Another one", "t", win::MB_OK);
  }
  EXPECT_FALSE(session.Aborted());
}

// Two boxes that bring each other back never come twice in a row; the showings with no
// answer of their own left end the run all the same.
TEST(MessageBox, BoxesThatBringEachOtherBackEndTheRun) {
  // Each key has one answer, spent in round 1; from then on it is only repeated, which is what the
  // limit counts.
  HeadlessSession session("[MessageBox]\nInsert the disk=Cancel\nquit Setup=No\n");
  int rounds = 0;
  while (!session.Aborted()) {
    ASSERT_LT(++rounds, 100);
    // The second box comes up only after Cancel to the first. The stopping answers are also Cancel
    // and No, so the aborting round does not break out and the while condition ends the loop.
    if (win::MessageBox(nullptr, "Insert the disk.", "t", win::MB_OKCANCEL) != win::IDCANCEL ||
        win::MessageBox(nullptr, "Do you want to quit Setup?", "t", win::MB_YESNO) != win::IDNO)
      break;
  }
  // Each answer is its own the first time only: the 21st repetition comes in round 22.
  EXPECT_EQ(rounds, 22);
  EXPECT_TRUE(session.Contains(
      "error: the message box \"Insert the disk.\" was shown 21 times with no answer of its own "
      "left\n"));
  EXPECT_EQ(session.FrontEnd().ExitStatus(), 1);
}

TEST(MessageBox, OkToADiskPromptInsertsThatDisk) {
  // The two directories stand for two disks, and only the second holds setup.2.
  const auto root =
      std::filesystem::temp_directory_path() /
      ("disk-prompt-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(root / "one");
  std::filesystem::create_directories(root / "two");
  std::ofstream(root / "two" / "setup.2") << "2";
  // The drive starts with disk one in it; the list at the end names the disks that can be
  // inserted.
  dos::DriveSpec floppy{'A',
                        (root / "one").string(),
                        dos::DriveKind::removable,
                        std::nullopt,
                        {(root / "one").string(), (root / "two").string()}};
  dos::SetDriveMap({floppy});
  {
    // The inner block ends the session before the drive map is emptied and the directories are
    // removed.
    HeadlessSession session;
    // Shows that disk one is in the drive, without which the later check would prove no change.
    EXPECT_FALSE(dos::Exists("A:\\setup.2"));
    // A box that only reads like a prompt inserts nothing: the request comes with the box.
    win::MessageBox(nullptr, "Please insert disk #2 into drive A.", "tinstall", win::MB_OKCANCEL);
    EXPECT_FALSE(dos::Exists("A:\\setup.2"));
    // The drive letter as the prompt writes it, in either case.
    EXPECT_EQ(win::AppDiskPrompt("Please insert disk #2 into drive a.", win::MB_OKCANCEL,
                                 {'a', "setup.2"}),
              win::IDOK);
    // The disk is chosen by the file asked for: the request names setup.2, so the directory
    // holding it becomes drive A.
    EXPECT_TRUE(dos::Exists("A:\\setup.2"));
    EXPECT_TRUE(session.Contains("disk A inserted: setup.2"));
    // Neither disk has setup.3, so the transcript must report it missing.
    win::AppDiskPrompt("Please insert disk #3 into drive A.", win::MB_OKCANCEL, {'A', "setup.3"});
    EXPECT_TRUE(session.Contains("disk A missing: setup.3"));
  }
  dos::SetDriveMap({});
  std::filesystem::remove_all(root);
}

TEST(MessageBox, AppMessageBoxUsesTheProgramsName) {
  HeadlessSession session;
  // The call passes neither owner nor caption, so the caption checked below has to come from the
  // program's own name.
  win::AppMessageBox("Unable to determine the setup directory.",
                     win::MB_OK | win::MB_ICONEXCLAMATION);
  ASSERT_EQ(session.MessageBoxes().size(), 1u);
  EXPECT_EQ(session.MessageBoxes()[0].caption, "tinstall");
  EXPECT_EQ(session.MessageBoxes()[0].style, win::MB_OK | win::MB_ICONEXCLAMATION);
}

TEST(MessageBox, BeepsAreRecorded) {
  HeadlessSession session;
  win::MessageBeep(win::MB_ICONEXCLAMATION);
  win::MessageBeep(win::MB_ICONASTERISK);
  // The front-end keeps the raw style values, while the transcript names them with the same words
  // as the box icons. MB_ICONASTERISK is the same value as MB_ICONINFORMATION, hence
  // "information".
  EXPECT_EQ(session.FrontEnd().Beeps(),
            (std::vector<win::UINT>{win::MB_ICONEXCLAMATION, win::MB_ICONASTERISK}));
  EXPECT_EQ(session.Lines(), (std::vector<std::string>{"beep warning", "beep information"}));
}

}  // namespace

// Reading the answers file: what it accepts and how it reports what it does not.
#include <gtest/gtest.h>

#include "setup/windows/framework.h"
#include "setup/windows/headless/answers.h"

namespace {

using win::headless::Answers;

// The input mixes line endings, letter case and blanks around the equals sign on purpose, since
// all of these must be accepted.
TEST(Answers, ReadsSectionsStepsAndEvents) {
  Answers answers;
  std::string error;
  ASSERT_TRUE(
      answers.Parse("; comment\r\n"
                    "[headless]\r\nrepeatlimit = 7\r\nShowLIMIT=40\n"
                    "[MessageBox]\n  Please insert disk #2  = ok , Cancel\n"
                    "[Dialog 101 #3]\npress=2\n"
                    "[DIALOG 101]\n1001 = \"  c:\\book\"\nPress=1\n"
                    "[Dialog 107]\nKeyAfter=5,Alt+C\nCancelAfter=2\n",
                    error))
      << error;
  EXPECT_EQ(answers.RepeatLimit(), 7);
  EXPECT_EQ(answers.ShowLimit(), 40);

  // Limits in the billions would make a cycle practically endless: they are capped.
  Answers huge;
  // 5001 is one past the cap. Parse still succeeds, because a limit that is too high is lowered
  // rather than refused; zero, by contrast, is an error in the next test.
  ASSERT_TRUE(huge.Parse("[Headless]\nRepeatLimit=2000000000\nShowLimit=5001\n", error)) << error;
  EXPECT_EQ(huge.RepeatLimit(), 5000);
  EXPECT_EQ(huge.ShowLimit(), 5000);
  // The "#2" belongs to the message text here and is no step number. Blanks around the text and
  // around each answer are dropped.
  ASSERT_EQ(answers.MessageBoxRules().size(), 1u);
  EXPECT_EQ(answers.MessageBoxRules()[0].piece, "Please insert disk #2");
  EXPECT_EQ(answers.MessageBoxRules()[0].answers, (std::vector<int>{win::IDOK, win::IDCANCEL}));

  // Steps come in the order of their numbers, not of the file: the section without a number is
  // first although it is written after #3. The index is not the step number, as #3 sits at index
  // 1.
  const auto& steps = answers.StepsFor(101);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].section, "DIALOG 101");
  EXPECT_EQ(steps[0].actions[0].value, "  c:\\book");  // quotes keep the blanks
  EXPECT_EQ(steps[1].section, "Dialog 101 #3");
  EXPECT_TRUE(answers.StepsFor(107).empty());

  // Dialog 107 has only timed keys, so it yields events and no steps. CancelAfter=2 is written
  // last but sorts before KeyAfter=5, and Alt+C becomes the key 'C' with the alt flag set.
  const auto& events = answers.EventsFor(107);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].pump, 2);  // in pump order
  EXPECT_EQ(events[0].id, win::IDCANCEL);
  EXPECT_EQ(events[1].virtualKey, 'C');
  EXPECT_TRUE(events[1].alt);
}

TEST(Answers, RejectsWhatItDoesNotKnow) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"Press=1\n", "line 1: a line before the first section"},
      {"[Dialog]\n", "line 1: a dialog section is written [Dialog <id>]"},
      {"\n[Dialog 101 #0]\n", "line 2: a step number is written #2, #3, ..."},
      {"[Dialogs]\n", "line 1: unknown section [Dialogs]"},
      {"[MessageBox\n", "line 1: a section name needs its closing \"]\""},
      {"[MessageBox]\nfailed=Maybe\n", "line 2: unknown answer \"Maybe\""},
      {"[MessageBox]\njust text\n", "line 2: a line without \"=\""},
      {"[Dialog 101]\nPress=OK\n", "line 2: Press takes a button id, Enter or Esc"},
      {"[Dialog 101]\nWait=1\n", "line 2: unknown key \"Wait\" in a dialog section"},
      {"[Dialog 107]\nCancelAfter=0\n", "line 2: CancelAfter takes a pump number from 1"},
      {"[Dialog 107]\nKeyAfter=3,F13\n",
       "line 2: KeyAfter takes a pump number from 1, then its argument"},
      {"[Dialog 101]\n[Dialog 101]\n", "line 2: the section [Dialog 101] appears twice"},
      {"[Headless]\nRepeatLimit=0\n", "line 2: [Headless] knows only RepeatLimit=<number above 0>"},
      {"[Headless]\nShowLimit=x\n", "line 2: [Headless] knows only ShowLimit=<number above 0>"},
      {"[Headless]\nLimit=3\n",
       "line 2: [Headless] knows only RepeatLimit= and ShowLimit=<number above 0>"},
  };
  for (const Row& row : rows) {
    // A new object and an empty error for each row, so nothing left by one refused text can
    // satisfy the next check.
    Answers answers;
    std::string error;
    EXPECT_FALSE(answers.Parse(row.text, error)) << row.text;
    EXPECT_EQ(error, row.error) << row.text;
  }
}

}  // namespace

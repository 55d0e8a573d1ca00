// The answers file that --record writes, read back by the headless front-end's own parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "setup/windows/framework.h"
#include "setup/windows/headless/answers.h"
#include "setup/windows/qt/answer_recorder.h"
#include "tests/support/headless_session.h"

namespace qt_test {
namespace {

using win::headless::Answers;
using win::qt::AnswerRecorder;

Answers Parsed(const AnswerRecorder& recorder) {
  Answers answers;
  std::string error;
  EXPECT_TRUE(answers.Parse(recorder.Text(), error)) << error << "\n" << recorder.Text();
  return answers;
}

bool ContainsNoCase(const std::string& text, const std::string& piece) {
  const auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  return std::search(text.begin(), text.end(), piece.begin(), piece.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The answers a replay gives to a box of `text`: the first rule in file order whose key the
// text contains, as the headless front-end picks it.
std::vector<int> ReplayAnswers(const Answers& answers, const std::string& text) {
  for (const auto& rule : answers.MessageBoxRules())
    if (ContainsNoCase(text, rule.piece)) return rule.answers;
  return {};
}

TEST(AnswerRecorder, EveryBoxMeetsItsOwnRuleFirst) {
  // Texts that contain one another's lines: each must still be answered by its own rule.
  const std::vector<std::pair<std::string, std::vector<int>>> boxes = {
      {"Please insert disk #2 into drive A.", {win::IDOK, win::IDCANCEL}},
      {"Disk full", {win::IDOK}},
      {"Disk full\nTry again?", {win::IDNO}},
      {"Please insert disk #2 into drive A. Please insert disk #3 into drive A.", {win::IDCANCEL}},
      {"a=b\n[c]\n;d", {win::IDYES}},
  };
  AnswerRecorder recorder;
  // Interleaved showings, each text taking its answers in turn.
  for (size_t round = 0; round < 2; ++round)
    for (const auto& [text, list] : boxes)
      if (round < list.size()) recorder.MessageBoxAnswered(text, list[round]);
  const Answers answers = Parsed(recorder);
  for (const auto& [text, list] : boxes) EXPECT_EQ(ReplayAnswers(answers, text), list) << text;
}

TEST(AnswerRecorder, EveryShowingKeepsItsOwnAnswer) {
  // A replay ends a run in which a box has to reuse an earlier answer too often, so none is
  // left to be reused.
  AnswerRecorder recorder;
  for (int answer : {win::IDYES, win::IDNO, win::IDNO, win::IDNO})
    recorder.MessageBoxAnswered("Continue?", answer);
  EXPECT_NE(recorder.Text().find("Continue?=Yes,No,No,No\n"), std::string::npos) << recorder.Text();
  EXPECT_EQ(ReplayAnswers(Parsed(recorder), "Continue?").size(), 4u);
}

TEST(AnswerRecorder, StepsAreNumberedPerDialogAcrossShowings) {
  AnswerRecorder recorder;
  recorder.DialogShown(101);
  recorder.StepValue(101, 1001, "c:\\titles\\book");
  recorder.StepPress(101, "1005");
  recorder.DialogShown(104);
  recorder.StepValue(104, 1121, "titles");
  recorder.StepDoubleClick(104, 1121);
  recorder.StepPress(104, "1004");
  recorder.DialogClosed(104);
  recorder.StepPress(101, "1");
  recorder.DialogClosed(101);
  // A showing closed by the program without a press leaves no step behind.
  recorder.DialogShown(101);
  recorder.StepValue(101, 1001, "dropped");
  recorder.DialogClosed(101);
  recorder.DialogShown(101);
  recorder.StepPress(101, "Esc");

  const Answers answers = Parsed(recorder);
  const auto& steps = answers.StepsFor(101);
  ASSERT_EQ(steps.size(), 3u) << recorder.Text();
  const auto lines = [](const win::headless::DialogStep& step) {
    std::vector<std::string> out;
    for (const auto& action : step.actions) out.push_back(action.key + "=" + action.value);
    return out;
  };
  EXPECT_EQ(lines(steps[0]), (std::vector<std::string>{"1001=c:\\titles\\book", "Press=1005"}));
  EXPECT_EQ(lines(steps[1]), (std::vector<std::string>{"Press=1"}));
  EXPECT_EQ(lines(steps[2]), (std::vector<std::string>{"Press=Esc"}));
  ASSERT_EQ(answers.StepsFor(104).size(), 1u);
  EXPECT_EQ(lines(answers.StepsFor(104)[0]),
            (std::vector<std::string>{"1121=titles", "DblClick=1121", "Press=1004"}));
}

TEST(AnswerRecorder, ValuesKeepTheirBlanksAndQuotes) {
  const struct {
    std::string value;
  } cases[] = {{""},           {"plain"},    {"  leading"}, {"trailing "},
               {"\"quoted\""}, {"'single'"}, {"a=b"},       {"half\"quote"}};
  AnswerRecorder recorder;
  for (const auto& c : cases) {
    recorder.DialogShown(109);
    recorder.StepValue(109, 1002, c.value);
    recorder.StepPress(109, "1");
  }
  const Answers answers = Parsed(recorder);
  const auto& steps = answers.StepsFor(109);
  ASSERT_EQ(steps.size(), std::size(cases));
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].actions[0].value, cases[i].value);
}

TEST(AnswerRecorder, ProgressEventsOfTheFirstShowingByPump) {
  AnswerRecorder recorder;
  recorder.WindowShown(107);
  recorder.WindowKey(107, 4, "Alt+C");
  recorder.WindowFocus(107, 2, 2);
  recorder.WindowClick(107, 9, win::IDCANCEL);
  recorder.WindowClick(107, 9, 1010);
  recorder.WindowKey(107, 5, "");  // a key a replay cannot send
  recorder.WindowShown(107);
  recorder.WindowClick(107, 1, win::IDCANCEL);

  const Answers answers = Parsed(recorder);
  const auto& events = answers.EventsFor(107);
  ASSERT_EQ(events.size(), 4u) << recorder.Text();
  EXPECT_EQ(events[0].pump, 2);
  EXPECT_EQ(events[0].kind, win::headless::EventKind::focus);
  EXPECT_EQ(events[1].pump, 4);
  EXPECT_EQ(events[1].kind, win::headless::EventKind::key);
  EXPECT_TRUE(events[1].alt);
  EXPECT_EQ(events[1].virtualKey, 'C');
  EXPECT_EQ(events[2].id, win::IDCANCEL);
  EXPECT_EQ(events[3].id, 1010);
  EXPECT_NE(recorder.Text().find("1 events of later showings are left out"), std::string::npos);
}

TEST(AnswerRecorder, LongRunsReplayWithoutBeingEnded) {
  AnswerRecorder recorder;
  for (int i = 0; i < 25; ++i) recorder.MessageBoxAnswered("Please insert disk #2", win::IDOK);
  EXPECT_EQ(Parsed(recorder).RepeatLimit(), 26);
  {
    // The replay itself: 25 times the same box and answer, more than either limit's default.
    support::HeadlessSession session(recorder.Text());
    for (int i = 0; i < 25; ++i)
      EXPECT_EQ(win::MessageBox(nullptr, "Please insert disk #2", "tinstall", win::MB_OKCANCEL),
                win::IDOK);
    EXPECT_FALSE(session.Aborted()) << session.AbortReason();
  }

  AnswerRecorder fewer;
  for (int i = 0; i < 5; ++i) fewer.MessageBoxAnswered("Please insert disk #2", win::IDOK);
  EXPECT_EQ(fewer.Text().find("[Headless]"), std::string::npos);
}

}  // namespace
}  // namespace qt_test

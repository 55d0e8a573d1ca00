/*
 * Parses the input as an answers file and checks what comes out. A refused input is a good result
 * as long as the error names a line; an accepted one must have its values in range and is then
 * parsed again into a fresh object for comparison.
 */
#include "answers_entry.h"

#include <string>
#include <string_view>

#include "setup/windows/headless/answers.h"

namespace win::headless::fuzz {

fuzzing::Verdict FuzzAnswers(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Answers answers;
  std::string error;
  if (!answers.Parse(text, error)) {
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    if (error.rfind("line ", 0) != 0) return "an error that names no line";
    return {};
  }
  for (const int limit : {answers.RepeatLimit(), answers.ShowLimit()})
    if (limit < 1 || limit > Answers::kLargestLimit) return "a limit outside 1 .. the cap";
  for (const MessageBoxRule& rule : answers.MessageBoxRules())
    for (const int answer : rule.answers)
      if (answer < 0 || answer > 7) return "a message box answer that is no button";
  Answers again;
  if (!again.Parse(text, error)) return "the second reading failed";
  // The rules are compared by their number only, the two limits by value.
  if (again.MessageBoxRules().size() != answers.MessageBoxRules().size() ||
      again.RepeatLimit() != answers.RepeatLimit() || again.ShowLimit() != answers.ShowLimit())
    return "two readings differ";
  return {};
}

}  // namespace win::headless::fuzz

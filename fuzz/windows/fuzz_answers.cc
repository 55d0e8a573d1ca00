// libFuzzer target: the headless front-end's answers file on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "answers_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(win::headless::fuzz::FuzzAnswers(data, size), "fuzz_answers");
}

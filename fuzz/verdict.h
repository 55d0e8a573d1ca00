// What a fuzzing entry found: empty when every property held, otherwise the one that broke.
// The libFuzzer targets turn a broken property into a crash; the corpus replays report it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing {

using Verdict = std::string;

// For LLVMFuzzerTestOneInput: aborts on a broken property so that libFuzzer keeps the input.
inline int AbortIfBroken(const Verdict& verdict, const char* target) {
  if (verdict.empty()) return 0;
  std::fprintf(stderr, "%s: %s\n", target, verdict.c_str());
  std::abort();
}

}  // namespace fuzzing

/*
 * Passes each libFuzzer input to FuzzCat and its verdict to AbortIfBroken.
 */
#include "cat_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(setup::fuzz::FuzzCat(data, size), "fuzz_cat");
}

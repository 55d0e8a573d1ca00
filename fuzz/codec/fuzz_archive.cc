/*
 * Aborts the libFuzzer run when the archive check reports a break.
 */
#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(lh::fuzz::fuzzArchive(data, size), "fuzz_archive");
}

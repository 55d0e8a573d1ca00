/*
 * Runs the STEXT.DAT scan on libFuzzer's bytes and aborts on a broken property.
 */
#include "stext_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(setup::fuzz::FuzzStext(data, size), "fuzz_stext");
}

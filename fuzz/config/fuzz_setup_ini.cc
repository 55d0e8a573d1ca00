/*
 * Passes each libFuzzer input to FuzzSetupIni and its verdict to AbortIfBroken.
 */
#include "setup_ini_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(setup::fuzz::FuzzSetupIni(data, size), "fuzz_setup_ini");
}

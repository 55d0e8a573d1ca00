// libFuzzer target: the packager's checker on an arbitrary SETUP.INI.
#include <cstddef>
#include <cstdint>

#include "check_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(setup::fuzz::FuzzCheck(data, size), "fuzz_check");
}

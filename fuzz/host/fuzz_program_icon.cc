// libFuzzer target: the icon reader of NE and PE programs on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "program_icon_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(win::fuzz::FuzzProgramIcon(data, size), "fuzz_program_icon");
}

// libFuzzer target: Program Manager group files on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "group_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(desktop::fuzz::FuzzGroupFile(data, size), "fuzz_group");
}

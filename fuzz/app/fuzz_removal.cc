// libFuzzer target: the removal of a title by an arbitrary record.
#include <cstddef>
#include <cstdint>

#include "removal_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(setup::fuzz::FuzzRemoval(data, size), "fuzz_removal");
}

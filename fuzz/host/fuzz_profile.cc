// libFuzzer target: the profile reader and writer on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "profile_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(win::fuzz::FuzzProfile(data, size), "fuzz_profile");
}

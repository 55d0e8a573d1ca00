// libFuzzer target: the program's configuration file on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "settings_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(session::fuzz::FuzzConfiguration(data, size), "fuzz_configuration");
}

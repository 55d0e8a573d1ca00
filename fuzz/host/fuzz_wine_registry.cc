// libFuzzer target: a Wine prefix's system.reg on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "settings_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(session::fuzz::FuzzWineRegistry(data, size), "fuzz_wine_registry");
}

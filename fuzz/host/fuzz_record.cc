// libFuzzer target: the installation record reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "record_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(session::fuzz::FuzzRecord(data, size), "fuzz_record");
}

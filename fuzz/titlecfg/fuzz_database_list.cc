// libFuzzer target: the QDEX.DB rewrite on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "database_list_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(setup::fuzz::FuzzDatabaseList(data, size), "fuzz_database_list");
}

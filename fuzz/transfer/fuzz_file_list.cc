// libFuzzer target: the transfer engine's [FILES] and [GLUE] sections on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "file_list_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(setup::fuzz::FuzzFileList(data, size), "fuzz_file_list");
}

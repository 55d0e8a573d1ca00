// libFuzzer target: the drive layer over arbitrary bytes as an CD image kept as a cue sheet and its
// track file.
#include <cstddef>
#include <cstdint>

#include "image_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(dos::fuzz::FuzzCueImage(data, size), "fuzz_cue_image");
}

// libFuzzer target: the drive layer over arbitrary bytes as a FAT image.
#include <cstddef>
#include <cstdint>

#include "image_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(dos::fuzz::FuzzFatImage(data, size), "fuzz_fat_image");
}

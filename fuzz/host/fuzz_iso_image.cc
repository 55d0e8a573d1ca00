// libFuzzer target: the drive layer over arbitrary bytes as an ISO 9660 image.
#include <cstddef>
#include <cstdint>

#include "image_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(dos::fuzz::FuzzIsoImage(data, size), "fuzz_iso_image");
}

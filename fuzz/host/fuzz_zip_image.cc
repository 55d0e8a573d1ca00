// libFuzzer target: the drive layer over arbitrary bytes as an zipped distribution.
#include <cstddef>
#include <cstdint>

#include "image_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(dos::fuzz::FuzzZipImage(data, size), "fuzz_zip_image");
}

// libFuzzer target: the drive layer over arbitrary bytes as a floppy image, from seeds of the
// disk copying tools' files (ImageDisk, TeleDisk, CopyQM), which libdsk reads for the FAT
// reader.
#include <cstddef>
#include <cstdint>

#include "image_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::AbortIfBroken(dos::fuzz::FuzzFatImage(data, size), "fuzz_dsk_image");
}

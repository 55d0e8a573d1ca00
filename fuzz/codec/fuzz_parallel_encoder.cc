/*
 * Hands each libFuzzer input to fuzzParallelEncoder, which aborts on a mismatch.
 */
#include "parallel_encoder_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return lh::fuzz::fuzzParallelEncoder(data, size);
}

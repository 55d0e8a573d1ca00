/*
 * Hands libFuzzer's bytes, unchanged, to the STEXT.DAT scan's entry.
 */
#include "stext_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return setup::fuzz::FuzzStext(data, size);
}

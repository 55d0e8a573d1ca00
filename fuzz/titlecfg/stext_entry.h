// The fuzzing entry of the STEXT.DAT scan, shared by the libFuzzer target and the CTest replay
// of its seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace setup::fuzz {

// Scans the bytes as STEXT.DAT. Broken when a message is not the text of its enclosure with
// CR LF made LF, or when one is missing, extra or out of order.
fuzzing::Verdict FuzzStext(const uint8_t* data, size_t size);

}  // namespace setup::fuzz

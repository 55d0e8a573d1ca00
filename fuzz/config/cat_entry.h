// The fuzzing entry of the CAT reader, shared by the libFuzzer target and the CTest replay of
// its seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace setup::fuzz {

// Reads the bytes as a CAT file from a scratch drive through ReadCategories. Aborts when the
// categories it leaves differ from an independent walk of the layout.
fuzzing::Verdict FuzzCat(const uint8_t* data, size_t size);

}  // namespace setup::fuzz

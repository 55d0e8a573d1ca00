// The installation record reader's fuzzing entry, shared by the libFuzzer target and its
// corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace session::fuzz {

// Reads arbitrary bytes as a record. A refusal must say why; an accepted record must write
// out as text that reads back to the same record.
fuzzing::Verdict FuzzRecord(const uint8_t* data, size_t size);

}  // namespace session::fuzz

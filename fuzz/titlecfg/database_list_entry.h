// The fuzzing entry of the QDEX.DB rewrite, shared by the libFuzzer target and its corpus
// replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace setup::fuzz {

// Arbitrary bytes as the QDEX.DB of an installation directory, rewritten for a title: the
// stage succeeds, the list ends with the title's line and holds no other line of the title's
// database, no work file is left, and a second rewrite gives the same bytes.
fuzzing::Verdict FuzzDatabaseList(const uint8_t* data, size_t size);

}  // namespace setup::fuzz

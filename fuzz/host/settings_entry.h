// The fuzzing entries of the program's own configuration file and of a Wine prefix's
// system.reg, shared by the libFuzzer targets and their corpus replays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/verdict.h"

namespace session::fuzz {

// Arbitrary bytes as tinstall.ini beside the folders c, d and c/sub: a file that reads gives
// drives A..Z, each once, in order, each over an existing folder, none inside another's; a
// file that does not read gives a one-line error naming the program.
fuzzing::Verdict FuzzConfiguration(const uint8_t* data, size_t size);

// Arbitrary bytes as the system.reg of a prefix whose dosdevices hold c: and d: (and z: on
// the whole host): the prefix always reads, its C: and D: stay over their folders, with
// kinds of the five, and the whole host never becomes a drive.
fuzzing::Verdict FuzzWineRegistry(const uint8_t* data, size_t size);

}  // namespace session::fuzz

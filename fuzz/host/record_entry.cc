/*
 * Tests the record reader by a round trip: the accepted input is parsed, formatted, parsed and
 * formatted again.
 */
#include "record_entry.h"

#include <string>

#include "setup/host/install_record.h"

namespace platform::fuzz {

fuzzing::Verdict FuzzRecord(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  record::Record first;
  std::string error;
  if (!record::Parse(text, first, error)) {
    if (error.empty()) return "a refused record without a reason";
    return {};
  }
  const std::string written = record::Format(first);
  record::Record second;
  if (!record::Parse(written, second, error)) return "its own text is refused: " + error;
  // Compares the two formatted texts, not the input, which may spell the same record differently.
  if (record::Format(second) != written) return "the text does not read back the same";
  return {};
}

}  // namespace platform::fuzz

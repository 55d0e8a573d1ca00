#include "record_entry.h"

#include <string>

#include "setup/host/session/install_record.h"

namespace session::fuzz {

fuzzing::Verdict FuzzRecord(const uint8_t* data, size_t size) {
  // A record, and after a NUL byte the text of its journal.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string text = input.substr(0, cut);
  record::Record first;
  std::string error;
  if (!record::Parse(text, first, error)) {
    if (error.empty()) return "a refused record without a reason";
    return {};
  }
  if (cut != std::string::npos) {
    const std::string journal = input.substr(cut + 1);
    if (!record::MergeJournal(journal, first, error)) {
      if (error.empty()) return "a refused journal without a reason";
      return {};
    }
    // A journal taken in twice (a run killed before it was deleted) changes nothing more.
    const std::string once = record::Format(first);
    if (!record::MergeJournal(journal, first, error)) return "a journal taken once is refused";
    if (record::Format(first) != once) return "a journal taken twice changes the record";
  }
  const std::string written = record::Format(first);
  record::Record second;
  if (!record::Parse(written, second, error)) return "its own text is refused: " + error;
  if (record::Format(second) != written) return "the text does not read back the same";
  return {};
}

}  // namespace session::fuzz

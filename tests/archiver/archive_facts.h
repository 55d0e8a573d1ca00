// What the end-to-end tests read back from an archive file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/archive.h"
#include "codec/memory_stream.h"

namespace lh::test {

inline std::vector<uint8_t> bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

struct MemberFacts {
  std::string name;
  std::string method;
  uint32_t packed = 0;
  uint32_t unpacked = 0;
  uint16_t date = 0;
  uint16_t time = 0;
};

// The members up to the end mark or the first header that cannot be read.
inline std::vector<MemberFacts> membersOf(const std::string& archiveBytes) {
  std::vector<MemberFacts> members;
  MemoryStream in(bytesOf(archiveBytes));
  ArchiveHeader header;
  MemberTally tally;
  for (;;) {
    bool present = false;
    if (!readHeader(in, header, tally, present).ok() || !present) break;
    members.push_back({header.name(), std::string(header.body.begin(), header.body.begin() + 5),
                       tally.packedSize, tally.unpackedSize, header.date, header.time});
    skipMember(in, tally);
  }
  return members;
}

inline std::vector<std::string> namesOf(const std::string& archiveBytes) {
  std::vector<std::string> names;
  for (const MemberFacts& m : membersOf(archiveBytes)) names.push_back(m.name);
  return names;
}

}  // namespace lh::test

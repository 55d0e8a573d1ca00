// The parallel encoder's fuzzing entry: arbitrary bytes become a member of up to 96 KiB,
// compressed with small chunks on many threads and with the plain loop; any difference in
// the packed bytes or the tally aborts.
//
// Input: byte 0 picks the threads (2-9), byte 1 the chunk (8, 16 or 24 KiB) and the warm-up
// (8 or 16 KiB); the rest is a recipe that grows the member: a byte below 0xC0 is a literal;
// 0xC0-0xFF starts a copy whose length and distance come from the next bytes, so that long
// matches, runs and repeats at every distance reach across the seams.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codec/encoder.h"
#include "codec/memory_stream.h"

namespace lh::fuzz {

inline std::vector<uint8_t> growMember(const uint8_t* data, size_t size) {
  constexpr size_t kLargest = 96 * 1024;
  std::vector<uint8_t> member;
  for (size_t i = 0; i < size && member.size() < kLargest; ++i) {
    const uint8_t b = data[i];
    if (b < 0xC0 || i + 2 >= size || member.empty()) {
      member.push_back(b);
      continue;
    }
    const size_t length = (size_t{b & 0x3Fu} << 8 | data[i + 1]) * 4 + 1;
    const size_t distance = data[i + 2] % member.size() + 1;
    i += 2;
    for (size_t k = 0; k < length && member.size() < kLargest; ++k) {
      const uint8_t copied = member[member.size() - distance];
      member.push_back(copied);
    }
  }
  return member;
}

inline int fuzzParallelEncoder(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ParallelSettings settings;
  settings.threads = 2 + data[0] % 8u;
  settings.chunk = 8192 * (1 + data[1] % 3u);
  settings.warmUp = 8192 * (1 + (data[1] >> 2) % 2u);
  const std::vector<uint8_t> member = growMember(data + 2, size - 2);

  class Quiet : public Console {
   public:
    void out(std::string_view) override {}
    void err(std::string_view text) override { notices += text; }
    bool readLine(std::string&) override { return false; }
    std::string notices;
  };
  struct Result {
    std::vector<uint8_t> bytes;
    MemberTally tally;
    std::string notices;
  };
  auto compress = [&](const ParallelSettings& with) {
    Lh5Encoder encoder;
    encoder.setParallel(with);
    SpanStream source(member);
    MemoryStream output;
    Quiet console;
    Result result;
    if (!encoder.compressMember(source, output, result.tally, console).ok()) std::abort();
    result.bytes = std::move(output.bytes());
    result.notices = std::move(console.notices);
    return result;
  };
  const Result single = compress(ParallelSettings{});
  const Result parallel = compress(settings);
  if (parallel.bytes != single.bytes || parallel.notices != single.notices ||
      parallel.tally.packedSize != single.tally.packedSize ||
      parallel.tally.unpackedSize != single.tally.unpackedSize ||
      parallel.tally.runningCrc != single.tally.runningCrc ||
      parallel.tally.incompressible != single.tally.incompressible)
    std::abort();
  return 0;
}

}  // namespace lh::fuzz

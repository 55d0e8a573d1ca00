// Runs either decoder over packed bytes held in memory and records everything a caller can
// observe: the bytes, the fatal message, where the archive was left and the packed count.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/memory_stream.h"
#include "tests/reference/reference_decoder.h"

namespace lh::test {

struct DecodeRun {
  std::vector<uint8_t> output;
  std::string fatal;  // empty when decoding succeeded
  int64_t position = 0;
  uint32_t packedLeft = 0;
  bool operator==(const DecodeRun&) const = default;
};

// `archive` holds the member's packed data at its start, maybe followed by more bytes that
// belong to the next member; `packedSize` is the member's packed size.
template <class Decoder>
DecodeRun decodeWith(const std::vector<uint8_t>& archive, uint32_t packedSize, size_t unpacked,
                     uint8_t windowFill = 0) {
  auto decoder = std::make_unique<Decoder>();
  MemoryStream stream(archive);
  MemberTally tally;
  tally.packedSize = packedSize;
  std::vector<uint8_t> window(kWindowSize, windowFill);
  DecodeRun run;
  decoder->start(stream, tally, window.data());
  for (size_t done = 0; done < unpacked;) {
    size_t k = std::min(unpacked - done, kWindowSize);
    Status status = decoder->decodeChunk(k);
    if (!status.ok()) {
      run.fatal = status.message();
      return run;
    }
    run.output.insert(run.output.end(), window.begin(), window.begin() + static_cast<long>(k));
    done += k;
  }
  Status status = decoder->finish();
  if (!status.ok()) run.fatal = status.message();
  run.position = stream.tell();
  run.packedLeft = tally.packedSize;
  return run;
}

inline DecodeRun decodeFast(const std::vector<uint8_t>& archive, uint32_t packedSize,
                            size_t unpacked, uint8_t windowFill = 0) {
  return decodeWith<Lh5Decoder>(archive, packedSize, unpacked, windowFill);
}
inline DecodeRun decodeReference(const std::vector<uint8_t>& archive, uint32_t packedSize,
                                 size_t unpacked, uint8_t windowFill = 0) {
  return decodeWith<ReferenceLh5Decoder>(archive, packedSize, unpacked, windowFill);
}

}  // namespace lh::test

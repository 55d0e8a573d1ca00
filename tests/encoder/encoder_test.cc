#include "codec/encoder.h"

#include <gtest/gtest.h>

#include "tests/encoder/encoder_fixtures.h"
#include "tests/encoder/reference_encoder.h"

namespace lh::testing {
namespace {

Packed packFast(Lh5Encoder& encoder, const std::vector<uint8_t>& input, size_t maxRead = SIZE_MAX) {
  VectorSource source(input, maxRead);
  VectorSink sink;
  RecordingConsole console;
  Packed packed;
  EXPECT_TRUE(encoder.compressMember(source, sink, packed.tally, console));
  packed.bytes = std::move(sink.bytes);
  packed.errText = console.errText;
  return packed;
}

Packed packReference(const std::vector<uint8_t>& input) {
  ReferenceEncoder encoder;
  VectorSource source(input);
  VectorSink sink;
  RecordingConsole console;
  Packed packed;
  encoder.compressMember(source, sink, packed.tally, console);
  packed.bytes = std::move(sink.bytes);
  packed.errText = console.errText;
  return packed;
}

TEST(EncoderDifferential, Corpus) {
  Lh5Encoder encoder;
  for (const auto& path : corpusFiles()) {
    SCOPED_TRACE(path.string());
    auto input = readFile(path);
    Packed fast = packFast(encoder, input);
    Packed ref = packReference(input);
    EXPECT_TRUE(fast == ref) << fast.bytes.size() << " vs " << ref.bytes.size();
  }
}

}  // namespace
}  // namespace lh::testing

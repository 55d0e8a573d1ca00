// Compares the encoder with the step-by-step reference, and checks that both decoders give
// the input back.
#pragma once

#include <gtest/gtest.h>

#include "codec/encoder.h"
#include "tests/encoder/encoder_fixtures.h"
#include "tests/reference/reference_decoder.h"
#include "tests/reference/reference_encoder.h"

namespace lh::testing {

inline Packed packWith(Lh5Encoder& encoder, const std::vector<uint8_t>& input) {
  return compressWith(encoder, input).packed;
}

inline Packed packWithReference(const std::vector<uint8_t>& input, unsigned& anomalies) {
  auto reference = std::make_unique<ReferenceEncoder>();
  VectorSource source(input);
  VectorSink sink;
  RecordingConsole console;
  Packed packed;
  reference->compressMember(source, sink, packed.tally, console);
  packed.bytes = std::move(sink.bytes);
  packed.errText = console.errText;
  anomalies = reference->anomalies();
  return packed;
}

// `encoder` is reused from input to input, as one run of lhpack reuses it.
inline void expectSameAsReferenceAndRoundTrip(Lh5Encoder& encoder,
                                              const std::vector<uint8_t>& input) {
  const Packed fast = packWith(encoder, input);
  unsigned anomalies = 0;
  const Packed reference = packWithReference(input, anomalies);
  EXPECT_EQ(anomalies, 0u);
  EXPECT_EQ(fast.bytes.size(), reference.bytes.size());
  EXPECT_TRUE(fast == reference);
  if (fast.tally.incompressible) {
    // Abandoned as the output caught up with the input read so far.
    EXPECT_EQ(fast.bytes.size(), fast.tally.packedSize);
    EXPECT_EQ(fast.tally.packedSize, fast.tally.unpackedSize);
    return;
  }
  EXPECT_EQ(fast.tally.unpackedSize, input.size());
  EXPECT_EQ(fast.tally.runningCrc, crc16Update(0, input.data(), input.size()));
  EXPECT_LT(fast.tally.packedSize, input.size());
  std::string fatal;
  EXPECT_TRUE(decodeMember<Lh5Decoder>(fast.bytes, input.size(), fatal) == input);
  EXPECT_EQ(fatal, "");
  EXPECT_TRUE(decodeMember<ReferenceLh5Decoder>(fast.bytes, input.size(), fatal) == input);
  EXPECT_EQ(fatal, "");
}

}  // namespace lh::testing

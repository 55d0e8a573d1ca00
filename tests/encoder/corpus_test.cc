// The encoder against the reference on the shared corpus, when this machine has it.
#include "tests/encoder/differential.h"

namespace lh::testing {
namespace {

TEST(EncoderCorpus, SameAsReferenceAndRoundTrips) {
  const auto files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  Lh5Encoder encoder;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    expectSameAsReferenceAndRoundTrip(encoder, readFile(path));
  }
}

}  // namespace
}  // namespace lh::testing

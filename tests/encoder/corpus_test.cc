// The encoder against the reference on the shared corpus, when it is there.
#include "tests/encoder/differential.h"

namespace lh::testing {
namespace {

TEST(EncoderCorpus, SameAsReferenceAndRoundTrips) {
  const std::filesystem::path dir = corpusDir();
  const auto files = corpusFiles(dir);
  if (files.empty())
    GTEST_SKIP() << "corpus not found at " << dir.string()
                 << ", skipped (set LHPACK_CORPUS, or TINSTALL_CORPUS_DIR when configuring)";
  Lh5Encoder encoder;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    expectSameAsReferenceAndRoundTrip(encoder, readFile(path));
  }
}

}  // namespace
}  // namespace lh::testing

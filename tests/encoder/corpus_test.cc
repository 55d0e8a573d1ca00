// The encoder against the reference on the shared corpus, when it is there.
#include <cstdlib>

#include "tests/encoder/differential.h"

namespace lh::testing {
namespace {

TEST(EncoderCorpus, SameAsReferenceAndRoundTrips) {
  // Beside the source tree unless LHPACK_CORPUS names another folder.
  const char* env = std::getenv("LHPACK_CORPUS");
  const std::filesystem::path dir = env != nullptr ? env : LHPACK_CORPUS_DIR;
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

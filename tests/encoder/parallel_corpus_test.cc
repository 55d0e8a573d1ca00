// Every file of the shared corpus, when this machine has it, on four threads with the default
// chunks against the plain loop.
#include "tests/encoder/differential.h"

namespace lh::testing {
namespace {

TEST(ParallelEncoderCorpus, SameBytesAsOneThread) {
  const auto files = corpusFiles(corpusDir());
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << corpusDir().string() << ", skipped";
  Lh5Encoder single;
  Lh5Encoder parallel;
  ParallelSettings settings;
  settings.threads = 4;
  parallel.setParallel(settings);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::vector<uint8_t> data = readFile(path);
    EXPECT_TRUE(packWith(parallel, data) == packWith(single, data));
  }
}

}  // namespace
}  // namespace lh::testing

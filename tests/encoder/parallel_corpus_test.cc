// Every file of the shared corpus, when this machine has it, on four threads with the default
// chunks against the plain loop.
#include "tests/encoder/differential.h"
#include "tests/encoder/driven_tree.h"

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

TEST(ParallelEncoderCorpus, StatesWithEqualFormsGiveEqualResults) {
  // Markup and logs, where many warm-ups end in a state that differs from the true one only
  // in pending flags: the seams every 256 KiB over their first 4 MiB, after the default
  // warm-up and half of it.
  const auto files = corpusFiles(corpusDir());
  size_t checked = 0;
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    if (name != "silesia-xml" && name != "apache_logs.log") continue;
    SCOPED_TRACE(name);
    std::vector<uint8_t> data = readFile(path);
    data.resize(std::min<size_t>(data.size(), 4u << 20));
    const SeamCheck check = checkSeams(data, 256 * 1024, {64 * 1024, 128 * 1024}, 128 * 1024);
    EXPECT_GT(check.proved, 0u);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "corpus not found at " << corpusDir().string() << ", skipped";
}

}  // namespace
}  // namespace lh::testing

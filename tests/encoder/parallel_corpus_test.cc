// Every file of the shared corpus, when this machine has it, on four threads with the default
// chunks against the plain loop.
#include <gtest/gtest.h>

#include "codec/encoder.h"
#include "tests/encoder/encoder_fixtures.h"

namespace lh::testing {
namespace {

Packed compress(const std::vector<uint8_t>& data, unsigned threads) {
  Lh5Encoder encoder;
  ParallelSettings settings;
  settings.threads = threads;
  encoder.setParallel(settings);
  VectorSource source(data);
  VectorSink sink;
  RecordingConsole console;
  Packed packed;
  EXPECT_TRUE(encoder.compressMember(source, sink, packed.tally, console));
  packed.bytes = std::move(sink.bytes);
  packed.errText = console.errText;
  return packed;
}

TEST(ParallelEncoderCorpus, SameBytesAsOneThread) {
  const auto files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::vector<uint8_t> data = readFile(path);
    EXPECT_TRUE(compress(data, 4) == compress(data, 1));
  }
}

}  // namespace
}  // namespace lh::testing

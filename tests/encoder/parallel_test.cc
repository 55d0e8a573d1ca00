// Members compressed on several threads against the plain loop: the same packed bytes, the
// same tally and the same reads, on inputs built to stress the seams between chunks. Small
// chunks and warm-ups put many seams into a few hundred KiB, and a warm-up of one window
// makes seams fail, so the recomputing path runs too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "codec/encoder.h"
#include "tests/encoder/driven_tree.h"
#include "tests/encoder/encoder_fixtures.h"

namespace lh::testing {
namespace {

constexpr size_t kKiB = 1024;

struct Run {
  Outcome outcome;
  ParallelStats stats;
};

Run compress(const std::vector<uint8_t>& data, const ParallelSettings& settings,
             size_t maxRead = SIZE_MAX) {
  Run run;
  ParallelSettings counted = settings;
  counted.stats = &run.stats;
  Lh5Encoder encoder;
  encoder.setParallel(counted);
  run.outcome = compressWith(encoder, data, maxRead);
  return run;
}

// Compares with one thread and returns the parallel run's figures.
ParallelStats expectSameAsOneThread(const std::vector<uint8_t>& data,
                                    const ParallelSettings& settings, size_t maxRead = SIZE_MAX) {
  const Run single = compress(data, ParallelSettings{}, maxRead);
  const Run parallel = compress(data, settings, maxRead);
  const Outcome& one = single.outcome;
  const Outcome& many = parallel.outcome;
  EXPECT_TRUE(many.packed == one.packed)
      << "packed " << many.packed.bytes.size() << " vs " << one.packed.bytes.size();
  // Written in the same pieces, whichever thread coded the blocks.
  EXPECT_EQ(many.writeCalls, one.writeCalls);
  // The same reads; reading ahead may take more of an input given up on.
  if (one.packed.tally.incompressible) {
    EXPECT_TRUE(
        many.readRequests.size() >= one.readRequests.size() &&
        std::equal(one.readRequests.begin(), one.readRequests.end(), many.readRequests.begin()));
  } else {
    EXPECT_EQ(many.readRequests, one.readRequests);
  }
  return parallel.stats;
}

std::vector<uint8_t> csvLines(size_t n, uint32_t seed) {
  static const char* const kCuts[] = {"Ideal", "Premium", "Good", "Very Good", "Fair"};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < n) {
    text += std::to_string(rng() % 3 + 0) + "." + std::to_string(rng() % 100) + ",";
    text += kCuts[rng() % 5];
    text += "," + std::string(1, static_cast<char>('D' + rng() % 7)) + ",SI" +
            std::to_string(rng() % 3) + "," + std::to_string(55 + rng() % 10) + "." +
            std::to_string(rng() % 10) + "," + std::to_string(300 + rng() % 18000) + "\n";
  }
  text.resize(n);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Runs of one byte, some of them several chunks long, between stretches of words.
std::vector<uint8_t> longRuns(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const std::vector<uint8_t> words = wordyBytes(rng() % 5000 + 10, static_cast<uint32_t>(rng()));
    v.insert(v.end(), words.begin(), words.end());
    v.insert(v.end(), rng() % 3 == 0 ? 70000 + rng() % 1000 : rng() % 3000,
             static_cast<uint8_t>(rng()));
  }
  v.resize(n);
  return v;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ParallelEncoder, SameBytesAsOneThread) {
  const ParallelSettings small{4, 16 * kKiB, 16 * kKiB};
  const size_t justOver = small.chunk + 256;
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> input;
    ParallelSettings settings;
  };
  const Case cases[] = {
      {"words", [] { return wordyBytes(600 * kKiB, 1); }, small},
      {"long runs across seams", [] { return longRuns(500 * kKiB, 2); }, small},
      {"one byte throughout", [] { return std::vector<uint8_t>(300 * kKiB, 'a'); }, small},
      // After 254 literals and one, matches of 256 enter every chunk 255 bytes in, the
      // farthest a parse can enter.
      {"every chunk entered at its last entry",
       [] { return concat(randomBytes(254, 14), std::vector<uint8_t>(300 * kKiB, 'a')); }, small},
      {"slowly converging lines", [] { return csvLines(700 * kKiB, 3); }, small},
      {"incompressible tail",
       [] { return concat(wordyBytes(400 * kKiB, 4), randomBytes(100 * kKiB, 5)); }, small},
      {"incompressible from the start", [] { return randomBytes(300 * kKiB, 6); }, small},
      {"many threads, chunk of one window",
       [] { return wordyBytes(300 * kKiB, 7); },
       {16, 8 * kKiB, 8 * kKiB}},
      {"runs of failed seams on many threads",
       [] { return csvLines(600 * kKiB, 13); },
       {12, 16 * kKiB, 8 * kKiB}},
      {"two threads, long warm-up",
       [] { return csvLines(400 * kKiB, 8); },
       {2, 16 * kKiB, 64 * kKiB}},
      {"too small for a chunk", [&] { return wordyBytes(justOver - 1, 9); }, small},
      {"empty", [] { return std::vector<uint8_t>(); }, small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameAsOneThread(c.input(), c.settings);
  }
}

TEST(ParallelEncoder, MembersAroundTheChunkSize) {
  const ParallelSettings small{3, 16 * kKiB, 16 * kKiB};
  const std::vector<uint8_t> words = wordyBytes(3 * small.chunk + 9000, 10);
  for (size_t extra : {0u, 1u, 255u, 256u, 257u, 8191u, 8192u, 8193u}) {
    for (size_t chunks : {1u, 2u}) {
      const size_t n = chunks * small.chunk + extra;
      SCOPED_TRACE("size " + std::to_string(n));
      const std::vector<uint8_t> data(words.begin(),
                                      words.begin() + static_cast<std::ptrdiff_t>(n));
      const ParallelStats stats = expectSameAsOneThread(data, small);
      // A chunk runs ahead only when the 256 bytes after it are there too.
      EXPECT_EQ(stats.chunks, (n - 256) / small.chunk);
    }
  }
}

TEST(ParallelEncoder, SeamsThatDoNotHoldAreComputedAgain) {
  // A warm-up of one window rarely reaches the true state on these lines, so runs of
  // consecutive seams fail, and chunks are computed again from chunks that are themselves
  // computed again.
  const ParallelStats stats =
      expectSameAsOneThread(csvLines(400 * kKiB, 11), {4, 16 * kKiB, 8 * kKiB});
  EXPECT_GT(stats.recomputed, 0u);
}

TEST(ParallelEncoder, StatesWithEqualFormsGiveEqualResults) {
  // Seams every 16 KiB after warm-ups of 16 and 64 KiB, on data whose warm-ups often reach
  // the true state and often do not (the corpus test does the same on markup and logs).
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"lines", csvLines(420 * kKiB, 21)},
      {"words", wordyBytes(420 * kKiB, 22)},
      {"long runs", longRuns(420 * kKiB, 23)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SeamCheck check = checkSeams(c.data, 16 * kKiB, {16 * kKiB, 64 * kKiB}, 48 * kKiB);
    EXPECT_GT(check.proved, 0u);
    EXPECT_GT(check.refused, 0u);
  }
}

TEST(ParallelEncoder, ShortReadEndsTheInputAsForOneThread) {
  // A source that never gives more than 5000 bytes: the first read is short, and that ends
  // the input for both.
  expectSameAsOneThread(wordyBytes(200 * kKiB, 12), {4, 16 * kKiB, 16 * kKiB}, 5000);
}

TEST(ParallelEncoder, ThreadCountOfASetting) {
  struct Row {
    const char* value;
    unsigned expected;  // 0: every core
  };
  const Row rows[] = {{"1", 1},
                      {"6", 6},
                      {"256", 256},
                      {"0", 0},
                      {"x", 0},
                      {"4x", 0},
                      {"", 0},
                      {"-1", 0},
                      {"+4", 0},
                      {" 4", 0},
                      {"1000", 0},
                      {"257", 0},
                      {"18446744073709551617", 0},
                      {"007", 7}};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (const Row& row : rows)
    EXPECT_EQ(threadCount(row.value), row.expected ? row.expected : cores) << row.value;
  EXPECT_EQ(threadCount(nullptr), cores);
}

}  // namespace
}  // namespace lh::testing

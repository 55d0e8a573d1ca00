// The parallel encoder's fuzzing entry over its seed corpus and a few generated recipes, so
// that the normal test run exercises it; the entry aborts on any difference.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "parallel_encoder_entry.h"
#include "tests/encoder/encoder_fixtures.h"

namespace lh::testing {
namespace {

TEST(ParallelEncoderFuzzEntry, SeedsAndGeneratedRecipes) {
  size_t seeds = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(LH_PARALLEL_SEEDS, ec)) {
    SCOPED_TRACE(entry.path().string());
    const std::vector<uint8_t> data = readFile(entry.path());
    fuzz::fuzzParallelEncoder(data.data(), data.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
  std::mt19937 rng(14);
  for (int i = 0; i < 6; ++i) {
    std::vector<uint8_t> recipe = wordyBytes(2000 + rng() % 4000, static_cast<uint32_t>(rng()));
    for (size_t k = 0; k < recipe.size(); k += 97 + rng() % 300)
      recipe[k] = static_cast<uint8_t>(0xC0 + rng() % 64);
    recipe[0] = static_cast<uint8_t>(rng());
    recipe[1] = static_cast<uint8_t>(rng());
    fuzz::fuzzParallelEncoder(recipe.data(), recipe.size());
  }
}

}  // namespace
}  // namespace lh::testing

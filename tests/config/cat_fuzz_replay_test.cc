// Replays the seed corpus of the CAT fuzz target in normal builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cat_entry.h"

TEST(CatCorpus, EverySeedHoldsTheInvariants) {
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CAT_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    EXPECT_EQ(setup::fuzz::FuzzCat(bytes.data(), bytes.size()), 0) << entry.path();
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}

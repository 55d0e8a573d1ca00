// Replays the seed corpus of the profile fuzz target in normal builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "profile_entry.h"

TEST(ProfileCorpus, EverySeedHoldsTheInvariants) {
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PROFILE_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    EXPECT_EQ(win::fuzz::FuzzProfile(bytes.data(), bytes.size()), 0) << entry.path();
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}

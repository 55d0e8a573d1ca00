// Replays the seed corpus of the SETUP.INI fuzz target in normal builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "setup_ini_entry.h"

TEST(SetupIniCorpus, EverySeedLoads) {
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SETUP_INI_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    EXPECT_EQ(setup::fuzz::FuzzSetupIni(bytes.data(), bytes.size()), 0) << entry.path();
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}

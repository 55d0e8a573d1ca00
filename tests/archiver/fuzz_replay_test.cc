// Replays the driver's fuzzing seed corpus through its fuzzing entry, so that every normal
// build runs the multi-member seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "driver_entry.h"

namespace {

TEST(DriverFuzzCorpus, SeedsRunClean) {
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LH_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    EXPECT_EQ(lh::fuzz::fuzzDriver(bytes.data(), bytes.size()), 0) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 6u);
}

}  // namespace

// Replays a fuzz target's seed corpus through its entry under GoogleTest, so that every normal
// build checks the target's properties on the seeds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/verdict.h"

namespace fuzzing {

template <class Entry>
void ReplayCorpus(const std::filesystem::path& dir, Entry entry) {
  std::vector<std::filesystem::path> seeds;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(dir, error))
    if (file.is_regular_file()) seeds.push_back(file.path());
  std::sort(seeds.begin(), seeds.end());
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << dir;
  for (const auto& path : seeds) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const Verdict verdict = entry(bytes.data(), bytes.size());
    EXPECT_TRUE(verdict.empty()) << path.filename() << ": " << verdict;
  }
}

}  // namespace fuzzing

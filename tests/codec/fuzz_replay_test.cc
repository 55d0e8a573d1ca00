// Replays the fuzzing seed corpus through the fuzzing entries, so that every normal build
// runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_entries.h"

namespace {

std::vector<std::filesystem::path> seeds(const char* target) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(LH_FUZZ_CORPUS) / target))
    paths.push_back(entry.path());
  return paths;
}

std::vector<uint8_t> contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzCorpus, ArchiveSeedsRunClean) {
  auto paths = seeds("archive");
  EXPECT_FALSE(paths.empty());
  for (const auto& path : paths) {
    std::vector<uint8_t> bytes = contents(path);
    EXPECT_EQ(lh::fuzz::fuzzArchive(bytes.data(), bytes.size()), 0) << path;
  }
}

TEST(FuzzCorpus, DecoderSeedsRunClean) {
  auto paths = seeds("decoder");
  EXPECT_FALSE(paths.empty());
  for (const auto& path : paths) {
    std::vector<uint8_t> bytes = contents(path);
    EXPECT_EQ(lh::fuzz::fuzzDecoder(bytes.data(), bytes.size()), 0) << path;
  }
}

}  // namespace

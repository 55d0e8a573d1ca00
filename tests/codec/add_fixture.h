// Adding named files through addMembers into memory, for the tests of a and its inputs.
#pragma once

#include <gtest/gtest.h>

#include <random>

#include "codec/encoder.h"
#include "tests/codec/fakes.h"

namespace lh::test {

// Copies of what one run left behind, so a test can look at them after the stream and console are
// gone.
struct AddOutcome {
  std::vector<uint8_t> archive;  // the members, without the end mark
  std::string outText;
  std::string errText;
  std::vector<bool> added;
};

// Text drawn from a few repeated words, so it packs well. The same n and seed give the same bytes.
inline std::vector<uint8_t> words(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta ", "\n", "epsilon "};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < n) text += kWords[rng() % 6] + std::to_string(rng() % 50);
  // The last word usually runs past n, so the text is cut to the exact size.
  text.resize(n);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Keeps the low 8 bits of each draw, which leaves hardly anything to pack.
inline std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

inline AddOutcome addAll(FileServices& files, const std::vector<std::string>& names,
                         unsigned threads) {
  FakeConsole console;
  Lh5Encoder encoder;
  ParallelSettings settings;
  settings.threads = threads;
  encoder.setParallel(settings);
  MemoryStream output;
  ArchiveContext context(files, console);
  context.output = &output;
  context.encoder = &encoder;
  AddOutcome outcome;
  // EXPECT and not ASSERT, since this function returns a value; after a failure the outcome is
  // still filled in.
  EXPECT_TRUE(addMembers(context, names, outcome.added).ok());
  outcome.archive = output.bytes();
  outcome.outText = console.outText;
  outcome.errText = console.errText;
  return outcome;
}

}  // namespace lh::test

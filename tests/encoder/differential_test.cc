// The encoder against the reference on generated inputs of the sizes where the window,
// the read-ahead and the block boundaries change.
#include "tests/encoder/differential.h"

#include <functional>

namespace lh::testing {
namespace {

struct Kind {
  const char* name;
  // Takes the size and the seed, and has to return exactly that many bytes, the same ones for the
  // same seed.
  std::function<std::vector<uint8_t>(size_t, uint32_t)> make;
};

std::vector<uint8_t> repeatTo(size_t n, const std::vector<uint8_t>& unit) {
  std::vector<uint8_t> out;
  out.reserve(n);
  // The last copy is cut to the bytes still wanted. An empty unit ends the loop at once; without
  // that test it would never end.
  while (out.size() < n && !unit.empty())
    out.insert(out.end(), unit.begin(),
               unit.begin() + static_cast<std::ptrdiff_t>(std::min(unit.size(), n - out.size())));
  return out;
}

const Kind kKinds[] = {
    {"random", [](size_t n, uint32_t seed) { return randomBytes(n, seed); }},
    {"two letters", [](size_t n, uint32_t seed) { return randomBytes(n, seed, 2); }},
    {"text", [](size_t n, uint32_t seed) { return wordyBytes(n, seed); }},
    {"run with specks",
     [](size_t n, uint32_t seed) {
       std::vector<uint8_t> v(n, 'r');
       std::mt19937 rng(seed);
       // The first byte is always replaced, then one every 1 to 2000 bytes.
       for (size_t i = 0; i < n; i += 1 + rng() % 2000) v[i] = static_cast<uint8_t>(rng());
       return v;
     }},
    {"text every 8192 bytes",
     [](size_t n, uint32_t seed) { return repeatTo(n, wordyBytes(8192, seed)); }},
    {"text every 8191 bytes",
     [](size_t n, uint32_t seed) { return repeatTo(n, wordyBytes(8191, seed)); }},
    {"short period",
     [](size_t n, uint32_t seed) { return repeatTo(n, randomBytes(1 + seed % 300, seed)); }},
};

TEST(EncoderDifferential, GeneratedInputs) {
  // 8448 is 8192 + 256, the size of the first read; further reads of 8192 end at 16640 and 24832.
  const size_t sizes[] = {0,     1,     2,     3,     4,     255,   256,   257,
                          8191,  8192,  8193,  8447,  8448,  8449,  16383, 16384,
                          16385, 16640, 16641, 24832, 65535, 65536, 65537, 200000};
  Lh5Encoder encoder;
  uint32_t seed = 1;
  for (const Kind& kind : kKinds) {
    for (size_t size : sizes) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(size) + " bytes");
      // The seed goes up with every input, so adding a kind or a size in the middle changes the
      // data of all later ones.
      expectSameAsReferenceAndRoundTrip(encoder, kind.make(size, seed++));
    }
  }
}

}  // namespace
}  // namespace lh::testing

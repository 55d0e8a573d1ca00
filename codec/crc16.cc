// CRC-16/ARC over long runs, chosen once at run time:
//  - carry-less multiplication folding where the processor has it: four 128-bit
//    accumulators take 64 bytes per step, each multiplied forward past the data that follows
//    it, so the expensive reduction happens once, at the end, over 16 bytes through the
//    table; about ten times the byte rule;
//  - otherwise slicing by sixteen: sixteen table lookups per 16 bytes, independent of each
//    other except through the CRC's two bytes.
//
// Folding works on the reflected bit order the CRC already uses: bit j of a 128-bit block
// stands for the coefficient of x^(127 - j) of the message polynomial, counted from the
// block's end. A block D bits before the next one is congruent to low(A) * x^(D+64) +
// high(A) * x^D; the multiplier constants hold x^(D+63) and x^(D-1) modulo the polynomial,
// times x, so that the 127-bit products land in the next block's frame.
#include <array>
#include <cstring>

#include "codec/crc16.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LH_CRC_FOLDING 1
#endif

namespace lh {

namespace {

using Slices = std::array<std::array<uint16_t, 256>, 16>;

// slices[k][i]: the CRC change of byte i followed by k zero bytes.
Slices buildSlices() {
  Slices tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
    tables[0][i] = static_cast<uint16_t>(r);
  }
  for (size_t k = 1; k < tables.size(); ++k)
    for (size_t i = 0; i < 256; ++i) {
      const uint16_t previous = tables[k - 1][i];
      tables[k][i] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  return tables;
}

const Slices& slices() {
  static const Slices tables = buildSlices();
  return tables;
}

uint16_t byteRule(uint16_t crc, const uint8_t* data, size_t n) {
  const auto& t = slices()[0];
  for (size_t i = 0; i < n; ++i)
    crc = static_cast<uint16_t>(t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

uint16_t sliceBy16(uint16_t crc, const uint8_t* data, size_t n) {
  const Slices& t = slices();
  for (; n >= 16; n -= 16, data += 16) {
    unsigned x = t[15][data[0] ^ (crc & 0xFF)] ^ t[14][data[1] ^ (crc >> 8)];
    for (unsigned k = 2; k < 16; ++k) x ^= t[15 - k][data[k]];
    crc = static_cast<uint16_t>(x);
  }
  return byteRule(crc, data, n);
}

#ifdef LH_CRC_FOLDING

// x^n modulo x^16 + x^15 + x^2 + 1, in the ordinary bit order.
uint32_t powerModulo(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000u) r ^= 0x18005u;
  }
  return r;
}

// The remainder of x^n times x, as a 64-bit multiplier in the reflected frame (degree d at
// bit 63 - d).
uint64_t reflectedMultiplier(unsigned n) {
  const uint32_t r = powerModulo(n);
  uint64_t k = 0;
  for (unsigned d = 0; d < 16; ++d)
    if (r & (1u << d)) k |= uint64_t{1} << (63 - d);
  return k;
}

struct FoldConstants {
  uint64_t by128[2];
  uint64_t by512[2];
};

const FoldConstants& foldConstants() {
  static const FoldConstants constants = {
      {reflectedMultiplier(128 + 63), reflectedMultiplier(128 - 1)},
      {reflectedMultiplier(512 + 63), reflectedMultiplier(512 - 1)},
  };
  return constants;
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

[[gnu::target("pclmul,sse4.1")]] uint16_t foldLong(uint16_t crc, const uint8_t* data, size_t n) {
  if (n < 64) return sliceBy16(crc, data, n);
  const FoldConstants& c = foldConstants();
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(c.by128[1]), static_cast<long long>(c.by128[0]));
  const __m128i k512 =
      _mm_set_epi64x(static_cast<long long>(c.by512[1]), static_cast<long long>(c.by512[0]));
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // A start value is the same as its two bytes XOR-ed over the first two message bytes.
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(crc));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  data += 64;
  n -= 64;
  for (; n >= 64; n -= 64, data += 64) {
    x0 = _mm_xor_si128(fold(x0, k512), load(data));
    x1 = _mm_xor_si128(fold(x1, k512), load(data + 16));
    x2 = _mm_xor_si128(fold(x2, k512), load(data + 32));
    x3 = _mm_xor_si128(fold(x3, k512), load(data + 48));
  }
  x1 = _mm_xor_si128(fold(x0, k128), x1);
  x2 = _mm_xor_si128(fold(x1, k128), x2);
  x3 = _mm_xor_si128(fold(x2, k128), x3);
  for (; n >= 16; n -= 16, data += 16) x3 = _mm_xor_si128(fold(x3, k128), load(data));
  uint8_t last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x3);
  return byteRule(sliceBy16(0, last, 16), data, n);
}

using LongRule = uint16_t (*)(uint16_t, const uint8_t*, size_t);

LongRule chooseLongRule() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) return foldLong;
  return sliceBy16;
}

#endif

}  // namespace

const uint16_t* crc16Table() {
  return slices()[0].data();
}

uint16_t crc16Sliced(uint16_t crc, const uint8_t* data, size_t n) {
  return sliceBy16(crc, data, n);
}

bool crc16Folds() {
#ifdef LH_CRC_FOLDING
  return chooseLongRule() != sliceBy16;
#else
  return false;
#endif
}

uint16_t crc16UpdateLong(uint16_t crc, const uint8_t* data, size_t n) {
#ifdef LH_CRC_FOLDING
  static const LongRule rule = chooseLongRule();
  return rule(crc, data, n);
#else
  return sliceBy16(crc, data, n);
#endif
}

}  // namespace lh

/*
 * Builds packed test streams, the reverse of what the decoders under test do. randomScript makes
 * symbols together with the bytes they stand for, packScript cuts the symbols into blocks,
 * planBlock gives each block random code lengths for what it uses, and writeBlock sends the
 * headers and symbols to a BitSink. A plan holds code lengths only; the codes are derived from
 * them by canonicalCodes. A code with a single symbol is left as an empty length list and named in
 * the header, so it costs no bits per use.
 */
#include "lh5_writer.h"

#include <algorithm>
#include <set>

namespace lh::test {

// The class is the number of bits the value needs: 0 gives 0, 1 gives 1, 25 gives 5 and 8191 gives
// 13.
unsigned positionClass(unsigned value) {
  unsigned k = 0;
  while (value >> k) ++k;
  return k;
}

// Codes are handed out by rising length and, within a length, by symbol number. Lengths {2, 1, 3,
// 3} give 10, 0, 110 and 111 in binary. A symbol of length 0 keeps code 0, which must not be sent.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size(), 0);
  uint32_t code = 0;
  for (unsigned len = 1; len <= 16; ++len, code <<= 1)
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == len) codes[s] = code++;
  return codes;
}

// Splitting a leaf of depth d into two of depth d + 1 leaves the code space exactly filled, so the
// set is complete: {0}, {1, 1}, {1, 2, 2}. The symbols must fit within maxLength, or no leaf is
// left to split. A single used symbol gets length 0, which is why planBlock handles that case
// itself.
std::vector<uint8_t> randomLengths(std::mt19937& rng, unsigned symbols,
                                   const std::vector<unsigned>& used, unsigned maxLength) {
  // Split random leaves of a binary tree until there is one leaf per used symbol.
  std::vector<uint8_t> depths{0};
  while (depths.size() < used.size()) {
    std::vector<size_t> splittable;
    for (size_t i = 0; i < depths.size(); ++i)
      if (depths[i] < maxLength) splittable.push_back(i);
    size_t pick = splittable[rng() % splittable.size()];
    uint8_t d = static_cast<uint8_t>(depths[pick] + 1);
    depths[pick] = d;
    depths.push_back(d);
  }
  // Without this, the order of the splits would decide which symbols get the long codes.
  std::shuffle(depths.begin(), depths.end(), rng);
  std::vector<uint8_t> lengths(symbols, 0);
  for (size_t i = 0; i < used.size(); ++i) lengths[used[i]] = depths[i];
  return lengths;
}

void writeSmallLengths(BitSink& sink, const std::vector<uint8_t>& lengths, unsigned width,
                       int special) {
  size_t m = lengths.size();
  while (m > 0 && lengths[m - 1] == 0) --m;
  sink.put(width, static_cast<uint32_t>(m));
  for (size_t i = 0; i < m; ++i) {
    unsigned len = lengths[i];
    // Up to 6 a length is 3 plain bits. Above that it is a row of 1s closed by a 0: 7 is 1110 and
    // 9 is 111110.
    if (len <= 6)
      sink.put(3, len);
    else
      sink.put(len - 3, (1u << (len - 3)) - 2);
    // After length number `special` a 2-bit field tells how many of the next lengths, up to index
    // 5, are zero and left out. With special 3 that is 0 to 3, which fits the field. A value of -1
    // never matches.
    if (static_cast<int>(i + 1) == special) {
      size_t j = i + 1;
      while (j < 6 && j < lengths.size() && lengths[j] == 0) ++j;
      sink.put(2, static_cast<uint32_t>(j - (i + 1)));
      // The loop's own increment then moves on to j, the first length not skipped.
      i = j - 1;
    }
  }
}

namespace {

// The literal/length lengths as code-length symbols with their extra bits.
struct LengthItem {
  unsigned symbol;
  unsigned extraWidth = 0;
  unsigned extra = 0;
};

std::vector<LengthItem> lengthItems(const std::vector<uint8_t>& lengths, bool useRuns) {
  size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  std::vector<LengthItem> items;
  for (size_t i = 0; i < n;) {
    if (lengths[i] != 0) {
      // Symbols 0 to 2 stand for zeros, so lengths 1 to 16 become symbols 3 to 18.
      items.push_back({lengths[i] + 2u});
      ++i;
      continue;
    }
    size_t run = 0;
    while (i + run < n && lengths[i + run] == 0) ++run;
    i += run;
    while (run > 0) {
      // Runs of 20 to 531 fit one symbol with 9 extra bits, runs of 3 to 18 one with 4. A run of
      // 19 fits neither and becomes 18 and a lone zero.
      if (useRuns && run >= 20) {
        size_t part = std::min<size_t>(run, 20 + 511);
        items.push_back({2, 9, static_cast<unsigned>(part - 20)});
        run -= part;
      } else if (useRuns && run >= 3) {
        size_t part = std::min<size_t>(run, 18);
        items.push_back({1, 4, static_cast<unsigned>(part - 3)});
        run -= part;
      } else {
        items.push_back({0});
        --run;
      }
    }
  }
  return items;
}

}  // namespace

void writeBlock(BitSink& sink, const BlockPlan& plan) {
  uint32_t size =
      plan.sizeField != 0xFFFFFFFF ? plan.sizeField : static_cast<uint32_t>(plan.symbols.size());
  // The mask turns 65536 symbols into a field of 0.
  sink.put(16, size & 0xFFFF);
  std::vector<uint32_t> literalCodes;
  if (plan.literalLengths.empty()) {
    sink.put(5, 0);
    sink.put(5, plan.singleCodeLength);
    sink.put(9, 0);
    sink.put(9, plan.singleLiteral);
  } else {
    std::vector<LengthItem> items = lengthItems(plan.literalLengths, plan.useZeroRuns);
    std::vector<uint32_t> lengthCodes;
    // All items are then the same symbol, so the loop below writes only their extra bits.
    if (plan.codeLengthLengths.empty()) {
      sink.put(5, 0);
      sink.put(5, plan.singleCodeLength);
      lengthCodes.assign(19, 0);
    } else {
      writeSmallLengths(sink, plan.codeLengthLengths, 5, 3);
      lengthCodes = canonicalCodes(plan.codeLengthLengths);
    }
    // Has to trim just as lengthItems does, since this count tells the decoder how many lengths
    // the items cover.
    size_t n = plan.literalLengths.size();
    while (n > 0 && plan.literalLengths[n - 1] == 0) --n;
    sink.put(9, static_cast<uint32_t>(n));
    for (const LengthItem& item : items) {
      if (!plan.codeLengthLengths.empty())
        sink.put(plan.codeLengthLengths[item.symbol], lengthCodes[item.symbol]);
      if (item.extraWidth) sink.put(item.extraWidth, item.extra);
    }
    literalCodes = canonicalCodes(plan.literalLengths);
  }
  std::vector<uint32_t> positionCodes;
  if (plan.positionLengths.empty()) {
    sink.put(4, 0);
    sink.put(4, plan.singlePosition);
  } else {
    writeSmallLengths(sink, plan.positionLengths, 4, -1);
    positionCodes = canonicalCodes(plan.positionLengths);
  }
  for (const Symbol& s : plan.symbols) {
    if (!plan.literalLengths.empty()) sink.put(plan.literalLengths[s.code], literalCodes[s.code]);
    if (s.code < 256) continue;
    unsigned k = positionClass(s.position);
    if (!plan.positionLengths.empty()) sink.put(plan.positionLengths[k], positionCodes[k]);
    // The top bit follows from the class and is not sent: position 25 is class 5 and sends 25 & 15
    // = 9 in 4 bits.
    if (k > 1) sink.put(k - 1, s.position & ((1u << (k - 1)) - 1));
  }
}

BlockPlan planBlock(std::mt19937& rng, std::vector<Symbol> symbols) {
  BlockPlan plan;
  std::set<unsigned> literals;
  std::set<unsigned> positions;
  for (const Symbol& s : symbols) {
    literals.insert(s.code);
    if (s.code >= 256) positions.insert(positionClass(s.position));
  }
  plan.symbols = std::move(symbols);
  if (literals.size() == 1) {
    plan.singleLiteral = *literals.begin();
  } else {
    plan.literalLengths =
        randomLengths(rng, 510, std::vector<unsigned>(literals.begin(), literals.end()));
    plan.useZeroRuns = rng() % 4 != 0;
    std::set<unsigned> used;
    // Uses the same zero-run choice that writeBlock will use, so every item written there has a
    // code.
    for (const LengthItem& item : lengthItems(plan.literalLengths, plan.useZeroRuns))
      used.insert(item.symbol);
    if (used.size() == 1)
      plan.singleCodeLength = *used.begin();
    else
      plan.codeLengthLengths =
          randomLengths(rng, 19, std::vector<unsigned>(used.begin(), used.end()));
  }
  // A block without matches keeps the plan's default position fields.
  if (positions.size() == 1)
    plan.singlePosition = *positions.begin();
  else if (positions.size() > 1)
    plan.positionLengths =
        randomLengths(rng, 14, std::vector<unsigned>(positions.begin(), positions.end()));
  return plan;
}

Script randomScript(std::mt19937& rng, size_t minBytes, unsigned matchPercent, unsigned alphabet) {
  Script script;
  while (script.bytes.size() < minBytes) {
    size_t have = script.bytes.size();
    if (have > 0 && rng() % 100 < matchPercent) {
      unsigned length = 3 + static_cast<unsigned>(rng() % 254);
      // Half of the matches are cut to 3 to 10 bytes; the others may reach 256.
      if (rng() % 2) length = 3 + static_cast<unsigned>(rng() % 8);
      size_t reach = std::min<size_t>(have, 8192);
      unsigned distance = 1 + static_cast<unsigned>(rng() % reach);
      if (rng() % 4 == 0) distance = 1 + static_cast<unsigned>(rng() % std::min<size_t>(reach, 16));
      script.symbols.push_back({length + 253, distance - 1});
      // The source is read again for every byte because the distance may be shorter than the
      // length.
      for (unsigned i = 0; i < length; ++i)
        script.bytes.push_back(script.bytes[script.bytes.size() - distance]);
    } else {
      unsigned byte = static_cast<unsigned>(rng() % alphabet);
      script.symbols.push_back({byte});
      script.bytes.push_back(static_cast<uint8_t>(byte));
    }
  }
  return script;
}

// Blocks follow each other without padding, as they share one sink. blockSymbols must not be 0, or
// the loop would never advance, nor exceed 65536, the most a size field can express.
std::vector<uint8_t> packScript(std::mt19937& rng, const Script& script, size_t blockSymbols) {
  BitSink sink;
  for (size_t i = 0; i < script.symbols.size(); i += blockSymbols) {
    size_t end = std::min(script.symbols.size(), i + blockSymbols);
    writeBlock(
        sink, planBlock(rng, std::vector<Symbol>(script.symbols.begin() + static_cast<long>(i),
                                                 script.symbols.begin() + static_cast<long>(end))));
  }
  return sink.finish();
}

}  // namespace lh::test

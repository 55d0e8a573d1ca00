// Streams, console and inputs shared by the encoder tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/memory_stream.h"
#include "codec/stream.h"
#include "codec/tally.h"

namespace lh::testing {

// Reads a byte vector and logs each request. maxRead caps every read, as a source that hits
// an error part way would (a short read ends the input).
class VectorSource : public Stream {
 public:
  explicit VectorSource(std::vector<uint8_t> bytes, size_t maxRead = SIZE_MAX)
      : bytes_(std::move(bytes)), maxRead_(maxRead) {}
  size_t read(void* buffer, size_t n) override {
    size_t got = std::min({n, bytes_.size() - position_, maxRead_});
    if (got > 0) std::memcpy(buffer, bytes_.data() + position_, got);
    position_ += got;
    requests.push_back(n);
    return got;
  }
  std::vector<size_t> requests;
  size_t write(const void*, size_t) override { return 0; }
  bool seek(int64_t offset, Origin origin) override {
    if (origin != Origin::begin || offset < 0) return false;
    position_ = std::min(static_cast<size_t>(offset), bytes_.size());
    return true;
  }
  int64_t tell() override { return static_cast<int64_t>(position_); }
  bool failed() const override { return false; }
  bool close() override { return true; }

 private:
  std::vector<uint8_t> bytes_;
  size_t maxRead_;
  size_t position_ = 0;
};

// Collects what is written and counts the write calls.
class VectorSink : public Stream {
 public:
  size_t read(void*, size_t) override { return 0; }
  size_t write(const void* buffer, size_t n) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + n);
    ++writes;
    return n;
  }
  bool seek(int64_t, Origin) override { return false; }
  int64_t tell() override { return static_cast<int64_t>(bytes.size()); }
  bool failed() const override { return false; }
  bool close() override { return true; }

  std::vector<uint8_t> bytes;
  size_t writes = 0;
};

class RecordingConsole : public Console {
 public:
  void out(std::string_view text) override { outText += text; }
  void err(std::string_view text) override { errText += text; }
  bool readLine(std::string&) override { return false; }
  std::string outText;
  std::string errText;
};

// What one compression leaves behind.
struct Packed {
  std::vector<uint8_t> bytes;
  MemberTally tally;
  std::string errText;
  bool operator==(const Packed& other) const {
    return bytes == other.bytes && tally.packedSize == other.tally.packedSize &&
           tally.unpackedSize == other.tally.unpackedSize &&
           tally.runningCrc == other.tally.runningCrc &&
           tally.incompressible == other.tally.incompressible && errText == other.errText;
  }
};

// One member through `encoder`, with what its source and sink saw.
struct Outcome {
  Packed packed;
  std::vector<size_t> readRequests;
  size_t writeCalls = 0;
};

inline Outcome compressWith(Lh5Encoder& encoder, const std::vector<uint8_t>& input,
                            size_t maxRead = SIZE_MAX) {
  VectorSource source(input, maxRead);
  VectorSink sink;
  RecordingConsole console;
  Outcome run;
  EXPECT_TRUE(encoder.compressMember(source, sink, run.packed.tally, console).ok());
  run.packed.bytes = std::move(sink.bytes);
  run.packed.errText = console.errText;
  run.readRequests = std::move(source.requests);
  run.writeCalls = sink.writes;
  return run;
}

// Builds an expected bit stream field by field, most significant bit first, and pads the
// last byte with zeros.
class BitPacker {
 public:
  BitPacker& put(unsigned width, uint32_t value) {
    for (unsigned i = width; i-- > 0;) bits_.push_back((value >> i) & 1);
    return *this;
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out((bits_.size() + 7) / 8);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// Decodes one member's packed bytes with the given decoder; the fatal message, if any, is
// put in `fatal`.
template <class Decoder>
std::vector<uint8_t> decodeMember(const std::vector<uint8_t>& packed, size_t unpacked,
                                  std::string& fatal) {
  auto decoder = std::make_unique<Decoder>();
  MemoryStream stream(packed);
  MemberTally tally;
  tally.packedSize = static_cast<uint32_t>(packed.size());
  std::vector<uint8_t> window(kWindowSize);
  std::vector<uint8_t> out;
  decoder->start(stream, tally, window.data());
  for (size_t done = 0; done < unpacked;) {
    const size_t k = std::min(unpacked - done, kWindowSize);
    Status status = decoder->decodeChunk(k);
    if (!status.ok()) {
      fatal = status.message();
      return out;
    }
    out.insert(out.end(), window.begin(), window.begin() + static_cast<std::ptrdiff_t>(k));
    done += k;
  }
  return out;
}

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, unsigned alphabet = 256) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() % alphabet);
  return v;
}

// Text-like data: words from a small vocabulary with skewed frequencies, so that matches of
// every length and distance occur.
inline std::vector<uint8_t> wordyBytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the ",  "of ",   "and ",  "a ",     "to ",    "in ",   "is ",   "you ",  "that ",
      "it ",   "he ",   "was ",  "for ",   "on ",    "are ",  "as ",   "with ", "his ",
      "they ", "I ",    "at ",   "be ",    "this ",  "have ", "from ", "or ",   "one ",
      "had ",  "by ",   "word ", "but ",   "not ",   "what ", "all ",  "were ", "we ",
      "when ", "your ", "can ",  "said ",  "there ", "use ",  "an ",   "each ", "which ",
      "she ",  "do ",   "how ",  "their ", "if ",    ".\n",   ", "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  v.reserve(n + 16);
  while (v.size() < n) {
    auto k = static_cast<unsigned>(rng() % 52);
    k = (k * k) / 52;  // favour the first words
    for (const char* p = kWords[k]; *p; ++p) v.push_back(static_cast<uint8_t>(*p));
    if (rng() % 97 == 0) v.push_back(static_cast<uint8_t>(rng()));
  }
  v.resize(n);
  return v;
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The shared corpus: beside the source tree unless LHPACK_CORPUS names another folder.
inline std::filesystem::path corpusDir() {
  const char* env = std::getenv("LHPACK_CORPUS");
  return env != nullptr ? env : LHPACK_CORPUS_DIR;
}

// The sample files of a corpus folder, in name order; none when the folder is absent.
inline std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name == "SHA256SUMS" || name.ends_with(".md")) continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace lh::testing

#include "fuzz_entries.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/archive.h"
#include "codec/memory_stream.h"

namespace lh::fuzz {

namespace {

// Output beyond this fails as a full disk would, so a header claiming gigabytes ends soon.
constexpr size_t kOutputLimit = 1 << 20;

class LimitedSink : public MemoryStream {
 public:
  size_t write(const void* buffer, size_t n) override {
    if (bytes_.size() + n > kOutputLimit) {
      failed_ = true;
      return 0;
    }
    return MemoryStream::write(buffer, n);
  }
};

class MemoryFiles : public FileServices {
 public:
  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override {
    if (mode == Mode::read || path.size() % 7 == 3) return nullptr;  // some are uncreatable
    return std::make_unique<LimitedSink>();
  }
  bool getStamp(const std::string&, DosStamp&) override { return false; }
  bool setStamp(const std::string&, DosStamp) override { return true; }
};

class QuietConsole : public Console {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
  bool readLine(std::string& line) override {
    // One renamed attempt, then an empty answer.
    if (answered_++ > 0) return false;
    line = "RENAMED.TXT";
    return true;
  }

 private:
  int answered_ = 0;
};

class CountingObserver : public ExtractObserver {
 public:
  void outputOpened(std::string_view, std::string_view) override {}
  bool chunkWritten(size_t bytes) override {
    total_ += bytes;
    return total_ < kOutputLimit * 4;
  }

 private:
  size_t total_ = 0;
};

void runArchive(const uint8_t* data, size_t size, bool asSetup, bool toFile) {
  MemoryFiles files;
  QuietConsole console;
  auto context = std::make_unique<ArchiveContext>(files, console);
  SpanStream archive(std::span<const uint8_t>(data, size));
  LimitedSink standardOutput;
  CountingObserver observer;
  context->archive = &archive;
  context->standardOutput = &standardOutput;
  context->outputDir = "OUT";
  if (asSetup) {
    context->observer = &observer;
    (void)extractAllMembers(*context);
    return;
  }
  for (int members = 0; members < 1000; ++members) {
    bool present = false;
    if (!readHeader(archive, context->header, context->tally, present).ok() || !present) return;
    if (!extractMember(*context, toFile).ok()) return;
  }
}

struct Outcome {
  std::vector<uint8_t> output;
  std::string fatal;
  int64_t position = 0;
  uint32_t packedLeft = 0;
};

template <class Decoder>
Outcome decode(const uint8_t* packed, size_t available, uint32_t packedSize, size_t unpacked) {
  auto decoder = std::make_unique<Decoder>();
  SpanStream stream(std::span<const uint8_t>(packed, available));
  MemberTally tally;
  tally.packedSize = packedSize;
  std::vector<uint8_t> window(kWindowSize, 0x3C);
  Outcome outcome;
  decoder->start(stream, tally, window.data());
  for (size_t done = 0; done < unpacked;) {
    size_t k = std::min(unpacked - done, kWindowSize);
    Status status = decoder->decodeChunk(k);
    if (!status.ok()) {
      outcome.fatal = status.message();
      return outcome;
    }
    outcome.output.insert(outcome.output.end(), window.begin(),
                          window.begin() + static_cast<long>(k));
    done += k;
  }
  Status status = decoder->finish();
  if (!status.ok()) outcome.fatal = status.message();
  outcome.position = stream.tell();
  outcome.packedLeft = tally.packedSize;
  return outcome;
}

}  // namespace

int fuzzArchive(const uint8_t* data, size_t size) {
  runArchive(data, size, true, true);
  runArchive(data, size, false, true);
  runArchive(data, size, false, false);
  return 0;
}

int fuzzDecoder(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t unpacked = (data[0] | data[1] << 8 | data[2] << 16) & 0x3FFFF;
  size_t available = size - 4;
  // The member may claim fewer bytes than follow, or more than the archive holds.
  uint32_t packedSize = static_cast<uint32_t>(available * data[3] / 200);
  auto fast = decode<Lh5Decoder>(data + 4, available, packedSize, unpacked);
  auto reference = decode<ReferenceLh5Decoder>(data + 4, available, packedSize, unpacked);
  if (fast.output != reference.output || fast.fatal != reference.fatal ||
      fast.position != reference.position || fast.packedLeft != reference.packedLeft)
    std::abort();
  return 0;
}

}  // namespace lh::fuzz

/*
 * Checks the codec in two ways, with all output kept in memory. The archive entry lists the
 * headers, then extracts the same bytes through the setup loop, to files and to standard output,
 * and stops at the first verdict that is not empty. A member extracted without a CRC error is
 * measured against the length and CRC its header gave. The decoder entry drives two decoders over
 * the same packed bytes and compares their output, error text, stream position and remaining
 * packed count.
 */
#include "fuzz_entries.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "codec/archive.h"
#include "codec/memory_stream.h"
#include "tests/reference/reference_decoder.h"

namespace lh::fuzz {

namespace {

// Output beyond this fails as a full disk would, so a header claiming gigabytes ends soon.
constexpr size_t kOutputLimit = 1 << 20;
// Listing and extraction share this bound. If extraction went further, its member 1001 would look
// like one the listing had missed.
constexpr int kMaxMembers = 1000;

class LimitedSink : public MemoryStream {
 public:
  LimitedSink() = default;
  explicit LimitedSink(std::vector<uint8_t>* record) : record_(record) {}
  // The bytes reach the record only when the sink is destroyed; until then the entry in the list
  // of outputs is empty. A sink without a record keeps its bytes for reading in place.
  ~LimitedSink() override {
    if (record_ != nullptr) *record_ = std::move(bytes_);
  }
  size_t write(const void* buffer, size_t n) override {
    // A write that would pass the limit stores nothing at all: with 1,048,570 bytes held, 10 more
    // are refused whole.
    if (bytes_.size() + n > kOutputLimit) {
      failed_ = true;
      return 0;
    }
    return MemoryStream::write(buffer, n);
  }

 private:
  std::vector<uint8_t>* record_ = nullptr;
};

// Every output file opened, in order, with the bytes it held when it was closed.
class MemoryFiles : public FileServices {
 public:
  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override {
    // A refused path, such as one of ten characters, returns before an entry is added, so the
    // number of entries tells whether an output was really opened.
    if (mode == Mode::read || path.size() % 7 == 3) return nullptr;  // some are uncreatable
    written.emplace_back();
    return std::make_unique<LimitedSink>(&written.back());
  }
  bool getStamp(const std::string&, DosStamp&) override { return false; }
  bool setStamp(const std::string&, DosStamp) override { return true; }

  // Open sinks point at their entries, and a deque keeps those addresses valid as it grows at the
  // end; a vector could move them.
  std::deque<std::vector<uint8_t>> written;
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

// A member as its header describes it; `end` is where its packed data ends.
struct Member {
  std::string name;
  uint32_t unpackedSize = 0;
  uint16_t crc = 0;
  bool knownMethod = false;
  int64_t end = 0;
};

// Copies what is needed out of the header, which the next member overwrites. Call it right after
// the header is read, while the tally holds the full packed size: data starting at 40 with 100
// packed bytes ends at 140.
Member describe(const ArchiveHeader& header, const MemberTally& tally, int64_t dataStart) {
  const char m = static_cast<char>(header.body[3]);
  return {header.name(), header.bodyNumber(9, 4), header.dataCrc,
          (m == '0' || m == '4' || m == '5') && std::memcmp(header.body.data(), "-lh", 3) == 0 &&
              header.body[4] == '-',
          dataStart + static_cast<int64_t>(tally.packedSize)};
}

// What listing the archive finds: every header, each member's data skipped.
struct Listing {
  std::vector<Member> members;
  bool endMark = false;
};

Listing list(const uint8_t* data, size_t size) {
  SpanStream archive(std::span<const uint8_t>(data, size));
  ArchiveHeader header;
  MemberTally tally;
  Listing listing;
  for (int i = 0; i < kMaxMembers; ++i) {
    bool present = false;
    // A header that fails to read and the member bound both leave the end mark unset; only a clean
    // end sets it.
    if (!readHeader(archive, header, tally, present).ok()) break;
    if (!present) {
      listing.endMark = true;
      break;
    }
    listing.members.push_back(describe(header, tally, archive.tell()));
    skipMember(archive, tally);
  }
  return listing;
}

fuzzing::Verdict checkOutput(const Member& member, const std::vector<uint8_t>& bytes) {
  if (bytes.size() != member.unpackedSize)
    return "a member extracted without a CRC error has another length than its header";
  if (crc16Update(0, bytes.data(), bytes.size()) != member.crc)
    return "a member extracted without a CRC error has another CRC than its header";
  return {};
}

// The setup program's loop; each member's output is checked once the next one opens or the
// run ends cleanly.
class CheckingObserver : public ExtractObserver {
 public:
  CheckingObserver(const ArchiveContext& context, const MemoryFiles& files)
      : context_(context), files_(files) {}

  void outputOpened(std::string_view, std::string_view) override {
    // The previous member must be judged before the fields below are overwritten with the new
    // one's.
    settle();
    pending_ = true;
    // The data start is given as 0 because the observer never uses the member's end.
    member_ = describe(context_.header, context_.tally, 0);
    crcErrors_ = context_.crcErrors;
    // The newest entry. Were the list empty, this would wrap to a huge index, which the bounds
    // test in settle() turns away.
    output_ = files_.written.size() - 1;
  }
  bool chunkWritten(size_t bytes) override {
    total_ += bytes;
    // The sum runs over all members and stops at 4 MiB, which bounds an archive of many members
    // that each stay under the limit for one file.
    return total_ < kOutputLimit * 4;
  }
  // The last member is whole only when the run ended without a fatal condition.
  void settle() {
    // Judges a member only if its method is known and the CRC error count has not risen since it
    // opened. The first broken verdict is kept.
    if (pending_ && verdict.empty() && member_.knownMethod && context_.crcErrors == crcErrors_ &&
        output_ < files_.written.size())
      verdict = checkOutput(member_, files_.written[output_]);
    pending_ = false;
  }

  fuzzing::Verdict verdict;

 private:
  const ArchiveContext& context_;
  const MemoryFiles& files_;
  bool pending_ = false;
  Member member_;
  uint32_t crcErrors_ = 0;
  size_t output_ = 0;
  size_t total_ = 0;
};

fuzzing::Verdict runSetup(const uint8_t* data, size_t size) {
  MemoryFiles files;
  QuietConsole console;
  auto context = std::make_unique<ArchiveContext>(files, console);
  SpanStream archive(std::span<const uint8_t>(data, size));
  CheckingObserver observer(*context, files);
  context->archive = &archive;
  context->outputDir = "OUT";
  context->observer = &observer;
  if (extractAllMembers(*context).ok()) observer.settle();
  return observer.verdict;
}

// lhpack's x (toFile) or p, one member at a time, against the listing: while the archive
// position agrees with it, extraction meets the same members and the same end.
fuzzing::Verdict runLhpack(const uint8_t* data, size_t size, const Listing& listing, bool toFile) {
  MemoryFiles files;
  QuietConsole console;
  auto context = std::make_unique<ArchiveContext>(files, console);
  SpanStream archive(std::span<const uint8_t>(data, size));
  LimitedSink standardOutput;
  context->archive = &archive;
  context->standardOutput = &standardOutput;
  context->outputDir = "OUT";
  bool inStep = true;
  for (size_t i = 0; i < static_cast<size_t>(kMaxMembers); ++i) {
    bool present = false;
    const bool read = readHeader(archive, context->header, context->tally, present).ok();
    const bool listed = i < listing.members.size();
    if (!read || !present) {
      // A failed read must match a listing without an end mark, and a clean end one with it. After
      // two listed members and an end mark, extraction must also find the end at index 2.
      if (inStep && (listed || listing.endMark != read))
        return "extraction and listing end at different members";
      return {};
    }
    const Member member = describe(context->header, context->tally, archive.tell());
    if (inStep &&
        (!listed || listing.members[i].name != member.name || listing.members[i].end != member.end))
      return "extraction meets a member the listing does not show";

    // Counts taken before the extraction; comparing them afterwards tells whether this member was
    // written, refused, of unknown method or damaged.
    const uint32_t crcErrors = context->crcErrors, unknown = context->unknownMethods,
                   refused = context->refusedNames;
    const size_t opened = files.written.size(), printed = standardOutput.bytes().size();
    // A fatal condition, such as output past the limit, ends the run without a verdict.
    if (!extractMember(*context, toFile).ok()) return {};
    const bool wrote = !toFile || files.written.size() > opened;
    if (!wrote || context->refusedNames != refused || context->unknownMethods != unknown) {
      if (archive.tell() != member.end) return "a skipped member left the archive off its end";
      continue;
    }
    if (context->crcErrors == crcErrors) {
      // Standard output gathers all members, so this one's bytes start where the output stood
      // before: 300 bytes before and 500 after make it the last 200.
      const std::vector<uint8_t> output =
          toFile ? files.written.back()
                 : std::vector<uint8_t>(
                       standardOutput.bytes().begin() + static_cast<std::ptrdiff_t>(printed),
                       standardOutput.bytes().end());
      if (fuzzing::Verdict verdict = checkOutput(member, output); !verdict.empty()) return verdict;
    }
    // Damaged or odd packed data may leave the archive elsewhere; the listing then no longer
    // describes what extraction reads next.
    inStep = inStep && archive.tell() == member.end;
  }
  return {};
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
  // A fixed fill gives matches that reach back before the first output byte the same contents in
  // both decoders.
  std::vector<uint8_t> window(kWindowSize, 0x3C);
  Outcome outcome;
  decoder->start(stream, tally, window.data());
  for (size_t done = 0; done < unpacked;) {
    // Each chunk is read from the window's start and so never exceeds the window: two windows and
    // 5 bytes take three chunks, the last of 5.
    size_t k = std::min(unpacked - done, kWindowSize);
    Status status = decoder->decodeChunk(k);
    if (!status.ok()) {
      outcome.fatal = status.message();
      // Position and packed count stay 0 here, so after a failed chunk the decoders are compared
      // by output and message alone.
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

fuzzing::Verdict fuzzArchive(const uint8_t* data, size_t size) {
  const Listing listing = list(data, size);
  fuzzing::Verdict verdict = runSetup(data, size);
  if (verdict.empty()) verdict = runLhpack(data, size, listing, true);
  if (verdict.empty()) verdict = runLhpack(data, size, listing, false);
  return verdict;
}

fuzzing::Verdict fuzzDecoder(const uint8_t* data, size_t size) {
  if (size < 4) return {};
  // The mask keeps 18 bits: bytes 00 00 05 make 0x50000, cut to 0x10000, or 65,536.
  size_t unpacked = (data[0] | data[1] << 8 | data[2] << 16) & 0x3FFFF;
  // With 100 bytes available, a byte 3 of 100 claims 50 packed bytes, 200 claims all 100 and 255
  // claims 127.
  size_t available = size - 4;
  // The member may claim fewer bytes than follow, or more than the archive holds.
  uint32_t packedSize = static_cast<uint32_t>(available * data[3] / 200);
  auto fast = decode<Lh5Decoder>(data + 4, available, packedSize, unpacked);
  auto reference = decode<ReferenceLh5Decoder>(data + 4, available, packedSize, unpacked);
  if (fast.output != reference.output || fast.fatal != reference.fatal ||
      fast.position != reference.position || fast.packedLeft != reference.packedLeft)
    return "the two decoders disagree";
  return {};
}

}  // namespace lh::fuzz

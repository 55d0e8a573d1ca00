#include "driver_entry.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archiver/driver.h"
#include "codec/archive.h"
#include "codec/encoder.h"
#include "codec/memory_stream.h"

namespace lh::fuzz {

namespace {

constexpr char kArchive[] = "ARC.LZH";
// Output beyond this fails as a full disk would, so a header claiming gigabytes ends soon.
constexpr size_t kOutputLimit = 1 << 20;
constexpr size_t kLargestSource = 3000;

using Bytes = std::vector<uint8_t>;

// A written file: lands in its folder when closed, fails past the output limit.
class FileSink : public MemoryStream {
 public:
  FileSink(std::map<std::string, Bytes>& folder, std::string path)
      : folder_(folder), path_(std::move(path)) {}
  size_t write(const void* buffer, size_t n) override {
    if (position_ + n > kOutputLimit) {
      failed_ = true;
      return 0;
    }
    return MemoryStream::write(buffer, n);
  }
  bool close() override {
    if (!closed_) folder_[path_] = bytes_;
    closed_ = true;
    return !failed_;
  }

 private:
  bool closed_ = false;
  std::map<std::string, Bytes>& folder_;
  std::string path_;
};

class MemoryArchiverFiles : public archiver::ArchiverFiles {
 public:
  MemoryArchiverFiles(std::span<const uint8_t> archive, bool present) {
    if (present) folder[kArchive] = Bytes(archive.begin(), archive.end());
    // Sources for a and r: pieces of the archive's bytes, so that some compress.
    source_ = Bytes(archive.begin(), archive.begin() + std::min(archive.size(), kLargestSource));
  }

  std::map<std::string, Bytes> folder;
  bool replaced = false;

  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override {
    if (mode == Mode::read) {
      auto it = folder.find(path);
      if (it != folder.end()) return std::make_unique<MemoryStream>(it->second);
      if (path.size() % 2 != 0) return nullptr;
      size_t length = source_.empty() ? 0 : (path.size() * 977) % (source_.size() + 1);
      return std::make_unique<MemoryStream>(Bytes(source_.begin(), source_.begin() + length));
    }
    if (path.size() % 7 == 3) return nullptr;  // some outputs cannot be created
    return std::make_unique<FileSink>(outputs_, path);
  }
  bool getStamp(const std::string& path, DosStamp& stamp) override {
    stamp = DosStamp{static_cast<uint16_t>(path.size() * 33), 0x6000};
    return path.size() % 3 == 0;
  }
  bool setStamp(const std::string&, DosStamp) override { return true; }

  Opened openArchive(const std::string& path, bool, std::unique_ptr<Stream>& stream) override {
    auto it = folder.find(path);
    if (it == folder.end()) return Opened::missing;
    stream = std::make_unique<MemoryStream>(it->second);
    return Opened::yes;
  }
  bool createTemporary(Temporary& temporary) override {
    temporary.path = ".ARC.LZH.lhpack-000000";
    temporary.stream = std::make_unique<FileSink>(folder, temporary.path);
    return true;
  }
  Replaced replaceArchive(const std::string& temporaryPath) override {
    auto node = folder.extract(temporaryPath);
    if (node.empty()) return Replaced::failed;
    folder[kArchive] = std::move(node.mapped());
    replaced = true;
    return Replaced::yes;
  }
  bool removeFile(const std::string& path) override { return folder.erase(path) == 1; }

 private:
  Bytes source_;
  std::map<std::string, Bytes> outputs_;  // extracted files, apart from the archive's folder
};

// Answers the "New filename: " prompts with the names of the command line, in turn, then
// with the end of input.
class AnsweringConsole : public Console {
 public:
  explicit AnsweringConsole(const std::vector<std::string>& answers) : answers_(answers) {}
  std::string lastErr;  // a fatal condition is the last report, led by a line feed
  void out(std::string_view) override {}
  void err(std::string_view text) override { lastErr = text; }
  bool readLine(std::string& line) override {
    if (next_ >= answers_.size()) return false;
    line = answers_[next_++];
    return true;
  }

 private:
  const std::vector<std::string>& answers_;
  size_t next_ = 2;  // past the command and the archive
};

// Every header of a rewritten archive reads, and the packed data ends at the end mark.
bool readsBack(const Bytes& archive) {
  SpanStream in{std::span<const uint8_t>(archive)};
  ArchiveHeader header;
  MemberTally tally;
  for (;;) {
    bool present = false;
    if (!readHeader(in, header, tally, present).ok()) return false;
    if (!present) return in.tell() == static_cast<int64_t>(archive.size());
    skipMember(in, tally);
  }
}

}  // namespace

int fuzzDriver(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::vector<std::string> args;
  char command = "axrdpl"[data[0] % 6];
  if (data[0] & 0x40) command = static_cast<char>(command - 'a' + 'A');
  args.emplace_back(1, command);
  args.emplace_back(kArchive);
  const size_t names = data[1] & 7;
  if (names > 0 || (data[1] & 8) == 0) args.emplace_back("OUT");
  size_t at = 2;
  for (size_t i = 0; i < names && at < size; ++i) {
    const size_t claimed = data[at++];
    const size_t length = std::min(claimed, size - at);
    args.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  const std::span<const uint8_t> archive(data + at, size - at);

  MemoryArchiverFiles files(archive, (data[1] & 16) == 0);
  const Bytes before = files.folder.count(kArchive) ? files.folder[kArchive] : Bytes{};
  AnsweringConsole console(args);
  MemoryStream standardOutput;
  static auto encoder = std::make_unique<Lh5Encoder>();
  archiver::runLhpack(args, files, console, standardOutput, *encoder);

  const bool fatal = console.lastErr.starts_with("\n");
  if (files.folder.count(".ARC.LZH.lhpack-000000") != 0) std::abort();  // temporary left
  if (fatal && files.replaced) std::abort();
  if (files.replaced && !readsBack(files.folder[kArchive])) std::abort();
  if (!files.replaced && files.folder.count(kArchive) != 0 && files.folder[kArchive] != before)
    std::abort();
  return 0;
}

}  // namespace lh::fuzz

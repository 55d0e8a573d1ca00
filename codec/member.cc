// Extraction, storing and the helpers the member operations share.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "codec/archive.h"
#include "codec/memory_stream.h"
#include "codec/text.h"
#include "codec/worker_threads.h"

namespace lh {

uint16_t perMille(uint32_t a, uint32_t b) {
  for (int i = 0; i < 3; ++i) {
    if (a <= 429496729u)
      a *= 10;
    else
      b /= 10;
  }
  if (uint64_t{a} + b / 2 > UINT32_MAX) {
    a /= 2;
    b /= 2;
  }
  if (b == 0) return 0;
  return static_cast<uint16_t>((a + b / 2) / b);
}

bool isSafeMemberName(std::string_view name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::unique_ptr<Stream> FileServices::createOutput(const std::string& directory,
                                                   const std::string& name, Refusal& refusal) {
  refusal = Refusal::none;
  return open(joinOutputPath(directory, name), Mode::writeTruncate);
}

bool FileServices::finishOutput(std::unique_ptr<Stream> file, const std::string& path,
                                DosStamp stamp, bool whole) {
  (void)whole;
  // Through the open file where the services can: its name may lead elsewhere by now.
  const bool stamped = file->setStamp(stamp);
  const bool closed = file->close();
  file.reset();
  if (closed && !stamped) setStamp(path, stamp);
  return closed;
}

void FileServices::openInput(const std::string& path, bool confined, Input& input,
                             InputRefusal& refusal) {
  (void)confined;
  refusal = InputRefusal::none;
  input = Input{};
  Facts facts;
  const bool described = describe(path, facts);
  if (described && facts.isDirectory) {
    refusal = InputRefusal::directory;
    return;
  }
  input.stream = open(path, Mode::read);
  if (!input.stream) return;
  input.sized = described;
  input.size = facts.size;
  input.stamped = getStamp(path, input.stamp);
}

std::string joinOutputPath(std::string_view outputDir, std::string_view name) {
  if (outputDir.empty()) return std::string(name);
  std::string path;
  path.reserve(outputDir.size() + 1 + name.size());
  path.append(outputDir).append("\\").append(name);
  return path;
}

Status storeMember(ArchiveContext& context, Stream& source, Stream& output) {
  MemberTally& tally = context.tally;
  tally.unpackedSize = 0;
  tally.runningCrc = 0;
  for (;;) {
    size_t n = source.read(context.buffer.data(), kTransferSize);
    if (n == 0) break;
    if (!writeCounted(context.buffer.data(), n, output, tally))
      return fatalStatus(fatal::kUnableToWrite);
    // A stream that holds its failures for the close still ends the copy at the first.
    if (output.failed()) return fatalStatus(fatal::kCantWrite);
    tally.unpackedSize += static_cast<uint32_t>(n);
  }
  tally.packedSize = tally.unpackedSize;
  return {};
}

namespace {

// Passes the extended headers that sit between the header and the packed data.
Status passExtendedHeaders(ArchiveContext& context) {
  uint32_t size = context.header.extendedSize;
  while (size != 0) {
    context.console.err(formatText("There's an extended header of size %u.\n", size));
    // A header must hold its own 2-byte link and fit inside the member.
    if (size < 2 || size > context.tally.packedSize) return fatalStatus(fatal::kCantRead);
    context.tally.packedSize -= size;
    if (!context.archive->seek(size - 2, Stream::Origin::current))
      return fatalStatus(fatal::kCantRead);
    uint8_t link[2];
    if (context.archive->read(link, 2) != 2) return fatalStatus(fatal::kCantRead);
    size = link[0] + 256u * link[1];
  }
  return {};
}

Status writeChunk(ArchiveContext& context, Stream& out, const uint8_t* chunk, size_t n) {
  if (!writeCounted(chunk, n, out, context.tally)) return fatalStatus(fatal::kUnableToWrite);
  if (context.observer != nullptr && !context.observer->chunkWritten(n))
    context.stopRequested = true;
  return {};
}

// Writes a member's bytes on a thread of its own while the caller decodes the next ones:
// blocks of 256 KiB go out in order, each folded into the CRC once written, the same bytes
// and the same CRC as chunk by chunk. A failed write stops the writing; the caller learns of
// it at its next append or at drain.
class OverlappedWriter {
 public:
  static constexpr size_t kBlockSize = 256 * 1024;

  explicit OverlappedWriter(Stream& out) : out_(out) {}
  ~OverlappedWriter() { drain(); }
  OverlappedWriter(const OverlappedWriter&) = delete;
  OverlappedWriter& operator=(const OverlappedWriter&) = delete;

  // False when no thread can be had: the caller then writes in place. With `workers` the
  // writing takes one of theirs rather than a thread of its own.
  bool start(WorkerThreads* workers) {
    if (workers != nullptr && workers->size() > 0) {
      workers_ = workers;
      workers->runFirst(&task_);
      return true;
    }
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Queues a copy of n bytes; false once a write has failed.
  bool append(const uint8_t* data, size_t n) {
    while (n > 0) {
      Block& block = blocks_[filling_];
      const size_t part = std::min(n, kBlockSize - block.size);
      std::memcpy(block.bytes.get() + block.size, data, part);
      block.size += part;
      data += part;
      n -= part;
      if (block.size == kBlockSize && !handOver()) return false;
    }
    return true;
  }

  // Writes what is queued and ends the thread; true when every write succeeded, with the
  // CRC of the bytes folded into `crc`.
  bool drain(uint16_t* crc = nullptr) {
    if (thread_.joinable() || workers_ != nullptr) {
      if (blocks_[filling_].size > 0) handOver();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
      }
      ready_.notify_one();
      if (thread_.joinable()) {
        thread_.join();
      } else {
        std::unique_lock<std::mutex> lock(mutex_);
        free_.wait(lock, [this] { return ended_; });
        workers_ = nullptr;
      }
    }
    if (crc != nullptr) *crc = crc_;
    return !failed_;
  }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[kBlockSize]};
    size_t size = 0;
    bool queued = false;
  };
  static constexpr size_t kBlocks = 3;
  struct OnWorker : WorkerThreads::Task {
    explicit OnWorker(OverlappedWriter& owner) : writer(owner) {}
    void run(unsigned) override {
      writer.run();
      std::lock_guard<std::mutex> lock(writer.mutex_);
      writer.ended_ = true;
      writer.free_.notify_all();
    }
    OverlappedWriter& writer;
  };

  // Queues the block being filled and waits for the next one to be free.
  bool handOver() {
    std::unique_lock<std::mutex> lock(mutex_);
    blocks_[filling_].queued = true;
    ready_.notify_one();
    filling_ = (filling_ + 1) % kBlocks;
    free_.wait(lock, [this] { return !blocks_[filling_].queued || failed_; });
    return !failed_;
  }

  void run() {
    size_t next = 0;
    uint16_t crc = crc_;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return blocks_[next].queued || ending_; });
      if (!blocks_[next].queued) break;  // ending, everything written
      lock.unlock();
      Block& block = blocks_[next];
      const bool written = out_.write(block.bytes.get(), block.size) == block.size;
      if (written) crc = crc16Update(crc, block.bytes.get(), block.size);
      lock.lock();
      block.size = 0;
      block.queued = false;
      crc_ = crc;
      if (!written) failed_ = true;
      free_.notify_one();
      if (failed_) break;
      next = (next + 1) % kBlocks;
    }
  }

  Stream& out_;
  Block blocks_[kBlocks];
  size_t filling_ = 0;  // the block the caller fills
  std::thread thread_;
  WorkerThreads* workers_ = nullptr;
  OnWorker task_{*this};
  bool ended_ = false;  // the run on a worker has returned
  std::mutex mutex_;
  std::condition_variable ready_;  // a block was queued, or the end
  std::condition_variable free_;   // a block was written
  bool ending_ = false;
  bool failed_ = false;
  uint16_t crc_ = 0;
};

// Unpacks a member of at least two blocks through an OverlappedWriter. The outcome is the
// in-place loop's: a decoding failure after a failed write reports the write, as the
// in-place loop never reaches that chunk, and the read-ahead is settled only once every
// write is known to have succeeded.
Status unpackOverlapped(ArchiveContext& context, OverlappedWriter& writer) {
  MemberTally& tally = context.tally;
  Status status;
  while (tally.unpackedSize > 0) {
    const size_t k = std::min<size_t>(tally.unpackedSize, kTransferSize);
    const uint8_t* chunk = nullptr;
    status = context.decoder.decodeView(k, chunk);
    if (!status.ok()) break;
    if (!writer.append(chunk, k)) break;
    tally.unpackedSize -= static_cast<uint32_t>(k);
  }
  uint16_t crc = 0;
  if (!writer.drain(&crc)) return fatalStatus(fatal::kUnableToWrite);
  LH_TRY(status);
  tally.runningCrc = crc;
  return context.decoder.finish();
}

// Step 5 of extraction: produces the member's bytes through `out`.
Status unpackInto(ArchiveContext& context, Stream& out, char method, bool mayOverlap) {
  MemberTally& tally = context.tally;
  if (method != '0') {
    // A member starts from a zeroed window, whatever came before it: matches that reach before
    // its first byte (only a damaged or crafted stream has them) then give the same bytes
    // however members are spread over threads.
    std::memset(context.buffer.data(), 0, kWindowSize);
    context.decoder.start(*context.archive, tally, context.buffer.data());
  }
  if (method != '0' && mayOverlap && tally.unpackedSize >= 2 * OverlappedWriter::kBlockSize) {
    OverlappedWriter writer(out);
    if (writer.start(context.workers)) return unpackOverlapped(context, writer);
  }
  while (tally.unpackedSize > 0) {
    size_t k = std::min<size_t>(tally.unpackedSize, kTransferSize);
    const uint8_t* chunk = context.buffer.data();
    if (method == '0') {
      if (context.archive->read(context.buffer.data(), k) != k)
        return fatalStatus(fatal::kCantRead);
    } else {
      LH_TRY(context.decoder.decodeView(k, chunk));
    }
    LH_TRY(writeChunk(context, out, chunk, k));
    tally.unpackedSize -= static_cast<uint32_t>(k);
  }
  if (method != '0') LH_TRY(context.decoder.finish());
  return {};
}

std::string shown(ArchiveContext& context, const std::string& name) {
  return context.console.shownName(name, true);
}

void refuse(ArchiveContext& context, const std::string& name, const char* reason) {
  context.console.err(formatText("Skipping %s: %s\n", shown(context, name).c_str(), reason));
  ++context.refusedNames;
  skipMember(*context.archive, context.tally);
}

bool refuseUnsafeName(ArchiveContext& context, const std::string& name) {
  if (isSafeMemberName(name)) return false;
  refuse(context, name, "the name leads outside the output directory");
  return true;
}

// A folder that cannot be made is named once, with its first member; the others in it are
// skipped (and counted) without another line.
void refuseFolderNotMade(ArchiveContext& context, const std::string& name) {
  std::string folder;
  std::string reason;
  bool reported = false;
  context.files.folderFailure(folder, reason, reported);
  if (!reported) {
    refuse(context, name,
           ("can't create the folder '" + shown(context, folder) + "': " + reason).c_str());
    return;
  }
  ++context.refusedNames;
  skipMember(*context.archive, context.tally);
}

// Opens outputDir\name; false when the member has been refused and skipped instead.
bool openOutput(ArchiveContext& context, const std::string& name, std::unique_ptr<Stream>& file) {
  context.path = joinOutputPath(context.outputDir, name);
  FileServices::Refusal refusal = FileServices::Refusal::none;
  file = context.files.createOutput(context.outputDir, name, refusal);
  if (refusal == FileServices::Refusal::throughLink)
    refuse(context, name, "the path passes through a symbolic link");
  else if (refusal == FileServices::Refusal::theArchive)
    refuse(context, name, "it is the archive being read");
  else if (refusal == FileServices::Refusal::folderNotMade)
    refuseFolderNotMade(context, name);
  return refusal == FileServices::Refusal::none;
}

void skipUnwritten(ArchiveContext& context) {
  ++context.unwritten;
  skipMember(*context.archive, context.tally);
}

}  // namespace

bool openMemberOutput(ArchiveContext& context, std::unique_ptr<Stream>& file) {
  ArchiveHeader& header = context.header;
  std::string name = header.name();
  if (refuseUnsafeName(context, name)) return false;
  if (!openOutput(context, name, file)) return false;
  while (!file) {
    if (context.observer != nullptr) {
      context.console.err(formatText("Can't open %s\n", shown(context, name).c_str()));
      skipUnwritten(context);
      return false;
    }
    context.console.err(formatText("Can't open %s\nNew filename: ", shown(context, name).c_str()));
    std::string line;
    if (!context.console.readLine(line)) line.clear();
    if (line.size() > kMaxNameLength) line.resize(kMaxNameLength);
    if (line.empty()) {
      skipUnwritten(context);
      return false;
    }
    if (refuseUnsafeName(context, line)) return false;
    header.setName(line);
    name = line;
    if (!openOutput(context, name, file)) return false;
  }
  if (context.observer != nullptr)
    context.observer->outputOpened(context.archivePath, context.path);
  return true;
}

Status unpackMember(ArchiveContext& context, std::unique_ptr<Stream> file) {
  ArchiveHeader& header = context.header;
  const bool toFile = file != nullptr;
  Stream* out = toFile ? file.get() : context.standardOutput;
  // Also covers an unknown method, whose (empty) output is then checked against the CRC.
  context.tally.runningCrc = 0;
  const char method = static_cast<char>(header.body[3]);
  header.body[3] = ' ';
  const bool known = (method == '0' || method == '4' || method == '5') &&
                     std::memcmp(header.body.data(), "-lh -", 5) == 0;
  if (!known) {
    context.console.err(
        formatText("Unknown method: %u\n", static_cast<unsigned>(static_cast<uint8_t>(method))));
    ++context.unknownMethods;
    skipMember(*context.archive, context.tally);
  } else {
    LH_TRY(passExtendedHeaders(context));
    // Without an observer nothing needs to see each chunk as it is written: files are
    // written while the next bytes are decoded.
    LH_TRY(unpackInto(context, *out, method,
                      toFile && context.observer == nullptr && context.writeBeside));
  }

  const bool whole = context.tally.runningCrc == header.dataCrc;
  // The close flushes the file's last bytes; losing them is a failed write.
  if (toFile && !context.files.finishOutput(std::move(file), context.path,
                                            DosStamp{header.date, header.time}, whole))
    return fatalStatus(fatal::kUnableToWrite);
  if (!whole) {
    context.console.err("CRC error\n");
    ++context.crcErrors;
  }
  return {};
}

Status extractMember(ArchiveContext& context, bool toFile) {
  std::unique_ptr<Stream> file;
  if (toFile && !openMemberOutput(context, file)) return {};
  return unpackMember(context, std::move(file));
}

Status extractAllMembers(ArchiveContext& context) {
  for (;;) {
    bool present = false;
    LH_TRY(readHeader(*context.archive, context.header, context.tally, present));
    if (!present) return {};
    if (context.outputPathLimit != 0) {
      const std::string name = context.header.name();
      if (joinOutputPath(context.outputDir, name).size() >= context.outputPathLimit) {
        context.console.err("Path too long: " + shown(context, name) + "\n");
        ++context.refusedNames;
        skipMember(*context.archive, context.tally);
        continue;
      }
    }
    LH_TRY(extractMember(context, true));
    if (context.stopRequested) return {};
  }
}

Status decodePacked(Lh5Decoder& decoder, const uint8_t* packed, size_t packedSize, uint8_t* output,
                    size_t unpackedSize) {
  SpanStream input(std::span<const uint8_t>(packed, packedSize));
  MemberTally tally;
  tally.packedSize = static_cast<uint32_t>(packedSize);
  std::array<uint8_t, kWindowSize> window{};  // a fresh, zero-filled window per member
  decoder.start(input, tally, window.data());
  for (size_t done = 0; done < unpackedSize;) {
    size_t k = std::min(unpackedSize - done, kWindowSize);
    LH_TRY(decoder.decodeChunk(k));
    std::memcpy(output + done, window.data(), k);
    done += k;
  }
  return decoder.finish();
}

}  // namespace lh

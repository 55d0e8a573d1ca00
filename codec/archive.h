// The archive codec: records and member operations shared by lhpack and the setup program.
//
// An archive is a sequence of members, each a header followed by exactly packed-size bytes
// of packed data, and ends with one 0x00 byte where the next header's size byte would be.
// Header (little-endian; n = name length, S = n + 25 = header size; body = offsets 2..S+1):
//
//   0  size S     1  checksum (sum of the body bytes, modulo 256)
//   2  method id "-lh5-" or "-lh0-"    7  packed size (4)    11  unpacked size (4)
//   15 zero (2)   17 DOS date (2)      19 DOS time (2)       21  name length n
//   22 name (n)   22+n data CRC (2)    24+n system byte 0x20 25+n extended header size (2)
//
// The reader finds the data CRC and the extended header size from the end of the header
// (body index S-5 and S-2), not from the name length.
//
// A run: build an ArchiveContext over the caller's FileServices and Console, point
// `archive` (and `output` when writing a new archive) at open streams, then for each member
// readHeader() and one of the member operations. Every operation returns a Status; a fatal
// one ends the run and its message is the caller's to show.
//
// The setup program's expansion of a whole archive (no prompt, names shown, progress after
// every chunk, stop on request) is the same loop with an ExtractObserver:
//
//   struct Progress : lh::ExtractObserver { ... };
//   lh::ArchiveContext context(driveFiles, diagnostics);
//   context.archive = archiveStream.get();
//   context.archivePath = archivePath;
//   context.outputDir = outputDir;
//   context.observer = &progress;
//   lh::Status status = lh::extractAllMembers(context);  // fatal: return nonzero
//
// With an observer, an output file that cannot be created is skipped without a prompt,
// outputOpened() is called right after each output file is opened, and chunkWritten()
// after every chunk; a false answer sets `stopRequested`, and extractAllMembers stops after
// the current member. Without one, extractMember asks the console for a new name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/decoder.h"
#include "codec/status.h"
#include "codec/stream.h"
#include "codec/tally.h"

namespace lh {

class Lh5Encoder;
class WorkerThreads;

inline constexpr size_t kTransferSize = 8192;
// S = n + 25 must fit in the size byte.
inline constexpr size_t kMaxNameLength = 230;
inline constexpr size_t kHeaderOverhead = 25;

// One member header; reused for every member of a run. Fields an operation does not set
// keep what the previous member left in the body.
struct ArchiveHeader {
  uint8_t size = 0;  // S; 0 is the end mark
  uint8_t checksum = 0;
  std::array<uint8_t, 255> body{};  // disk offsets 2 .. S+1
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t dataCrc = 0;
  // Read with the header, so that renaming the member at the prompt cannot disturb it.
  uint16_t extendedSize = 0;

  // The name: body bytes from index 20 up to the first zero byte.
  std::string name() const;
  // Stores a name of at most kMaxNameLength bytes with its length byte and terminator.
  void setName(std::string_view name);
  uint32_t bodyNumber(size_t index, size_t width) const;
  void storeBodyNumber(size_t index, size_t width, uint32_t value);
};

// Reads the next header. `present` is false at the end mark. Fatal "Header sum error" for a
// checksum mismatch, an archive that ends inside a header or before its end mark, or a
// header whose size or name length cannot be right (S < 25, n > S - 25).
Status readHeader(Stream& archive, ArchiveHeader& header, MemberTally& tally, bool& present);
// Stores date, time and data CRC into the body, computes the checksum and writes the
// header. The sizes are the caller's to store (body index 5 and 9) beforehand.
Status writeHeader(Stream& output, ArchiveHeader& header, MemberTally& tally);
// Moves past the member's packed data (tally.packedSize bytes).
void skipMember(Stream& archive, const MemberTally& tally);

// Observes a whole-archive extraction inside another program; see the top of this file.
class ExtractObserver {
 public:
  virtual ~ExtractObserver() = default;
  // Right after the output file has been opened.
  virtual void outputOpened(std::string_view archivePath, std::string_view outputPath) = 0;
  // After each chunk (at most 8192 bytes) has been written; false asks to stop after the
  // current member.
  virtual bool chunkWritten(size_t bytes) = 0;
};

// The state of one archive run. Streams are borrowed: their owners open and close them.
struct ArchiveContext {
  ArchiveContext(FileServices& fileServices, Console& consoleStreams)
      : files(fileServices), console(consoleStreams) {}

  FileServices& files;
  Console& console;
  Stream* archive = nullptr;         // the archive being read; none when a new one is made
  Stream* output = nullptr;          // the new archive
  Stream* standardOutput = nullptr;  // where extraction to standard output writes
  Lh5Encoder* encoder = nullptr;     // needed by addMember only
  ExtractObserver* observer = nullptr;
  std::string archivePath;  // shown through the observer
  std::string outputDir;    // where extraction writes; empty for the current directory
  std::string path;         // the file being extracted
  // The file addMember reads, when it is not the one the header's name gives.
  std::string sourcePath;
  // When nonzero, extractAllMembers skips a member whose joined output path has this many
  // characters or more ("Path too long: NAME", counted as a refused name).
  size_t outputPathLimit = 0;
  // False for a run of one thread: a large member is then written in place, not on a
  // thread of its own while the decoder goes on.
  bool writeBeside = true;
  // Where that thread comes from when the run has workers of its own.
  WorkerThreads* workers = nullptr;
  ArchiveHeader header;
  MemberTally tally;
  std::array<uint8_t, kTransferSize> buffer{};  // transfer buffer and decoder window
  Lh5Decoder decoder;

  // Non-fatal reports of the run, for callers that want an exit status from them.
  uint32_t crcErrors = 0;
  uint32_t unknownMethods = 0;
  uint32_t refusedNames = 0;
  uint32_t unwritten = 0;  // output file not created (and no usable new name given)
  // Set when the observer asked to stop.
  bool stopRequested = false;
};

// Writes the member unchanged to context.output, with its date and time refreshed from a
// same-named file when one can be read (only a name that isSafeMemberName accepts is looked
// up). "Can't read" / "Can't write" are fatal.
Status copyMember(ArchiveContext& context);

// Copies `source` to `output` uncompressed; sets the sizes and the CRC in context's tally.
Status storeMember(ArchiveContext& context, Stream& source, Stream& output);

// Adds the file named by context.header.name() as a new member at the output's end,
// compressed, or stored when compression does not pay. `added` is false when the file was
// not added (could not be opened, or refused: a directory, or a file of 4 GiB or more, which
// the 32-bit sizes cannot describe); that is reported on the console and the run goes on. With
// `replacing`, the old member's packed data is skipped in the archive.
Status addMember(ArchiveContext& context, bool replacing, bool& added);

// Adds the named files in order, with the messages, members and outcome (added[i]) that
// addMember gives for each; a name longer than kMaxNameLength is refused with "Can't add
// NAME: the name is longer than 230 bytes". When context.encoder is set to N threads, the
// calling one and N - 1 workers: files of up to 512 KiB are compressed on the workers into
// memory and written in order; larger ones go through context.encoder at their turn, whose
// chunks run on the same workers. `paths`, when given, are the files to read for the names
// (a name stored without the leading '/' of its path, say).
Status addMembers(ArchiveContext& context, const std::vector<std::string>& names,
                  std::vector<bool>& added, const std::vector<std::string>* paths = nullptr);

// What a and r read of a file to add: from its start to the size it had when opened, bytes
// beyond it not taken; when the size is not known, up to the largest a header can describe.
// Reads are whole (short only at the end), so the encoder never meets a gap. The stored copy
// of an incompressible member reads the file again from its start: the bytes it reads again
// must be the ones the first pass took (their CRC is compared where that pass stopped).
class MemberInput : public Stream {
 public:
  enum class Fault { none, changed, unreadable, tooLarge };
  explicit MemberInput(FileServices::Input input);
  size_t read(void* buffer, size_t n) override;
  size_t write(const void*, size_t) override { return 0; }
  bool seek(int64_t, Origin) override { return false; }
  int64_t tell() override { return static_cast<int64_t>(taken_); }
  bool failed() const override { return fault_ != Fault::none; }
  bool close() override { return stream_->close(); }
  // Back to the start for the second pass; false (and a fault) when the file cannot seek.
  bool rewind();
  Fault fault() const { return fault_; }
  const FileServices::Input& facts() const { return input_; }

 private:
  FileServices::Input input_;
  Stream* stream_;
  uint64_t limit_;
  uint64_t taken_ = 0;
  uint16_t crc_ = 0;
  bool ended_ = false;
  // The first pass's length and CRC while the second pass checks them.
  bool rereading_ = false;
  uint64_t firstTaken_ = 0;
  uint16_t firstCrc_ = 0;
  Fault fault_ = Fault::none;
};

// Opens a file to add as addMember does (`confined` for r: no symbolic links), reporting a file it
// refuses or cannot open
// ("Can't open NAME", "Can't add NAME: ..."); nullptr then.
std::unique_ptr<MemberInput> openMemberInput(ArchiveContext& context, const std::string& name,
                                             bool confined, bool report);

// A member compressed ahead of its turn: the open source, and once `wait` returns, the
// packed bytes and the tally and "17" notices of their compression.
struct PrecompressedMember {
  virtual ~PrecompressedMember() = default;
  virtual void wait() = 0;
  std::unique_ptr<MemberInput> source;
  std::vector<uint8_t> packed;
  MemberTally tally;
  std::string notices;
  Status compressed;  // of the compression, once done
  bool ahead = true;  // false: only opened ahead, compressed at its turn
};
// addMember with the compression already done (or, for nullptr, done now).
Status addMemberFrom(ArchiveContext& context, bool replacing, bool& added,
                     PrecompressedMember* precompressed);

// Unpacks the current member into outputDir\name (toFile) or onto standardOutput, sets the
// file's date and time and checks the CRC. A name that is absolute, has a drive letter or a
// ".." component is refused and the member skipped, as is an output the file services
// refuse (a path through a symbolic link, the archive itself).
Status extractMember(ArchiveContext& context, bool toFile);

// extractMember to a file in two steps, for a caller that decodes members ahead of their
// turn. openMemberOutput checks the name and opens the output (asking for a new name where
// extractMember would); false when the member was refused or skipped instead, its packed
// data passed over. unpackMember is the rest: onto `file`, or standard output when it is
// null.
bool openMemberOutput(ArchiveContext& context, std::unique_ptr<Stream>& file);
Status unpackMember(ArchiveContext& context, std::unique_ptr<Stream> file);

// Extracts every member to a file until the end mark or a stop request; a member whose
// output path reaches context.outputPathLimit is skipped.
Status extractAllMembers(ArchiveContext& context);

// Rounded 1000 * a / b as a 16-bit number, computed without 32-bit overflow.
uint16_t perMille(uint32_t a, uint32_t b);

// True when a member name stays inside the output directory: not absolute, no drive
// letter, no ".." component (both '\' and '/' separate components).
bool isSafeMemberName(std::string_view name);

// outputDir + "\" + name, or the name alone when outputDir is empty.
std::string joinOutputPath(std::string_view outputDir, std::string_view name);

// In-memory entry to the fast decoder, for benchmarks and tools: decodes one member's
// packed bytes into output[0 .. unpackedSize). The decoder is reused across calls, so a
// caller that decodes many buffers keeps one. Fatal "Bad table" on damaged codes.
Status decodePacked(Lh5Decoder& decoder, const uint8_t* packed, size_t packedSize, uint8_t* output,
                    size_t unpackedSize);

}  // namespace lh

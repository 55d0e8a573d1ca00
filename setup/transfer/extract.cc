#include "setup/transfer/extract.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "codec/archive.h"
#include "codec/memory_stream.h"
#include "setup/host/drives/dos.h"
#include "setup/host/log.h"
#include "setup/host/session/install_record.h"
#include "setup/util/util.h"

namespace setup {
namespace {

// The joined output path lives in a 258-byte buffer: at most 257 characters.
constexpr size_t kOutputPathBuffer = 258;

// The codec's texts go to the diagnostic sink, each line headed by the archive and the member
// it is about ("CRC error" alone tells a packager nothing); the setup program never prompts
// for a name.
class DiagnosticConsole : public lh::Console {
 public:
  explicit DiagnosticConsole(const std::string& archivePath) : archivePath_(archivePath) {}
  void SetContext(const lh::ArchiveContext* context) { context_ = context; }

  void out(std::string_view text) override { Write(text); }
  void err(std::string_view text) override { Write(text); }
  bool readLine(std::string&) override { return false; }

 private:
  void Write(std::string_view text) {
    std::string member = context_ != nullptr ? context_->header.name() : std::string();
    std::string head = archivePath_ + (member.empty() ? "" : ", member " + member) + ": ";
    std::string lines;
    while (!text.empty()) {
      const size_t end = text.find('\n');
      const std::string_view line = text.substr(0, end);
      if (!line.empty()) lines += head + std::string(line) + "\n";
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
    platform::DiagnosticText(lines);
  }

  const std::string archivePath_;
  const lh::ArchiveContext* context_ = nullptr;
};

class ProgressObserver : public lh::ExtractObserver {
 public:
  ProgressObserver(TransferProgressDialog& window, SetupConfig& config)
      : window_(window), config_(config) {}

  void outputOpened(std::string_view archivePath, std::string_view outputPath) override {
    if (config_.displayFiles == 1)
      window_.ShowTransferNames(std::string(archivePath), std::string(outputPath));
  }

  bool chunkWritten(size_t bytes) override {
    if (window_.ReportChunk(static_cast<uint32_t>(bytes))) return true;
    config_.transferStatus = TRANSFER_CANCELLED;
    return false;
  }

 private:
  TransferProgressDialog& window_;
  SetupConfig& config_;
};

// Member files written under work names: a member takes its name (and, right after, its
// stamp) only once the codec has closed it whole. A member cut off by a fatal error, a
// refused write or a kill leaves no file that looks installed.
class StagedMemberFiles final : public lh::FileServices {
 public:
  std::unique_ptr<lh::Stream> open(const std::string& path, Mode mode) override {
    if (mode != Mode::writeTruncate) return dos::CodecFileServices().open(path, mode);
    session::record::FileWritten(path);
    std::unique_ptr<dos::StagedFile> staged = dos::StagedFile::Create(path);
    if (!staged) {
      ++unwritable;
      return nullptr;
    }
    return std::make_unique<MemberStream>(std::move(staged));
  }
  bool getStamp(const std::string& path, lh::DosStamp& stamp) override {
    return dos::CodecFileServices().getStamp(path, stamp);
  }
  bool setStamp(const std::string& path, lh::DosStamp stamp) override {
    return dos::CodecFileServices().setStamp(path, stamp);
  }
  bool describe(const std::string& path, Facts& facts) override {
    return dos::CodecFileServices().describe(path, facts);
  }
  // A member takes its name and stamp only once its CRC is right; a damaged one is dropped,
  // so the earlier file of that name stays.
  bool finishOutput(std::unique_ptr<lh::Stream> file, const std::string&, lh::DosStamp stamp,
                    bool whole) override {
    auto& member = static_cast<MemberStream&>(*file);
    return whole ? member.Commit(stamp) : member.Drop();
  }

  uint32_t unwritable = 0;  // members whose file could not be made

 private:
  class MemberStream final : public lh::Stream {
   public:
    explicit MemberStream(std::unique_ptr<dos::StagedFile> staged) : staged_(std::move(staged)) {}
    size_t read(void*, size_t) override { return 0; }
    size_t write(const void* in, size_t n) override { return staged_->Stream().write(in, n); }
    bool seek(int64_t offset, Origin origin) override {
      return staged_->Stream().seek(offset, origin);
    }
    int64_t tell() override { return staged_->Stream().tell(); }
    bool failed() const override { return staged_->Stream().failed(); }
    // Only finishOutput ends a member's file; a stream dropped unfinished leaves no file.
    bool close() override { return false; }
    bool Commit(lh::DosStamp stamp) {
      return staged_->Commit(std::pair<uint16_t, uint16_t>{stamp.date, stamp.time}, false);
    }
    bool Drop() {
      staged_.reset();  // the work file goes with it
      return true;
    }

   private:
    std::unique_ptr<dos::StagedFile> staged_;
  };
};

// One member's bytes decoded into memory from the archive's header at `at`; empty when they
// cannot be had.
std::vector<uint8_t> DecodeMember(lh::Stream& archive, int64_t at) {
  class Silent final : public lh::Console {
    void out(std::string_view) override {}
    void err(std::string_view) override {}
    bool readLine(std::string&) override { return false; }
  } console;
  lh::MemoryStream bytes;
  auto context = std::make_unique<lh::ArchiveContext>(dos::CodecFileServices(), console);
  context->archive = &archive;
  context->standardOutput = &bytes;
  context->writeBeside = false;
  bool present = false;
  if (!archive.seek(at, lh::Stream::Origin::begin) ||
      !lh::readHeader(archive, context->header, context->tally, present).ok() || !present ||
      !lh::extractMember(*context, false).ok() || context->crcErrors != 0)
    return {};
  return std::move(bytes.bytes());
}

// A dry run's expansion: each member's file and size from the headers alone, read from the
// bytes the archive would hold; a member's bytes are decoded only if a later step reads them
// (a program's icon). The members setup would refuse fail it as they would.
int PlanExtraction(const std::string& archivePath, const std::string& outputDir) {
  std::shared_ptr<lh::Stream> archive = session::record::OpenPlanned(archivePath);
  if (!archive) return 1;
  auto header = std::make_unique<lh::ArchiveHeader>();
  lh::MemberTally tally;
  int result = 0;
  for (bool present = true;;) {
    const int64_t at = archive->tell();
    if (!lh::readHeader(*archive, *header, tally, present).ok()) {
      result = 1;
      break;
    }
    if (!present) break;
    const std::string name = header->name();
    const std::string path = lh::joinOutputPath(outputDir, name);
    if (!lh::isSafeMemberName(name) || path.size() >= kOutputPathBuffer)
      result = 3;
    else
      session::record::FilePlanned(path, tally.unpackedSize,
                                   [archive, at] { return DecodeMember(*archive, at); });
    lh::skipMember(*archive, tally);
  }
  return result;
}

}  // namespace

int ExtractArchive(const std::string& archivePath, const std::string& outputDir,
                   TransferProgressDialog& progressWindow, SetupConfig& config) {
  if (session::record::Planning()) return PlanExtraction(archivePath, outputDir);
  DiagnosticConsole console(archivePath);
  std::unique_ptr<lh::Stream> archive = dos::Open(archivePath, dos::OpenMode::read);
  if (!archive) {
    console.err("Can't open archive\n");
    return 1;
  }

  ProgressObserver observer(progressWindow, config);
  StagedMemberFiles memberFiles;
  auto context = std::make_unique<lh::ArchiveContext>(memberFiles, console);
  context->archive = archive.get();
  context->archivePath = archivePath;
  context->outputDir = outputDir;
  context->observer = &observer;
  console.SetContext(context.get());
  context->outputPathLimit = kOutputPathBuffer;
  const lh::Status status = lh::extractAllMembers(*context);
  archive->close();

  if (!status.ok()) {
    console.err(status.message() + "\n");
    // Said as what it is: a write that failed for room, not damaged media.
    if (status.message() == lh::fatal::kUnableToWrite) {
      const std::string output = util::JoinPath(outputDir, context->header.name());
      const std::string full = FullDiskText(output, context->header.bodyNumber(9, 4));
      if (!full.empty()) console.err(full + "\n");
    }
    return 1;
  }
  // A member that came out damaged, or that is missing because its name was refused or its
  // file could not be made, must not pass for an installed file.
  if (context->crcErrors != 0 || context->unknownMethods != 0) return 2;
  if (context->refusedNames != 0 || memberFiles.unwritable != 0) return 3;
  return 0;
}

std::string FullDiskText(const std::string& path, uint64_t needed) {
  if (path.size() < 2 || path[1] != ':') return "";
  const uint32_t free = util::DriveFreeBytes(path[0]);
  if (free >= needed) return "";
  return "drive " + std::string(1, path[0]) + ": is full: " + std::to_string(free) +
         " bytes free, " + std::to_string(needed) + " needed for " + path;
}

std::vector<std::string> ArchiveMemberNames(const std::string& archivePath) {
  std::vector<std::string> names;
  std::unique_ptr<lh::Stream> archive = dos::Open(archivePath, dos::OpenMode::read);
  if (!archive) return names;
  auto header = std::make_unique<lh::ArchiveHeader>();
  lh::MemberTally tally;
  for (bool present = true;;) {
    if (!lh::readHeader(*archive, *header, tally, present).ok() || !present) break;
    names.push_back(header->name());
    lh::skipMember(*archive, tally);
  }
  archive->close();
  return names;
}

}  // namespace setup

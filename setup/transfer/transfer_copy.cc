#include "setup/transfer/transfer_copy.h"
#include "setup/host/text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/util/util.h"

namespace setup {
namespace {

// The second dot-separated piece of a name: the text after its first "." up to the next one,
// leading dots skipped.
std::string SecondDotPiece(const std::string& name) {
  size_t start = name.find_first_not_of('.');
  if (start == std::string::npos) return {};
  const size_t dot = name.find('.', start);
  if (dot == std::string::npos) return {};
  const size_t end = name.find('.', dot + 1);
  return name.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

bool HasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// Paths compared as DOS compares them: without regard to case, runs of backslashes as one.
std::string ComparablePath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out.push_back(c);
  }
  if (out.size() > 3 && out.back() == '\\') out.pop_back();
  return text::UpperAscii(std::move(out));
}

// Copies `size` bytes (the size the directory search gave), telling the progress window of
// each chunk when `report` is set. The copy is written under a work
// name and takes its name and the source's stamp only when complete, so a cancel or a kill
// never leaves a partial file that passes for an installed one.
util::CopyResult CopyOneFile(const std::string& sourceFile, const std::string& copyPath,
                             uint32_t size, bool report, uint8_t* buffer, size_t bufferSize,
                             TransferProgressDialog& progressWindow, SetupConfig& config) {
  std::unique_ptr<lh::Stream> source = dos::Open(sourceFile, dos::OpenMode::read);
  if (!source) return util::CopyResult::readFailed;
  uint16_t date = 0, time = 0;
  const bool haveStamp = dos::GetFileStamp(sourceFile, date, time);
  // A dry run takes the copy's size from the directory search and reads no further.
  if (session::record::Planning()) {
    source->close();
    session::record::FilePlanned(copyPath, size, {sourceFile});
    return util::CopyResult::done;
  }
  session::record::FileWritten(copyPath);
  std::unique_ptr<dos::StagedFile> copy = dos::StagedFile::Create(copyPath);
  if (!copy) {
    source->close();
    return util::CopyResult::writeFailed;
  }
  if (report && config.displayFiles == 1) progressWindow.ShowTransferNames(sourceFile, copyPath);

  uint32_t copied = 0;
  const util::CopyResult result = util::CopyStream(
      *source, copy->Stream(), size, buffer, bufferSize,
      report ? util::CopyProgress([&](uint32_t bytes) { return progressWindow.ReportChunk(bytes); })
             : util::CopyProgress(),
      copied);
  source->close();
  if (result == util::CopyResult::cancelled) config.transferStatus = TRANSFER_CANCELLED;
  if (result != util::CopyResult::done) return result;
  // A buffered write that fails only when flushed is a write failure all the same.
  std::optional<std::pair<uint16_t, uint16_t>> stamp;
  if (haveStamp) stamp = std::make_pair(date, time);
  if (!copy->Commit(stamp, false)) return util::CopyResult::writeFailed;
  return util::CopyResult::done;
}

}  // namespace

int TransferCopy(const std::string& sourcePattern, const std::string& destinationPath,
                 int deleteSource, TransferProgressDialog& progressWindow, SetupConfig& config,
                 size_t heapLimit) {
  size_t bufferSize = 0;
  std::unique_ptr<uint8_t[]> buffer = util::AllocateCopyBuffer(bufferSize, heapLimit);
  if (!buffer) return 0;

  const bool wildcards = HasWildcards(sourcePattern);
  dos::FindHandle search;
  dos::FindData found;
  if (!search.First(sourcePattern, dos::ATTR_NORMAL, found)) return 0;

  const std::string sourceDir = util::DirectoryPart(sourcePattern);
  const std::string destinationDir = util::DirectoryPart(destinationPath);
  const std::string destinationExtension = SecondDotPiece(util::FileNamePart(destinationPath));
  const bool keepFoundName = destinationExtension.empty() || HasWildcards(destinationExtension);

  bool first = true;
  do {
    const std::string sourceFile = sourceDir + "\\" + found.name;
    const std::string copyName =
        keepFoundName ? found.name
                      : found.name.substr(0, found.name.find('.')) + "." + destinationExtension;
    const std::string copyPath = destinationDir + "\\" + copyName;

    // A copy onto its own source (setup started from the installation directory, or a drive
    // whose folder holds another's) would replace it with itself: the file is already where
    // it belongs.
    if (ComparablePath(sourceFile) != ComparablePath(copyPath) &&
        !dos::SameFile(sourceFile, copyPath)) {
      switch (CopyOneFile(sourceFile, copyPath, found.size, first, buffer.get(), bufferSize,
                          progressWindow, config)) {
        case util::CopyResult::done:
          break;
        case util::CopyResult::cancelled:
          return 1;
        case util::CopyResult::readFailed:
          return -2;
        case util::CopyResult::writeFailed:
          return -3;
      }
      if (deleteSource == 1) dos::DeleteFile(sourceFile);
    }
    first = false;
  } while (wildcards && search.Next(found));
  return 1;
}

}  // namespace setup

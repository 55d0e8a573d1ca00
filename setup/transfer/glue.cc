#include "setup/transfer/glue.h"
#include "setup/host/text.h"

#include <cstdint>
#include <memory>

#include "setup/host/drives/dos.h"
#include "setup/host/log.h"
#include "setup/host/session/install_record.h"
#include "setup/resources/resources.h"
#include "setup/transfer/extract.h"
#include "setup/transfer/transfer_engine.h"
#include "setup/util/util.h"

namespace setup {
namespace {

constexpr size_t kJoinChunk = 2048;

using win::ShowOk;

// The size the directory search gives for a plain file; a piece the search does not find as
// a plain file (a hidden one, say) is not used.
bool PlainFileSize(const std::string& path, uint32_t& size) {
  dos::FindHandle search;
  dos::FindData found;
  if (!search.First(path, dos::ATTR_NORMAL, found)) return false;
  size = found.size;
  return true;
}

bool CanOpenForReading(const std::string& path) {
  std::unique_ptr<lh::Stream> stream = dos::Open(path, dos::OpenMode::read);
  if (!stream) return false;
  stream->close();
  return true;
}

// Appends one piece to the open target; the piece is closed on every path.
util::CopyResult AppendPiece(const std::string& piece, uint32_t size, lh::Stream& target,
                             const std::string& targetPath, TransferProgressDialog& progressWindow,
                             SetupConfig& config) {
  std::unique_ptr<lh::Stream> source = dos::Open(piece, dos::OpenMode::read);
  if (!source) return util::CopyResult::readFailed;
  if (config.displayFiles == 1) progressWindow.ShowTransferNames(piece, targetPath);
  uint8_t buffer[kJoinChunk];
  uint32_t copied = 0;
  const util::CopyResult result = util::CopyStream(
      *source, target, size, buffer, kJoinChunk,
      [&](uint32_t bytes) { return progressWindow.ReportChunk(bytes); }, copied);
  source->close();
  if (result == util::CopyResult::cancelled) config.transferStatus = TRANSFER_CANCELLED;
  return result;
}

}  // namespace

int ReadGlueSections(SetupConfig& config) {
  config.gluePartsA.clear();
  config.gluePartsB.clear();
  config.glueTargets.clear();
  StringList completeA, completeB, completeTargets;
  bool refused = false;

  for (const GlueEntry& entry : config.plan.glue) {
    if (!entry.refused.empty()) {
      ShowOk(entry.refused);
      refused = true;
      continue;
    }
    StringList* lists[3] = {&config.gluePartsA, &config.gluePartsB, &config.glueTargets};
    const GluePath* paths[3] = {&entry.a, &entry.b, &entry.target};
    std::string kept[3];
    int keptCount = 0;
    for (int k = 0; k < 3; ++k) {
      if (KeepsGluePath(*paths[k], config.updateProgram == 1, config.updateDatabase == 1)) {
        std::string path = util::JoinPath(config.installDir, paths[k]->path);
        lists[k]->push_back(path);
        kept[k] = std::move(path);
        ++keptCount;
      }
    }
    if (keptCount == 3) {
      completeA.push_back(kept[0]);
      completeB.push_back(kept[1]);
      completeTargets.push_back(kept[2]);
    }
  }
  if (config.plan.glueStop) {
    ShowOk(config.plan.glueStop->text);
    return 0;
  }

  if (config.gluePartsA.size() != config.gluePartsB.size() ||
      config.gluePartsA.size() != config.glueTargets.size()) {
    ShowOk("There are an unequal number of glue sections and targets listed in SETUP.INI");
    config.gluePartsA = std::move(completeA);
    config.gluePartsB = std::move(completeB);
    config.glueTargets = std::move(completeTargets);
    return 0;
  }
  return refused ? 0 : 1;
}

int JoinTwoFiles(const std::string& pathA, const std::string& pathB, const std::string& target,
                 TransferProgressDialog& progressWindow, SetupConfig& config) {
  // A dry run joins nothing: the target is planned as the pieces' bytes, which then go.
  if (session::record::Planning()) {
    uint64_t sizeA = 0, sizeB = 0;
    const auto size = [](const std::string& path, uint64_t& out) {
      if (session::record::PlannedFile(path, &out)) return true;
      uint32_t plain = 0;
      if (!CanOpenForReading(path) || !PlainFileSize(path, plain)) return false;
      out = plain;
      return true;
    };
    if (!size(pathB, sizeB)) return 2;
    if (!size(pathA, sizeA)) return 1;
    session::record::FilePlanned(target, sizeA + sizeB, {pathA, pathB});
    dos::DeleteFile(pathA);
    dos::DeleteFile(pathB);
    return 0;
  }
  if (!CanOpenForReading(pathB)) return 2;
  if (!CanOpenForReading(pathA)) return 1;
  uint32_t sizeA = 0;
  if (!PlainFileSize(pathA, sizeA)) return 1;
  // The joined file takes its name only when whole; a cancel or a failure leaves none.
  std::unique_ptr<dos::StagedFile> output = dos::StagedFile::Create(target);
  if (!output) return 3;

  util::CopyResult result =
      AppendPiece(pathA, sizeA, output->Stream(), target, progressWindow, config);
  if (result == util::CopyResult::done) {
    uint32_t sizeB = 0;
    if (!PlainFileSize(pathB, sizeB)) return 2;
    result = AppendPiece(pathB, sizeB, output->Stream(), target, progressWindow, config);
  }
  switch (result) {
    case util::CopyResult::done:
      break;
    case util::CopyResult::cancelled:
      return 0;  // the pieces stay for the next run
    case util::CopyResult::readFailed:
      return -2;
    case util::CopyResult::writeFailed:
      return -3;
  }
  if (!output->Commit(std::nullopt, false)) return -3;
  // The pieces go only once the joined file is in place.
  dos::DeleteFile(pathA);
  dos::DeleteFile(pathB);
  return 0;
}

int MergeGlueParts(TransferProgressDialog& progressWindow, SetupConfig& config) {
  // The lists are parallel unless the reader reported them unequal; never read past the
  // shortest.
  size_t count = config.gluePartsA.size();
  if (config.gluePartsB.size() < count) count = config.gluePartsB.size();
  if (config.glueTargets.size() < count) count = config.glueTargets.size();

  for (size_t i = 0; i < count; ++i) {
    const std::string& a = config.gluePartsA[i];
    const std::string& b = config.gluePartsB[i];
    const std::string& target = config.glueTargets[i];
    session::record::FileWritten(target);
    if (const int joined = JoinTwoFiles(a, b, target, progressWindow, config); joined != 0) {
      // A join that failed for room is told as a full disk, not as a write error.
      uint32_t sizeA = 0, sizeB = 0;
      if (joined == -3 && PlainFileSize(a, sizeA) && PlainFileSize(b, sizeB))
        if (const std::string full = FullDiskText(target, uint64_t{sizeA} + sizeB); !full.empty())
          platform::DiagnosticText(target + ": " + full + "\n");
      ShowOk("Unable to merge " + a + " and " + b + " into " + target + ".");
      return 0;
    }
    if (config.transferStatus == TRANSFER_CANCELLED) return 1;

    if (IsArchiveName(target)) {
      if (ExtractArchive(target, util::DirectoryPart(target), progressWindow, config) != 0) {
        ShowOk(res::LoadString(68));
        return 0;
      }
      // After a cancelled expansion the joined archive is the only copy of its pieces: keep
      // it, and join nothing more.
      if (config.transferStatus == TRANSFER_CANCELLED) return 1;
      if (!dos::DeleteFile(target)) return 0;
    }
  }
  return 1;
}

}  // namespace setup

// Rewriting the database list.
//
// The list is read in pieces of at most 254 bytes, each ending at a line feed or where the
// piece is full (with the line ending that follows it), so a longer line comes through as
// several pieces and each is treated as a line of its own. A piece is dropped, with the rest
// of its line, when it holds the marker "\NAME " of the title's database directory (an older
// entry of the same database, wherever it lives) or starts with Ctrl-Z (the end-of-file mark
// some editors leave). What is kept loses its line ending and is written with CR LF, so lists
// with LF endings come out as DOS text. The title's own line always goes last.
#include "setup/titlecfg/database_list.h"
#include "setup/host/text.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/util/util.h"

namespace setup {
namespace {

constexpr size_t kPieceLimit = 254;
constexpr char kCtrlZ = '\x1A';
const char kLineEnd[] = "\r\n";
const char kStartupFileName[] = "startup.cfg";

// Pieces of a text stream as described above, read through a small buffer.
class PieceReader {
 public:
  explicit PieceReader(lh::Stream& stream) : stream_(stream) {}

  // False at the end of the stream with nothing read.
  bool Next(std::string& piece) {
    piece.clear();
    while (piece.size() < kPieceLimit) {
      if (!More()) break;
      const char c = static_cast<char>(buffer_[position_++]);
      piece.push_back(c);
      if (c == '\n') break;
    }
    // A full piece takes the line ending right after it: a line written back with its CR LF
    // must read as the same one piece, or every rewrite would add an empty line after it.
    if (piece.size() == kPieceLimit && piece.back() != '\n') {
      if (piece.back() != '\r' && More() && buffer_[position_] == '\r') {
        piece.push_back('\r');
        ++position_;
      }
      if (piece.back() == '\r' && More() && buffer_[position_] == '\n') {
        piece.push_back('\n');
        ++position_;
      }
    }
    return !piece.empty();
  }

 private:
  bool More() { return position_ < filled_ || Refill(); }

  bool Refill() {
    filled_ = stream_.read(buffer_, sizeof buffer_);
    position_ = 0;
    return filled_ > 0;
  }

  lh::Stream& stream_;
  uint8_t buffer_[512];
  size_t position_ = 0;
  size_t filled_ = 0;
};

// Cut at the last CR, then at the last LF.
void CutLineEnd(std::string& piece) {
  const size_t cr = piece.rfind('\r');
  if (cr != std::string::npos) piece.resize(cr);
  const size_t lf = piece.rfind('\n');
  if (lf != std::string::npos) piece.resize(lf);
}

bool WriteText(lh::Stream& stream, const std::string& text) {
  return stream.write(text.data(), text.size()) == text.size();
}

bool WriteLine(lh::Stream& stream, const std::string& text) {
  return WriteText(stream, text) && WriteText(stream, kLineEnd);
}

// Writes the list afresh with only the title's line.
int WriteNewList(const std::string& listPath, const std::string& listLine) {
  if (!dos::WriteWholeFile(listPath, listLine + kLineEnd)) return DATABASE_LIST_UNWRITABLE;
  return DATABASE_LIST_DONE;
}

// Step 5: input pieces minus the old entries, then the title's line. The new list takes the
// list's name only when written whole, so a failure leaves the earlier list as it was.
int RewriteList(const std::string& inputPath, const std::string& listPath,
                const std::string& marker, const std::string& listLine) {
  std::unique_ptr<lh::Stream> input = dos::Open(inputPath, dos::OpenMode::read);
  if (!input) return DATABASE_LIST_UNREADABLE;
  std::unique_ptr<dos::StagedFile> list = dos::StagedFile::Create(listPath);
  if (!list) {
    input->close();
    return DATABASE_LIST_UNWRITABLE;
  }
  PieceReader reader(*input);
  std::string piece;
  bool written = true;
  // A dropped line goes whole: the pieces after the one that holds the marker (or starts with
  // Ctrl-Z) up to the line's end go with it. Kept, they would come back as lines of their own,
  // and the title's own line, when longer than a piece, would grow the list at each rewrite.
  bool dropping = false;
  while (written && reader.Next(piece)) {
    const bool lineEnds = piece.back() == '\n';
    if (dropping || piece.find(marker) != std::string::npos || piece.front() == kCtrlZ) {
      dropping = !lineEnds;
      continue;
    }
    CutLineEnd(piece);
    written = WriteLine(list->Stream(), piece);
  }
  if (written) written = WriteLine(list->Stream(), listLine);
  const bool read = !input->failed();
  input->close();
  if (!read) return DATABASE_LIST_UNREADABLE;
  if (!written || !list->Commit()) return DATABASE_LIST_UNWRITABLE;
  return DATABASE_LIST_DONE;
}

// Step 6. Failures here do not fail the stage; the read-only bit is set in any case.
void WriteStartupFile(const std::string& path, const std::string& databasePath) {
  uint8_t attributes = 0;
  if (dos::GetAttributes(path, attributes) && (attributes & dos::ATTR_READONLY) != 0) {
    dos::SetAttributes(path, static_cast<uint8_t>(attributes & ~dos::ATTR_READONLY));
  }
  dos::WriteWholeFile(path, databasePath + kLineEnd);
  dos::SetAttributes(path, dos::ATTR_READONLY);
}

}  // namespace

int WriteDatabaseConfig(const std::string& listFileName, SetupConfig& config) {
  const bool onCdrom = text::EqualNoCase(config.media, "CDROM");
  const std::string databasePath =
      onCdrom ? util::JoinPath(config.setupDir, config.databaseDirName) : config.databasePath;
  const std::string listLine = text::UpperAscii(databasePath) + " " + config.databaseDescription;
  const std::string marker = text::UpperAscii("\\" + config.databaseDirName + " ");
  const std::string listPath = util::JoinPath(config.installDir, listFileName);
  const std::string startupPath = util::JoinPath(config.installDir, kStartupFileName);

  const std::string* sourceDir = nullptr;
  for (const std::string& dir : config.otherExeDirs) {
    if (!text::EqualNoCase(dir, config.installDir)) {
      sourceDir = &dir;
      break;
    }
  }

  const bool haveList = util::FileExists(listPath) == 1;
  session::record::DatabaseLineAdded(listPath, listLine, !haveList);
  // A dry run decides as the installation would, from the lists as they are, and writes
  // only the plan.
  if (session::record::Planning()) {
    if (sourceDir != nullptr && !haveList &&
        util::FileExists(util::JoinPath(*sourceDir, listFileName)) != 1)
      return DATABASE_LIST_NO_SOURCE;
    session::record::FilePlanned(startupPath, databasePath.size() + sizeof kLineEnd - 1);
    return DATABASE_LIST_DONE;
  }
  if (sourceDir == nullptr && !haveList) {
    const int result = WriteNewList(listPath, listLine);
    if (result != DATABASE_LIST_DONE) return result;
  } else {
    // The list is read as it is and replaced whole: no work copy is needed.
    std::string inputPath = listPath;
    if (!haveList) {
      inputPath = util::JoinPath(*sourceDir, listFileName);
      if (util::FileExists(inputPath) != 1) return DATABASE_LIST_NO_SOURCE;
    }
    const int result = RewriteList(inputPath, listPath, marker, listLine);
    if (result != DATABASE_LIST_DONE) return result;
  }

  session::record::FileWritten(startupPath);
  WriteStartupFile(startupPath, databasePath);

  for (const std::string& dir : config.otherExeDirs) {
    if (text::EqualNoCase(dir, config.installDir)) continue;
    util::FileCopy(listPath, util::JoinPath(dir, listFileName), nullptr);
  }
  return DATABASE_LIST_DONE;
}

}  // namespace setup

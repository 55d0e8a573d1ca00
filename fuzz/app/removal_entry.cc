/*
 * Runs a title's removal over a scratch drive C: and compares the drive's files before and after
 * to judge what was touched. Input that does not parse as a record ends with an empty verdict, the
 * same as a rule that held. For the rest the order matters: rebuild the tree, write the record,
 * take a snapshot, check that verifying changes nothing, then remove and take a second snapshot.
 */
#include "removal_entry.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fuzz/scratch.h"
#include "setup/app/uninstall/uninstall.h"
#include "setup/app/verify/verify.h"
#include "setup/host/drives/dos.h"
#include "setup/host/session/settings.h"

namespace setup::fuzz {

namespace {

namespace fs = std::filesystem;
namespace record = session::record;

// Every file a removal may meet, by its path below the drive's folder. The digests of these
// bytes are in the seeds, so that the fuzzer starts from entries that match.
const std::map<std::string, std::string>& Tree() {
  static const std::map<std::string, std::string> tree = {
      {"AUTOEXEC.BAT", "text"},
      {"AUTOEXEC.$BA", "text"},
      {"WINDOWS/WIN.INI", "[windows]\r\nload=x\r\n"},
      {"WINDOWS/SYSTEM.INI", "text"},
      {"WINDOWS/BOOK.INI", "[Book]\r\nPath=C:\\BOOK\r\n"},
      {"WINDOWS/SYSTEM/DRIVER.INI", "text"},
      {"OTHER/USER.TXT", "text"},
      {"BOOK/BOOK.EXE", "text"},
      {"BOOK/QDEX.DB", "C:\\BOOK\\DB Book\r\n"},
      {"BOOK/DB/TEXT.TXT", "text"},
  };
  return tree;
}

struct ScratchDrive : fuzzing::ScratchFolder {
  ScratchDrive() : ScratchFolder("removal") {
    session::Settings settings;
    settings.drives = {{'C', root.string(), dos::DriveKind::fixed, {}, {}}};
    settings.builtinProgramManager = false;
    session::ApplySettings(settings);
  }
  // Empties the root but keeps it, then writes the tree again, so that neither losses nor new
  // files from one input reach the next.
  void Reset() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root, ignored)) fs::remove_all(entry, ignored);
    for (const auto& [path, bytes] : Tree()) {
      fs::create_directories((root / path).parent_path());
      std::ofstream(root / path, std::ios::binary) << bytes;
    }
  }
  // Maps relative paths to contents. A folder gets a trailing slash and no bytes, as in
  // "BOOK/DB/", so losing an empty folder shows and a folder never equals an empty file of the
  // same name.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      const std::string path = fs::relative(it->path(), root).string();
      if (it->is_directory()) {
        files[path + "/"] = "";
      } else {
        std::ifstream in(it->path(), std::ios::binary);
        files[path] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      }
    }
    return files;
  }
};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

fuzzing::Verdict FuzzRemoval(const uint8_t* data, size_t size) {
  static ScratchDrive drive;
  record::Record r;
  std::string error;
  if (!record::Parse(std::string(reinterpret_cast<const char*>(data), size), r, error)) return {};
  r.groups.clear();
  r.items.clear();
  drive.Reset();
  const std::string recordPath = record::RecordFolder() + "\\BOOK.LOG";
  if (!record::WriteRecord(recordPath, r)) return "the record cannot be written";
  // Taken after the record is written, so that writing it does not count as a change.
  const auto before = drive.Files();
  // A check only reads.
  VerifyInstallation(r);
  if (drive.Files() != before) return "the check of the installation changed the drive";
  const InstalledTitle title{recordPath, r};
  RemoveInstallation(title, [] { return true; });
  const auto after = drive.Files();

  // The one folder the removal may act in, as the drive layer finds it: a folder below the
  // root that is neither the Windows directory nor holds it.
  std::string below;
  if (const auto host = dos::ToHostPath(r.directory)) {
    std::error_code ignored;
    // Both sides are resolved the same way, so a link in the temporary path cannot make them
    // differ. C:\BOOK\DB gives BOOK/DB, the root itself gives "." and a folder outside starts with
    // "..".
    const fs::path relative = fs::weakly_canonical(*host, ignored)
                                  .lexically_relative(fs::weakly_canonical(drive.root, ignored));
    below = Upper(relative.generic_string());
    while (!below.empty() && below.back() == '/') below.pop_back();
  }
  const std::string& own = r.directory;
  const bool plain =
      !below.empty() && below != "." && below.rfind("..", 0) != 0 && below != "WINDOWS";
  const auto mayChange = [&](const std::string& path) {
    // A prefix without a slash, so it covers the folder's own entry as well as what lies in it.
    if (path.rfind("WINDOWS/TINSTALL", 0) == 0) return true;
    if (path == "WINDOWS/BOOK.INI") return true;  // the title's own profile
    const std::string upper = Upper(path);
    // The added slash ends the name: BOOK admits BOOK/DB/TEXT.TXT but not BOOKS/A.TXT.
    return plain && (upper == below + "/" || upper.rfind(below + "/", 0) == 0);
  };
  for (const auto& [path, bytes] : before) {
    const auto now = after.find(path);
    // A missing file and one with other bytes both count as changed.
    const bool changed = now == after.end() || now->second != bytes;
    if (changed && !mayChange(path)) return "the removal changed " + path + ", outside " + own;
  }
  // New paths are absent from the first snapshot, so they need this second pass.
  for (const auto& [path, bytes] : after)
    if (!before.count(path) && !mayChange(path)) return "the removal made " + path;
  return {};
}

}  // namespace setup::fuzz

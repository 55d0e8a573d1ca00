/*
 * Writes the input as SETUP.INI on a scratch CD-ROM drive D:, runs the checker, and holds its
 * findings against the text and against the plan read from the same bytes. The file is written
 * before the first snapshot, so the later comparison shows only what the checker did. The drive's
 * other files are laid down once and serve all inputs.
 */
#include "check_entry.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "setup/check/check.h"
#include "setup/config/install_plan.h"
#include "setup/host/drives/dos.h"

namespace setup::fuzz {

namespace {

namespace fs = std::filesystem;

struct ScratchDrive : fuzzing::ScratchFolder {
  ScratchDrive() : ScratchFolder("check") {
    fs::create_directories(root / "d" / "DB");
    Write(root / "d" / "A.TXT", "a\r\n");
    Write(root / "d" / "PART.1", "piece one");
    Write(root / "d" / "PART.2", "piece two");
    Write(root / "d" / "STEXT.DAT", "\xE1notice\r\nline\xE1");
    Write(root / "d" / "EXE.DAT", "x");
    Write(root / "d" / "TITLE.DAT", "x");
    dos::SetDriveMap({{'D', (root / "d").string(), dos::DriveKind::cdrom, {}, {}}});
  }
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
};

// Folders get a marker in place of bytes, so one that appears or vanishes shows in the comparison
// too.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] =
        entry.is_regular_file()
            ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
            : "<folder>";
  }
  return files;
}

}  // namespace

fuzzing::Verdict FuzzCheck(const uint8_t* data, size_t size) {
  static ScratchDrive drive;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    // Opening with "wb" cuts the file to nothing first, so a short input keeps no tail of a longer
    // one before it.
    std::FILE* file = std::fopen((drive.root / "d" / "SETUP.INI").c_str(), "wb");
    if (!file) return "cannot write the scratch SETUP.INI";
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  const auto before = Files(drive.root);
  const std::vector<check::Finding> findings = check::CheckDistribution("D:");
  if (Files(drive.root) != before) return "the checker changed a file";

  // Text after the last line feed counts as a line even when empty: "a\nb\n" gives 3.
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  bool fatal = false;
  for (const check::Finding& finding : findings) {
    if (finding.file == "SETUP.INI" && finding.line > lines) return "a finding past the last line";
    if (finding.text.empty()) return "a finding without a text";
    fatal = fatal || finding.fatal;
  }
  // Where the installation stops reading its lists, the checker says it stops.
  const InstallPlan plan = ReadInstallPlan(text);
  // The test goes one way: a fatal finding where the plan reads on is accepted.
  if ((plan.filesStop || plan.databaseDirRefused) && !fatal)
    return "setup stops at a list entry the checker does not call fatal";
  return {};
}

}  // namespace setup::fuzz

/*
 * Writes each input over a file in a scratch folder, runs a settings reader on it and returns the
 * first broken property as text. Both entries share one folder tree, built at the first call, and
 * both pass the resulting drives through CheckDrives before their own checks. A refused
 * configuration passes if its message is well formed, while a refused Wine prefix is itself a
 * broken property.
 */
#include "settings_entry.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/scratch.h"
#include "setup/host/session/settings.h"

namespace session::fuzz {

namespace {

namespace fs = std::filesystem;

// Scratch folders for the whole run, removed at exit.
struct Scratch : fuzzing::ScratchFolder {
  // The relative link targets resolve from dosdevices, so "../drive_c" means prefix/drive_c. The
  // folder c/sub gives an input a way to name nested drives, and z: offers the host's root, which
  // the reader has to leave out.
  Scratch() : ScratchFolder("settings") {
    fs::create_directories(root / "c" / "sub");
    fs::create_directories(root / "d");
    fs::create_directories(root / "prefix" / "dosdevices");
    fs::create_directories(root / "prefix" / "drive_c");
    fs::create_directories(root / "prefix" / "cd");
    fs::create_directory_symlink("../drive_c", root / "prefix" / "dosdevices" / "c:");
    fs::create_directory_symlink("../cd", root / "prefix" / "dosdevices" / "d:");
    fs::create_directory_symlink("/", root / "prefix" / "dosdevices" / "z:");
  }
};

Scratch& Folders() {
  static Scratch scratch;
  return scratch;
}

// Opening with "wb" truncates, so nothing of a longer earlier input remains. An empty input may
// come with a null pointer and skips fwrite.
bool WriteBytes(const fs::path& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  if (size) std::fwrite(data, 1, size, file);
  return std::fclose(file) == 0;
}

// Both paths must be canonical. The added slash keeps siblings apart: "/t/cd" does not start with
// "/t/c/", while "/t/c/sub" does. The root already ends in a slash and gets no second one. Equal
// paths count as nested.
bool Nested(const std::string& outer, const std::string& inner) {
  const std::string prefix = outer == "/" ? outer : outer + "/";
  return inner == outer || inner.compare(0, prefix.size(), prefix) == 0;
}

fuzzing::Verdict CheckDrives(const std::vector<dos::DriveSpec>& drives) {
  for (size_t i = 0; i < drives.size(); ++i) {
    const dos::DriveSpec& drive = drives[i];
    if (drive.letter < 'A' || drive.letter > 'Z') return "a drive letter outside A..Z";
    // Strictly rising neighbours prove both order and uniqueness: C, D passes, while D, C and C, C
    // fail.
    if (i > 0 && drives[i - 1].letter >= drive.letter) return "drives not in order, or twice";
    std::error_code error;
    if (!fs::is_directory(drive.hostPath, error)) return "a drive over no folder";
  }
  return {};
}

}  // namespace

fuzzing::Verdict FuzzConfiguration(const uint8_t* data, size_t size) {
  const Scratch& scratch = Folders();
  const fs::path file = scratch.root / "tinstall.ini";
  if (!WriteBytes(file, data, size)) return "cannot write the scratch file";
  Settings settings;
  std::string error;
  if (!ReadConfigurationFile(file.string(), settings, error)) {
    // rfind with position 0 matches only at the start of the message.
    if (error.rfind("tinstall: ", 0) != 0) return "an error that does not name the program";
    if (error.find('\n') != std::string::npos) return "an error of more than one line";
    return {};
  }
  if (fuzzing::Verdict verdict = CheckDrives(settings.drives); !verdict.empty()) return verdict;
  // The loops visit each pair in both orders, so testing Nested one way is enough.
  for (const dos::DriveSpec& a : settings.drives)
    for (const dos::DriveSpec& b : settings.drives) {
      if (&a == &b) continue;
      std::error_code ea, eb;
      // Resolving links and dots first lets two spellings of one folder compare equal. A path that
      // does not resolve leaves its pair unjudged.
      const std::string outer = fs::canonical(a.hostPath, ea).string();
      const std::string inner = fs::canonical(b.hostPath, eb).string();
      if (!ea && !eb && Nested(outer, inner)) return "one drive's folder inside another's";
    }
  if (!settings.windowsDirectory.empty() && settings.windowsDirectory.size() < 3)
    return "a Windows directory that is no DOS path";
  return {};
}

fuzzing::Verdict FuzzWineRegistry(const uint8_t* data, size_t size) {
  const Scratch& scratch = Folders();
  const fs::path prefix = scratch.root / "prefix";
  if (!WriteBytes(prefix / "system.reg", data, size)) return "cannot write the scratch file";
  std::vector<dos::DriveSpec> drives;
  std::string error;
  if (!ReadWinePrefix(prefix.string(), drives, error)) return "the prefix did not read: " + error;
  if (fuzzing::Verdict verdict = CheckDrives(drives); !verdict.empty()) return verdict;
  // These stay false both when the letter is absent and when it stands over another folder, so one
  // test at the end covers both.
  bool haveC = false, haveD = false;
  for (const dos::DriveSpec& drive : drives) {
    if (drive.hostPath == "/") return "the whole host as a drive";
    // Compares the folders themselves, so a path through the dosdevices link is as good as the
    // direct one.
    if (drive.letter == 'C') haveC = fs::equivalent(drive.hostPath, prefix / "drive_c");
    if (drive.letter == 'D') haveD = fs::equivalent(drive.hostPath, prefix / "cd");
    switch (drive.kind) {
      case dos::DriveKind::removable:
      case dos::DriveKind::fixed:
      case dos::DriveKind::remote:
      case dos::DriveKind::cdrom:
      case dos::DriveKind::ramdisk:
        break;
      default:
        return "a kind outside the five";
    }
  }
  if (!haveC || !haveD) return "a drive of the prefix lost";
  return {};
}

}  // namespace session::fuzz

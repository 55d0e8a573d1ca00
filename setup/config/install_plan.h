// SETUP.INI's lists read once: the [FILES] pairs, the [GLUE] joins, the number of disks, the
// size keys and the database directory, each with the line it comes from and the message setup
// shows when it is wrong. The loader, the background window, the transfer, the glue, the
// disk-space check and the checker all work from this one reading, so that what the checker
// reports is what setup does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

// Where a [FILES] target puts its file.
enum class TargetKind {
  program,   // $EXE$: the installation directory itself; a program file
  database,  // $DATABASE$ or a folder below the installation directory; a database file
  skipped,   // $SKIP$, or any other text containing "$DATABASE": never transferred
};

// Why setup refuses an entry.
enum class PlanProblem {
  emptyValue,  // a key present with an empty value
  incomplete,  // a [FILES] number with only one of its two keys
  outside,     // a path that leads out of the setup or installation directory
  ownPiece,    // a [GLUE] target that is one of its own pieces
};

// A message box setup shows, byte for byte, and the line of SETUP.INI it comes from (0 when
// the key concerned is absent).
struct PlanMessage {
  size_t line = 0;
  std::string text;
  PlanProblem problem = PlanProblem::emptyValue;
  int number = 0;  // of the list entry concerned; 0 for a single key
};

// One [FILES] pair that setup accepts.
struct FilePair {
  int number = 0;
  size_t line = 0;        // of file<n>
  size_t targetLine = 0;  // of target<n>
  std::string source;     // as read, relative to the setup directory; may be a pattern
  std::string target;     // as read, upper-cased with the platform's character rules
  TargetKind kind = TargetKind::skipped;
  // True when the target names a folder of its own (not a $...$ token); setup makes it, even
  // when the database is current, and asks about its first level when a CAT file is read.
  bool folder = false;
  // Relative to the installation directory: "" for program files and skipped pairs, the
  // database directory for $DATABASE$, the target for a folder.
  std::string directory;
  // The first level of `directory`: the category setup looks for in the CAT file when the
  // directory is new. Empty for program files and skipped pairs.
  std::string category;
  bool archive = false;  // extension Z: expanded into `directory`, the archive itself not kept
};

// One path of a [GLUE] entry.
struct GluePath {
  bool present = false;
  size_t line = 0;
  std::string path;      // relative to the installation directory, $DATABASE$ put in
  bool program = false;  // in the installation directory itself: belongs to the program files
};

// One number of [GLUE]: piece A, piece B and the file made of them.
struct GlueEntry {
  int number = 0;
  size_t line = 0;  // of the first of its keys that is present
  GluePath a, b, target;
  // Non-empty when setup leaves the entry out: the message it shows (a path outside the
  // installation directory, a target that is one of its pieces).
  std::string refused;
  PlanProblem refusal = PlanProblem::outside;  // why, when refused
  bool archive = false;  // the target's extension is Z: expanded into its directory and deleted
};

// A number of [SETUP] as the reader for its key sees it.
struct SizeKey {
  bool present = false;  // a value of at least one character, not the absent-key sentinel
  size_t line = 0;
  std::string text;   // as read, cut to the key's buffer
  int32_t value = 0;  // parsed (ParseSize); 0 when absent
};

struct InstallPlan {
  bool fileRead = false;  // false: SETUP.INI could not be read, every key reads as absent

  // [FILES] from pair 1 up to the first pair setup refuses or the first number with neither
  // key. `filesStop` is set when reading stops at a refused pair: the message setup shows
  // there, after the directories of the pairs before it have been made.
  std::vector<FilePair> files;
  std::optional<PlanMessage> filesStop;

  // [GLUE] from 1 up to the first number without piece A (that number is kept when its B or
  // target is present: setup still takes them). `glueStop`: a present but empty value, where setup
  // stops reading.
  std::vector<GlueEntry> glue;
  std::optional<PlanMessage> glueStop;

  int numberOfDisks = 1;  // [SETUP] "Number of Disks"; 0 makes the transfer stop
  size_t numberOfDisksLine = 0;

  // [DIRECTORIES] "DATABASE #1", upper-cased; empty when absent. `databaseDirRefused`: it
  // climbs out of the installation directory, and the loader stops with this message.
  std::string databaseDirName;
  size_t databaseDirLine = 0;
  std::optional<PlanMessage> databaseDirRefused;

  // [SETUP] "Application Name" as read, for the background window's caption and the loader;
  // nullopt when absent.
  std::optional<std::string> applicationName;
  size_t applicationNameLine = 0;

  // The six group sizes of [SETUP] and the two keys of the disk-space check.
  SizeKey exeFilesSize, exeGlueFilesSize, exeZFilesSize;
  SizeKey dbFilesSize, dbGlueFilesSize, dbZFilesSize;
  SizeKey requiredSpace, diskSpace;
};

// Reads the plan from the text of a SETUP.INI. Never fails: what setup would refuse is in the
// plan's messages.
InstallPlan ReadInstallPlan(std::string_view iniText);

// The same from the file at a DOS path; an unreadable file gives the plan of an empty one
// with fileRead false.
InstallPlan LoadInstallPlan(const std::string& iniPath);

// What the transfer does with a pair, given which groups of files it updates: whether it
// makes the pair's directory below the installation directory when nothing of that name is
// there (a folder even when the database is current), and whether it transfers the files.
bool MakesDirectory(const FilePair& pair, bool updateDatabase);
bool TransfersFiles(const FilePair& pair, bool updateProgram, bool updateDatabase);

// Whether the glue keeps a path of an entry that is not refused: the program files' paths
// when the program is updated, the others when the database is.
bool KeepsGluePath(const GluePath& path, bool updateProgram, bool updateDatabase);

// True when setup treats the file as an archive to expand: the characters after the last "."
// of the path are Z, in any case.
bool IsArchiveName(std::string_view path);

}  // namespace setup

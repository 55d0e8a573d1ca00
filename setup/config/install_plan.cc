// The one reading of SETUP.INI's lists. Each key is read as the profile functions read it
// (the first key of a name in the first section of a name, cut to the reader's buffer), and
// each list stops where setup stops reading it.
#include "setup/config/install_plan.h"

#include <memory>

#include "setup/config/setup_config.h"
#include "setup/host/drives/dos.h"
#include "setup/host/profile_text.h"
#include "setup/host/text.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {
namespace {

constexpr const char* kNull = kNullValue;
// Buffer sizes (characters kept plus the terminating zero).
constexpr size_t kListBuffer = 255;   // [FILES], [GLUE] and the six group sizes
constexpr size_t kShortBuffer = 128;  // [DIRECTORIES] and "Application Name"
constexpr size_t kSpaceBuffer = 20;   // "Required Space" and "Disk Space"

class Keys {
 public:
  explicit Keys(std::string_view text) : index_(win::profile::ParseLines(text)) {}

  // The value as GetPrivateProfileString would store it, and its line (0 when absent).
  std::string Read(const char* section, const std::string& key, const char* defaultValue,
                   size_t bufferSize, size_t& line) const {
    const std::string* value = index_.Find(section, key);
    line = index_.LineOf(section, key);
    std::string out = value != nullptr ? *value : defaultValue;
    if (out.size() > bufferSize - 1) out.resize(bufferSize - 1);
    return out;
  }

  // As GetPrivateProfileInt: an absent or empty value gives the default.
  int Integer(const char* section, const char* key, int defaultValue, size_t& line) const {
    const std::string* value = index_.Find(section, key);
    line = index_.LineOf(section, key);
    if (value == nullptr || value->empty()) return defaultValue;
    return win::profile::ParseInt(*value);
  }

 private:
  win::profile::Index index_;
};

SizeKey GroupSize(const Keys& keys, const char* key) {
  SizeKey size;
  size.text = keys.Read("SETUP", key, kNull, kListBuffer, size.line);
  size.present = !text::EqualNoCase(size.text, kNull);
  if (!size.present) size.text.clear();
  size.value = size.present ? ParseSize(size.text) : 0;
  return size;
}

// The disk-space check takes "no characters read" for absence.
SizeKey SpaceKey(const Keys& keys, const char* key) {
  SizeKey size;
  size.text = keys.Read("SETUP", key, "", kSpaceBuffer, size.line);
  size.present = !size.text.empty();
  size.value = ParseSize(size.text);
  return size;
}

void ReadFiles(const Keys& keys, InstallPlan& plan) {
  for (int n = 1;; ++n) {
    const std::string number = std::to_string(n);
    FilePair pair;
    pair.number = n;
    const std::string file = keys.Read("FILES", "file" + number, kNull, kListBuffer, pair.line);
    // The file key is read and tested first.
    if (file.empty()) {
      plan.filesStop = PlanMessage{pair.line, res::LoadString(63), PlanProblem::emptyValue, n};
      return;
    }
    std::string target = keys.Read("FILES", "target" + number, kNull, kListBuffer, pair.targetLine);
    if (target.empty()) {
      plan.filesStop =
          PlanMessage{pair.targetLine, res::LoadString(63), PlanProblem::emptyValue, n};
      return;
    }
    const bool fileMissing = file == kNull;
    const bool targetMissing = target == kNull;
    if (fileMissing && targetMissing) return;
    if (fileMissing || targetMissing) {
      plan.filesStop = PlanMessage{fileMissing ? pair.targetLine : pair.line,
                                   "The FILE/TARGET pair number " + number + " is incomplete.",
                                   PlanProblem::incomplete, n};
      return;
    }

    // Sources stay in the setup directory and targets in the installation directory: a name
    // that climbs out of them would read or replace files of the user's.
    const bool token =
        text::EqualNoCase(target, "$EXE$") || text::EqualNoCase(target, "$DATABASE$");
    if (!util::StaysInside(file) || (!token && !util::StaysInside(target))) {
      // Told at the pair's first line, whichever of its names leads out.
      plan.filesStop = PlanMessage{pair.line,
                                   "The FILE/TARGET pair number " + number +
                                       " names a file outside the setup or installation "
                                       "directory.",
                                   PlanProblem::outside, n};
      return;
    }

    pair.source = file;
    pair.target = win::AnsiUpper(std::move(target));
    pair.archive = IsArchiveName(pair.source);
    if (pair.target == "$EXE$") {
      pair.kind = TargetKind::program;
    } else if (pair.target == "$DATABASE$") {
      pair.kind = TargetKind::database;
      pair.directory = plan.databaseDirName;
    } else if (pair.target.find("$DATABASE") != std::string::npos ||
               text::EqualNoCase(pair.target, "$SKIP$")) {
      pair.kind = TargetKind::skipped;
    } else {
      pair.kind = TargetKind::database;
      pair.folder = true;
      pair.directory = pair.target;
    }
    if (pair.kind == TargetKind::database)
      pair.category = pair.directory.substr(0, pair.directory.find('\\'));
    plan.files.push_back(std::move(pair));
  }
}

void ReadGlue(const Keys& keys, InstallPlan& plan) {
  for (int n = 1;; ++n) {
    const std::string number = std::to_string(n);
    GlueEntry entry;
    entry.number = n;
    GluePath* paths[3] = {&entry.a, &entry.b, &entry.target};
    const std::string names[3] = {"glue" + number + "A", "glue" + number + "B", "glue" + number};
    std::string values[3];
    for (int k = 0; k < 3; ++k)
      values[k] = keys.Read("GLUE", names[k], kNull, kListBuffer, paths[k]->line);
    for (int k = 0; k < 3; ++k) {
      if (values[k].empty()) {
        plan.glueStop =
            PlanMessage{paths[k]->line, res::LoadString(63), PlanProblem::emptyValue, n};
        return;
      }
    }

    // Pieces and joined files stay in the installation directory: a name that climbs out of
    // it would join, and then delete, files of the user's. Judged on the names with the
    // database directory put in, as that is what is written.
    std::string folded[3];
    bool outside = false;
    for (int k = 0; k < 3; ++k) {
      GluePath& path = *paths[k];
      path.present = !text::EqualNoCase(values[k], kNull);
      if (!path.present) continue;
      if (entry.line == 0) entry.line = path.line;
      path.path = util::ReplaceAll(values[k], "$DATABASE$", plan.databaseDirName);
      outside = outside || !util::StaysInside(path.path, &folded[k]);
      // Joined to the installation directory, a path without a backslash has it as its
      // directory.
      path.program = path.path.find('\\') == std::string::npos;
    }
    // A target that is one of its pieces would be joined, then deleted as a piece.
    const bool ownPiece = !outside && entry.target.present &&
                          ((entry.a.present && text::EqualNoCase(folded[2], folded[0])) ||
                           (entry.b.present && text::EqualNoCase(folded[2], folded[1])));
    if (outside || ownPiece) {
      entry.refusal = outside ? PlanProblem::outside : PlanProblem::ownPiece;
      entry.refused = "The glue section number " + number +
                      (outside ? " names a file outside the installation directory."
                               : " names one of its pieces as the file to be made.");
    }
    entry.archive = entry.target.present && IsArchiveName(entry.target.path);
    const bool last = !entry.a.present;
    if (last && !entry.b.present && !entry.target.present) return;
    plan.glue.push_back(std::move(entry));
    if (last) return;
  }
}

}  // namespace

bool IsArchiveName(std::string_view path) {
  const size_t dot = path.rfind('.');
  return dot != std::string_view::npos && text::EqualNoCase(path.substr(dot + 1), "Z");
}

bool MakesDirectory(const FilePair& pair, bool updateDatabase) {
  return pair.kind == TargetKind::database && (pair.folder || updateDatabase);
}

bool TransfersFiles(const FilePair& pair, bool updateProgram, bool updateDatabase) {
  if (pair.kind == TargetKind::program) return updateProgram;
  return pair.kind == TargetKind::database && updateDatabase;
}

bool KeepsGluePath(const GluePath& path, bool updateProgram, bool updateDatabase) {
  return path.present && (path.program ? updateProgram : updateDatabase);
}

InstallPlan ReadInstallPlan(std::string_view iniText) {
  const Keys keys(iniText);
  InstallPlan plan;
  plan.fileRead = true;

  plan.exeFilesSize = GroupSize(keys, "EXE files size");
  plan.exeGlueFilesSize = GroupSize(keys, "EXE GLUE files size");
  plan.exeZFilesSize = GroupSize(keys, "EXE Z files size");
  plan.dbFilesSize = GroupSize(keys, "DB files size");
  plan.dbGlueFilesSize = GroupSize(keys, "DB GLUE files size");
  plan.dbZFilesSize = GroupSize(keys, "DB Z files size");
  plan.requiredSpace = SpaceKey(keys, "Required Space");
  plan.diskSpace = SpaceKey(keys, "Disk Space");
  plan.numberOfDisks = keys.Integer("SETUP", "Number of Disks", 1, plan.numberOfDisksLine);
  const std::string name =
      keys.Read("SETUP", "Application Name", kNull, kShortBuffer, plan.applicationNameLine);
  if (plan.applicationNameLine != 0) plan.applicationName = name;

  const std::string database =
      keys.Read("DIRECTORIES", "DATABASE #1", kNull, kShortBuffer, plan.databaseDirLine);
  plan.databaseDirName =
      text::EqualNoCase(database, kNull) ? std::string() : win::AnsiUpper(database);
  // The database directory is made, filled and listed below the installation directory; a
  // name that climbs out of it would replace files of the user's.
  if (!util::StaysInside(plan.databaseDirName))
    plan.databaseDirRefused = PlanMessage{
        plan.databaseDirLine,
        "The \"DATABASE #1\" item in SETUP.INI names a directory outside the installation "
        "directory.",
        PlanProblem::outside, 0};

  ReadFiles(keys, plan);
  ReadGlue(keys, plan);
  return plan;
}

InstallPlan LoadInstallPlan(const std::string& iniPath) {
  std::unique_ptr<lh::Stream> in = dos::Open(iniPath, dos::OpenMode::read);
  if (!in) {
    InstallPlan plan = ReadInstallPlan("");
    plan.fileRead = false;
    return plan;
  }
  std::string text;
  char buffer[16384];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  const bool failed = in->failed();
  in->close();
  InstallPlan plan = ReadInstallPlan(failed ? std::string_view() : std::string_view(text));
  plan.fileRead = !failed;
  return plan;
}

}  // namespace setup

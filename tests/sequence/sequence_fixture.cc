/*
 * Keeps the process-wide state of an install test in order: drive map, font catalogue, application
 * name, SetupStrings and install outcome. A test builds a SetupIni, writes it with the title's
 * files through WriteDistribution, and calls Run, which puts a new headless session in place and
 * applies the settings before the application object starts. The message queries then read that
 * session, and Completed and Terminated read the global outcome. The message queries dereference
 * the session, so they need a Run first; TearDown copes without one.
 */
#include "tests/sequence/sequence_fixture.h"
#include "setup/host/text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "setup/app/main_window.h"
#include "setup/app/sequence/install_sequence.h"
#include "setup/app/setup_app.h"
#include "setup/desktop/progman_server.h"
#include "setup/host/session/settings.h"
#include "setup/host/win16/shell.h"
#include "setup/util/util.h"
#include "tests/support/program_manager_seam.h"

namespace sequence_test {
namespace {

// Answers by exact, case-sensitive family name: "Times New Roman" yields four styles, "Symbol" one
// face, and another family none.
class RequiredFaces : public win::FontCatalogue {
 public:
  explicit RequiredFaces(bool present) : present_(present) {}
  void EnumFaces(const std::string& family,
                 const std::function<int(const win::FontFace&)>& callback) override {
    if (!present_) return;
    static const win::FontFace kFaces[] = {
        {"Times New Roman", "Times New Roman", win::TRUETYPE_FONTTYPE},
        {"Times New Roman Bold", "Times New Roman", win::TRUETYPE_FONTTYPE},
        {"Times New Roman Bold Italic", "Times New Roman", win::TRUETYPE_FONTTYPE},
        {"Times New Roman Italic", "Times New Roman", win::TRUETYPE_FONTTYPE},
        {"Symbol", "Symbol", win::TRUETYPE_FONTTYPE},
    };
    // A callback that returns 0 ends the enumeration at once, so later faces are not reported.
    for (const win::FontFace& face : kFaces)
      if (face.family == family && callback(face) == 0) return;
  }

 private:
  bool present_;
};

}  // namespace

SetupIni& SetupIni::Set(const std::string& section, const std::string& key,
                        const std::string& value) {
  // Sections and keys match without regard to case, and a match keeps its place and first
  // spelling. After BookIni, Set("setup", "MEDIA", "X") rewrites the existing line as media=X and
  // adds none.
  auto where = std::find_if(sections_.begin(), sections_.end(),
                            [&](const auto& s) { return text::EqualNoCase(s.first, section); });
  // The iterator is taken from insert because growing the vector invalidates the old one.
  if (where == sections_.end()) where = sections_.insert(sections_.end(), {section, {}});
  for (auto& entry : where->second) {
    if (text::EqualNoCase(entry.first, key)) {
      entry.second = value;
      return *this;
    }
  }
  where->second.emplace_back(key, value);
  return *this;
}

// A section or key that is absent changes nothing. A section whose last key goes stays in the
// list, so Text still writes its bracketed header.
SetupIni& SetupIni::Remove(const std::string& section, const std::string& key) {
  for (auto& s : sections_) {
    if (!text::EqualNoCase(s.first, section)) continue;
    std::erase_if(s.second, [&](const auto& entry) { return text::EqualNoCase(entry.first, key); });
  }
  return *this;
}

std::string SetupIni::Text() const {
  std::string text;
  for (const auto& [section, keys] : sections_) {
    text += "[" + section + "]\r\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  }
  return text;
}

// The [FILES] entries name files that WriteDistribution writes. A test that sets a further fileN
// has to put that file on the drive itself.
SetupIni BookIni(const std::string& media) {
  SetupIni ini;
  ini.Set("SETUP", "media", media)
      .Set("SETUP", "executable name", "BOOK.EXE")
      .Set("SETUP", "title file", "BOOK.DBF")
      .Set("SETUP", "Application Name", "Book")
      .Set("SETUP", "Icon Name #1", "Book Viewer")
      .Set("SETUP", "Group Name", "Books")
      .Set("SETUP", "Group File Name", "BOOKS.GRP")
      .Set("SETUP", "Required Space", "1000")
      .Set("SETUP", "Disk Space", "100")
      .Set("QVBOOK", "DB description #1", "The Book")
      .Set("DIRECTORIES", "EXE", "BOOK")
      .Set("DIRECTORIES", "DATABASE #1", "DB")
      .Set("OPTIONS", "Display Files", "NO")
      .Set("FILES", "file1", "BOOK.EXE")
      .Set("FILES", "target1", "$EXE$")
      .Set("FILES", "file2", "BOOK.DBF")
      .Set("FILES", "target2", "$DATABASE$")
      .Set("TEXT", "Exe Dir", "Setup will install Book here.")
      .Set("TEXT", "Exe Dir2", "Type another directory to install elsewhere.")
      .Set("TEXT", "Exe Old Dir", "An earlier Book was found here.")
      .Set("TEXT", "Exe Old Dir2", "Setup will update it.")
      .Set("TEXT", "Exe Db Dir", "The Book program is not in this directory.")
      .Set("TEXT", "Exe Db Dir2", "Type the directory of the Book program.")
      .Set("TEXT", "Exe Exclude Dir", "This directory holds another title.")
      .Set("TEXT", "Exe Exclude Dir2", "Choose another directory.");
  return ini;
}

void SequenceTest::SetUp() {
  drives_.AddDrive('C');
  SetFacesPresent(true);
  win::SetAppName("tinstall");
  // Saved before the next line clears them, so that TearDown can put the earlier strings back.
  savedStrings_ = setup::GetSetupStrings();
  setup::GetSetupStrings() = {};
  // The outcome is global: without this, Completed or Terminated could report the run of an
  // earlier test.
  setup::SetInstallOutcome(setup::InstallOutcome::notRun);
}

void SequenceTest::TearDown() {
  // A failed run is understood from what it showed.
  if (HasFailure() && session_) std::printf("transcript:\n%s\n", session_->Transcript().c_str());
  // The settings of the last Run are global too, so a new object with the built-in Program Manager
  // off is applied over them.
  session::Settings settings;
  settings.builtinProgramManager = false;
  settings.diagnosticsFile = (drives_.Root() / "diagnostics.log").string();
  session::ApplySettings(settings);
  desktop::ApplyProgramManagerSettings(settings);
  win::SetFontCatalogue(nullptr);
  setup::GetSetupStrings() = savedStrings_;
  session_.reset();
}

void SequenceTest::FreshDrives() {
  // The loop walks a copy of the drive map, since RemoveDrive changes the map itself.
  for (const dos::DriveSpec& drive : std::vector<dos::DriveSpec>(dos::GetDriveMap()))
    if (drive.letter != 'C') drives_.RemoveDrive(drive.letter);
  drives_.AddDrive('C');
  // Goes by the folders under the root and not by the map, so the folders of drives just removed
  // are emptied as well. The folders stay, and so do plain files beside them, such as
  // diagnostics.log.
  for (const auto& folder : std::filesystem::directory_iterator(drives_.Root())) {
    if (!folder.is_directory()) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      std::filesystem::remove_all(entry.path());
  }
}

void SequenceTest::SetFacesPresent(bool present) {
  win::SetFontCatalogue(std::make_unique<RequiredFaces>(present));
}

// `setupDir` comes without a trailing backslash: "A:" gives A:\SETUP.INI.
void SequenceTest::WriteDistribution(const std::string& setupDir, const SetupIni& ini) {
  const std::string prefix = setupDir + "\\";
  drives_.WriteFile(prefix + "SETUP.INI", ini.Text());
  drives_.WriteFile(prefix + "BOOK.EXE", "the viewer program", kReleaseStamp);
  drives_.WriteFile(prefix + "BOOK.DBF", "the database", kReleaseStamp);
  drives_.WriteFile(prefix + "exe.dat", "", kReleaseStamp);
  drives_.WriteFile(prefix + "title.dat", "", kReleaseStamp);
}

// SetupStrings and the outcome are not reset here but in SetUp, so a second Run in one test starts
// without that clearing.
int SequenceTest::Run(std::string_view answers, const std::string& programFile,
                      const std::string& commandLine) {
  // Assigning the new session directly would build it before the old one is destroyed, and the old
  // one would then take the front-end away from it.
  session_.reset();  // the old session removes its front-end as it goes
  session_ = std::make_unique<support::HeadlessSession>(answers);
  session::Settings settings;
  // Hands over the map as the test last left it, so drives added or removed since SetUp count.
  settings.drives = dos::GetDriveMap();
  settings.commandLineText = commandLine;
  settings.programFile = programFile;
  settings.builtinProgramManager = true;
  settings.diagnosticsFile = (drives_.Root() / "diagnostics.log").string();
  session::ApplySettings(settings);
  desktop::ApplyProgramManagerSettings(settings);
  dos::SetCurrentDirectory("C:\\");

  setup::SetupApp app;
  return win::RunApplication(app);
}

std::vector<std::string> SequenceTest::MessageTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : session_->MessageBoxes()) texts.push_back(box.text);
  return texts;
}

// Counts boxes, not occurrences: a box that holds `piece` twice adds one, and an empty `piece`
// matches every box.
size_t SequenceTest::CountMessages(std::string_view piece) const {
  size_t count = 0;
  for (const auto& box : session_->MessageBoxes())
    if (box.text.find(piece) != std::string::npos) ++count;
  return count;
}

bool SequenceTest::Completed() const {
  return setup::GetInstallOutcome() == setup::InstallOutcome::completed;
}

bool SequenceTest::Terminated() const {
  return setup::GetInstallOutcome() == setup::InstallOutcome::terminated;
}

// Without a Program Manager the list is empty, the same as when one received no commands.
std::vector<std::string> SequenceTest::ProgmanCommands() const {
  const auto server = desktop::GetProgramManager();
  return server ? desktop::ProgramManagerServerTestSeam::ReceivedCommands(*server)
                : std::vector<std::string>{};
}

}  // namespace sequence_test

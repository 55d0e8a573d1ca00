/*
 * Builds the texts that explain a run's start and end; nothing is printed here, the strings go
 * back to the caller. The start checks look at the settings and the drive map and return an empty
 * string when there is nothing to say. The closing lines draw on the install report filled during
 * the run, so they make sense only once it has ended. Names held in ANSI pass through ShownName,
 * while host paths are already UTF-8.
 */
#include "setup/app/run_report.h"

#include <cstdlib>

#include "codec/text.h"
#include "setup/app/main_window.h"
#include "setup/config/setup_config.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/text.h"
#include "setup/windows/headless/answers.h"

namespace setup {
namespace {

namespace codepage = platform::codepage;

// Without a line break find returns npos, and the whole text is kept.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// A path that maps to no host folder shows as "?", so the message around it can still be built.
std::string HostFolder(const std::string& dosPath) {
  return dos::ToHostPath(dosPath).value_or("?");
}

// Brings its own "; " so that it can be appended to a finished sentence, and is empty when no
// transcript is kept.
std::string TranscriptNote(const session::Settings& settings) {
  return settings.transcriptFile.empty() ? std::string()
                                         : "; transcript: " + settings.transcriptFile;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string StartProblem(const session::Settings& settings) {
  const std::string& programFile = settings.programFile;
  // The program's own directory is offered as the starting point: "D:\SETUP.EXE" is cut at index 2
  // and gives "D:". With no backslash, rfind returns npos, the minimum is the full length and the
  // name stays whole.
  const std::string dir =
      ChooseSetupDir(programFile.substr(0, std::min(programFile.rfind('\\'), programFile.size())));
  if (dir.empty())
    return "tinstall: no setup directory: name one (a DOS path such as D:\\ or a host folder)";
  const bool dosPath = dir.size() >= 2 && dir[1] == ':' && IsDriveLetter(dir[0]);
  // Zero stands for a host path, which has no drive letter; "d:\setup" gives 'D', so case does not
  // matter in the map search.
  const char letter = dosPath ? text::UpperAscii(dir[0]) : 0;
  const dos::DriveSpec* drive = nullptr;
  for (const dos::DriveSpec& d : dos::GetDriveMap())
    if (d.letter == letter) drive = &d;
  // The good case leaves first. Everything after this line only picks the most fitting
  // explanation, from the most specific cause to the plainest, so the order of the tests matters.
  if (drive != nullptr && !drive->hostPath.empty() && dos::Exists(dir + "\\SETUP.INI")) return {};

  // Words after the first that make the whole text name nothing: most often an option given
  // after the setup directory.
  const std::string& words = settings.commandLineArguments;
  if (const size_t blank = words.find(' ');
      blank != std::string::npos && settings.commandLineText == words) {
    const std::string rest = words.substr(blank + 1);
    const std::string left = rest.substr(0, rest.find(' '));
    return "tinstall: '" + left + "' is left over after the setup directory " +
           words.substr(0, blank) + (left.compare(0, 2, "--") == 0 ? " (options go first)" : "") +
           "; the words taken together name no setup directory";
  }
  // This must come before the test for an unmapped drive: a host path leaves the drive null too,
  // and would be reported there with a zero letter.
  if (!dosPath)
    return "tinstall: the setup directory " + (words.empty() ? dir : words) +
           " is neither a host folder nor a DOS path such as D:\\SETUP";
  if (drive == nullptr)
    return std::string("tinstall: the setup directory ") + dir + " is on drive " + letter +
           ":, which " + (settings.loadedFrom.empty() ? "the drive map" : settings.loadedFrom) +
           " does not map";
  if (drive->hostPath.empty())
    return std::string("tinstall: drive ") + letter + ": of the setup directory " + dir +
           " has no disk (its folder is missing)";
  if (!dos::Exists(dir))
    return "tinstall: the setup directory " + dir + " does not exist (host folder " +
           HostFolder(dir) + ")";
  return "tinstall: no SETUP.INI in the setup directory " + dir + " (host folder " +
         HostFolder(dir) + ")";
}

std::string IgnoredWinePrefix(const session::Settings& settings) {
  const char* prefix = std::getenv("WINEPREFIX");
  // Silent when the variable is unset or empty, or when the settings already hold a Wine prefix.
  if (prefix == nullptr || *prefix == '\0' || !settings.winePrefix.empty()) return {};
  return std::string("tinstall: WINEPREFIX=") + prefix +
         " is not a Wine prefix (it has no dosdevices folder); the drives come from " +
         (settings.loadedFrom.empty() ? std::string("the default drive C:") : settings.loadedFrom);
}

std::string CompletionLine(const session::Settings& settings) {
  const std::string& dir = GetInstallReport().installDir;
  // Names from the distribution reach a terminal: in its UTF-8, controls escaped; the host
  // folder's name is UTF-8 already.
  std::string line = "tinstall: " + codepage::ShownName(GetSetupStrings().applicationName) +
                     " installed in " + codepage::ShownName(dir) + " (host folder " +
                     lh::escapeName(HostFolder(dir)) + ")" + TranscriptNote(settings);
  for (const std::string& note : GetInstallReport().runtimeNotes) line += "\n" + note;
  return line;
}

std::string TerminationLine(const session::Settings& settings, const std::string& abortReason) {
  // An abort by the front-end takes precedence, and the last recorded answer is then not
  // mentioned.
  if (!abortReason.empty())
    return "tinstall: the unattended run was ended: " + abortReason + TranscriptNote(settings);
  // A dialog is told from a message box by its nonzero number. With number 0 and no text no answer
  // was recorded, and the cause stays empty unless a load failure is added below.
  const win::LastAnswer& last = GetInstallReport().endedBy;
  std::string cause;
  if (last.dialogId != 0)
    cause = " when dialog " + std::to_string(last.dialogId) + " (\"" +
            codepage::ShownName(last.text) + "\") was closed with " +
            win::headless::AnswerWord(last.answer);
  else if (!last.text.empty())
    cause = " after the message \"" + codepage::ShownName(FirstLine(last.text)) + "\" (answered " +
            win::headless::AnswerWord(last.answer) + ")";
  // A stop that setup shows no message for is said here.
  if (!LoadFailureReason().empty()) cause += "; " + LoadFailureReason();
  return "tinstall: the installation was terminated" + cause + TranscriptNote(settings);
}

}  // namespace setup

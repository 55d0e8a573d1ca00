// The platform layer's own configuration: the drive map, the Windows directory, the shell
// services, the options that come before the setup program's command line text, and the
// program's setting (program file, command line) that follows from them.
//
// Start-up order (the tinstall main):
//   Settings settings;
//   ParseCommandLine(argc, argv, settings, error)   options, then the command line text
//   LoadConfiguration(settings, error)              config file, Wine prefix or the default
//   ApplySettings(settings)                         drive map, Windows directory, shell,
//                                                   transcript and diagnostics, Program Manager
//   win::GetWindowsDirectory()                      made when missing (shell.h: the shell
//                                                   reads the settings, never the reverse)
// A false result of the first two means exit status 2 with `error` shown on standard error.
//
// The configuration file is a profile file:
//   [Drive C]     Path=/host/folder   Kind=fixed|removable|remote|cdrom|ramdisk
//                 FreeBytes=N (optional)   Disks=/host/d1;/host/d2 (optional, removable)
//                 or, for an image drive, Image=/host/TITLE.ISO or (removable)
//                 Images=/host/DISK1.IMG;/host/DISK2.IMG; Kind defaults to cdrom for an ISO
//                 9660 image and to removable for a FAT image
//   [Windows]     Directory=C:\WINDOWS   AnsiCodePage=1252   OemCodePage=437 (numbers or
//                 iconv's names; host file names are UTF-8)
//   [Shell]       Launcher=  HelpViewer=  ProgramManager=builtin|none  Menu=none|freedesktop
//                 (the menu is on by default in a Wine prefix)
//   [Diagnostics] File=/host/file
// A "; comment" after a value is allowed (blank before the semicolon).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"

namespace session {

struct Settings {
  // Options.
  std::string configFile;  // --config (else $TINSTALL_CONFIG, else the XDG default)
  std::string winePrefix;  // --wine-prefix (else $WINEPREFIX when it names a prefix)
  dos::DriveKind mediaKind = dos::DriveKind::cdrom;  // --media-kind
  bool unattended = false;                           // --unattended
  std::string answersFile;                           // --answers
  std::string transcriptFile;                        // --transcript
  std::string recordFile;                            // --record (the Qt front-end)
  bool help = false;                                 // --help: print Usage() and exit 0
  bool version = false;                              // --version
  bool check = false;  // --check: report on the distribution in the setup directory
  bool plan = false;   // --plan: say what the installation would do, and do none of it
  // A plan's stand-in for the default drive C: not made yet: the empty folder that takes its
  // place, and the folder the installation would make.
  struct StandIn {
    std::string folder, shownAs;
  } standIn;
  bool list = false;           // --list: print the installed titles
  std::string uninstall;       // --uninstall NAME: remove an installed title
  std::string verify;          // --verify NAME: compare an installed title with its record
  std::string repair;          // --repair NAME: put back what is missing or damaged
  bool force = false;          // --force: a repair replaces files changed since, too
  bool createNothing = false;  // --list: no default drive, Windows directory or log is made
  std::string run;             // --run NAME: start an installed title (the item: the arguments)

  // The words after the options, joined by single blanks, as given.
  std::string commandLineArguments;
  // What the program sees: the arguments, with a host path turned into a DOS path.
  std::string commandLineText;
  // Why the image named in the arguments could not become a drive, where it says more than
  // that it is none ("" otherwise).
  std::string imageProblem;
  // DOS path of the program file ("" when it lies on no mapped drive).
  std::string programFile;

  // Configuration.
  std::string loadedFrom;  // the configuration file read, "" for the built-in default
  std::vector<dos::DriveSpec> drives;
  std::string windowsDirectory = "C:\\WINDOWS";
  std::string ansiCodePage = "CP1252";  // [Windows] AnsiCodePage: the DOS side of host names
  std::string oemCodePage = "CP437";    // [Windows] OemCodePage: names in FAT images
  std::string launcher;                 // "" = no launcher: a start is only recorded
  std::string helpViewer;               // "" = no viewer: a help request is only recorded
  bool builtinProgramManager = true;
  bool freedesktopMenu = false;
  std::string diagnosticsFile;  // "" = the default (see ApplySettings)
};

// The options text printed for --help.
std::string Usage();

// Reads the layer's options (argv[0] is the program) up to the first argument that is not
// one; the rest, joined by blanks, is the command line text. False with `error` set on an
// unknown option, a missing option value or a bad --media-kind.
bool ParseCommandLine(int argc, const char* const* argv, Settings& settings, std::string& error);

// Fills the configuration part of `settings`: from the configuration file when one is named
// or exists at the default place, the drives of a Wine prefix underneath it when one is
// named, else the built-in default (drive C: in $XDG_DATA_HOME/tinstall/drive_c). Then maps
// the command line text and finds the program file. False with an error naming the file and
// the line on a file it cannot use.
bool LoadConfiguration(Settings& settings, std::string& error);

// Reads one configuration file into `settings` (the drives it names replace those of the
// same letter). Exposed for tests and tools.
bool ReadConfigurationFile(const std::string& hostPath, Settings& settings, std::string& error);
// The drives of a Wine prefix: its dosdevices links, with the kinds of system.reg. A drive
// that is the whole host file system ("/", usually z:) is left out.
bool ReadWinePrefix(const std::string& prefix, std::vector<dos::DriveSpec>& drives,
                    std::string& error);

// Turns a host path given as the command line text into a DOS path: the path on the mapped
// drive that holds it, or else the root of a new drive of `settings.mediaKind` at the first
// free letter from D:. Text that is already a DOS path, or names nothing on the host, is
// kept. Adds the new drive to `settings.drives`. A folder that holds the folder of a mapped
// drive is refused, as nested drives are in a configuration: the text is kept and `error`
// (when given) says why.
std::string MapCommandLineText(const std::string& text, Settings& settings,
                               std::string* error = nullptr);

// Installs the settings process-wide: the drive map, the Windows directory (made by the
// shell's GetWindowsDirectory, which start-up calls next), the launcher and help viewer, the
// transcript and diagnostic files (diagnostics by default beside the transcript as
// <transcript>.diag, else in $XDG_STATE_HOME/tinstall/diagnostics.log), and the built-in Program
// Manager.
void ApplySettings(const Settings& settings);
// The settings in force (a default-constructed record before ApplySettings).
const Settings& CurrentSettings();

// Splits a host command (a launcher or viewer setting) into words without a shell: blanks
// separate words, double or single quotes group, a backslash outside quotes escapes the next
// character and inside double quotes escapes a quote or a backslash.
std::vector<std::string> SplitCommand(const std::string& command);

}  // namespace session

// The layer's options: the usage text and the command line.
#include <string>
#include <string_view>

#include "setup/host/session/settings.h"
#include "setup/host/session/settings_internal.h"

namespace session {

// Holds the help text and turns the command line into fields of Settings. The two share no table,
// so a new option needs a branch in ParseCommandLine and its lines in this text. Options are read
// from the left up to the first word that is none, and what remains is joined into
// commandLineArguments, which is how the setup directory, the DIR of --repair and the ITEM of
// --run arrive. Nothing is carried out here: a flag such as help or list is only set, for the
// caller to act on.
std::string Usage() {
  return "Usage: tinstall [options] [setup directory]\n"
         "\n"
         "Installs a title from the setup directory (a DOS path such as D:\\SETUP, or a host\n"
         "folder, which is given a drive letter of its own when it lies on no mapped drive),\n"
         "or straight from an image: a CD-ROM image (ISO, BIN/CUE, CloneCD, TOC, MDF or CHD;\n"
         "a CD-ROM drive from D:), a floppy image (IMG, IMA, IMD, TD0, CQM ...; drive A:, with\n"
         "the images of its set beside it: DISK1.IMG, DISK2.IMG ...), or a zip holding a\n"
         "setup directory, a floppy set or a CD-ROM image.\n"
         "\n"
         "Options:\n"
         "  --config FILE       configuration file (default: $TINSTALL_CONFIG, else\n"
         "                      $XDG_CONFIG_HOME/tinstall/tinstall.ini)\n"
         "  --wine-prefix DIR   take the drives from a Wine prefix (default: $WINEPREFIX)\n"
         "  --media-kind KIND   kind of the drive made for a host folder: cdrom (default),\n"
         "                      removable, fixed, remote or ramdisk\n"
         "  --unattended        run without windows, answering from --answers\n"
         "  --answers FILE      the answers of an unattended run\n"
         "  --transcript FILE   write what was shown and answered to FILE\n"
         "  --record FILE       record the answers given in the windows to FILE\n"
         "  --check             check the distribution in the setup directory, install nothing\n"
         "  --plan              say what the installation would write, with these drives and\n"
         "                      answers (--answers, else the defaults), and write nothing\n"
         "  --list              list the titles installed, from their records\n"
         "  --uninstall NAME    remove an installed title (NAME as listed, or its directory)\n"
         "  --verify NAME       compare an installed title with its record, one line a\n"
         "                      difference\n"
         "  --repair NAME [DIR] put back what is missing or damaged of an installed title from\n"
         "                      its medium (or the setup directory DIR)\n"
         "  --force             with --repair: replace files changed since the installation too\n"
         "  --run NAME [ITEM]   start an installed title's Program Manager item (default: its\n"
         "                      first) in its Wine prefix, with its media, and wait for it\n"
         "  --help              show this text\n"
         "  --version           show the version\n"
         "\n"
         "Without --transcript, the transcript of the run is kept in\n"
         "$XDG_STATE_HOME/tinstall/ (default ~/.local/state/tinstall/).\n"
         "\n"
         "Exit status:\n"
         "  0  the installation completed\n"
         "  1  the installation was terminated, or an unattended run had to be ended\n"
         "  2  bad options or configuration, or no way to show the windows\n"
         "With --run: the program's own exit status, or 127 when it cannot be started.\n"
         "With --verify: 0 without differences, 1 with, 2 when the title is not installed.\n"
         "With --repair: 0 when all that was damaged is put back, 1 otherwise, 2 when the\n"
         "title or its medium cannot be found.\n";
}

// Reading starts at argv[1], after the program's own name. On false, error holds one line for the
// user, and settings keeps whatever the options before the bad one had set. An option given twice
// keeps its last value, and combinations such as --list with --run are accepted here as they come.
bool ParseCommandLine(int argc, const char* const* argv, Settings& settings, std::string& error) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string option = argv[i];
    // A lone -- ends the options and is itself dropped, so a directory whose name starts with --
    // can still be given after it.
    if (option == "--") {
      ++i;
      break;
    }
    // The first word that is no option ends the reading for good: in --repair NAME DIR --force,
    // the word DIR stops it and --force becomes part of commandLineArguments instead of a flag. A
    // word with a single dash, such as -x, ends it too.
    if (option.size() < 3 || option.compare(0, 2, "--") != 0) break;
    std::string value;
    bool hasValue = false;
    // Only the first = splits, so --answers=a=b gives the option --answers and the value a=b. The
    // option is cut down to its name for the comparisons and messages below.
    if (const size_t equals = option.find('='); equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
      hasValue = true;
    }
    const auto takeValue = [&](std::string& target) {
      // A value joined with = is used even when it is empty. Otherwise the next word is taken
      // whatever it looks like, so --config --list makes --list the file name.
      if (!hasValue) {
        if (i + 1 >= argc) {
          error = "tinstall: option " + option + " needs a value (see --help)";
          return false;
        }
        // Moving i on keeps the outer loop from reading the value again as an option.
        value = argv[++i];
      }
      target = value;
      return true;
    };
    const auto noValue = [&] {
      if (!hasValue) return true;
      error = "tinstall: option " + option + " takes no value (see --help)";
      return false;
    };
    if (option == "--config") {
      if (!takeValue(settings.configFile)) return false;
    } else if (option == "--wine-prefix") {
      if (!takeValue(settings.winePrefix)) return false;
    } else if (option == "--answers") {
      if (!takeValue(settings.answersFile)) return false;
    } else if (option == "--transcript") {
      if (!takeValue(settings.transcriptFile)) return false;
    } else if (option == "--record") {
      if (!takeValue(settings.recordFile)) return false;
    } else if (option == "--media-kind") {
      std::string kind;
      if (!takeValue(kind)) return false;
      // The word goes into a local first, so an unknown one leaves mediaKind as it was.
      const auto parsed = KindNamed(kind);
      if (!parsed) {
        error = "tinstall: unknown media kind '" + kind +
                "' (removable, fixed, remote, cdrom or ramdisk)";
        return false;
      }
      settings.mediaKind = *parsed;
    } else if (option == "--unattended") {
      if (!noValue()) return false;
      settings.unattended = true;
    } else if (option == "--list") {
      if (!noValue()) return false;
      settings.list = true;
    } else if (option == "--uninstall") {
      if (!takeValue(settings.uninstall)) return false;
    } else if (option == "--verify") {
      if (!takeValue(settings.verify)) return false;
    } else if (option == "--repair") {
      if (!takeValue(settings.repair)) return false;
    } else if (option == "--force") {
      if (!noValue()) return false;
      settings.force = true;
    } else if (option == "--run") {
      if (!takeValue(settings.run)) return false;
    } else if (option == "--check") {
      if (!noValue()) return false;
      settings.check = true;
    } else if (option == "--plan") {
      if (!noValue()) return false;
      settings.plan = true;
    } else if (option == "--help") {
      if (!noValue()) return false;
      settings.help = true;
    } else if (option == "--version") {
      if (!noValue()) return false;
      settings.version = true;
    } else {
      error = "tinstall: unknown option " + option + " (see --help)";
      return false;
    }
  }
  settings.commandLineArguments.clear();
  for (; i < argc; ++i) {
    // The words are joined with single blanks and without quotes, so a blank inside a word can no
    // longer be told from one between two words.
    if (!settings.commandLineArguments.empty()) settings.commandLineArguments += ' ';
    settings.commandLineArguments += argv[i];
  }
  return true;
}

}  // namespace session

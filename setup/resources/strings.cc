// The string table: every numbered text of the setup program, byte for byte as shown.
#include <map>
#include <string>

#include "setup/resources/resources.h"

namespace res {
namespace {

// Texts are stored with their placeholders unfilled, so whoever formats one must pass arguments in
// the number, order and type it holds: 10 takes four strings, 44 a number and then a character, 64
// two strings, a character and a string. Changing a placeholder here means changing the code that
// fills it.
const std::map<int, std::string>& Table() {
  // Built on the first call and kept until the program ends, which lets LoadString hand out
  // references into it. A map holds one text per id, so a repeated number would silently lose one
  // of the two texts.
  static const std::map<int, std::string> table = {
      {1, "%s Setup"},
      {10,
       "Setup has determined that a more recent version of %s is currently on your system.  "
       "Consequently, nothing has been updated.  To run, choose the \"%s\" icon from the \"%s\" "
       "group in Program Manager.\n\nWould you like to run %s now?"},
      {11, "Setup has been terminated.\n\n%s was not fully installed."},
      {12,
       "%s has been successfully installed.  To run, choose the \"%s\" icon from the \"%s\" group "
       "in Program Manager.\n\nWould you like to run %s now?"},
      {13, "Microsoft Windows Write"},
      {14, "Microsoft Word for Windows"},
      {15, "Word Perfect for Windows"},
      {16, "Lotus Ami Pro for Windows"},
      {21, "The specified installation directory \"%s\" is not a valid directory."},
      {22,
       "The specified installation directory \"%s\" already exists.  Do you want to install %s to "
       "this directory possibly overwriting some files?"},
      {23,
       "The specified installation directory \"%s\" does not exist.  Do you want Setup to create "
       "it?"},
      {31, "The specified default word processor path \"%s\" is not a valid path.  %s"},
      {32, "%s requires a default word processor to function properly.  Do you want to continue?"},
      {33, "The specified default word processor path \"%s\" does not exist.  %s"},
      {44, "Please insert disk #%d into drive %c."},
      {45, "Please wait while Setup searches for an existing version of %s..."},
      {51, "Unable to allocate memory for the main window."},
      {52, "Unable to determine the setup directory."},
      {60, "Unable to create the directory \"%s\"."},
      {61, "Unable to create the Read Me Item in Program Manager6."},
      {62, "Unable to create the program group and icon in Program Manager."},
      {63, "Unable to read \"setup.ini\"."},
      {64,
       "There is not enough disk space available to install %s.  %s of disk space is available on "
       "drive %c, %s of disk space is needed."},
      {67, "Unequal number of files and targets in the [FILES] section of SETUP.INI."},
      {68, "File decompression failed."},
  };
  return table;
}

}  // namespace

const std::string& LoadString(int id) {
  // The function returns a reference, so the fallback needs an object that outlives the call.
  static const std::string empty;
  const auto& table = Table();
  const auto found = table.find(id);
  // A gap in the numbering, such as 2 to 9, ends up here and gives the empty text instead of
  // failing; a caller that needs a text must check for that itself.
  return found == table.end() ? empty : found->second;
}

}  // namespace res

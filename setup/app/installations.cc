/*
 * Ties the index of installations, which spans drive maps, to the map in force. A run's record is
 * entered with its Wine prefix and configuration file; the listing and the lookup then pass over
 * entries the current map can reach and describe the others by that prefix or file. The drive map
 * has to be set before these calls, since it decides which entries count as being elsewhere.
 */
#include "setup/app/installations.h"

#include <vector>

#include "setup/app/main_window.h"
#include "setup/app/uninstall/uninstall.h"
#include "setup/config/setup_config.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/session/install_index.h"
#include "setup/host/session/install_record.h"
#include "setup/host/text.h"

namespace setup {
namespace {

namespace codepage = platform::codepage;
namespace installs = session::installations;

// Whether an installation's record lies on the drive map in force.
bool OnThisMap(const installs::Installation& installation) {
  // A host path that converts back to a DOS path is within reach of the current drives.
  return dos::FromHostPath(installation.record).has_value();
}

std::string Where(const installs::Installation& i) {
  if (!i.winePrefix.empty()) return "the Wine prefix " + i.winePrefix;
  if (!i.configFile.empty()) return "the drives of " + i.configFile;
  return "the default drive C:";
}

// Ends in a space when not empty, so that "--list" can follow directly; the Wine prefix comes
// before the configuration file, as in Where.
std::string Options(const installs::Installation& i) {
  if (!i.winePrefix.empty()) return "--wine-prefix '" + i.winePrefix + "' ";
  if (!i.configFile.empty()) return "--config '" + i.configFile + "' ";
  return "";
}

}  // namespace

void NoteInstallation(const session::Settings& settings) {
  const std::string& title = GetSetupStrings().applicationName;
  if (title.empty()) return;
  const std::string path = session::record::RecordPathFor(title);
  // Only a record that was read and lies at this title's path is noted, so a run that left none
  // adds nothing.
  for (const session::record::Listed& listed : session::record::ListRecords()) {
    if (!listed.record || !text::EqualNoCase(listed.path, path)) continue;
    if (const auto host = dos::ToHostPath(listed.path))
      installs::NoteInstallation({listed.record->title, listed.record->directory,
                                  settings.winePrefix, settings.loadedFrom, *host});
  }
}

std::string OtherInstallations(const session::Settings& settings) {
  (void)settings;
  std::string lines;
  for (const installs::Installation& i : installs::ReadIndex()) {
    if (OnThisMap(i)) continue;
    lines += codepage::ShownName(i.title) + "\t" + codepage::ShownName(i.directory) + "\tin " +
             Where(i) + " (tinstall " + Options(i) + "--list)\n";
  }
  return lines;
}

bool TakeToInstallation(const std::string& name, session::Settings& settings, std::string& note,
                        const std::string& done) {
  InstalledTitle here;
  std::string error;
  if (FindInstalledTitle(name, here, error)) return false;
  std::vector<installs::Installation> found;
  for (const installs::Installation& i : installs::ReadIndex())
    if (!OnThisMap(i) && (text::EqualNoCase(i.title, name) || text::EqualNoCase(i.directory, name)))
      found.push_back(i);
  // With two matches the choice would be a guess, so the settings change only for a single one.
  if (found.size() != 1) return false;
  // Both fields are replaced, even by an empty one; the caller must load the configuration again
  // for them to take effect.
  settings.winePrefix = found[0].winePrefix;
  settings.configFile = found[0].configFile;
  note = "tinstall: " + codepage::ShownName(found[0].title) + " is installed in " +
         Where(found[0]) + "; it is " + done + " there";
  return true;
}

}  // namespace setup

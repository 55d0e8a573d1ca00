// The marker of unfinished installations: a file in the installation directory that the
// transfer writes before its first file and the install sequence clears once every stage is
// done. While it names a title, that title is not taken for current: the next run transfers
// every group again and goes through every stage, so a cancelled, failed or killed run is
// completed by running setup again.
//
// The marker names its titles, one line each, so that titles installed into one directory
// neither take nor clear each other's. It is SETUP.$$$, or SETUP.$$0 to SETUP.$$9 when that
// name is the user's own file or one the distribution ships there; a file of those names that
// does not begin with the marker's text is never written, renamed or deleted. A marker of
// the earlier kind, without title lines, stands for every title.
#pragma once

#include <string>
#include <vector>

namespace setup {

// The marker file of `installDir`: the one there, else the name a new one would take.
std::string InstallMarkerPath(const std::string& installDir);

// True when a marker in `installDir` names `title`.
bool InstallMarkerNames(const std::string& installDir, const std::string& title);

// Adds `title` to the marker, making one under a name that is neither a file already there
// nor one of `shippedNames` (the names the distribution puts into the directory). False
// when it cannot be written; `path` is then the file that could not be.
bool MarkInstallUnfinished(const std::string& installDir, const std::string& title,
                           const std::vector<std::string>& shippedNames, std::string& path);

// Takes `title` off the marker; the marker goes when no title is left on it.
void ClearInstallMarker(const std::string& installDir, const std::string& title);

}  // namespace setup

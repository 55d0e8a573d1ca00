/*
 * Keeps the list of installations as one text file. A change reads and parses the file, leaves out
 * entries whose record file is gone, alters the list in memory and writes the whole text back.
 * FormatIndex and ParseIndex turn the list into text and back with the same escaping and field
 * order, so they must change together.
 */
#include "setup/host/session/install_index.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "hostio/host_paths.h"
#include "setup/host/drives/file_identity.h"
#include "setup/host/session/install_record.h"
#include "setup/host/session/settings_internal.h"

namespace session::installations {
namespace {

const char kMagic[] = "TINSTALL-INDEX 1";

}  // namespace

std::string IndexPath() {
  return XdgHome("XDG_DATA_HOME", ".local/share") + "/tinstall/installations";
}

std::string FormatIndex(const std::vector<Installation>& installations) {
  std::string text = std::string(kMagic) + "\n";
  for (const Installation& i : installations)
    text += record::EscapeField(i.title) + "\t" + record::EscapeField(i.directory) + "\t" +
            record::EscapeField(i.winePrefix) + "\t" + record::EscapeField(i.configFile) + "\t" +
            record::EscapeField(i.record) + "\n";
  return text;
}

std::vector<Installation> ParseIndex(const std::string& text) {
  std::vector<Installation> installations;
  std::istringstream in(text);
  std::string line;
  // Another first line gives an empty list, the same as a missing file does in ReadIndex.
  if (!std::getline(in, line) || line != kMagic) return installations;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    bool plain = true;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      std::string field;
      // The call stands before `&& plain`, so each field is decoded even after a bad one. For the
      // last field `tab` is npos, and substr stops at the end of the line.
      plain = record::UnescapeField(line.substr(start, tab - start), field) && plain;
      fields.push_back(std::move(field));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // A line of another shape (a later version's, a damaged one) is passed over.
    if (!plain || fields.size() != 5 || fields[0].empty() || fields[4].empty()) continue;
    installations.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
  }
  return installations;
}

namespace {

std::optional<std::string> IndexText() {
  std::ifstream in(IndexPath(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteIndex(const std::vector<Installation>& all) {
  const std::string path = IndexPath();
  return hostio::makeFolders(path.substr(0, path.rfind('/'))) &&
         WriteHostFileWhole(path, FormatIndex(all));
}

}  // namespace

std::vector<Installation> ReadIndex() {
  const auto text = IndexText();
  if (!text) return {};
  std::vector<Installation> kept;
  for (Installation& i : ParseIndex(*text))
    if (dos::IsRegularFile(i.record)) kept.push_back(std::move(i));
  return kept;
}

bool NoteInstallation(const Installation& installation) {
  std::vector<Installation> all = ReadIndex();
  // The record's path identifies an installation, so noting it again replaces its entry and moves
  // it to the end.
  std::erase_if(all, [&](const Installation& i) { return i.record == installation.record; });
  all.push_back(installation);
  return WriteIndex(all);
}

bool ForgetInstallation(const std::string& record) {
  const auto text = IndexText();
  if (!text) return true;  // reading it creates nothing, nor does forgetting
  std::vector<Installation> all = ReadIndex();
  std::erase_if(all, [&](const Installation& i) { return i.record == record; });
  // Compares with the unfiltered list: with three lines, one to forget and one whose record is
  // gone, 1 differs from 3 and the file is rewritten. Equal counts mean nothing was dropped, so
  // nothing is written.
  return all.size() == ParseIndex(*text).size() || WriteIndex(all);
}

}  // namespace session::installations

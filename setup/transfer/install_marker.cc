#include "setup/transfer/install_marker.h"

#include <memory>
#include <optional>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/host/text.h"
#include "setup/util/util.h"

namespace setup {
namespace {

constexpr char kMarkerText[] =
    "Setup has not finished installing this title here.  Run Setup again to complete the "
    "installation.\r\n";
constexpr char kTitleKey[] = "Title=";
// A marker holds a line or two; anything much larger is not one.
constexpr size_t kLargestMarker = 64 * 1024;

// SETUP.$$$ first, then SETUP.$$0 to SETUP.$$9.
std::vector<std::string> MarkerNames() {
  std::vector<std::string> names = {"SETUP.$$$"};
  for (char digit = '0'; digit <= '9'; ++digit) names.push_back(std::string("SETUP.$$") + digit);
  return names;
}

struct Marker {
  std::string path;
  std::vector<std::string> titles;  // empty: the earlier kind, every title's
};

// The marker of that path, or nothing when no such file exists or it is not a marker.
std::optional<Marker> ReadMarker(const std::string& path) {
  std::unique_ptr<lh::Stream> stream = dos::Open(path, dos::OpenMode::read);
  if (!stream) return std::nullopt;
  std::string bytes(kLargestMarker + 1, '\0');
  size_t size = 0;
  while (size < bytes.size()) {
    const size_t got = stream->read(bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    size += got;
  }
  stream->close();
  bytes.resize(size);
  if (size > kLargestMarker || !bytes.starts_with(kMarkerText)) return std::nullopt;
  Marker marker{path, {}};
  size_t start = sizeof kMarkerText - 1;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    if (line.starts_with(kTitleKey)) marker.titles.push_back(line.substr(sizeof kTitleKey - 1));
    start = end + 2;
  }
  return marker;
}

std::vector<Marker> MarkersIn(const std::string& installDir) {
  std::vector<Marker> markers;
  for (const std::string& name : MarkerNames())
    if (auto marker = ReadMarker(util::JoinPath(installDir, name))) markers.push_back(*marker);
  return markers;
}

bool Names(const Marker& marker, const std::string& title) {
  if (marker.titles.empty()) return true;
  for (const std::string& t : marker.titles)
    if (t == title) return true;
  return false;
}

bool WriteMarker(const Marker& marker) {
  // A dry run leaves no mark: it brings no file that could be left unfinished.
  if (session::record::Planning()) return true;
  std::string bytes = kMarkerText;
  for (const std::string& title : marker.titles) bytes += kTitleKey + title + "\r\n";
  return dos::WriteWholeFile(marker.path, bytes);
}

}  // namespace

std::string InstallMarkerPath(const std::string& installDir) {
  const std::vector<Marker> markers = MarkersIn(installDir);
  if (!markers.empty()) return markers.front().path;
  for (const std::string& name : MarkerNames()) {
    const std::string path = util::JoinPath(installDir, name);
    if (!dos::Exists(path)) return path;
  }
  return util::JoinPath(installDir, MarkerNames().front());
}

bool InstallMarkerNames(const std::string& installDir, const std::string& title) {
  for (const Marker& marker : MarkersIn(installDir))
    if (Names(marker, title)) return true;
  return false;
}

bool MarkInstallUnfinished(const std::string& installDir, const std::string& title,
                           const std::vector<std::string>& shippedNames, std::string& path) {
  const auto shipped = [&](const std::string& name) {
    for (const std::string& s : shippedNames)
      if (text::EqualNoCase(s, name)) return true;
    return false;
  };
  // A marker that names the title already (or every title) is kept as it is.
  std::vector<Marker> markers = MarkersIn(installDir);
  for (const Marker& marker : markers)
    if (Names(marker, title)) return true;
  for (Marker& marker : markers) {
    if (shipped(util::FileNamePart(marker.path))) continue;
    marker.titles.push_back(title);
    path = marker.path;
    return WriteMarker(marker);
  }
  for (const std::string& name : MarkerNames()) {
    path = util::JoinPath(installDir, name);
    if (shipped(name) || dos::Exists(path)) continue;
    return WriteMarker(Marker{path, {title}});
  }
  path = util::JoinPath(installDir, MarkerNames().front());
  return false;
}

void ClearInstallMarker(const std::string& installDir, const std::string& title) {
  for (Marker& marker : MarkersIn(installDir)) {
    if (!Names(marker, title)) continue;
    std::erase(marker.titles, title);
    // The earlier kind does not say whose it is; the run that completes takes it, as the
    // setup that wrote it did.
    if (marker.titles.empty())
      dos::DeleteFile(marker.path);
    else
      WriteMarker(marker);
  }
}

}  // namespace setup

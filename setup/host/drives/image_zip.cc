// Distributions kept as a zip: unpacked by libzip into a temporary folder of the run, removed
// when the program ends, and then read as the folders and images they hold.
//
// A zip is someone else's file: a name that leaves the folder, a member that expands past a
// sane bound or past its stated size, an encrypted member, a name given twice, or a zip inside
// the zip ends the unpacking with what it is, and nothing of it is kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hostio/host_paths.h"
#include "setup/host/drives/image.h"
#include "setup/host/drives/image_internal.h"
#include "setup/host/text.h"

namespace dos::image {
namespace {

// The members of a title's distribution: no file of one comes near a gigabyte but a CD
// image, which a zip holds alone; the whole set stays under two CD-ROMs.
constexpr uint64_t kMaxMember = 1u << 30;
constexpr uint64_t kMaxTotal = 2ull << 30;
constexpr uint64_t kMaxMembers = 20000;
// Deflate reaches about 1000:1 on runs of one byte; a member past that is built to expand.
constexpr uint64_t kMaxRatio = 1100;

std::mutex folders_mutex;
std::vector<std::string>* folders = nullptr;
std::map<std::string, std::string>* zipOf = nullptr;  // the zip each folder was unpacked from

void RemoveFolders() {
  std::lock_guard<std::mutex> lock(folders_mutex);
  if (folders == nullptr) return;
  for (const std::string& folder : *folders) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  folders->clear();
}

// A new private folder under the temporary folder, removed at exit.
std::string NewFolder(std::string& error) {
  const std::string folder = detail::TemporaryFolder("zip", error);
  if (folder.empty()) return {};
  std::lock_guard<std::mutex> lock(folders_mutex);
  if (folders == nullptr) {
    folders = new std::vector<std::string>;
    std::atexit(RemoveFolders);
  }
  folders->push_back(folder);
  return folder;
}

// The member's name as parts of a relative path; false when it leaves the folder.
bool Parts(std::string name, std::vector<std::string>& parts) {
  std::replace(name.begin(), name.end(), '\\', '/');
  parts.clear();
  if (name.empty() || name.front() == '/' || (name.size() > 1 && name[1] == ':')) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    for (unsigned char c : part)
      if (c < 0x20) return false;
    parts.push_back(part);
  }
  return true;
}

bool Unpack(zip_t* zip, const std::string& folder, std::string& error) {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0 || static_cast<uint64_t>(count) > kMaxMembers) {
    error = "the zip holds more members than a distribution has";
    return false;
  }
  uint64_t total = 0;
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0) {
      error = "member " + std::to_string(i + 1) + " of the zip cannot be read";
      return false;
    }
    const std::string name = stat.name;
    std::vector<std::string> parts;
    if (!Parts(name, parts)) {
      error = "the zip holds a name that leaves it (" + name.substr(0, 200) + ")";
      return false;
    }
    if (parts.empty()) continue;
    const bool isFolder = name.back() == '/' || name.back() == '\\';
    std::string path = folder;
    for (size_t p = 0; p + 1 < parts.size(); ++p) path += "/" + parts[p];
    if (isFolder) path += "/" + parts.back();
    if (!hostio::makeFolders(path, 0700)) {
      error = "cannot unpack " + name + ": " + std::strerror(errno);
      return false;
    }
    if (isFolder) continue;
    path += "/" + parts.back();
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
      error = "member " + name + " of the zip is encrypted";
      return false;
    }
    const uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    const uint64_t packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    total += size;
    if (size > kMaxMember || total > kMaxTotal ||
        (size > (1u << 20) && size / (packed + 1) > kMaxRatio)) {
      error = "member " + name + " of the zip expands past a sane size (a zip bomb)";
      return false;
    }
    const std::string upper = text::UpperAscii(parts.back());
    if (upper.ends_with(".ZIP")) {
      error = "the zip holds another zip (" + name + "), which is not unpacked";
      return false;
    }
    zip_file_t* member = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (member == nullptr) {
      error = "member " + name + " of the zip cannot be read (" + zip_strerror(zip) + ")";
      return false;
    }
    const int out =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      zip_fclose(member);
      error = errno == EEXIST ? "the zip holds " + name + " twice"
                              : "cannot unpack " + name + ": " + std::strerror(errno);
      return false;
    }
    uint64_t written = 0;
    bool ok = true;
    for (;;) {
      const zip_int64_t got = zip_fread(member, buffer.data(), buffer.size());
      if (got < 0) {
        error = "member " + name + " of the zip is damaged (" + zip_file_strerror(member) + ")";
        ok = false;
        break;
      }
      if (got == 0) break;
      written += static_cast<uint64_t>(got);
      if (written > size) {
        error = "member " + name + " of the zip expands past its stated size (a zip bomb)";
        ok = false;
        break;
      }
      if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) {
        error = "cannot unpack " + name + ": " + std::strerror(errno);
        ok = false;
        break;
      }
    }
    zip_fclose(member);
    if (ok && written != size) {
      error = "member " + name + " of the zip is damaged (it ends early)";
      ok = false;
    }
    // The member's stamp, as the distribution's files have it.
    if (ok && (stat.valid & ZIP_STAT_MTIME)) {
      const struct timespec times[2] = {{stat.mtime, 0}, {stat.mtime, 0}};
      ::futimens(out, times);
    }
    ::close(out);
    if (!ok) return false;
  }
  return true;
}

// The names in a folder, sorted; directories marked by a trailing "/".
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed))
    names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

bool HoldsSetup(const std::string& folder) {
  const auto names = Names(folder);
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& name) { return text::UpperAscii(name) == "SETUP.INI"; });
}

}  // namespace

bool FindDistribution(const std::string& unpacked, Distribution& found, std::string& error) {
  std::string folder = unpacked;
  // A zip of a folder holds the folder.
  for (int depth = 0; depth < 8 && !HoldsSetup(folder); ++depth) {
    const auto names = Names(folder);
    if (names.size() != 1 || !names[0].ends_with('/')) break;
    folder += "/" + names[0].substr(0, names[0].size() - 1);
  }
  if (HoldsSetup(folder)) {
    found = {Distribution::Kind::setupDirectory, folder};
    return true;
  }
  const auto names = Names(folder);
  for (const std::string& name : names) {
    if (name.ends_with('/') && HoldsSetup(folder + "/" + name.substr(0, name.size() - 1))) {
      found = {Distribution::Kind::diskFolder, folder + "/" + name.substr(0, name.size() - 1)};
      return true;
    }
  }
  // A cue sheet before the tracks it names; else the first image of a set.
  std::string image;
  for (const std::string& name : names) {
    if (name.ends_with('/')) continue;
    const Format format = ProbeFormat(folder + "/" + name);
    if (format == Format::none || format == Format::zip) continue;
    if (format == Format::cue) {
      image = folder + "/" + name;
      break;
    }
    if (image.empty()) image = ImageSet(folder + "/" + name).front();
  }
  if (image.empty()) {
    error = "the zip holds neither a setup directory, a floppy set nor a disk image";
    return false;
  }
  found = {Distribution::Kind::image, image};
  return true;
}

void RemoveUnpacked(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::lock_guard<std::mutex> lock(folders_mutex);
  if (folders != nullptr) std::erase(*folders, folder);
}

bool IsUnpacked(const std::string& path) {
  std::lock_guard<std::mutex> lock(folders_mutex);
  if (folders == nullptr) return false;
  return std::any_of(folders->begin(), folders->end(), [&](const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
  });
}

std::string UnpackZip(const std::string& zipPath, std::string& error) {
  int code = 0;
  zip_t* zip = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip == nullptr) {
    zip_error_t why;
    zip_error_init_with_code(&why, code);
    error = std::string("the zip cannot be read (") + zip_error_strerror(&why) + ")";
    zip_error_fini(&why);
    return {};
  }
  std::string folder = NewFolder(error);
  const bool unpacked = !folder.empty() && Unpack(zip, folder, error);
  zip_discard(zip);
  if (!unpacked) {
    if (!folder.empty()) RemoveUnpacked(folder);
    return {};
  }
  std::lock_guard<std::mutex> lock(folders_mutex);
  if (zipOf == nullptr) zipOf = new std::map<std::string, std::string>;
  (*zipOf)[folder] = zipPath;
  return folder;
}

std::string ZipUnpackedInto(const std::string& path) {
  std::lock_guard<std::mutex> lock(folders_mutex);
  if (zipOf == nullptr) return {};
  for (const auto& [folder, zip] : *zipOf)
    if (path == folder || path.starts_with(folder + "/")) return zip;
  return {};
}

}  // namespace dos::image

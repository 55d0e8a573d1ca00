// Profile (INI) files over DOS paths.
//
// The setup logic reads SETUP.INI one key at a time, dozens of times, so a parsed file is
// kept per host path together with its identity (device, inode, size, modification time)
// and its bytes. The identity alone is trusted only when the file had not changed for two
// seconds when it was read; a younger file is read again and compared byte for byte, so an
// edit within the file system's timestamp granularity is never missed. Writes go through the
// drive layer (read-only files and full drives refuse them) and drop the cached copy.
#include "setup/host/win16/profile.h"

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <optional>

#include "setup/host/drives/dos.h"
#include "setup/host/drives/file_identity.h"
#include "setup/host/profile_text.h"
#include "setup/host/session/install_record.h"
#include "setup/host/text.h"
#include "setup/host/win16/shell.h"

namespace win {

namespace {

// A file name without a drive or directory is a file in the Windows directory.
std::string ProfilePath(const std::string& fileName) {
  if (fileName.find_first_of("\\:") != std::string::npos) return fileName;
  std::string directory = GetWindowsDirectory();
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory + fileName;
}

struct CachedFile {
  dos::FileIdentity identity;
  std::string bytes;
  std::unique_ptr<profile::Index> index;
};

std::unordered_map<std::string, CachedFile>& Cache() {
  static std::unordered_map<std::string, CachedFile> cache;
  return cache;
}

bool ReadWhole(const std::string& dosPath, std::string& bytes) {
  auto stream = dos::Open(dosPath, dos::OpenMode::read);
  if (!stream) return false;
  bytes.clear();
  char chunk[16384];
  while (true) {
    const size_t got = stream->read(chunk, sizeof chunk);
    bytes.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  const bool ok = !stream->failed();
  stream->close();
  return ok;
}

// A file on an image drive has no host file to watch: its bytes are compared instead (a
// floppy set's images share their DOS paths). The key cannot clash with a host path.
const profile::Index* LoadFromImage(const std::string& dosPath) {
  std::string bytes;
  if (!ReadWhole(dosPath, bytes)) return nullptr;
  auto& cache = Cache();
  CachedFile& entry = cache["image:" + dosPath];
  if (!entry.index || entry.bytes != bytes) {
    entry.index = std::make_unique<profile::Index>(profile::ParseLines(bytes));
    entry.bytes = std::move(bytes);
  }
  return entry.index.get();
}

// The index of the file, or nullptr when it cannot be read.
const profile::Index* Load(const std::string& fileName) {
  const std::string dosPath = ProfilePath(fileName);
  const auto host = dos::ToHostPath(dosPath);
  if (!host) return LoadFromImage(dosPath);
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Cache().erase(*host);
    return nullptr;
  }
  auto& cache = Cache();
  auto it = cache.find(*host);
  if (it != cache.end() && it->second.identity.Proves(st)) return it->second.index.get();

  const struct timespec readStart = dos::FileIdentity::Now();
  std::string bytes;
  if (!ReadWhole(dosPath, bytes)) return nullptr;
  if (it != cache.end() && it->second.bytes == bytes) {
    it->second.identity.Take(st, readStart);
    return it->second.index.get();
  }
  if (cache.size() >= 64) cache.clear();
  CachedFile& entry = cache[*host];
  entry.identity.Take(st, readStart);
  entry.index = std::make_unique<profile::Index>(profile::ParseLines(bytes));
  entry.bytes = std::move(bytes);
  return entry.index.get();
}

}  // namespace

size_t GetPrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& defaultValue, std::string& out, size_t bufferSize,
                               const std::string& fileName) {
  const profile::Index* index = Load(fileName);
  const std::string* value = index != nullptr ? index->Find(section, key) : nullptr;
  out = value != nullptr ? *value : defaultValue;
  if (bufferSize == 0) {
    out.clear();
  } else if (out.size() > bufferSize - 1) {
    out.resize(bufferSize - 1);
  }
  return out.size();
}

// An empty value counts as absent, as the old reader had it: only digits make a number.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& fileName) {
  const profile::Index* index = Load(fileName);
  const std::string* value = index != nullptr ? index->Find(section, key) : nullptr;
  if (value == nullptr || value->empty()) return defaultValue;
  return profile::ParseInt(*value);
}

namespace {

bool WriteProfile(const std::string& section, const char* key, const char* value,
                  const std::string* line, const std::string& fileName) {
  const std::string dosPath = ProfilePath(fileName);
  const auto host = dos::ToHostPath(dosPath);
  if (!host) return false;
  Cache().erase(*host);
  std::string bytes;
  const bool existed = dos::Exists(dosPath);
  if (existed && !ReadWhole(dosPath, bytes)) return false;
  // Removing from a file that is not there leaves nothing to do.
  if (!existed && (key == nullptr || value == nullptr)) return true;
  const std::string edited = profile::Edit(bytes, section, key, value, line);
  if (existed && edited == bytes) return true;
  session::record::ProfileKeyWritten(dosPath, section, key, existed ? &bytes : nullptr, value);
  if (session::record::Planning()) return true;
  // Replaced whole: a full disk leaves the earlier file, every other section with it.
  return dos::WriteWholeFile(dosPath, edited);
}

}  // namespace

bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& fileName) {
  return WriteProfile(section, key, value, nullptr, fileName);
}

bool WritePrivateProfileLine(const std::string& section, const std::string& key,
                             const std::string& value, const std::string& line,
                             const std::string& fileName) {
  return WriteProfile(section, key.c_str(), value.c_str(), &line, fileName);
}

}  // namespace win

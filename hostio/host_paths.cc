/*
 * Creates folder chains and resolves links through the POSIX calls stat, mkdir and realpath.
 */
#include "hostio/host_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace hostio {

namespace {

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool makeFolders(const std::string& path, mode_t mode) {
  if (path.empty() || isFolder(path)) return true;
  const size_t slash = path.find_last_of('/');
  // Parents come first: "/a/b/c" recurses to "/a/b" and then "/a", where the slash at 0 stops it.
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), mode))
    return false;
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // Another process may have made the folder since the check; a plain file of that name still
  // fails.
  return errno == EEXIST && isFolder(path);
}

std::string realPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

}  // namespace hostio

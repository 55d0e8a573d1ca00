// Host paths: folders made on the way and links resolved.
#pragma once

#include <sys/types.h>

#include <string>

namespace hostio {

// Makes the folder `path` and every missing one above it, as `mkdir -p` does, each with
// `mode` (less the umask); true when `path` is a folder then. An empty path is one.
bool makeFolders(const std::string& path, mode_t mode = 0777);
// The absolute path of `path` with every link, "." and ".." resolved; empty when the path
// or a folder on it does not exist.
std::string realPath(const std::string& path);

}  // namespace hostio

// What a cache of the host's files keeps to know a file or directory again without reading
// it: device, inode, size and modification time, and whether that time was already two
// seconds old when the copy was read. Past any file system's timestamp granularity, a later
// change cannot carry the same time, so a settled identity alone proves the copy current; an
// unsettled one must be read again.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <string>

namespace dos {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  bool settled = false;

  // The clock, read before the copy is read.
  static struct timespec Now() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
  }
  // Records `st` for a copy whose reading started at `readStart`.
  void Take(const struct stat& st, const struct timespec& readStart) {
    device = st.st_dev;
    inode = st.st_ino;
    size = st.st_size;
    modified = st.st_mtim;
    settled = readStart.tv_sec - st.st_mtim.tv_sec >= 2;
  }
  bool Same(const struct stat& st) const {
    return device == st.st_dev && inode == st.st_ino && size == st.st_size &&
           modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec;
  }
  // The copy taken with this identity is still the file's content.
  bool Proves(const struct stat& st) const { return settled && Same(st); }
};

// A host path that names a regular file (through links); false for an empty path.
inline bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace dos

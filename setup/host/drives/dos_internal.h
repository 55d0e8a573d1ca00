// Shared between the drive layer's files: the drive table and path resolution.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/text.h"

namespace dos::detail {

struct ImageDisk;  // dos_image.cc

struct Drive {
  DriveSpec spec;
  std::string root;  // canonical host folder of the disk in the drive; "" when none
  // An image drive (its host path a file): the image in the drive, null when it cannot be
  // read. Its `root` stays "", so nothing that works on host paths reaches it.
  bool isImage = false;
  std::shared_ptr<ImageDisk> image;
  bool limited = false;
  uint64_t remaining = 0;  // bytes the drive still takes when `limited`
};

// nullptr when the letter is not mapped.
Drive* FindDrive(int driveIndex);

// A DOS path taken apart: drive index and the components after ".", ".." and empty ones
// were folded away (".." stops at the root).
struct DosPath {
  int drive = -1;
  std::vector<std::string> parts;
  std::string Text() const;  // X:\A\B, or X:\ for the root
};
std::optional<DosPath> ParseDosPath(std::string_view path);

// A DOS path resolved onto the host. Existing components were matched without regard to
// case; the first missing one and all after it are taken as written (`exists` is false).
// Every existing component lies inside the drive's folder, symbolic links included.
struct Resolved {
  int drive = -1;
  std::string host;   // canonical: what opening, stamps and attributes act on
  std::string entry;  // the directory entry itself (a link, when the last part is one)
  bool exists = false;
  bool parentExists = false;  // every component but the last exists (creation can work)
  std::string dosText;        // the normalised DOS path
};
std::optional<Resolved> Resolve(std::string_view dosPath);
// Resolve, and an existing path opened with `flags` (close-on-exec added): `fd` is -1 when it
// does not exist or that open fails. Where no link is on the way, the open is the resolution.
std::optional<Resolved> ResolveAndOpen(std::string_view dosPath, int flags, int& fd);

// A name in directory `hostDir` (canonical, inside `root`) matched without regard to case.
// Returns the host name as stored, or nullopt when there is none.
std::optional<std::string> LookupName(const std::string& hostDir, const std::string& name);
// Forgets what is known about a directory's names (after this layer changed it).
void ForgetDirectory(const std::string& hostDir);
// Whether listings may be kept by watches (on by default); off, every folder is taken as one
// on a file system that watches cannot follow. Forgets every listing.
void WatchListings(bool on);

// Whether `path` (canonical) is `root` or lies under it.
bool Within(std::string_view path, std::string_view root);

// Bytes that never stand in a DOS name and that could mean something to the host or to a
// pattern. Blanks and bytes above 0x7F are left alone: long host names carry them.
bool ForbiddenInPath(unsigned char c);

// The host folder that holds `host` ("." for a bare name).
std::string ParentOf(const std::string& host);
// An existing path's canonical facts; false when it does not exist for DOS.
bool StatPath(const std::string& path, Resolved& resolved, struct stat& st);

// A name folded as DOS compares names (ASCII upper case), the key of a folder listing.
std::string Folded(std::string_view name);
// The DOS name of a host name (UTF-8 on the host, the ANSI code page in DOS); nullopt for a
// host name with no form there, which DOS does not see.
std::optional<std::string> DosNameOf(std::string_view hostName);
// The host name of a DOS name; nullopt for a byte the code page leaves undefined.
std::optional<std::string> HostNameOf(std::string_view dosName);
// A host name folded as its DOS name is; a name DOS cannot see folds to a key no DOS name has.
std::string HostFolded(std::string_view hostName);

// The drive's byte budget (drives with stated free bytes): takes up to `n` bytes and returns
// how many it took.
uint64_t TakeBytes(int driveIndex, uint64_t n);

// --- image drives (dos_image.cc) ---
// Every operation on an image drive reads the image; writes, deletions and creations are
// refused there as on a write-protected disk.

// Whether a host path names an image file rather than a folder.
bool IsImageFile(const std::string& hostPath);
// Opens the image named by the drive's spec (reports an image it cannot read).
void LoadImage(Drive& drive);
// Whether the path lies on an image drive.
bool OnImage(std::string_view dosPath);
struct ImageFacts {
  bool directory = false;
  uint8_t attributes = 0;
  uint16_t date = 0, time = 0;
  uint64_t size = 0;
};
// The facts of an existing entry on an image drive.
bool ImageStat(std::string_view dosPath, ImageFacts& facts);
// The identity of a directory on an image drive, from what it holds (nullopt for files and
// where the image cannot tell): one per disk and directory, never a host file's.
std::optional<FileId> ImageIdentity(std::string_view dosPath);
// The normalised path of an existing directory on an image drive.
std::optional<DosPath> ImageDirectory(std::string_view dosPath);
// FindHandle and ListDirectory on an image drive: `wanted` holds the hidden, system and
// directory bits of the search's mask.
bool ImageFind(std::string_view directory, std::string_view pattern, uint8_t wanted,
               std::vector<FindData>& found);
bool ImageList(std::string_view directory, std::vector<DirEntry>& entries,
               std::optional<FileId>* identity = nullptr);
std::unique_ptr<lh::Stream> ImageOpen(std::string_view dosPath, OpenMode mode);
// InsertDiskWithMarker for a set of images.
bool ImageInsert(Drive& drive, const std::string& markerName);
bool ImageBootSector(const Drive& drive, uint8_t sector[512]);

}  // namespace dos::detail

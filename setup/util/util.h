// File, directory and drive utilities of the setup program, over the DOS drive layer.
// None shows a message; each reports by its result (1 yes/success, 0 no/failure unless noted).
#pragma once

#include <cstdint>
#include <string>

#include "setup/util/stream_copy.h"

namespace util {

constexpr unsigned WM_TRANSFER_PROGRESS = 0x0400 + 99;  // wParam 0, lParam chunk bytes

// DriveType codes.
constexpr int DRIVE_INVALID = -1;
constexpr int DRIVE_ABSENT = 0;
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;

// The parts of a DOS path around its last backslash: the directory ("" without one) and the
// file name (the whole path without one).
std::string DirectoryPart(const std::string& path);
std::string FileNamePart(const std::string& path);

int IsValidNameChar(char c);
int IsValidFileName(const std::string& name);
int IsValidDirPath(const std::string& path);
int IsValidFilePath(const std::string& path);
int FileExists(const std::string& path);
int DirExists(const std::string& path);
int MakeDirPath(const std::string& path);
int RemoveFile(const std::string& path);
// Bytes copied, 0 on failure; `progress` (may be empty) is told each chunk, and a stop
// fails the copy unless it answers the chunk that ended the file.
uint32_t FileCopy(const std::string& source, const std::string& destination,
                  const CopyProgress& progress = {});
uint32_t CopyMatchingFiles(const std::string& sourceDir, const std::string& destinationDir,
                           const std::string& pattern, const CopyProgress& progress = {});
uint32_t DriveFreeBytes(char driveLetter);
std::string FormatMegabytes(uint32_t bytes);  // "%d.%.2d MB", 1 MB = 1,024,000 bytes
int ClassifyDrive(char driveLetter);
std::string JoinPath(const std::string& directory, const std::string& name);
std::string StripTrailingBackslash(const std::string& path);
// Whether a name relative to a directory stays inside it: no drive, no leading backslash,
// and no ".." that climbs above where it started ("A\..\B" stays, "A\..\..\B" leaves).
// `folded`, when given, receives the name with "." and ".." worked out ("A\.\..\B" is "B"),
// the form in which two names of one file compare equal (without regard to case).
bool StaysInside(const std::string& relative, std::string* folded = nullptr);
// Whether a full path lies inside `directory` by that rule: the directory, a backslash and a
// name that stays inside it (compared without regard to case).
bool LiesInside(const std::string& path, const std::string& directory);
// Every occurrence of `token` replaced, searching on behind each replacement (a replacement
// is never searched again). The result belongs to the caller.
std::string ReplaceAll(const std::string& text, const std::string& token,
                       const std::string& replacement);

}  // namespace util

// The drives an installed title keeps using, made to exist in the Wine prefix it was installed
// into, and taken back again.
//
// A title installed from a CD-ROM reads its database from that drive ever after (QDEX.DB and
// STARTUP.CFG name D:\ALMANAC), so the prefix must have the drive once setup has gone:
//   - a dosdevices link "d:" to the media folder, or, for an image, to a read-only copy of the
//     medium in <prefix>/tinstall-media/<letter> (Wine reads no image file itself);
//   - the drive's kind under [Software\\Wine\\Drives] in system.reg ("d:"="cdrom");
//   - the volume label in a .windows-label in the drive's root, where the folder is ours (the
//     copy); a user's folder is never written to.
// A letter that the prefix already uses for something else is never taken over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"

namespace session::wine {

// What giving the prefix its drives did: what was added (each entry recorded on the open
// installation record before it was made) and one line per drive for the person at the
// terminal: where the title finds it at run time, or why it cannot.
struct ProvideOutcome {
  std::vector<record::WineDriveEntry> added;
  std::vector<std::string> notes;
};
// Makes each drive of `letters` of the drive map in force exist in the prefix.
ProvideOutcome ProvideDrives(const std::string& prefix, const std::string& letters);

// Whether the medium a drive entry leads to is there (a folder moved away, a disc not
// mounted, a copy deleted: not).
bool MediumPresent(const record::WineDriveEntry& entry);

// Takes back what ProvideDrives added, each part only while it is still as written. Returns
// the lines that say what was kept and why (empty when everything went).
std::vector<std::string> RemoveDrive(const record::WineDriveEntry& entry);

// The kind a word of [Software\\Wine\\Drives] names ("hd", "floppy", "cdrom", "network",
// "ramdisk", any case), and the word of a kind.
std::optional<dos::DriveKind> KindOfWord(const std::string& word);
std::string WordOfKind(dos::DriveKind kind);

// What a program file is, from its header: a DOS program (MZ alone), a 16-bit Windows program
// (NE), a 32- or 64-bit one (PE); `unknown` when it is none of these or cannot be read.
enum class ProgramKind { unknown, dos, ne, pe };
ProgramKind ReadProgramKind(const std::string& dosPath);
// Whether the installed Wine can run 16-bit programs (its 32-bit part, with krnl386.exe16).
bool WineRuns16Bit();

// The lines under [Software\\Wine\\Drives] of a prefix's system.reg text: `line` added to
// the section (made when missing: `created` says so) or removed from it, and the section
// with it when it was made for the line and holds nothing else. The text is kept byte for
// byte otherwise. Exposed for tests.
std::string AddDriveLine(const std::string& registry, const std::string& line, bool& created);
std::string RemoveDriveLine(const std::string& registry, const std::string& line,
                            bool sectionCreated);

}  // namespace session::wine

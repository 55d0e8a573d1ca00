// The record of an installation: what one run of the setup program wrote, so that a later
// run can list the installed titles and remove exactly what was written.
//
// The writers call the recorder just before they create or change something, so that a run
// killed at any point has on record all it wrote (a removal passes over what is not there);
// every call does nothing while no record is open (tests of a single stage, the checker). The
// record lies outside the title's directory, in <Windows directory>\TINSTALL\<name>.LOG. A
// run writes it whole (through a work file in the same folder, flushed, renamed) at its first
// change and at its end; in between each change is a line appended to its journal <name>.JNL
// and flushed, so a save costs what changed, and a killed run leaves the record and a journal
// that readers take in with it. An update of a title extends its record.
//
// The file is text, one entry a line (CR LF), fields separated by a TAB; a field's "%",
// TAB, CR and LF are written %25, %09, %0D, %0A:
//
//   TINSTALL-RECORD 1                             first line: the format and its version
//   TITLE     <application name>
//   DIRECTORY <installation directory>
//   MEDIA     DISK | CDROM | COMPUSERVE
//   DATE      YYYY-MM-DD HH:MM:SS                 the last run that wrote to the record
//   STATE     complete | incomplete              incomplete: the last run did not finish
//   MEDIUM    <setup directory> <host folder or image> <label>
//                                                 where the last run read the title from
//                                                 (absent in records of earlier versions)
//   DIR       <path>                              a directory the installation created
//   FILE      <path> <size> <sha-256> new|replaced   the bytes written, as a hex digest
//   PARTIAL   <path> new|replaced [<size> <sha-256>]  a file being written when the record
//                                                 was written last (a killed run leaves it);
//                                                 with the bytes it was about to take once known
//   WORK      <path>                              a work file of the run, not yet renamed
//   PROFILE   <file> <section> <key> new|was <earlier value> [<earlier line>]
//                                                 the line's bytes when a rewrite of the
//                                                 value would not give them back
//   VALUE     <file> <section> <key> <value>      the value the installation last wrote
//   PROFILEFILE <file>                            a profile file the installation created
//   DATABASE  <file> <line> new|existing          the line added to the database list, and
//                                                 whether the list was made for it
//   GROUP     <group> new|existing
//   ITEM      <group> <item>
//   MENU      <path>                              a desktop menu file written
//   WINEDRIVE <prefix> <letter> <link target> <system.reg line> new|existing <copy>
//                                                 a drive given to the Wine prefix (host
//                                                 paths; "" for a part not made), and
//                                                 whether the registry's drives section
//                                                 was made for it
//   END                                           last line: the record is whole
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/stream.h"

namespace session::record {

struct FileEntry {
  std::string path;
  uint64_t size = 0;
  std::string sha256;  // lower-case hex
  bool replaced = false;
};
struct ProfileEntry {
  ProfileEntry() = default;
  ProfileEntry(std::string file_, std::string section_, std::string key_,
               std::optional<std::string> earlier_, std::string earlierLine_ = "")
      : file(std::move(file_)),
        section(std::move(section_)),
        key(std::move(key_)),
        earlier(std::move(earlier_)),
        earlierLine(std::move(earlierLine_)) {}

  std::string file, section, key;
  std::optional<std::string> earlier;  // nullopt: the key was new
  // The earlier line's bytes (line end included) where writing `earlier` back would not give
  // them ("Order= 1"); "" otherwise.
  std::string earlierLine;
};
// The value a key was given, so that a check can tell it changed and a repair can write it
// again.
struct ValueEntry {
  std::string file, section, key, value;
};
// The medium a run read the title from: its setup directory as a DOS path, and the host
// folder or image file that was in that drive, with the label the image shows.
struct MediumEntry {
  std::string setupDir, hostPath, label;
};
struct DatabaseEntry {
  std::string file, line;
  bool created = false;
};
struct GroupEntry {
  std::string name;
  bool created = false;
};
struct ItemEntry {
  std::string group, item;
};

struct WineDriveEntry {
  std::string prefix;  // the prefix's host folder
  char letter = 'D';
  std::string link;             // what the dosdevices link made leads to
  std::string registryLine;     // the line added under [Software\\Wine\\Drives]
  bool sectionCreated = false;  // that section was made for it
  std::string copy;             // the read-only copy of an image made for the drive
};

struct Record {
  std::string title, directory, media, date;
  bool complete = false;
  MediumEntry medium;  // hostPath "" when not on record
  std::vector<std::string> directories;
  std::vector<FileEntry> files;
  std::vector<FileEntry> partial;  // digest empty until the new bytes are known
  std::vector<std::string> workFiles;
  std::vector<ProfileEntry> profiles;
  std::vector<ValueEntry> values;
  std::vector<std::string> profileFiles;
  std::vector<DatabaseEntry> databases;
  std::vector<GroupEntry> groups;
  std::vector<ItemEntry> items;
  std::vector<std::string> menus;
  std::vector<WineDriveEntry> wineDrives;
};

std::string Format(const Record& record);
// A field as the record writes it ("%", TAB, CR, LF as %25, %09, %0D, %0A), and back (false
// on a "%" without two hex digits). The installations index writes its fields alike.
std::string EscapeField(const std::string& field);
bool UnescapeField(const std::string& field, std::string& out);
// False with `error` set on anything but a whole record of this format.
bool Parse(const std::string& text, Record& record, std::string& error);

// The folder of the records and the record of a title (an 8.3 name made from its name).
std::string RecordFolder();
std::string RecordPathFor(const std::string& title);
// Every record in the folder: its path, and the record or the reason it cannot be read.
struct Listed {
  std::string path;
  std::optional<Record> record;
  std::string error;
};
std::vector<Listed> ListRecords();
// The text of a record file (at most a little over the largest record); false when it
// cannot be read.
bool ReadRecordText(const std::string& dosPath, std::string& text);
// Writes crash-safely (a work file of its own in the same folder, flushed, renamed), taking
// the place of the record and its journal. False on failure.
bool WriteRecord(const std::string& dosPath, const Record& record);
// What a run adds to a record goes to its journal (<name>.JNL beside it), one entry a line
// after a first line "TINSTALL-JOURNAL 1" and the title's TITLE line, until the run writes
// the whole record again at its end. Reading a record takes its journal in.
bool ReadJournal(const std::string& recordPath, Record& record, std::string& error);
// The text of a journal taken into its record; false with `error` set (and the record half
// extended) when it is not a journal of the record's title.
bool MergeJournal(const std::string& text, Record& record, std::string& error);
// Before a record is deleted or made anew: its journal, and what RemoveStaleFiles takes.
void RemoveLeftovers(const std::string& recordPath);
// The work files killed runs left in the records' folder, and journals whose record is gone.
// Only under the run lock.
void RemoveStaleFiles();
// SHA-256 of a file's bytes (lower-case hex); nullopt when it cannot be read.
std::optional<std::string> FileDigest(const std::string& dosPath, uint64_t& size);

// --- The recorder -------------------------------------------------------------------------

// Opens the record of a title for this run, extending an earlier record of the title; the
// caller holds the run lock. Its first change writes it whole (as incomplete) and starts its
// journal; each later change is one line appended to the journal. False when no record can
// be written (Error says why; the run must not go on).
bool Begin(const std::string& title, const std::string& media);
// The installation directory, once chosen.
void SetDirectory(const std::string& directory);
// The medium the run reads from: `setupDir` and what is in its drive.
void SetMedium(const std::string& setupDir);
// Marks it complete and writes it whole, the journal folded in, and closes it; false when
// the record could not be written. Abandon writes it as incomplete and closes it.
bool Finish();
void Abandon();
bool Active();
// While a title is removed, the work files of the removal's own rewrites (profiles, the
// database list) go on the title's record as they are made, so that a removal killed in one
// leaves it to the next. No recording of an installation is open meanwhile.
void BeginRemoval(const std::string& recordPath, const Record& record);
void EndRemoval();
// The work files the open record lists: before this run stages anything, those a killed run
// left.
std::vector<std::string> WorkFilesOnRecord();
// Whether a write of the open record has failed: what is written from then on is not on
// record, so the run must stop. Error: why, for the user.
bool Failed();
std::string Error();

// A file about to be created or replaced. Its bytes are taken at the next call of the
// recorder (writers work one file after the other); until then it is on record as partial. A
// file that is gone by then (an archive copy expanded and deleted, a glued piece) drops out.
// Whether it was there before is asked now: a file not on the record that its folder held
// when the run first wrote into the folder is another's (the user's, or another title's).
void FileWritten(const std::string& path);
// A work file about to be made, under a name of the run's own; a killed run leaves it on
// record for the removal.
void WorkFileMade(const std::string& workPath);
// The work file about to take the name `path`: its bytes are the ones the file will hold, so a
// killed run's record can tell them from a file changed since.
void FileCommitting(const std::string& path, const std::string& workPath);
void DirectoryCreated(const std::string& path);
// A profile key written; `earlierText` the file's text before, nullptr when it was new;
// `value` the value given, nullptr when the key is taken out.
void ProfileKeyWritten(const std::string& file, const std::string& section, const char* key,
                       const std::string* earlierText, const char* value = nullptr);
void DatabaseLineAdded(const std::string& file, const std::string& line, bool createdList);
void GroupUsed(const std::string& group, bool created);
// An item added to the group last used.
void ItemAdded(const std::string& item);
void MenuFileWritten(const std::string& path);
void WineDriveAdded(const WineDriveEntry& drive);

// --- The dry run --------------------------------------------------------------------------

// Opens the recorder for a plan: the title's earlier record is read as an installation reads
// it, and the changes the writers name are collected by the record's own rules instead of
// written (no record, no journal, no folder), while the drive layer holds every write
// (dos::HoldWrites), and after EndPlan too, until the caller releases them. The writers ask
// Planning() at the point where they would write, name what they would write, and go on as if it
// were written.
bool BeginPlan(const std::string& title, const std::string& media);
void EndPlan();
bool Planning();
// What the run would add to the record: this run's entries only, the files a later step
// would consume (deleted) left out.
Record Planned();
// A file the run would write, of `size` bytes, holding the bytes of the files `origin`
// names one after the other (DOS paths; a planned file among them stands for its own
// origin); no origin when no later step reads it. What lies on a removable drive is read at
// once: a later step reads it when another disk is in the drive.
void FilePlanned(const std::string& path, uint64_t size, std::vector<std::string> origin = {});
// A planned file's bytes as a later step would read them (from its origin), or the file
// itself when it is not planned; nullptr when they cannot be read.
std::unique_ptr<lh::Stream> OpenPlanned(const std::string& path);
// A file whose bytes are made only if a later step reads them (an archive member, decoded
// then).
void FilePlanned(const std::string& path, uint64_t size,
                 std::function<std::vector<uint8_t>()> bytesOnDemand);
// What a plan says in words: a change no record entry stands for (the user's annotations
// joined, say), in the order said.
void PlanNote(const std::string& text);
std::vector<std::string> PlanNotes();
// The files already on the drives that the run would delete (used files of a download, a
// killed run's work files), in the order deleted; a deletion held in a plan counts as done.
std::vector<std::string> PlannedDeletions();
// Whether the plan holds a file (and its size) or a directory of that name.
bool PlannedFile(const std::string& path, uint64_t* size = nullptr);
bool PlannedDirectory(const std::string& path);

}  // namespace session::record

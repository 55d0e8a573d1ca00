// Inside the records: one entry line read both ways, and the rules by which entries extend a
// record. The recorder and the replay of a journal both go through them, so a record rebuilt
// from its journal is the record the run held.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "setup/host/session/install_record.h"

namespace session::record {

// The journal the recorder appends to.
class Journal {
 public:
  Journal() = default;
  ~Journal() { Close(); }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  Journal& operator=(Journal&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  // Starts the journal of a record afresh.
  bool Open(const std::string& recordPath, const std::string& title);
  // Entry lines, on the disk when it answers true.
  // Without `sync` they survive a killed process but not a power cut.
  bool Append(const std::string& lines, bool sync = true);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  static std::string Lines(std::initializer_list<std::string> fields);

 private:
  int fd_ = -1;
};
// Whether records can be written: the folder is there (made now when missing) and takes a
// file. False with `error` set.
bool RecordFolderUsable(std::string& error);

}  // namespace session::record

namespace session::record::detail {

// A line's fields, unescaped. False on a bad escape.
bool SplitFields(const std::string& raw, std::vector<std::string>& fields, std::string& error);
// One entry line (not END) read into `record`: a header field set, a list entry appended.
bool ReadEntry(const std::vector<std::string>& fields, Record& record, std::string& error);
// The entry lines of `entries`' lists (no header, no END).
std::string FormatEntries(const Record& entries);

// Extends a record by entries, in time independent of its size. Taking an entry twice
// changes nothing the second time, so a journal replayed over the record it was compacted
// into gives that record again.
class Merger {
 public:
  explicit Merger(Record& record);
  // What `entries`' lists hold, added: a file replaces its earlier entry and ends its partial
  // one (a later partial entry brings that back, in its place); a database line keeps the
  // word that the list was made for the title; the rest is added when not yet there. True
  // when the record changed. The record's partial list is brought up to date by Settle.
  bool Merge(const Record& entries);
  void Settle();
  const FileEntry* File(const std::string& path) const;
  const FileEntry* Partial(const std::string& path) const;

 private:
  struct PartialFile {
    FileEntry entry;
    uint64_t at = 0;  // when last named partial, against `fileAt_`
  };
  bool Shown(const PartialFile& partial) const;
  Record& record_;
  std::unordered_map<std::string, size_t> files_, partial_, databases_, values_;
  std::vector<PartialFile> partials_;                 // every path ever partial, in order
  std::unordered_map<std::string, uint64_t> fileAt_;  // when a file entry last came
  uint64_t clock_ = 0;
  std::unordered_set<std::string> others_;  // every other kind, by kind and upper-case key
};

}  // namespace session::record::detail

// The record as text and as a file: its format both ways, where records lie, the
// crash-safe write and the digest of a file.
#include "setup/host/session/install_record.h"
#include "setup/host/session/record_journal.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>

#include "setup/host/drives/dos.h"
#include "setup/host/session/settings.h"
#include "setup/host/text.h"

namespace session::record {
namespace {

// Format writes this as the first line and Parse compares the whole line with it, tab and number
// included, so a file with another number after the tab is refused before any entry is read.
constexpr const char* kMagic = "TINSTALL-RECORD\t1";
// 16,777,216 bytes, for records and journals alike. ReadRecordText stops once it has passed this,
// and its callers test the size again to tell an overlong text from a whole one.
constexpr size_t kRecordLimit = 16u << 20;

// Tabs part fields and CR LF ends lines, so a field may hold none of them raw. The percent sign is
// coded too, or Unescape would take a literal one for a code: a field of 5, %, tab, A becomes
// 5%25%09A.
std::string Escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Decodes any two-digit code in either case, not just the four that Escape makes, so %41 gives A.
// On false, `out` holds the part decoded so far and must not be used.
bool Unescape(const std::string& field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Two characters must follow the percent sign: in A%4 the sign is at 1 and 1 + 2 reaches the
    // size 3, so it is refused. Testing both digits here also keeps std::stoi from throwing on
    // text that is not hex.
    if (i + 2 >= field.size() || !std::isxdigit(static_cast<unsigned char>(field[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(field[i + 2])))
      return false;
    out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return true;
}

// The first field must not be empty, since a tab is added only once the line holds text. Later
// fields may be: an empty title still gives TITLE and a tab, which SplitFields reads back as two
// fields.
std::string Line(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    line += Escape(field);
  }
  return line + "\r\n";
}

}  // namespace

std::string EscapeField(const std::string& field) {
  return Escape(field);
}
bool UnescapeField(const std::string& field, std::string& out) {
  return Unescape(field, out);
}

namespace detail {

std::string FormatEntries(const Record& record) {
  std::string text;
  for (const auto& dir : record.directories) text += Line({"DIR", dir});
  for (const auto& f : record.files)
    text +=
        Line({"FILE", f.path, std::to_string(f.size), f.sha256, f.replaced ? "replaced" : "new"});
  // ReadEntry tells the two forms apart by their count, three fields or five, so size and digest
  // are written together or not at all.
  for (const auto& f : record.partial)
    text += f.sha256.empty() ? Line({"PARTIAL", f.path, f.replaced ? "replaced" : "new"})
                             : Line({"PARTIAL", f.path, f.replaced ? "replaced" : "new",
                                     std::to_string(f.size), f.sha256});
  for (const auto& w : record.workFiles) text += Line({"WORK", w});
  // "new" keeps an empty sixth field so that the count stays at six. "was" with an empty value
  // means something else: the key was there and held nothing. The seventh field is added only when
  // there is an earlier line to keep.
  for (const auto& p : record.profiles)
    text += !p.earlier ? Line({"PROFILE", p.file, p.section, p.key, "new", ""})
            : p.earlierLine.empty()
                ? Line({"PROFILE", p.file, p.section, p.key, "was", *p.earlier})
                : Line({"PROFILE", p.file, p.section, p.key, "was", *p.earlier, p.earlierLine});
  for (const auto& v : record.values) text += Line({"VALUE", v.file, v.section, v.key, v.value});
  for (const auto& f : record.profileFiles) text += Line({"PROFILEFILE", f});
  for (const auto& d : record.databases)
    text += Line({"DATABASE", d.file, d.line, d.created ? "new" : "existing"});
  for (const auto& g : record.groups)
    text += Line({"GROUP", g.name, g.created ? "new" : "existing"});
  for (const auto& i : record.items) text += Line({"ITEM", i.group, i.item});
  for (const auto& m : record.menus) text += Line({"MENU", m});
  for (const auto& w : record.wineDrives)
    text += Line({"WINEDRIVE", w.prefix, std::string(1, w.letter), w.link, w.registryLine,
                  w.sectionCreated ? "new" : "existing", w.copy});
  return text;
}

namespace {
// Upper-casing makes paths and names that differ only in ASCII case one entry. The tab after each
// part keeps neighbours apart: AB, C and A, BC would otherwise both give ABC.
std::string Key(std::initializer_list<std::string> parts) {
  std::string key;
  for (const std::string& part : parts) key += text::UpperAscii(part) + '\t';
  return key;
}
}  // namespace

// Empties the record and feeds its own lists back through Merge, which fills the lookup tables and
// drops duplicates on the way. Merge reads only lists, so each header field is carried over by
// hand here; one left out would be lost from the record.
Merger::Merger(Record& record) : record_(record) {
  Record held = std::move(record_);
  // A moved-from record is valid but its contents are unspecified, so it is reset before anything
  // is added to it.
  record_ = Record{};
  record_.title = held.title;
  record_.directory = held.directory;
  record_.media = held.media;
  record_.date = held.date;
  record_.complete = held.complete;
  record_.medium = held.medium;
  Merge(held);  // the record's own entries, with the same rules
  Settle();
}

// Files are taken before partial entries, so a path that stands in both lists of one call ends up
// partial. The lookup tables hold positions in the record's vectors; those vectors may only grow
// while the merger is in use, and nobody else may reorder them.
bool Merger::Merge(const Record& entries) {
  bool changed = false;
  // One set serves all the kinds that are only ever added. The kind word leads each key, so a DIR
  // and a WORK entry with the same path do not shut each other out.
  const auto add = [&](const std::string& key) {
    const bool added = others_.insert(key).second;
    changed = changed || added;
    return added;
  };
  for (const std::string& dir : entries.directories)
    if (add(Key({"DIR", dir}))) record_.directories.push_back(dir);
  for (const FileEntry& file : entries.files) {
    const std::string key = text::UpperAscii(file.path);
    // This test has to come before the file's time is renewed below: afterwards Shown would
    // already answer false and the change would go unreported.
    if (const auto at = partial_.find(key); at != partial_.end() && Shown(partials_[at->second]))
      changed = true;  // no longer partial
    // The time moves on even when the file entry itself is the same as before, since naming the
    // file again is what ends its partial entry.
    fileAt_[key] = ++clock_;
    const auto [at, added] = files_.try_emplace(key, record_.files.size());
    if (added) {
      record_.files.push_back(file);
      changed = true;
    } else {
      FileEntry& held = record_.files[at->second];
      // Compared field by field so that an identical entry reports no change. A path that differs
      // only in case finds the same slot but counts as a change, and the newer spelling is kept.
      if (held.path != file.path || held.size != file.size || held.sha256 != file.sha256 ||
          held.replaced != file.replaced) {
        held = file;
        changed = true;
      }
    }
  }
  // Suppose a path is partial at time 1, a file at 2 and partial again at 3. The first adds a
  // slot, the second hides it because 1 is less than 2, and the third refills the same slot with
  // time 3, so it shows again in its old position.
  for (const FileEntry& file : entries.partial) {
    const auto [at, added] = partial_.try_emplace(text::UpperAscii(file.path), partials_.size());
    if (added) {
      partials_.push_back({file, ++clock_});
      changed = true;
    } else if (!Shown(partials_[at->second])) {
      partials_[at->second] = {file, ++clock_};
      // An entry already showing changes only for a digest that is given and differs, so a short
      // PARTIAL line coming later cannot wipe out a known size and digest. Its time can stay,
      // being newer than any file entry for the path.
      changed = true;
    } else if (!file.sha256.empty() && partials_[at->second].entry.sha256 != file.sha256) {
      partials_[at->second].entry = file;  // the new bytes, known at the commit
      changed = true;
    }
  }
  for (const std::string& work : entries.workFiles)
    if (add(Key({"WORK", work}))) record_.workFiles.push_back(work);
  // The first earlier value is the one to restore.
  for (const ProfileEntry& p : entries.profiles)
    if (add(Key({"PROFILE", p.file, p.section, p.key}))) record_.profiles.push_back(p);
  // The last value written is the one the installation left.
  for (const ValueEntry& v : entries.values) {
    const auto [at, added] =
        values_.try_emplace(Key({v.file, v.section, v.key}), record_.values.size());
    if (added) {
      record_.values.push_back(v);
      changed = true;
    } else if (record_.values[at->second].value != v.value) {
      record_.values[at->second] = v;
      changed = true;
    }
  }
  for (const std::string& file : entries.profileFiles)
    if (add(Key({"PROFILEFILE", file}))) record_.profileFiles.push_back(file);
  // Keyed by the file alone: a later entry replaces the line, but `created` stays true once either
  // entry has it. "new" followed by "existing" therefore remains "new".
  for (const DatabaseEntry& d : entries.databases) {
    const auto [at, added] =
        databases_.try_emplace(text::UpperAscii(d.file), record_.databases.size());
    if (added) {
      record_.databases.push_back(d);
      changed = true;
      continue;
    }
    DatabaseEntry& held = record_.databases[at->second];
    const DatabaseEntry merged{d.file, d.line, d.created || held.created};
    if (held.file != merged.file || held.line != merged.line || held.created != merged.created) {
      held = merged;
      changed = true;
    }
  }
  // The first entry for a group wins, and with it the word on whether the group was created; a
  // later "existing" does not undo an earlier "new".
  for (const GroupEntry& g : entries.groups)
    if (add(Key({"GROUP", g.name}))) record_.groups.push_back(g);
  for (const ItemEntry& i : entries.items)
    if (add(Key({"ITEM", i.group, i.item}))) record_.items.push_back(i);
  for (const std::string& m : entries.menus)
    if (add(Key({"MENU", m}))) record_.menus.push_back(m);
  // A drive given to a prefix is taken back as first written.
  for (const WineDriveEntry& w : entries.wineDrives)
    if (add(Key({"WINEDRIVE", w.prefix, std::string(1, w.letter)})))
      record_.wineDrives.push_back(w);
  return changed;
}

// A partial entry counts while no file entry for its path has come after it. The clock is raised
// before each use, so a file and a partial entry never carry the same time and the strict
// comparison is enough.
bool Merger::Shown(const PartialFile& partial) const {
  const auto file = fileAt_.find(text::UpperAscii(partial.entry.path));
  return file == fileAt_.end() || file->second < partial.at;
}

// Merge keeps partial entries in `partials_` only, so the record's own list is out of date until
// this runs. It rebuilds that list from scratch and may be called as often as needed, with more
// merging in between.
void Merger::Settle() {
  record_.partial.clear();
  for (const PartialFile& partial : partials_)
    if (Shown(partial)) record_.partial.push_back(partial.entry);
}

// Points into the record's vector, so a later Merge that adds a file may leave the pointer
// dangling. Null when the path has no file entry.
const FileEntry* Merger::File(const std::string& path) const {
  const auto at = files_.find(text::UpperAscii(path));
  return at == files_.end() ? nullptr : &record_.files[at->second];
}

// Answers for any path that was ever partial, even one that a later file entry has ended. The
// pointer lasts only until a Merge adds another partial path.
const FileEntry* Merger::Partial(const std::string& path) const {
  const auto at = partial_.find(text::UpperAscii(path));
  return at == partial_.end() ? nullptr : &partials_[at->second].entry;
}

}  // namespace detail

// Parse relies on the first and last lines: the first names the format, and END proves that
// nothing was cut off. MEDIUM is left out when it has no host path, and a reader then keeps the
// empty default.
std::string Format(const Record& record) {
  std::string text = std::string(kMagic) + "\r\n";
  text += Line({"TITLE", record.title});
  text += Line({"DIRECTORY", record.directory});
  text += Line({"MEDIA", record.media});
  text += Line({"DATE", record.date});
  text += Line({"STATE", record.complete ? "complete" : "incomplete"});
  if (!record.medium.hostPath.empty())
    text += Line({"MEDIUM", record.medium.setupDir, record.medium.hostPath, record.medium.label});
  return text + detail::FormatEntries(record) + "END\r\n";
}

namespace detail {

// Splits first and decodes afterwards, so a tab coded as %09 stays inside its field. An empty line
// gives no fields at all, which ReadEntry refuses as an unknown entry.
bool SplitFields(const std::string& raw, std::vector<std::string>& fields, std::string& error) {
  fields.clear();
  std::string field;
  std::istringstream split(raw);
  while (std::getline(split, field, '\t')) {
    std::string plain;
    if (!Unescape(field, plain)) {
      error = "a bad %-escape";
      return false;
    }
    fields.push_back(std::move(plain));
  }
  // std::getline gives nothing for an empty field at the very end. A PROFILE line for a new key
  // ends in a tab and would come out with five fields; this adds the sixth that ReadEntry asks
  // for.
  if (!raw.empty() && raw.back() == '\t') fields.emplace_back();
  return true;
}

// Header kinds overwrite and list kinds append, in whatever order the lines come. Duplicates are
// kept here; dropping them is the work of Merger. Each kind checks its field count before it
// touches the record.
bool ReadEntry(const std::vector<std::string>& fields, Record& record, std::string& error) {
  // `n` counts the kind word as well, while the message counts only what follows it: want(5) on a
  // short FILE line says that it needs 4 fields.
  const auto want = [&](size_t n) {
    if (fields.size() == n) return true;
    error = (fields.empty() ? "" : fields[0]) + " needs " + std::to_string(n - 1) + " field(s)";
    return false;
  };
  const auto sizeAndDigest = [&](const std::string& size, const std::string& digest, FileEntry& f) {
    // An empty text fails too, so a missing size never reaches std::stoull. The cast is needed
    // because the character tests are undefined for negative values.
    const auto all = [](const std::string& t, int (*is)(int)) {
      for (char c : t)
        if (!is(static_cast<unsigned char>(c))) return false;
      return !t.empty();
    };
    // Nineteen digits reach at most 9,999,999,999,999,999,999, which fits in 64 unsigned bits, so
    // std::stoull cannot overflow. The 64 hex digits are the 32 bytes of a SHA-256 digest, as
    // FileDigest writes them.
    if (!all(size, isdigit) || size.size() > 19 || !all(digest, isxdigit) || digest.size() != 64) {
      error = "a bad size or digest";
      return false;
    }
    f.size = std::stoull(size);
    f.sha256 = digest;
    return true;
  };
  const std::string kind = fields.empty() ? "" : fields[0];
  if (kind == "TITLE") {
    if (!want(2)) return false;
    record.title = fields[1];
  } else if (kind == "DIRECTORY") {
    if (!want(2)) return false;
    record.directory = fields[1];
  } else if (kind == "MEDIA") {
    if (!want(2)) return false;
    record.media = fields[1];
  } else if (kind == "DATE") {
    if (!want(2)) return false;
    record.date = fields[1];
  } else if (kind == "STATE") {
    if (!want(2)) return false;
    // Any word but "complete" reads as incomplete. The "replaced" and "new" words further down
    // work the same way: another word is no error but gives false.
    record.complete = fields[1] == "complete";
  } else if (kind == "MEDIUM") {
    if (!want(4)) return false;
    record.medium = {fields[1], fields[2], fields[3]};
  } else if (kind == "VALUE") {
    if (!want(5)) return false;
    record.values.push_back({fields[1], fields[2], fields[3], fields[4]});
  } else if (kind == "DIR") {
    if (!want(2)) return false;
    record.directories.push_back(fields[1]);
  } else if (kind == "FILE") {
    if (!want(5)) return false;
    FileEntry f;
    f.path = fields[1];
    if (!sizeAndDigest(fields[2], fields[3], f)) return false;
    f.replaced = fields[4] == "replaced";
    record.files.push_back(std::move(f));
  } else if (kind == "PROFILE") {
    // The earlier line is there only where it says more than the value.
    if (fields.size() != 7 && !want(6)) return false;
    // `earlier` starts out unset, meaning that the key did not exist. Only "was" sets it, possibly
    // to an empty text, and FormatEntries writes the two cases differently.
    ProfileEntry p{fields[1], fields[2], fields[3], std::nullopt};
    if (fields[4] == "was") p.earlier = fields[5];
    if (fields.size() == 7) p.earlierLine = fields[6];
    record.profiles.push_back(std::move(p));
  } else if (kind == "PARTIAL") {
    // The new bytes' size and digest came later: both forms are read.
    if (fields.size() != 5 && !want(3)) return false;
    FileEntry f{fields[1], 0, "", fields[2] == "replaced"};
    if (fields.size() == 5 && !sizeAndDigest(fields[3], fields[4], f)) return false;
    record.partial.push_back(std::move(f));
  } else if (kind == "WORK") {
    if (!want(2)) return false;
    record.workFiles.push_back(fields[1]);
  } else if (kind == "PROFILEFILE") {
    if (!want(2)) return false;
    record.profileFiles.push_back(fields[1]);
  } else if (kind == "DATABASE") {
    if (!want(4)) return false;
    record.databases.push_back({fields[1], fields[2], fields[3] == "new"});
  } else if (kind == "GROUP") {
    if (!want(3)) return false;
    record.groups.push_back({fields[1], fields[2] == "new"});
  } else if (kind == "ITEM") {
    if (!want(3)) return false;
    record.items.push_back({fields[1], fields[2]});
  } else if (kind == "MENU") {
    if (!want(2)) return false;
    record.menus.push_back(fields[1]);
  } else if (kind == "WINEDRIVE") {
    if (!want(7)) return false;
    // Lower case is refused, not converted: the letter must be exactly one character from A to Z.
    if (fields[2].size() != 1 || fields[2][0] < 'A' || fields[2][0] > 'Z') {
      error = "a bad drive letter";
      return false;
    }
    record.wineDrives.push_back(
        {fields[1], fields[2][0], fields[3], fields[4], fields[5] == "new", fields[6]});
  } else {
    error = "unknown entry \"" + kind + "\"";
    return false;
  }
  return true;
}

}  // namespace detail

// Starts from an empty record and fills it as lines are read, so after a false answer it may hold
// some of the entries. Any fault in a line stops the reading, with the line number in the message.
bool Parse(const std::string& text, Record& record, std::string& error) {
  record = Record{};
  std::istringstream in(text);
  std::string raw;
  size_t number = 0;
  bool ended = false, titled = false;
  std::vector<std::string> fields;
  while (std::getline(in, raw)) {
    ++number;
    // Lines may end in LF or CR LF. Only the line's own CR can be dropped here, since one inside a
    // field is written as %0D.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (number == 1) {
      if (raw != kMagic) {
        error = "not an installation record of this program";
        return false;
      }
      continue;
    }
    const std::string where = "line " + std::to_string(number) + ": ";
    if (ended) {
      error = where + "text after END";
      return false;
    }
    if (!detail::SplitFields(raw, fields, error)) {
      error = where + error;
      return false;
    }
    // END is handled here because ReadEntry does not know it. It must stand alone, and any line
    // after it, even an empty one, is an error.
    if (!fields.empty() && fields[0] == "END") {
      if (fields.size() != 1) {
        error = where + "END needs 0 field(s)";
        return false;
      }
      ended = true;
      continue;
    }
    if (!detail::ReadEntry(fields, record, error)) {
      error = where + error;
      return false;
    }
    // The first field is there for certain: ReadEntry has just refused an empty list.
    titled = titled || fields[0] == "TITLE";
  }
  if (number == 0) {
    error = "the record is empty";
    return false;
  }
  // A record without END lost its tail, and one without TITLE could not be matched to a title by
  // RecordPathFor or by its journal.
  if (!ended || !titled) {
    error = "the record is cut short";
    return false;
  }
  return true;
}

std::string RecordFolder() {
  std::string windows = session::CurrentSettings().windowsDirectory;
  if (!windows.empty() && windows.back() == '\\') windows.pop_back();
  return windows + "\\TINSTALL";
}

// Titles are compared exactly, case included. Only records that could be read take part, each with
// its journal already merged. Nothing is created here, so the path is free only as long as nobody
// else takes it.
std::string RecordPathFor(const std::string& title) {
  // The title's own record, wherever an earlier run put it.
  for (const Listed& listed : ListRecords())
    if (listed.record && listed.record->title == title) return listed.path;
  // The first eight letters and digits in upper case, with the rest skipped: "My App 2.0 Pro"
  // gives MYAPP20P.
  std::string name;
  for (char c : title)
    if (std::isalnum(static_cast<unsigned char>(c)) && name.size() < 8) name += text::UpperAscii(c);
  if (name.empty()) name = "TITLE";
  // Else the first free name: another title whose name begins alike gets a number, and a
  // name taken (by any file, a record that cannot be read too) is never given away.
  for (unsigned n = 0;; ++n) {
    // The number takes the place of the last characters so that the name stays within eight:
    // MYAPP20P is followed by MYAPP201, and the tenth number gives MYAPP210.
    const std::string number = n == 0 ? "" : std::to_string(n);
    const std::string path =
        RecordFolder() + "\\" + name.substr(0, 8 - number.size()) + number + ".LOG";
    if (!dos::Exists(path)) return path;
  }
}

// Adds to `text` without clearing it, so callers pass an empty string. False means that the file
// could not be opened.
bool ReadRecordText(const std::string& path, std::string& text) {
  std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
  if (!in) return false;
  char buffer[8192];
  // The size is tested before each block is added, so the text can pass the limit by at most one
  // buffer of 8192 bytes. That excess is what shows the callers that the file was too large.
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0 && text.size() <= kRecordLimit;)
    text.append(buffer, n);
  in->close();
  return true;
}

// Each .LOG file in the folder gets an entry, holding either a record or the reason why there is
// none. A missing folder gives an empty list.
std::vector<Listed> ListRecords() {
  std::vector<Listed> listed;
  std::vector<dos::DirEntry> entries;
  if (!dos::ListDirectory(RecordFolder(), entries)) return listed;
  for (const dos::DirEntry& entry : entries) {
    const std::string upper = text::UpperAscii(entry.name);
    // At least one character must stand before the extension, so a file named just .LOG is passed
    // over.
    if (entry.directory || upper.size() < 5 || upper.compare(upper.size() - 4, 4, ".LOG") != 0)
      continue;
    Listed item;
    item.path = RecordFolder() + "\\" + entry.name;
    std::string text;
    Record record;
    // The size is tested before parsing because an overlong text was cut while being read; Parse
    // would then blame the cut and not the size.
    if (!ReadRecordText(item.path, text))
      item.error = "cannot be read";
    else if (text.size() > kRecordLimit)
      item.error = "is too large to be a record";
    else if (Parse(text, record, item.error) && ReadJournal(item.path, record, item.error))
      item.record = std::move(record);
    listed.push_back(std::move(item));
  }
  return listed;
}

namespace {

constexpr const char* kJournalMagic = "TINSTALL-JOURNAL\t1";

// Swaps the extension, so MYAPP.LOG has its journal in MYAPP.JNL beside it. RemoveStaleFiles pairs
// the two by the same rule.
std::string JournalPath(const std::string& recordPath) {
  const size_t dot = recordPath.rfind('.');
  return (dot == std::string::npos ? recordPath : recordPath.substr(0, dot)) + ".JNL";
}

// A work file of this process's own: another run (when locks fail) never writes it too.
std::string WorkName() {
  char name[16];
  // The mask leaves 28 bits, so the number always fills seven hex digits: process 4660 gives
  // ~0001234.TMP. RemoveStaleFiles knows these files by that shape of twelve characters.
  std::snprintf(name, sizeof name, "~%07X.TMP", static_cast<unsigned>(::getpid()) & 0xFFFFFFFu);
  return name;
}

// A file that was created, renamed or removed is sure to stay so after a power cut only once its
// folder is synced. A failure here is not reported.
void SyncFolder(const std::string& hostFolder) {
  const int dir = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// A write may take only part of the text, so it goes on from where the last one stopped, and one
// broken off by a signal is tried again. A write of zero bytes counts as failure, or the loop
// could run forever.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Needs the record already parsed, since the journal's title is checked against it. After a false
// answer the record may be partly extended; ListRecords then keeps only the error.
bool ReadJournal(const std::string& recordPath, Record& record, std::string& error) {
  std::string text;
  if (!ReadRecordText(JournalPath(recordPath), text)) return true;  // none: the record is whole
  if (MergeJournal(text, record, error)) return true;
  error = "its journal " + JournalPath(recordPath) + " " + error;
  return false;
}

// List entries go through the merger, while header fields are set straight in the record, the last
// one winning. The first line must be the journal's magic and the second the record's own title.
bool MergeJournal(const std::string& text, Record& record, std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = why;
    return false;
  };
  if (text.size() > kRecordLimit) return fail("is too large");
  detail::Merger merger(record);
  std::vector<std::string> fields;
  // Stays 0 when the journal has no finished line, as after a kill during its first write. Such a
  // journal adds nothing and is no error.
  size_t number = 0;
  // A line without its end was cut by a killed run, before what it stands for was written.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string raw = text.substr(start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string where = "line " + std::to_string(++number) + ": ";
    if (number == 1) {
      if (raw != kJournalMagic) return fail("is not a journal of this program");
      continue;
    }
    std::string why;
    if (!detail::SplitFields(raw, fields, why)) return fail(where + why);
    if (number == 2) {
      if (fields.size() != 2 || fields[0] != "TITLE" || fields[1] != record.title)
        return fail("belongs to another title");
      continue;
    }
    // A fresh record for each line holds just that one entry, so the kind word alone decides what
    // is carried over.
    Record entry;
    if (!detail::ReadEntry(fields, entry, why)) return fail(where + why);
    const std::string& kind = fields[0];
    if (kind == "DIRECTORY")
      record.directory = entry.directory;
    else if (kind == "MEDIA")
      record.media = entry.media;
    else if (kind == "DATE")
      record.date = entry.date;
    else if (kind == "STATE")
      record.complete = entry.complete;
    else if (kind == "MEDIUM")
      record.medium = entry.medium;
    else if (kind == "TITLE")
      return fail(where + "a second TITLE");
    else
      merger.Merge(entry);
  }
  merger.Settle();
  return true;
}

// The old record stays whole until the rename puts the new one in its place in one step. A failure
// before that leaves both the old record and its journal as they were.
bool WriteRecord(const std::string& dosPath, const Record& record) {
  const size_t slash = dosPath.rfind('\\');
  if (slash == std::string::npos) return false;
  const std::string folder = dosPath.substr(0, slash);
  if (!dos::Exists(folder) && !dos::MakeDirectory(folder)) return false;
  // The work file lies in the target's own folder because a rename cannot cross file systems.
  const auto host = dos::ToHostPath(folder + "\\" + WorkName());
  const auto target = dos::ToHostPath(dosPath);
  const auto journal = dos::ToHostPath(JournalPath(dosPath));
  const auto hostFolder = dos::ToHostPath(folder);
  if (!host || !target || !journal || !hostFolder) return false;
  const int fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The bytes must be on the disk before the rename; otherwise a power cut could leave the
  // record's name on a file that is empty or short.
  const bool written = WriteAll(fd, Format(record)) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(host->c_str(), target->c_str()) != 0) {
    ::unlink(host->c_str());
    return false;
  }
  // The journal is in the record now. A kill before it goes replays it over the record,
  // which changes nothing.
  ::unlink(journal->c_str());
  // Comes last so that one sync covers both the rename and the removal of the journal.
  SyncFolder(*hostFolder);
  return true;
}

// Closes any journal still open, then empties the file. Whatever an older journal of this record
// held must be in the record by now, or it is lost.
bool Journal::Open(const std::string& recordPath, const std::string& title) {
  Close();
  const auto host = dos::ToHostPath(JournalPath(recordPath));
  const auto hostFolder = dos::ToHostPath(RecordFolder());
  if (!host || !hostFolder) return false;
  fd_ = ::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  // These are the two lines that MergeJournal expects first; the title ties the journal to its
  // record.
  if (!Append(std::string(kJournalMagic) + "\r\n" + Line({"TITLE", title}))) return false;
  SyncFolder(*hostFolder);
  return true;
}

// `lines` must be whole lines with their ends, since MergeJournal passes over an unfinished last
// line. False when no journal is open, or when writing or syncing fails.
bool Journal::Append(const std::string& lines, bool sync) {
  // On the disk before the writer goes on to write what it stands for.
  return fd_ >= 0 && WriteAll(fd_, lines) && (!sync || ::fdatasync(fd_) == 0);
}

void Journal::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string Journal::Lines(std::initializer_list<std::string> fields) {
  return Line(fields);
}

// Entries that stand only in the journal go with it, so this is for records whose journal is no
// longer needed.
void RemoveLeftovers(const std::string& recordPath) {
  dos::DeleteFile(JournalPath(recordPath));
  RemoveStaleFiles();
}

void RemoveStaleFiles() {
  // Work files of killed runs (and the one fixed name earlier versions used): under the run
  // lock no other run is writing one.
  std::vector<dos::DirEntry> entries;
  if (!dos::ListDirectory(RecordFolder(), entries)) return;
  for (const dos::DirEntry& entry : entries) {
    // Upper-cased so that names match in any case. For MYAPP.JNL the path without its last four
    // characters is tried with .LOG, and the journal is an orphan when that file is missing.
    const std::string upper = text::UpperAscii(entry.name);
    const std::string path = RecordFolder() + "\\" + entry.name;
    // A journal without its record: earlier versions deleted the record first, and a kill
    // in between left the journal where no listing sees it.
    const bool orphan = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".JNL") == 0 &&
                        !dos::Exists(path.substr(0, path.size() - 4) + ".LOG");
    if (!entry.directory &&
        (orphan || upper == "RECORD.TMP" ||
         (upper.size() == 12 && upper[0] == '~' && upper.compare(8, 4, ".TMP") == 0)))
      dos::DeleteFile(path);
  }
}

// Tries it out by creating and removing a file, since being there does not prove that a folder can
// be written to. The probe has the name WriteRecord would use, so it meets the same conditions.
bool RecordFolderUsable(std::string& error) {
  const std::string folder = RecordFolder();
  if (!dos::Exists(folder) && !dos::MakeDirectory(folder)) {
    error = folder + " cannot be made";
    return false;
  }
  const auto hostFolder = dos::ToHostPath(folder);
  struct stat st {};
  // The name may belong to a plain file, which the first test lets through; only this one makes
  // sure that it is a folder.
  if (!hostFolder || ::stat(hostFolder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  const auto host = dos::ToHostPath(folder + "\\" + WorkName());
  const int fd = host ? ::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  if (fd < 0) {
    error = "nothing can be written in " + folder;
    return false;
  }
  ::close(fd);
  ::unlink(host->c_str());
  return true;
}

// The digest as 64 lower-case hex digits, with the bytes counted in `size`. Without a digest
// `size` means nothing: it is untouched if the file did not open and partial if reading failed.
std::optional<std::string> FileDigest(const std::string& dosPath, uint64_t& size) {
  std::unique_ptr<lh::Stream> in = dos::Open(dosPath, dos::OpenMode::read);
  if (!in) return std::nullopt;
  sha256_ctx context;
  sha256_init(&context);
  size = 0;
  uint8_t buffer[16384];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) {
    sha256_update(&context, n, buffer);
    size += n;
  }
  // An error ends the loop just as the end of the file does. Without this test, the digest of a
  // part would pass for that of the whole file.
  const bool failed = in->failed();
  in->close();
  if (failed) return std::nullopt;
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  std::string hex;
  for (uint8_t byte : digest) {
    char two[3];
    // Two digits for each byte, so 10 gives 0a and not a; a dropped zero would make the digest
    // shorter than the 64 digits ReadEntry demands.
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

}  // namespace session::record

// The record as text and as a file: its format both ways, where records lie, the
// crash-safe write and the digest of a file.
#include "setup/host/install_record.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>

#include "setup/host/dos.h"
#include "setup/host/shell.h"
#include "setup/host/text.h"

namespace platform::record {
namespace {

// Parse compares the whole first line with this, so a record with another number after the tab is
// refused. The tab is literal and does not pass through Escape.
constexpr const char* kMagic = "TINSTALL-RECORD\t1";
constexpr size_t kRecordLimit = 16u << 20;

// Keeps the separators of the format out of the fields: a tab inside a field becomes "%09". The
// "%" is escaped as well, "50%" becoming "50%25", or Unescape could not tell it from the start of
// a code.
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

bool Unescape(const std::string& field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Both digits must lie inside the field, so "a%4" fails; `out` then holds only what was
    // decoded before it.
    if (i + 2 >= field.size() || !std::isxdigit(static_cast<unsigned char>(field[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(field[i + 2])))
      return false;
    out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
    // Steps over the digits, so a decoded "%" is not read again: "%2541" gives "%41".
    i += 2;
  }
  return true;
}

// Joins the escaped fields with tabs. The tab depends on the line having text already, so the
// first field must not be empty; callers pass the entry's kind there. A later empty field still
// gets its tab, which Parse needs to count it.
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

// Writes the entries that Parse reads, and a new kind or field has to be added to both. Parse
// accepts the kinds in another order, but RecordPathFor looks for TITLE near the start, and the
// closing END is how a record cut short is noticed.
std::string Format(const Record& record) {
  std::string text = std::string(kMagic) + "\r\n";
  text += Line({"TITLE", record.title});
  text += Line({"DIRECTORY", record.directory});
  text += Line({"MEDIA", record.media});
  text += Line({"DATE", record.date});
  text += Line({"STATE", record.complete ? "complete" : "incomplete"});
  for (const auto& dir : record.directories) text += Line({"DIR", dir});
  for (const auto& f : record.files)
    text +=
        Line({"FILE", f.path, std::to_string(f.size), f.sha256, f.replaced ? "replaced" : "new"});
  for (const auto& f : record.partial)
    text += Line({"PARTIAL", f.path, f.replaced ? "replaced" : "new"});
  // The word tells an earlier empty value ("was" and nothing) from a key that did not exist
  // ("new"). Both forms have six fields, the count Parse asks for.
  for (const auto& p : record.profiles)
    text += p.earlier ? Line({"PROFILE", p.file, p.section, p.key, "was", *p.earlier})
                      : Line({"PROFILE", p.file, p.section, p.key, "new", ""});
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
  return text + "END\r\n";
}

// Clears the record first and fills it line by line, so after a failure it may hold part of the
// text; use it only when the result is true. `error` is set only on failure.
bool Parse(const std::string& text, Record& record, std::string& error) {
  record = Record{};
  std::istringstream in(text);
  std::string raw;
  size_t number = 0;
  bool ended = false, titled = false;
  while (std::getline(in, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Compared before splitting, since the expected line has a tab of its own.
    if (number == 1) {
      if (raw != kMagic) {
        error = "not an installation record of this program";
        return false;
      }
      continue;
    }
    if (ended) {
      error = "line " + std::to_string(number) + ": text after END";
      return false;
    }
    std::vector<std::string> fields;
    std::string field;
    std::istringstream split(raw);
    while (std::getline(split, field, '\t')) {
      std::string plain;
      if (!Unescape(field, plain)) {
        error = "line " + std::to_string(number) + ": a bad %-escape";
        return false;
      }
      fields.push_back(std::move(plain));
    }
    // getline reports no empty field after a final tab: a PROFILE line ending in "new" and a tab
    // splits into five fields, and this adds the sixth.
    if (!raw.empty() && raw.back() == '\t') fields.emplace_back();
    // `n` counts the kind word too, while the message leaves it out: a short FILE line "needs 4
    // field(s)".
    const auto want = [&](size_t n) {
      if (fields.size() == n) return true;
      error = "line " + std::to_string(number) + ": " + (fields.empty() ? "" : fields[0]) +
              " needs " + std::to_string(n - 1) + " field(s)";
      return false;
    };
    const std::string kind = fields.empty() ? "" : fields[0];
    if (kind == "END") {
      if (!want(1)) return false;
      ended = true;
    } else if (kind == "TITLE") {
      if (!want(2)) return false;
      record.title = fields[1];
      titled = true;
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
      record.complete = fields[1] == "complete";
    } else if (kind == "DIR") {
      if (!want(2)) return false;
      record.directories.push_back(fields[1]);
    } else if (kind == "FILE") {
      if (!want(5)) return false;
      FileEntry f;
      f.path = fields[1];
      const auto all = [](const std::string& t, int (*is)(int)) {
        for (char c : t)
          if (!is(static_cast<unsigned char>(c))) return false;
        return !t.empty();
      };
      // Checked before stoull, which throws on text without digits or on overflow. Nineteen digits
      // reach at most 9999999999999999999, below the 64-bit limit of 18446744073709551615. A
      // SHA-256 digest is 32 bytes, so 64 hex digits.
      if (!all(fields[2], isdigit) || fields[2].size() > 19 || !all(fields[3], isxdigit) ||
          fields[3].size() != 64) {
        error = "line " + std::to_string(number) + ": a bad size or digest";
        return false;
      }
      f.size = std::stoull(fields[2]);
      f.sha256 = fields[3];
      f.replaced = fields[4] == "replaced";
      record.files.push_back(std::move(f));
    } else if (kind == "PROFILE") {
      if (!want(6)) return false;
      ProfileEntry p{fields[1], fields[2], fields[3], std::nullopt};
      if (fields[4] == "was") p.earlier = fields[5];
      record.profiles.push_back(std::move(p));
    } else if (kind == "PARTIAL") {
      if (!want(3)) return false;
      record.partial.push_back({fields[1], 0, "", fields[2] == "replaced"});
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
      if (fields[2].size() != 1 || fields[2][0] < 'A' || fields[2][0] > 'Z') {
        error = "line " + std::to_string(number) + ": a bad drive letter";
        return false;
      }
      record.wineDrives.push_back(
          {fields[1], fields[2][0], fields[3], fields[4], fields[5] == "new", fields[6]});
    } else {
      // An unknown kind fails the whole record instead of being skipped; an empty line ends up
      // here too, with an empty kind.
      error = "line " + std::to_string(number) + ": unknown entry \"" + kind + "\"";
      return false;
    }
  }
  if (number == 0) {
    error = "the record is empty";
    return false;
  }
  if (!ended || !titled) {
    error = "the record is cut short";
    return false;
  }
  return true;
}

// A root such as "C:\" already ends in a backslash, which would otherwise be doubled.
std::string RecordFolder() {
  std::string windows = win::GetWindowsDirectory();
  if (!windows.empty() && windows.back() == '\\') windows.pop_back();
  return windows + "\\TINSTALL";
}

// Builds a DOS file name from the first eight letters and digits of the title, "My Game 2.0"
// giving MYGAME20.LOG, then tries it and its numbered variants. The first that cannot be opened,
// or whose TITLE is this title, is returned, so the same title finds its own record again.
std::string RecordPathFor(const std::string& title) {
  std::string name;
  for (char c : title)
    if (std::isalnum(static_cast<unsigned char>(c)) && name.size() < 8) name += text::UpperAscii(c);
  if (name.empty()) name = "TITLE";
  // Another title whose name begins alike gets a digit.
  for (int n = 0; n < 10; ++n) {
    std::string candidate = name;
    // The digit goes after at most seven characters to stay within eight: MYGAME20 becomes
    // MYGAME21, and ABC becomes ABC1.
    if (n > 0) candidate = name.substr(0, 7) + static_cast<char>('0' + n);
    const std::string path = RecordFolder() + "\\" + candidate + ".LOG";
    std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
    if (!in) return path;
    std::string bytes(4096, '\0');
    bytes.resize(in->read(bytes.data(), bytes.size()));
    in->close();
    // The leading line feed ties the match to the start of a line; the 7 used below is the length
    // of this pattern. Format puts TITLE on the second line, so the first bytes of the file
    // normally suffice.
    const size_t at = bytes.find("\nTITLE\t");
    const size_t end = at == std::string::npos ? at : bytes.find('\r', at + 7);
    std::string listed;
    if (end != std::string::npos && Unescape(bytes.substr(at + 7, end - at - 7), listed) &&
        listed == title)
      return path;
  }
  return RecordFolder() + "\\" + name + ".LOG";
}

// Appends to `text`, so pass it empty. Reading stops once the limit is passed, and the caller
// recognizes an oversized file by a text longer than kRecordLimit.
bool ReadRecordText(const std::string& path, std::string& text) {
  std::unique_ptr<lh::Stream> in = dos::Open(path, dos::OpenMode::read);
  if (!in) return false;
  char buffer[8192];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0 && text.size() <= kRecordLimit;)
    text.append(buffer, n);
  in->close();
  return true;
}

// A record that cannot be read or parsed is still listed, with the reason in `error` and no
// record. A folder that cannot be listed gives an empty list.
std::vector<Listed> ListRecords() {
  std::vector<Listed> listed;
  std::vector<dos::DirEntry> entries;
  if (!dos::ListDirectory(RecordFolder(), entries)) return listed;
  for (const dos::DirEntry& entry : entries) {
    const std::string upper = text::UpperAscii(entry.name);
    // Five characters mean at least one before ".LOG", and keep the subtraction from going below
    // zero.
    if (entry.directory || upper.size() < 5 || upper.compare(upper.size() - 4, 4, ".LOG") != 0)
      continue;
    Listed item;
    item.path = RecordFolder() + "\\" + entry.name;
    std::string text;
    Record record;
    if (!ReadRecordText(item.path, text))
      item.error = "cannot be read";
    else if (text.size() > kRecordLimit)
      item.error = "is too large to be a record";
    else if (Parse(text, record, item.error))
      item.record = std::move(record);
    listed.push_back(std::move(item));
  }
  return listed;
}

// Writes a work file in the record's own folder, syncs it and renames it over the target, so that
// an interruption leaves the earlier record or the new one, not a half-written mix.
bool WriteRecord(const std::string& dosPath, const Record& record) {
  const size_t slash = dosPath.rfind('\\');
  if (slash == std::string::npos) return false;
  const std::string folder = dosPath.substr(0, slash);
  if (!dos::Exists(folder) && !dos::MakeDirectory(folder)) return false;
  const std::string temporary = folder + "\\RECORD.TMP";
  const auto host = dos::ToHostPath(temporary);
  const auto target = dos::ToHostPath(dosPath);
  const auto hostFolder = dos::ToHostPath(folder);
  if (!host || !target || !hostFolder) return false;
  const std::string text = Format(record);
  const int fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again; an error leaves `done`
  // short, which the check below catches.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The sync comes before the rename, or the final name could outlive a power cut without its
  // bytes.
  const bool written = done == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(host->c_str(), target->c_str()) != 0) {
    ::unlink(host->c_str());
    return false;
  }
  // The rename itself must reach the disk.
  const int dir = ::open(hostFolder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Reads the file once for both results, so `size` counts exactly the bytes that were hashed. The
// digest is lower-case hex, 64 characters, as Parse expects in a FILE line. Without a result,
// `size` means nothing.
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
  // A read that returns 0 may be the end or an error; only this tells them apart.
  const bool failed = in->failed();
  in->close();
  if (failed) return std::nullopt;
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  std::string hex;
  for (uint8_t byte : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

}  // namespace platform::record

/*
 * Gives drives of the installer's map to a Wine prefix and takes them away again. ProvideDrives
 * makes a link in the prefix's dosdevices folder, for an image or an unpacked zip a read-only copy
 * to link to, and a line in system.reg for the drive's kind. What it does for a drive is held in a
 * WineDriveEntry, from which RemoveDrive later undoes it, so the two must spell paths and lines
 * alike. The registry is edited as text, by AddDriveLine and RemoveDriveLine. Separately, program
 * headers are read to tell DOS, NE and PE programs apart.
 */
#include "setup/host/session/wine_prefix.h"
#include "hostio/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "setup/host/drives/file_identity.h"
#include "setup/host/drives/image.h"
#include "setup/host/session/settings_internal.h"
#include "setup/host/text.h"

namespace session::wine {
namespace {

// In lower case, because lines are lowered before they are compared with it. The registry file
// doubles the backslashes in a section name, hence four of them here.
const char kDrivesSection[] = "[software\\\\wine\\\\drives]";
const char kMediaFolder[] = "tinstall-media";

std::string Letter(char letter) {
  return std::string(1, static_cast<char>(letter - 'A' + 'a')) + ":";
}

// Wine's words for the kinds of drives, as system.reg holds them.
constexpr struct {
  const char* word;
  dos::DriveKind kind;
} kKinds[] = {{"hd", dos::DriveKind::fixed},
              {"floppy", dos::DriveKind::removable},
              {"cdrom", dos::DriveKind::cdrom},
              {"network", dos::DriveKind::remote},
              {"ramdisk", dos::DriveKind::ramdisk}};

// The names are gathered and the folder is closed before the caller acts, so RemoveTree can delete
// while it walks. A folder that cannot be opened looks like an empty one.
std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool ReadHostFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

// The line of `letter` under the drives section of a registry text, "" when it has none.
std::string DriveLineOf(const std::string& registry, char letter) {
  std::istringstream in(registry);
  bool inDrives = false;
  const std::string start = "\"" + Letter(letter) + "\"=";
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Only the start is compared, since Wine writes a time stamp after the closing bracket. The
      // next section's header switches inDrives off again.
      inDrives = text::LowerAscii(line).starts_with(kDrivesSection);
      continue;
    }
    if (inDrives && text::LowerAscii(line).starts_with(start)) return line;
  }
  return {};
}

// Copies a directory of an image into a new host folder; files and folders read-only after.
bool CopyImageTree(dos::image::Reader& reader, const dos::image::Entry& directory,
                   const std::string& into, std::string& problem) {
  // Fails when the folder exists, so a copy is never mixed into something already there. Folders
  // stay writable here, as their contents are still to come; MakeReadOnly closes them afterwards.
  if (::mkdir(into.c_str(), 0755) != 0) {
    problem = "cannot create " + into + ": " + std::strerror(errno);
    return false;
  }
  std::vector<dos::image::Entry> entries;
  if (!reader.List(directory, entries, problem)) return false;
  for (const dos::image::Entry& entry : entries) {
    const std::string path = into + "/" + entry.name;
    // Names come from the image. One with a slash, or the name .., would lead out of the folder
    // being made.
    if (entry.name.find('/') != std::string::npos || entry.name == "." || entry.name == "..") {
      problem = "the image holds a name that is no file name: " + entry.name;
      return false;
    }
    if (entry.directory) {
      if (!CopyImageTree(reader, entry, path, problem)) return false;
      continue;
    }
    // O_EXCL makes a name that occurs twice in one folder an error, instead of letting the second
    // file overwrite the first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      problem = "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (uint64_t offset = 0; ok && offset < entry.size;) {
      const int64_t n = reader.Read(entry, offset, buffer.data(), buffer.size(), problem);
      if (n <= 0) {
        // The image gave out before the size its entry promised; a reason already set by the
        // reader is kept.
        if (problem.empty()) problem = "the image ends inside " + entry.name;
        ok = false;
        break;
      }
      ok = ::write(fd, buffer.data(), static_cast<size_t>(n)) == n;
      if (!ok) problem = "cannot write " + path + ": " + std::strerror(errno);
      offset += static_cast<uint64_t>(n);
    }
    ok = ::fchmod(fd, 0444) == 0 && ok;
    ::close(fd);
    if (!ok) return false;
  }
  return true;
}

// A host folder copied as CopyImageTree copies an image: a zipped distribution's, which is
// unpacked for the run only.
bool CopyFolderTree(const std::string& from, const std::string& into, std::string& problem) {
  if (::mkdir(into.c_str(), 0755) != 0) {
    problem = "cannot create " + into + ": " + std::strerror(errno);
    return false;
  }
  for (const std::string& name : ListDirectory(from)) {
    const std::string source = from + "/" + name, path = into + "/" + name;
    struct stat st {};
    // lstat shows a symbolic link as a link, so it is not followed: the test for a regular file
    // below ends the copy with an error.
    if (::lstat(source.c_str(), &st) != 0) {
      problem = "cannot read " + source + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!CopyFolderTree(source, path, problem)) return false;
      continue;
    }
    std::string bytes;
    if (!S_ISREG(st.st_mode) || !ReadHostFile(source, bytes) || !WriteHostFileWhole(path, bytes) ||
        ::chmod(path.c_str(), 0444) != 0) {
      problem = "cannot copy " + source;
      return false;
    }
  }
  return true;
}

// Removes a tree this module made (read-only as it is); false when something stays.
bool RemoveTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  // Files and links end here, and a link is deleted itself, never followed. A folder is first made
  // writable again, as MakeReadOnly left it 0555 and nothing could be deleted from it.
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  ::chmod(path.c_str(), 0755);
  bool ok = true;
  // The call stands left of ok, so one failure does not keep the rest from being removed.
  for (const std::string& name : ListDirectory(path)) ok = RemoveTree(path + "/" + name) && ok;
  return ::rmdir(path.c_str()) == 0 && ok;
}

// Changes folders only, as the copying steps have already given the files mode 0444. Mode 0555
// still lets a folder be read and entered, but no entry can be added or deleted by an ordinary
// user.
bool MakeReadOnly(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return true;
  bool ok = true;
  for (const std::string& name : ListDirectory(path)) ok = MakeReadOnly(path + "/" + name) && ok;
  return ::chmod(path.c_str(), 0555) == 0 && ok;
}

// Whether a wineserver of ours serves `prefix`: it keeps the prefix's folder open. A running
// server holds the registry in memory, does not see an edit of system.reg, and writes its own
// copy back when it ends, losing the edit.
bool ServerRunning(const std::string& prefix) {
  // Device and inode are compared instead of paths, so the server is found however the prefix was
  // spelled.
  struct stat want {};
  if (::stat(prefix.c_str(), &want) != 0) return false;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool running = false;
  while (const dirent* process = ::readdir(proc)) {
    if (running || process->d_name[0] < '1' || process->d_name[0] > '9') continue;
    const std::string base = std::string("/proc/") + process->d_name;
    char exe[4096];
    const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0) continue;
    const std::string program(exe, static_cast<size_t>(n));
    // The file name must begin with wineserver, so wineserver64 counts as well.
    if (program.substr(program.rfind('/') + 1).rfind("wineserver", 0) != 0) continue;
    for (const std::string& fd : ListDirectory(base + "/fd")) {
      struct stat st {};
      if (::stat((base + "/fd/" + fd).c_str(), &st) == 0 && st.st_dev == want.st_dev &&
          st.st_ino == want.st_ino)
        running = true;
    }
  }
  ::closedir(proc);
  return running;
}

// A server left by a program that just ended goes within seconds: waited for, so that the
// edit lasts. False when Wine still runs there after that.
bool ServerEnded(const std::string& prefix) {
  // Up to 100 looks, a tenth of a second apart, make about ten seconds.
  for (int i = 0; i < 100; ++i) {
    if (!ServerRunning(prefix)) return true;
    ::usleep(100000);
  }
  return false;
}

}  // namespace

std::optional<dos::DriveKind> KindOfWord(const std::string& word) {
  for (const auto& k : kKinds)
    if (text::LowerAscii(word) == k.word) return k.kind;
  return std::nullopt;
}

std::string WordOfKind(dos::DriveKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.word;
  return "hd";
}

// The answer is unknown when the file cannot be opened, is shorter than 64 bytes or does not start
// with MZ. An MZ file whose second header is missing or of another sort counts as dos.
ProgramKind ReadProgramKind(const std::string& dosPath) {
  std::unique_ptr<lh::Stream> in = dos::Open(dosPath, dos::OpenMode::read);
  if (!in) return ProgramKind::unknown;
  uint8_t header[64] = {};
  if (in->read(header, sizeof header) != sizeof header || header[0] != 'M' || header[1] != 'Z')
    return ProgramKind::unknown;
  // The new header named at 0x3C says what the program is; a DOS program has none there.
  const uint32_t at = static_cast<uint32_t>(header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 |
                                            static_cast<uint32_t>(header[0x3F]) << 24);
  // The offset is stored lowest byte first: 80 00 00 00 gives 0x80. One below 0x40 would lie
  // inside the header just read, so it names no second header.
  uint8_t signature[4] = {};
  if (at < 0x40 || !in->seek(at, lh::Stream::Origin::begin) || in->read(signature, 4) != 4)
    return ProgramKind::dos;
  if (signature[0] == 'N' && signature[1] == 'E') return ProgramKind::ne;
  if (signature[0] == 'P' && signature[1] == 'E' && signature[2] == 0 && signature[3] == 0)
    return ProgramKind::pe;
  return ProgramKind::dos;
}

bool WineRuns16Bit() {
  // The 16-bit kernel comes with Wine's 32-bit part, wherever a distribution puts it.
  for (const char* folder :
       {"/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/x86_64-linux-gnu/wine/i386-windows",
        "/usr/lib/wine/i386-windows", "/usr/lib32/wine/i386-windows",
        "/usr/local/lib/wine/i386-windows", "/opt/wine-stable/lib/wine/i386-windows"})
    if (dos::IsRegularFile(std::string(folder) + "/krnl386.exe16")) return true;
  return false;
}

// Works on the text alone and writes no file. The caller must keep created, since RemoveDriveLine
// needs it to decide whether the section may go with the line.
std::string AddDriveLine(const std::string& registry, const std::string& line, bool& created) {
  // Wine writes the file with LF endings; the section is found blind to case, and the line
  // goes after its header and the header's option lines ("#time=...").
  created = false;
  size_t at = 0;
  bool inDrives = false;
  while (at < registry.size()) {
    const size_t end = registry.find('\n', at);
    const std::string current = registry.substr(at, end == std::string::npos ? end : end - at);
    const size_t next = end == std::string::npos ? registry.size() : end + 1;
    // This test stands before the one for the header, so the header itself is never the place.
    // With the header, #time=1 and "c:"="hd" in that order, the new line goes between the last
    // two. A blank line or the next header is a place as well, which serves a section without
    // drive lines.
    if (inDrives && !current.starts_with("#")) {
      std::string text = registry.substr(0, at);
      if (!text.empty() && text.back() != '\n') text += '\n';
      return text + line + "\n" + registry.substr(at);
    }
    if (text::LowerAscii(current).starts_with(kDrivesSection)) inDrives = true;
    at = next;
  }
  std::string text = registry;
  if (!text.empty() && text.back() != '\n') text += '\n';
  if (inDrives) return text + line + "\n";
  created = true;
  return text + "\n[Software\\\\Wine\\\\Drives]\n" + line + "\n";
}

// Only a line equal to the recorded one is removed. When the drive's kind has been changed since,
// nothing matches and the text comes back unchanged, which tells RemoveDrive that there is nothing
// to write.
std::string RemoveDriveLine(const std::string& registry, const std::string& line,
                            bool sectionCreated) {
  // The section's header and where its lines end, so that a section left empty goes too.
  size_t at = 0, header = std::string::npos;
  bool inDrives = false, others = false;
  size_t lineAt = std::string::npos, lineEnd = 0;
  const auto lineOf = [&](size_t from, size_t& next) {
    const size_t end = registry.find('\n', from);
    next = end == std::string::npos ? registry.size() : end + 1;
    std::string current = registry.substr(from, next - from);
    while (!current.empty() && (current.back() == '\n' || current.back() == '\r'))
      current.pop_back();
    return current;
  };
  while (at < registry.size()) {
    size_t next = 0;
    const std::string current = lineOf(at, next);
    if (!current.empty() && current.front() == '[') {
      // Leaves at on the next header, which is the end of the section; without one, at reaches the
      // size of the text.
      if (inDrives) break;
      inDrives = text::LowerAscii(current).starts_with(kDrivesSection);
      if (inDrives) header = at;
    } else if (inDrives && lineAt == std::string::npos && current == line) {
      lineAt = at;
      lineEnd = next;
    } else if (inDrives && !current.empty() && current.front() != '#') {
      // Blank lines and option lines do not keep a section alive, but a second copy of the line
      // does.
      others = true;
    }
    at = next;
  }
  if (lineAt == std::string::npos) return registry;
  if (others || !sectionCreated) return registry.substr(0, lineAt) + registry.substr(lineEnd);
  // Nothing else in the section: it goes, with the blank line that parted it from the one
  // before when it was the last.
  size_t from = header;
  // For a text of A, a blank line and then the section, the header is at 3 and from goes back to
  // 2, which leaves A with its newline, as before AddDriveLine. When another section follows, the
  // blank line stays to part it from the one before.
  if (at == registry.size() && from >= 2 && registry[from - 1] == '\n' &&
      registry[from - 2] == '\n')
    --from;
  return registry.substr(0, from) + registry.substr(at);
}

// Letters are taken in the order given, in either case and once each. Trouble with one drive
// becomes a note and does not stop the others. The list added holds only drives made in this call,
// so it stays empty in a plan and leaves out what the prefix had already.
ProvideOutcome ProvideDrives(const std::string& prefix, const std::string& letters) {
  ProvideOutcome outcome;
  std::string done;
  for (char wanted : letters) {
    const char letter = text::UpperAscii(wanted);
    if (letter < 'A' || letter > 'Z' || done.find(letter) != std::string::npos) continue;
    done += letter;
    const dos::DriveSpec* spec = nullptr;
    for (const dos::DriveSpec& d : dos::GetDriveMap())
      if (d.letter == letter) spec = &d;
    if (spec == nullptr || spec->hostPath.empty()) continue;
    const std::string drive = std::string(1, letter) + ":";
    const std::string link = prefix + "/dosdevices/" + Letter(letter);
    // A folder unpacked from a zip goes at the end of the run: the prefix keeps a copy.
    const bool unpacked =
        !dos::IsRegularFile(spec->hostPath) && dos::image::IsUnpacked(spec->hostPath);
    // From here on image means that the prefix needs its own copy, so it covers an unpacked zip's
    // folder as well as an image file.
    const bool image = dos::IsRegularFile(spec->hostPath) || unpacked;
    const std::string copy = prefix + "/" + kMediaFolder + "/" + Letter(letter).substr(0, 1);
    const std::string wantedTarget = image ? copy : hostio::realPath(spec->hostPath);

    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
      const std::string target = hostio::realPath(link);
      // Real paths are compared, so another spelling of the same place counts as the same. A drive
      // that an earlier run linked to its copy is met here again.
      if (!target.empty() && target == hostio::realPath(wantedTarget)) {
        outcome.notes.push_back("tinstall: under Wine the title finds drive " + drive + " at " +
                                target + " (in the prefix already)");
      } else {
        std::string leads = target.empty() ? "a link that leads nowhere" : target;
        outcome.notes.push_back("tinstall: drive " + drive + " of the Wine prefix " + prefix +
                                " is already " + leads +
                                " and is kept; the title finds its medium (" + spec->hostPath +
                                ") there under Wine only when that drive holds it");
      }
      continue;
    }
    // The image's copy was left by an earlier run that did not link it: it is not ours now.
    if (image && ::lstat(copy.c_str(), &st) == 0) {
      outcome.notes.push_back("tinstall: " + copy + " exists already and is kept; the title " +
                              "has no drive " + drive + " under Wine");
      continue;
    }

    record::WineDriveEntry entry;
    entry.prefix = prefix;
    entry.letter = letter;
    entry.link = wantedTarget;
    if (image) entry.copy = copy;
    std::string registry;
    const std::string registryFile = prefix + "/system.reg";
    // Read again for each drive, because the one before may have added its line.
    const bool haveRegistry = ReadHostFile(registryFile, registry);
    std::string updated;
    // A kind the prefix already has for this letter is kept. registryLine then stays empty, and
    // RemoveDrive leaves the registry alone.
    if (haveRegistry && DriveLineOf(registry, letter).empty()) {
      if (ServerEnded(prefix)) {
        entry.registryLine = "\"" + Letter(letter) + "\"=\"" + WordOfKind(spec->kind) + "\"";
        // Worked out now though written last, because sectionCreated must be in the entry when it
        // is recorded below.
        updated = AddDriveLine(registry, entry.registryLine, entry.sectionCreated);
      } else {
        outcome.notes.push_back(
            "tinstall: Wine is running in " + prefix + ", so the kind of drive " + drive +
            " is not written into " + registryFile +
            " (Wine would write its own copy back); it is taken for a hard disk until the "
            "title is installed again with Wine ended there");
      }
    }
    record::WineDriveAdded(entry);
    // A plan names the drive and gives the prefix nothing.
    if (record::Planning()) continue;

    std::string problem;
    if (image) {
      ::mkdir((prefix + "/" + kMediaFolder).c_str(), 0755);
      std::unique_ptr<dos::image::Reader> reader =
          unpacked ? nullptr : dos::image::OpenImage(spec->hostPath, problem);
      const bool copied = unpacked
                              ? CopyFolderTree(spec->hostPath, copy, problem)
                              : reader && CopyImageTree(*reader, reader->Root(), copy, problem);
      // The label the image reader shows, whatever kind of image: Wine's vol d: shows it.
      const std::string label = reader ? reader->Label() : std::string();
      // The label must be written before MakeReadOnly closes the folder to new files.
      if (copied && !label.empty()) {
        std::ofstream(copy + "/.windows-label", std::ios::binary) << label;
        ::chmod((copy + "/.windows-label").c_str(), 0444);
      }
      // A half-made copy must go: if it stayed, the next run would find it there, keep it and give
      // the title no drive.
      if (!copied || !MakeReadOnly(copy)) {
        RemoveTree(copy);
        outcome.notes.push_back("tinstall: the medium " + spec->hostPath +
                                " could not be copied for Wine (" + problem +
                                "); the title has no drive " + drive + " under Wine");
        continue;
      }
    }
    // Comes after the copying, so the drive never leads to a copy still being made.
    if (::symlink(entry.link.c_str(), link.c_str()) != 0) {
      outcome.notes.push_back("tinstall: cannot make drive " + drive + " in the Wine prefix (" +
                              link + ": " + std::strerror(errno) + ")");
      continue;
    }
    // A failure here costs only the kind: the drive is still added, and RemoveDrive will find no
    // such line and change nothing.
    if (!entry.registryLine.empty() && !WriteHostFileWhole(registryFile, updated))
      outcome.notes.push_back("tinstall: cannot write the kind of drive " + drive + " into " +
                              registryFile + "; Wine takes it for a hard disk");
    outcome.added.push_back(entry);
    outcome.notes.push_back(
        "tinstall: under Wine the title finds drive " + drive + " at " + entry.link +
        (image ? " (a read-only copy of " + spec->hostPath + ")" : std::string()));
  }
  return outcome;
}

// entry.link is the place the drive leads to, not the link in dosdevices, so this looks at the
// copy or the host folder itself.
bool MediumPresent(const record::WineDriveEntry& entry) {
  struct stat st {};
  return ::stat(entry.link.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns what was kept, worded as phrases for a message of the caller's; a link, line or copy
// that is already gone is not reported.
std::vector<std::string> RemoveDrive(const record::WineDriveEntry& entry) {
  std::vector<std::string> kept;
  const std::string drive = std::string(1, entry.letter) + ":";
  const std::string link = entry.prefix + "/dosdevices/" + Letter(entry.letter);
  char target[4096];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  // The link's text is compared unresolved, so the drive is still known as ours when the folder
  // behind it is gone.
  const bool ours = n > 0 && std::string(target, static_cast<size_t>(n)) == entry.link;
  if (ours) {
    if (::unlink(link.c_str()) != 0)
      kept.push_back("drive " + drive + " of the Wine prefix (" + link +
                     "): " + std::strerror(errno));
  } else if (n >= 0 || errno != ENOENT) {
    // Also reached when the name exists but is no link, for which readlink fails with EINVAL.
    kept.push_back("drive " + drive + " of the Wine prefix " + entry.prefix +
                   ", which leads elsewhere now");
  }
  if (!entry.registryLine.empty()) {
    const std::string file = entry.prefix + "/system.reg";
    std::string registry;
    if (ReadHostFile(file, registry)) {
      const std::string without =
          RemoveDriveLine(registry, entry.registryLine, entry.sectionCreated);
      // The texts are compared first, so the wait for the server is spent only when there is an
      // edit to make.
      if (without != registry && !ServerEnded(entry.prefix))
        kept.push_back("the kind of drive " + drive + " in " + file +
                       " (Wine is running in the prefix)");
      else if (without != registry && !WriteHostFileWhole(file, without))
        kept.push_back("the kind of drive " + drive + " in " + file);
    }
  }
  // The copy goes only with the link that led to it.
  if (!entry.copy.empty() && (ours || n < 0)) {
    // Done as well when the link had already been removed, since the copy would otherwise stay
    // with nothing leading to it.
    if (!RemoveTree(entry.copy)) kept.push_back("the copy of the medium in " + entry.copy);
    ::rmdir((entry.prefix + "/" + kMediaFolder).c_str());  // when empty
  }
  return kept;
}

}  // namespace session::wine

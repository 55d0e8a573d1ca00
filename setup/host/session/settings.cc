// The layer's configuration: options, the configuration file, a Wine prefix's drives and the
// built-in default, and putting them in force.
#include "setup/host/session/settings.h"
#include "hostio/host_paths.h"
#include "setup/host/session/settings_images.h"
#include "setup/host/session/settings_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "setup/host/codepage.h"
#include "setup/host/drives/file_identity.h"
#include "setup/host/drives/image_internal.h"
#include "setup/host/log.h"
#include "setup/host/profile_text.h"
#include "setup/host/session/wine_prefix.h"
#include "setup/host/text.h"

namespace session {

namespace {

// An unset variable and an empty one both come back as "", so callers test only for emptiness.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// stat follows links, so a link to a folder counts as a folder. A path that cannot be examined,
// for whatever reason, gives false.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks through the entries of PATH in order and stops at the first that holds `program` with
// execute permission. Empty entries are skipped, where a shell would take them as the current
// folder.
bool OnPath(const std::string& program) {
  const std::string path = Env("PATH");
  size_t start = 0;
  // `<=` lets the last piece be handled too: its `end` is path.size(), which makes `start` one
  // larger and ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Accepts "C:" alone or "C:\" with anything after it. "C:SETUP", relative to the drive's current
// directory, is not taken, because the third character must be a backslash.
bool IsDosDrivePath(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return false;
  // Clearing bit 0x20 folds a lower-case ASCII letter to upper case: 'c' (0x63) becomes 'C'
  // (0x43). The range test afterwards rejects whatever did not become a letter.
  const char letter = static_cast<char>(text[0] & ~0x20);
  return letter >= 'A' && letter <= 'Z' && (text.size() == 2 || text[2] == '\\');
}

// The DOS path of a canonical host path on one of `drives` (the innermost drive when their
// folders overlap).
std::optional<std::string> DosPathOn(const std::vector<dos::DriveSpec>& drives,
                                     const std::string& real) {
  const dos::DriveSpec* best = nullptr;
  std::string bestRoot;
  for (const dos::DriveSpec& drive : drives) {
    const std::string root = hostio::realPath(drive.hostPath);
    if (root.empty()) continue;
    // The character after the root must be a slash, or a sibling with a longer name would match:
    // with the root /srv/c, the path /srv/cd begins the same but has 'd' at that place. The root
    // "/" is taken apart since it already ends in the slash.
    const bool inside = root == "/" || real == root ||
                        (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                         real[root.size()] == '/');
    if (inside && (best == nullptr || root.size() > bestRoot.size())) {
      best = &drive;
      bestRoot = root;
    }
  }
  // The longest matching root has won by now. With drives on /srv and /srv/cd, the path
  // /srv/cd/disk1 becomes \disk1 on the second drive, not \cd\disk1 on the first.
  if (best == nullptr) return std::nullopt;
  std::string dos(1, best->letter);
  dos += ':';
  // The remainder keeps its leading slash, which turns into the backslash after the colon. For the
  // root "/" nothing is cut, as its only character is that slash. The drive's own folder gives
  // just "D:", with no backslash.
  std::string rest = real.substr(bestRoot == "/" ? 0 : bestRoot.size());
  if (rest == "/") rest.clear();
  for (char c : rest) dos += c == '/' ? '\\' : c;
  return dos;
}

// How the folder `inner` lies to `outer` (both canonical): a drive over the same folder as
// another, or over one inside it, would let a copy onto one drive overwrite the other's
// files.
enum class Overlap { none, same, inside };
// Tells only whether `inner` is in `outer`, not the reverse, so a caller that needs both
// directions asks twice. An empty path, as for a drive without a disk, overlaps nothing.
Overlap FolderOverlap(const std::string& outer, const std::string& inner) {
  if (outer.empty() || inner.empty()) return Overlap::none;
  if (outer == inner) return Overlap::same;
  // The closing slash keeps /srv/cd from counting as inside /srv/c. "/" gets none added, since
  // "//" would match no canonical path.
  const std::string prefix = outer == "/" ? outer : outer + "/";
  return inner.compare(0, prefix.size(), prefix) == 0 ? Overlap::inside : Overlap::none;
}

// The one process-wide record, made with default values on first use. ApplySettings writes it and
// CurrentSettings hands it out; there is no lock around either.
Settings& Current() {
  static Settings settings;
  return settings;
}

}  // namespace

// Replaces a file in one step: the text goes to a work file beside it, is forced to disk and then
// renamed over `path`. A failure before the rename leaves the old content untouched. The work file
// shares the folder because rename cannot cross file systems.
bool WriteHostFileWhole(const std::string& path, const std::string& text) {
  const std::string work = path + ".tinstall-work";
  // O_TRUNC lets a work file left by an interrupted run be reused, and O_NOFOLLOW makes the open
  // fail when a symbolic link sits under that name.
  const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A short write just goes round again for the rest. An error ends the loop with `done` below
    // the size, which is what marks the whole write as failed further down.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  struct stat old {};
  // The rename puts a new inode in place of the old one, so the old permission bits have to be
  // carried over by hand. A file that did not exist keeps 0644 less the umask.
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  // The data must be on disk before the name points to it; otherwise a crash after the rename
  // could leave an empty or partial file under the real name.
  const bool written = done == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(work.c_str(), path.c_str()) != 0) {
    ::unlink(work.c_str());
    return false;
  }
  // The rename itself must reach the disk.
  const std::string folder = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
  // By now the new content is already in place, so a folder that cannot be opened for syncing does
  // not turn the result into a failure.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// A relative value in the variable is ignored like a missing one, and the fallback is taken under
// the home folder.
std::string XdgHome(const char* variable, const char* fallback) {
  std::string value = Env(variable);
  if (!value.empty() && value.front() == '/') return value;
  return Env("HOME") + "/" + fallback;
}

namespace {

// One table serves both directions, KindNamed and KindName. The names must stay in lower case,
// because KindNamed folds its input before comparing.
constexpr struct {
  const char* name;
  dos::DriveKind kind;
} kKindNames[] = {{"removable", dos::DriveKind::removable},
                  {"fixed", dos::DriveKind::fixed},
                  {"remote", dos::DriveKind::remote},
                  {"cdrom", dos::DriveKind::cdrom},
                  {"ramdisk", dos::DriveKind::ramdisk}};

}  // namespace

std::optional<dos::DriveKind> KindNamed(std::string_view name) {
  const std::string lower = text::LowerAscii(std::string(name));
  for (const auto& entry : kKindNames)
    if (lower == entry.name) return entry.kind;
  return std::nullopt;
}

std::string KindName(dos::DriveKind kind) {
  for (const auto& entry : kKindNames)
    if (kind == entry.kind) return entry.name;
  return "?";
}

// Works in two passes. The first reads the lines in order, storing plain values at once but
// collecting drives aside; the second checks and merges the drives, since their keys may come in
// any order. After a false result `settings` may hold part of the file, so the caller must not go
// on with it.
bool ReadConfigurationFile(const std::string& hostPath, Settings& settings, std::string& error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    error = "tinstall: cannot read configuration file " + hostPath + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const auto lines = win::profile::ParseLines(text, true);

  // A file named without a folder lies in the current one.
  const std::string base = hostPath.find('/') == std::string::npos
                               ? hostio::realPath(".") + "/"
                               : hostPath.substr(0, hostPath.find_last_of('/') + 1);
  // Paths in the file are taken from the file's own folder; "~/" is the home folder.
  const auto hostPathOf = [&](const std::string& value) {
    // Only the tilde is dropped and the slash stays: with HOME=/home/u, "~/dos" becomes
    // /home/u/dos. "~name/" is not expanded and counts as a relative path.
    if (value.compare(0, 2, "~/") == 0) return Env("HOME") + value.substr(1);
    if (!value.empty() && value.front() == '/') return value;
    return base + value;
  };
  std::string imageMessage;
  // Returns false as well as setting the message, so that a check can report and leave in a single
  // return statement.
  const auto fail = [&](size_t line, const std::string& message) {
    error = "tinstall: " + hostPath + ":" + std::to_string(line) + ": " + message;
    return false;
  };

  // A drive as gathered so far, with the lines of its keys so that a check made after the last
  // line can still point at the right place. A line of 0 means the key was not given.
  struct DriveSection {
    size_t line = 0;
    dos::DriveSpec spec;
    bool hasPath = false;
    size_t disksLine = 0;
    size_t imageLine = 0;  // Image= or Images=
    bool hasKind = false;
  };
  std::vector<DriveSection> drives;
  std::set<std::string> seenSections;
  // Holds the keys of the current section only and is emptied at each heading, so Path may appear
  // once in every drive section.
  std::set<std::string> seenKeys;
  std::string section;  // folded: "DRIVE", "WINDOWS", "SHELL", "DIAGNOSTICS"
  std::string sectionTitle;

  for (const auto& line : lines) {
    using Kind = win::profile::Line::Kind;
    if (line.kind == Kind::blank || line.kind == Kind::comment) continue;
    if (line.kind == Kind::other)
      return fail(line.number, "expected a [section] or a key=value line");
    if (line.kind == Kind::section) {
      const std::string folded = text::UpperAscii(line.name);
      // The folded name is compared, so [Drive c] after [Drive C] is a repeat. This also ensures
      // that no letter occurs twice in `drives`.
      if (!seenSections.insert(folded).second)
        return fail(line.number, "section [" + line.name + "] is given twice");
      seenKeys.clear();
      sectionTitle = line.name;
      // "DRIVE " is six characters and the letter makes seven, so "[Drive C:]" and "[Drive CD]"
      // both end in the unknown section error.
      if (folded.size() == 7 && folded.compare(0, 6, "DRIVE ") == 0 && folded[6] >= 'A' &&
          folded[6] <= 'Z') {
        section = "DRIVE";
        DriveSection drive;
        drive.line = line.number;
        drive.spec.letter = folded[6];
        drives.push_back(drive);
      } else if (folded == "WINDOWS" || folded == "SHELL" || folded == "DIAGNOSTICS") {
        section = folded;
      } else {
        return fail(line.number, "unknown section [" + line.name +
                                     "] (expected [Drive X], [Windows], [Shell] or "
                                     "[Diagnostics])");
      }
      continue;
    }
    // A key line.
    if (section.empty()) return fail(line.number, "key " + line.name + " is outside a section");
    const std::string key = text::UpperAscii(line.name);
    if (!seenKeys.insert(key).second)
      return fail(line.number, "key " + line.name + " is given twice in [" + sectionTitle + "]");
    const std::string& value = line.value;
    const auto unknownKey = [&] {
      return fail(line.number, "unknown key " + line.name + " in [" + sectionTitle + "]");
    };
    if (section == "DRIVE") {
      // The section is "DRIVE" only after its heading pushed an entry, so back() exists and is the
      // drive being described.
      DriveSection& drive = drives.back();
      if (key == "PATH") {
        if (value.empty()) return fail(line.number, "Path is empty");
        const std::string path = hostPathOf(value);
        if (!IsDirectory(path)) return fail(line.number, "Path " + path + " is not a folder");
        drive.spec.hostPath = path;
        drive.hasPath = true;
      } else if (key == "KIND") {
        const auto kind = KindNamed(value);
        if (!kind)
          return fail(line.number,
                      "unknown Kind '" + value + "' (removable, fixed, remote, cdrom or ramdisk)");
        drive.spec.kind = *kind;
        drive.hasKind = true;
      } else if (key == "IMAGE" || key == "IMAGES") {
        if (!images::ReadImageKey(value, key == "IMAGES", hostPathOf, drive.spec, imageMessage))
          return fail(line.number, imageMessage);
        drive.imageLine = line.number;
      } else if (key == "FREEBYTES") {
        // strtoull would accept blanks and signs, and turn "-1" into a huge number, so the text is
        // checked for plain digits first. Twenty digits is the length of the largest 64-bit value,
        // 18446744073709551615.
        const bool digits =
            !value.empty() && value.size() <= 20 &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        // strtoull sets errno only on overflow and never clears it, so an old ERANGE would be
        // mistaken for a new one. A value such as 99999999999999999999 passes the length check and
        // is caught this way.
        errno = 0;
        const unsigned long long bytes = digits ? std::strtoull(value.c_str(), nullptr, 10) : 0;
        if (!digits || errno == ERANGE)
          return fail(line.number, "FreeBytes '" + value + "' is not a byte count");
        drive.spec.freeBytes = bytes;
      } else if (key == "DISKS") {
        drive.disksLine = line.number;
        size_t start = 0;
        // Empty pieces are skipped, so "/a;;/b;" gives two disks. They are added in the order
        // written.
        while (start <= value.size()) {
          size_t end = value.find(';', start);
          if (end == std::string::npos) end = value.size();
          const std::string disk = value.substr(start, end - start);
          start = end + 1;
          if (disk.empty()) continue;
          const std::string path = hostPathOf(disk);
          if (!IsDirectory(path)) return fail(line.number, "disk " + path + " is not a folder");
          drive.spec.disks.push_back(path);
        }
      } else {
        return unknownKey();
      }
    } else if (section == "WINDOWS") {
      if (key == "ANSICODEPAGE" || key == "OEMCODEPAGE") {
        // A number is a Windows code page ("1251"); iconv's own names are taken as they are.
        const bool number =
            !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        // "1251" becomes "CP1251", the form in which the defaults in Settings are written too. The
        // name is checked before it is stored, so a page that cannot be converted is reported with
        // its line.
        const std::string page = number ? "CP" + value : value;
        const bool ansi = key == "ANSICODEPAGE";
        if (!platform::codepage::Known(page))
          return fail(line.number, std::string(ansi ? "AnsiCodePage" : "OemCodePage") + " '" +
                                       value + "' is no code page the C library converts");
        (ansi ? settings.ansiCodePage : settings.oemCodePage) = page;
        continue;
      }
      if (key != "DIRECTORY") return unknownKey();
      // Four characters at least means something must follow the root: "C:" and "C:\" are refused,
      // "C:\W" is accepted. LoadConfiguration relies on the first character being a drive letter.
      if (!IsDosDrivePath(value) || value.size() < 4)
        return fail(line.number, "Directory '" + value + "' is not a DOS path such as C:\\WINDOWS");
      settings.windowsDirectory = value;
    } else if (section == "SHELL") {
      if (key == "LAUNCHER") {
        settings.launcher = value;
      } else if (key == "HELPVIEWER") {
        settings.helpViewer = value;
      } else if (key == "PROGRAMMANAGER") {
        const std::string lower = text::LowerAscii(value);
        if (lower != "builtin" && lower != "none")
          return fail(line.number, "ProgramManager '" + value + "' is neither builtin nor none");
        settings.builtinProgramManager = lower == "builtin";
      } else if (key == "MENU") {
        const std::string lower = text::LowerAscii(value);
        if (lower != "none" && lower != "freedesktop")
          return fail(line.number, "Menu '" + value + "' is neither none nor freedesktop");
        settings.freedesktopMenu = lower == "freedesktop";
      } else {
        return unknownKey();
      }
    } else if (section == "DIAGNOSTICS") {
      if (key != "FILE") return unknownKey();
      // An empty File= goes back to the default place that ApplySettings works out, rather than
      // turning the diagnostics off.
      settings.diagnosticsFile = value.empty() ? std::string() : hostPathOf(value);
    }
  }

  for (DriveSection& drive : drives) {
    if (drive.hasPath && drive.imageLine != 0)
      return fail(drive.imageLine, "a drive has a Path or images, not both");
    // The kind of an image drive has to be settled before the checks below, which compare it with
    // removable. A Kind= in the file wins over what the image suggests.
    if (drive.imageLine != 0 && !drive.hasKind)
      drive.spec.kind = images::ImageKind(drive.spec.hostPath);
    if (drive.imageLine != 0 && drive.spec.disks.size() > 1 &&
        drive.spec.kind != dos::DriveKind::removable)
      return fail(drive.imageLine, "Images are only for removable drives");
    if (!drive.hasPath && drive.imageLine == 0)
      return fail(drive.line, "[Drive " + std::string(1, drive.spec.letter) + "] needs a Path");
    if (!drive.spec.disks.empty() && drive.spec.kind != dos::DriveKind::removable)
      return fail(drive.disksLine, "Disks are only for removable drives");
    // A drive of the file replaces one of the same letter from the Wine prefix as a whole; nothing
    // of the old entry, such as its kind, is carried over.
    std::erase_if(settings.drives,
                  [&](const dos::DriveSpec& d) { return d.letter == drive.spec.letter; });
    settings.drives.push_back(drive.spec);
  }
  for (const DriveSection& a : drives)
    for (const DriveSection& b : drives) {
      // Each pair is visited in both orders, because FolderOverlap sees only the second folder
      // inside the first. The comparison covers the drives named in this file, not those already
      // in `settings`.
      if (&a == &b) continue;
      const Overlap overlap =
          FolderOverlap(hostio::realPath(a.spec.hostPath), hostio::realPath(b.spec.hostPath));
      if (overlap == Overlap::none) continue;
      const bool same = overlap == Overlap::same;
      if (same && a.line > b.line) continue;  // reported once
      return fail(b.line, std::string("the folder of [Drive ") + b.spec.letter + "] " +
                              (same ? "is the folder of" : "lies inside the folder of") +
                              " [Drive " + a.spec.letter + "]");
    }
  std::sort(settings.drives.begin(), settings.drives.end(),
            [](const dos::DriveSpec& a, const dos::DriveSpec& b) { return a.letter < b.letter; });
  // Set only once everything has been accepted; LoadConfiguration names this file when the Windows
  // directory lies on no drive.
  settings.loadedFrom = hostPath;
  return true;
}

// Takes the letters and folders from the links in dosdevices and the kinds from system.reg. The
// registry is optional: when it cannot be read, the loop below finds nothing and each drive counts
// as fixed. `drives` is replaced, not added to, and left alone on failure.
bool ReadWinePrefix(const std::string& prefix, std::vector<dos::DriveSpec>& drives,
                    std::string& error) {
  const std::string devices = prefix + "/dosdevices";
  if (!IsDirectory(devices)) {
    error = "tinstall: " + prefix + " is not a Wine prefix (it has no dosdevices folder)";
    return false;
  }
  // Kinds from the registry: [Software\\Wine\\Drives] holds lines such as "d:"="cdrom".
  std::map<char, dos::DriveKind> kinds;
  std::ifstream registry(prefix + "/system.reg", std::ios::binary);
  bool inDrives = false;
  for (std::string line; std::getline(registry, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Only the start is compared because Wine writes a number after the closing bracket. The
      // file itself doubles the backslashes, hence four in the literal for each pair.
      inDrives = text::LowerAscii(line).starts_with("[software\\\\wine\\\\drives]");
      continue;
    }
    // Checks the fixed layout by position: in "d:"="cdrom" the letter is at 1, the colon at 2, the
    // closing quote at 3 and the equals sign at 4. Eight characters is the shortest such line with
    // a value of one character in quotes.
    if (!inDrives || line.size() < 8 || line[0] != '"' || line[2] != ':' || line[3] != '"' ||
        line[4] != '=')
      continue;
    const char letter = static_cast<char>(text::UpperAscii(std::string(1, line[1]))[0]);
    std::string kind = line.substr(5);
    if (kind.size() >= 2 && kind.front() == '"' && kind.back() == '"')
      kind = kind.substr(1, kind.size() - 2);
    // A word that KindOfWord does not know leaves the letter out of the map, and the drive becomes
    // fixed below.
    if (const auto named = wine::KindOfWord(kind)) kinds[letter] = *named;
  }

  drives.clear();
  // Asking for each name from a: to z: yields the drives already sorted by letter and passes over
  // other entries in the folder.
  for (char lower = 'a'; lower <= 'z'; ++lower) {
    const std::string link = devices + "/" + lower + ":";
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as a drive.
    if (::lstat(link.c_str(), &st) != 0) continue;
    const char letter = static_cast<char>(lower - 'a' + 'A');
    std::string target = hostio::realPath(link);
    // The whole host as a drive (z: usually) would put every host file in reach of the
    // search for earlier versions; it is left out.
    if (target == "/") continue;
    dos::DriveSpec spec;
    spec.letter = letter;
    spec.hostPath = target;  // "" when the link leads nowhere now: a drive without a disk
    const auto kind = kinds.find(letter);
    spec.kind = kind != kinds.end() ? kind->second : dos::DriveKind::fixed;
    drives.push_back(std::move(spec));
  }
  return true;
}

// Tries the readings from the cheapest to the most far-reaching: a DOS path as it stands, an image
// file, a folder on a mapped drive, and last a new drive. Returning `text` unchanged is how a
// failure shows, with `error` set only for the refused nesting.
std::string MapCommandLineText(const std::string& text, Settings& settings, std::string* error) {
  if (text.empty() || IsDosDrivePath(text)) return text;
  if (dos::IsRegularFile(text))
    return images::MapImage(text, settings.drives, settings.imageProblem);
  const std::string real = hostio::realPath(text);
  if (real.empty() || !IsDirectory(real)) return text;
  // An existing drive is preferred, so the same files are never reachable under two letters
  // through this call.
  if (auto dos = DosPathOn(settings.drives, real)) return *dos;
  // The new drive would hold a mapped one, as a drive of the configuration may not.
  for (const dos::DriveSpec& drive : settings.drives) {
    // Only "inside" can come up here: a folder equal to a drive's own would have been found by
    // DosPathOn just above.
    if (FolderOverlap(real, hostio::realPath(drive.hostPath)) == Overlap::none) continue;
    if (error != nullptr)
      *error = std::string("tinstall: the folder of drive ") + drive.letter +
               ": lies inside the setup directory " + real + ", which would be a drive of its own";
    return text;
  }
  // A:, B: and C: are never handed out, even when free. With D: and E: taken the folder becomes
  // F:, and when no letter is left the text is returned unmapped.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const bool taken = std::any_of(settings.drives.begin(), settings.drives.end(),
                                   [&](const dos::DriveSpec& d) { return d.letter == letter; });
    if (taken) continue;
    dos::DriveSpec spec;
    spec.letter = letter;
    spec.hostPath = real;
    spec.kind = settings.mediaKind;
    settings.drives.push_back(spec);
    std::sort(settings.drives.begin(), settings.drives.end(),
              [](const dos::DriveSpec& a, const dos::DriveSpec& b) { return a.letter < b.letter; });
    // Gives the root as "D:" without a backslash, which IsDosDrivePath accepts and
    // LoadConfiguration extends to D:\SETUP.EXE.
    return std::string(1, letter) + ":";
  }
  return text;
}

// Builds the drive map in layers: the Wine prefix first, the configuration file over it, and the
// default C: only if both left it empty. The command line is mapped last, because it needs the
// finished map and may add a drive to it. Expects the options to be in `settings` already.
bool LoadConfiguration(Settings& settings, std::string& error) {
  settings.drives.clear();
  // Set before the file is read, so that Launcher= overrides it; an empty Launcher= turns the
  // launcher off even where wine is installed.
  settings.launcher = OnPath("wine") ? "wine" : "";

  std::string prefix = settings.winePrefix;
  if (prefix.empty()) {
    const std::string fromEnvironment = Env("WINEPREFIX");
    // A WINEPREFIX without a dosdevices folder is passed over silently, while a prefix given as an
    // option must be valid or ReadWinePrefix fails below.
    if (!fromEnvironment.empty() && IsDirectory(fromEnvironment + "/dosdevices"))
      prefix = fromEnvironment;
  }
  if (!prefix.empty()) {
    if (!ReadWinePrefix(prefix, settings.drives, error)) return false;
    settings.winePrefix = hostio::realPath(prefix);
    // As Wine's own menu builder does; [Shell] Menu=none turns it off.
    settings.freedesktopMenu = true;
  }

  std::string file = settings.configFile;
  // A file named by option or environment has to be readable, so it goes to ReadConfigurationFile
  // unchecked and its error is shown. The default file may be absent, which is why only that one
  // is tested for existence.
  bool named = !file.empty();
  if (!named) {
    file = Env("TINSTALL_CONFIG");
    named = !file.empty();
  }
  if (!named) {
    file = XdgHome("XDG_CONFIG_HOME", ".config") + "/tinstall/tinstall.ini";
    if (!dos::IsRegularFile(file)) file.clear();
  }
  // Cleared first because ReadConfigurationFile sets it only on success; it must be empty when no
  // file is read.
  settings.loadedFrom.clear();
  if (!file.empty() && !ReadConfigurationFile(file, settings, error)) return false;

  if (settings.drives.empty()) {
    const std::string driveC = XdgHome("XDG_DATA_HOME", ".local/share") + "/tinstall/drive_c";
    if (settings.plan && !IsDirectory(driveC)) {
      // A plan before the first installation has made the default drive: an empty folder of
      // the run stands in for it, shown by the name the installation will give it.
      const std::string standIn = dos::image::detail::TemporaryFolder("drive_c", error);
      if (standIn.empty()) return false;
      settings.drives.push_back({'C', standIn, dos::DriveKind::fixed, std::nullopt, {}});
      // Keeps both names together: the temporary folder the drive really points to, and the one to
      // be shown in its place.
      settings.standIn = {standIn, driveC};
    } else {
      if (settings.createNothing && !IsDirectory(driveC)) {
        // A drive without a disk: it holds no installation, and looking makes none.
        settings.drives.push_back({'C', "", dos::DriveKind::fixed, std::nullopt, {}});
      } else if (!hostio::makeFolders(driveC)) {
        error = "tinstall: cannot create the default drive C: in " + driveC + ": " +
                std::strerror(errno);
        return false;
      }
      settings.drives.push_back({'C', driveC, dos::DriveKind::fixed, std::nullopt, {}});
    }
  }
  // Drive letters in the map are upper case, so "c:\windows" from the file has to be folded before
  // the search. This runs before the command line is mapped, so a drive added for the setup
  // directory cannot satisfy it.
  const char windowsDrive = static_cast<char>(settings.windowsDirectory[0] & ~0x20);
  if (std::none_of(settings.drives.begin(), settings.drives.end(),
                   [&](const dos::DriveSpec& d) { return d.letter == windowsDrive; })) {
    error = "tinstall: " +
            (settings.loadedFrom.empty() ? std::string("configuration") : settings.loadedFrom) +
            ": the Windows directory " + settings.windowsDirectory + " is on no mapped drive";
    return false;
  }

  // A transcript that cannot be written would leave an unattended run without its record.
  if (!settings.transcriptFile.empty()) {
    // Opened without O_TRUNC, so trying whether it can be written does not destroy an existing
    // transcript. The file is created here if it is not there yet.
    const int fd = ::open(settings.transcriptFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = "tinstall: cannot write the transcript " + settings.transcriptFile + ": " +
              std::strerror(errno);
      return false;
    }
    ::close(fd);
  }

  std::string refused;
  settings.commandLineText = MapCommandLineText(settings.commandLineArguments, settings, &refused);
  if (!refused.empty()) {
    error = refused;
    return false;
  }
  // Text that came back unchanged for a regular file means MapImage made no drive of it. A word
  // that is no file or folder passes this check and stays plain command line text.
  if (dos::IsRegularFile(settings.commandLineArguments) &&
      settings.commandLineText == settings.commandLineArguments) {
    error = "tinstall: " + settings.commandLineArguments +
            (settings.imageProblem.empty()
                 ? " is neither a setup directory nor a disk image that tinstall reads"
                 : ": " + settings.imageProblem);
    return false;
  }
  settings.programFile.clear();
  if (IsDosDrivePath(settings.commandLineText)) {
    // The setup directory named on the command line holds the program, as SETUP.EXE.
    std::string directory = text::UpperAscii(settings.commandLineText);
    // Without this "D:\" would give "D:\\SETUP.EXE" with two backslashes; "D:" and "D:\" now lead
    // to the same path.
    if (directory.back() == '\\') directory.pop_back();
    settings.programFile = directory + "\\SETUP.EXE";
  } else {
    // With no setup directory given, the running executable itself is the program file, provided
    // it lies on a mapped drive; otherwise the path stays empty.
    const std::string self = hostio::realPath("/proc/self/exe");
    if (!self.empty()) settings.programFile = DosPathOn(settings.drives, self).value_or("");
  }
  return true;
}

void ApplySettings(const Settings& settings) {
  Current() = settings;
  platform::codepage::SetCodePages(settings.ansiCodePage, settings.oemCodePage);
  dos::SetDriveMap(settings.drives);
  // Leaves before any log is opened, since opening one would create files. The settings, code
  // pages and drive map above are in force all the same.
  if (settings.createNothing) return;
  if (!settings.transcriptFile.empty()) platform::OpenTranscript(settings.transcriptFile);
  // The file from [Diagnostics] comes first, then the transcript's name with .diag added, then the
  // fixed log in the state folder.
  std::string diagnostics = settings.diagnosticsFile;
  if (diagnostics.empty())
    diagnostics = !settings.transcriptFile.empty()
                      ? settings.transcriptFile + ".diag"
                      : XdgHome("XDG_STATE_HOME", ".local/state") + "/tinstall/diagnostics.log";
  platform::OpenDiagnostics(diagnostics);
}

// The reference is to the live record, so a later ApplySettings changes what its holder sees.
const Settings& CurrentSettings() {
  return Current();
}

std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from `word` being empty, so that "" in quotes still yields a word while a run of
  // blanks yields none.
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < command.size() &&
                 (command[i + 1] == '"' || command[i + 1] == '\\')) {
        word += command[++i];
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is emptied before the next word
      // begins.
      word.clear();
      inWord = false;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < command.size()) {
      // Takes the next character literally, blank or quote included. A lone backslash at the very
      // end has nothing to escape and is kept by the last branch.
      word += command[++i];
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  // The last word has no blank after it to push it. A quote left open is no error: everything up
  // to the end belongs to that word.
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace session

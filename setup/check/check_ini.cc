// SETUP.INI on its own: sections and keys the installation reads, the ones it would miss,
// the values it would read differently from what the packager meant.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "setup/check/check_internal.h"
#include "setup/config/setup_config.h"
#include "setup/host/text.h"

namespace setup::check {
namespace {

using win::profile::Line;

// SECTION\KEY, folded as the profile functions compare them.
std::string KeyId(std::string_view section, std::string_view key) {
  // The keys seen and the suggestions are both stored in this form, so a lookup has to build its
  // key here too: "Files" and "file1" give FILES\FILE1.
  return text::UpperAscii(std::string(section)) + "\\" + text::UpperAscii(std::string(key));
}

// A key the installation reads. A '#' in the name stands for a number (1, 2, ...).
struct KnownKey {
  const char* section;
  const char* name;
};

// KnownName recognises a key by this table and Suggestion goes through it in this order. A key
// left out is reported as unknown. In "Icon Name ##" the first # belongs to the name and the
// second stands for the number.
constexpr KnownKey kKnownKeys[] = {
    {"SETUP", "Application Name"},
    {"SETUP", "Group Name"},
    {"SETUP", "Group File Name"},
    {"SETUP", "Icon Name ##"},
    {"SETUP", "type"},
    {"SETUP", "media"},
    {"SETUP", "Number of Disks"},
    {"SETUP", "executable name"},
    {"SETUP", "old executable name"},
    {"SETUP", "other exe ##"},
    {"SETUP", "exclude file #"},
    {"SETUP", "title file"},
    {"SETUP", "Help File"},
    {"SETUP", "License Id"},
    {"SETUP", "Required Space"},
    {"SETUP", "Disk Space"},
    {"SETUP", "EXE files size"},
    {"SETUP", "EXE GLUE files size"},
    {"SETUP", "EXE Z files size"},
    {"SETUP", "DB files size"},
    {"SETUP", "DB GLUE files size"},
    {"SETUP", "DB Z files size"},
    {"QVBOOK", "CAT file name"},
    {"QVBOOK", "DB description ##"},
    {"QVBOOK", "INI file name"},
    {"QVBOOK", "WP name group"},
    {"QVBOOK", "WP name item"},
    {"QVBOOK", "WP path group"},
    {"QVBOOK", "WP path item"},
    {"QVBOOK", "WP default group"},
    {"QVBOOK", "WP default item"},
    {"QVBOOK", "WP count group"},
    {"QVBOOK", "WP count item"},
    {"DIRECTORIES", "EXE"},
    {"DIRECTORIES", "DATABASE ##"},
    {"OPTIONS", "Display Files"},
    {"OPTIONS", "delete used files"},
    {"OPTIONS", "ReadMe"},
    {"OPTIONS", "ReadMe Filename"},
    {"OPTIONS", "ReadMe Icon"},
    {"OPTIONS", "Find all EXE's"},
    {"OPTIONS", "/D"},
    {"TEXT", "Exe Dir"},
    {"TEXT", "Exe Dir2"},
    {"TEXT", "Exe Old Dir"},
    {"TEXT", "Exe Old Dir2"},
    {"TEXT", "Exe Db Dir"},
    {"TEXT", "Exe Db Dir2"},
    {"TEXT", "Exe Exclude Dir"},
    {"TEXT", "Exe Exclude Dir2"},
    {"FILES", "file#"},
    {"FILES", "target#"},
    {"GLUE", "glue#A"},
    {"GLUE", "glue#B"},
    {"GLUE", "glue#"},
};

// The key and placeholder checks skip keys under a section not listed here, so a section added to
// kKnownKeys has to be added here as well.
constexpr const char* kSections[] = {"SETUP", "QVBOOK", "DIRECTORIES", "OPTIONS",
                                     "TEXT",  "FILES",  "GLUE"};

// The known key a name is, with its number put in; "" when none. "##" is "#" and a number.
std::string KnownName(std::string_view section, std::string_view key) {
  const std::string upperKey = text::UpperAscii(std::string(key));
  for (const KnownKey& known : kKnownKeys) {
    if (!text::EqualNoCase(section, known.section)) continue;
    const std::string pattern = text::UpperAscii(std::string(known.name));
    const size_t hash = pattern.find('#');
    if (hash == std::string::npos) {
      if (upperKey == pattern) return known.name;
      continue;
    }
    // For "Icon Name ##" head becomes "ICON NAME #" and tail is empty, so "icon name #12" leaves
    // the digits 12. For "glue#A" head is "GLUE" and tail is "A".
    const bool hashKept = pattern.compare(hash, 2, "##") == 0;
    const std::string head = pattern.substr(0, hashKept ? hash + 1 : hash);
    const std::string tail = pattern.substr(hashKept ? hash + 2 : hash + 1);
    // At least one character must be left for the number, which also keeps the tail comparison
    // within the string and digits[0] valid.
    if (upperKey.size() <= head.size() + tail.size() || upperKey.compare(0, head.size(), head) ||
        upperKey.compare(upperKey.size() - tail.size(), tail.size(), tail))
      continue;
    const std::string digits =
        upperKey.substr(head.size(), upperKey.size() - head.size() - tail.size());
    // A leading zero is refused, so neither "file07" nor "file0" is a known name.
    if (std::all_of(digits.begin(), digits.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
        digits[0] != '0')
      return std::string(key);
  }
  return "";
}

// Edits between two names, case aside; two neighbours swapped count as one edit. Three rows
// of the table are kept, so a long line costs no more memory than a short one.
size_t Distance(std::string_view a, std::string_view b) {
  const auto same = [](char x, char y) { return text::UpperAscii(x) == text::UpperAscii(y); };
  // Row i of the table is built in `next` from `row` (i - 1) and `before` (i - 2). `before` holds
  // nothing useful until i is 2, which is why the swap test asks for i > 1.
  std::vector<size_t> before(b.size() + 1), row(b.size() + 1), next(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      next[j] =
          std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      // A swapped pair continues from two rows up and two columns left at the cost of one edit:
      // "flie1" against "file1" gives 1, where replacing both letters would give 2.
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        next[j] = std::min(next[j], before[j - 2] + 1);
    }
    before.swap(row);
    row.swap(next);
  }
  return row[b.size()];
}

// Blanks and case aside, within two edits (one for short names).
bool Close(std::string_view a, std::string_view b) {
  std::string x, y;
  for (char c : a)
    if (c != ' ') x += c;
  for (char c : b)
    if (c != ' ') y += c;
  // The shorter name sets the limit, since two edits would let half of a four-letter name differ.
  // "TEST" against "TEXT" is one edit and close.
  const size_t limit = std::min(x.size(), y.size()) <= 4 ? 1 : 2;
  // Two names are at least as many edits apart as their lengths differ, so a much longer line is
  // turned down here before the table is built.
  const size_t apart = x.size() > y.size() ? x.size() - y.size() : y.size() - x.size();
  return apart <= limit && Distance(x, y) <= limit;
}

// The known name (numbers put in as 1) closest to `key`, "" when none is close.
std::string Suggestion(std::string_view section, std::string_view key) {
  // Setup reads numbers without leading zeros: "file07" is meant as "file7".
  std::string digits;
  // Zeros are dropped while `digits` is still empty and kept after that: "file010" gives 10. A key
  // without a number, or with zeros only, is given 1 below.
  for (char c : key)
    if (std::isdigit(static_cast<unsigned char>(c)) && (c != '0' || !digits.empty())) digits += c;
  if (digits.empty()) digits = "1";
  for (const KnownKey& known : kKnownKeys) {
    if (!text::EqualNoCase(section, known.section)) continue;
    std::string name = known.name;
    // "##" is looked for first: a search for a single # would find the same place and overwrite
    // the # that belongs to the name. With 3, "Icon Name ##" becomes "Icon Name #3".
    if (const size_t hash = name.find("##"); hash != std::string::npos)
      name.replace(hash + 1, 1, digits);
    else if (const size_t one = name.find('#'); one != std::string::npos)
      name.replace(one, 1, digits);
    if (Close(key, name) && !text::EqualNoCase(key, name)) return name;
  }
  return "";
}

// Returns the known keys suggested for misspelt ones ("SECTION\KEY", upper case), each with
// the index of its finding: their absence is told there.
std::map<std::string, size_t> CheckSectionsAndKeys(const IniFile& ini, Report& report) {
  std::map<std::string, size_t> suggested;
  std::map<std::string, size_t> firstSection;
  std::map<std::string, size_t> firstKey;  // SECTION\KEY -> line
  const auto& lines = ini.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == Line::Kind::section) {
      const std::string name = text::UpperAscii(std::string(line.name));
      // emplace leaves an earlier entry alone, so `at` gives the line of the first header. The
      // repeat is told here once, and its keys are passed over below through InFirstSection.
      if (auto [at, fresh] = firstSection.emplace(name, line.number); !fresh) {
        report.Ini(line.number, "[" + line.name + "] is given twice (first at line " +
                                    std::to_string(at->second) +
                                    "); setup reads only the first, so its keys are never read");
        continue;
      }
      const bool known = std::any_of(std::begin(kSections), std::end(kSections),
                                     [&](const char* s) { return text::EqualNoCase(name, s); });
      if (known) continue;
      const char* close = nullptr;
      for (const char* s : kSections)
        if (close == nullptr && Close(line.name, s)) close = s;
      if (close != nullptr) {
        report.Ini(line.number, "unknown section [" + line.name + "]; is it [" + close +
                                    "]? Setup never reads the keys under it");
        report.ListsSuspect();
      } else {
        report.Ini(line.number,
                   "unknown section [" + line.name + "]: setup never reads the keys under it");
      }
      continue;
    }
    if (line.kind == Line::Kind::other)
      report.Ini(line.number, "neither a section, a key nor a comment: setup ignores this line");
    if (line.kind != Line::Kind::key || !ini.InFirstSection(i)) continue;
    const std::string& section = ini.SectionOf(i);
    // The header of an unknown section has already told that its keys are unread, so they get no
    // findings of their own. Keys before the first header have an empty section name and end here
    // too.
    if (std::none_of(std::begin(kSections), std::end(kSections),
                     [&](const char* s) { return text::EqualNoCase(section, s); }))
      continue;
    const std::string id = KeyId(section, line.name);
    if (auto [at, fresh] = firstKey.emplace(id, line.number); !fresh) {
      report.Ini(line.number, "\"" + line.name + "\" is given twice in [" + section +
                                  "] (first at line " + std::to_string(at->second) +
                                  "); setup reads only the first");
      continue;
    }
    if (!KnownName(section, line.name).empty()) continue;
    const std::string suggestion = Suggestion(section, line.name);
    // The size before the report is the index the coming finding will have, so this has to stay
    // ahead of report.Ini. When two keys suggest the same name, the first keeps the entry.
    if (!suggestion.empty())
      suggested.emplace(KeyId(section, suggestion), report.Findings().size());
    if (!suggestion.empty())
      report.Ini(line.number, "unknown key \"" + line.name + "\" in [" + section + "]; is it \"" +
                                  suggestion + "\"?");
    else
      report.Ini(line.number,
                 "unknown key \"" + line.name + "\" in [" + section + "]: setup never reads it");
  }
  return suggested;
}

struct Required {
  const char* section;
  const char* key;
  const char* why;
};

// `fatal`: setup stops when the key is missing.
void CheckRequiredKeys(const IniFile& ini, const std::map<std::string, size_t>& misspelt,
                       Report& report) {
  const auto absent = [&](const char* section, const char* key) {
    return !ini.Value(section, key).has_value();
  };
  const auto need = [&](const char* section, const char* key, const std::string& why,
                        bool fatal = true) {
    if (!absent(section, key)) return;
    // A key written "Icon Name 1" was reported with the suggestion "Icon Name #1", whose KeyId is
    // found here. The reason is added to that finding, so the mistake is told once and at its
    // line.
    if (const auto at = misspelt.find(KeyId(section, key)); at != misspelt.end()) {
      // As written the key is missing: the misspelling is what setup stops at.
      Finding& finding = report.Findings()[at->second];
      finding.text += " As written, \"" + std::string(key) + "\" is missing: " + why;
      // `finding` refers into the list and may dangle once another finding is appended, so nothing
      // may be reported before the return. A finding that is fatal already stays fatal.
      finding.fatal = finding.fatal || fatal;
      return;
    }
    report.Add(kIniName, 0, "[" + std::string(section) + "] \"" + key + "\" is missing: " + why,
               fatal);
  };
  static const Required kAlways[] = {
      {"SETUP", "media", "setup ends at once"},
      {"SETUP", "executable name", "setup ends at once"},
      {"SETUP", "Application Name", "setup ends at once, naming no title"},
      {"SETUP", "Icon Name #1", "setup ends at once"},
      {"SETUP", "Group Name", "setup ends at once"},
      {"SETUP", "Group File Name", "setup ends at once"},
      {"SETUP", "Required Space", "the disk space check fails"},
      {"SETUP", "Disk Space", "the disk space check fails"},
      {"TEXT", "Exe Dir", "setup stops with its message"},
      {"TEXT", "Exe Dir2", "setup stops with its message"},
      {"TEXT", "Exe Old Dir", "setup stops with its message"},
      {"TEXT", "Exe Old Dir2", "setup stops with its message"},
      {"TEXT", "Exe Db Dir", "setup stops with its message"},
      {"TEXT", "Exe Db Dir2", "setup stops with its message"},
  };
  for (const Required& r : kAlways) need(r.section, r.key, r.why);
  // The space keys fail when empty too.
  for (const char* key : {"Required Space", "Disk Space"})
    if (auto value = ini.Value("SETUP", key); value && value->empty())
      report.Fatal(ini.LineOf("SETUP", key),
                   "\"" + std::string(key) + "\" is empty: the disk space check fails");
  // Number 1 stands for the whole list, as numbered keys are read from 1 up: without it the two
  // texts are not needed.
  if (!absent("SETUP", "exclude file 1")) {
    need("TEXT", "Exe Exclude Dir", "it is needed when files are excluded");
    need("TEXT", "Exe Exclude Dir2", "it is needed when files are excluded");
  }
  if (auto group = ini.Value("SETUP", "Group Name"); group && group->find(',') != std::string::npos)
    report.Fatal(ini.LineOf("SETUP", "Group Name"),
                 "\"Group Name\" may not contain a comma: setup ends at once");
  if (!absent("QVBOOK", "INI file name")) {
    for (const char* key :
         {"WP name group", "WP path group", "WP default group", "WP default item"})
      need("QVBOOK", key, "it is needed with an \"INI file name\"");
    if (!absent("QVBOOK", "WP count group"))
      need("QVBOOK", "WP count item", "it is needed with a \"WP count group\"");
  }
  if (auto readMe = ini.Value("OPTIONS", "ReadMe"); readMe && text::EqualNoCase(*readMe, "YES"))
    need("OPTIONS", "ReadMe Filename", "it is needed when ReadMe is YES");
  // When the key was misspelt, its own finding already names file1, so no second one is added.
  if (absent("FILES", "file1") && !misspelt.count(KeyId("FILES", "file1")))
    report.Ini(0, "[FILES] has no \"file1\": setup installs no file");
}

// The entries past the end of a numbered list: setup stops at the first number it misses and
// never reads them.
void CheckNumbering(const IniFile& ini, const InstallPlan& plan, Report& report) {
  // `end` is the first number the list lacks. With pairs 1 and 2 and a file4 further on, end is 3:
  // file4 lies past the gap and gives "has no pair 3" and "number 4".
  const auto unread = [&](const char* section, int end, std::initializer_list<const char*> keys,
                          const std::string& what) {
    size_t firstLine = 0;
    std::set<int> numbers;
    const auto& lines = ini.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != Line::Kind::key || !ini.InFirstSection(i) ||
          !text::EqualNoCase(ini.SectionOf(i), section) ||
          KnownName(section, lines[i].name).empty())
        continue;
      for (const char* key : keys) {
        const std::string name = text::UpperAscii(std::string(lines[i].name));
        const std::string head = text::UpperAscii(std::string(key));
        const size_t hash = head.find('#');
        // "glue#A" splits into GLUE and A, so "glue3A" leaves 3. Against "glue#" the same name
        // would leave 3A, which is no number.
        const std::string prefix = head.substr(0, hash), suffix = head.substr(hash + 1);
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix))
          continue;
        const std::string digits =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Six digits keep std::stoi within int, so it cannot throw; a longer number is passed
        // over.
        if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
          continue;
        const int number = std::stoi(digits);
        if (number <= end) continue;
        // Lines are walked in file order, so the finding points at the first stranded entry in the
        // file, while the set lists the numbers sorted and without repeats: file5, target5 and
        // file4 give "4, 5".
        if (firstLine == 0) firstLine = lines[i].number;
        numbers.insert(number);
        break;
      }
    }
    if (numbers.empty()) return;
    std::string list;
    for (int number : numbers) list += (list.empty() ? "" : ", ") + std::to_string(number);
    report.Ini(firstLine, "[" + std::string(section) + "] has no " + what + " " +
                              std::to_string(end) + ": setup stops reading there and never reads " +
                              (numbers.size() == 1 ? "number " : "numbers ") + list);
    report.ListsSuspect();
  };
  // A list that stops at a refused entry is told there.
  if (!plan.filesStop)
    unread("FILES", static_cast<int>(plan.files.size()) + 1, {"file#", "target#"}, "pair");
  if (!plan.glueStop) {
    // A last entry with its piece A leads on to the next number; one without it is itself the gap.
    // After 4 with A, end is 5; for 4 without A, end is 4. An empty list lacks number 1.
    const int end = plan.glue.empty()            ? 1
                    : plan.glue.back().a.present ? plan.glue.back().number + 1
                                                 : plan.glue.back().number;
    unread("GLUE", end, {"glue#A", "glue#B", "glue#"}, "piece A of number");
  }
}

// A size as the packager wrote it against what setup reads: parsed up to the first non-digit,
// saturated at the signed 32-bit limit. Only a negative "Required Space" stops setup: it is a
// huge unsigned requirement.
void CheckSize(const char* key, const SizeKey& size, bool required, Report& report) {
  if (!size.present) return;
  std::string why;
  // The branches below choose the message by searching `why` for "negative" and "32 bits", so that
  // wording in ParseSize must not change alone. "3000000000" parses but passes 2147483647 and is
  // told as beyond 31 bits; "5000000000" passes 4294967295 and is refused by ParseSize.
  const std::optional<uint32_t> parsed = ParseSize(size.text, why);
  const std::string name = "\"" + std::string(key) + "\" ";
  const std::string reads = ": setup reads " + std::to_string(size.value);
  if (parsed && *parsed <= 0x7FFFFFFFu) return;
  if (parsed)
    report.Ini(size.line, name + "is beyond 31 bits" + reads);
  else if (why.find("negative") != std::string::npos && required)
    report.Fatal(size.line, name + why);
  else if (why.find("negative") != std::string::npos)
    report.Ini(size.line, name + "is negative" + reads);
  else if (why.find("32 bits") != std::string::npos)
    report.Ini(size.line, name + "is beyond 32 bits" + reads);
  else
    report.Ini(size.line, name + "is \"" + size.text + "\", not a number" + reads);
}

void CheckValues(const IniFile& ini, const InstallPlan& plan, Report& report) {
  const struct {
    const char* key;
    // A reference, not a copy: the loop below tells Required Space from the others by comparing
    // addresses.
    const SizeKey& size;
    bool space;
  } sizes[] = {
      {"EXE files size", plan.exeFilesSize, false},
      {"EXE GLUE files size", plan.exeGlueFilesSize, false},
      {"EXE Z files size", plan.exeZFilesSize, false},
      {"DB files size", plan.dbFilesSize, false},
      {"DB GLUE files size", plan.dbGlueFilesSize, false},
      {"DB Z files size", plan.dbZFilesSize, false},
      {"Required Space", plan.requiredSpace, true},
      {"Disk Space", plan.diskSpace, true},
  };
  for (const auto& size : sizes) {
    // The space keys are read into 20 characters: a longer value is cut.
    const auto written = ini.Value("SETUP", size.key);
    // The text setup keeps is shorter than the one written, so the value was cut. Only the cut is
    // told: judging the remaining text as well could give a second finding for one mistake.
    if (size.space && written && written->size() > size.size.text.size()) {
      report.Ini(size.size.line, "\"" + std::string(size.key) + "\" is longer than the " +
                                     std::to_string(size.size.text.size()) +
                                     " characters setup reads: it reads " +
                                     std::to_string(size.size.value));
      continue;
    }
    CheckSize(size.key, size.size, &size.size == &plan.requiredSpace, report);
  }
  if (auto media = ini.Value("SETUP", "media"); media && !text::EqualNoCase(*media, "DISK") &&
                                                !text::EqualNoCase(*media, "CDROM") &&
                                                !text::EqualNoCase(*media, "COMPUSERVE"))
    report.Ini(ini.LineOf("SETUP", "media"),
               "\"media\" is \"" + *media + "\"; setup knows DISK, CDROM and COMPUSERVE");
  // An empty value reads as the default, 1.
  if (const int count = plan.numberOfDisks; count == 0)
    report.Fatal(plan.numberOfDisksLine,
                 "\"Number of Disks\" is 0: the transfer stops with \"Unable to read "
                 "\\\"setup.ini\\\".\"");
  else if (count < 1 || count > 9)
    report.Ini(plan.numberOfDisksLine,
               "\"Number of Disks\" is " + std::to_string(count) + "; it must be 1 to 9");
  for (const char* key : {"Display Files", "delete used files", "ReadMe", "Find all EXE's"})
    if (auto flag = ini.Value("OPTIONS", key);
        flag && !text::EqualNoCase(*flag, "YES") && !text::EqualNoCase(*flag, "NO"))
      report.Ini(ini.LineOf("OPTIONS", key), "\"" + std::string(key) + "\" is \"" + *flag +
                                                 "\"; setup takes anything but YES for NO");
}

// $...$ words: the [FILES] targets know $EXE$, $DATABASE$ and $SKIP$ (any case), [GLUE]
// paths $DATABASE$ written in capitals; elsewhere only a whole $NULL$ means anything.
void CheckPlaceholders(const IniFile& ini, Report& report) {
  // Only letters and underscores count, so a lone $ or a word with digits between dollar signs is
  // no placeholder here. The expression is static because compiling a regex for every call is
  // costly.
  static const std::regex kWord(R"(\$[A-Za-z_]+\$)");
  const auto& lines = ini.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind != Line::Kind::key) continue;
    const std::string& section = ini.SectionOf(i);
    const bool files = text::EqualNoCase(section, "FILES");
    const bool glue = text::EqualNoCase(section, "GLUE");
    if (text::EqualNoCase(line.value, kNullValue)) continue;
    // Keys of a section setup does not read are told with the section.
    if (std::none_of(std::begin(kSections), std::end(kSections),
                     [&](const char* s) { return text::EqualNoCase(section, s); }))
      continue;
    for (auto it = std::sregex_iterator(line.value.begin(), line.value.end(), kWord);
         it != std::sregex_iterator(); ++it) {
      const std::string word = it->str();
      const std::string upper = text::UpperAscii(std::string(word));
      // Stays false outside [FILES] and [GLUE], so $EXE$ in a [SETUP] value is told as unknown.
      bool known = false;
      if (files) known = upper == "$EXE$" || upper == "$DATABASE$" || upper == "$SKIP$";
      if (glue) {
        // Capitals count here: $Database$ is known in [FILES], but in [GLUE] it gets the finding
        // about its spelling, and the `continue` spares it the one about unknown words.
        known = word == "$DATABASE$";
        if (!known && upper == "$DATABASE$") {
          report.Ini(line.number, word + " is not replaced in [GLUE]: write $DATABASE$");
          continue;
        }
      }
      if (!known)
        report.Ini(line.number, "unknown placeholder " + word + " in \"" + line.name + "\"");
    }
  }
}

}  // namespace

// index_ is built from lines_, so lines_ has to be declared before it in the class. sectionOf_ and
// firstSection_ get one entry for each line, headers included, and so share its index.
IniFile::IniFile(std::string_view text) : lines_(win::profile::ParseLines(text)), index_(lines_) {
  std::string section;
  bool first = true;
  std::vector<std::string> seen;
  for (const Line& line : lines_) {
    if (line.kind == Line::Kind::section) {
      section = line.name;
      const std::string upper = text::UpperAscii(std::string(section));
      // Names are compared in upper case: with [FILES], [GLUE], [files], the lines under the third
      // header get false. Lines before any header have an empty section name and count as first.
      first = std::find(seen.begin(), seen.end(), upper) == seen.end();
      if (first) seen.push_back(upper);
    }
    sectionOf_.push_back(section);
    firstSection_.push_back(first);
  }
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  const std::string* value = index_.Find(section, key);
  // No value means that the key is missing; a key with nothing after its = gives an empty string.
  // CheckRequiredKeys relies on the difference when it tests the space keys for emptiness.
  if (value == nullptr) return std::nullopt;
  return *value;
}

size_t IniFile::LineOf(std::string_view section, std::string_view key) const {
  return index_.LineOf(section, key);
}

// Takes blanks and a plus sign in front, then digits up to the very end. `why` is written only
// when no number is returned. "12 MB" stops at the blank with 12 read and gives "not a number:
// setup reads 12".
std::optional<uint32_t> ParseSize(std::string_view value, std::string& why) {
  size_t at = 0;
  while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
  if (at < value.size() && value[at] == '-') {
    why = "is negative: read as a huge unsigned number, so the space check always fails";
    return std::nullopt;
  }
  if (at < value.size() && value[at] == '+') ++at;
  uint64_t number = 0;
  size_t digits = 0;
  for (; at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])); ++at) {
    number = number * 10 + static_cast<uint64_t>(value[at] - '0');
    // Tested after each digit: number is at most 4294967295 before the multiplication, so ten
    // times that plus a digit still fits 64 bits.
    if (number > 0xFFFFFFFFull) {
      why = "is beyond 32 bits";
      return std::nullopt;
    }
    ++digits;
  }
  // An empty value or a plus sign alone has no digits and is refused, with 0 as the number read.
  // Trailing blanks are refused too.
  if (digits == 0 || at != value.size()) {
    why = "is \"" + std::string(value) + "\", not a number: setup reads " + std::to_string(number);
    return std::nullopt;
  }
  return static_cast<uint32_t>(number);
}

void CheckIniLineEnds(std::string_view text, const IniFile& ini, Report& report) {
  // The reader ends lines at LF only: a file whose lines end with CR alone is one line to it.
  for (const Line& line : ini.Lines()) {
    // `begin` and `end` are offsets into the parsed text, so `text` has to be the one `ini` was
    // made from.
    const std::string_view bytes = text.substr(line.begin, line.end - line.begin);
    const size_t cr = bytes.find('\r');
    // A CR before LF, or last in the range, is a normal line end. In "a=1\rb=2\r\n" the first CR
    // is followed by b, so the line is reported.
    if (cr != std::string_view::npos && cr + 1 < bytes.size() && bytes[cr + 1] != '\n') {
      report.Ini(line.number,
                 "a line ends with CR alone: setup reads what follows it, up to the "
                 "next LF, as part of this line");
      return;
    }
  }
}

void CheckIniKeys(const IniFile& ini, const InstallPlan& plan, Report& report) {
  // CheckSectionsAndKeys has to run first, and its result is good only while the findings keep
  // their places: CheckRequiredKeys uses the indexes to add to them. Sorting therefore has to wait
  // until this is done.
  CheckRequiredKeys(ini, CheckSectionsAndKeys(ini, report), report);
  CheckNumbering(ini, plan, report);
  CheckValues(ini, plan, report);
  CheckPlaceholders(ini, report);
}

}  // namespace setup::check

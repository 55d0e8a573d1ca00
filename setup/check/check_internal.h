// Shared by the checker's passes: SETUP.INI with its line numbers, and the findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/check/check.h"
#include "setup/config/install_plan.h"
#include "setup/host/profile_text.h"

namespace setup::check {

constexpr const char* kIniName = "SETUP.INI";

class Report {
 public:
  void Add(std::string file, size_t line, std::string text, bool fatal = false) {
    findings_.push_back({std::move(file), line, std::move(text), fatal});
  }
  void Ini(size_t line, std::string text) { Add(kIniName, line, std::move(text)); }
  void Fatal(size_t line, std::string text) { Add(kIniName, line, std::move(text), true); }
  // The lists cannot be trusted as read (a misspelt section, a gap in the numbering): the
  // sums over them would only repeat that.
  void ListsSuspect() { listsSuspect_ = true; }
  bool AreListsSuspect() const { return listsSuspect_; }
  std::vector<Finding>& Findings() { return findings_; }

 private:
  std::vector<Finding> findings_;
  bool listsSuspect_ = false;
};

// SETUP.INI as the profile reader sees it: the first key of a name in the first section of a
// name wins.
class IniFile {
 public:
  explicit IniFile(std::string_view text);
  // The value, or nullopt when the key is absent.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  size_t LineOf(std::string_view section, std::string_view key) const;
  const std::vector<win::profile::Line>& Lines() const { return lines_; }
  // The section each line belongs to ("" before the first).
  const std::string& SectionOf(size_t lineIndex) const { return sectionOf_[lineIndex]; }
  // True for a line of the first section of its name (later ones are never read).
  bool InFirstSection(size_t lineIndex) const { return firstSection_[lineIndex]; }

 private:
  std::vector<win::profile::Line> lines_;
  win::profile::Index index_;  // the lookups, as the profile functions make them
  std::vector<std::string> sectionOf_;
  std::vector<bool> firstSection_;
};

// Line ends the profile reader would split otherwise than the packager meant.
void CheckIniLineEnds(std::string_view text, const IniFile& ini, Report& report);
// Keys, values and the sections' own rules.
void CheckIniKeys(const IniFile& ini, const InstallPlan& plan, Report& report);
// The files the keys name: disks, [FILES], [GLUE], archives, the CAT file, STEXT.DAT, the sums.
void CheckMedia(const IniFile& ini, const InstallPlan& plan, const std::string& setupDir,
                Report& report);

// Size-key text as an unsigned 32-bit number; nullopt with `why` set when the installation
// would read something else than the packager wrote.
std::optional<uint32_t> ParseSize(std::string_view value, std::string& why);

}  // namespace setup::check

/*
 * Checks a distribution from its SETUP.INI and turns the findings into text. CheckDistribution
 * reads the file whole, parses it into an IniFile and an InstallPlan, and passes one shared Report
 * through the line, key and media checks, which collect their findings in it. A SETUP.INI that
 * cannot be opened ends the check at once with a single finding. FormatFinding and Summary word
 * the result for the user.
 */
#include "setup/check/check.h"

#include <algorithm>
#include <memory>
#include <string>

#include "codec/stream.h"
#include "setup/check/check_internal.h"
#include "setup/host/drives/dos.h"

namespace setup::check {

std::vector<Finding> CheckDistribution(const std::string& setupDir) {
  Report report;
  // A bare drive such as "C:" gets the name without a backslash; "C:\SET" gets one between.
  const std::string iniPath =
      (setupDir.size() >= 3 ? setupDir + "\\" : setupDir) + std::string(kIniName);
  std::unique_ptr<lh::Stream> in = dos::Open(iniPath, dos::OpenMode::read);
  if (!in) {
    report.Add(kIniName, 0, "is missing: this is not the setup directory of a distribution");
    return std::move(report.Findings());
  }
  std::string text;
  char buffer[8192];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  in->close();
  const IniFile ini(text);
  const InstallPlan plan = ReadInstallPlan(text);
  CheckIniLineEnds(text, ini, report);
  CheckIniKeys(ini, plan, report);
  CheckMedia(ini, plan, setupDir, report);
  // SETUP.INI first, by line, then each other file, in the order found.
  std::stable_sort(report.Findings().begin(), report.Findings().end(),
                   [](const Finding& a, const Finding& b) {
                     const bool aIni = a.file == kIniName, bIni = b.file == kIniName;
                     if (aIni != bIni) return aIni;
                     return aIni && a.line < b.line;
                   });
  return std::move(report.Findings());
}

std::string FormatFinding(const Finding& finding) {
  std::string text = finding.file;
  if (finding.line != 0) text += ":" + std::to_string(finding.line);
  return text + ": " + (finding.fatal ? "fatal: " : "") + finding.text;
}

std::string Summary(const std::vector<Finding>& findings) {
  if (findings.empty()) return "no problems found";
  size_t fatal = 0;
  for (const Finding& finding : findings) fatal += finding.fatal ? 1 : 0;
  std::string text =
      std::to_string(findings.size()) + " problem" + (findings.size() == 1 ? "" : "s") + " found";
  if (fatal != 0)
    text += "\n" + std::to_string(fatal) + (fatal == 1 ? " of them stops" : " of them stop") +
            " the installation (marked fatal)";
  return text;
}

}  // namespace setup::check

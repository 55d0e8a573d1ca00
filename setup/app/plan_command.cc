/*
 * Runs the installation on the headless front-end while writes are held, then prints what it would
 * have done. RunPlanCommand loads the answers, holds writes, applies the settings and sets the
 * front-end before the application starts; afterwards it ends the plan and hands the recorded
 * entries, the space figures and the answers to FormatPlan. FormatPlan gathers each kind of entry
 * in a Table, and Section appends those that have rows. Host paths come from the drive map and the
 * current settings, so the report must be formatted while these are still in force.
 */
#include "setup/app/plan_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/text.h"
#include "setup/app/main_window.h"
#include "setup/app/run_report.h"
#include "setup/app/setup_app.h"
#include "setup/desktop/progman_server.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/text.h"
#include "setup/host/win16/shell.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"
#include "setup/windows/frontend.h"
#include "setup/windows/headless/headless_frontend.h"

namespace setup {
namespace {

using platform::codepage::ShownName;
namespace record = session::record;

// A path on no mapped drive yields a phrase in parentheses instead of an error, so one such entry
// does not cost the user the rest of the report.
std::string Host(const std::string& dosPath) {
  auto host = dos::ToHostPath(dosPath);
  if (!host) return "(on no mapped drive)";
  // The default drive's stand-in by the folder the installation makes.
  const auto& standIn = session::CurrentSettings().standIn;
  if (!standIn.folder.empty() && host->rfind(standIn.folder, 0) == 0)
    host->replace(0, standIn.folder.size(), standIn.shownAs);
  return lh::escapeName(*host);
}

// 1234567 as "1,234,567".
std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right, so the positions still to come stay valid: 1234567 gets one at 4
  // ("1234,567"), then one at 1, and the loop ends with `at` at 1.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The columns a UTF-8 text takes at a terminal: one a character.
size_t Columns(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: the two bytes C3 A9
    // make one column.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Rows of columns, each column as wide as its widest cell; numbers (`right`) aligned right.
class Table {
 public:
  // `right` may be shorter than a row; the columns beyond its end are aligned left.
  explicit Table(std::vector<bool> right = {}) : right_(std::move(right)) {}
  void Row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  bool Empty() const { return rows_.empty(); }
  size_t Size() const { return rows_.size(); }
  // Takes two passes, since the padding of the first row may depend on a cell in the last one.
  // Rows may differ in length; the widths grow to the longest.
  std::string Text() const {
    std::vector<size_t> width;
    for (const auto& row : rows_)
      for (size_t i = 0; i < row.size(); ++i) {
        if (width.size() <= i) width.push_back(0);
        width[i] = std::max(width[i], Columns(row[i]));
      }
    std::string out;
    for (const auto& row : rows_) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) {
        const bool last = i + 1 == row.size();
        // Cannot go below zero, because the first pass made the width at least that of this cell.
        // Under "replaced", the cell "new" gets 8 - 3 = 5 blanks.
        const std::string pad(width[i] - Columns(row[i]), ' ');
        line += "  ";
        if (i < right_.size() && right_[i])
          line += pad + row[i];
        else
          line += row[i] + (last ? "" : pad);
      }
      out += line + "\n";
    }
    return out;
  }

 private:
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};

// A table without rows leaves out its heading too; the number in the heading is the count of rows.
void Section(std::string& out, const std::string& title, const Table& table) {
  if (table.Empty()) return;
  out += "\n" + title + " (" + std::to_string(table.Size()) + ")\n" + table.Text();
}

std::string FirstLine(const std::string& text) {
  // Without a newline find gives npos, and substr then returns the whole text.
  return text.substr(0, text.find('\n'));
}

// A dialog by what it asks (the setup dialogs all carry the title's caption).
std::string DialogName(const win::headless::DialogRecord& dialog) {
  std::string what = dialog.caption;
  // Templates not named here keep their caption as the description.
  switch (dialog.templateId) {
    case 101:
      what = "the installation directory";
      break;
    case 102:
      what = "the default word processor";
      break;
    case 104:
      what = "the directory browser";
      break;
    case 109:
      what = "the default word processor's path";
      break;
  }
  return "dialog " + std::to_string(dialog.templateId) + ", " + what;
}

// The message boxes and modal dialogs of the run in the order shown, each with its answer; a
// dialog closed with OK with what was typed or picked in it.
std::vector<PlanAnswer> Answered(const win::headless::HeadlessFrontEnd& frontEnd) {
  // Each answer is held with its serial until boxes and dialogs, which come from separate lists,
  // can be put in one order.
  std::vector<std::pair<int, PlanAnswer>> shown;
  for (const win::headless::MessageBoxRecord& box : frontEnd.MessageBoxes())
    shown.push_back({box.serial,
                     {win::headless::AnswerWord(box.answer), box.byDefault ? "default" : "answers",
                      FirstLine(box.text)}});
  for (const win::headless::DialogRecord& dialog : frontEnd.Dialogs()) {
    // Modeless dialogs and those still open when the run ended have no answer to show.
    if (!dialog.modal || !dialog.isClosed) continue;
    std::string answer = win::headless::AnswerWord(dialog.result);
    for (const win::headless::ControlRecord& control : dialog.closed) {
      // An edit control gives its text, another control its selected item; a selection outside the
      // list, such as -1, gives an empty value, which is skipped below.
      const std::string value =
          control.kind == res::ControlKind::edit ? control.text
          : control.selection >= 0 && control.selection < static_cast<int>(control.items.size())
              ? control.items[static_cast<size_t>(control.selection)]
              : std::string();
      // A dialog left by anything but OK shows only its answer word. With OK, a control 7 holding
      // C:\DATA adds " 7=C:\DATA".
      if (value.empty() || dialog.result != win::IDOK) continue;
      answer += " " + std::to_string(control.id) + "=" + value;
    }
    shown.push_back({dialog.serial, {answer, "", DialogName(dialog)}});
  }
  // Compares serials alone: a box with 1, a dialog with 2 and a box with 3 come out in that order.
  std::sort(shown.begin(), shown.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PlanAnswer> answers;
  for (auto& entry : shown) answers.push_back(std::move(entry.second));
  return answers;
}

}  // namespace

// Builds the text without printing it. DOS names pass through ShownName here, whereas the notes
// are appended as they are, so the caller must have converted them.
std::string FormatPlan(const record::Record& plan, const std::vector<std::string>& deleted,
                       const std::string& setupDir, const PlanSpace& space,
                       const std::vector<std::string>& notes,
                       const std::vector<PlanAnswer>& answers) {
  std::string out = "Plan: " + ShownName(plan.title) + " from " + ShownName(setupDir) + " into " +
                    ShownName(plan.directory) + " (host folder " + Host(plan.directory) + ")\n";

  Table questions;
  for (const PlanAnswer& a : answers) questions.Row({a.answer, a.by, ShownName(a.question)});
  Section(out, "Questions answered", questions);

  Table directories;
  for (const std::string& dir : plan.directories) directories.Row({ShownName(dir), Host(dir)});
  Section(out, "Directories made", directories);

  // Only the third column, the size, is aligned right, so that the digits line up.
  Table files({false, false, true, false});
  uint64_t written = 0;
  for (const record::FileEntry& file : plan.files) {
    // Replaced files count with their full size, so the sum is the bytes written and not the
    // growth in disk use.
    written += file.size;
    files.Row({file.replaced ? "replaced" : "new", ShownName(file.path), Grouped(file.size),
               Host(file.path)});
  }
  Section(out, "Files written", files);

  Table deletions;
  for (const std::string& file : deleted) deletions.Row({ShownName(file), Host(file)});
  Section(out, "Files deleted", deletions);

  // Each key with the value it would be given (the last one written), or none when it goes.
  Table profiles;
  for (const record::ProfileEntry& p : plan.profiles) {
    // Stays when no value entry matches the key. File, section and key must all agree, without
    // regard to case.
    std::string value = " (removed)";
    for (const record::ValueEntry& v : plan.values)
      if (text::EqualNoCase(p.file, v.file) && text::EqualNoCase(p.section, v.section) &&
          text::EqualNoCase(p.key, v.key))
        value = "=" + ShownName(v.value);
    profiles.Row({p.earlier ? "was \"" + ShownName(*p.earlier) + "\"" : "new", ShownName(p.file),
                  "[" + ShownName(p.section) + "]", ShownName(p.key) + value});
  }
  Section(out, "Profile keys", profiles);

  Table profileFiles;
  for (const std::string& file : plan.profileFiles) profileFiles.Row({ShownName(file), Host(file)});
  Section(out, "Profile files made", profileFiles);

  Table databases;
  for (const record::DatabaseEntry& d : plan.databases)
    databases.Row({d.created ? "new list" : "existing list", ShownName(d.file), ShownName(d.line)});
  Section(out, "Database list line", databases);

  Table groups;
  for (const record::GroupEntry& g : plan.groups)
    groups.Row({"group", g.created ? "new" : "existing", ShownName(g.name)});
  for (const record::ItemEntry& item : plan.items)
    groups.Row({"item", ShownName(item.group), ShownName(item.item)});
  Section(out, "Program Manager", groups);

  Table menus;
  for (const std::string& menu : plan.menus) menus.Row({lh::escapeName(menu)});
  Section(out, "Desktop menu files", menus);

  Table wine;
  for (const record::WineDriveEntry& drive : plan.wineDrives)
    wine.Row({std::string(1, drive.letter) + ":", lh::escapeName(drive.link),
              drive.copy.empty() ? "link" : "copy of the image in " + lh::escapeName(drive.copy)});
  Section(out, "Wine prefix drives", wine);

  out += "\nSpace\n";
  Table figures({false, true, false});
  // A drive of '\0' means there are no space figures; the total of the files written is shown all
  // the same.
  if (space.drive != '\0') {
    const std::string drive = std::string(1, space.drive) + ":";
    figures.Row({"needed (Required Space)", Grouped(space.required), "bytes"});
    // Free space is counted in 32 bits, as setup counts it: a large disk shows the most.
    figures.Row({"free on drive " + drive, Grouped(space.free),
                 space.free == UINT32_MAX ? "bytes or more" : "bytes"});
  }
  figures.Row({"files written", Grouped(written), "bytes"});
  out += figures.Text();
  if (!notes.empty()) out += "\n";
  for (const std::string& note : notes) out += note + "\n";
  out += "\nNothing has been written.\n";
  return out;
}

// Returns 0 when the plan was printed, 1 when the run did not complete and 2 when the answers file
// could not be loaded. The plan goes to standard output and problems to standard error, so the
// output can be redirected by itself.
int RunPlanCommand(session::Settings& settings) {
  std::string error;
  win::headless::Answers answers;
  if (!settings.answersFile.empty() && !answers.Load(settings.answersFile, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  // From the first step on, nothing the run reaches writes, whether the plan has begun or not.
  dos::HoldWrites(nullptr);
  session::ApplySettings(settings);
  win::GetWindowsDirectory();  // as an installation asks for it; held writes make nothing
  desktop::ApplyProgramManagerSettings(settings);
  auto frontEnd = std::make_unique<win::headless::HeadlessFrontEnd>(std::move(answers));
  // Ownership passes to the framework on the next line; this pointer is kept because the answers
  // and the abort reason are read from the front-end after the run.
  win::headless::HeadlessFrontEnd* headless = frontEnd.get();
  win::SetFrontEnd(std::move(frontEnd));
  for (const std::string& line :
       {setup::IgnoredWinePrefix(settings), setup::StartProblem(settings)})
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());

  win::SetAppName("tinstall");
  SetupApp app;
  const int status = win::RunApplication(app);
  // The plan is ended on failure as well, and before its entries are read for the report.
  record::EndPlan();
  // Both tests are needed: a zero status alone does not say that the install sequence reached its
  // final message.
  if (status == 0 && GetInstallOutcome() == InstallOutcome::completed) {
    const InstallReport::Space& checked = GetInstallReport().space;
    PlanSpace space;
    // Without a space check in the run, `space` keeps its initial state.
    if (checked.checked) space = {checked.required, checked.free, checked.drive};
    // With no setup directory on the command line, the one holding the program file is named as
    // the source.
    const std::string& setupDir = settings.commandLineText.empty()
                                      ? util::DirectoryPart(settings.programFile)
                                      : settings.commandLineText;
    std::vector<std::string> notes;
    // These notes are converted for display, unlike the run-time notes that follow them.
    for (const std::string& note : record::PlanNotes()) notes.push_back(ShownName(note));
    // Host paths: UTF-8 already.
    for (const std::string& note : GetInstallReport().runtimeNotes) notes.push_back(note);
    std::fputs(FormatPlan(record::Planned(), record::PlannedDeletions(), setupDir, space, notes,
                          Answered(*headless))
                   .c_str(),
               stdout);
    return 0;
  }
  // The reason is empty unless the front-end itself aborted the run; TerminationLine is called in
  // both cases.
  const std::string reason = headless->Aborted() ? headless->AbortReason() : "";
  std::fprintf(stderr, "%s\n", TerminationLine(settings, reason).c_str());
  return 1;
}

}  // namespace setup

/*
 * Prints the list of installed titles, and runs a removal from confirmation to closing message.
 * The removal takes the run lock, looks the title up by its record, asks the user, then hands the
 * record to RemoveInstallation, whose step callback drives the progress window and carries a stop
 * back. The resulting report decides both the closing text and the outcome. Each way out of the
 * removal sets that outcome before it destroys the window.
 */
#include "setup/app/uninstall/uninstall_command.h"

#include <cstdio>

#include "setup/app/sequence/install_sequence.h"
#include "setup/app/uninstall/uninstall.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/session/install_index.h"
#include "setup/transfer/progress_dialog.h"
#include "setup/util/util.h"

namespace setup {
namespace {

namespace record = session::record;

std::string Listed(const std::vector<std::string>& paths) {
  std::string text;
  // The break goes before each path, so the list can follow a heading's colon directly and an
  // empty list adds nothing.
  for (const std::string& path : paths) text += "\n" + path;
  return text;
}

std::string ClosingText(const std::string& title, const RemovalReport& report) {
  // Kept files do not count against a full removal: with two changed files kept and nothing failed
  // or refused the title "has been removed", while a single refused entry makes it "not fully
  // removed".
  const bool whole = report.failed.empty() && report.refused.empty();
  std::string text = title + (whole ? " has been removed." : " has not been fully removed.");
  if (!report.keptChanged.empty())
    text += "\n\nThese files were changed after the installation and have been kept:" +
            Listed(report.keptChanged);
  if (!report.keptReplaced.empty())
    text += "\n\nThese files were already there before the installation and have been kept:" +
            Listed(report.keptReplaced);
  if (!report.keptOwned.empty())
    text += "\n\nThese files belong to another installed title as well and have been kept:" +
            Listed(report.keptOwned);
  if (!report.refused.empty())
    text +=
        "\n\nThe record names these outside the places the installation owns; they have "
        "been left alone:" +
        Listed(report.refused);
  if (!report.failed.empty()) text += "\n\nThese could not be removed:" + Listed(report.failed);
  return text;
}

win::LRESULT Uninstall(SetupMainWindow& window, const std::string& name) {
  // Every return goes through here, so the outcome is set and the window closed exactly once.
  const auto end = [&](InstallOutcome outcome) {
    SetInstallOutcome(outcome);
    window.DestroyWindow();
    return 0;
  };
  InstalledTitle title;
  std::string error;
  // Held until the removal is over: no installation or other removal runs in between.
  const std::unique_ptr<win::RunLock> lock = TakeRunLock(error);
  // Without the lock the lookup is skipped, so `error` still holds what TakeRunLock left there.
  // The lookup comes after the lock so that the record read here is not changed by another run.
  if (!lock || !FindInstalledTitle(name, title, error)) {
    std::fprintf(stderr, "tinstall: %s\n", error.c_str());
    win::MessageBox(&window, "Setup cannot remove " + name + ": " + error + ".", "tinstall",
                    win::MB_OK | win::MB_ICONEXCLAMATION);
    return end(InstallOutcome::terminated);
  }
  const std::string& app = title.record.title;
  const std::string caption = app + " Setup";
  std::string question = "Setup will remove " + app + " from " + title.record.directory +
                         ": the files it installed, its line in the database list, the "
                         "settings it made and its Program Manager items. Files changed since "
                         "the installation are kept.";
  if (!title.record.complete)
    question += "\n\nThe installation of " + app + " did not finish; what it did is removed.";
  question += "\n\nDo you want to remove " + app + " now?";
  // Any answer but Yes ends here, before anything has been removed.
  if (win::MessageBox(&window, question, app, win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
    return end(InstallOutcome::terminated);

  TransferProgressDialog progress(false, &window);
  const bool shown = progress.Create();
  if (shown) {
    progress.SetWindowText(caption);
    // The plain progress window's one line of text, in the words of a removal.
    progress.SetItemText(-1, "Please wait while Setup removes " + app + "...");
    // The bar counts removal steps, not bytes; the total comes from the same record that
    // RemoveInstallation works through.
    progress.transferTotalCopy = static_cast<uint32_t>(RemovalSteps(title.record));
    progress.ShowWindow(true);
  }
  // Worked out before the removal, which deletes the record at its end.
  const auto recordHost = dos::ToHostPath(title.recordPath);
  const RemovalReport report = RemoveInstallation(title, [&] {
    // A zero answer from the progress window stops the removal. If that window could not be
    // created, the step always answers true and the removal runs through without a way to stop it.
    return !shown || win::SendMessage(&progress, util::WM_TRANSFER_PROGRESS, 0, 1) != 0;
  });
  if (progress.IsWindow()) progress.DestroyWindow();
  // A title removed is off the user's list of installations too.
  if (recordHost && !dos::Exists(title.recordPath))
    session::installations::ForgetInstallation(*recordHost);
  window.Invalidate(true);
  window.UpdateWindow();
  // Tested before ClosingText, which looks only at failed and refused entries and would call a
  // stopped removal with neither complete.
  if (report.stopped) {
    win::MessageBox(&window,
                    "The removal of " + app + " was stopped. Run the removal again to finish it.",
                    app, win::MB_OK | win::MB_ICONEXCLAMATION);
    return end(InstallOutcome::terminated);
  }
  win::MessageBox(&window, ClosingText(app, report), app, win::MB_OK | win::MB_ICONINFORMATION);
  return end(report.failed.empty() && report.refused.empty() ? InstallOutcome::completed
                                                             : InstallOutcome::terminated);
}

}  // namespace

int RunListCommand(const std::string& elsewhere) {
  int status = 0;
  const auto listed = record::ListRecords();
  for (const record::Listed& item : listed) {
    if (!item.record) {
      std::printf("%s: cannot be used (%s)\n", item.path.c_str(), item.error.c_str());
      // One unreadable record makes the result 1, but the remaining titles are still listed.
      status = 1;
      continue;
    }
    const record::Record& r = *item.record;
    std::printf("%s\t%s\t%s\t%s%s\n", platform::codepage::ShownName(r.title).c_str(),
                platform::codepage::ShownName(r.directory).c_str(), r.date.c_str(), r.media.c_str(),
                r.complete ? "" : "\t(not finished)");
  }
  // Written with fputs, so a percent sign in it is plain text; no line end is added, so
  // `elsewhere` has to bring its own.
  std::fputs(elsewhere.c_str(), stdout);
  // An unreadable record counts as listed, so this line does not appear beside its error.
  if (listed.empty() && elsewhere.empty())
    std::printf("No titles have been installed by tinstall.\n");
  return status;
}

SetupMainWindow::InstallSequence UninstallSequence(std::string name) {
  // The closure owns its copy of the name, since it runs after this function has returned.
  return [name = std::move(name)](SetupMainWindow& window, const std::string&) {
    return Uninstall(window, name);
  };
}

}  // namespace setup

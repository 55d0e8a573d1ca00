// Runs the search for earlier versions over three host folders mapped as drives C:, D: and
// E:, headless, with the search window updated for every directory, as the install sequence
// runs it. Used by search_bench.sh beside it.
//
//   bench_search_drives C-FOLDER D-FOLDER E-FOLDER [TRANSCRIPT-FILE]
//
// Looks for names that are nowhere, so every file is compared with every name. Prints the
// wall time of the search in seconds.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "setup/app/sequence/search.h"
#include "setup/host/drives/dos.h"
#include "setup/host/log.h"
#include "setup/windows/frontend.h"
#include "setup/windows/headless/headless_frontend.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s C-FOLDER D-FOLDER E-FOLDER [TRANSCRIPT-FILE]\n", argv[0]);
    return 2;
  }
  dos::SetDriveMap({dos::DriveSpec{'C', argv[1], dos::DriveKind::fixed, std::nullopt, {}},
                    dos::DriveSpec{'D', argv[2], dos::DriveKind::fixed, std::nullopt, {}},
                    dos::DriveSpec{'E', argv[3], dos::DriveKind::fixed, std::nullopt, {}}});
  if (argc == 5 && !platform::OpenTranscript(argv[4])) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 2;
  }
  win::SetFrontEnd(std::make_unique<win::headless::HeadlessFrontEnd>());
  setup::GetSetupStrings().applicationName = "Book";

  win::FrameWindow background;
  background.Create("Book Setup");
  setup::StringList namesOnce = {"NOSUCH.EXE", "WRITE.EXE",  "WINWORD.EXE",
                                 "WPWIN.EXE",  "AMIPRO.EXE", "ATLAS.EXE"};
  const setup::StringList namesAll = {"NOWHERE.EXE"};
  setup::StringList found;

  const auto start = std::chrono::steady_clock::now();
  setup::SearchEarlierVersions(&background, namesOnce, namesAll, found);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", elapsed.count());
  background.DestroyWindow();
  return found.empty() ? 0 : 1;
}

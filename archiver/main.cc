// lhpack: makes and maintains the archives the setup program installs from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archiver/driver.h"
#include "archiver/host.h"
#include "codec/encoder.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("lhpack " LHPACK_VERSION);
    return 0;
  }
  lh::archiver::HostConsole console;
  lh::archiver::HostFiles files(&console);
  if (!args.empty() && args[0] == "--streams") {
    // Streams are refused unless asked for; a member's sizes are 32-bit.
    files.takeStreams(UINT32_MAX);
    args.erase(args.begin());
  }
  if (int64_t epoch = 0; lh::archiver::sourceDateEpoch(console, epoch)) files.clampStamps(epoch);
  lh::Lh5Encoder encoder;
  lh::ParallelSettings parallel;
  parallel.threads = lh::threadCount(std::getenv("LHPACK_THREADS"));
  encoder.setParallel(parallel);
  lh::archiver::ProgressSettings progress;
  progress.style = lh::archiver::terminalProgressStyle();
  return lh::archiver::runLhpack(args, files, console, console.standardOutput(), encoder, progress);
}

// One large member packed on one thread and on many, in process, from memory to memory:
// the time of each (best of the runs, taken in turn), the speed-up, whether the bytes are
// the same, and what the chunks did (computed ahead, computed again, positions left to the
// calling thread, blocks the calling thread coded of all). On a loaded machine the wall times
// of many threads say little, so the CPU time of the calling thread (which makes the choices
// and codes the blocks no worker has taken) and of the whole process are given too: one
// thread's time over the calling thread's is the speed-up that thread allows, and the
// process's time over one thread's the work the chunks add.
//
//   parallel_bench [-t THREADS] [-r RUNS] [-c CHUNK_KIB] [-w WARM_UP_KIB] FILE...
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "codec/memory_stream.h"

namespace {

class QuietConsole : public lh::Console {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
  bool readLine(std::string&) override { return false; }
};

struct Packed {
  std::vector<uint8_t> bytes;
  double seconds = 0;
  double callerCpu = 0;
  double processCpu = 0;
};

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Packed pack(lh::Lh5Encoder& encoder, const std::vector<uint8_t>& data) {
  lh::SpanStream source(data);
  lh::MemoryStream sink;
  QuietConsole console;
  lh::MemberTally tally;
  const double caller = threadCpu();
  const double process = processCpu();
  const auto start = std::chrono::steady_clock::now();
  if (!encoder.compressMember(source, sink, tally, console).ok()) std::abort();
  const auto end = std::chrono::steady_clock::now();
  return {std::move(sink.bytes()), std::chrono::duration<double>(end - start).count(),
          threadCpu() - caller, processCpu() - process};
}

}  // namespace

int main(int argc, char** argv) {
  lh::ParallelSettings settings;
  settings.threads = 15;
  int runs = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&] { return i + 1 < argc ? std::strtoul(argv[++i], nullptr, 10) : 0ul; };
    if (arg == "-t")
      settings.threads = static_cast<unsigned>(number());
    else if (arg == "-r")
      runs = static_cast<int>(number());
    else if (arg == "-c")
      settings.chunk = number() * 1024;
    else if (arg == "-w")
      settings.warmUp = number() * 1024;
    else
      files.push_back(arg);
  }
  if (files.empty() || settings.threads < 2 || runs < 1) {
    std::fprintf(stderr,
                 "usage: parallel_bench [-t THREADS>1] [-r RUNS] [-c KIB] [-w KIB] FILE...\n");
    return 2;
  }
  lh::ParallelStats stats;
  settings.stats = &stats;
  std::printf("%-28s %9s %9s %7s %5s %7s %7s %9s %9s %7s %7s %11s\n", "file", "1 thread", "threads",
              "speedup", "same", "chunks", "again", "tail", "caller", "allows", "work",
              "blocks here");
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    lh::Lh5Encoder single;
    lh::Lh5Encoder many;
    many.setParallel(settings);
    double best1 = 1e30;
    double bestN = 1e30;
    double bestCaller = 1e30;
    double bestProcess = 1e30;
    bool same = true;
    for (int r = 0; r < runs; ++r) {
      const Packed one = pack(single, data);
      const Packed all = pack(many, data);
      best1 = std::min(best1, one.seconds);
      bestN = std::min(bestN, all.seconds);
      bestCaller = std::min(bestCaller, all.callerCpu);
      bestProcess = std::min(bestProcess, all.processCpu);
      same = same && one.bytes == all.bytes;
    }
    const char* name = std::strrchr(path.c_str(), '/');
    std::printf("%-28s %8.3fs %8.3fs %6.2fx %5s %7zu %7zu %9llu %8.3fs %6.2fx %6.2fx %5zu/%-5zu\n",
                name ? name + 1 : path.c_str(), best1, bestN, best1 / bestN, same ? "yes" : "NO",
                stats.chunks, stats.recomputed, static_cast<unsigned long long>(stats.tailBytes),
                bestCaller, best1 / bestCaller, bestProcess / best1, stats.blocksHere,
                stats.blocks);
    std::fflush(stdout);
  }
  return 0;
}

// Encode and decode throughput of the "-lh5-" codec beside zlib (deflate level 6, inflate)
// and libdeflate (level 6, raw deflate both ways: like ours, no checksum) on the same files,
// then the ratios ours/zlib and ours/libdeflate.
//
//   codec_bench [corpus-dir] [--benchmark_... flags]
//
// The directory defaults to $LHPACK_CORPUS, then ../shared/corpus beside the source tree. Every
// regular file in it is loaded into memory, and so is their concatenation in name order (what
// `lhpack a` packs as one member in the archiver benchmark); the timings cover the codec only, from
// memory to memory. A file our encoder gives up on (the output caught up with the input) is
// timed up to the point where it gives up, as that is what adding it costs before it is
// stored instead.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "codec/crc16.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/memory_stream.h"

namespace {

// Counts what is written and drops it, so a timed encoding does not pay for a growing output
// buffer. Reads give nothing and seeks are refused, while tell() still answers with the bytes
// written so far.
class CountingSink : public lh::Stream {
 public:
  size_t read(void*, size_t) override { return 0; }
  size_t write(const void*, size_t n) override {
    written += n;
    return n;
  }
  bool seek(int64_t, Origin) override { return false; }
  int64_t tell() override { return static_cast<int64_t>(written); }
  bool failed() const override { return false; }
  bool close() override { return true; }
  size_t written = 0;
};

// Keeps the bytes as well, for the one untimed encoding whose output the decode benchmarks need.
class CollectingSink : public CountingSink {
 public:
  size_t write(const void* buffer, size_t n) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + n);
    return CountingSink::write(buffer, n);
  }
  std::vector<uint8_t> bytes;
};

// Swallows all texts and answers no question, so an encoding prints nothing into the results
// table.
class QuietConsole : public lh::Console {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
  bool readLine(std::string&) override { return false; }
};

// One input with its packed forms, made once before timing starts. The registered benchmarks hold
// references to these objects, so they must stay where they are until the run is over.
struct Sample {
  std::string name;
  std::vector<uint8_t> data;
  std::vector<uint8_t> packed;  // ours; empty when the encoder gave up
  // Set only when the encoder gave up: how many input bytes it had taken by then.
  uint32_t readWhenAbandoned = 0;
  std::vector<uint8_t> deflated;
  std::vector<uint8_t> rawDeflated;  // libdeflate's
};

// Each call reads the data from its start through a new stream. An encoder that gives up is no
// error here: the caller finds that in the tally's incompressible flag, and only a real failure
// aborts.
lh::MemberTally encodeOnce(lh::Lh5Encoder& encoder, const std::vector<uint8_t>& data,
                           lh::Stream& sink) {
  lh::SpanStream source(data);
  QuietConsole console;
  lh::MemberTally tally;
  if (!encoder.compressMember(source, sink, tally, console).ok()) std::abort();
  return tally;
}

// Decodes the whole sample and discards the result. The window comes from the caller so that its
// allocation stays outside the timing, while the decoder is made anew for each pass.
void decodeOnce(const Sample& sample, std::vector<uint8_t>& window) {
  lh::SpanStream archive(sample.packed);
  lh::MemberTally tally;
  tally.packedSize = static_cast<uint32_t>(sample.packed.size());
  lh::Lh5Decoder decoder;
  decoder.start(archive, tally, window.data());
  for (size_t done = 0; done < sample.data.size();) {
    // Asks for at most one window at a time: with a window of W bytes, a sample of 2W + 5 bytes
    // takes three calls, for W, W and 5.
    const size_t n = std::min(sample.data.size() - done, lh::kWindowSize);
    const uint8_t* chunk = nullptr;
    if (!decoder.decodeView(n, chunk).ok()) std::abort();
    benchmark::DoNotOptimize(chunk);
    done += n;
  }
  // An error that shows only at the end aborts too, so a broken decode cannot pass for a fast one.
  if (!decoder.finish().ok()) std::abort();
}

// compressBound covers the worst case, so the output always fits. The size goes in as the buffer's
// capacity and comes back as the length used, to which the buffer is then cut. The buffer is
// allocated on each call, inside the timing.
std::vector<uint8_t> deflate6(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(compressBound(data.size()));
  uLongf size = out.size();
  if (compress2(out.data(), &size, data.data(), data.size(), 6) != Z_OK) std::abort();
  out.resize(size);
  return out;
}

// The buffer must be exactly as long as the unpacked sample. uncompress overwrites the size with
// what it produced, hence a new variable for each call, and a shorter result aborts like an error.
void inflateOnce(const Sample& sample, std::vector<uint8_t>& out) {
  uLongf size = out.size();
  if (uncompress(out.data(), &size, sample.deflated.data(), sample.deflated.size()) != Z_OK ||
      size != sample.data.size())
    std::abort();
  benchmark::DoNotOptimize(out.data());
}

// libdeflate answers 0 when the output does not fit; with a buffer of the bound's size that is not
// expected, so it aborts.
std::vector<uint8_t> libdeflate6(libdeflate_compressor* compressor,
                                 const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor, data.size()));
  const size_t size =
      libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size());
  if (size == 0) std::abort();
  out.resize(size);
  return out;
}

// Because the actual size is asked for, libdeflate reports success for output shorter than the
// buffer as well; the comparison with the sample's size catches that.
void libdeflateDecodeOnce(libdeflate_decompressor* decompressor, const Sample& sample,
                          std::vector<uint8_t>& out) {
  size_t size = 0;
  if (libdeflate_deflate_decompress(decompressor, sample.rawDeflated.data(),
                                    sample.rawDeflated.size(), out.data(), out.size(),
                                    &size) != LIBDEFLATE_SUCCESS ||
      size != sample.data.size())
    std::abort();
  benchmark::DoNotOptimize(out.data());
}

// Keeps the best throughput of every benchmark while the console shows the usual table.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions the library also reports aggregates such as the mean; only plain
      // iterations that ran without error count.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      // A new entry starts at 0, so the first rate always replaces it; rates of 50, 60 and 55
      // leave 60. The key is the benchmark's name, by which main looks the rate up again.
      double& best = rates[run.benchmark_name()];
      best = std::max(best, static_cast<double>(it->second));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

// A folder that cannot be opened yields an empty list instead of an exception, as the error code
// is passed in; main then reports that there is nothing to measure.
std::vector<Sample> loadCorpus(const std::filesystem::path& dir) {
  std::vector<Sample> samples;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    Sample sample;
    sample.name = entry.path().filename().string();
    if (sample.name == "SHA256SUMS" || sample.name.ends_with(".md")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    sample.data.assign(std::istreambuf_iterator<char>(in), {});
    samples.push_back(std::move(sample));
  }
  // Directories are listed in no particular order. Sorting keeps the rows, the concatenation and
  // the first file, which the CRC benchmarks use, the same from run to run.
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.name < b.name; });
  // With a single file the concatenation would only measure the same bytes twice.
  if (samples.size() > 1) {
    Sample all;
    // The leading parenthesis marks this entry: the closing summary leaves out names that begin
    // with one.
    all.name = "(concatenation)";
    for (const Sample& sample : samples)
      all.data.insert(all.data.end(), sample.data.begin(), sample.data.end());
    samples.push_back(std::move(all));
  }
  return samples;
}

}  // namespace

// Works in four steps: load the corpus, pack every sample once with each encoder, register and run
// the benchmarks, then print tables from the collected rates. The samples must be complete before
// registration, since the benchmarks refer to them and to their packed forms.
int main(int argc, char** argv) {
  std::filesystem::path dir = LHPACK_CORPUS_DIR;
  if (const char* env = std::getenv("LHPACK_CORPUS")) dir = env;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    // Arguments that begin with "--" go to the benchmark library; anything else names the folder,
    // and the last one given wins over the environment and the built-in default.
    if (std::string(argv[i]).starts_with("--"))
      args.push_back(argv[i]);
    else
      dir = argv[i];
  }
  int benchArgc = static_cast<int>(args.size());
  benchmark::Initialize(&benchArgc, args.data());

  std::vector<Sample> samples = loadCorpus(dir);
  if (samples.empty()) {
    std::fprintf(stderr, "no corpus files in %s (name a folder, or set LHPACK_CORPUS)\n",
                 dir.string().c_str());
    return 1;
  }

  lh::Lh5Encoder encoder;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (!compressor || !decompressor) std::abort();
  for (Sample& sample : samples) {
    CollectingSink sink;
    lh::MemberTally tally = encodeOnce(encoder, sample.data, sink);
    // The partial output of an abandoned encoding is dropped. The packed form stays empty, which
    // later suppresses the decode benchmark and prints the "stored" note.
    if (tally.incompressible)
      sample.readWhenAbandoned = tally.unpackedSize;
    else
      sample.packed = std::move(sink.bytes);
    sample.deflated = deflate6(sample.data);
    sample.rawDeflated = libdeflate6(compressor, sample.data);
  }

  // The lambdas capture the sample by reference and run only later, so the vector must not grow or
  // shrink from here until the benchmarks have run.
  for (const Sample& sample : samples) {
    const auto bytes = static_cast<int64_t>(sample.data.size());
    benchmark::RegisterBenchmark(("encode/lh5/" + sample.name).c_str(),
                                 [&sample, &encoder, bytes](benchmark::State& state) {
                                   for (auto _ : state) {
                                     CountingSink sink;
                                     encodeOnce(encoder, sample.data, sink);
                                   }
                                   // Rates count unpacked bytes, here and in the decode
                                   // benchmarks, so they compare directly: 10 iterations over
                                   // 3,000,000 bytes in half a second are 60,000,000 bytes per
                                   // second.
                                   state.SetBytesProcessed(state.iterations() * bytes);
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("encode/zlib6/" + sample.name).c_str(),
                                 [&sample, bytes](benchmark::State& state) {
                                   for (auto _ : state)
                                     benchmark::DoNotOptimize(deflate6(sample.data));
                                   state.SetBytesProcessed(state.iterations() * bytes);
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("encode/libdeflate6/" + sample.name).c_str(),
                                 [&sample, compressor, bytes](benchmark::State& state) {
                                   for (auto _ : state)
                                     benchmark::DoNotOptimize(libdeflate6(compressor, sample.data));
                                   state.SetBytesProcessed(state.iterations() * bytes);
                                 })
        ->Unit(benchmark::kMillisecond);
    // Without a packed form there is nothing to decode, and the table shows "-" in its place.
    if (!sample.packed.empty()) {
      benchmark::RegisterBenchmark(("decode/lh5/" + sample.name).c_str(),
                                   [&sample, bytes](benchmark::State& state) {
                                     // Allocated once, before the timed loop.
                                     std::vector<uint8_t> window(lh::kWindowSize);
                                     for (auto _ : state) decodeOnce(sample, window);
                                     state.SetBytesProcessed(state.iterations() * bytes);
                                   })
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("decode/zlib/" + sample.name).c_str(),
                                 [&sample, bytes](benchmark::State& state) {
                                   // Sized to the sample exactly, as inflateOnce takes this length
                                   // for the capacity; the allocation is not timed.
                                   std::vector<uint8_t> out(sample.data.size());
                                   for (auto _ : state) inflateOnce(sample, out);
                                   state.SetBytesProcessed(state.iterations() * bytes);
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decode/libdeflate/" + sample.name).c_str(),
                                 [&sample, decompressor, bytes](benchmark::State& state) {
                                   std::vector<uint8_t> out(sample.data.size());
                                   for (auto _ : state)
                                     libdeflateDecodeOnce(decompressor, sample, out);
                                   state.SetBytesProcessed(state.iterations() * bytes);
                                 })
        ->Unit(benchmark::kMillisecond);
  }

  // The CRC over the first file, both long-run rules.
  const std::vector<uint8_t>& crcData = samples.front().data;
  const auto crcBytes = static_cast<int64_t>(crcData.size());
  benchmark::RegisterBenchmark(
      lh::crc16Folds() ? "crc16/folding" : "crc16/runtime-choice",
      [&crcData, crcBytes](benchmark::State& state) {
        // Every iteration starts again from 0 over the same bytes, so all of them do equal work.
        for (auto _ : state)
          benchmark::DoNotOptimize(lh::crc16UpdateLong(0, crcData.data(), crcData.size()));
        state.SetBytesProcessed(state.iterations() * crcBytes);
      });
  benchmark::RegisterBenchmark("crc16/slicing", [&crcData, crcBytes](benchmark::State& state) {
    for (auto _ : state)
      benchmark::DoNotOptimize(lh::crc16Sliced(0, crcData.data(), crcData.size()));
    state.SetBytesProcessed(state.iterations() * crcBytes);
  });

  // The collector outlives the run because the tables below are built from its rates.
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  // In millions of bytes per second: 60,000,000 becomes 60. A benchmark that did not run, for
  // example one left out by a filter flag, gives 0.
  auto rate = [&](const std::string& key) {
    auto it = collector.rates.find(key);
    return it == collector.rates.end() ? 0.0 : it->second / 1e6;
  };
  // Rates, and ours / zlib, as text; "-" for what was not run.
  auto cell = [](double value, const char* format) {
    char text[32] = "-";
    if (value > 0) std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  // A missing rate on either side becomes 0, which cell() prints as "-", and is never divided by;
  // 150 against 60 prints "2.50".
  auto ratio = [&](double ours, double theirs) {
    return cell(ours > 0 && theirs > 0 ? ours / theirs : 0.0, "%.2f");
  };
  std::printf("\n%-24s %9s %7s %7s %5s %7s %5s   %7s %7s %5s %7s %5s   %5s %5s %5s\n", "file",
              "size", "lh5 enc", "zlib6", "ratio", "ldefl6", "ratio", "lh5 dec", "inflate", "ratio",
              "ldefl", "ratio", "lh5%", "zlib%", "ldef%");
  for (const Sample& sample : samples) {
    const double enc = rate("encode/lh5/" + sample.name);
    const double zenc = rate("encode/zlib6/" + sample.name);
    const double denc = rate("encode/libdeflate6/" + sample.name);
    const double dec = rate("decode/lh5/" + sample.name);
    const double zdec = rate("decode/zlib/" + sample.name);
    const double ddec = rate("decode/libdeflate/" + sample.name);
    // A filter can leave a sample with no rate at all; its row is then omitted.
    if (enc + zenc + denc + dec + zdec + ddec == 0) continue;
    const double size = static_cast<double>(sample.data.size());
    // Packed size as a percentage of the input, so smaller is better: 400 bytes from 1000 give
    // 40.0. The 0 for an abandoned sample prints as "-".
    const double ours =
        sample.packed.empty() ? 0.0 : 100.0 * static_cast<double>(sample.packed.size()) / size;
    std::printf("%-24s %9zu %7s %7s %5s %7s %5s   %7s %7s %5s %7s %5s   %5s %5.1f %5.1f",
                sample.name.c_str(), sample.data.size(), cell(enc, "%.1f").c_str(),
                cell(zenc, "%.1f").c_str(), ratio(enc, zenc).c_str(), cell(denc, "%.1f").c_str(),
                ratio(enc, denc).c_str(), cell(dec, "%.1f").c_str(), cell(zdec, "%.1f").c_str(),
                ratio(dec, zdec).c_str(), cell(ddec, "%.1f").c_str(), ratio(dec, ddec).c_str(),
                cell(ours, "%.1f").c_str(),
                100.0 * static_cast<double>(sample.deflated.size()) / size,
                100.0 * static_cast<double>(sample.rawDeflated.size()) / size);
    if (sample.packed.empty())
      std::printf("   stored: gave up after %u bytes", sample.readWhenAbandoned);
    std::printf("\n");
  }
  std::printf("(MB/s, 10^6 bytes of input per second; each ratio = ours / the peer on its left)\n");
  // Decoding beside each peer over the single files both decode: geometric mean and the
  // lowest (the concatenation has its own row above).
  for (const auto& [peer, label] :
       {std::pair<std::string, const char*>{"decode/zlib/", "inflate"},
        std::pair<std::string, const char*>{"decode/libdeflate/", "libdeflate"}}) {
    // Averaging logarithms gives the geometric mean, in which opposite ratios cancel: 0.5 and 2.0
    // average to 1.00, where the arithmetic mean would say 1.25.
    double logSum = 0;
    double lowest = 0;
    int counted = 0;
    for (const Sample& sample : samples) {
      if (sample.name.starts_with("(")) continue;
      const double dec = rate("decode/lh5/" + sample.name);
      const double theirs = rate(peer + sample.name);
      // Both rates are needed: a 0 would mean a division by zero or the logarithm of 0.
      if (dec <= 0 || theirs <= 0) continue;
      logSum += std::log(dec / theirs);
      // The first ratio is taken as it is, since the initial 0 would otherwise remain the lowest.
      lowest = counted == 0 ? dec / theirs : std::min(lowest, dec / theirs);
      ++counted;
    }
    // With no file counted there is no mean to divide out, so the line is left out.
    if (counted > 0)
      std::printf("decode / %s: geometric mean %.2f, lowest %.2f, over %d files\n", label,
                  std::exp(logSum / counted), lowest, counted);
  }
  // Freed only now because the registered benchmarks used these pointers while they ran.
  libdeflate_free_compressor(compressor);
  libdeflate_free_decompressor(decompressor);
  return 0;
}

// Replays the fuzzing seed corpus through the fuzzing entries, so that every normal build
// checks their properties.
#include <filesystem>

#include "fuzz/replay.h"
#include "fuzz_entries.h"

namespace {

const std::filesystem::path kCorpus = LH_FUZZ_CORPUS;

TEST(FuzzCorpus, ArchiveSeedsRunClean) {
  fuzzing::ReplayCorpus(kCorpus / "archive", lh::fuzz::fuzzArchive);
}

TEST(FuzzCorpus, DecoderSeedsRunClean) {
  fuzzing::ReplayCorpus(kCorpus / "decoder", lh::fuzz::fuzzDecoder);
}

}  // namespace

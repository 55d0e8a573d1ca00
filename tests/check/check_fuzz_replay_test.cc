// Replays the seed corpus of the checker's fuzz target in normal builds.
#include "check_entry.h"
#include "fuzz/replay.h"

TEST(CheckCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(CHECK_CORPUS, setup::fuzz::FuzzCheck);
}

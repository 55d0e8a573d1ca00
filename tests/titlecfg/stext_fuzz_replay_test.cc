// Replays the seed corpus of the STEXT.DAT fuzz target in normal builds.
#include "fuzz/replay.h"
#include "stext_entry.h"

TEST(StextCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(STEXT_CORPUS, setup::fuzz::FuzzStext);
}

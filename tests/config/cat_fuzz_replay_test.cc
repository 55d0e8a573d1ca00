// Replays the seed corpus of the CAT fuzz target in normal builds.
#include "cat_entry.h"
#include "fuzz/replay.h"

TEST(CatCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(CAT_CORPUS, setup::fuzz::FuzzCat);
}

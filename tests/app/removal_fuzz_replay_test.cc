// Replays the seed corpus of the removal fuzz target in normal builds.
#include "fuzz/replay.h"
#include "removal_entry.h"

TEST(RemovalCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(REMOVAL_CORPUS, setup::fuzz::FuzzRemoval);
}

// Replays the seed corpus of the profile fuzz target in normal builds.
#include "fuzz/replay.h"
#include "profile_entry.h"

TEST(ProfileCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(PROFILE_CORPUS, win::fuzz::FuzzProfile);
}

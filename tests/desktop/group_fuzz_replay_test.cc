// Replays the seed corpus of the group file fuzz target in normal builds.
#include "fuzz/replay.h"
#include "group_entry.h"

TEST(GroupCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(GROUP_CORPUS, desktop::fuzz::FuzzGroupFile);
}

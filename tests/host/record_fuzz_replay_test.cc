// Replays the seed corpus of the installation record fuzz target in normal builds.
#include "fuzz/replay.h"
#include "record_entry.h"

TEST(RecordCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(RECORD_CORPUS, session::fuzz::FuzzRecord);
}

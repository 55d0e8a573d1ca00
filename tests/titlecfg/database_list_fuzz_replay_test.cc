// Replays the seed corpus of the QDEX.DB rewrite fuzz target in normal builds.
#include "database_list_entry.h"
#include "fuzz/replay.h"

TEST(DatabaseListCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(DATABASE_LIST_CORPUS, setup::fuzz::FuzzDatabaseList);
}

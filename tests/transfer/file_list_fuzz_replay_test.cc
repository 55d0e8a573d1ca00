// Replays the seed corpus of the [FILES] and [GLUE] fuzz target in normal builds.
#include "file_list_entry.h"
#include "fuzz/replay.h"

TEST(FileListCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(FILE_LIST_CORPUS, setup::fuzz::FuzzFileList);
}

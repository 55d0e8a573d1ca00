// Replays the seed corpus of the program icon fuzz target in normal builds.
#include "fuzz/replay.h"
#include "program_icon_entry.h"

TEST(ProgramIconCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(PROGRAM_ICON_CORPUS, win::fuzz::FuzzProgramIcon);
}

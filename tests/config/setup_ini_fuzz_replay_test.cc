// Replays the seed corpus of the SETUP.INI fuzz target in normal builds.
#include "fuzz/replay.h"
#include "setup_ini_entry.h"

TEST(SetupIniCorpus, EverySeedLoads) {
  fuzzing::ReplayCorpus(SETUP_INI_CORPUS, setup::fuzz::FuzzSetupIni);
}

// Replays the seed corpora of the configuration and Wine registry fuzz targets.
#include "fuzz/replay.h"
#include "settings_entry.h"

TEST(ConfigurationCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(CONFIGURATION_CORPUS, session::fuzz::FuzzConfiguration);
}

TEST(WineRegistryCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(WINE_REGISTRY_CORPUS, session::fuzz::FuzzWineRegistry);
}

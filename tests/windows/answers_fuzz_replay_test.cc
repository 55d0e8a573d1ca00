// Replays the seed corpus of the answers file fuzz target in normal builds.
#include "answers_entry.h"
#include "fuzz/replay.h"

TEST(AnswersCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(ANSWERS_CORPUS, win::headless::fuzz::FuzzAnswers);
}

// Replays the seed corpora of the image fuzz targets in normal builds.
#include "fuzz/replay.h"
#include "image_entry.h"

TEST(IsoImageCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(IMAGE_CORPUS "/iso_image", dos::fuzz::FuzzIsoImage);
}

TEST(FatImageCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(IMAGE_CORPUS "/fat_image", dos::fuzz::FuzzFatImage);
}

TEST(CueImageCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(IMAGE_CORPUS "/cue_image", dos::fuzz::FuzzCueImage);
}

// The floppy images of disk copying tools reach the FAT reader through the same drive.
TEST(DskImageCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(IMAGE_CORPUS "/dsk_image", dos::fuzz::FuzzFatImage);
}

TEST(ZipImageCorpus, EverySeedHoldsTheInvariants) {
  fuzzing::ReplayCorpus(IMAGE_CORPUS "/zip_image", dos::fuzz::FuzzZipImage);
}

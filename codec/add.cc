// Adding a file as a new member. Kept apart from the other member operations so that a
// program that only extracts does not link the encoder.
#include <algorithm>
#include <memory>

#include "codec/archive.h"
#include "codec/encoder.h"
#include "codec/text.h"

namespace lh {

namespace {

constexpr uint64_t kLargestMember = UINT32_MAX;  // the header's sizes are 32-bit

// Refuses what a member header cannot describe; true when the file may be added.
bool acceptable(ArchiveContext& context, const std::string& name, const char* shown) {
  FileServices::Facts facts;
  if (context.files.describe(name, facts)) {
    if (facts.isDirectory) {
      context.console.err(formatText("Can't add %s: it is a directory\n", shown));
      return false;
    }
    if (facts.size > kLargestMember) {
      context.console.err(
          formatText("Can't add %s: files of 4 GiB or more cannot be stored\n", shown));
      return false;
    }
  }
  return true;
}

}  // namespace

Status addMember(ArchiveContext& context, bool replacing, bool& added) {
  return addMemberFrom(context, replacing, added, nullptr);
}

Status addMemberFrom(ArchiveContext& context, bool replacing, bool& added,
                     PrecompressedMember* precompressed) {
  added = false;
  ArchiveHeader& header = context.header;
  MemberTally& tally = context.tally;
  Stream& output = *context.output;
  const std::string name = header.name();
  if (precompressed != nullptr) precompressed->wait();  // its source is in use until then
  const std::string shownOnError = context.console.shownName(name, true);
  if (!acceptable(context, name, shownOnError.c_str())) return {};
  std::unique_ptr<Stream> source = precompressed != nullptr
                                       ? std::move(precompressed->source)
                                       : context.files.open(name, FileServices::Mode::read);
  if (!source) {
    context.console.err(formatText("Can't open %s\n", shownOnError.c_str()));
    return {};
  }
  const std::string shown = context.console.shownName(name, false);
  if (replacing) {
    context.console.out(formatText("Replacing %s ", shown.c_str()));
    skipMember(*context.archive, tally);
  } else {
    context.console.out(formatText("Adding %s ", shown.c_str()));
  }

  const int64_t headerPos = output.tell();
  header.setName(name);
  header.size = static_cast<uint8_t>(name.size() + kHeaderOverhead);
  std::copy_n("-lh5-", 5, header.body.begin());
  LH_TRY(writeHeader(output, header, tally));  // a placeholder of the right length
  const int64_t dataPos = output.tell();

  tally = MemberTally{};
  if (precompressed != nullptr) {
    // Compressed ahead on another thread: the same bytes, notices and counts.
    if (!precompressed->compressed) return fatalStatus(fatal::kOutOfMemory);
    if (!precompressed->notices.empty()) context.console.err(precompressed->notices);
    tally = precompressed->tally;
    if (!tally.incompressible)
      output.write(precompressed->packed.data(), precompressed->packed.size());
  } else if (!context.encoder->compressMember(*source, output, tally, context.console)) {
    return fatalStatus(fatal::kOutOfMemory);
  }
  if (tally.incompressible) {
    // The stored copy is at least as long as the abandoned packed bytes, so none remain.
    header.body[3] = '0';
    source->seek(0, Stream::Origin::begin);
    output.seek(dataPos, Stream::Origin::begin);
    LH_TRY(storeMember(context, *source));
  }
  header.dataCrc = tally.runningCrc;
  source->close();
  source.reset();

  DosStamp stamp;
  if (context.files.getStamp(name, stamp)) {
    header.date = stamp.date;
    header.time = stamp.time;
  }
  header.storeBodyNumber(5, 4, tally.packedSize);
  header.storeBodyNumber(9, 4, tally.unpackedSize);
  static constexpr uint8_t kFixedFields[6] = {0x00, 0x00, 0x00, 0x00, 0x20, 0x01};
  std::copy_n(kFixedFields, 6, header.body.begin() + 13);
  static constexpr uint8_t kTail[3] = {0x20, 0x00, 0x00};
  std::copy_n(kTail, 3, header.body.begin() + (header.size - 3));

  output.seek(headerPos, Stream::Origin::begin);
  LH_TRY(writeHeader(output, header, tally));
  output.seek(0, Stream::Origin::end);

  const unsigned ratio = perMille(tally.packedSize, tally.unpackedSize);
  context.console.out(
      formatText(" %d.%d%%\n", static_cast<int>(ratio / 10), static_cast<int>(ratio % 10)));
  added = true;
  return {};
}

}  // namespace lh

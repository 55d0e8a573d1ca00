// Adding a file as a new member. Kept apart from the other member operations so that a
// program that only extracts does not link the encoder.
#include <algorithm>
#include <memory>

#include "codec/archive.h"
#include "codec/encoder.h"
#include "codec/memory_stream.h"
#include "codec/text.h"

namespace lh {

namespace {

// Writes one member by putting down a placeholder header, packing the data behind it and then
// going back to fill in the real sizes and CRC. Input comes through MemberInput, which counts and
// checksums what it hands out and ends early on trouble, so a fault looks like the end of the data
// to whoever reads. addMemberFrom therefore asks for the fault after the last read and, if there
// is one, undoes the member. Data the encoder calls incompressible is read a second time and
// stored as it is, which is why an input can be rewound and compared with its first reading.
constexpr uint64_t kLargestMember = UINT32_MAX;  // the header's sizes are 32-bit
constexpr uint64_t kAssembledMember = 1 << 20;

// Each text takes one %s, the shown name; the default case serves unreadable.
const char* faultText(MemberInput::Fault fault) {
  switch (fault) {
    case MemberInput::Fault::changed:
      return "Can't read %s: it changed while it was read\n";
    case MemberInput::Fault::tooLarge:
      return "Can't add %s: files of 4 GiB or more cannot be stored\n";
    default:
      return "Can't read %s\n";
  }
}

}  // namespace

// The later members are set from input_, as the parameter has been moved from. An input without a
// stated size may run up to the largest size a header can hold.
MemberInput::MemberInput(FileServices::Input input)
    : input_(std::move(input)),
      stream_(input_.stream.get()),
      limit_(input_.sized ? std::min(input_.size, kLargestMember) : kLargestMember) {}

// Fills the buffer over short reads, so fewer bytes than wanted means the stream has ended. Once
// ended or at fault it keeps returning 0.
size_t MemberInput::read(void* buffer, size_t n) {
  if (ended_ || fault_ != Fault::none) return 0;
  auto* to = static_cast<uint8_t*>(buffer);
  const size_t want = static_cast<size_t>(std::min<uint64_t>(n, limit_ - taken_));
  size_t done = 0;
  while (done < want) {
    const size_t got = stream_->read(to + done, want - done);
    if (got == 0) break;
    done += got;
  }
  // Checked before counting, so that a failed read isn't taken for the end of the file.
  if (stream_->failed()) {
    fault_ = Fault::unreadable;
    return 0;
  }
  // On the second reading, the CRC is compared once, in the read that reaches the first reading's
  // length. If that was 1000 bytes and 600 are already taken, only the first 400 of this block
  // count towards it.
  if (rereading_ && taken_ < firstTaken_ && taken_ + done >= firstTaken_ &&
      crc16Update(crc_, to, static_cast<size_t>(firstTaken_ - taken_)) != firstCrc_)
    fault_ = Fault::changed;
  crc_ = crc16Update(crc_, to, done);
  taken_ += done;
  // Reaching the limit ends the input without another read, so bytes past a stated size are not
  // asked for. Ending short of that size, or of the first reading, means the file changed.
  if (done < want || taken_ == limit_) {
    ended_ = true;
    if ((input_.sized && taken_ < input_.size) || (rereading_ && taken_ < firstTaken_))
      fault_ = Fault::changed;
    uint8_t more = 0;
    // With no stated size, only one byte more can tell an input of exactly 4294967295 bytes from a
    // longer one.
    if (!input_.sized && taken_ == limit_ && stream_->read(&more, 1) == 1) fault_ = Fault::tooLarge;
  }
  // A block that brings a fault to light is withheld whole, though it has been counted.
  return fault_ == Fault::none ? done : 0;
}

// Keeps the length and CRC so far as what the next reading must match. An earlier fault survives
// and makes this return false.
bool MemberInput::rewind() {
  firstTaken_ = taken_;
  firstCrc_ = crc_;
  rereading_ = true;
  taken_ = 0;
  crc_ = 0;
  ended_ = false;
  if (fault_ == Fault::none && !stream_->seek(0, Stream::Origin::begin)) fault_ = Fault::unreadable;
  return fault_ == Fault::none;
}

// Returns null for a file that can't be added. With report false nothing is shown, so a caller
// opening files early can try again later and have the reason shown then.
std::unique_ptr<MemberInput> openMemberInput(ArchiveContext& context, const std::string& name,
                                             bool confined, bool report) {
  FileServices::Input input;
  FileServices::InputRefusal refusal = FileServices::InputRefusal::none;
  context.files.openInput(name, confined, input, refusal);
  const char* problem = nullptr;
  if (refusal == FileServices::InputRefusal::directory)
    problem = "Can't add %s: it is a directory\n";
  else if (refusal == FileServices::InputRefusal::notAFile)
    problem = "Can't add %s: it is not a regular file\n";
  else if (refusal == FileServices::InputRefusal::tooLarge)
    problem = faultText(MemberInput::Fault::tooLarge);
  else if (refusal == FileServices::InputRefusal::unreadable)
    problem = faultText(MemberInput::Fault::unreadable);
  else if (refusal == FileServices::InputRefusal::throughLink)
    problem = "Skipping %s: the path passes through a symbolic link\n";
  else if (refusal == FileServices::InputRefusal::noRoom)
    problem = "Can't add %s: no room to keep its bytes\n";
  else if (!input.stream)
    problem = "Can't open %s\n";
  else if (input.sized && input.size > kLargestMember)
    problem = faultText(MemberInput::Fault::tooLarge);
  if (problem == nullptr) return std::make_unique<MemberInput>(std::move(input));
  if (input.stream) input.stream->close();
  if (report)
    context.console.err(formatText(problem, context.console.shownName(name, true).c_str()));
  return nullptr;
}

Status addMember(ArchiveContext& context, bool replacing, bool& added) {
  return addMemberFrom(context, replacing, added, nullptr);
}

// A file that can't be added gives an ok status with added false, so the caller can go on; other
// statuses end the run.
Status addMemberFrom(ArchiveContext& context, bool replacing, bool& added,
                     PrecompressedMember* precompressed) {
  added = false;
  ArchiveHeader& header = context.header;
  MemberTally& tally = context.tally;
  const std::string name = header.name();
  if (precompressed != nullptr) precompressed->wait();  // its source is in use until then
  std::unique_ptr<MemberInput> source =
      precompressed != nullptr
          ? std::move(precompressed->source)
          : openMemberInput(context, context.sourcePath.empty() ? name : context.sourcePath,
                            replacing, true);
  if (!source) return {};
  const std::string shown = context.console.shownName(name, false);
  context.console.out(formatText(replacing ? "Replacing %s " : "Adding %s ", shown.c_str()));

  // What a failed member gives back: the old member of r, as it was, to be copied.
  const ArchiveHeader oldHeader = header;
  const MemberTally oldTally = tally;
  // A small member is put together in memory and written in one piece: no seeks in the
  // archive, and nothing of it there should it fail.
  MemoryStream assembly;
  // Up to 1048576 bytes, and only if the size is known beforehand. Positions taken from output
  // below are then relative to the assembly, not the archive.
  const bool assembled = source->facts().sized && source->facts().size <= kAssembledMember;
  Stream& output = assembled ? static_cast<Stream&>(assembly) : *context.output;
  const int64_t headerPos = output.tell();
  header.setName(name);
  header.size = static_cast<uint8_t>(name.size() + kHeaderOverhead);
  std::copy_n("-lh5-", 5, header.body.begin());
  LH_TRY(writeHeader(output, header, tally));  // a placeholder of the right length
  const int64_t dataPos = output.tell();

  tally = MemberTally{};
  if (precompressed != nullptr && precompressed->ahead) {
    // Compressed ahead on another thread: the same bytes, notices and counts.
    LH_TRY(precompressed->compressed);
    if (!precompressed->notices.empty()) context.console.err(precompressed->notices);
    tally = precompressed->tally;
    // Incompressible data is left out here because the stored copy is about to be written in its
    // place.
    if (!tally.incompressible && source->fault() == MemberInput::Fault::none)
      output.write(precompressed->packed.data(), precompressed->packed.size());
  } else {
    LH_TRY(context.encoder->compressMember(*source, output, tally, context.console));
  }
  // If the rewind fails, the fault it leaves is dealt with below.
  if (tally.incompressible && source->rewind()) {
    // Turns -lh5- into -lh0-, the method for stored data.
    header.body[3] = '0';
    const int64_t packedEnd = output.tell();
    if (!output.seek(dataPos, Stream::Origin::begin)) return fatalStatus(fatal::kCantWrite);
    LH_TRY(storeMember(context, *source, output));
    // Not expected, as the stored copy is at least as long; but no packed byte may stay.
    if (output.tell() < packedEnd && !output.truncate(output.tell()))
      return fatalStatus(fatal::kCantWrite);
  }
  if (output.failed()) return fatalStatus(fatal::kCantWrite);
  // Copied out now because the source, and the facts referring into it, are gone after the reset.
  const MemberInput::Fault fault = source->fault();
  const FileServices::Input& facts = source->facts();
  if (facts.stamped) {
    header.date = facts.stamp.date;
    header.time = facts.stamp.time;
  }
  source->close();
  source.reset();
  if (fault != MemberInput::Fault::none) {
    // The member is dropped as if it had never been begun.
    context.console.out("\n");
    context.console.err(
        formatText(faultText(fault), context.console.shownName(name, true).c_str()));
    header = oldHeader;
    tally = oldTally;
    if (!output.seek(headerPos, Stream::Origin::begin) || !output.truncate(headerPos))
      return fatalStatus(fatal::kCantWrite);
    return {};
  }
  // Done only once the new member has succeeded, since a failed one still needs the old data for
  // copying. It takes the old counts because tally now describes the new member.
  if (replacing) skipMember(*context.archive, oldTally);

  header.dataCrc = tally.runningCrc;
  // In the body the method fills bytes 0 to 4, the packed size 5 to 8, the unpacked size 9 to 12
  // and the fixed fields 13 to 18. The tail's place depends on the name's length, so it is counted
  // back from the header's size.
  header.storeBodyNumber(5, 4, tally.packedSize);
  header.storeBodyNumber(9, 4, tally.unpackedSize);
  static constexpr uint8_t kFixedFields[6] = {0x00, 0x00, 0x00, 0x00, 0x20, 0x01};
  std::copy_n(kFixedFields, 6, header.body.begin() + 13);
  static constexpr uint8_t kTail[3] = {0x20, 0x00, 0x00};
  std::copy_n(kTail, 3, header.body.begin() + (header.size - 3));

  // The header still has the placeholder's length, so rewriting it leaves the data untouched.
  if (!output.seek(headerPos, Stream::Origin::begin)) return fatalStatus(fatal::kCantWrite);
  LH_TRY(writeHeader(output, header, tally));
  // Leaves the output at its end, where the next member will follow.
  if (!output.seek(0, Stream::Origin::end)) return fatalStatus(fatal::kCantWrite);
  if (assembled) {
    const std::vector<uint8_t>& bytes = assembly.bytes();
    if (context.output->write(bytes.data(), bytes.size()) != bytes.size() ||
        context.output->failed())
      return fatalStatus(fatal::kCantWrite);
  }

  // In tenths of a percent: 437 is shown as 43.7%.
  const unsigned ratio = perMille(tally.packedSize, tally.unpackedSize);
  context.console.out(
      formatText(" %d.%d%%\n", static_cast<int>(ratio / 10), static_cast<int>(ratio % 10)));
  added = true;
  return {};
}

}  // namespace lh

/*
 * Exercises EncodeGroupFile and DecodeGroupFile on byte vectors in memory, without touching a
 * disk. Groups built by small helpers are encoded, decoded and compared, and one encoded group is
 * read back by fixed offsets so that a mistake shared by writer and reader still shows. Other
 * tests damage a good file and expect the decoder to refuse it or to return something that can be
 * encoded again. A damaged file has to go through FixChecksum before decoding unless the checksum
 * or the length is itself what the case is about.
 */
#include "setup/desktop/group_file.h"

#include <gtest/gtest.h>

#include <functional>

namespace desktop {
namespace {

// Reads a little-endian word: the bytes 34 12 give 0x1234. The index is unchecked, so offset + 1
// must lie inside the vector.
uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}
// Adds the file up as 16-bit words and keeps the low 16 bits; an odd last byte counts as a low
// byte. A finished group file sums to 0.
uint16_t WordSum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) sum += WordAt(bytes, i);
  if (bytes.size() % 2) sum += bytes.back();
  return static_cast<uint16_t>(sum);
}
// Repairs the checksum after a mutation, so that the structural check is what rejects it.
void FixChecksum(std::vector<uint8_t>& bytes) {
  // The old checksum must be zeroed first, or it would be counted in the new sum. The stored word
  // is then the negative of the rest: a sum of 0x1234 gives 0xEDCC, and a sum of 0 wraps from
  // 0x10000 back to 0.
  PutWord(bytes, 4, 0);
  PutWord(bytes, 4, static_cast<uint16_t>(0x10000 - WordSum(bytes)));
}

// Takes its item by value, so the caller's copy keeps its icon. The icon path and index stay,
// since they are separate fields.
GroupItem WithoutIcon(GroupItem item) {
  item.iconHeader.clear();
  item.iconAndPlane.clear();
  item.iconXorPlane.clear();
  return item;
}

GroupDefinition Named(std::string name) {
  GroupDefinition group;
  group.name = std::move(name);
  return group;
}

GroupItem Item(std::string name, std::string command) {
  GroupItem item;
  item.name = std::move(name);
  item.command = std::move(command);
  return item;
}

// The two items differ in which optional fields they set: Viewer has a working directory, Read Me
// has a hot key and the minimise flag. The layout test depends on this split and on the item order
// when it lists the expected tags.
GroupDefinition TitleGroup() {
  GroupDefinition group;
  group.name = "Reference Titles";
  GroupItem viewer = Item("Viewer", "C:\\TITLES\\VIEWER.EXE /D=C:\\TITLES\\DB");
  viewer.workingDir = "C:\\TITLES";
  viewer.x = 16;
  viewer.y = 8;
  GroupItem readMe = Item("Read Me", "C:\\WINDOWS\\NOTEPAD.EXE C:\\TITLES\\README.TXT");
  readMe.iconPath = "C:\\TITLES\\README.ICO";
  readMe.iconIndex = 2;
  readMe.hotKey = 'R' + 512 + 1024;
  readMe.minimise = true;
  // A negative value and one above 255 show that both bytes and the sign survive: -5 is stored as
  // 0xFFFB, 300 as 0x012C.
  readMe.x = -5;
  readMe.y = 300;
  group.items = {viewer, readMe};
  return group;
}

TEST(ProgmanGroupFile, RoundTrips) {
  GroupDefinition ownIcon = TitleGroup();
  ownIcon.items[0].iconHeader = {1, 2, 3};  // odd lengths exercise the padding
  ownIcon.items[0].iconAndPlane = {0xAA};
  ownIcon.items[0].iconXorPlane = {0x55, 0x66};
  GroupDefinition window;
  window.name = "Minimised";
  window.showCommand = 2;
  window.normalLeft = -10;
  window.normalBottom = 32000;
  window.minimisedX = 3;
  window.minimisedY = 4;
  GroupDefinition ansi;
  ansi.name = "Caf\xE9 \x80";
  ansi.items = {Item("\xC4rger", "C:\\A.EXE")};
  GroupDefinition oddTag = TitleGroup();
  oddTag.items[0].workingDir = "C:\\TITLE";  // with its zero, 9 bytes of tag data

  const struct {
    const char* what;
    GroupDefinition group;
  } rows[] = {
      {"empty group", Named("Empty")},
      {"items with every field and tag", TitleGroup()},
      {"an item's own icon kept as stored", ownIcon},
      {"window placement", window},
      {"8-bit names", ansi},
      {"a tag payload of odd length", oddTag},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto bytes = EncodeGroupFile(row.group);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size() % 2, 0u);  // padded to whole words
    const auto decoded = DecodeGroupFile(*bytes);
    ASSERT_TRUE(decoded);
    // Items stored without an icon of their own come back with the blank one.
    GroupDefinition got = *decoded;
    // Bounded by both lists, so that a lost or extra item ends in the failed comparison below and
    // not in an index past the end.
    for (size_t i = 0; i < got.items.size() && i < row.group.items.size(); ++i)
      if (row.group.items[i].iconHeader.empty()) got.items[i] = WithoutIcon(got.items[i]);
    EXPECT_EQ(got, row.group);
    // Rewriting what was read gives the same bytes: nothing is lost on a reload.
    EXPECT_EQ(EncodeGroupFile(*decoded), bytes);
  }
}

TEST(ProgmanGroupFile, LayoutIsWhatOtherReadersExpect) {
  const auto encoded = EncodeGroupFile(TitleGroup());
  ASSERT_TRUE(encoded);
  const std::vector<uint8_t>& bytes = *encoded;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PMCC");
  EXPECT_EQ(WordSum(bytes), 0);
  EXPECT_EQ(bytes.size() % 2, 0u);
  EXPECT_EQ(WordAt(bytes, 32), 2);  // cItems
  // Reads up to the first zero byte, so it also relies on the encoder having terminated the
  // string.
  auto stringAt = [&](size_t offset) {
    return std::string(reinterpret_cast<const char*>(&bytes[offset]));
  };
  EXPECT_EQ(stringAt(WordAt(bytes, 22)), "Reference Titles");

  // The table of item offsets starts at 34, straight after the count; each word in it is the file
  // offset of one item record.
  const size_t item = WordAt(bytes, 34);
  EXPECT_EQ(WordAt(bytes, item + 0), 16);            // pt.x
  EXPECT_EQ(WordAt(bytes, item + 6), 12);            // cbResource of the blank icon
  EXPECT_EQ(WordAt(bytes, item + 8), 128);           // cbANDPlane, 32x32 at 1 bit
  EXPECT_EQ(bytes[WordAt(bytes, item + 14)], 0xFF);  // AND plane: transparent
  EXPECT_EQ(stringAt(WordAt(bytes, item + 18)), "Viewer");
  EXPECT_EQ(stringAt(WordAt(bytes, item + 20)), "C:\\TITLES\\VIEWER.EXE /D=C:\\TITLES\\DB");
  EXPECT_EQ(stringAt(WordAt(bytes, item + 22)), "");

  // Tags: the opening record, then the extras, then the end record.
  const size_t cbGroup = WordAt(bytes, 6);
  EXPECT_EQ(WordAt(bytes, cbGroup), 0x8000);
  EXPECT_EQ(WordAt(bytes, cbGroup + 2), 0xFFFF);
  EXPECT_EQ(std::string(bytes.begin() + cbGroup + 6, bytes.begin() + cbGroup + 10), "PMCC");
  // A tag record is three words, id, slot and size, then its data. The size includes those six
  // header bytes, so adding it to the start of a record lands on the next one.
  size_t tag = cbGroup + WordAt(bytes, cbGroup + 4);
  std::vector<std::pair<uint16_t, uint16_t>> seen;
  while (WordAt(bytes, tag) != 0xFFFF) {
    seen.emplace_back(WordAt(bytes, tag), WordAt(bytes, tag + 2));
    tag += WordAt(bytes, tag + 4);
  }
  // Slot 0 is Viewer with its working directory; slot 1 is Read Me, which has no working directory
  // and so no 0x8101 record, but two records for its hot key and minimise flag.
  EXPECT_EQ(seen,
            (std::vector<std::pair<uint16_t, uint16_t>>{{0x8101, 0}, {0x8102, 1}, {0x8103, 1}}));
  // The end record takes six bytes and nothing may follow it.
  EXPECT_EQ(tag + 6, bytes.size());
}

TEST(ProgmanGroupFile, EmptySlotsAreSkippedAndTagsFollowTheirSlot) {
  GroupDefinition group = TitleGroup();
  auto bytes = *EncodeGroupFile(group);
  PutWord(bytes, 34, 0);  // slot 0 now empty; the tags of slot 1 still belong to Read Me
  FixChecksum(bytes);
  const auto decoded = DecodeGroupFile(bytes);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->items.size(), 1u);
  EXPECT_EQ(decoded->items[0].name, "Read Me");
  EXPECT_TRUE(decoded->items[0].minimise);
  EXPECT_EQ(decoded->items[0].hotKey, 'R' + 512 + 1024);
}

TEST(ProgmanGroupFile, RejectsMalformedFiles) {
  const std::vector<uint8_t> good = *EncodeGroupFile(TitleGroup());
  const size_t cbGroup = WordAt(good, 6);
  const size_t item = WordAt(good, 34);
  // Each row breaks one rule of a good file. fixChecksum is false where the checksum must stay
  // wrong or the file is too short for a header. The lambdas capture cbGroup and item by
  // reference, so those must outlive the table.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> mutate;
    bool fixChecksum;
  } rows[] = {
      {"wrong identifier", [](auto& b) { b[0] = 'X'; }, true},
      {"checksum off by one", [](auto& b) { b[4]++; }, false},
      {"a byte changed", [](auto& b) { b[40] ^= 1; }, false},
      {"cbGroup beyond the file",
       [](auto& b) { PutWord(b, 6, static_cast<uint16_t>(b.size() + 2)); }, true},
      {"cbGroup inside the header", [](auto& b) { PutWord(b, 6, 20); }, true},
      {"more item slots than fit", [](auto& b) { PutWord(b, 32, 0x7FFF); }, true},
      {"item beyond cbGroup", [&](auto& b) { PutWord(b, 34, static_cast<uint16_t>(cbGroup - 4)); },
       true},
      {"group name beyond cbGroup",
       [&](auto& b) { PutWord(b, 22, static_cast<uint16_t>(cbGroup)); }, true},
      {"name not terminated before cbGroup",
       [&](auto& b) {
         // Points a string at the last two bytes before cbGroup and fills them with letters. The
         // opening tag id 0x8000 begins with a zero byte, so a search bounded by the file instead
         // of cbGroup would find an end there and accept the name.
         PutWord(b, item + 22, static_cast<uint16_t>(cbGroup - 2));
         b[cbGroup - 2] = 'x';
         b[cbGroup - 1] = 'y';
       },
       true},
      {"icon plane runs past cbGroup", [&](auto& b) { PutWord(b, item + 8, 0xFFF0); }, true},
      {"tag for a slot that does not exist", [&](auto& b) { PutWord(b, cbGroup + 12, 9); }, true},
      {"tag shorter than its header", [&](auto& b) { PutWord(b, cbGroup + 4, 2); }, true},
      {"tag data without the opening record", [&](auto& b) { PutWord(b, cbGroup, 0x8101); }, true},
      {"tag data cut off", [](auto& b) { b.resize(b.size() - 6); }, true},
      {"file cut in the items", [&](auto& b) { b.resize(item + 10); }, true},
      {"shorter than a header", [](auto& b) { b.resize(20); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> bytes = good;
    row.mutate(bytes);
    // FixChecksum writes the bytes at 4 and 5, so it needs at least six.
    if (row.fixChecksum && bytes.size() >= 6) FixChecksum(bytes);
    EXPECT_FALSE(DecodeGroupFile(bytes));
  }
}

TEST(ProgmanGroupFile, SurvivesEveryByteChanged) {
  // Group files come from any disk; whatever a byte holds, the reader answers without
  // reading outside the file, and what it accepts can be written again.
  const std::vector<uint8_t> good = *EncodeGroupFile(TitleGroup());
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0x7F}, uint8_t{0xFF}}) {
      std::vector<uint8_t> bytes = good;
      bytes[i] = value;
      // Without this nearly every change would stop at the checksum and never reach the structural
      // checks. At offsets 4 and 5 it overwrites the change itself, so those rounds decode the
      // good file.
      FixChecksum(bytes);
      // Either answer is allowed here, since many bytes, such as letters of a name, may change
      // without harm.
      if (const auto decoded = DecodeGroupFile(bytes)) {
        EXPECT_TRUE(EncodeGroupFile(*decoded)) << "byte " << i;
      }
    }
  }
}

TEST(ProgmanGroupFile, RefusesGroupsBeyondSixteenBitOffsets) {
  GroupDefinition group = Named("Big");
  for (int i = 0; i < 300; ++i)
    group.items.push_back(Item("Item " + std::to_string(i), "C:\\X.EXE"));
  // Offsets in the file are 16-bit words, so nothing at 65536 or beyond can be pointed to. The
  // encoder has to return nothing rather than let an offset wrap; half as many items still fit.
  EXPECT_FALSE(EncodeGroupFile(group));
  group.items.resize(150);
  EXPECT_TRUE(EncodeGroupFile(group));
}

}  // namespace
}  // namespace desktop

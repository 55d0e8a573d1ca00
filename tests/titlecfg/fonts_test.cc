// The required-fonts check over a catalogue of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "setup/host/win16/shell.h"
#include "setup/titlecfg/fonts.h"

namespace {

using win::FontFace;

// Serves the given faces in list order and compares the family exactly, case included, so a test
// decides by its list alone what the check can find.
class ListedFonts : public win::FontCatalogue {
 public:
  explicit ListedFonts(std::vector<FontFace> faces) : faces_(std::move(faces)) {}
  void EnumFaces(const std::string& family,
                 const std::function<int(const FontFace&)>& callback) override {
    for (const FontFace& face : faces_) {
      // A callback result of 0 ends the enumeration. The family is compared first, so faces of
      // other families never reach the callback.
      if (face.family == family && callback(face) == 0) return;
    }
  }

 private:
  std::vector<FontFace> faces_;
};

FontFace TrueType(const std::string& family, const std::string& fullName) {
  return FontFace{fullName, family, win::TRUETYPE_FONTTYPE};
}

// The tests change faces by position, so the order matters: 1 is the bold face, 3 the italic one
// and 4 the Symbol.
std::vector<FontFace> AllFive() {
  return {TrueType("Times New Roman", "Times New Roman"),
          TrueType("Times New Roman", "Times New Roman Bold"),
          TrueType("Times New Roman", "Times New Roman Bold Italic"),
          TrueType("Times New Roman", "Times New Roman Italic"), TrueType("Symbol", "Symbol")};
}

class FontsTest : public ::testing::Test {
 protected:
  // Check hands its catalogue to the host layer, where it would otherwise stay in place for later
  // tests.
  void TearDown() override { win::SetFontCatalogue(nullptr); }
  int Check(std::vector<FontFace> faces) {
    win::SetFontCatalogue(std::make_unique<ListedFonts>(std::move(faces)));
    return setup::CheckRequiredFonts(nullptr);
  }
};

TEST_F(FontsTest, AllFiveTrueTypeFacesPass) {
  EXPECT_EQ(Check(AllFive()), 1);
}

TEST_F(FontsTest, EachFaceIsRequired) {
  for (size_t missing = 0; missing < 5; ++missing) {
    std::vector<FontFace> faces = AllFive();
    // Read before the erase: afterwards the same index names the next face, and for 4 it lies past
    // the end.
    SCOPED_TRACE(faces[missing].fullName);
    faces.erase(faces.begin() + static_cast<std::ptrdiff_t>(missing));
    EXPECT_EQ(Check(faces), 0);
  }
}

TEST_F(FontsTest, OnlyTrueTypeFacesCount) {
  std::vector<FontFace> faces = AllFive();
  faces[4].fontType = win::RASTER_FONTTYPE;
  EXPECT_EQ(Check(faces), 0) << "a bitmap Symbol";
  faces[4].fontType = win::DEVICE_FONTTYPE;
  EXPECT_EQ(Check(faces), 0) << "a device Symbol";
  // The type is a set of flags, so the check has to test the TrueType bit and not compare the
  // whole value.
  faces[4].fontType = win::TRUETYPE_FONTTYPE | win::DEVICE_FONTTYPE;
  EXPECT_EQ(Check(faces), 1) << "a TrueType face that is also a device font";
}

TEST_F(FontsTest, FullNamesCompareWithoutCaseAndMustMatchWhole) {
  std::vector<FontFace> faces = AllFive();
  faces[1].fullName = "TIMES NEW ROMAN BOLD";
  EXPECT_EQ(Check(faces), 1);
  // A face of another style does not stand in for the italic one.
  faces[3].fullName = "Times New Roman Italic Condensed";
  // The upper-case bold name is still in the list and passed just above, so the 0 comes from the
  // italic face alone.
  EXPECT_EQ(Check(faces), 0);
}

// The catalogue's own families are what is asked for: a Symbol face listed under another
// family is not found.
TEST_F(FontsTest, FacesAreLookedUpByFamily) {
  std::vector<FontFace> faces = AllFive();
  faces[4].family = "Symbols";
  EXPECT_EQ(Check(faces), 0);
}

}  // namespace

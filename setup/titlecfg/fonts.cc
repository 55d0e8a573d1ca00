#include "setup/titlecfg/fonts.h"
#include "setup/host/text.h"

#include <array>
#include <string>

#include "setup/host/win16/shell.h"
#include "setup/util/util.h"

namespace setup {
namespace {

// In slot order; a face fills the first slot whose name it has.
const std::array<const char*, 5> kRequiredFaces = {
    "Times New Roman",
    "Times New Roman Bold",
    "Times New Roman Bold Italic",
    "Times New Roman Italic",
    "Symbol",
};

}  // namespace

int CheckRequiredFonts(win::Window* window) {
  std::array<bool, kRequiredFaces.size()> present{};
  const auto note = [&present](const win::FontFace& face) {
    if ((face.fontType & win::TRUETYPE_FONTTYPE) != 0) {
      for (size_t slot = 0; slot < kRequiredFaces.size(); ++slot) {
        if (text::EqualNoCase(face.fullName, kRequiredFaces[slot])) {
          present[slot] = true;
          break;
        }
      }
    }
    return 1;  // go on with the next face
  };
  win::EnumFontFamilies(window, "Times New Roman", note);
  win::EnumFontFamilies(window, "Symbol", note);
  for (const bool found : present) {
    if (!found) return 0;
  }
  return 1;
}

}  // namespace setup

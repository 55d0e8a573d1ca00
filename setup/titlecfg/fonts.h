// The faces the titles are displayed with: TrueType Times New Roman in four styles and the
// TrueType Symbol font.
#pragma once

namespace win {
class Window;
}

namespace setup {

// 1 when all five faces are in the font catalogue as TrueType faces, else 0. Full face names
// compare without regard to case; faces of other types do not count.
int CheckRequiredFonts(win::Window* window);

}  // namespace setup

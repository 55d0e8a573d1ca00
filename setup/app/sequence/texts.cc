/*
 * Fills the patterns of the string table and adapts names for dialogs, with short forms of the
 * repaint and message box calls beside them.
 */
#include "setup/app/sequence/texts.h"

#include "setup/config/setup_config.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {

std::string FillText(const std::string& pattern, std::initializer_list<std::string> values) {
  std::string out;
  out.reserve(pattern.size());
  auto value = values.begin();
  size_t at = 0;
  while (value != values.end()) {
    const size_t mark = pattern.find('%', at);
    // A "%" at the very end of the pattern is no mark; it is copied with the rest.
    if (mark == std::string::npos || mark + 1 >= pattern.size()) break;
    const char kind = pattern[mark + 1];
    out.append(pattern, at, mark - at);
    if (kind == 's' || kind == 'c') {
      out += *value++;
    } else {
      // Another pair, such as "%d" or "%%", is copied whole and uses up no value.
      out.append(pattern, mark, 2);
    }
    at = mark + 2;
  }
  // Marks left over stay as written: "%s of %s" with the one value "A" gives "A of %s".
  return out.append(pattern, at, std::string::npos);
}

std::string DoubleAmpersands(const std::string& text) {
  return util::ReplaceAll(text, "&", "&&");
}

std::string SetupDialogCaption() {
  return FillText(res::LoadString(1), {GetSetupStrings().applicationName});
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && win::AnsiLower(a) == win::AnsiLower(b);
}

void RepaintNow(win::Window* window) {
  if (window == nullptr) return;
  window->Invalidate(true);
  window->UpdateWindow();
}

int ShowMessage(win::Window* owner, const std::string& text, unsigned style) {
  return win::MessageBox(owner, text, win::GetAppName(), style);
}

}  // namespace setup

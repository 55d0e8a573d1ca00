// Dialog templates and the string table of the setup program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace res {

enum class ControlKind {
  staticText,
  edit,
  pushButton,
  defPushButton,
  listBox,
  comboBox,
  groupBox,
  checkBox
};

// Control and dialog styles that the front-ends honour. A control is hidden when its style
// lacks WS_VISIBLE.
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t SS_LEFT = 0x0000, SS_CENTER = 0x0001, SS_RIGHT = 0x0002, SS_BLACKFRAME = 0x0007;
constexpr uint32_t SS_TYPEMASK = 0x000F;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080, ES_LOWERCASE = 0x0010;
constexpr uint32_t LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003, CBS_SORT = 0x0100;
constexpr uint32_t DS_MODALFRAME = 0x0080, WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000,
                   WS_POPUP = 0x80000000;

struct ControlTemplate {
  int id;  // -1 for static labels
  ControlKind kind;
  std::string text;
  int x, y, cx, cy;  // dialog units
  uint32_t style;
};

struct DialogTemplate {
  int id;
  std::string caption;
  int x, y, cx, cy;  // dialog units
  std::string fontName;
  int fontPointSize;
  uint32_t style;
  std::vector<ControlTemplate> controls;
};

// nullptr for an unknown id.
const DialogTemplate* FindDialog(int id);
// Every template, in id order.
const std::vector<DialogTemplate>& AllDialogs();

// String table entry (1 to 68); "" for an id with no text.
const std::string& LoadString(int id);

}  // namespace res

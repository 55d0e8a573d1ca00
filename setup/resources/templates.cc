// The dialog templates of the setup program. Positions and sizes are dialog units; a control
// without WS_VISIBLE exists but is hidden (the file dialogs keep the platform's controls that
// the program does not show, so that the platform's own handling still finds them).
#include <algorithm>
#include <vector>

#include "setup/resources/resources.h"

namespace res {
namespace {

using K = ControlKind;

// WS_VISIBLE is left out, unlike in kWaitWindow: in Windows the call that runs a modal dialog also
// shows it, while a modeless window needs the style or a separate show call.
constexpr uint32_t kModal = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_SYSMENU;
// The modeless wait windows: a frame and a caption, no system menu and no buttons.
constexpr uint32_t kWaitWindow = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME;

// For static texts, which take no input and so are no tab stops.
constexpr uint32_t kShown = WS_VISIBLE;
constexpr uint32_t kButton = WS_VISIBLE | WS_TABSTOP;
// ES_AUTOHSCROLL lets the text scroll sideways, so a path longer than the box can still be typed.
constexpr uint32_t kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// LBS_NOTIFY makes the list report selections and double-clicks to its dialog. LBS_SORT is absent,
// so rows keep the order in which they are added; a list that wants sorting adds it itself.
constexpr uint32_t kList = WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
// A drop-down list allows choosing but no typing. The height given for such a control includes its
// opened list, so it may reach past the dialog's lower edge: 1137 in dialog 104 starts at 128 and
// is 68 high, though the dialog is only 143 high.
constexpr uint32_t kCombo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// 101: the installation directory.
DialogTemplate InstallDirTemplate() {
  // The values are positional: id, caption, x, y, width, height, font, point size, style,
  // controls. Swapped integers would still compile. The order of the controls is also the tab
  // order, so the edit field comes before the buttons. Ids 1 and 2 are the standard OK and Cancel
  // ids, which Windows sends for Enter and Esc.
  return {101,
          "%s Setup",
          20,
          20,
          277,
          107,
          "MS Sans Serif",
          8,
          kModal,
          {
              {1000, K::staticText, "", 7, 9, 203, 73, kShown | SS_LEFT},
              {1001, K::edit, "", 7, 88, 203, 12, kEdit},
              {1, K::defPushButton, "OK", 221, 6, 50, 14, kButton},
              {2, K::pushButton, "Cancel", 221, 24, 50, 14, kButton},
              {1005, K::pushButton, "&Browse...", 221, 44, 50, 14, kButton},
          }};
}

// 102: the word processors found.
DialogTemplate WordProcessorListTemplate() {
  // The label must stay directly before the list box: its mnemonic, Alt+P, moves the focus to the
  // next control that can take it.
  return {102,
          "%s Setup",
          20,
          20,
          200,
          92,
          "MS Sans Serif",
          8,
          kModal,
          {
              {-1, K::staticText,
               "&Please choose the word processor that you would like to use as a default:", 7, 6,
               186, 18, kShown | SS_LEFT},
              {1011, K::listBox, "", 7, 27, 130, 60, kList},
              {1, K::defPushButton, "OK", 143, 27, 50, 14, kButton},
              {2, K::pushButton, "Cancel", 143, 45, 50, 14, kButton},
          }};
}

// 104: the directory browser. Only the directory part of the file dialog is visible; its
// own OK (1) stays reachable for the program, which presses it to move the dialog.
DialogTemplate BrowseDirectoriesTemplate() {
  // The visible OK is 1004 and is the default button, while the hidden button 1 is a plain one, so
  // Enter confirms the choice instead of pressing the dialog's own OK. Several hidden controls
  // share a place, for example 1090 and 1089 at 110, 84, so showing them would need new positions.
  return {104,
          "Browse Directories",
          20,
          20,
          167,
          143,
          "Helv",
          8,
          kModal,
          {
              {-1, K::staticText, "&Current Directory:", 7, 6, 100, 9, kShown | SS_LEFT},
              {1088, K::edit, "", 7, 17, 156, 12, kEdit},
              {-1, K::staticText, "&Directories:", 7, 34, 92, 9, kShown | SS_LEFT},
              {1121, K::listBox, "", 7, 45, 92, 70, kList},
              {1091, K::staticText, "Dri&ves:", 7, 118, 92, 9, kShown | SS_LEFT},
              {1137, K::comboBox, "", 7, 128, 92, 68, kCombo},
              {1004, K::defPushButton, "OK", 110, 45, 50, 14, kButton},
              {2, K::pushButton, "Cancel", 110, 63, 50, 14, kButton},
              // Present but hidden.
              {1090, K::staticText, "File &Name:", 110, 84, 50, 9, SS_LEFT},
              {1152, K::edit, "", 110, 94, 50, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
              {1120, K::listBox, "", 110, 108, 50, 20,
               WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY},
              {1089, K::staticText, "List Files of &Type:", 110, 84, 50, 9, SS_LEFT},
              {1136, K::comboBox, "", 110, 108, 50, 36, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
              {1, K::pushButton, "OK", 110, 6, 50, 14, WS_TABSTOP},
              {1038, K::pushButton, "&Help", 110, 24, 50, 14, WS_TABSTOP},
              {1006, K::pushButton, "&Help", 110, 24, 50, 14, WS_TABSTOP},
              {1040, K::checkBox, "&Read Only", 110, 128, 50, 12, WS_TABSTOP},
          }};
}

// 105: the program browser: file name, files, directories, file types and drives.
DialogTemplate BrowseProgramTemplate() {
  // Here button 1 itself is the visible default. 1088 is a static text, not an edit field as in
  // 104, so the directory can be read but not typed over. The file list 1120 adds LBS_SORT, while
  // the directory list 1121 keeps its order of insertion.
  return {105,
          "Browse",
          20,
          20,
          264,
          134,
          "Helv",
          8,
          kModal,
          {
              {1090, K::staticText, "File &Name:", 6, 6, 76, 9, kShown | SS_LEFT},
              {1152, K::edit, "", 6, 16, 90, 12, kEdit},
              {1120, K::listBox, "", 6, 32, 90, 68, kList | LBS_SORT},
              {-1, K::staticText, "&Directories:", 110, 6, 92, 9, kShown | SS_LEFT},
              {1088, K::staticText, "", 110, 18, 92, 9, kShown | SS_LEFT},
              {1121, K::listBox, "", 110, 32, 92, 68, kList},
              {1089, K::staticText, "List Files of &Type:", 6, 104, 90, 9, kShown | SS_LEFT},
              {1136, K::comboBox, "", 6, 114, 90, 36, kCombo},
              {1091, K::staticText, "Dri&ves:", 110, 104, 92, 9, kShown | SS_LEFT},
              {1137, K::comboBox, "", 110, 114, 92, 68, kCombo},
              {1, K::defPushButton, "OK", 208, 6, 50, 14, kButton},
              {2, K::pushButton, "Cancel", 208, 24, 50, 14, kButton},
              // Present but hidden.
              {1038, K::pushButton, "&Help", 208, 46, 50, 14, WS_TABSTOP},
              {1040, K::checkBox, "&Read Only", 208, 68, 50, 12, WS_TABSTOP},
          }};
}

// 106: shown while the Program Manager group is made.
DialogTemplate ProgramGroupWaitTemplate() {
  // The text never changes, so it needs no id of its own. It sits in the middle: 14 units above
  // and 14 below its 8 in a height of 36, and 4 on either side of its 269 in a width of 277.
  return {106,
          "%s Setup",
          20,
          20,
          277,
          36,
          "MS Sans Serif",
          8,
          kWaitWindow,
          {
              {-1, K::staticText,
               "Please wait while Setup creates the program group and icon in Program "
               "Manager...",
               4, 14, 269, 8, kShown | SS_CENTER},
          }};
}

// 107 and 110: the progress window with and without the file names. The hidden button 1010
// is the first tab stop and catches Esc and Alt+C.
DialogTemplate ProgressTemplate(int id, bool withNames) {
  // The hidden button goes in with the initial list because the controls added below come after
  // it, which keeps it first in the tab order.
  DialogTemplate dialog{id,
                        "% Setup",
                        20,
                        20,
                        277,
                        107,
                        "MS Sans Serif",
                        8,
                        kWaitWindow,
                        {{1010, K::pushButton, "", 270, 100, 6, 6, WS_TABSTOP}}};
  auto& c = dialog.controls;
  // Controls 1007 and 1008 exist only in this variant, so code that sets the file names must allow
  // for their absence in 110.
  if (withNames) {
    c.push_back({-1, K::staticText, "Please wait while Setup transfers files...", 18, 6, 241, 8,
                 kShown | SS_CENTER});
    c.push_back({-1, K::staticText, "Transferring from:", 4, 26, 100, 8, kShown | SS_RIGHT});
    // The labels end at 104 and the names start at 109, which leaves a gap of 5 units on both
    // rows.
    c.push_back({1007, K::staticText, "", 109, 26, 167, 8, kShown | SS_LEFT});
    c.push_back({-1, K::staticText, "to:", 4, 42, 100, 8, kShown | SS_RIGHT});
    c.push_back({1008, K::staticText, "", 109, 42, 167, 8, kShown | SS_LEFT});
    // An outline with nothing inside. Both variants give it the same x, width and height, so
    // drawing based on its size suits either; only y differs, 60 here and 42 below.
    c.push_back({1009, K::staticText, "", 21, 60, 235, 13, kShown | SS_BLACKFRAME});
    c.push_back({2, K::pushButton, "&Cancel", 113, 87, 50, 14, kButton});
  } else {
    c.push_back({-1, K::staticText, "Please wait while Setup transfers files...", 18, 16, 241, 8,
                 kShown | SS_CENTER});
    c.push_back({1009, K::staticText, "", 21, 42, 235, 13, kShown | SS_BLACKFRAME});
    // The button keeps the distance to the bar that it has in the other variant: 42 + 13 + 14 = 69
    // here, 60 + 13 + 14 = 87 there. The dialog's height of 107 is the same for both.
    c.push_back({2, K::pushButton, "&Cancel", 113, 69, 50, 14, kButton});
  }
  return dialog;
}

// 108: shown during the search for earlier versions.
DialogTemplate SearchTemplate() {
  // Ids are unique within one dialog only: 1010 is a visible text here but the hidden button in
  // 107 and 110. Control 1000 is 22 units high, room for two lines of 8.
  return {108,
          "%s Setup",
          20,
          20,
          277,
          51,
          "MS Sans Serif",
          8,
          kWaitWindow,
          {
              {1000, K::staticText, "", 4, 7, 270, 22, kShown | SS_LEFT},
              {-1, K::staticText, "Searching:", 4, 35, 62, 8, kShown | SS_RIGHT},
              {1010, K::staticText, "", 71, 35, 203, 8, kShown | SS_LEFT},
          }};
}

// 109: the word processor's path, when the search found none.
DialogTemplate WordProcessorPathTemplate() {
  // ES_LOWERCASE turns what is typed into lower case, so code that compares this path should not
  // depend on its case. The label's mnemonic stands after the blank line and leads to the edit
  // field that follows.
  return {109,
          "%s Setup",
          20,
          20,
          277,
          80,
          "MS Sans Serif",
          8,
          kModal,
          {
              {-1, K::staticText,
               "Setup has scanned your system and found no word processors.\n\n&Please enter the "
               "full path and file name of your default word processor (i.e.  "
               "c:\\winword\\winword.exe):",
               7, 9, 203, 48, kShown | SS_LEFT},
              {1002, K::edit, "", 7, 62, 203, 12, kEdit | ES_LOWERCASE},
              {1, K::defPushButton, "OK", 221, 6, 50, 14, kButton},
              {2, K::pushButton, "Cancel", 221, 24, 50, 14, kButton},
              {1005, K::pushButton, "&Browse...", 221, 44, 50, 14, kButton},
          }};
}

}  // namespace

const std::vector<DialogTemplate>& AllDialogs() {
  // Built on first use and not changed afterwards, so pointers into it stay valid until the
  // program ends. ProgressTemplate is called at two places because its ids, 107 and 110, lie on
  // either side of 108 and 109.
  static const std::vector<DialogTemplate> dialogs = {
      InstallDirTemplate(),    WordProcessorListTemplate(), BrowseDirectoriesTemplate(),
      BrowseProgramTemplate(), ProgramGroupWaitTemplate(),  ProgressTemplate(107, true),
      SearchTemplate(),        WordProcessorPathTemplate(), ProgressTemplate(110, false),
  };
  return dialogs;
}

const DialogTemplate* FindDialog(int id) {
  const auto& dialogs = AllDialogs();
  const auto found = std::find_if(dialogs.begin(), dialogs.end(),
                                  [id](const DialogTemplate& d) { return d.id == id; });
  // Turns the iterator into a pointer into the shared list, which the caller must not free. An
  // unused number such as 103 gives nullptr, so the result needs a check. Captions still hold
  // their placeholders; filling one takes a copy, as the template is const.
  return found == dialogs.end() ? nullptr : &*found;
}

}  // namespace res

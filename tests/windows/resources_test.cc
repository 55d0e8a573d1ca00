// The templates and the string table as the dialogs and messages rely on them.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "setup/resources/resources.h"

namespace {

using res::ControlKind;

// Finds the first control with this id, in template order, or null. An empty text matches any
// control with the id; a text is needed for labels, which share id -1, as in Control(dialog, -1,
// "to:"). The pointer leads into the dialog's own control list and is valid only as long as that
// list is.
const res::ControlTemplate* Control(const res::DialogTemplate& dialog, int id,
                                    const std::string& text = {}) {
  for (const auto& c : dialog.controls)
    if (c.id == id && (text.empty() || c.text == text)) return &c;
  return nullptr;
}

TEST(Resources, EveryDialogHasItsTemplate) {
  for (int id : {101, 102, 104, 105, 106, 107, 108, 109, 110}) {
    const res::DialogTemplate* dialog = res::FindDialog(id);
    // Stops the test here on a missing template, since the next lines read through the pointer.
    ASSERT_NE(dialog, nullptr) << id;
    EXPECT_EQ(dialog->id, id);
    EXPECT_FALSE(dialog->controls.empty()) << id;
  }
  // 103 is a gap inside the range and 111 lies just past its end. Both must give null, not a
  // neighbouring template.
  EXPECT_EQ(res::FindDialog(103), nullptr);
  EXPECT_EQ(res::FindDialog(111), nullptr);
}

TEST(Resources, ControlsWhereTheDialogsExpectThem) {
  struct Row {
    int dialog;
    int id;
    std::string text;  // to pick one of several labels (id -1)
    ControlKind kind;
    int x, y, cx, cy;
  };
  const Row rows[] = {
      {101, 1000, "", ControlKind::staticText, 7, 9, 203, 73},
      {101, 1001, "", ControlKind::edit, 7, 88, 203, 12},
      {101, 1, "OK", ControlKind::defPushButton, 221, 6, 50, 14},
      {101, 2, "Cancel", ControlKind::pushButton, 221, 24, 50, 14},
      {101, 1005, "&Browse...", ControlKind::pushButton, 221, 44, 50, 14},
      {104, 1088, "", ControlKind::edit, 7, 17, 156, 12},
      {107, 1010, "", ControlKind::pushButton, 270, 100, 6, 6},
      {107, -1, "Please wait while Setup transfers files...", ControlKind::staticText, 18, 6, 241,
       8},
      {107, -1, "Transferring from:", ControlKind::staticText, 4, 26, 100, 8},
      {107, 1007, "", ControlKind::staticText, 109, 26, 167, 8},
      {107, -1, "to:", ControlKind::staticText, 4, 42, 100, 8},
      {107, 1008, "", ControlKind::staticText, 109, 42, 167, 8},
      {107, 1009, "", ControlKind::staticText, 21, 60, 235, 13},
      {107, 2, "&Cancel", ControlKind::pushButton, 113, 87, 50, 14},
      {110, 1010, "", ControlKind::pushButton, 270, 100, 6, 6},
      {110, -1, "Please wait while Setup transfers files...", ControlKind::staticText, 18, 16, 241,
       8},
      {110, 1009, "", ControlKind::staticText, 21, 42, 235, 13},
      {110, 2, "&Cancel", ControlKind::pushButton, 113, 69, 50, 14},
      {108, 1000, "", ControlKind::staticText, 4, 7, 270, 22},
      {108, -1, "Searching:", ControlKind::staticText, 4, 35, 62, 8},
      {108, 1010, "", ControlKind::staticText, 71, 35, 203, 8},
  };
  for (const Row& row : rows) {
    // Names the row in a failure message, for example "107/-1 to:", because the checks below are
    // the same lines for every row.
    SCOPED_TRACE(std::to_string(row.dialog) + "/" + std::to_string(row.id) + " " + row.text);
    const res::ControlTemplate* c = Control(*res::FindDialog(row.dialog), row.id, row.text);
    ASSERT_NE(c, nullptr);
    // Not redundant with the lookup: for a row with an empty text, Control accepts whatever text
    // the control has, so this is the line that proves the text is empty.
    EXPECT_EQ(c->text, row.text);
    EXPECT_EQ(c->kind, row.kind);
    // Compares position and size as one value, so a failure shows all four numbers together. Both
    // arrays need the same element type to be compared, which ties the template's fields to int.
    EXPECT_EQ((std::array{c->x, c->y, c->cx, c->cy}), (std::array{row.x, row.y, row.cx, row.cy}));
  }
}

TEST(Resources, DialogFramesAndCaptions) {
  struct Row {
    int id;
    const char* caption;
    int cx, cy;
    const char* font;
  };
  // Captions are compared as the template stores them, with %s still in place. The point size is 8
  // for every row and so is checked below without a column of its own.
  for (const Row& row : {Row{101, "%s Setup", 277, 107, "MS Sans Serif"},
                         Row{104, "Browse Directories", 167, 143, "Helv"},
                         Row{107, "% Setup", 277, 107, "MS Sans Serif"},
                         Row{110, "% Setup", 277, 107, "MS Sans Serif"},
                         Row{108, "%s Setup", 277, 51, "MS Sans Serif"}}) {
    const res::DialogTemplate& d = *res::FindDialog(row.id);
    EXPECT_EQ(d.caption, row.caption) << row.id;
    EXPECT_EQ(d.cx, row.cx) << row.id;
    EXPECT_EQ(d.cy, row.cy) << row.id;
    EXPECT_EQ(d.fontName, row.font) << row.id;
    EXPECT_EQ(d.fontPointSize, 8) << row.id;
  }
  // The wait windows have no system menu; the progress windows are shown on creation.
  for (int id : {106, 107, 108, 110})
    EXPECT_EQ(res::FindDialog(id)->style & res::WS_SYSMENU, 0u) << id;
  for (int id : {107, 110}) EXPECT_NE(res::FindDialog(id)->style & res::WS_VISIBLE, 0u) << id;
  // The key catcher is the first tab stop and is hidden.
  for (int id : {107, 110}) {
    // The tab order of a dialog follows the order of controls in its template, so the front
    // control is the one to check. Putting another control before it would break this.
    const auto& first = res::FindDialog(id)->controls.front();
    // Control numbers have a meaning only within their dialog: 1010 is a push button in 107 and
    // 110, but a static text in 108.
    EXPECT_EQ(first.id, 1010);
    EXPECT_NE(first.style & res::WS_TABSTOP, 0u);
    EXPECT_EQ(first.style & res::WS_VISIBLE, 0u);
  }
}

TEST(Resources, FileDialogsShowOnlyTheirParts) {
  // Collects the ids whose WS_VISIBLE bit matches the wanted state. Labels with id -1 are left
  // out, as a set would merge them into one entry; for the same reason a repeated id would not
  // show up here.
  auto visibleIds = [](int dialog, bool visible) {
    std::set<int> ids;
    for (const auto& c : res::FindDialog(dialog)->controls)
      if (c.id != -1 && ((c.style & res::WS_VISIBLE) != 0) == visible) ids.insert(c.id);
    return ids;
  };
  EXPECT_EQ(visibleIds(104, true), (std::set<int>{1088, 1121, 1091, 1137, 1004, 2}));
  EXPECT_EQ(visibleIds(104, false),
            (std::set<int>{1152, 1120, 1136, 1, 1006, 1038, 1040, 1089, 1090}));
  // The two sets above hold 6 visible and 9 hidden ids, which makes 15, and the labels looked up
  // below are the other two. The total of 17 catches what the sets cannot, such as a second
  // control with an id already used.
  EXPECT_EQ(res::FindDialog(104)->controls.size(), 2 + 15u);  // two unnumbered labels
  // In this dialog 1004 is the default button, while the control numbered 1 is among the hidden
  // ones.
  EXPECT_EQ(Control(*res::FindDialog(104), 1004)->kind, ControlKind::defPushButton);
  EXPECT_EQ(Control(*res::FindDialog(104), 1091)->text, "Dri&ves:");
  EXPECT_NE(Control(*res::FindDialog(104), -1, "&Current Directory:"), nullptr);
  EXPECT_NE(Control(*res::FindDialog(104), -1, "&Directories:"), nullptr);

  // For 105 the hidden ids are compared as a full set, but the visible ones only for presence, so
  // a further visible control would pass.
  EXPECT_EQ(visibleIds(105, false), (std::set<int>{1038, 1040}));
  for (int id : {1152, 1120, 1121, 1136, 1137, 1, 2}) EXPECT_TRUE(visibleIds(105, true).count(id));
  EXPECT_EQ(res::FindDialog(105)->caption, "Browse");
}

TEST(Resources, WordProcessorAndGroupDialogs) {
  const res::DialogTemplate& list = *res::FindDialog(102);
  // The lookup is itself the check of the wording: Control compares the whole text, so one changed
  // character gives null.
  EXPECT_NE(Control(list, -1,
                    "&Please choose the word processor that you would like to use as a default:"),
            nullptr);
  // Without LBS_SORT the list box keeps entries in the order they are added. With it they would be
  // put in alphabetical order, and an index would no longer follow the order of adding.
  EXPECT_EQ(Control(list, 1011)->style & res::LBS_SORT, 0u);
  EXPECT_EQ(Control(list, 1)->kind, ControlKind::defPushButton);

  const res::DialogTemplate& path = *res::FindDialog(109);
  EXPECT_NE(Control(path, -1,
                    "Setup has scanned your system and found no word processors.\n\n&Please "
                    "enter the full path and file name of your default word processor (i.e.  "
                    "c:\\winword\\winword.exe):"),
            nullptr);
  // ES_LOWERCASE makes the edit control turn what is typed into lower case.
  EXPECT_NE(Control(path, 1002)->style & res::ES_LOWERCASE, 0u);
  EXPECT_EQ(Control(path, 1005)->text, "&Browse...");

  EXPECT_NE(Control(*res::FindDialog(106), -1,
                    "Please wait while Setup creates the program group and icon in Program "
                    "Manager..."),
            nullptr);
}

TEST(Resources, StringTableTexts) {
  // These 16 texts are compared in full. The other nine numbers in the table are checked further
  // down only for having some text.
  const std::pair<int, const char*> rows[] = {
      {1, "%s Setup"},
      {11, "Setup has been terminated.\n\n%s was not fully installed."},
      {12,
       "%s has been successfully installed.  To run, choose the \"%s\" icon from the \"%s\" "
       "group in Program Manager.\n\nWould you like to run %s now?"},
      {14, "Microsoft Word for Windows"},
      {16, "Lotus Ami Pro for Windows"},
      {22,
       "The specified installation directory \"%s\" already exists.  Do you want to install %s "
       "to this directory possibly overwriting some files?"},
      {31, "The specified default word processor path \"%s\" is not a valid path.  %s"},
      {32, "%s requires a default word processor to function properly.  Do you want to continue?"},
      {44, "Please insert disk #%d into drive %c."},
      {45, "Please wait while Setup searches for an existing version of %s..."},
      {52, "Unable to determine the setup directory."},
      {61, "Unable to create the Read Me Item in Program Manager6."},
      {63, "Unable to read \"setup.ini\"."},
      {64,
       "There is not enough disk space available to install %s.  %s of disk space is available "
       "on drive %c, %s of disk space is needed."},
      {67, "Unequal number of files and targets in the [FILES] section of SETUP.INI."},
      {68, "File decompression failed."},
  };
  // Placeholders and double spaces count as part of the text. Number 64, for example, has %s, %s,
  // %c, %s in that order, and swapping two of them fails here even if the sentence still reads
  // well.
  for (const auto& [id, text] : rows) EXPECT_EQ(res::LoadString(id), text) << id;

  // An empty result is taken to mean that the number has no string. The scan covers 0 to 100, so a
  // string added or removed in that range must also be changed in the set below, while one above
  // 100 goes unnoticed.
  std::set<int> present;
  for (int id = 0; id <= 100; ++id)
    if (!res::LoadString(id).empty()) present.insert(id);
  EXPECT_EQ(present, (std::set<int>{1,  10, 11, 12, 13, 14, 15, 16, 21, 22, 23, 31, 32,
                                    33, 44, 45, 51, 52, 60, 61, 62, 63, 64, 67, 68}));
}

}  // namespace

/*
 * Turns what dialogs, message boxes, disk requests and sounds show into plain text lines. The
 * public methods format their arguments, send texts that may hold line breaks through TextField,
 * and end in Line, which picks the sink or the platform's transcript. The writer keeps no state
 * besides the sink: callers pass the serial number that ties a closing or answering line to its
 * showing, and the order of calls is theirs. Control values are read from the peer during the
 * call, so DialogClosed needs the dialog's children still in place.
 */
#include "setup/windows/headless/transcript_writer.h"

#include "setup/host/log.h"
#include "setup/windows/headless/answers.h"

namespace win::headless {
namespace {

const char* KindName(res::ControlKind kind) {
  switch (kind) {
    case res::ControlKind::staticText:
      return "static";
    case res::ControlKind::edit:
      return "edit";
    case res::ControlKind::pushButton:
      return "button";
    case res::ControlKind::defPushButton:
      return "defbutton";
    case res::ControlKind::listBox:
      return "listbox";
    case res::ControlKind::comboBox:
      return "combobox";
    case res::ControlKind::groupBox:
      return "groupbox";
    case res::ControlKind::checkBox:
      return "checkbox";
  }
  return "control";
}

const char* IconName(UINT style) {
  // The style also carries the button type, so the icon bits are compared alone: MB_YESNO |
  // MB_ICONQUESTION is 0x24, which masks to 0x20 and gives "question".
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      return "stop";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONEXCLAMATION:
      return "warning";
    case MB_ICONASTERISK:
      return "information";
    default:
      return "none";
  }
}

std::string SoundName(UINT sound) {
  // This test must come first: masked with MB_ICONMASK, 0xFFFFFFFF would become 0xF0 and come out
  // as "none".
  if (sound == 0xFFFFFFFFu) return "simple";
  if ((sound & MB_ICONMASK) == 0) return "default";
  return IconName(sound);
}

std::string OwnerName(Window* owner) {
  if (!owner || !owner->Peer()) return "none";
  // The owner may lie inside another window, so the top-level peer is the one named. An owner
  // without a peer counts as none.
  WindowPeer* top = owner->Peer()->TopLevel();
  if (top->kind == PeerKind::frame) return "frame";
  return "dialog:" + std::to_string(top->id);
}

bool HoldsValue(const WindowPeer& control) {
  return control.IsEdit() || control.IsList() || control.control == res::ControlKind::checkBox;
}

}  // namespace

std::vector<int> MessageBoxButtons(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    // MB_OK and types not listed above end here, so the list is never empty.
    default:
      return {IDOK};
  }
}

void TranscriptWriter::Line(std::string_view line) const {
  if (sink_)
    sink_(line);
  else
    platform::TranscriptLine(line);
}

// With the head "caption", the text "a\nb" gives "caption-lines: 2" and then "a" and "b" as bare
// lines; the count tells a reader where the text stops. A break at the end counts as an empty last
// line, so "a\n" also gives 2.
void TranscriptWriter::TextField(std::string head, std::string_view text) const {
  if (text.find('\n') == std::string_view::npos) {
    Line(head + ": " + std::string(text));
    return;
  }
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  Line(head + "-lines: " + std::to_string(lines.size()));
  for (std::string_view line : lines) Line(line);
}

void TranscriptWriter::DialogShown(const WindowPeer& dialog, int serial) const {
  const Rect& r = dialog.rect;
  Line("dialog " + std::to_string(serial) + " id=" + std::to_string(dialog.id) +
       (dialog.modal ? " modal" : " modeless") + " at=" + std::to_string(r.left) + "," +
       std::to_string(r.top) + " size=" + std::to_string(r.right - r.left) + "x" +
       std::to_string(r.bottom - r.top));
  TextField("caption", dialog.text);
  for (const auto& child : dialog.children) {
    if (!child->visible) continue;
    const std::string head =
        "control " + std::to_string(child->id) + " " + KindName(child->control);
    if (child->IsList()) {
      Line(head + " items=" + std::to_string(child->items.size()) +
           " selected=" + std::to_string(child->selection));
      // Items are numbered from 0 and written one by one, since an item with line breaks takes
      // several lines of its own.
      for (size_t i = 0; i < child->items.size(); ++i)
        TextField("item " + std::to_string(i), child->items[i]);
    } else if (child->control == res::ControlKind::checkBox) {
      TextField(head + " checked=" + (child->checked ? "1" : "0") + " text", child->text);
    } else {
      TextField(head + " text", child->text);
    }
  }
}

void TranscriptWriter::DialogClosed(const WindowPeer& dialog, int serial) const {
  const std::string s = std::to_string(serial);
  // Only a modal dialog has a result to record; a modeless one is written as "destroy" instead of
  // "close".
  if (dialog.modal)
    Line("close " + s + " id=" + std::to_string(dialog.id) +
         " result=" + std::to_string(dialog.result));
  else
    Line("destroy " + s + " id=" + std::to_string(dialog.id));
  for (const auto& child : dialog.children) {
    if (!child->visible || !HoldsValue(*child)) continue;
    const std::string head =
        "value " + s + " " + std::to_string(child->id) + " " + KindName(child->control);
    if (child->IsList()) {
      // A selection outside the items, such as -1, is written as it stands, with an empty text in
      // place of an item.
      const bool hasLine =
          child->selection >= 0 && child->selection < static_cast<int>(child->items.size());
      TextField(head + " selected=" + std::to_string(child->selection) + " text",
                hasLine ? child->items[static_cast<size_t>(child->selection)] : "");
    } else if (child->control == res::ControlKind::checkBox) {
      Line(head + " checked=" + (child->checked ? "1" : "0"));
    } else {
      TextField(head + " text", child->text);
    }
  }
}

void TranscriptWriter::ModelessText(const WindowPeer& peer, int serial) const {
  const std::string s = std::to_string(serial);
  // A changed caption is written whether or not the window is visible, but a hidden control writes
  // nothing, in line with DialogShown.
  if (peer.kind != PeerKind::control)
    TextField("caption " + s, peer.text);
  else if (peer.visible)
    TextField("text " + s + " " + std::to_string(peer.id), peer.text);
}

void TranscriptWriter::MessageBoxShown(int serial, Window* owner, std::string_view text,
                                       std::string_view caption, UINT style) const {
  std::string buttonList;
  // The comma goes in front of each word but the first, so a single button stands alone.
  for (int b : MessageBoxButtons(style))
    buttonList += (buttonList.empty() ? "" : ",") + AnswerWord(b);
  Line("messagebox " + std::to_string(serial) + " buttons=" + buttonList +
       " icon=" + IconName(style) + " owner=" + OwnerName(owner));
  TextField("caption", caption);
  TextField("text", text);
}

void TranscriptWriter::MessageBoxAnswered(int serial, int answer, std::string_view by) const {
  Line("answer " + std::to_string(serial) + " " + AnswerWord(answer) + " " + std::string(by));
}

void TranscriptWriter::DiskInserted(const DiskRequest& disk, bool inserted) const {
  Line(std::string("disk ") + AnsiUpperChar(disk.drive) +
       (inserted ? " inserted: " : " missing: ") + disk.marker);
}

void TranscriptWriter::Beep(UINT sound) const {
  Line("beep " + SoundName(sound));
}

}  // namespace win::headless

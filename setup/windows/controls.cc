// The controls' normal handling and normal look: what a button, an edit, a list or a static
// control does and draws when the program leaves a message to DefWindowProc.
#include <algorithm>
#include <cstring>

#include "setup/windows/framework_internal.h"

namespace win {
namespace detail {

// ---- Normal handling of the controls ----

LRESULT ButtonDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam) {
  // The space bar takes the same two paths as the mouse button: key down presses, key up releases.
  // Each path runs only part of a click, and BN_CLICKED goes out on release.
  const bool keyPress = message == WM_KEYDOWN && wParam == VK_SPACE;
  const bool keyRelease = message == WM_KEYUP && wParam == VK_SPACE;
  if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || keyPress) && peer.enabled) {
    // The handle is kept because `peer` may dangle once the focus handlers have run. From here on
    // only the pointer found again through FindPeer is used, and null means the window is gone.
    const uint32_t handle = peer.handle;
    SetFocusPeer(&peer);  // runs focus handlers, which may take the window away
    WindowPeer* self = FindPeer(handle);
    if (!self) return 0;
    self->pushed = true;
    self->tracking = true;
    Changed(*self, Change::pushed);
    DrawNow(*self);
    return 0;
  }
  // A release counts only if the press began on this control, which `tracking` records. It is
  // cleared first, so a second release does nothing.
  if ((message == WM_LBUTTONUP || keyRelease) && peer.tracking) {
    peer.tracking = false;
    const bool wasPushed = peer.pushed;
    peer.pushed = false;
    Changed(peer, Change::pushed);
    DrawNow(peer);
    // A mouse release outside the button draws it up again but sends no click. A key release
    // carries no position in lParam, so it skips the Inside test.
    if (wasPushed && (keyRelease || Inside(peer, lParam))) {
      if (peer.control == res::ControlKind::checkBox) {
        // Toggled before the parent is told, so a BN_CLICKED handler already reads the new state.
        peer.checked = !peer.checked;
        Changed(peer, Change::checked);
      }
      NotifyParent(peer, BN_CLICKED);  // may destroy the dialog: peer is not touched after
    }
  }
  return 0;
}

// `selStart` is the fixed end of the selection and `selEnd` the caret, so either may be the
// larger. With "abcdef", selStart 4 and selEnd 1, inserting "X" replaces three characters from
// offset 1, giving "aXef" with both ends at 2. Both offsets must lie within the text, or
// std::string::replace throws; EditDefault clamps them beforehand.
void ReplaceSelection(WindowPeer& peer, std::string_view insert) {
  const size_t from = std::min(peer.selStart, peer.selEnd);
  const size_t to = std::max(peer.selStart, peer.selEnd);
  peer.text.replace(from, to - from, insert);
  peer.selStart = peer.selEnd = from + insert.size();
}

LRESULT EditDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM) {
  peer.selStart = std::min(peer.selStart, peer.text.size());
  peer.selEnd = std::min(peer.selEnd, peer.text.size());
  const bool hasSelection = peer.selStart != peer.selEnd;
  switch (message) {
    case WM_LBUTTONDOWN:
      SetFocusPeer(&peer);
      return 0;  // the peer is not touched after the focus handlers ran
    case WM_CHAR: {
      const char c = static_cast<char>(wParam & 0xFF);
      if (c == '\b') {
        if (!hasSelection && peer.selEnd == 0) return 0;
        // With no selection, the character before the caret is selected and then replaced by
        // nothing: a caret at 3 gives the range 2 to 3 and ends at 2.
        if (!hasSelection) peer.selStart = peer.selEnd - 1;
        ReplaceSelection(peer, "");
      } else if (static_cast<unsigned char>(c) < 0x20) {
        // Control characters such as Enter and Tab are dropped. The unsigned cast matters: as a
        // signed char, a letter from 0x80 up would be negative and be dropped too.
        return 0;
      } else {
        const size_t selected =
            std::max(peer.selStart, peer.selEnd) - std::min(peer.selStart, peer.selEnd);
        // Selected characters are about to go, so they don't count against the limit. With limit 8
        // and 8 characters of text, a selection of 2 gives 8 - 2 + 1 = 7 and the key is taken;
        // without a selection it gives 9 and is refused.
        if (peer.text.size() - selected + 1 > peer.limit) return 0;
        const char typed = (peer.style & res::ES_LOWERCASE) ? AnsiLowerChar(c) : c;
        ReplaceSelection(peer, std::string_view(&typed, 1));
      }
      Changed(peer, Change::text);
      InvalidatePeer(peer, true);
      // Sent last, so the parent's handler finds the new text in place and nothing here touches
      // the peer after it.
      NotifyParent(peer, EN_CHANGE);
      return 0;
    }
    case WM_KEYDOWN: {
      size_t caret = peer.selEnd;
      switch (wParam) {
        case VK_LEFT:
          caret = caret > 0 ? caret - 1 : 0;
          break;
        case VK_RIGHT:
          caret = std::min(caret + 1, peer.text.size());
          break;
        case VK_HOME:
          caret = 0;
          break;
        case VK_END:
          caret = peer.text.size();
          break;
        case VK_DELETE:
          if (!hasSelection && peer.selEnd >= peer.text.size()) return 0;
          // Delete mirrors Backspace: the empty selection is stretched one character forward. The
          // test above has made sure that there is one.
          if (!hasSelection) peer.selEnd = peer.selStart + 1;
          ReplaceSelection(peer, "");
          Changed(peer, Change::text);
          InvalidatePeer(peer, true);
          NotifyParent(peer, EN_CHANGE);
          return 0;
        default:
          return 0;
      }
      // With Shift the caret drags the selection along; without, the selection goes.
      peer.selEnd = caret;
      if (!S().shiftDown) peer.selStart = caret;
      Changed(peer, Change::selection);
      return 0;
    }
    default:
      return 0;
  }
}

// An invalid line, such as a click below the last item, leaves the selection alone and notifies
// nobody. A valid one is reported even if it was already selected. Combo boxes always notify, list
// boxes only with LBS_NOTIFY. The notification comes last because its handler may destroy the
// control.
void PickLine(WindowPeer& peer, int line, UINT notification) {
  if (line < 0 || line >= static_cast<int>(peer.items.size())) return;
  peer.selection = line;
  Changed(peer, Change::selection);
  InvalidatePeer(peer, true);
  const bool notifies =
      peer.control == res::ControlKind::comboBox || (peer.style & res::LBS_NOTIFY);
  if (notifies) NotifyParent(peer, notification);
}

LRESULT ListDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam) {
  const int count = static_cast<int>(peer.items.size());
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const uint32_t handle = peer.handle;
      SetFocusPeer(&peer);
      WindowPeer* self = FindPeer(handle);
      // A click on a combo box only takes the focus; its line changes through WM_PICKLINE or the
      // keys.
      if (!self || self->control == res::ControlKind::comboBox) return 0;
      const int y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
      const int line = y / kLineHeight;
      PickLine(*self, line, LBN_SELCHANGE);
      // The LBN_SELCHANGE handler may have closed the window or moved the selection, so the peer
      // is looked up again and the line compared before the double click is reported.
      if (message == WM_LBUTTONDBLCLK && (self = FindPeer(handle)) && self->selection == line &&
          (self->style & res::LBS_NOTIFY))
        NotifyParent(*self, LBN_DBLCLK);
      return 0;
    }
    case WM_PICKLINE:
      PickLine(peer, static_cast<int>(wParam), LBN_SELCHANGE);
      return 0;
    case WM_KEYDOWN: {
      if (count == 0) return 0;
      int line = peer.selection;
      switch (wParam) {
        case VK_UP:
          // With no selection (-1) both arrows land on the first item: Up gives max(0, -2) = 0,
          // Down gives min(count - 1, 0) = 0.
          line = std::max(0, line - 1);
          break;
        case VK_DOWN:
          line = std::min(count - 1, line + 1);
          break;
        case VK_HOME:
          line = 0;
          break;
        case VK_END:
          line = count - 1;
          break;
        default:
          return 0;
      }
      // Unlike a click, a key that leaves the line where it is, such as Up on the first item,
      // sends no notification.
      if (line != peer.selection) PickLine(peer, line, LBN_SELCHANGE);
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT ControlDefault(WindowPeer& peer, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (peer.control) {
    case res::ControlKind::pushButton:
    case res::ControlKind::defPushButton:
    case res::ControlKind::checkBox:
      return ButtonDefault(peer, message, wParam, lParam);
    case res::ControlKind::edit:
      return EditDefault(peer, message, wParam, lParam);
    case res::ControlKind::listBox:
    case res::ControlKind::comboBox:
      return ListDefault(peer, message, wParam, lParam);
    case res::ControlKind::staticText:
    case res::ControlKind::groupBox:
      return 0;
  }
  return 0;
}

// ---- The controls' normal look ----

Rgb EraseColour(const WindowPeer& peer) {
  if (peer.kind == PeerKind::frame) return kWhite;
  if (peer.kind == PeerKind::control && (peer.IsEdit() || peer.IsList())) return kWhite;
  return DialogBackground();
}

void FrameRect(PaintContext& paint, const Rect& r, Rgb colour) {
  paint.MoveTo(r.left, r.top);
  // `right` and `bottom` lie just outside the rectangle, hence the - 1: a 10 by 10 box at the
  // origin has its far corner at (9, 9).
  paint.LineTo(r.right - 1, r.top, colour);
  paint.LineTo(r.right - 1, r.bottom - 1, colour);
  paint.LineTo(r.left, r.bottom - 1, colour);
  paint.LineTo(r.left, r.top, colour);
}

// Lines of text at the top of `area`, aligned as the static's style says.
void DrawTextLines(PaintContext& paint, const Rect& area, std::string_view text, uint32_t align,
                   Rgb background, Rgb foreground) {
  int y = area.top;
  size_t start = 0;
  while (start <= text.size() && y < area.bottom) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Displayed(text.substr(start, end - start));
    const Size extent = paint.GetTextExtent(line);
    int x = area.left;
    if (align == res::SS_CENTER) x = area.left + (area.right - area.left - extent.cx) / 2;
    if (align == res::SS_RIGHT) x = area.right - extent.cx;
    if (!line.empty())
      paint.TextOutOpaqueClipped(x, y, Rect{area.left, y, area.right, y + extent.cy}, line,
                                 background, foreground);
    y += extent.cy;
    start = end + 1;
  }
}

void DefaultPaint(WindowPeer& peer, PaintContext& paint) {
  if (peer.kind != PeerKind::control) return;
  // Painting uses the control's own coordinates, with the origin at its top left corner, so only
  // the size is taken from `rect`.
  const Rect r{0, 0, peer.rect.right - peer.rect.left, peer.rect.bottom - peer.rect.top};
  const Rgb face = DialogBackground();
  switch (peer.control) {
    case res::ControlKind::staticText: {
      const uint32_t type = peer.style & res::SS_TYPEMASK;
      if (type == res::SS_BLACKFRAME) {
        FrameRect(paint, r, kBlack);
      } else {
        DrawTextLines(paint, r, peer.text, type, face, DialogText());
      }
      break;
    }
    case res::ControlKind::groupBox:
      // The frame starts 6 pixels down so that its top edge runs behind the caption. The caption
      // must be drawn afterwards: its opaque background breaks the line.
      FrameRect(paint, Rect{r.left, r.top + 6, r.right, r.bottom}, kShadow);
      DrawTextLines(paint, Rect{r.left + 8, r.top, r.right, r.bottom}, peer.text, res::SS_LEFT,
                    face, DialogText());
      break;
    case res::ControlKind::pushButton:
    case res::ControlKind::defPushButton: {
      paint.FillRect(r, peer.pushed ? kShadow : face);
      FrameRect(paint, r, kBlack);
      if (peer.control == res::ControlKind::defPushButton)
        FrameRect(paint, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kBlack);
      const Size extent = paint.GetTextExtent(Displayed(peer.text));
      // A pushed button's label moves one pixel right and down. The clip rectangle below is inset
      // by 2 to keep the label's background off both borders.
      const int x = (r.right - extent.cx) / 2 + (peer.pushed ? 1 : 0);
      const int y = (r.bottom - extent.cy) / 2 + (peer.pushed ? 1 : 0);
      if (!peer.text.empty())
        paint.TextOutOpaqueClipped(x, y, Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2},
                                   Displayed(peer.text), peer.pushed ? kShadow : face,
                                   peer.enabled ? DialogText() : kShadow);
      // Records which state is now on screen, as opposed to `pushed`, the current state.
      peer.shownPushed = peer.pushed;
      break;
    }
    case res::ControlKind::checkBox: {
      // The box is 10 pixels square and centred vertically: in a control 20 high it spans 5 to 15.
      const Rect box{0, (r.bottom - 10) / 2, 10, (r.bottom - 10) / 2 + 10};
      paint.FillRect(box, kWhite);
      FrameRect(paint, box, kBlack);
      if (peer.checked)
        paint.FillRect(Rect{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2}, kBlack);
      DrawTextLines(paint, Rect{14, 0, r.right, r.bottom}, peer.text, res::SS_LEFT, face,
                    DialogText());
      peer.shownPushed = peer.pushed;
      break;
    }
    case res::ControlKind::edit:
      FrameRect(paint, r, kBlack);
      DrawTextLines(paint, Rect{2, 1, r.right - 2, r.bottom - 1}, peer.text, res::SS_LEFT, kWhite,
                    kBlack);
      break;
    case res::ControlKind::listBox: {
      FrameRect(paint, r, kBlack);
      for (size_t i = 0; i < peer.items.size(); ++i) {
        // Rows start inside the one-pixel border and always from item 0. A row that begins above
        // the lower border but passes it is cut off there.
        const int top = 1 + static_cast<int>(i) * kLineHeight;
        if (top >= r.bottom - 1) break;
        const bool selected = static_cast<int>(i) == peer.selection;
        const Rect line{1, top, r.right - 1, std::min(top + kLineHeight, r.bottom - 1)};
        paint.TextOutOpaqueClipped(3, top, line, peer.items[i], selected ? kHighlight : kWhite,
                                   selected ? kWhite : kBlack);
      }
      break;
    }
    case res::ControlKind::comboBox: {
      // Only the closed field is drawn, one line plus its border, however tall the control's
      // rectangle is. A selection outside the items leaves it blank.
      const Rect closed{0, 0, r.right, std::min(r.bottom, kLineHeight + 2)};
      FrameRect(paint, closed, kBlack);
      if (peer.selection >= 0 && peer.selection < static_cast<int>(peer.items.size()))
        paint.TextOutOpaqueClipped(3, 1, Rect{1, 1, closed.right - 1, closed.bottom - 1},
                                   peer.items[static_cast<size_t>(peer.selection)], kWhite, kBlack);
      break;
    }
  }
}

}  // namespace detail
}  // namespace win

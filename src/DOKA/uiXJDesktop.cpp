/*
 * Decides which input stays with the interface and which goes on to the game, through the shared
 * flag PassInputOn: 1 hands an event on, 0 keeps it. HandleMessage sends the wheel to RouteWheel,
 * claims key messages while a window other than the desktop has the focus, and gives clipboard
 * combinations to DoClipboard; the rest goes to CDesktop. OnMouse sets the flag again when mouse
 * input lands on the desktop itself.
 */
#include "DOKA/uiXJDesktop.h"

#include <memory>
#include <new>
#include <string>

#include "DOKA/uiTextW.h"
#include "KOB/crClipboard.h"
#include "KOB/crUTF8.h"

namespace DOKA {

namespace {
constexpr u32 kVkInsert = 0x2D, kVkDelete = 0x2E;
constexpr u32 kVkA = 'A', kVkC = 'C', kVkV = 'V', kVkX = 'X';
}  // namespace

// The modifier word is compared as a whole, so Ctrl+Shift+V matches neither test and gives
// kClipNone.
XJDesktop::ClipboardKey XJDesktop::GetClipboardKey(u32 virtualKey, u32 modifiers) {
  if (modifiers == kModCtrl) {
    switch (virtualKey) {
      case kVkInsert:
      case kVkC: return kClipCopy;
      case kVkA: return kClipSelectAll;
      case kVkV: return kClipPaste;
      case kVkX: return kClipCut;
      default: return kClipNone;
    }
  }
  if (modifiers == kModShift) {
    if (virtualKey == kVkInsert) return kClipPaste;
    if (virtualKey == kVkDelete) return kClipCut;
  }
  return kClipNone;
}

void XJDesktop::OnMouse(u32 code, Point) {
  // Only mouse input: the enter, leave and capture-lost notes a hover change sends the desktop
  // come in the middle of delivering an event to another window, whose answer they must not undo.
  if ((code & ~0xFFu) != 0x100) return;
  if (code == kMsgLeftDown || code == kMsgLeftDoubleClick)
    SetCapture(this);
  else if (code == kMsgLeftUp && GetCapture() == this)
    SetCapture(nullptr);
  PassInputOn = 1;
}

MessageResult XJDesktop::RouteWheel(CMessage* message) {
  PassInputOn = 1;
  const Point p = UnpackPoint(message->param1);
  CWindow* deepest = nullptr;
  for (CWindow* w = ChildFromPoint(p); w; w = w->ChildFromPoint(p)) deepest = w;
  // Climbs from the deepest window until one clears PassInputOn. The desktop itself is left out,
  // since a wheel message sent to it would come straight back here. With no child under the point
  // the flag stays 1.
  for (CWindow* w = deepest; w && w != this && PassInputOn == 1; w = w->GetParent())
    SendMessage(w, message->code, message->param1, message->param2, 0);
  return 0;
}

MessageResult XJDesktop::DoClipboard(ClipboardKey key) {
  CUITextW* text = DOKA::QueryClass<CUITextW>(GetFocus());
  if (!text) return 1;
  switch (key) {
    case kClipCopy:
    case kClipCut: {
      // Every LF of the selection is written as CR LF: room for the text, one more unit per LF
      // and the terminator.
      const char16_t* all = text->GetTextW();
      s32 lineFeeds = 0;
      for (s32 i = 0; i < text->GetLength(); ++i) lineFeeds += all[i] == u'\n';
      // Counted over the whole text, an upper bound for any selection: "a", LF, "b" gives 3 + 1 +
      // 1 = 5 units.
      const s32 size = text->GetLength() + lineFeeds + 1;
      std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[std::size_t(size)]);
      if (!wide) return 1;
      if (key == kClipCopy ? text->GetSelectedText(wide.get(), size) : text->Cut(wide.get(), size)) return 1;
      std::size_t units = 0;
      while (wide[units]) ++units;
      // A UTF-16 unit takes at most 3 bytes in UTF-8, so 4 per unit and a terminator are enough.
      const std::size_t bytes = 4 * units + 1;
      std::unique_ptr<char[]> utf8(new (std::nothrow) char[bytes]);
      if (!utf8) return 1;
      try {
        KOB::UTF8::FromUTF16(wide.get(), utf8.get(), utf8.get() + bytes);
      } catch (const KOB::Exception&) {
        return 1;
      }
      KOB::Clipboard::SetText(utf8.get());
      return 1;
    }
    case kClipPaste: {
      const char* clip = KOB::Clipboard::GetText();
      if (!clip) return 0;
      const std::size_t units = KOB::UTF8::Length(clip) + 1;
      std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[units]);
      if (!wide) return 1;
      try {
        KOB::UTF8::ToUTF16(clip, wide.get(), wide.get() + units);
      } catch (const KOB::Exception&) {
        return 1;
      }
      text->InsertText(wide.get());
      return 1;
    }
    case kClipSelectAll:
      text->SelectAll();
      return 1;
    case kClipNone:
      break;
  }
  return 1;
}

MessageResult XJDesktop::HandleMessage(CMessage* message) {
  const u32 code = message->code;
  if ((code & ~0xFFu) == kMsgWheel) return RouteWheel(message);
  if (code >= kMsgKeyDown && code <= kMsgChar) {
    CWindow* focus = GetFocus();
    if (focus && focus != this) {
      // The key is claimed before it is handled, so the game does not get it even if the focused
      // window ignores it.
      PassInputOn = 0;
      if (code == kMsgKeyDown && message->sourceKind == kSourceOSWindow) {
        // The virtual key sits in the upper 16 bits of param1 and the modifiers in param2, as
        // XJOSWindow::OnKey packs them. A match returns without the base class, even when the
        // focused control is not a CUITextW.
        const ClipboardKey key = GetClipboardKey(u32(message->param1) >> 16, u32(message->param2));
        if (key != kClipNone) return DoClipboard(key);
      }
    }
  }
  return CDesktop::HandleMessage(message);
}

}  // namespace DOKA

// The desktop of the interface shown over the game: input the interface does not use goes on to
// the game, the wheel goes to the window under the pointer and bubbles to its ancestors, and the
// clipboard keys work on the focused wide-text control.
#pragma once
#include "DOKA/uiDesktop.h"

namespace DOKA {

class XJDesktop : public CDesktop {
  DOKA_CLASS(XJDesktop, CDesktop)
 public:
  // Clipboard actions of a key down.
  enum ClipboardKey { kClipNone, kClipCopy, kClipCut, kClipPaste, kClipSelectAll };

  explicit XJDesktop(COSWindow* osWindow) : CDesktop(osWindow) {}

  // Keys that reach the bare desktop are ignored.
  void OnKey(u32 code, u32 virtualKey, u32 character) override {}
  // Mouse input on the bare desktop goes on to the game; a left press captures the mouse for the
  // desktop (so a drag begun there stays the game's) until the left release.
  void OnMouse(u32 code, Point p) override;
  MessageResult HandleMessage(CMessage* message) override;

  // The action of a key with these modifier bits: Ctrl (exactly) with Insert or C copies, with X
  // cuts, with V pastes, with A selects all; Shift (exactly) with Insert pastes, with Delete cuts.
  static ClipboardKey GetClipboardKey(u32 virtualKey, u32 modifiers);

 private:
  MessageResult RouteWheel(CMessage* message);
  MessageResult DoClipboard(ClipboardKey key);
};

}  // namespace DOKA

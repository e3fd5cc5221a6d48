// The game's tooltip window: at most one, built for a text beside an anchor, sized to its text
// (narrower when the text fits in two thirds of the layout's width, never wider than 400 pixels
// plus the layout's margins), kept on the screen, and shown by a message it posts to itself
// unless the mouse has left the anchor by then. It never takes the mouse.
#pragma once
#include <string>

#include "DOKA/uiSDialog.h"
#include "KOB/crGeometry.h"

namespace DOKA {

class CRolloverTextDlg : public CUIKOBDialog {
  DOKA_CLASS(CRolloverTextDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/RollOverTextDlg.ini";
  // Placement flags; 0 is right of the anchor when the window fits there, else left of it.
  static constexpr u8 kAbove = 1, kBelow = 2, kLeft = 4, kRight = 8;

  // Shows the text beside the anchor (box: half-open, empty for a point anchor) for the owner,
  // replacing the current window unless it shows this very request. An empty text only closes
  // the current window. The window is made on the game's main layer window; nothing is shown
  // without one.
  static void Show(const char* text, const KOB::Point& point, const KOB::Box& box, u8 placement,
                   bool immediate, void* owner);
  // Deletes the current window and forgets its owner.
  static void Hide();
  // The owner of the current window, or null.
  static void* GetOwner();
  // The current window, or null.
  static CRolloverTextDlg* Get();
  // Whether a request repeats what the current window was built for; false without one.
  static bool IsSame(const char* text, const KOB::Point& point, const KOB::Box& box);

  // Forgets itself as the current window when something else deletes it (its parent going).
  ~CRolloverTextDlg() override;

  bool HitTest(Point) override { return false; }
  // Every message counts as handled; the show message makes the window visible while the mouse
  // is still over the anchor (a point anchor always shows).
  MessageResult HandleMessage(CMessage* message) override;
  static constexpr u32 kMsgShow = 0x1F326767;
  static constexpr u32 kShowDelay = 500;
  static constexpr s32 kMaxTextWidth = 400;
  static constexpr s32 kTextId = 0x1002;

  // The window's place: w x h beside the anchor A by the flags, then moved into the bounds.
  static Rect PlaceRect(const Rect32& anchor, s32 w, s32 h, u8 placement, const Rect& bounds);
  // Whether the layout loaded.
  bool IsReady() const { return m_Ready; }
  const std::string& GetText() const { return m_Text; }
  // The anchor with inclusive edges, and the point of the request.
  const Rect32& GetAnchorBox() const { return m_Box; }
  Point GetAnchorPoint() const { return m_Point; }
  u8 GetPlacement() const { return m_Placement; }

 private:
  CRolloverTextDlg(CWindow* parent, const char* text, const KOB::Point& point,
                   const KOB::Box& box, u8 placement, u32 delay);

  bool m_Ready = false;
  Rect32 m_Box;
  Point m_Point;
  u8 m_Placement = 0;
  std::string m_Text;
};

}  // namespace DOKA

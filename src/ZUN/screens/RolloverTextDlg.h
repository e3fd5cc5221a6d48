// The game's tooltip window: at most one, built for a text beside an anchor, never taking the
// mouse. Its layout is blank until the rich text of the window exists, so the window stays
// invisible; the module state (which request it shows, for which owner) is kept.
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
  // Whether the layout loaded.
  bool IsReady() const { return m_Ready; }
  const std::string& GetText() const { return m_Text; }
  // The anchor with inclusive edges, and the point of the request.
  const Rect32& GetAnchorBox() const { return m_Box; }
  Point GetAnchorPoint() const { return m_Point; }
  u8 GetPlacement() const { return m_Placement; }

 private:
  CRolloverTextDlg(CWindow* parent, const char* text, const KOB::Point& point,
                   const KOB::Box& box, u8 placement);

  bool m_Ready = false;
  Rect32 m_Box;
  Point m_Point;
  u8 m_Placement = 0;
  std::string m_Text;
};

}  // namespace DOKA

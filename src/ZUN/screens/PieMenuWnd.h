// The pie menu's window on the interface desktop: it exists while the menu is open, draws the
// executor's icons in their frames, follows the mouse over items and sub-items with rollover
// texts and hands clicks back to the executor by position.
#pragma once
#include "DOKA/uiWindow.h"
#include <string>
#include <vector>

#include "KOB/crTypes.h"

namespace TAZ {
class IMenuExec;
}
namespace ZUN {
class CPieMenuConfig;
}

namespace DOKA {

class CBitmap;

class CPieMenuWnd : public CWindow {
  DOKA_CLASS(CPieMenuWnd, CWindow)
 public:
  static constexpr u32 kMsgTick = 0x16EDF6B2;
  static constexpr u32 kTickDelay = 500;

  // On the parent (the interface desktop), visible; exec and config are borrowed.
  CPieMenuWnd(CWindow* parent, TAZ::IMenuExec* exec, const ZUN::CPieMenuConfig* config);
  ~CPieMenuWnd() override;

  // Whether the box (x0, y0, x1, y1) holds the point: a circle around the box's centre whose
  // radius is half the width plus 3.
  static bool InHitCircle(s32 x0, s32 y0, s32 x1, s32 y1, s32 px, s32 py);
  // The menu centre moved inside the desktop of width x height by the margins; true when moved.
  static bool ClampCentre(s32& x, s32& y, s32 width, s32 height, s32 left, s32 top, s32 right,
                          s32 bottom);

  void OnPaint(CDC* dc, const Rect& clip) override;
  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;

  // Centres the menu on (x, y), kept inside the desktop.
  void MoveTo(s32 x, s32 y);
  void UpdateHover(bool readCursor);
  void OnClick();

  bool IsOverCentre() const;
  bool IsOverItem(s32 p) const;
  bool IsOverSubItem(s32 p, s32 q) const;
  s32 ItemUnderCursor() const;
  s32 SubItemUnderCursor(s32 p) const;

  s32 GetCentreX() const { return m_CentreX; }
  s32 GetCentreY() const { return m_CentreY; }
  void SetCursor(s32 x, s32 y) { m_CursorX = x, m_CursorY = y; }
  s32 GetHoveredItem() const { return m_Hovered; }
  s32 GetHoveredSubItem() const { return m_HoveredSub; }
  s32 GetExpandedItem() const { return m_Expanded; }
  s32 GetMarginLeft() const { return m_MarginLeft; }
  s32 GetMarginTop() const { return m_MarginTop; }
  s32 GetMarginRight() const { return m_MarginRight; }
  s32 GetMarginBottom() const { return m_MarginBottom; }

  // What the menu shows now, each the larger of its frame and the circle a click finds it in:
  // the centre, every item with an icon and the sub-items of the expanded item.
  std::vector<Rect32> ShownBoxes() const;

 private:
  struct Frame {
    CBitmap* image = nullptr;
    s32 w = 0, h = 0;    // the image's size, 0 without one
    s32 hw = 0, hh = 0;  // half sizes
  };
  static void LoadFrame(Frame& frame, const std::string& name);
  void DrawCentre(CDC* dc);
  void DrawItem(CDC* dc, s32 p);
  void DrawSubItems(CDC* dc);
  void ShowText(const char* text, s32 x, s32 y);
  void HideText();
  // The item's rollover point.
  void ShowItemText(const char* text, s32 p);
  // Moves this window's rollover text off everything the menu shows and keeps it on the screen:
  // beside the item p and its sub-items, away from the centre (p = -1: under the centre), or
  // failing that beside the whole menu.
  void PlaceText(s32 p);
  Rect32 CentreBox() const;
  Rect32 ItemBox(s32 p) const;
  Rect32 SubItemBox(s32 p, s32 q) const;

  TAZ::IMenuExec* m_Exec;
  const ZUN::CPieMenuConfig* m_Config;
  s32 m_CentreX = 0, m_CentreY = 0;
  s32 m_CursorX = 0, m_CursorY = 0;
  Frame m_Hint, m_Small, m_Large;
  s32 m_MarginLeft = 0, m_MarginTop = 0, m_MarginRight = 0, m_MarginBottom = 0;
  s32 m_Hovered = -1, m_HoveredSub = -1, m_Expanded = -1;
};

}  // namespace DOKA

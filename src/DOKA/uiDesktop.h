// The desktop: the root window of one OS window. It routes the OS window's input to the hover,
// capture, focus and modal windows, collects dirty rectangles and repaints them in z-order into
// the OS window's back buffer, and tells the OS window which part of its surface is covered.
#pragma once
#include "DOKA/uiWindow.h"

namespace DOKA {

// 1 while the input event being delivered was not consumed by the interface and goes on to the
// main window's later listeners (the game's tools and cameras); windows that use an event clear it.
extern u32 PassInputOn;

class COSWindow;
class CTerminal;

class CDesktop : public CWindow {
  DOKA_CLASS(CDesktop, CWindow)
 public:
  static constexpr s16 kDirtyCapacity = 50;
  // Bits of the desktop's own style: a left or right press was delivered since the hover window
  // last changed (double clicks without one count as presses).
  static constexpr u32 kLeftPressed = 0x1000;
  static constexpr u32 kRightPressed = 0x2000;

  // With an OS window the desktop takes its surface size and becomes its message target.
  explicit CDesktop(COSWindow* osWindow);
  ~CDesktop() override;

  void OnPaint(CDC* dc, const Rect& clip) override;
  CWindow* GetCursorAt(Point p, s32& cursorId) override;
  MessageResult HandleMessage(CMessage* message) override;

  virtual void SetModal(CWindow* window);
  virtual CWindow* GetCapture();
  virtual void SetCapture(CWindow* window);
  virtual void UpdateHover(bool force);
  virtual CWindow* GetFocus();
  virtual void SetFocus(CWindow* window);
  virtual void AddDirtyRect(const Rect& rect, CWindow* window, bool ownArea);
  virtual void UpdateDirtyRegion(bool force);
  virtual void Redraw();
  virtual void PaintRect(CDC* dc, const Rect& rect, CWindow* root);
  virtual void PaintWindows(CDC* dc, const Rect& rect, CWindow* start);
  virtual void MarkColorUpdate();
  virtual void OnWindowDestroyed(CWindow* window);

  void RaiseHoverFlag() { m_HoverFlag = true; }
  void RaiseRegionFlag() { m_RegionFlag = true; }
  // The OS window reports that the pointer left (or re-entered) its surface.
  void SetMouseInside(bool inside);

  COSWindow* GetOSWindow() const { return m_OSWindow; }
  CTerminal* GetTerminal() const { return m_Terminal; }
  CWindow* GetModal() const { return m_Modal; }
  CWindow* GetHover() const { return m_Hover; }
  CWindow* GetPrevFocus() const { return m_PrevFocus; }
  const Rect* GetDirtyRects() const { return m_Dirty; }
  s16 GetDirtyCount() const { return m_DirtyCount; }
  s32 GetFrameCounter() const { return m_FrameCounter; }
  s32 GetRegionCounter() const { return m_RegionCounter; }
  bool GetHoverFlag() const { return m_HoverFlag; }
  bool GetRegionFlag() const { return m_RegionFlag; }
  Point GetMousePoint() const { return m_MousePoint; }
  bool IsMouseInside() const { return m_MouseInside; }
  Point GetScrollOffset() const { return m_Scroll; }
  u32 GetBackgroundColor() const { return m_Background; }
  // The cursor id the last hover update settled on: the one of the window under the pointer, or
  // the drag's while a drag runs.
  s32 GetHoverCursor() const { return m_HoverCursor; }

 private:
  // The dirty rectangle cut by the opaque windows painted after window (see AddDirtyRect).
  void TrimDirtyRect(Rect& rect, CWindow* window, bool ownArea);
  void TrimBySubtree(Rect& rect, CWindow* w, CWindow* given, const Rect& clip);
  void AddOpaqueRegions(CWindow* window, const Rect& clip, Rect* region, s16& count,
                        Result& result);
  CWindow* HoverCandidate(s32& cursor);
  bool FocusAllowed() const;
  void ClearPressBits() { m_Style &= ~(kLeftPressed | kRightPressed); }

  COSWindow* m_OSWindow = nullptr;
  CTerminal* m_Terminal = nullptr;
  Rect m_Dirty[kDirtyCapacity];
  s16 m_DirtyCount = 0;
  Rect m_Painting[kDirtyCapacity];
  s16 m_PaintingCount = 0;
  s32 m_FrameCounter = -1;
  CWindow* m_Hover = nullptr;
  CWindow* m_Capture = nullptr;
  CWindow* m_Focus = nullptr;
  CWindow* m_PrevFocus = nullptr;
  CWindow* m_Modal = nullptr;
  s32 m_RegionCounter = -1;
  bool m_HoverFlag = true;
  bool m_RegionFlag = true;
  u32 m_Background = 0;
  Point m_MousePoint{-1, -1};
  bool m_MouseInside = false;
  Point m_Scroll{0, 0};
  bool m_InUpdateHover = false;
  s32 m_HoverCursor = 0;
};

}  // namespace DOKA

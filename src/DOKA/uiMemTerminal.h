// A terminal and OS window in memory, for tests and tools: the clock is set by code, input events
// are fed by code and delivered at the next poll, the desktop paints into a back buffer and
// presenting copies into a second bitmap that stands for the screen.
#pragma once
#include "DOKA/uiTerminal.h"

namespace DOKA {

class CMemOSWindow;

class CMemTerminal : public CTerminal {
  DOKA_CLASS(CMemTerminal, CObject)
 public:
  // One display mode (1) of the given size and pixel format.
  CMemTerminal(CMessageHeap* queue, s32 width, s32 height, s16 format);
  ~CMemTerminal() override;

  // A new OS window of the display's size with a back buffer and a screen of the display's
  // format; null when memory or the format fails.
  COSWindow* CreateOSWindow() override;
  // The newest OS window.
  COSWindow* GetOSWindow(s32) override { return GetFirstOSWindow(); }
  COSWindow* GetOSWindowAtCursor(Point& out) override;
  void SetCaptureOSWindow(COSWindow* window) override { m_Capture = window; }
  s32 GetDefaultCursor() override { return m_DefaultCursor; }
  void SetModalOSWindow(COSWindow* window) override { m_Modal = window; }
  bool IsKeyDown(s32 virtualKey) override;
  COSWindow* GetFocusOSWindow() override { return m_Focus; }
  void SetFocusOSWindow(COSWindow* window) override { m_Focus = window; }
  s32 GetCurrentDisplayMode() override { return 1; }
  s32 SetDisplayMode(s32 mode) override { return mode == 1 ? 1 : 0; }
  s32 NextDisplayMode(s32 mode) override { return mode == 0 ? 1 : 0; }
  bool GetDisplayModeInfo(s32 mode, s32& width, s32& height, s16& format) override;
  u32 GetTime() override { return m_Time; }

  void SetTime(u32 ms) { m_Time = ms; }
  void AdvanceTime(u32 ms) { m_Time += ms; }
  void SetDefaultCursor(s32 id) { m_DefaultCursor = id; }
  COSWindow* GetCaptureOSWindow() const { return m_Capture; }
  COSWindow* GetModalOSWindow() const { return m_Modal; }

 private:
  friend class CMemOSWindow;
  void ForgetOSWindow(COSWindow* window);

  s32 m_Width, m_Height;
  s16 m_Format;
  u32 m_Time = 0;
  s32 m_DefaultCursor = 0;
  COSWindow* m_Capture = nullptr;
  COSWindow* m_Modal = nullptr;
  COSWindow* m_Focus = nullptr;
  COSWindow* m_CursorWindow = nullptr;
  Point m_Cursor{-1, -1};
  u32 m_KeysDown[8] = {};
};

class CMemOSWindow : public COSWindow {
  DOKA_CLASS(CMemOSWindow, COSWindow)
 public:
  static constexpr int kFeedCapacity = 256;

  // Surface and outer rectangle (0, 0, width - 1, height - 1); no bitmaps yet.
  CMemOSWindow(CMemTerminal* terminal, s32 width, s32 height);
  ~CMemOSWindow() override;

  // Delivers the fed events in order, then the tick.
  void Poll() override;
  // Without back buffer: a context on the screen bitmap.
  CDC* GetDC(bool withBackBuffer) override;
  // A new surface size also re-creates the screen bitmap (before the desktop hears of it).
  Result SetRect(const Rect& rect, s32 which) override;

  // The bitmap presenting copies into, re-created at the surface size; null format 0 drops it.
  Result SetScreenFormat(s16 format);
  CBitmap* GetScreen() const { return m_Screen; }

  // The input feed, delivered at the next Poll; false when the feed is full. Points are client
  // coordinates.
  bool FeedMouse(u32 code, s16 x, s16 y, s32 wheelNotches = 0);
  bool FeedKey(u32 code, u32 virtualKey, u32 character, u32 modifiers = 0);
  // The pointer left the surface.
  bool FeedMouseLeave();
  int GetFeedCount() const { return m_FeedCount; }

 private:
  struct Event {
    u32 code;
    MessageParam param1, param2;
    bool leave;
  };
  bool Feed(const Event& e);
  Result CreateScreen(s16 format, s32 width, s32 height);

  CBitmap* m_Screen = nullptr;
  Event m_Feed[kFeedCapacity];
  int m_FeedCount = 0;
};

}  // namespace DOKA

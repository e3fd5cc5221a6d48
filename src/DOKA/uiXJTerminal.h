// The interface shown through the renderer: XJTerminal stands for the renderer's main window
// (clock, display modes, cursor, quit), XJOSWindow is its one screen-sized surface and an input
// listener of the main window, and CXJDC writes bitmaps into the screen-sized UI texture that the
// frame draws over the scene. Presenting copies the desktop's dirty rectangles from the 32-bit
// back buffer into that texture.
#pragma once
#include "DOKA/uiDC.h"
#include "DOKA/uiTerminal.h"
#include "KOB/crTerminal.h"

namespace XJ {
class RenderDevice;
}

namespace DOKA {

class XJOSWindow;

class XJTerminal : public CTerminal {
  DOKA_CLASS(XJTerminal, CObject)
 public:
  // Neither the queue nor the render device is owned; the device may be null (no texture).
  XJTerminal(CMessageHeap* queue, XJ::RenderDevice* device);
  ~XJTerminal() override;

  void Quit() override;
  // Its one OS window; null when it exists already or cannot be made.
  COSWindow* CreateOSWindow() override;
  COSWindow* GetOSWindow(s32) override;
  COSWindow* GetFocusOSWindow() override;
  // The cursor in client coordinates and the OS window.
  COSWindow* GetOSWindowAtCursor(Point& out) override;
  void ShowCursor() override;
  void HideCursor() override;
  bool IsKeyDown(s32 virtualKey) override;
  s32 GetCurrentDisplayMode() override;
  s32 SetDisplayMode(s32 mode) override;
  s32 NextDisplayMode(s32 mode) override;
  // Bits per pixel become the format: 8 -> 1, 16 -> 3, 24 and 32 -> 4, others 0.
  bool GetDisplayModeInfo(s32 mode, s32& width, s32& height, s16& format) override;
  // The system's millisecond tick, or the clock set with SetClock.
  u32 GetTime() override;
  // A clock of the caller's in place of the system's tick (tests); null restores the tick.
  static void SetClock(u32 (*clock)());

  XJ::RenderDevice* GetDevice() const { return m_Device; }
  XJOSWindow* GetXJOSWindow() const { return m_OSWindow; }
  // The UI texture's device id (0: none) and size.
  int GetTexture() const { return m_Texture; }
  s32 GetTextureWidth() const { return m_TextureWidth; }
  s32 GetTextureHeight() const { return m_TextureHeight; }

  // Makes the UI texture anew, fully transparent; false (and none) without a graphics device or
  // with a size that is not positive.
  bool CreateTexture(s32 width, s32 height);
  void ReleaseTexture();
  // Draws the UI texture over the bound target at its own size from the top-left corner,
  // blending by its alpha; the device's states, transforms and texture are left as they were.
  void DrawTexture();

 private:
  friend class XJOSWindow;

  XJ::RenderDevice* m_Device;
  XJOSWindow* m_OSWindow = nullptr;
  int m_Texture = 0;
  s32 m_TextureWidth = 0, m_TextureHeight = 0;
};

class XJOSWindow : public COSWindow, public KOB::Terminal::Target {
  DOKA_CLASS(XJOSWindow, COSWindow)
 public:
  // Takes the screen size and makes the UI texture at that size. The caller registers it as a
  // listener of the main window (KOB::Terminal::AddTarget); it leaves the list when deleted.
  explicit XJOSWindow(XJTerminal* terminal);
  // Releases the UI texture and the back buffer (announced as 0xA00).
  ~XJOSWindow() override;

  // Sends the tick to the desktop.
  void Poll() override;
  // The back buffer's context; without a back buffer a CXJDC on the UI texture; else null.
  CDC* GetDC(bool withBackBuffer) override;

  // The main window's events as interface messages, delivered at once; each returns
  // PassInputOn (1: the event goes on to the main window's later listeners).
  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;
  // A new window size: while the renderer changes its video mode only the rectangles follow;
  // otherwise the UI texture is made anew at the new size as well.
  int OnNotify(int code) override;

  // The modifier bits of the key messages from the main window's key states.
  static u32 ReadModifiers();

 private:
  static void ScreenSize(s32& width, s32& height);
  XJTerminal* Terminal() const { return static_cast<XJTerminal*>(m_Terminal); }
};

// A context that writes into the UI texture. Of the drawing operations only the bitmap copy
// does anything: it copies 32-bit bitmaps with alpha and ignores every other format.
class CXJDC : public CDC {
  DOKA_CLASS(CXJDC, CDC)
 public:
  // Clip and bounds: the surface rectangle cut to the texture.
  CXJDC(XJTerminal* terminal, const Rect& surface);

  void Blit(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy, u32 key,
            const u8* translation) override;

 private:
  XJTerminal* m_Terminal;
};

}  // namespace DOKA

// The platform side of the interface: CTerminal stands for the display and input (message queue,
// clock, display modes, the list of OS windows) and COSWindow for one surface a desktop lives on
// (rectangles, back buffer, covered region), turning platform input into messages to its desktop.
#pragma once
#include "DOKA/uiMessage.h"
#include "DOKA/uiObject.h"
#include "DOKA/uiRect.h"

namespace DOKA {

class CBitmap;
class CDC;
class COSWindow;
class CPalette;
class CUIDialog;
class CWindow;

class CTerminal : public CObject {
 public:
  // The queue is not owned.
  explicit CTerminal(CMessageHeap* queue);
  // Deletes every OS window and makes the queue forget the terminal.
  ~CTerminal() override;
  CTerminal(const CTerminal&) = delete;
  CTerminal& operator=(const CTerminal&) = delete;

  // Polls every OS window, newest first, then delivers up to 100 due messages. Returns 1.
  virtual s32 ProcessMessages();
  // A message from the terminal to its target; with out the message is only written there and
  // the time is returned, else the delivery result.
  virtual MessageResult SendMessage(u32 code, MessageParam param1, MessageParam param2,
                                    CMessage* out);
  virtual void Quit() {}
  virtual COSWindow* CreateOSWindow() { return nullptr; }
  // Unlinks and deletes the OS window; false when it is not in the list.
  virtual bool DestroyOSWindow(COSWindow* window);
  virtual COSWindow* GetOSWindow(s32) { return nullptr; }
  virtual COSWindow* GetOSWindowAtCursor(Point& /*out*/) { return nullptr; }
  virtual void ShowCursor() {}
  virtual void HideCursor() {}
  virtual void SetCaptureOSWindow(COSWindow*) {}
  virtual s32 GetDefaultCursor() { return 0; }
  virtual void SetModalOSWindow(COSWindow*) {}
  virtual bool IsKeyDown(s32) { return false; }
  virtual COSWindow* GetFocusOSWindow() { return nullptr; }
  virtual void SetFocusOSWindow(COSWindow*) {}
  // Display modes are numbered from 1; 0 is none.
  virtual s32 GetCurrentDisplayMode() { return 0; }
  virtual s32 SetDisplayMode(s32) { return 0; }
  virtual s32 NextDisplayMode(s32) { return 0; }
  virtual bool GetDisplayModeInfo(s32 /*mode*/, s32& /*width*/, s32& /*height*/,
                                  s16& /*format*/) {
    return false;
  }
  // The interface clock in milliseconds.
  virtual u32 GetTime() { return 0; }

  CMessageHeap* GetQueue() const { return m_Queue; }
  COSWindow* GetFirstOSWindow() const { return m_FirstOSWindow; }
  COSWindow* GetActiveOSWindow() const { return m_ActiveOSWindow; }
  void SetActiveOSWindow(COSWindow* window) { m_ActiveOSWindow = window; }
  void SetMessageTarget(void* target, s16 kind) {
    m_Target = target;
    m_TargetKind = kind;
  }

 protected:
  // Deletes every OS window of the list, newest first (destructors of deriving terminals call it
  // while their own state still exists).
  void DestroyOSWindows();

 private:
  friend class COSWindow;

  CMessageHeap* m_Queue;
  COSWindow* m_FirstOSWindow = nullptr;
  void* m_Target = nullptr;
  s16 m_TargetKind = kTargetNone;
  COSWindow* m_ActiveOSWindow = nullptr;
};

// The first mode at least width x height in the format, replaced by a later one no larger in
// either dimension; 0xFFFF when none fits.
s32 FindDisplayMode(CTerminal* terminal, s32 width, s32 height, s16 format);

// Asked by a modal dialog run for the frame part under a point.
using OSWindowHitTest = s32 (*)(CUIDialog* dialog, Point p);

class COSWindow : public CObject {
  DOKA_CLASS(COSWindow, CObject)
 public:
  static constexpr s16 kCoveredCapacity = 128;

  // Links itself at the head of the terminal's list.
  explicit COSWindow(CTerminal* terminal);
  // Destroyed through the terminal's DestroyOSWindow, which unlinks it first. Tells the desktop
  // (0xB00), then frees the back buffer and the covered region.
  ~COSWindow() override;
  COSWindow(const COSWindow&) = delete;
  COSWindow& operator=(const COSWindow&) = delete;

  // Once per ProcessMessages pass before the queue is served.
  virtual void Poll() = 0;
  // A message from the OS window to its desktop; with out only written there (the time is
  // returned), else delivered at once and the delivery result returned.
  virtual MessageResult SendInput(u32 code, MessageParam param1, MessageParam param2,
                                  CMessage* out);
  // format -1: the display's. 0 deletes the back buffer.
  virtual Result SetDepth(s16 format);
  virtual s32 Run() { return 0; }
  virtual void ReleaseBackBuffer();
  virtual Point ScreenToClient(Point p) const;
  virtual Point ClientToScreen(Point p) const;
  virtual s32 GetTitle(char* /*buffer*/, s32 /*length*/) { return 0; }
  virtual s32 SetTitle(const char* /*text*/) { return 0; }
  // own: (0, 0, width - 1, height - 1) of the surface; otherwise the outer rectangle.
  virtual void GetRect(Rect& out, bool own) const;
  // which 0: the outer rectangle; 1: the surface.
  virtual Result SetRect(const Rect& rect, s32 which);
  // With back buffer: a new memory context on it (owned by the caller); without: the screen's
  // context, none on the abstract OS window.
  virtual CDC* GetDC(bool withBackBuffer);
  // Deletes dc; copies the rectangles from the back buffer to the screen, outside the covered
  // region.
  virtual void Present(CDC* dc, const Rect* rects, s16 count);
  virtual Result SetOpaqueRegion(const Rect* rects, s16 count);
  virtual Result SetPaletteEntries(const CPalette* palette, u32 first, u32 firstSource,
                                   u32 count);
  virtual Result SetPalette(const CPalette* palette);
  // Whether the cursor is over this OS window; p gets its position in client coordinates.
  virtual bool IsCursorOver(Point& p);
  virtual s32 GetDefaultCursor() { return 0; }
  virtual s32 Query(u32 /*id*/, u32* /*out*/) { return 0; }

  CTerminal* GetTerminal() const { return m_Terminal; }
  COSWindow* GetNext() const { return m_Next; }
  CBitmap* GetBackBuffer() const { return m_BackBuffer; }
  CWindow* GetTarget() const { return m_Target; }
  s16 GetTargetKind() const { return m_TargetKind; }
  void SetTarget(CWindow* target, s16 kind) {
    m_Target = target;
    m_TargetKind = kind;
  }
  void SetHitTestHook(OSWindowHitTest hook) { m_HitTest = hook; }
  OSWindowHitTest GetHitTestHook() const { return m_HitTest; }
  void SetModalDialog(CUIDialog* dialog) { m_ModalDialog = dialog; }
  CUIDialog* GetModalDialog() const { return m_ModalDialog; }
  Point GetMinSize() const { return m_MinSize; }
  Point GetMaxSize() const { return m_MaxSize; }
  void SetSizeLimits(Point minSize, Point maxSize) {
    m_MinSize = minSize;
    m_MaxSize = maxSize;
  }
  u32 GetCreationTime() const { return m_CreationTime; }
  u32 GetPresentingTime() const { return m_PresentingTime; }
  // The covered region: count 0 is no region (Present copies every rectangle whole); one empty
  // rectangle covers nothing (Present copies nothing).
  const Rect* GetCoveredRegion() const { return m_Covered; }
  s16 GetCoveredCount() const { return m_CoveredCount; }

 protected:
  CTerminal* m_Terminal;
  COSWindow* m_Next = nullptr;
  Rect m_Surface{0, 0, -1, -1};
  Rect m_Outer{0, 0, -1, -1};
  CBitmap* m_BackBuffer = nullptr;
  CWindow* m_Target = nullptr;
  s16 m_TargetKind = kTargetNone;
  OSWindowHitTest m_HitTest = nullptr;
  Point m_MinSize{0, 0};
  Point m_MaxSize{32000, 32000};
  u32 m_CreationTime = 0;
  u32 m_PresentingTime = 0;
  u32 m_DCTime = 0;
  CUIDialog* m_ModalDialog = nullptr;
  Rect m_Covered[kCoveredCapacity];
  s16 m_CoveredCount = 0;

 private:
  friend class CTerminal;
};

}  // namespace DOKA

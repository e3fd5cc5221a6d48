/*
 * Simulates a display, its windows and its input entirely in memory. Events fed to a window wait
 * in a fixed array until Poll, which first updates the cursor and key state kept in the terminal
 * and then passes each event on through SendInput. The terminal holds plain pointers to windows,
 * and a window's destructor clears those that name it. The screen is a bitmap of its own, rebuilt
 * when the format or the surface rectangle changes.
 */
#include "DOKA/uiMemTerminal.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiMemDC.h"

namespace DOKA {

CMemTerminal::CMemTerminal(CMessageHeap* queue, s32 width, s32 height, s16 format)
    : CTerminal(queue), m_Width(width), m_Height(height), m_Format(format) {}

// The windows must go while this object is still a CMemTerminal, because their destructors call
// ForgetOSWindow on it.
CMemTerminal::~CMemTerminal() { DestroyOSWindows(); }

COSWindow* CMemTerminal::CreateOSWindow() {
  CMemOSWindow* w = new CMemOSWindow(this, m_Width, m_Height);
  if (!w) return nullptr;
  // A Result that is not null means failure; the half-made window is then destroyed.
  if (w->SetDepth(m_Format) || w->SetScreenFormat(m_Format)) {
    DestroyOSWindow(w);
    return nullptr;
  }
  return w;
}

// Reports what the last polled mouse event left behind. After the pointer leaves, the window is
// null but the old position remains.
COSWindow* CMemTerminal::GetOSWindowAtCursor(Point& out) {
  out = m_Cursor;
  return m_CursorWindow;
}

bool CMemTerminal::IsKeyDown(s32 virtualKey) {
  if (virtualKey < 0 || virtualKey >= 256) return false;
  // One bit per key in eight 32-bit words: key 65 is bit 1 of word 2.
  return m_KeysDown[virtualKey >> 5] >> (virtualKey & 31) & 1;
}

bool CMemTerminal::GetDisplayModeInfo(s32 mode, s32& width, s32& height, s16& format) {
  if (mode != 1) return false;
  width = m_Width;
  height = m_Height;
  format = m_Format;
  return true;
}

void CMemTerminal::ForgetOSWindow(COSWindow* window) {
  if (m_Capture == window) m_Capture = nullptr;
  if (m_Modal == window) m_Modal = nullptr;
  if (m_Focus == window) m_Focus = nullptr;
  if (m_CursorWindow == window) m_CursorWindow = nullptr;
}

CMemOSWindow::CMemOSWindow(CMemTerminal* terminal, s32 width, s32 height) : COSWindow(terminal) {
  m_Surface = m_Outer = Rect{0, 0, s16(width - 1), s16(height - 1)};
}

CMemOSWindow::~CMemOSWindow() {
  if (m_Terminal) static_cast<CMemTerminal*>(m_Terminal)->ForgetOSWindow(this);
  delete m_Screen;
}

Result CMemOSWindow::SetScreenFormat(s16 format) {
  return CreateScreen(format, m_Surface.Width(), m_Surface.Height());
}

Result CMemOSWindow::SetRect(const Rect& rect, s32 which) {
  // The bitmap is rebuilt first; if that fails, the base class is not called and the rectangle is
  // not changed here.
  if (which == 1 && m_Screen && !(rect == m_Surface))
    if (Result r = CreateScreen(m_Screen->GetFormat(), rect.Width(), rect.Height())) return r;
  return COSWindow::SetRect(rect, which);
}

Result CMemOSWindow::CreateScreen(s16 format, s32 width, s32 height) {
  delete m_Screen;
  m_Screen = nullptr;
  if (format == 0) return nullptr;
  m_Screen = new CBitmap;
  if (!m_Screen) return ALLOCFAIL;
  // An empty surface still gets a bitmap of at least 1 x 1.
  width = std::max(width, 1);
  height = std::max(height, 1);
  CPalette* palette = nullptr;
  if (format == Indexed8) {
    palette = new CPalette;
    if (!palette) return ALLOCFAIL;
    if (Result r = palette->SetCount(256)) {
      delete palette;
      return r;
    }
    const Color black{0, 0, 0, 255};
    for (u32 i = 0; i < 256; ++i) palette->SetEntry(i, &black);
  }
  Result r = m_Screen->Create(width, height, format, palette, 1, 0);
  if (!r) {
    CMemoryDC dc(m_Screen);
    // Pixel value 0 is palette entry 0, black, on Indexed8; on A8R8G8B8 its inverted top byte
    // stores alpha 255, so the screen starts opaque black.
    dc.FillRect(Rect32{0, 0, width - 1, height - 1}, 0);
    return nullptr;
  }
  delete m_Screen;
  m_Screen = nullptr;
  return r;
}

CDC* CMemOSWindow::GetDC(bool withBackBuffer) {
  if (withBackBuffer) return COSWindow::GetDC(true);
  return m_Screen && m_Screen->Lock() ? new CMemoryDC(m_Screen) : nullptr;
}

bool CMemOSWindow::Feed(const Event& e) {
  if (m_FeedCount >= kFeedCapacity) return false;
  m_Feed[m_FeedCount++] = e;
  return true;
}

bool CMemOSWindow::FeedMouse(u32 code, s16 x, s16 y, s32 wheelNotches) {
  return Feed(Event{code, PackPoint(Point{x, y}), MessageParam(u32(wheelNotches)), false});
}

bool CMemOSWindow::FeedKey(u32 code, u32 virtualKey, u32 character, u32 modifiers) {
  // The key goes in the high half and the character in the low: key 0x41 with character 0x61 gives
  // 0x00410061. Poll takes the key out again with >> 16.
  return Feed(Event{code, MessageParam(virtualKey << 16 | (character & 0xFFFF)), modifiers, false});
}

bool CMemOSWindow::FeedMouseLeave() { return Feed(Event{0, 0, 0, true}); }

void CMemOSWindow::Poll() {
  // Events fed while these are delivered wait for the next poll.
  Event events[kFeedCapacity];
  const int count = m_FeedCount;
  std::copy(m_Feed, m_Feed + count, events);
  // Emptied before delivery, so a handler that feeds events fills the array from slot 0 while the
  // copy is being read.
  m_FeedCount = 0;
  CMemTerminal* terminal = static_cast<CMemTerminal*>(m_Terminal);
  for (int i = 0; i < count; ++i) {
    const Event& e = events[i];
    if (e.leave) {
      // Cleared only if the pointer is still held to be here; another window may have claimed it
      // since.
      if (terminal && terminal->m_CursorWindow == this) terminal->m_CursorWindow = nullptr;
      if (CDesktop* desktop = DOKA::QueryClass<CDesktop>(m_Target)) desktop->SetMouseInside(false);
      continue;
    }
    const u32 kind = e.code & ~0xFFu;
    // State is updated before SendInput, so a handler asking for the cursor or a key sees the
    // event already applied.
    if (terminal && (kind == 0x100 || e.code == kMsgWheel)) {
      terminal->m_CursorWindow = this;
      terminal->m_Cursor = ClientToScreen(UnpackPoint(e.param1));
    }
    if (terminal && (e.code == kMsgKeyDown || e.code == kMsgKeyUp)) {
      const u32 key = u32(e.param1) >> 16;
      // Keys of 256 and above have no bit in the table but are still delivered.
      if (key < 256) {
        const u32 bit = 1u << (key & 31);
        if (e.code == kMsgKeyDown)
          terminal->m_KeysDown[key >> 5] |= bit;
        else
          terminal->m_KeysDown[key >> 5] &= ~bit;
      }
    }
    SendInput(e.code, e.param1, e.param2, nullptr);
  }
  // The tick is left out when the terminal has no queue; the fed events above are sent regardless.
  if (m_Terminal && m_Terminal->GetQueue()) SendInput(kMsgTick, 0, 0, nullptr);
}

}  // namespace DOKA

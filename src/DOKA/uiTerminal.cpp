/*
 * Keeps a terminal's windows in a linked list, polls them, stamps and delivers their messages, and
 * manages the back buffer of each window. A drawing pass takes a device context on the back buffer
 * from GetDC and gives it back to Present, which copies the changed rectangles to the screen, cut
 * to the region set by SetOpaqueRegion. That region has two special forms: a count of 0 copies the
 * rectangles uncut, and a single empty rectangle copies nothing.
 */
#include "DOKA/uiTerminal.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiWindow.h"

namespace DOKA {

CTerminal::CTerminal(CMessageHeap* queue) : m_Queue(queue) {}

// The windows go first, because their destructors still use the terminal's queue and clock to
// announce their end.
CTerminal::~CTerminal() {
  DestroyOSWindows();
  if (m_Queue) m_Queue->RemoveWindow(this);
}

void CTerminal::DestroyOSWindows() {
  while (COSWindow* w = m_FirstOSWindow) {
    m_FirstOSWindow = w->m_Next;
    w->m_Next = nullptr;
    if (m_ActiveOSWindow == w) m_ActiveOSWindow = nullptr;
    delete w;
  }
}

s32 CTerminal::ProcessMessages() {
  // The successor is read before Poll, so a window may be destroyed while handling its own input.
  for (COSWindow* w = m_FirstOSWindow; w;) {
    COSWindow* next = w->m_Next;
    w->Poll();
    w = next;
  }
  if (m_Queue) m_Queue->DispatchDue(GetTime(), 100);
  return 1;
}

MessageResult CTerminal::SendMessage(u32 code, MessageParam param1, MessageParam param2,
                                     CMessage* out) {
  CMessage m;
  m.targetKind = m_TargetKind;
  m.target = m_Target;
  m.sourceKind = kSourceTerminal;
  m.source = this;
  m.code = code;
  m.param1 = param1;
  m.param2 = param2;
  m.sequence = NextTerminalMessageSequence();
  m.postTime = m.dueTime = GetTime();
  // With out the message is only filled in, for the caller to deliver later, and its post time is
  // returned; without it the message is delivered at once and the receiver's answer comes back.
  if (out) {
    *out = m;
    return m.postTime;
  }
  return m_Queue ? m_Queue->Deliver(&m) : 0;
}

bool CTerminal::DestroyOSWindow(COSWindow* window) {
  if (!window) return false;
  // Walks the links rather than the windows, so removing the first one needs no special case. A
  // window that is not in this terminal's list is left alone and gives false.
  for (COSWindow** link = &m_FirstOSWindow; *link; link = &(*link)->m_Next) {
    if (*link != window) continue;
    *link = window->m_Next;
    window->m_Next = nullptr;
    if (m_ActiveOSWindow == window) m_ActiveOSWindow = nullptr;
    delete window;
    return true;
  }
  return false;
}

s32 FindDisplayMode(CTerminal* terminal, s32 width, s32 height, s16 format) {
  s32 best = 0xFFFF, bestWidth = 0, bestHeight = 0;
  if (!terminal) return best;
  // Modes count upward; a terminal that repeats a number ends the walk.
  for (s32 mode = terminal->NextDisplayMode(0), last = 0; mode > last;
       last = mode, mode = terminal->NextDisplayMode(mode)) {
    s32 w = 0, h = 0;
    s16 f = 0;
    if (!terminal->GetDisplayModeInfo(mode, w, h, f)) continue;
    if (w < width || h < height || f != format) continue;
    // A later mode replaces the best one only if it is no larger in either direction: for a
    // request of 640x480, 800x600 replaces 1024x768, but 1024x600 does not then replace 800x600.
    // The result stays 0xFFFF when no mode fits.
    if (best == 0xFFFF || (w <= bestWidth && h <= bestHeight)) {
      best = mode;
      bestWidth = w;
      bestHeight = h;
    }
  }
  return best;
}

COSWindow::COSWindow(CTerminal* terminal) : m_Terminal(terminal) {
  if (!terminal) return;
  m_Next = terminal->m_FirstOSWindow;
  terminal->m_FirstOSWindow = this;
  m_CreationTime = terminal->GetTime();
}

// Does not unlink the window; DestroyOSWindow and DestroyOSWindows do that before deleting it. The
// destroyed message goes out while the target is still set.
COSWindow::~COSWindow() {
  if (m_Terminal && m_Terminal->GetQueue()) {
    m_Terminal->GetQueue()->RemoveWindow(this);
    SendInput(kMsgOSWindowDestroyed, 0, 0, nullptr);
  }
  m_Target = nullptr;
  m_TargetKind = kTargetCancelled;
  delete m_BackBuffer;
  m_BackBuffer = nullptr;
  m_CoveredCount = 0;
}

MessageResult COSWindow::SendInput(u32 code, MessageParam param1, MessageParam param2,
                                   CMessage* out) {
  if (!m_Terminal) return 0;
  CMessage m;
  m.targetKind = m_TargetKind;
  m.target = m_Target;
  m.sourceKind = kSourceOSWindow;
  m.source = this;
  m.code = code;
  m.param1 = param1;
  m.param2 = param2;
  m.sequence = NextTerminalMessageSequence();
  m.postTime = m.dueTime = m_Terminal->GetTime();
  if (out) {
    *out = m;
    return m.postTime;
  }
  CMessageHeap* queue = m_Terminal->GetQueue();
  return queue ? queue->Deliver(&m) : 0;
}

// Format -1 takes the format of the current display mode, and 0 drops the back buffer. Any failure
// to create the bitmap or its palette also leaves the window without a back buffer.
Result COSWindow::SetDepth(s16 format) {
  if (format == -1) {
    s32 w = 0, h = 0;
    s16 f = 0;
    if (m_Terminal && m_Terminal->GetDisplayModeInfo(m_Terminal->GetCurrentDisplayMode(), w, h, f))
      format = f;
    else
      format = 0;
  }
  if (format == 0) {
    delete m_BackBuffer;
    m_BackBuffer = nullptr;
    return nullptr;
  }
  if (!m_BackBuffer) {
    m_BackBuffer = new CBitmap;
    if (!m_BackBuffer) return ALLOCFAIL;
  }
  s32 width = m_Surface.Width(), height = m_Surface.Height();
  // An empty surface, as with a minimised window, still gets a bitmap of 1x1.
  if (width <= 0 || height <= 0) width = height = 1;
  CBitmap* b = m_BackBuffer;
  if (b->Lock() && b->GetWidth() == width && b->GetHeight() == height && b->GetFormat() == format)
    return nullptr;
  // The palette is detached so that its colours survive the new Create. It is attached again for
  // Indexed8; otherwise the delete below disposes of it, and the pointer is cleared after
  // attaching so that an attached palette is not deleted.
  CPalette* palette = b->GetPalette();
  b->SetPalette(nullptr);
  Result result = b->Create(width, height, format, nullptr, 1, 0);
  if (!result && format == Indexed8) {
    if (!palette) {
      palette = new CPalette;
      if (!palette || palette->SetCount(256)) {
        result = ALLOCFAIL;
      } else {
        const Color black{0, 0, 0, 255};
        for (u32 i = 0; i < 256; ++i) palette->SetEntry(i, &black);
      }
    }
    if (!result) {
      b->SetPalette(palette);
      palette = nullptr;
    }
  }
  delete palette;
  if (result) {
    delete m_BackBuffer;
    m_BackBuffer = nullptr;
  }
  return result;
}

void COSWindow::ReleaseBackBuffer() {
  delete m_BackBuffer;
  m_BackBuffer = nullptr;
  SendInput(kMsgBackBufferReleased, 0, 0, nullptr);
}

Point COSWindow::ScreenToClient(Point p) const {
  return Point{s16(p.x - m_Surface.left), s16(p.y - m_Surface.top)};
}

Point COSWindow::ClientToScreen(Point p) const {
  return Point{s16(p.x + m_Surface.left), s16(p.y + m_Surface.top)};
}

void COSWindow::GetRect(Rect& out, bool own) const {
  if (own)
    out = Rect{0, 0, s16(m_Surface.right - m_Surface.left), s16(m_Surface.bottom - m_Surface.top)};
  else
    out = m_Outer;
}

// With 0 only the outer rectangle is stored. With 1 the surface changes, the back buffer is
// resized to match, and the size limits widen to admit the new size: a minimum width of 200 drops
// to 150 for a surface 150 wide.
Result COSWindow::SetRect(const Rect& rect, s32 which) {
  if (which == 0) {
    m_Outer = rect;
    return nullptr;
  }
  if (which != 1) return BADPARAMS;
  const bool changed = !(rect == m_Surface);
  m_Surface = rect;
  Result result = nullptr;
  if (m_BackBuffer) result = SetDepth(m_BackBuffer->GetFormat());
  const s32 width = std::max(rect.Width(), 0), height = std::max(rect.Height(), 0);
  m_MinSize = Point{s16(std::min<s32>(m_MinSize.x, width)), s16(std::min<s32>(m_MinSize.y, height))};
  m_MaxSize = Point{s16(std::max<s32>(m_MaxSize.x, width)), s16(std::max<s32>(m_MaxSize.y, height))};
  CMessage m;
  // The message is built first and delivered only if the rectangle really changed; a failed resize
  // of the back buffer does not hold it back.
  SendInput(kMsgOSWindowRectChanged, 0, 0, &m);
  if (changed && m_Terminal && m_Terminal->GetQueue()) m_Terminal->GetQueue()->Deliver(&m);
  return result;
}

CDC* COSWindow::GetDC(bool withBackBuffer) {
  if (!withBackBuffer || !m_BackBuffer || !m_BackBuffer->Lock()) return nullptr;
  if (m_Terminal) m_DCTime = m_Terminal->GetTime();
  return new CMemoryDC(m_BackBuffer);
}

// Takes ownership of dc and deletes it on every path, so the caller must not use it afterwards.
// Its bitmap has to be read before that, to check that it is this window's back buffer.
void COSWindow::Present(CDC* dc, const Rect* rects, s16 count) {
  if (!dc) return;
  CBitmap* bitmap = dc->GetBitmap();
  delete dc;
  if (!bitmap || bitmap != m_BackBuffer) return;
  // Counts from GetDC, so the total covers the drawing done in between and not the copying below.
  if (m_Terminal) m_PresentingTime += m_Terminal->GetTime() - m_DCTime;
  CDC* screen = GetDC(false);
  if (!screen) return;
  auto copy = [&](const Rect& r) {
    screen->Blit(m_BackBuffer, r.left, r.top, r.Width(), r.Height(), r.left, r.top, kNoKey,
                 nullptr);
  };
  if (m_CoveredCount == 0) {
    for (s16 i = 0; i < count; ++i)
      if (!rects[i].IsEmpty()) copy(rects[i]);
  } else if (!(m_CoveredCount == 1 && m_Covered[0].IsEmpty())) {
    // One rectangle at a time: its pieces inside the disjoint region never exceed the region's
    // count, so nothing is dropped.
    for (s16 i = 0; i < count; ++i) {
      Rect pieces[kCoveredCapacity];
      s16 n = 0;
      for (s16 k = 0; k < m_CoveredCount; ++k) {
        const Rect piece = IntersectRects(rects[i], m_Covered[k]);
        if (!piece.IsEmpty()) pieces[n++] = piece;
      }
      Rect merged[kCoveredCapacity];
      s16 m = kCoveredCapacity;
      // NormalizeRegion returns null on success. If it fails, the raw pieces are copied instead,
      // which cover the same area.
      const bool normalised = n > 1 && !NormalizeRegion(pieces, n, merged, m);
      const Rect* list = normalised ? merged : pieces;
      for (s16 k = 0, end = normalised ? m : n; k < end; ++k) copy(list[k]);
    }
  }
  delete screen;
}

Result COSWindow::SetOpaqueRegion(const Rect* rects, s16 count) {
  // Reset first, so an error return below leaves the region at 0 and Present copies its rectangles
  // uncut.
  m_CoveredCount = 0;
  if (count <= 0 || !rects) {
    m_Covered[0] = Rect{};
    m_CoveredCount = 1;
    return nullptr;
  }
  if (count > kCoveredCapacity) return BUFFERTOOSMALL;
  // Only the surface can be covered; the band sweep also needs non-negative coordinates.
  Rect surface;
  GetRect(surface, true);
  Rect input[kCoveredCapacity];
  s16 n = count;
  std::copy(rects, rects + count, input);
  ClipRects(input, n, surface);
  s16 out = kCoveredCapacity;
  if (Result r = NormalizeRegion(input, n, m_Covered, out)) return r;
  // A region equal to the whole surface keeps the count at 0, which spares Present the clipping.
  if (out == 0) {
    // Nothing is covered, as with count 0.
    m_Covered[0] = Rect{};
    m_CoveredCount = 1;
  } else if (!(out == 1 && m_Covered[0] == surface)) {
    m_CoveredCount = out;
  }
  return nullptr;
}

Result COSWindow::SetPaletteEntries(const CPalette* palette, u32 first, u32 firstSource,
                                    u32 count) {
  CPalette* own = m_BackBuffer ? m_BackBuffer->GetPalette() : nullptr;
  if (!own || !palette) return nullptr;
  if (first >= own->GetCount() || firstSource >= palette->GetCount()) return BADPARAMS;
  // Trims the count to what both palettes hold: writing from entry 250 of 256 changes at most 6
  // entries.
  count = std::min({count, own->GetCount() - first, palette->GetCount() - firstSource});
  for (u32 i = 0; i < count; ++i) {
    Color c;
    palette->GetEntry(firstSource + i, c);
    own->SetEntry(first + i, &c);
  }
  SendInput(kMsgPaletteChanged, 0, 0, nullptr);
  return nullptr;
}

// Without a palette on the back buffer this does nothing and still returns null. Unlike
// SetPaletteEntries it does not send kMsgPaletteChanged.
Result COSWindow::SetPalette(const CPalette* palette) {
  CPalette* own = m_BackBuffer ? m_BackBuffer->GetPalette() : nullptr;
  if (!own || !palette || own == palette) return nullptr;
  return own->CreateFrom(*palette);
}

// p is an output: it receives the cursor position in this window's client coordinates even when
// another window is under the cursor. Without a terminal it stays untouched.
bool COSWindow::IsCursorOver(Point& p) {
  if (!m_Terminal) return false;
  COSWindow* w = m_Terminal->GetOSWindowAtCursor(p);
  p = ScreenToClient(p);
  return w == this;
}

}  // namespace DOKA

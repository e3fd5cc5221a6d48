/*
 * Runs one OS window's interface from messages: input moves the hover, capture and focus, changes
 * pile up as dirty rectangles, and a tick settles the hover, then the covered region, then the
 * painting. Window handlers can change this state while it is being worked on, so pointers are
 * stored before a window is notified and checked again afterwards. The first child is the topmost:
 * painting goes from a window through its previous siblings and then up to the parent, and dirty
 * rectangles are trimmed by that same order. Windows live in desktop coordinates; subtracting
 * m_Scroll gives surface coordinates.
 */
#include "DOKA/uiDesktop.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDragDrop.h"
#include "DOKA/uiTerminal.h"

namespace DOKA {

u32 PassInputOn = 0;

static Rect32 ToRect32(const Rect& r) { return Rect32{r.left, r.top, r.right, r.bottom}; }

// The sums are cut to 16 bits, so the shifted edges must stay within -32768..32767.
static Rect Shifted(const Rect& r, s32 dx, s32 dy) {
  return Rect{s16(r.left + dx), s16(r.top + dy), s16(r.right + dx), s16(r.bottom + dy)};
}

CDesktop::CDesktop(COSWindow* osWindow) : CWindow() {
  m_Style |= kStyleInactive;
  m_Desktop = this;
  m_OSWindow = osWindow;
  // Without an OS window the hover, region and redraw methods return at once, so such a desktop
  // only keeps its window tree and state.
  if (osWindow) {
    osWindow->GetRect(m_Rect, true);
    osWindow->SetTarget(this, kTargetWindow);
    m_Terminal = osWindow->GetTerminal();
  }
}

// Children go first, while m_OSWindow is still set, because a dialog's destructor reads it through
// its desktop. The loop relies on each child unlinking itself from the list as it is destroyed.
CDesktop::~CDesktop() {
  while (m_FirstChild) delete m_FirstChild;
  if (m_OSWindow) m_OSWindow->SetTarget(nullptr, kTargetCancelled);
  // Messages still queued for this desktop would otherwise be delivered to a deleted window.
  if (m_Terminal)
    if (CMessageHeap* queue = m_Terminal->GetQueue()) queue->RemoveWindow(static_cast<CWindow*>(this));
  // The window destructor has nothing left to tell.
  m_Desktop = nullptr;
}

void CDesktop::OnPaint(CDC* dc, const Rect& clip) {
  // The pixel value is converted once and kept in m_Background until MarkColorUpdate raises the
  // style bit again, for instance after a palette change.
  if (HasStyle(kStyleColorUpdate)) {
    Color black{0, 0, 0, 0};
    // On an alpha surface red 1 keeps the bare desktop distinct from the colour key 0.
    if (CBitmap* bitmap = dc->GetBitmap())
      if (bitmap->GetFormat() == A8R8G8B8) black.red = 1;
    u32 pixel = 0;
    dc->ColorToPixel(&black, pixel);
    m_Background = pixel;
    m_Style &= ~kStyleColorUpdate;
  }
  dc->FillRect(ToRect32(clip), m_Background);
}

CWindow* CDesktop::GetCursorAt(Point p, s32& cursorId) {
  // While a modal window is set it alone answers the hit test, so hover and mouse input cannot
  // reach the windows beside it.
  if (m_Modal) return m_Modal->GetCursorAt(p, cursorId);
  return CWindow::GetCursorAt(p, cursorId);
}

void CDesktop::SetModal(CWindow* window) {
  m_Modal = window;
  // The hit test gives other answers from now on, so the next tick has to look for the hover
  // window again.
  m_HoverFlag = true;
  if (m_Terminal) m_Terminal->SetModalOSWindow(window ? m_OSWindow : nullptr);
}

CWindow* CDesktop::GetCapture() { return m_Capture; }

void CDesktop::SetCapture(CWindow* window) {
  if (window == m_Capture) return;
  m_HoverFlag = true;
  CWindow* old = m_Capture;
  // Stored before the old holder is told, so that its handler already sees the new capture and a
  // repeated call with the same window returns early.
  m_Capture = window;
  if (old) old->OnMouse(kMsgCaptureLost, m_MousePoint);
  // Under a capture no other window may be hovered; a hover window that is not the capturing one
  // gets its leave message now instead of at the next tick.
  if (window && m_Hover && m_Hover != window) {
    CWindow* hover = m_Hover;
    m_Hover = nullptr;
    ClearPressBits();
    hover->OnMouse(kMsgMouseLeave, m_MousePoint);
  }
  // Reads m_Capture rather than the argument, because the handlers called above may have changed
  // the capture again.
  if (m_Terminal) m_Terminal->SetCaptureOSWindow(m_Capture ? m_OSWindow : nullptr);
}

// Finds the window that should be hovered at the last mouse point. During a capture the answer is
// either the capturing window or null, whatever else lies under the pointer.
CWindow* CDesktop::HoverCandidate(s32& cursor) {
  cursor = m_OSWindow ? m_OSWindow->GetDefaultCursor() : 0;
  CWindow* candidate = GetCursorAt(m_MousePoint, cursor);
  return m_Capture && candidate != m_Capture ? nullptr : candidate;
}

void CDesktop::UpdateHover(bool force) {
  // The guard stops a handler called from here from starting a second update in the middle of the
  // first.
  if (!m_OSWindow || !(force || m_HoverFlag) || m_InUpdateHover) return;
  m_InUpdateHover = true;
  // Lowered before any handler runs, so a flag seen raised further down means that a handler
  // changed something.
  m_HoverFlag = false;
  if (m_MouseInside) {
    s32 cursor = 0;
    CWindow* candidate = HoverCandidate(cursor);
    if (candidate != m_Hover) {
      CWindow* old = m_Hover;
      m_Hover = nullptr;
      if (old) old->OnMouse(kMsgMouseLeave, m_MousePoint);
      // The leave handler may have destroyed the candidate or changed the capture, both of which
      // raise the flag. The candidate is looked up again so that no stale pointer is stored or
      // notified.
      if (m_HoverFlag) {
        candidate = HoverCandidate(cursor);
        m_HoverFlag = false;
      }
      ClearPressBits();
      m_Hover = candidate;
      if (candidate) candidate->OnMouse(kMsgMouseEnter, m_MousePoint);
    }
    if (CDDManager* dragDrop = CDDManager::Get()) dragDrop->GetCursor(cursor);
    m_HoverCursor = cursor;
  } else if (m_Capture) {
    CWindow* capture = m_Capture;
    ClearPressBits();
    m_Capture = nullptr;
    m_Hover = nullptr;
    if (m_Terminal) m_Terminal->SetCaptureOSWindow(nullptr);
    capture->OnMouse(kMsgCaptureLost, m_MousePoint);
  } else if (m_Hover) {
    CWindow* hover = m_Hover;
    m_Hover = nullptr;
    ClearPressBits();
    hover->OnMouse(kMsgMouseLeave, m_MousePoint);
  }
  m_InUpdateHover = false;
}

CWindow* CDesktop::GetFocus() { return m_Focus; }

void CDesktop::SetFocus(CWindow* window) {
  if (window == m_Focus) return;
  CWindow* old = m_Focus;
  m_Focus = window;
  m_PrevFocus = window;
  if (old) old->OnKey(kMsgFocusLost, 0, 0);
  // The old window's handler may have moved the focus elsewhere; the gain is announced only if
  // this window still holds it.
  if (window && m_Focus == window) window->OnKey(kMsgFocusGained, 0, 0);
  if (window && m_Terminal) m_Terminal->SetFocusOSWindow(m_OSWindow);
}

void CDesktop::SetMouseInside(bool inside) {
  m_MouseInside = inside;
  m_HoverFlag = true;
}

// Trims rect by one window painted after the given one (see AddDirtyRect).
static void TrimBy(Rect& rect, const Rect& w) {
  // With the width fully covered, a covered end of rect can be cut off: rows 10..40 under a window
  // on rows 0..20 become 20..40. A window on rows 20..30 changes nothing, since two pieces would
  // remain. If rect is covered whole, both edges move and it ends up inverted: rows 10..15 become
  // top 20, bottom 0.
  if (rect.left >= w.left && rect.right <= w.right) {
    if (rect.top >= w.top && rect.top < w.bottom) rect.top = w.bottom;
    if (rect.bottom > w.top && rect.bottom <= w.bottom) rect.bottom = w.top;
  }
  if (rect.top >= w.top && rect.bottom <= w.bottom) {
    if (rect.left >= w.left && rect.left < w.right) rect.left = w.right;
    if (rect.right > w.left && rect.right <= w.right) rect.right = w.left;
  }
}

// TrimBy can cut only where the window spans rect on one axis. Descendants are clipped to w, so
// when w itself fails this test none of them can trim and the subtree is skipped.
static bool ExtentWithin(const Rect& rect, const Rect& w) {
  return (rect.left >= w.left && rect.right <= w.right) ||
         (rect.top >= w.top && rect.bottom <= w.bottom);
}

// A window trims only with the part of it that is shown: its rectangle cut to every ancestor.
// (Cut to its parent alone, a window clipped away further up would trim areas it never covers.)
void CDesktop::TrimBySubtree(Rect& rect, CWindow* w, CWindow* given, const Rect& clip) {
  if (rect.IsEmpty() || !w->HasStyle(kStyleVisible)) return;
  const Rect area = IntersectRects(w->Bounds(), clip);
  if (area.IsEmpty()) return;
  // The given window does not hide its own content, but its children are painted over it and are
  // still visited below.
  if (w != given && !w->HasStyle(kStyleTransparent)) TrimBy(rect, area);
  if (!ExtentWithin(rect, area)) return;
  for (CWindow* c = w->GetLastChild(); c && !rect.IsEmpty(); c = c->GetPrevSibling())
    TrimBySubtree(rect, c, given, area);
}

// The intersection of the rectangles of every ancestor of w.
static Rect AncestorClip(const CWindow* w) {
  // Starts at the full 16-bit range, so a window without a parent is not clipped.
  Rect clip{-32768, -32768, 32767, 32767};
  for (const CWindow* a = w->GetParent(); a; a = a->GetParent()) clip = IntersectRects(clip, a->Bounds());
  return clip;
}

// Visits what is painted over the window: with ownArea its own descendants, then the previous
// siblings at each level up to the root. Siblings share their ancestors, so one clip serves a
// whole level.
void CDesktop::TrimDirtyRect(Rect& rect, CWindow* window, bool ownArea) {
  if (ownArea) TrimBySubtree(rect, window, window, AncestorClip(window));
  for (CWindow* w = window; w->GetParent() && !rect.IsEmpty(); w = w->GetParent()) {
    const Rect clip = AncestorClip(w);
    for (CWindow* s = w->GetPrevSibling(); s && !rect.IsEmpty(); s = s->GetPrevSibling())
      TrimBySubtree(rect, s, window, clip);
  }
}

// Cuts the rectangle to what can be seen and adds it to the list. Without ownArea the cut starts
// at the parent, so the rectangle may reach outside the window itself. A null window skips these
// checks and the trimming.
void CDesktop::AddDirtyRect(const Rect& rect, CWindow* window, bool ownArea) {
  Rect r = rect;
  if (window) {
    // Only areas of windows shown on this desktop count.
    CWindow* w = ownArea || window == this ? window : window->GetParent();
    for (; w; w = w->GetParent()) {
      if (!w->HasStyle(kStyleVisible)) return;
      r = IntersectRects(r, w->Bounds());
      if (w == this) break;
    }
    // The parent chain ended without meeting this desktop, so the window is not part of its tree.
    if (!w) return;
    if (HasStyle(kStyleInactive)) TrimDirtyRect(r, window, ownArea);
  }
  if (r.IsEmpty()) return;
  for (;;) {
    for (s16 i = 0; i < m_DirtyCount;) {
      const Rect box = BoundingRect(r, m_Dirty[i]);
      // Merges when one box costs less area than painting both. Two 10 x 10 areas overlapping by
      // half give 150 < 200 and merge; side by side they give 200, which is not less, and stay
      // apart.
      if (RectArea(box) < RectArea(r) + RectArea(m_Dirty[i])) {
        m_Dirty[i] = m_Dirty[--m_DirtyCount];
        r = box;
        // The grown box may now pay off with an entry that was passed over before, so the scan
        // restarts. Each merge removes an entry, so this ends.
        i = 0;
      } else {
        ++i;
      }
    }
    if (m_DirtyCount < kDirtyCapacity) break;
    // The list is full: the last entry is joined to r at any cost and the merging tried again, now
    // with a free slot.
    r = BoundingRect(r, m_Dirty[--m_DirtyCount]);
  }
  m_Dirty[m_DirtyCount++] = r;
}

void CDesktop::AddOpaqueRegions(CWindow* w, const Rect& clip, Rect* region, s16& count,
                                Result& result) {
  if (!w->HasStyle(kStyleVisible)) return;
  Rect opaque[kOpaqueRegionCapacity];
  // Passes the capacity in and takes the number of rectangles out; a null Result means success.
  s16 n = kOpaqueRegionCapacity;
  if (!w->GetOpaqueRegion(opaque, n)) {
    n = std::clamp<s16>(n, 0, kOpaqueRegionCapacity);
    ClipRects(opaque, n, clip);
    if (n > 0) {
      if (Result r = UnionRectsKeepOld(region, count, kDirtyCapacity, opaque, n)) {
        // Out of room: the bounding box still covers everything the windows hide.
        result = r;
        Rect box;
        for (s16 i = 0; i < count; ++i) box = BoundingRect(box, region[i]);
        for (s16 i = 0; i < n; ++i) box = BoundingRect(box, opaque[i]);
        region[0] = box;
        count = 1;
      }
    }
  }
  const Rect inner = IntersectRects(clip, w->Bounds());
  if (inner.IsEmpty()) return;
  for (CWindow* c = w->GetLastChild(); c; c = c->GetPrevSibling())
    AddOpaqueRegions(c, inner, region, count, result);
}

void CDesktop::UpdateDirtyRegion(bool force) {
  if (!m_OSWindow || !(force || m_RegionFlag)) return;
  // Lowered first, so a change made while the region is collected asks for another pass.
  m_RegionFlag = false;
  Rect region[kDirtyCapacity];
  s16 count = 0;
  Result result = nullptr;
  const Rect shown = Shifted(m_Rect, m_Scroll.x, m_Scroll.y);
  AddOpaqueRegions(this, shown, region, count, result);
  // Collected in desktop coordinates, handed over in surface coordinates: with a scroll of 30
  // rows, row 130 becomes row 100.
  OffsetRects(region, count, s16(-m_Scroll.x), s16(-m_Scroll.y));
  Rect surface;
  m_OSWindow->GetRect(surface, true);
  ClipRects(region, count, surface);
  m_OSWindow->SetOpaqueRegion(region, count);
  ++m_RegionCounter;
  SendMessage(this, kMsgCoveredRegionHanded, MessageParam(u32(m_RegionCounter)), 0, 0);
}

void CDesktop::Redraw() {
  // A nonzero m_PaintingCount means a redraw is under way; a nested call from a paint handler must
  // not overwrite m_Painting.
  if (m_PaintingCount || !m_OSWindow || !m_DirtyCount) return;
  std::copy(m_Dirty, m_Dirty + m_DirtyCount, m_Painting);
  m_PaintingCount = m_DirtyCount;
  // Emptied before painting, so areas that paint handlers invalidate collect for the next redraw.
  m_DirtyCount = 0;
  if (CDC* dc = m_OSWindow->GetDC(true)) {
    dc->OffsetOrigin(-m_Scroll.x, -m_Scroll.y);
    for (s16 i = 0; i < m_PaintingCount; ++i) {
      PaintRect(dc, m_Painting[i], this);
      // Painted in desktop coordinates, but Present receives the rectangles in surface
      // coordinates.
      m_Painting[i] = Shifted(m_Painting[i], -m_Scroll.x, -m_Scroll.y);
    }
    dc->OffsetOrigin(m_Scroll.x, m_Scroll.y);
    m_OSWindow->Present(dc, m_Painting, m_PaintingCount);
  }
  ++m_FrameCounter;
  m_PaintingCount = 0;
}

// Avoids painting a background that a child then covers. A child taking more than half of the area
// becomes the new root for the shared part, and the strips around it are painted from the old
// root. Of an area of 10000, a child covering 6000 is entered (10000 < 12000); one covering 5000
// is not.
void CDesktop::PaintRect(CDC* dc, const Rect& rect, CWindow* root) {
  if (rect.IsEmpty() || !root) return;
  Rect r = rect;
  s64 area = RectArea(r);
  CWindow* c = root->GetFirstChild();
  while (c) {
    if (c->HasStyle(kStyleVisible) && Rect::Overlap(c->Bounds(), r)) {
      const Rect inter = IntersectRects(c->Bounds(), r);
      const s64 interArea = RectArea(inter);
      if (area < 2 * interArea) {
        Rect parts[4];
        Rect::SplitAround(r, c->Bounds(), parts[0], parts[1], parts[2], parts[3]);
        for (const Rect& part : parts) PaintRect(dc, part, root);
        r = inter;
        area = interArea;
        root = c;
        c = c->GetFirstChild();
        continue;
      }
    }
    c = c->GetNextSibling();
  }
  PaintWindows(dc, r, root);
}

// Paints start and then what lies in front of it. A transparent start needs what is behind it, so
// painting begins at the nearest ancestor that is not transparent, or at the root over a fill of 0
// if there is none.
void CDesktop::PaintWindows(CDC* dc, const Rect& rect, CWindow* start) {
  if (!start || rect.IsEmpty()) return;
  CWindow* w = start;
  while (w && w->HasStyle(kStyleTransparent)) w = w->GetParent();
  if (!w) {
    dc->SetClipRect(ToRect32(rect));
    dc->FillRect(ToRect32(rect), 0);
    for (w = start; w->GetParent();) w = w->GetParent();
  }
  for (;;) {
    if (w->HasStyle(kStyleVisible) && Rect::Overlap(w->Bounds(), rect)) {
      const Rect inter = IntersectRects(w->Bounds(), rect);
      dc->SetClipRect(ToRect32(inter));
      w->OnPaint(dc, inter);
      w->PaintChildren(dc, inter);
      w->OnPostPaint(dc, inter);
    }
    // With no sibling left in front, the level is finished: the parent's post-paint runs over its
    // children, after the clip they narrowed is set back to the whole rectangle.
    while (!w->GetPrevSibling()) {
      w = w->GetParent();
      if (!w) return;
      dc->SetClipRect(ToRect32(rect));
      w->OnPostPaint(dc, rect);
    }
    w = w->GetPrevSibling();
  }
}

static void MarkTree(CWindow* w) {
  if (w->HasStyle(kStyleColorAware)) w->SetStyle(w->GetStyle() | kStyleColorUpdate, false);
  for (CWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) MarkTree(c);
}

void CDesktop::MarkColorUpdate() { MarkTree(this); }

// Drops the pointers to a window that is going away, without sending it any message.
void CDesktop::OnWindowDestroyed(CWindow* window) {
  if (!window) return;
  if (window == m_Focus) {
    m_Focus = nullptr;
    PostMessage(this, kMsgFocusDestroyed, 0, 0, 0);
  }
  if (window == m_PrevFocus) m_PrevFocus = nullptr;
  if (window == m_Capture) {
    m_Capture = nullptr;
    if (m_Terminal) m_Terminal->SetCaptureOSWindow(nullptr);
  }
  if (window == m_Modal) {
    m_Modal = nullptr;
    if (m_Terminal) m_Terminal->SetModalOSWindow(nullptr);
  }
  m_HoverFlag = m_RegionFlag = true;
  if (window == m_Hover) {
    m_Hover = nullptr;
    ClearPressBits();
  }
}

// Under a modal window, keys and the wheel reach the modal window itself or a direct child of it;
// a focus deeper down gets none.
bool CDesktop::FocusAllowed() const {
  return m_Focus && (!m_Modal || m_Focus == m_Modal || m_Focus->GetParent() == m_Modal);
}

MessageResult CDesktop::HandleMessage(CMessage* message) {
  const u32 code = message->code;
  switch (code & ~0xFFu) {
    case kMsgTick:
      // Hover handlers may invalidate areas, so this order lets the changes appear in the same
      // tick's redraw.
      UpdateHover(false);
      UpdateDirtyRegion(false);
      Redraw();
      return 0;
    case 0x100: {
      Point p = UnpackPoint(message->param1);
      p = Point{s16(p.x + m_Scroll.x), s16(p.y + m_Scroll.y)};
      // Written back so that the message carries desktop coordinates from here on.
      message->param1 = PackPoint(p);
      m_MousePoint = p;
      m_MouseInside = true;
      s32 cursor = m_Terminal ? m_Terminal->GetDefaultCursor() : 0;
      CWindow* candidate = GetCursorAt(p, cursor);
      if (m_Capture && candidate != m_Capture) candidate = nullptr;
      if (candidate != m_Hover) {
        CWindow* old = m_Hover;
        m_Hover = candidate;
        ClearPressBits();
        if (old) old->OnMouse(kMsgMouseLeave, p);
        // The old window's handler may have destroyed the candidate.
        if (candidate && m_Hover == candidate) candidate->OnMouse(kMsgMouseEnter, p);
      }
      // Makes the next tick look again, which also sets m_HoverCursor; the cursor found here is
      // dropped.
      m_HoverFlag = true;
      u32 mouse = code;
      // A double click whose first press went to another window has no press bit here, since the
      // hover change cleared it, so the new window receives a plain press.
      if (mouse == kMsgLeftDoubleClick && !(m_Style & kLeftPressed)) mouse = kMsgLeftDown;
      if (mouse == kMsgRightDoubleClick && !(m_Style & kRightPressed)) mouse = kMsgRightDown;
      if (CWindow* target = m_Capture ? m_Capture : m_Hover) target->OnMouse(mouse, p);
      if (mouse == kMsgLeftDown) m_Style |= kLeftPressed;
      if (mouse == kMsgRightDown) m_Style |= kRightPressed;
      return 0;
    }
    case 0x200:
      if (FocusAllowed()) {
        // The key is in the upper 16 bits: 0x001B0001 gives key 27 and 1 as the last argument.
        const u32 p1 = u32(message->param1);
        m_Focus->OnKey(code, p1 >> 16, p1 & 0xFFFF);
      }
      return 0;
    case kMsgPaletteChanged:
      MarkColorUpdate();
      AddDirtyRect(m_Rect, this, true);
      return 0;
    case kMsgOSWindowRectChanged: {
      if (!m_OSWindow) return 0;
      Rect r;
      m_OSWindow->GetRect(r, true);
      // A pure move of the OS window leaves the layout alone.
      if (m_Scroll.x || m_Scroll.y || r.Width() != m_Rect.Width() ||
          r.Height() != m_Rect.Height()) {
        m_Scroll = Point{0, 0};
        SetRect(r, false, true);
        for (CWindow* c = m_FirstChild; c;) {
          CWindow* next = c->GetNextSibling();
          SendMessage(c, kMsgOSWindowResized, 0, 0, 0);
          c = next;
        }
        AddDirtyRect(r, this, true);
      }
      UpdateDirtyRegion(false);
      Redraw();
      return 0;
    }
    case kMsgOSWindowDestroyed:
      // The OS window must not keep pointing here, whoever sent the message.
      if (m_OSWindow) m_OSWindow->SetTarget(nullptr, kTargetCancelled);
      // Cleared so that the destructor does not use the OS window; after the delete no member may
      // be touched.
      m_OSWindow = nullptr;
      delete this;
      return 0;
    case kMsgWheel:
      if (FocusAllowed())
        return SendMessage(m_Focus, code, message->param1, message->param2, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace DOKA

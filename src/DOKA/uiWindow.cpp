/*
 * Keeps the tree of windows, in which a parent owns its children in a doubly linked list running
 * from the topmost to the bottommost. Rectangles are in desktop coordinates with inclusive edges.
 * Hit tests walk the list from the top, while painting walks it from the bottom so that upper
 * windows draw over lower ones. Changes of place, style or order raise flags on the desktop and
 * register dirty areas there; those areas are trimmed by the windows above, so it matters whether
 * a window is registered before or after it is relinked. Messages travel through the terminal's
 * queue, either posted or delivered directly.
 */
#include "DOKA/uiWindow.h"

#include <algorithm>

#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiTerminal.h"

namespace DOKA {

Rect IntersectRects(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

Rect BoundingRect(const Rect& a, const Rect& b) {
  // An empty rectangle adds nothing, so a union can be built up from a default one, as
  // GetVisibleRegion does.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

s64 RectArea(const Rect& r) { return r.IsEmpty() ? 0 : s64(r.Width()) * r.Height(); }

// The product is formed in a wider type, so only the quotient has to fit: in the s16 form 30000 *
// 20 / 30 passes through 600000 and gives 20000. A divisor of 0 gives 0, and fractions are cut off
// toward zero.
s32 MulDiv(s32 a, s32 b, s32 c) { return c ? s32(s64(a) * b / c) : 0; }
s16 MulDiv(s16 a, s16 b, s16 c) { return c ? s16(s32(a) * b / c) : 0; }
u16 MulDiv(u16 a, u16 b, u16 c) { return c ? u16(u32(a) * b / c) : 0; }
u32 MulDiv(u32 a, u32 b, u32 c) { return c ? u32(u64(a) * b / c) : 0; }

static Rect32 ToRect32(const Rect& r) { return Rect32{r.left, r.top, r.right, r.bottom}; }

// True when w is a or one of a's ancestors.
static bool IsSelfOrAncestor(const CWindow* w, const CWindow* a) {
  for (; a; a = a->GetParent())
    if (a == w) return true;
  return false;
}

// The tree's own invalidations register the area below the window (own-area flag clear): its
// subtree changes with it, so the window's children must not trim the area.
CWindow::CWindow(CWindow* parent, const Rect* rect, u32 style) : m_Style(style) {
  if (rect) m_Rect = *rect;
  // A color-aware window starts with the update style set, which paint code such as
  // CCommonTreeBox::OnPaint takes as the sign to convert its colors.
  if (style & kStyleColorAware) m_Style |= kStyleColorUpdate;
  if (!parent) return;
  m_Desktop = parent->m_Desktop;
  m_Parent = parent;
  // The new window goes in front of its siblings and is thus the topmost.
  m_Next = parent->m_FirstChild;
  if (m_Next)
    m_Next->m_Prev = this;
  else
    parent->m_LastChild = this;
  parent->m_FirstChild = this;
  RaiseDesktopFlags(true, true);
  Invalidate(nullptr, false);
}

CWindow::CWindow() : m_Style(kStyleVisible | kStyleColorUpdate | kStyleColorAware) {}

// Deleting a child makes it unlink itself through RemoveChild, which moves m_FirstChild on and so
// ends the loop. Children must therefore have been created with new.
CWindow::~CWindow() {
  while (m_FirstChild) delete m_FirstChild;
  if (m_Parent) m_Parent->RemoveChild(this, false);
  // A desktop forgets itself in its own destructor and clears m_Desktop.
  if (m_Desktop) {
    // Queued messages refer to windows by plain pointer, so those for this window have to go
    // before its memory does. RemoveChild leaves m_Desktop set, which is what makes the queue
    // reachable here.
    if (CTerminal* terminal = m_Desktop->GetTerminal())
      if (CMessageHeap* queue = terminal->GetQueue()) queue->RemoveWindow(this);
    m_Desktop->OnWindowDestroyed(this);
  }
}

void CWindow::GetRect(Rect& out) const { out = m_Rect; }

void CWindow::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  if (rect == m_Rect) return;
  const Rect old = m_Rect;
  m_Rect = rect;
  RaiseDesktopFlags(true, true);
  // Child rectangles are not relative to the parent, so a move has to shift each of them by the
  // same distance; the recursion takes the deeper levels along. They are not registered one by
  // one, since the window's own area below stands for its subtree. A change of size alone leaves
  // the children where they are.
  if (moveChildren && (rect.left != old.left || rect.top != old.top)) {
    const s32 dx = s32(rect.left) - old.left, dy = s32(rect.top) - old.top;
    for (CWindow* c = m_FirstChild; c; c = c->m_Next) {
      Rect r;
      c->GetRect(r);
      r = Rect{s16(r.left + dx), s16(r.top + dy), s16(r.right + dx), s16(r.bottom + dy)};
      c->SetRect(r, false, true);
    }
  }
  if (redraw) {
    Rect parts[4];
    // m_Rect already holds the new place, so the old area is passed explicitly, in up to four
    // parts around the new one. The call with a null rectangle then registers the new area.
    Rect::SplitAround(old, rect, parts[0], parts[1], parts[2], parts[3]);
    for (const Rect& part : parts)
      if (!part.IsEmpty()) Invalidate(&part, false);
    Invalidate(nullptr, false);
  }
}

u32 CWindow::GetStyle() const { return m_Style; }

void CWindow::SetStyle(u32 style, bool redraw) {
  if (style == m_Style) return;
  const bool wasVisible = m_Style & kStyleVisible, visible = style & kStyleVisible;
  // The region flag is raised only when visibility changes; the hover flag goes up for any change
  // of style.
  RaiseDesktopFlags(true, wasVisible != visible);
  if (redraw && wasVisible && !visible) {
    // Registered while still visible, as the area below the window.
    Invalidate(nullptr, false);
    m_Style = style;
    return;
  }
  m_Style = style;
  if (redraw && visible) Invalidate(nullptr, false);
}

void CWindow::SetParent(CWindow* parent, bool redraw) {
  if (parent == m_Parent) return;
  // A window cannot move into its own subtree.
  if (parent && IsSelfOrAncestor(this, parent)) return;
  // With a null parent the window ends up detached and belongs to the caller.
  if (m_Parent) m_Parent->RemoveChild(this, redraw);
  if (parent) parent->InsertChildTop(this, redraw);
}

void CWindow::SetDesktop(CDesktop* desktop) {
  // This test also ends the recursion, so it relies on a subtree sharing one desktop. The old
  // desktop is told to forget the window before the pointer to it is replaced.
  if (desktop == m_Desktop) return;
  if (m_Desktop) m_Desktop->OnWindowDestroyed(this);
  m_Desktop = desktop;
  for (CWindow* c = m_FirstChild; c; c = c->m_Next) c->SetDesktop(desktop);
}

s32 CWindow::GetId() const { return 0; }

// Looks at direct children only. Among equal ids the topmost wins, and 0 matches any child that
// keeps the default GetId.
CWindow* CWindow::FindChild(s32 id) {
  for (CWindow* c = m_FirstChild; c; c = c->m_Next)
    if (c->GetId() == id) return c;
  return nullptr;
}

void CWindow::OnPaint(CDC*, const Rect&) {}
void CWindow::OnPostPaint(CDC*, const Rect&) {}

void CWindow::PaintChildren(CDC* dc, const Rect& clip) {
  for (CWindow* c = m_LastChild; c; c = c->m_Prev) {
    if (!c->HasStyle(kStyleVisible)) continue;
    // The clip narrows on the way down, so a window never paints outside any of its ancestors.
    const Rect area = IntersectRects(c->m_Rect, clip);
    if (area.IsEmpty()) continue;
    dc->SetClipRect(ToRect32(area));
    c->OnPaint(dc, area);
    c->PaintChildren(dc, area);
    c->OnPostPaint(dc, area);
  }
  // Puts the caller's clip back. In a nested call that is the child's own area, under which its
  // OnPostPaint then draws on top of its children.
  dc->SetClipRect(ToRect32(clip));
}

void CWindow::Invalidate(const Rect* rect, bool ownArea) {
  if (m_Desktop) m_Desktop->AddDirtyRect(rect ? *rect : m_Rect, this, ownArea);
}

bool CWindow::HitTest(Point p) {
  return HasStyle(kStyleVisible) && p.x >= m_Rect.left && p.x <= m_Rect.right &&
         p.y >= m_Rect.top && p.y <= m_Rect.bottom;
}

CWindow* CWindow::ChildFromPoint(Point p) {
  for (CWindow* c = m_FirstChild; c; c = c->m_Next)
    if (c->HasStyle(kStyleVisible) && c->HitTest(p)) return c;
  return nullptr;
}

CWindow* CWindow::WindowFromPoint(Point p) {
  if (!HitTest(p)) return nullptr;
  // Only the topmost child under the point is asked; when it yields nothing, the answer is this
  // window and not a lower sibling.
  if (CWindow* c = ChildFromPoint(p))
    if (CWindow* w = c->WindowFromPoint(p)) return w;
  return this;
}

bool CWindow::IsUncovered(const Rect* rect) {
  // The part outside the window is cut off first, and when nothing remains the answer is false.
  const Rect area = rect ? IntersectRects(*rect, m_Rect) : m_Rect;
  if (area.IsEmpty()) return false;
  for (const CWindow* w = this;; w = w->m_Parent) {
    // At each level only the siblings above can cover the area, and those come earlier in the
    // list. They count with their whole rectangle here, whether or not they are opaque.
    for (const CWindow* s = w->m_Prev; s; s = s->m_Prev)
      if (s->HasStyle(kStyleVisible) && Rect::Overlap(s->m_Rect, area)) return false;
    const CWindow* parent = w->m_Parent;
    if (!parent) return true;
    // Every ancestor must be visible and contain the area entirely; one pixel outside is enough
    // for false.
    if (!parent->HasStyle(kStyleVisible) || !Rect::IsInside(area, parent->m_Rect)) return false;
  }
}

// On entry count is the capacity of out, on return the number of rectangles written. The region
// starts as the window's rectangle, loses the opaque parts of the siblings above it, is clipped to
// the parent, and the same is repeated one level up until the root. A 100 by 100 window whose
// right half lies under an opaque sibling comes out as its left half.
Result CWindow::GetVisibleRegion(Rect* out, s16& count, const Rect* clip) {
  const s16 capacity = count;
  count = 0;
  if (!HasStyle(kStyleVisible)) return nullptr;
  Rect region[kVisibleRegionCapacity];
  s16 n = 0;
  const Rect start = clip ? IntersectRects(m_Rect, *clip) : m_Rect;
  if (!start.IsEmpty()) region[n++] = start;
  Result result = nullptr;
  const CWindow* w = this;
  for (; n > 0; w = w->m_Parent) {
    for (CWindow* s = w->m_Prev; s && n > 0; s = s->m_Prev) {
      if (!s->HasStyle(kStyleVisible)) continue;
      Rect opaque[kOpaqueRegionCapacity];
      s16 opaqueCount = kOpaqueRegionCapacity;
      // A sibling that reports an error cuts nothing, so the result may be too large but not too
      // small.
      if (s->GetOpaqueRegion(opaque, opaqueCount)) continue;
      opaqueCount = std::clamp<s16>(opaqueCount, 0, kOpaqueRegionCapacity);
      // On BUFFERTOOSMALL the region keeps the uncut rectangles: it still covers the visible part.
      if (Result r = SubtractRects(region, n, kVisibleRegionCapacity, opaque, opaqueCount))
        result = r;
    }
    const CWindow* parent = w->m_Parent;
    if (!parent) break;
    // Under a hidden ancestor nothing shows; count is still 0 from the start, and this is no
    // error.
    if (!parent->HasStyle(kStyleVisible)) return nullptr;
    ClipRects(region, n, parent->m_Rect);
  }
  // A region that is left means the loop has climbed to the root. If that is the desktop, only its
  // scrolled view counts: bounds 0 to 799 with a scroll of 100 show 100 to 899.
  if (n > 0 && m_Desktop && w == static_cast<const CWindow*>(m_Desktop)) {
    const Point scroll = m_Desktop->GetScrollOffset();
    const Rect& d = m_Desktop->Bounds();
    ClipRects(region, n,
              Rect{s16(d.left + scroll.x), s16(d.top + scroll.y), s16(d.right + scroll.x),
                   s16(d.bottom + scroll.y)});
  }
  if (n == 0 || capacity <= 0) return n == 0 ? result : BUFFERTOOSMALL;
  Rect pieces[kVisibleRegionCapacity];
  std::copy(region, region + n, pieces);  // the band sweep reorders its input
  s16 written = capacity;
  if (Result r = NormalizeRegion(pieces, n, out, written)) {
    // The pieces are disjoint already; when even they do not fit, their bounding box covers.
    if (n <= capacity) {
      std::copy(region, region + n, out);
      count = n;
    } else {
      Rect box;
      for (s16 i = 0; i < n; ++i) box = BoundingRect(box, region[i]);
      out[0] = box;
      count = 1;
    }
    // The error is passed on although out already holds a covering region, so a caller may still
    // use what was written.
    return r;
  }
  count = written;
  return result;
}

// By default the whole rectangle hides what lies below. A window that lets others show through has
// to report less, or an error, which GetVisibleRegion takes as covering nothing.
Result CWindow::GetOpaqueRegion(Rect* out, s16& count) {
  if (count < 1) return BUFFERTOOSMALL;
  out[0] = m_Rect;
  count = 1;
  return nullptr;
}

CWindow* CWindow::GetCursorAt(Point p, s32& cursorId) {
  // The id is overwritten on the way down, so a deeper window with this style wins over its
  // ancestors. If no window sets it, the caller's value stays.
  if (HasStyle(kStyleSetCursor)) cursorId = m_CursorId;
  if (CWindow* c = ChildFromPoint(p)) return c->GetCursorAt(p, cursorId);
  if (HasStyle(kStyleForceCursor)) cursorId = m_CursorId;
  return this;
}

MessageResult CWindow::HandleMessage(CMessage*) { return 0; }
void CWindow::OnKey(u32, u32, u32) {}
void CWindow::OnMouse(u32, Point) {}

CDDServer* CWindow::GetDragServerAt(Point p) {
  CWindow* c = ChildFromPoint(p);
  return c ? c->GetDragServerAt(p) : nullptr;
}

// Unlike GetDragServerAt, this goes on to lower siblings when the topmost one under the point has
// no client.
CDDClient* CWindow::GetDropClientAt(Point p) {
  for (CWindow* c = m_FirstChild; c; c = c->m_Next)
    if (c->HasStyle(kStyleVisible) && c->HitTest(p))
      if (CDDClient* client = c->GetDropClientAt(p)) return client;
  return nullptr;
}

void CWindow::InsertChildTop(CWindow* child, bool redraw) {
  // Linking a window below itself would close the parent chain into a loop, and the walks up that
  // chain would not end.
  if (!child || IsSelfOrAncestor(child, this)) return;
  // A window lives in one list only.
  if (child->m_Parent) child->m_Parent->RemoveChild(child, redraw);
  child->m_Prev = nullptr;
  child->m_Next = m_FirstChild;
  if (m_FirstChild)
    m_FirstChild->m_Prev = child;
  else
    m_LastChild = child;
  m_FirstChild = child;
  child->m_Parent = this;
  // The desktop has to be set before the area is registered, because Invalidate does nothing
  // without one.
  child->SetDesktop(m_Desktop);
  RaiseDesktopFlags(true, true);
  if (redraw) child->Invalidate(nullptr, false);
}

void CWindow::InsertChildBottom(CWindow* child, bool redraw) {
  if (!child || IsSelfOrAncestor(child, this)) return;
  if (child->m_Parent) child->m_Parent->RemoveChild(child, redraw);
  child->m_Next = nullptr;
  child->m_Prev = m_LastChild;
  if (m_LastChild)
    m_LastChild->m_Next = child;
  else
    m_FirstChild = child;
  m_LastChild = child;
  child->m_Parent = this;
  child->SetDesktop(m_Desktop);
  RaiseDesktopFlags(true, true);
  if (redraw) child->Invalidate(nullptr, false);
}

// Changes links only: the caller makes sure that the child is in this list and raises the flags.
// m_Desktop stays as it was until an insertion sets it.
void CWindow::Unlink(CWindow* child) {
  if (child->m_Prev)
    child->m_Prev->m_Next = child->m_Next;
  else
    m_FirstChild = child->m_Next;
  if (child->m_Next)
    child->m_Next->m_Prev = child->m_Prev;
  else
    m_LastChild = child->m_Prev;
  child->m_Next = child->m_Prev = nullptr;
  child->m_Parent = nullptr;
}

bool CWindow::RemoveChild(CWindow* child, bool redraw) {
  if (!child || child->m_Parent != this) return false;
  RaiseDesktopFlags(true, true);
  // Registered while the child still has its place in the list, so the windows above it trim the
  // area correctly.
  if (redraw) child->Invalidate(nullptr, false);
  Unlink(child);
  return true;
}

bool CWindow::MoveChildToTop(CWindow* child, bool redraw) {
  // The area is registered once, by the insertion, when nothing among the siblings lies above the
  // child any more.
  if (!RemoveChild(child, false)) return false;
  InsertChildTop(child, redraw);
  return true;
}

// Going down, the window changes only where it was visible: that area is registered before the
// move, while the windows above it still trim it correctly. After the move they would also trim
// the area where the window showed above them.
bool CWindow::MoveChildToBottom(CWindow* child, bool redraw) {
  if (!child || child->m_Parent != this) return false;
  if (redraw) child->Invalidate(nullptr, false);
  RemoveChild(child, false);
  InsertChildBottom(child, false);
  return true;
}

bool CWindow::MoveChildUnder(CWindow* child, CWindow* sibling, bool redraw) {
  if (!IsChild(child) || !IsChild(sibling) || child == sibling) return false;
  // The child is already directly below the sibling, so there is nothing to redraw.
  if (sibling->m_Next == child) return true;
  // The area where the child showed, and the one where it shows now.
  if (redraw) child->Invalidate(nullptr, false);
  RaiseDesktopFlags(true, true);
  // The window stays in the same list and on the same desktop, so relinking is enough; Unlink has
  // cleared m_Parent, which is set again here.
  Unlink(child);
  child->m_Parent = this;
  child->m_Prev = sibling;
  child->m_Next = sibling->m_Next;
  if (sibling->m_Next)
    sibling->m_Next->m_Prev = child;
  else
    m_LastChild = child;
  sibling->m_Next = child;
  if (redraw) child->Invalidate(nullptr, false);
  return true;
}

bool CWindow::IsChild(const CWindow* window) const { return window && window->m_Parent == this; }

// The time is written only when a queue is found, so callers preset it.
CMessageHeap* CWindow::GetQueue(u32* now) const {
  if (!m_Desktop) return nullptr;
  COSWindow* os = m_Desktop->GetOSWindow();
  CTerminal* terminal = os ? os->GetTerminal() : nullptr;
  if (!terminal || !terminal->GetQueue()) return nullptr;
  *now = terminal->GetTime();
  return terminal->GetQueue();
}

Result CWindow::PostMessage(CWindow* target, u32 code, MessageParam param1, MessageParam param2,
                            u32 delay) {
  // Taken before the queue is looked up, so a post that fails uses up a number as well.
  const u32 sequence = NextWindowMessageSequence();
  u32 now = 0;
  CMessageHeap* queue = GetQueue(&now);
  if (!queue) return NOTFOUND;
  CMessage m;
  m.targetKind = kTargetWindow;
  m.target = target;
  m.sourceKind = kSourceWindow;
  m.source = this;
  m.code = code;
  m.param1 = param1;
  m.param2 = param2;
  m.postTime = now;
  m.dueTime = now + delay;
  m.sequence = sequence;
  return queue->Push(m);
}

MessageResult CWindow::SendMessage(CWindow* target, u32 code, MessageParam param1,
                                   MessageParam param2, u32 extraDelay) {
  u32 now = 0;
  CMessageHeap* queue = GetQueue(&now);
  if (!queue) return 0;
  CMessage m;
  m.targetKind = kTargetWindow;
  m.target = target;
  m.sourceKind = kSourceWindow;
  m.source = this;
  m.code = code;
  m.param1 = param1;
  m.param2 = param2;
  m.postTime = now;
  m.dueTime = now + extraDelay;
  // A sent message takes no number from the sequence of posted ones.
  m.sequence = 0;
  return queue->Deliver(&m);
}

// Client coordinates count from the window's upper left corner: with that corner at (100, 50),
// client (5, 5) is desktop (105, 55). Rectangles shift both corners and keep their size.
Point CWindow::ClientToDesktop(Point p) const {
  return Point{s16(p.x + m_Rect.left), s16(p.y + m_Rect.top)};
}
Point CWindow::DesktopToClient(Point p) const {
  return Point{s16(p.x - m_Rect.left), s16(p.y - m_Rect.top)};
}
Rect CWindow::ClientToDesktop(const Rect& r) const {
  return Rect{s16(r.left + m_Rect.left), s16(r.top + m_Rect.top), s16(r.right + m_Rect.left),
              s16(r.bottom + m_Rect.top)};
}
Rect CWindow::DesktopToClient(const Rect& r) const {
  return Rect{s16(r.left - m_Rect.left), s16(r.top - m_Rect.top), s16(r.right - m_Rect.left),
              s16(r.bottom - m_Rect.top)};
}

void CWindow::RaiseDesktopFlags(bool hover, bool region) {
  if (!m_Desktop) return;
  if (hover) m_Desktop->RaiseHoverFlag();
  if (region) m_Desktop->RaiseRegionFlag();
}

MessageResult CDesktopMsgHeap::Dispatch(CMessage* message) {
  // Messages for other kinds of target are left to the base class; a window message without a
  // window is dropped with the result 0.
  if (message->targetKind != kTargetWindow) return CMessageHeap::Dispatch(message);
  CWindow* w = message->TargetWindow();
  return w ? w->HandleMessage(message) : 0;
}

}  // namespace DOKA

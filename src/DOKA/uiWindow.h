// The window tree: every visible element of the interface is a CWindow, a rectangle in desktop
// coordinates with a style word, a parent and a z-ordered list of children (first child topmost).
// Children are not clipped by storage, only by the geometric queries, which intersect with every
// ancestor. Messages between windows go through the desktop's queue, CDesktopMsgHeap.
#pragma once
#include "DOKA/uiMessage.h"
#include "DOKA/uiObject.h"
#include "DOKA/uiRect.h"

namespace DOKA {

using KOB::s64;
using KOB::u16;
using KOB::u32;
using KOB::u64;

class CDC;
class CDesktop;
class CDDServer;
class CDDClient;

// Style bits the framework interprets; 0x10000 and above belong to each control class.
constexpr u32 kStyleTransparent = 0x1;  // does not paint its whole rectangle
constexpr u32 kStyleVisible = 0x2;
constexpr u32 kStyleSetCursor = 0x4;    // offers its cursor id before asking the child
constexpr u32 kStyleForceCursor = 0x8;  // sets its cursor id where no child is under the point
constexpr u32 kStyleColorUpdate = 0x10;
constexpr u32 kStyleColorAware = 0x20;
constexpr u32 kStyleInactive = 0x100;
constexpr u32 kStyleDisabled = 0x200;
constexpr u32 kStyleTabStop = 0x400;  // on controls
constexpr u32 kStyleModal = 0x400;    // on dialogs
constexpr u32 kStyleOwnOSWindow = 0x800;
constexpr u32 kStyleShown = 0x1000;
constexpr u32 kStyleHiddenByPage = 0x8000;
constexpr u32 kStyleClassFirst = 0x10000;

// Region capacities of the geometric queries.
constexpr s16 kVisibleRegionCapacity = 128;
constexpr s16 kOpaqueRegionCapacity = 16;

// The intersection of a and b; empty as (1, 1, 0, 0).
Rect IntersectRects(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one adds nothing.
Rect BoundingRect(const Rect& a, const Rect& b);
// Width x height with inclusive edges; 0 for an empty rectangle.
s64 RectArea(const Rect& r);
// A point packed into a message parameter: x in the low, y in the high 16 bits.
inline MessageParam PackPoint(Point p) { return MessageParam(u16(p.x) | u32(u16(p.y)) << 16); }
inline Point UnpackPoint(MessageParam v) { return Point{s16(u16(v)), s16(u16(v >> 16))}; }

// a * b / c with a 64-bit intermediate, truncating toward zero; 0 when c is 0.
s32 MulDiv(s32 a, s32 b, s32 c);
s16 MulDiv(s16 a, s16 b, s16 c);
u16 MulDiv(u16 a, u16 b, u16 c);
u32 MulDiv(u32 a, u32 b, u32 c);

class CWindow : public virtual CObject {
  DOKA_CLASS(CWindow, CObject)
 public:
  // Linked as the parent's topmost child on the parent's desktop; rect null gives the empty
  // rectangle. A window made without parent has no desktop and no links.
  CWindow(CWindow* parent, const Rect* rect, u32 style);
  // The root form the desktop uses: empty rectangle, style visible | COLORUPDATE | COLORAWARE.
  CWindow();
  // Destroys the children, unlinks itself, cancels its queued messages and tells the desktop.
  ~CWindow() override;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  virtual void GetRect(Rect& out) const;
  virtual void SetRect(const Rect& rect, bool redraw, bool moveChildren);
  virtual u32 GetStyle() const;
  virtual void SetStyle(u32 style, bool redraw);
  virtual void SetParent(CWindow* parent, bool redraw);
  virtual void SetDesktop(CDesktop* desktop);
  virtual s32 GetId() const;
  virtual CWindow* FindChild(s32 id);
  // Draws the window itself before its children.
  virtual void OnPaint(CDC* dc, const Rect& clip);
  // Draws over the children after them.
  virtual void OnPostPaint(CDC* dc, const Rect& clip);
  virtual void PaintChildren(CDC* dc, const Rect& clip);
  // rect null: the whole window. ownArea: the window's own area (painted with its subtree);
  // clear: the area of its parent (what lies below the window).
  virtual void Invalidate(const Rect* rect, bool ownArea);
  virtual bool HitTest(Point p);
  virtual CWindow* ChildFromPoint(Point p);
  virtual CWindow* WindowFromPoint(Point p);
  // Whether rect (null: the window's rectangle), cut to the window, is free of every visible
  // window above it and lies inside every ancestor.
  virtual bool IsUncovered(const Rect* rect);
  // The part of the window not hidden by windows above, as disjoint rectangles. count holds the
  // capacity of out on entry and the number written on return. BUFFERTOOSMALL when the pieces do
  // not fit the working region or out; what is written then still covers the whole visible part.
  virtual Result GetVisibleRegion(Rect* out, s16& count, const Rect* clip);
  // What this window hides of what lies below: by default its rectangle.
  virtual Result GetOpaqueRegion(Rect* out, s16& count);
  // The window that takes the mouse at p; cursorId is updated by SETCURSOR and FORCECURSOR.
  virtual CWindow* GetCursorAt(Point p, s32& cursorId);
  // Every message delivered to the window; 0 when not handled.
  virtual MessageResult HandleMessage(CMessage* message);
  virtual void OnKey(u32 code, u32 virtualKey, u32 character);
  virtual void OnMouse(u32 code, Point p);
  virtual CDDServer* GetDragServerAt(Point p);
  virtual CDDClient* GetDropClientAt(Point p);

  bool HasStyle(u32 bits) const { return (m_Style & bits) == bits; }
  void ModifyStyle(u32 add, u32 remove, bool redraw) {
    SetStyle((GetStyle() & ~remove) | add, redraw);
  }
  void InsertChildTop(CWindow* child, bool redraw);
  void InsertChildBottom(CWindow* child, bool redraw);
  // False when child is null or not a direct child. The child keeps its desktop.
  bool RemoveChild(CWindow* child, bool redraw);
  bool MoveChildToTop(CWindow* child, bool redraw);
  bool MoveChildToBottom(CWindow* child, bool redraw);
  // Puts child directly beneath sibling, another child. False when either is not a child or
  // they are the same window.
  bool MoveChildUnder(CWindow* child, CWindow* sibling, bool redraw);
  bool IsChild(const CWindow* window) const;

  // Queues a message for target through the desktop's terminal, due after delay ms. Null on
  // success; 0 (success, nothing queued) without OS window or terminal; else Push's result.
  Result PostMessage(CWindow* target, u32 code, MessageParam param1, MessageParam param2,
                     u32 delay);
  // Delivers a message to target at once through the same queue; 0 without a queue.
  MessageResult SendMessage(CWindow* target, u32 code, MessageParam param1, MessageParam param2,
                            u32 extraDelay);

  CWindow* GetParent() const { return m_Parent; }
  CDesktop* GetDesktop() const { return m_Desktop; }
  CWindow* GetNextSibling() const { return m_Next; }
  CWindow* GetPrevSibling() const { return m_Prev; }
  CWindow* GetFirstChild() const { return m_FirstChild; }
  CWindow* GetLastChild() const { return m_LastChild; }
  s32 GetCursorId() const { return m_CursorId; }
  void SetCursorId(s32 id) { m_CursorId = id; }
  const Rect& Bounds() const { return m_Rect; }

  // Between window-relative and desktop coordinates.
  Point ClientToDesktop(Point p) const;
  Point DesktopToClient(Point p) const;
  Rect ClientToDesktop(const Rect& r) const;
  Rect DesktopToClient(const Rect& r) const;

 protected:
  void RaiseDesktopFlags(bool hover, bool region);
  // The desktop's message queue with its terminal clock; null when there is none.
  CMessageHeap* GetQueue(u32* now) const;

  CDesktop* m_Desktop = nullptr;
  CWindow* m_Parent = nullptr;
  Rect m_Rect;
  CWindow* m_Next = nullptr;
  CWindow* m_Prev = nullptr;
  CWindow* m_FirstChild = nullptr;
  CWindow* m_LastChild = nullptr;
  u32 m_Style = 0;
  s32 m_CursorId = 0;

 private:
  void Unlink(CWindow* child);
};

// The desktop's queue: window targets receive messages through HandleMessage.
class CDesktopMsgHeap : public CMessageHeap {
 public:
  CDesktopMsgHeap(u32 capacity, u32 filterCapacity) : CMessageHeap(capacity, filterCapacity) {}
  MessageResult Dispatch(CMessage* message) override;
};

}  // namespace DOKA

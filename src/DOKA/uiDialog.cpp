/*
 * Gives a window dialog behaviour: dragging by its frame, Enter and Escape as button presses,
 * child layout on resize, and a modal role. A press on a frame part captures the mouse, and each
 * move then computes a new rectangle that SetRect passes on to the children. Show records the
 * layout reference and takes the modal role; Close gives it up and deletes the dialog, so callers
 * must not use the object after Close has gone through. RunModal moves the dialog onto a desktop
 * of its own in a separate OS window.
 */
#include "DOKA/uiDialog.h"

#include <algorithm>

#include "DOKA/uiButton.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiTerminal.h"

namespace DOKA {

namespace {

s32 FrameHitTest(CUIDialog* dialog, Point p) { return dialog ? dialog->HitTestFrame(p) : 0; }

s16 ClampS16(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

// Moves the edge given by 'moving' so that the extent from 'fixed' stays within the limits; the
// extent counts both edges. Returns whether the edge was put back.
bool LimitEdge(s16& moving, s16 fixed, bool movingIsFar, s32 minimum, s32 maximum) {
  const s32 extent = movingIsFar ? s32(moving) - fixed + 1 : s32(fixed) - moving + 1;
  const s32 limit = extent > maximum ? maximum : extent < minimum ? minimum : extent;
  if (limit == extent) return false;
  moving = ClampS16(movingIsFar ? s32(fixed) + limit - 1 : s32(fixed) - limit + 1);
  return true;
}

}  // namespace

// Starts without the shown bit; Show sets it, and Close considers only shown dialogs when it
// passes on the modal role.
CUIDialog::CUIDialog(CWindow* parent, const Rect* rect, u32 style) : CWindow(parent, rect, style) {
  m_StoredRect = m_Rect;
  ModifyStyle(0, kStyleShown, true);
}

CUIDialog::~CUIDialog() {
  // The slot is the owner's pointer to this dialog; clearing it keeps the owner from holding a
  // deleted object.
  if (m_OwnerSlot) *m_OwnerSlot = nullptr;
  // Only this dialog's own record: another dialog's modal run keeps its reference.
  if (m_Desktop)
    if (COSWindow* os = m_Desktop->GetOSWindow())
      if (os->GetModalDialog() == this) os->SetModalDialog(nullptr);
}

void CUIDialog::SendToChildren(u32 code) {
  for (CWindow* c = m_FirstChild; c;) {
    // Read before the call, because the handler may delete the child it is sent to.
    CWindow* next = c->GetNextSibling();
    SendMessage(c, code, 0, 0, 0);
    c = next;
  }
}

void CUIDialog::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  if (rect == m_Rect) return;
  bool handled = false;
  if (moveChildren) {
    const s32 dx = s32(rect.left) - m_Rect.left, dy = s32(rect.top) - m_Rect.top;
    for (CWindow* c = m_LastChild; c;) {
      CWindow* prev = c->GetPrevSibling();
      Rect newRect = rect, stored = m_StoredRect;
      // A nonzero answer means the child placed itself, using the new rectangle and the stored
      // reference. Otherwise it keeps its offset from the top left corner: a dialog moved from
      // left 10 to 25 shifts it by 15, while dragging the right edge leaves it in place. The
      // pointers are to locals and hold only during the call.
      if (!SendMessage(c, kMsgRelayout, reinterpret_cast<MessageParam>(&newRect),
                       reinterpret_cast<MessageParam>(&stored), 0)) {
        Rect r;
        c->GetRect(r);
        r = Rect{s16(r.left + dx), s16(r.top + dy), s16(r.right + dx), s16(r.bottom + dy)};
        c->SetRect(r, false, true);
      }
      handled = true;
      c = prev;
    }
  }
  // The children are already placed, so the base must not move them a second time.
  CWindow::SetRect(rect, redraw || handled, false);
}

void CUIDialog::OnPaint(CDC*, const Rect&) {}

CWindow* CUIDialog::GetCursorAt(Point p, s32& cursorId) {
  // The frame takes precedence over children, so one that overlaps the border does not swallow a
  // drag.
  if (HitTestFrame(p) != 0) return this;
  return CWindow::GetCursorAt(p, cursorId);
}

MessageResult CUIDialog::HandleMessage(CMessage* message) {
  // A dialog with its own OS window fills the desktop and follows each size change of it.
  if (message->code == kMsgOSWindowResized && HasStyle(kStyleOwnOSWindow) && m_Desktop) {
    Rect r;
    m_Desktop->GetRect(r);
    SetRect(r, false, true);
  } else if (message->code == kMsgTextEnter) {
    PressButton(m_EnterId);
  }
  return 0;
}

void CUIDialog::OnKey(u32 code, u32 virtualKey, u32) {
  // Acts on the release of a key, whether it arrives directly or is passed up by a child.
  if (code != kMsgKeyUp && code != kMsgKeyUp + kMsgFromChild) return;
  if (virtualKey == 27)
    PressButton(m_EscId);
  else if (virtualKey == 13)
    PressButton(m_EnterId);
}

void CUIDialog::PressButton(s32 id) {
  // Id 0 means that no button is assigned.
  if (id == 0) return;
  if (CUIButton* button = GetControl<CUIButton>(id))
    button->Notify(button->GetTargetId(), kMsgCommand, MessageParam(u32(id)), 0, 0);
}

void CUIDialog::OnMouse(u32 code, Point p) {
  switch (code) {
    case kMsgMouseMove: {
      // The position kept for the next move. When a limit stops an edge, the edge's position is
      // stored instead of the pointer's: with the edge held at 149 and the pointer at 120, moving
      // back to 130 still leaves it at 149, and it follows again once the pointer passes 149.
      Point at = p;
      if (m_DragMode) {
        const s32 dx = s32(p.x) - m_LastMouse.x, dy = s32(p.y) - m_LastMouse.y;
        Rect r = m_Rect;
        // The move mode is compared as a whole value; the other modes are edge bits, so a corner
        // adjusts two edges.
        if (m_DragMode == kFrameMove) {
          r = Rect{ClampS16(r.left + dx), ClampS16(r.top + dy), ClampS16(r.right + dx),
                   ClampS16(r.bottom + dy)};
        } else {
          // A degenerate or crossed pair of limits still keeps the dialog at least 1 x 1.
          const s32 minW = std::max<s32>(1, m_MinSize.x), maxW = std::max<s32>(minW, m_MaxSize.x);
          const s32 minH = std::max<s32>(1, m_MinSize.y), maxH = std::max<s32>(minH, m_MaxSize.y);
          if (m_DragMode & kFrameTop) {
            r.top = ClampS16(r.top + dy);
            if (LimitEdge(r.top, r.bottom, false, minH, maxH)) at.y = r.top;
          }
          if (m_DragMode & kFrameBottom) {
            r.bottom = ClampS16(r.bottom + dy);
            if (LimitEdge(r.bottom, r.top, true, minH, maxH)) at.y = r.bottom;
          }
          if (m_DragMode & kFrameLeft) {
            r.left = ClampS16(r.left + dx);
            if (LimitEdge(r.left, r.right, false, minW, maxW)) at.x = r.left;
          }
          if (m_DragMode & kFrameRight) {
            r.right = ClampS16(r.right + dx);
            if (LimitEdge(r.right, r.left, true, minW, maxW)) at.x = r.right;
          }
        }
        SetRect(r, true, true);
      }
      m_LastMouse = at;
      break;
    }
    case kMsgLeftDown:
      m_LastMouse = p;
      if (m_Desktop) m_Desktop->SetFocus(this);
      m_DragMode = s16(HitTestFrame(p));
      // The capture keeps the moves coming when the pointer runs ahead of the dialog.
      if (m_DragMode && m_Desktop) m_Desktop->SetCapture(this);
      [[fallthrough]];
    // A press on a child also brings the dialog to the front, but takes no focus and starts no
    // drag.
    case kMsgLeftDown + kMsgFromChild:
      if (m_Parent && m_Parent->GetFirstChild() != this) m_Parent->MoveChildToTop(this, true);
      break;
    case kMsgLeftUp:
      if (m_Desktop && m_Desktop->GetCapture() == this) m_Desktop->SetCapture(nullptr);
      m_DragMode = 0;
      break;
    // Also arrives when the pointer leaves the surface, so a drag cannot go on without its
    // capture.
    case kMsgCaptureLost:
      m_DragMode = 0;
      break;
    default:
      break;
  }
}

void CUIDialog::Invalidate(const Rect* rect, bool ownArea) {
  CWindow::Invalidate(rect, ownArea && !HasStyle(kStyleVisible));
}

Result CUIDialog::Show() {
  // Taken together with the children's own records, so that later relayouts start from one
  // consistent state.
  m_StoredRect = m_Rect;
  SendToChildren(kMsgStoreLayoutOnShow);
  Invalidate(nullptr, true);
  if (HasStyle(kStyleModal) && m_Desktop) {
    m_Desktop->SetModal(this);
    if (m_FocusId == 0) m_Desktop->SetFocus(this);
  }
  if (m_FocusId != 0 && m_Desktop) m_Desktop->SetFocus(FindChild(m_FocusId));
  ModifyStyle(kStyleShown, 0, true);
  return nullptr;
}

Result CUIDialog::StoreLayout() {
  m_StoredRect = m_Rect;
  SendToChildren(kMsgStoreLayout);
  return nullptr;
}

MessageResult CUIDialog::Close(MessageParam result) {
  // If the OS window is destroyed here, this object is gone too, so the method returns without
  // touching a member.
  if (HasStyle(kStyleOwnOSWindow) && m_Desktop) {
    // Destroying the OS window deletes the run's desktop and this dialog with it.
    if (COSWindow* os = m_Desktop->GetOSWindow()) {
      if (os->GetModalDialog() == this) os->SetModalDialog(nullptr);
      if (CTerminal* terminal = os->GetTerminal())
        if (terminal->DestroyOSWindow(os)) return 0;
    }
  }
  // Copied to locals because they are needed after the delete.
  CWindow* parent = m_Parent;
  CDesktop* desktop = m_Desktop;
  // A nonzero answer from the parent refuses the close and is returned; the dialog then stays as
  // it is.
  if (parent)
    if (MessageResult answer = SendMessage(parent, kMsgCloseRequest, result, 0, 0)) return answer;
  Invalidate(nullptr, false);
  delete this;
  // The modal role goes to the topmost remaining shown modal dialog; on other windows the same
  // bit means a tab stop.
  if (parent && desktop) {
    for (CWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (c->HasStyle(kStyleModal | kStyleShown) && DOKA::QueryClass<CUIDialog>(c)) {
        desktop->SetModal(c);
        break;
      }
    }
  }
  return 0;
}

Result CUIDialog::RunModal(COSWindow* osWindow) {
  if (!osWindow) return BADPARAMS;
  // The desktop first, so that a failure leaves the dialog where it was.
  CDesktop* desktop = new CDesktop(osWindow);
  if (!desktop) return NOTENOUGHMEM;
  if (m_Parent) m_Parent->RemoveChild(this, true);
  desktop->InsertChildTop(this, false);
  Rect r;
  desktop->GetRect(r);
  // Fills the new desktop without moving the children.
  SetRect(r, true, false);
  osWindow->SetModalDialog(this);
  osWindow->SetHitTestHook(&FrameHitTest);
  osWindow->SetSizeLimits(m_MinSize, m_MaxSize);
  ModifyStyle(kStyleOwnOSWindow, 0, false);
  Invalidate(nullptr, true);
  desktop->UpdateDirtyRegion(false);
  desktop->Redraw();
  // Close may delete the dialog during the run, so no member may be used after this call.
  osWindow->Run();
  return nullptr;
}

// Zero means no frame part: a press then starts no drag and the children get the hit test.
s32 CUIDialog::HitTestFrame(Point) { return 0; }

void CUIDialog::ModifyChildStyle(s32 id, u32 add, u32 remove, bool redraw) {
  if (CWindow* child = FindChild(id)) child->ModifyStyle(add, remove, redraw);
}

// Gives null both when no child has the id and when the child is not of the requested class.
void* CUIDialog::GetControl(s32 id, const ClassRecord& record) {
  CWindow* child = FindChild(id);
  return child ? child->QueryClass(record) : nullptr;
}

}  // namespace DOKA

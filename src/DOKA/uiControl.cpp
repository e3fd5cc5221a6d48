/*
 * Gives controls their common behaviour: resizing with the parent, tooltips and notifications. A
 * store message records the current rectangle, and each later relayout message computes a new one
 * from that record and the parent's two rectangles. Messages not handled here, along with keys and
 * mouse input, climb to the parent with a raised code. Tooltips go through three global hooks
 * shared by all controls, and the owner hook tells a control whether the visible tooltip is its
 * own.
 */
#include "DOKA/uiControl.h"

#include <cstdlib>
#include <cstring>

#include "KOB/crTerminal.h"

namespace DOKA {

RolloverShowFunc RolloverShow = nullptr;
RolloverHideFunc RolloverHide = nullptr;
RolloverOwnerFunc RolloverOwner = nullptr;

namespace {
bool ShowsTooltipOf(const CUIControl* control) {
  return RolloverOwner && RolloverOwner() == control;
}
}  // namespace

CUIControl::CUIControl(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId,
                       ControlReleaseFunc release)
    : CWindow(parent, rect, style), m_Id(id), m_TargetId(targetId), m_Release(release) {
  // Copies m_Rect and not the argument, since rect may be null.
  m_StoredRect = m_Rect;
}

CUIControl::~CUIControl() {
  if (ShowsTooltipOf(this) && RolloverHide) RolloverHide();
  // Derived parts are already destroyed at this point, so a virtual call made by the release
  // function reaches the versions of this class. The help text still exists.
  if (m_Release) m_Release(this);
  std::free(m_HelpText);
  m_HelpText = nullptr;
}

bool CUIControl::HitTest(Point p) {
  if (HasStyle(kStyleInactive)) return false;
  return CWindow::HitTest(p);
}

void CUIControl::SetHAlign(s16 before, s16 size, s16 after) {
  m_HAlign[0] = before;
  m_HAlign[1] = size;
  m_HAlign[2] = after;
}

void CUIControl::SetVAlign(s16 before, s16 size, s16 after) {
  m_VAlign[0] = before;
  m_VAlign[1] = size;
  m_VAlign[2] = after;
}

// Works from the stored rectangle, so rounding does not build up over repeated resizes. If the
// parent widens from 100 to 140 with weights 1, 1, 2, a control stored at 10 to 30 shifts by 10
// and grows by 10, giving 20 to 50. The default weights 0, 0, 1 keep its size and its distance
// from the parent's top left.
void CUIControl::Relayout(const Rect& n, const Rect& s) {
  // Weights summing to 0 place nothing (MulDiv gives 0) instead of dividing by zero.
  const s16 dW = s16((n.right - n.left) - (s.right - s.left));
  const s16 dH = s16((n.bottom - n.top) - (s.bottom - s.top));
  const s16 hSum = s16(m_HAlign[0] + m_HAlign[1] + m_HAlign[2]);
  const s16 vSum = s16(m_VAlign[0] + m_VAlign[1] + m_VAlign[2]);
  const s16 x = s16(MulDiv(dW, m_HAlign[0], hSum) + (n.left - s.left));
  const s16 y = s16(MulDiv(dH, m_VAlign[0], vSum) + (n.top - s.top));
  Rect r;
  r.left = s16(m_StoredRect.left + x);
  r.right = s16(m_StoredRect.right + x + MulDiv(dW, m_HAlign[1], hSum));
  r.top = s16(m_StoredRect.top + y);
  r.bottom = s16(m_StoredRect.bottom + y + MulDiv(dH, m_VAlign[1], vSum));
  SetRect(r, false, true);
}

MessageResult CUIControl::HandleMessage(CMessage* message) {
  switch (message->code) {
    case kMsgControlQuery:
      return reinterpret_cast<MessageResult>(this);
    case kMsgRelayout:
      // Both parameters carry addresses of rectangles, the parent's new one first, which must stay
      // valid until the message is handled.
      if (message->param1 && message->param2)
        Relayout(*reinterpret_cast<const Rect*>(message->param1),
                 *reinterpret_cast<const Rect*>(message->param2));
      return 1;
    case kMsgStoreLayoutOnShow:
    case kMsgStoreLayout:
      m_StoredRect = m_Rect;
      return 0;
    default:
      if (m_Parent) {
        // Changes the caller's message in place, so a parent that also forwards it raises the code
        // once more.
        message->code += kMsgFromChild;
        m_Parent->HandleMessage(message);
      }
      return 0;
  }
}

void CUIControl::OnKey(u32 code, u32 virtualKey, u32 character) {
  if (m_Parent) m_Parent->OnKey(code + kMsgFromChild, virtualKey, character);
}

void CUIControl::OnMouse(u32 code, Point p) {
  if (m_Parent) m_Parent->OnMouse(code + kMsgFromChild, p);
  // The stored text decides whether there is a tooltip at all, even where a derived GetHelpText
  // supplies the words. It is read after the parent's handler, which must therefore leave this
  // control alive.
  if (!m_HelpText || !*m_HelpText) return;
  if (KOB::Terminal::IsCursorHidden()) {
    if (RolloverHide) RolloverHide();
    return;
  }
  if (code == kMsgMouseEnter) {
    if (RolloverShow) RolloverShow(GetHelpText(p), p, m_Rect, this);
  } else if (code == kMsgMouseLeave) {
    if (RolloverHide) RolloverHide();
  }
}

const char* CUIControl::GetHelpText(Point) { return m_HelpText ? m_HelpText : ""; }

void CUIControl::SetHelpText(const char* text) {
  if (!text) text = "";
  if (std::strcmp(text, m_HelpText ? m_HelpText : "") == 0) return;
  // The copy is made before the old text is freed, so text may point into the old string, and a
  // failed allocation keeps the old one.
  char* copy = nullptr;
  if (*text) {
    const std::size_t length = std::strlen(text) + 1;
    copy = static_cast<char*>(std::malloc(length));
    if (!copy) return;
    std::memcpy(copy, text, length);
  }
  std::free(m_HelpText);
  m_HelpText = copy;
  if (ShowsTooltipOf(this) && RolloverShow)
    RolloverShow(GetHelpText(Point{m_Rect.left, m_Rect.top}), Point{m_Rect.left, m_Rect.top},
                 m_Rect, this);
}

MessageResult CUIControl::Notify(s32 targetId, u32 code, MessageParam param1,
                                 MessageParam param2, s32 delay) {
  CWindow* target = nullptr;
  if (targetId != 0) {
    target = FindChild(targetId);
    if (!target && m_Parent) target = m_Parent->FindChild(targetId);
  }
  if (!target) target = m_Parent;
  if (!target) return 0;
  if (delay == kNotifySend) return SendMessage(target, code, param1, param2, 0);
  // Negative delays other than kNotifySend are posted with a delay of 0.
  PostMessage(target, code, param1, param2, u32(delay < 0 ? 0 : delay));
  return 0;
}

}  // namespace DOKA

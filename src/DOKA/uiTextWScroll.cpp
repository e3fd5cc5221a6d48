// The text field's scroll bars: found by id among its children and siblings each time they are
// needed (a bar destroyed before the field leaves nothing dangling), given the ranges of the text
// and moved with the view; their notifications and the wheel move the view in turn. The caret's
// blink message is served here too.
#include "DOKA/uiTextW.h"

#include "DOKA/uiDesktop.h"
#include "DOKA/uiScroll.h"

namespace DOKA {

CUIScroll* CUITextW::FindScroll(s32 id) {
  if (!id) return nullptr;
  CWindow* w = FindChild(id);
  if (!w && m_Parent) w = m_Parent->FindChild(id);
  return DOKA::QueryClass<CUIScroll>(w);
}

void CUITextW::AttachScrollBars() {
  const u32 styles = kScrollAutoMove | kScrollAutoDisable;
  if (CUIScroll* h = FindScroll(m_HScrollId)) h->ModifyStyle(styles, 0, false);
  if (CUIScroll* v = FindScroll(m_VScrollId)) v->ModifyStyle(styles, 0, false);
  UpdateScrollBars(true);
}

void CUITextW::UpdateScrollBars(bool redraw) {
  if (CUIScroll* h = FindScroll(m_HScrollId)) {
    s32 lo = 0, hi = m_TextWidth;
    if (HasStyle(kTextTightHScroll)) {
      hi = m_TextWidth - m_Rect.Width();
    } else if (HasStyle(kTextAlignCenter)) {
      lo = -m_WrapWidth;
      hi = m_WrapWidth;
    } else if (HasStyle(kTextAlignRight)) {
      hi = m_WrapWidth;
    }
    h->SetRange(lo, hi, 10, 1, redraw);
    h->SetPos(m_ScrollX > 0 ? m_ScrollX : 0, redraw);
  }
  if (CUIScroll* v = FindScroll(m_VScrollId)) {
    s32 page = m_Rect.Height() / m_LineHeight;
    if (page < 1) page = 1;
    const s32 hi = HasStyle(kTextTightVScroll) ? m_LineCount - page : m_LineCount - 1;
    v->SetRange(0, hi, page, 1, redraw);
    v->SetPos(m_FirstLine, redraw);
  }
  if (m_FirstLine != m_ReportedFirstLine) {
    m_ReportedFirstLine = m_FirstLine;
    Send(kMsgTextCursorMoved);
  }
  if (redraw) Invalidate(nullptr, true);
  UpdateCaret();
}

MessageResult CUITextW::HandleMessage(CMessage* message) {
  switch (message->code) {
    case kMsgStoreLayoutOnShow:
      AttachScrollBars();
      break;
    case kMsgSpinStep:
      NumberStep(s32(message->param1));
      break;
    case kMsgScrollTrack:
    case kMsgScrollStep:
    case kMsgScrollDrag:
    case kMsgScrollDragEnd: {
      CWindow* source = message->sourceKind == kSourceWindow ? message->SourceWindow() : nullptr;
      if (!source) break;
      if (source == FindScroll(m_HScrollId)) {
        m_ScrollX = s32(message->param1);
        UpdateScrollBars(true);
      } else if (source == FindScroll(m_VScrollId)) {
        SetFirstLine(s32(message->param1));
        UpdateScrollBars(true);
      }
      break;
    }
    case kMsgWheel:
      if (FindScroll(m_VScrollId)) {
        const s32 old = m_FirstLine;
        s64 line = s64(m_FirstLine) - s32(u32(message->param2));
        if (line > m_LineCount - 1) line = m_LineCount - 1;
        if (line < 0) line = 0;
        m_FirstLine = s32(line);
        UpdateScrollBars(true);
        if (m_FirstLine != old) PassInputOn = 0;
      }
      break;
    case kMsgCaretBlink:
      if (!HasStyle(kTextCursor) || !HasFocus()) {
        m_Blinking = false;
        break;
      }
      // A blink of an older serial only restarts the period: the caret stays shown after a move.
      if (u32(message->param1) == m_BlinkSerial) {
        if (m_SelStart != m_SelEnd) {
          m_Style |= kTextCursorVisible;
        } else {
          m_Style ^= kTextCursorVisible;
          Invalidate(&m_Caret, true);
        }
      }
      if (PostMessage(this, kMsgCaretBlink, MessageParam(m_BlinkSerial), 0, kBlinkPeriod))
        m_Blinking = false;
      break;
    default:
      break;
  }
  return CUIControl::HandleMessage(message);
}

}  // namespace DOKA

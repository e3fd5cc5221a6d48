/*
 * Turns mouse input and companion-button commands into positions within a range, and runs an arrow
 * pair that sends steps while held. In the scroll bar the position and the thumb's pixel place are
 * two forms of one value: SetPos derives the thumb from the position, and a drag goes the other
 * way through PosFromThumb. Changes of rectangle, style or thumb image run through ComputeTrack,
 * which ends in SetPos, so the thumb is placed again on the new track. Held presses repeat through
 * messages that a control posts to itself, and a tick is acted on only while its press still
 * holds.
 */
#include "DOKA/uiScroll.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"

namespace DOKA {

namespace {

// Offset of the press point from the thumb's centre; one for the program, since only one thumb
// can be dragged at a time.
s16 g_DragAnchor = 0;

// Marks a pixel that belongs to no image and, used as a key, an image without transparency.
constexpr u32 kNoPixel = 0xFFFFFFFFu;

// "1".."9": columns 0..8; letters: their place in the alphabet; anything else column 0.
u8 ColumnOf(char letter) {
  if (letter >= '1' && letter <= '9') return u8(letter - '1');
  if (letter >= 'A' && letter <= 'Z') return u8(letter - 'A');
  if (letter >= 'a' && letter <= 'z') return u8(letter - 'a');
  return 0;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
s16 ToS16(s64 v) { return s16(std::clamp<s64>(v, -32768, 32767)); }

// Passes a negative value as its 32-bit pattern, -1 as 0xFFFFFFFF, so a receiver gets the sign
// back with a cast to s32.
MessageParam Param(s32 v) { return MessageParam(u32(v)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scroll bar

CUIScroll::CUIScroll(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CUIControl(parent, rect, style | kStyleTransparent, id, targetId, nullptr) {
  // There is no thumb yet, so the track spans the whole rectangle; SetThumb later shortens it by
  // the thumb's extent.
  const bool vertical = style & kScrollVertical;
  m_TrackStart = vertical ? m_Rect.top : m_Rect.left;
  m_TrackEnd = vertical ? m_Rect.bottom : m_Rect.right;
  m_ThumbPos = m_TrackStart;
}

// m_ThumbLength is the width of one image column for both axes, so a vertical bar has to take its
// extent from the image height.
s16 CUIScroll::ThumbExtent() const {
  if (!m_Thumb) return 0;
  return HasStyle(kScrollVertical) ? ToS16(m_Thumb->GetHeight()) : m_ThumbLength;
}

// The track holds the places of the thumb's first pixel, so its end lies one extent short of the
// rectangle's inclusive edge. With left 10, right 109 and a thumb of 20 it runs 10..90, and at 90
// the thumb covers 90..109.
void CUIScroll::ComputeTrack(const Rect& rect, bool vertical) {
  if (m_Thumb) {
    m_TrackStart = vertical ? rect.top : rect.left;
    const s32 end = vertical ? s32(rect.bottom) - m_Thumb->GetHeight() + 1
                             : s32(rect.right) - m_ThumbLength + 1;
    // A bar shorter than its thumb has a track of no length.
    m_TrackEnd = std::max(m_TrackStart, ToS16(end));
  }
  SetPos(m_Pos, false);
}

void CUIScroll::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  ComputeTrack(rect, HasStyle(kScrollVertical));
  CUIControl::SetRect(rect, redraw, moveChildren);
}

void CUIScroll::SetStyle(u32 style, bool redraw) {
  // The window operation first, so that the track follows the new axis.
  CUIControl::SetStyle(style | kStyleTransparent, redraw);
  ComputeTrack(m_Rect, HasStyle(kScrollVertical));
}

// Takes 64 bits so that callers can add a step to the position without overflow before it is
// limited. It relies on m_Min <= m_Max, which SetRange ensures.
s32 CUIScroll::Clamp(s64 position) const { return s32(std::clamp<s64>(position, m_Min, m_Max)); }

// Inverse of the formula in SetPos, rounding toward the minimum. With range 0..100 and track
// 10..90 a thumb at 50 gives 100 * 40 / 80 = 50. A track of no length says nothing about the
// position, so the current one stays, which also avoids a division by zero.
s32 CUIScroll::PosFromThumb() const {
  if (m_TrackEnd == m_TrackStart) return m_Pos;
  return Clamp(m_Min + (s64(m_Max) - m_Min) * (m_ThumbPos - m_TrackStart) /
                           (m_TrackEnd - m_TrackStart));
}

CUIControl* CUIScroll::FindCompanion(s32 id) {
  if (id == 0) return nullptr;
  // The rule of Notify: the own child with the id, else the sibling; never the parent, which
  // Notify falls back to.
  CWindow* w = FindChild(id);
  if (!w && m_Parent) w = m_Parent->FindChild(id);
  CUIControl* control = w && w != this ? DOKA::QueryClass<CUIControl>(w) : nullptr;
  if (!control) return nullptr;
  // The control has to confirm itself: the query travels the same route as a notification to this
  // id, and only an answer equal to the pointer found above shows that both lookups reach the same
  // control.
  const MessageResult answer = Notify(id, kMsgControlQuery, 0, 0, kNotifySend);
  return answer == reinterpret_cast<MessageResult>(control) ? control : nullptr;
}

void CUIScroll::UpdateButtons(bool redraw) {
  // A button leaves its end of the range enabled again.
  if (CUIControl* back = FindCompanion(m_BackId))
    back->ModifyStyle(m_Pos == m_Min ? kStyleDisabled : 0, m_Pos == m_Min ? 0 : kStyleDisabled,
                      redraw);
  if (CUIControl* forward = FindCompanion(m_ForwardId))
    forward->ModifyStyle(m_Pos == m_Max ? kStyleDisabled : 0,
                         m_Pos == m_Max ? 0 : kStyleDisabled, redraw);
}

// Multiplies before dividing, in 64 bits, to keep precision: with range 0..100 and track 10..90,
// position 25 gives 10 + 80 * 25 / 100 = 30. An empty range divides by 1 instead of 0 and leaves
// the thumb at the track's start.
void CUIScroll::SetPos(s32 position, bool redraw) {
  const s32 pos = Clamp(position);
  const s64 span = s64(m_Max) - m_Min;
  const s16 thumb = ToS16(m_TrackStart + (s64(m_TrackEnd) - m_TrackStart) * (s64(pos) - m_Min) /
                                             (span ? span : 1));
  const bool buttons = HasStyle(kScrollAutoButtonsDisable);
  // With kScrollAutoButtonsDisable an unchanged position still goes on, because SetRange may have
  // moved the ends of the range and the buttons must follow.
  if (thumb == m_ThumbPos && pos == m_Pos && !buttons) return;
  m_ThumbPos = thumb;
  m_Pos = pos;
  if (buttons) UpdateButtons(redraw);
  if (redraw) Invalidate(nullptr, true);
}

Result CUIScroll::SetThumb(s32 backId, s32 forwardId, CBitmap* thumb, s32 keyX, s32 keyY,
                           const char* columns) {
  m_BackId = backId;
  m_ForwardId = forwardId;
  m_Thumb = thumb;
  u8 largest = 0;
  for (int i = 0; i < 5; ++i) {
    // The pointer stops at the terminator, so a short string leaves the remaining states on column
    // 0.
    m_ColumnMap[i] = columns && *columns ? ColumnOf(*columns++) : 0;
    largest = std::max(largest, m_ColumnMap[i]);
  }
  // The image holds its state columns side by side, and the highest one used tells how many there
  // are: "12341" maps to 0, 1, 2, 3, 0, so an image 80 wide gives columns of 20.
  m_ThumbLength = thumb ? ToS16(thumb->GetWidth() / (largest + 1)) : 0;
  m_Key = thumb ? thumb->GetPixel(keyX, keyY) : kNoPixel;
  // The rectangle is unchanged; the call only recomputes the track for the new thumb size and
  // places the thumb.
  SetRect(m_Rect, false, false);
  return nullptr;
}

void CUIScroll::SetRange(s32 minimum, s32 maximum, s32 pageStep, s32 smallStep, bool redraw) {
  m_Min = minimum;
  m_Max = std::max(maximum, minimum);
  m_PageStep = pageStep;
  m_SmallStep = smallStep;
  if (GetStyle() & (kScrollAutoDisable | kScrollAutoHide)) {
    const bool empty = m_Min == m_Max;
    const u32 hide = HasStyle(kScrollAutoHide) ? kStyleVisible : 0;
    CUIControl* controls[] = {FindCompanion(m_BackId), FindCompanion(m_ForwardId),
                              FindCompanion(m_BackgroundId), this};
    for (CUIControl* c : controls) {
      if (!c) continue;
      if (empty)
        c->ModifyStyle(kStyleDisabled, hide, redraw);
      else
        c->ModifyStyle(hide, kStyleDisabled, redraw);
    }
  }
  // Has to come after the loop, which enables both buttons for a non-empty range; SetPos then
  // disables again the one at its end under kScrollAutoButtonsDisable.
  SetPos(m_Pos, redraw);
}

// The target is told before the position changes, so GetPos still returns the old value during the
// notification. Without kScrollAutoMove the target has to call SetPos itself. A step limited to
// the current position, as at either end, reports nothing.
void CUIScroll::Step(u32 code, s32 position) {
  if (position == m_Pos) return;
  Notify(m_TargetId, code, Param(position), Param(m_Pos), 0);
  if (HasStyle(kScrollAutoMove)) SetPos(position, true);
}

void CUIScroll::OnPaint(CDC* dc, const Rect&) {
  // The state catches up with the disabled style only here, when painting; a bar enabled again
  // starts from idle.
  if (HasStyle(kStyleDisabled))
    m_State = kScrollDisabled;
  else if (m_State == kScrollDisabled)
    m_State = kScrollIdle;
  if (!m_Thumb || m_ThumbLength <= 0) return;
  const bool vertical = HasStyle(kScrollVertical);
  const s32 x = vertical ? m_Rect.left : m_ThumbPos;
  const s32 y = vertical ? m_ThumbPos : m_Rect.top;
  dc->Blit(m_Thumb, x, y, m_ThumbLength, m_Thumb->GetHeight(),
           s32(m_ColumnMap[m_State]) * m_ThumbLength, 0, m_Key, nullptr);
}

MessageResult CUIScroll::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    // Id 0 stands for no button, so it must not match an unset m_BackId or m_ForwardId.
    const s32 id = s32(message->param1);
    if (id != 0 && id == m_BackId)
      Step(kMsgScrollStep, Clamp(s64(m_Pos) - m_SmallStep));
    else if (id != 0 && id == m_ForwardId)
      Step(kMsgScrollStep, Clamp(s64(m_Pos) + m_SmallStep));
  } else if (message->code == kMsgScrollRepeat && u32(message->param1) == m_RepeatSerial &&
             m_State == kScrollPressedOn &&
             (m_Part == kScrollPartBefore || m_Part == kScrollPartAfter)) {
    // Each repeating track press raises m_RepeatSerial, so a tick left from press 7 is ignored
    // during press 8. A tick that finds the pointer off the pressed part posts no successor, which
    // ends the chain until the next press.
    const s64 next = m_Part == kScrollPartBefore ? s64(m_Pos) - m_PageStep
                                                 : s64(m_Pos) + m_PageStep;
    if (HasStyle(kScrollAutoRepeat))
      PostMessage(this, kMsgScrollRepeat, m_RepeatSerial, 0, m_RepeatInterval);
    Step(kMsgScrollStep, Clamp(next));
  }
  return CUIControl::HandleMessage(message);
}

void CUIScroll::OnMouse(u32 code, Point p) {
  if (HasStyle(kStyleDisabled) || !m_Thumb) {
    CUIControl::OnMouse(code, p);
    return;
  }
  const bool vertical = HasStyle(kScrollVertical);
  // The part under the point: an opaque pixel of the thumb's first column is the thumb.
  const s32 dx = s32(p.x) - (vertical ? m_Rect.left : m_ThumbPos);
  const s32 dy = s32(p.y) - (vertical ? m_ThumbPos : m_Rect.top);
  // Columns after the first show other states, so they must not count as a hit on the thumb.
  const u32 pixel = dx < m_ThumbLength ? m_Thumb->GetPixel(dx, dy) : kNoPixel;
  // Signed distance of the pointer from the thumb's centre. With the thumb at 40, 20 long, a press
  // at 53 stores 3 as the anchor; moving to 60 gives 10, and the thumb goes to 40 + 10 - 3 = 47,
  // the same 7 pixels as the pointer.
  const s16 c = ToS16(s32(vertical ? p.y : p.x) - ThumbExtent() / 2 - m_ThumbPos);
  const s16 part = pixel == kNoPixel || pixel == m_Key
                       ? (c < 0 ? kScrollPartBefore : kScrollPartAfter)
                       : kScrollPartThumb;
  // Both are taken before the switch changes m_State. A drag goes on in the pressed-off state too,
  // so the pointer may stray from the thumb.
  const s16 oldState = m_State;
  const bool dragging = (m_State == kScrollPressedOff || m_State == kScrollPressedOn) &&
                        m_Part == kScrollPartThumb;

  switch (code) {
    case kMsgMouseEnter:
    case kMsgMouseMove:
      if (m_State == kScrollIdle || m_State == kScrollDisabled) m_State = kScrollHot;
      if (m_State == kScrollHot && m_Part == kScrollPartNone) m_Part = part;
      if (code == kMsgMouseEnter) {
        if (m_State == kScrollPressedOff && part == m_Part)
          m_State = kScrollPressedOn;
        else if (m_State == kScrollPressedOn && part != m_Part)
          m_State = kScrollPressedOff;
      } else if (dragging && m_Max > m_Min) {
        // With an empty range there is nothing to scroll: the thumb stays at the position.
        m_ThumbPos = std::clamp<s16>(ToS16(s32(m_ThumbPos) + c - g_DragAnchor), m_TrackStart,
                                     m_TrackEnd);
        Invalidate(nullptr, true);
        const s32 pos = PosFromThumb();
        if (pos != m_Pos) {
          Notify(m_TargetId, kMsgScrollDrag, Param(pos), Param(m_Pos), 0);
          // Set directly and not through SetPos, which would snap the thumb to the rounded place
          // of the position while it is being dragged; the release does that.
          if (HasStyle(kScrollAutoMove)) m_Pos = pos;
        }
      }
      break;
    case kMsgMouseLeave:
      if (m_State == kScrollHot) {
        m_State = kScrollIdle;
        m_Part = kScrollPartNone;
      } else if (m_State == kScrollPressedOn) {
        m_State = kScrollPressedOff;
      }
      break;
    case kMsgCaptureLost:
      m_State = kScrollIdle;
      m_Part = kScrollPartNone;
      break;
    case kMsgLeftDown:
    case kMsgLeftDoubleClick:
      if (m_State != kScrollHot) break;
      m_Part = part;
      m_State = kScrollPressedOn;
      g_DragAnchor = c;
      if (m_Desktop) m_Desktop->SetCapture(this);
      if (part == kScrollPartThumb) break;
      {
        const s64 next =
            part == kScrollPartBefore ? s64(m_Pos) - m_PageStep : s64(m_Pos) + m_PageStep;
        // The press itself reports kMsgScrollTrack; its repeats report kMsgScrollStep from
        // HandleMessage.
        Step(kMsgScrollTrack, Clamp(next));
      }
      if (HasStyle(kScrollAutoRepeat))
        PostMessage(this, kMsgScrollRepeat, ++m_RepeatSerial, 0, m_FirstDelay);
      break;
    case kMsgLeftUp: {
      if (dragging) {
        const s32 pos = PosFromThumb();
        Notify(m_TargetId, kMsgScrollDragEnd, Param(pos), Param(m_Pos), 0);
        // The thumb comes to rest where the position puts it, as the view shows that position.
        if (HasStyle(kScrollAutoMove)) SetPos(pos, true);
      }
      Invalidate(nullptr, true);
      // Releasing the capture reports its loss to the bar; the state is set after it.
      if (m_Desktop && m_Desktop->GetCapture() == this) m_Desktop->SetCapture(nullptr);
      m_State = oldState == kScrollPressedOn ? kScrollHot : kScrollIdle;
      break;
    }
    default:
      break;
  }
  if (m_State != oldState) Invalidate(nullptr, true);
  CUIControl::OnMouse(code, p);
}

// ---------------------------------------------------------------------------------------------
// Spin box

CUISpin::CUISpin(CWindow* parent) : CUIControl(parent, nullptr, kStyleVisible, 0, 0, nullptr) {}

bool CUISpin::Opaque(const CBitmap* image, Point p) const {
  if (!image) return false;
  const u32 pixel = image->GetPixel(s32(p.x) - m_Rect.left, s32(p.y) - m_Rect.top);
  return pixel != kNoPixel && pixel != m_Key;
}

void CUISpin::OnPaint(CDC* dc, const Rect&) {
  auto draw = [&](CBitmap* image) {
    if (image)
      dc->Blit(image, m_Rect.left, m_Rect.top, image->GetWidth(), image->GetHeight(), 0, 0, m_Key,
               nullptr);
  };
  // The base goes first, since the pressed face is drawn over it.
  draw(m_Base);
  if (m_Part == kSpinPartUp) draw(m_Up);
  if (m_Part == kSpinPartDown) draw(m_Down);
}

void CUISpin::EndPress() {
  m_Pressed = false;
  m_Part = kSpinPartNone;
  Invalidate(nullptr, true);
}

void CUISpin::OnMouse(u32 code, Point p) {
  switch (code) {
    case kMsgLeftDown:
    case kMsgLeftDoubleClick:
      if (m_Pressed) return;
      m_Step = 0;
      m_Part = kSpinPartNone;
      // The up face is tested first, so a pixel opaque in both faces counts as up.
      if (Opaque(m_Up, p)) {
        m_Step = 1;
        m_Part = kSpinPartUp;
      } else if (Opaque(m_Down, p)) {
        m_Step = -1;
        m_Part = kSpinPartDown;
      }
      m_Last = p;
      if (m_Part != kSpinPartNone) {
        m_Pressed = true;
        if (m_Desktop) {
          m_PrevCapture = m_Desktop->GetCapture();
          m_Desktop->SetCapture(this);
        }
        Notify(m_TargetId, kMsgSpinStep, Param(m_Step), 0, 0);
        // One repeat chain at a time: ticks left from an earlier press are dropped.
        u32 now = 0;
        if (CMessageHeap* queue = GetQueue(&now))
          queue->CancelMessages(this, kMsgSpinRepeat, nullptr, nullptr);
        PostMessage(this, kMsgSpinRepeat, 0, 0, kSpinRepeatDelay);
      }
      Invalidate(nullptr, true);
      return;
    case kMsgMouseMove:
      if (!m_Pressed) return;
      // Moving up or left counts as positive: from (50, 40) to (48, 35) the sum falls from 90 to
      // 83 and the step is 7.
      Notify(m_TargetId, kMsgSpinStep,
             Param((s32(m_Last.x) + m_Last.y) - (s32(p.x) + p.y)), 0, 0);
      m_Last = p;
      return;
    case kMsgLeftUp:
      if (m_Pressed) {
        // Cleared first: handing the capture back reports its loss to the spin.
        m_Pressed = false;
        // If the spin already held the capture before the press, handing it back to itself would
        // never release it.
        CWindow* previous = m_PrevCapture == this ? nullptr : m_PrevCapture;
        m_PrevCapture = nullptr;
        if (m_Desktop && m_Desktop->GetCapture() == this) m_Desktop->SetCapture(previous);
      }
      EndPress();
      return;
    case kMsgCaptureLost:
      // Losing the capture ends a press whose release the spin will never see.
      if (m_Pressed) {
        m_PrevCapture = nullptr;
        EndPress();
      }
      return;
    default:
      return;
  }
}

MessageResult CUISpin::HandleMessage(CMessage* message) {
  if (message->code == kMsgSpinRepeat && m_Pressed) {
    const Rect& r = m_Rect;
    // Once the pointer is outside the rectangle no further tick is posted, so coming back during
    // the same press does not resume the repeat.
    if (m_Last.x >= r.left && m_Last.x <= r.right && m_Last.y >= r.top && m_Last.y <= r.bottom) {
      // The step sent grows far more slowly than m_Step: 1 to 64 send 1, 128 sends 2, and the
      // limit 1048576 sends 10486. Division truncates toward zero, so the down part mirrors this
      // with negative steps.
      Notify(m_TargetId, kMsgSpinStep, Param(m_Step > 0 ? m_Step / 100 + 1 : m_Step / 100 - 1),
             0, 0);
      if (m_Step > -kSpinStepLimit && m_Step < kSpinStepLimit) m_Step *= 2;
      PostMessage(this, kMsgSpinRepeat, 0, 0, kSpinRepeatDelay);
    }
  }
  return CUIControl::HandleMessage(message);
}

}  // namespace DOKA

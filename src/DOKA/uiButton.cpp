/*
 * Draws a button as one cell of an image strip and turns mouse messages into commands for the
 * target window. OnMouse drives m_State, CurrentColumn maps that state to a column of the strip,
 * and OnPaint and HitTest read the image at the current row. A press takes the desktop's capture
 * and may start a chain of posted repeat messages, which HandleMessage continues while the button
 * stays pressed. Nothing is drawn until SetImage has supplied a strip, and that call also resets
 * the press state.
 */
#include "DOKA/uiButton.h"

#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiMem.h"
#include "KOB/sndSystem.h"

namespace DOKA {

namespace {

// A digit d names column d - 1, anything else its upper-case letter's distance from 'A'.
s32 ColumnOfLetter(char c) {
  // '1' and 'A' both give 0, '2' and 'b' both give 1.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9') return s32(u) - '1';
  const unsigned char upper = (u >= 'a' && u <= 'z') ? u8(u - 'a' + 'A') : u;
  return s32(upper) - 'A';
}

s16 ClampS16(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

// An own copy of text in *slot; null or "" leaves the slot empty.
Result CopyText(char*& slot, const char* text) {
  char* copy = nullptr;
  // The copy is made before the old text is freed, so ALLOCFAIL leaves the slot unchanged and text
  // may even point into the slot's own string.
  if (text && *text) {
    const std::size_t length = StrLength(text) + 1;
    copy = static_cast<char*>(MemAlloc(length));
    if (!copy) return ALLOCFAIL;
    MemCopy(copy, text, length);
  }
  MemFree(slot);
  slot = copy;
  return nullptr;
}

}  // namespace

CUIButton::CUIButton(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CUIControl(parent, rect, style, id, targetId, nullptr) {}

CUIButton::~CUIButton() {
  MemFree(m_Sound);
  MemFree(m_Script);
  m_Sound = m_Script = nullptr;
}

Result CUIButton::SetSound(const char* name) { return CopyText(m_Sound, name); }
Result CUIButton::SetScript(const char* text) { return CopyText(m_Script, text); }

s32 CUIButton::ReadColumnLetters(const char* letters) {
  MemSet(m_ColumnMap, 0, sizeof m_ColumnMap);
  s32 largest = -1;
  if (letters) {
    for (s32 p = 0; letters[p]; ++p) {
      const s32 column = ColumnOfLetter(letters[p]);
      // Letters past the fifth are not stored but still count below: "AABBC" fills the map with 0,
      // 0, 1, 1, 2 and the method returns 3.
      if (p < kColumnMapSize) m_ColumnMap[p] = u8(column);
      largest = std::max(largest, column);
    }
  }
  return std::max<s32>(largest + 1, 1);
}

void CUIButton::ResetPressState() {
  m_State = kButtonNormal;
  m_Row = 0;
  m_FirstDelay = kFirstDelay;
  m_RepeatInterval = kRepeatInterval;
  m_RepeatSerial = 0;
}

Result CUIButton::SetImage(CBitmap* image, s32 keyX, s32 keyY, const char* letters, s32 rows) {
  m_Image = image;
  m_Key = image ? image->GetPixel(keyX, keyY) : 0xFFFFFFFFu;
  const s32 columns = ReadColumnLetters(letters);
  m_RowCount = rows > 0 ? ClampS16(rows) : s16(1);
  ResetPressState();
  if (image) {
    m_CellWidth = ClampS16(image->GetWidth() / columns);
    m_CellHeight = ClampS16(image->GetHeight() / m_RowCount);
    Rect r = m_Rect;
    // Edges are inclusive, so right == left - 1 means zero width. With left 10 and a strip 90 wide
    // in three columns, the cell is 30 wide and right becomes 39.
    if (r.right == r.left - 1) r.right = ClampS16(s32(r.left) + m_CellWidth - 1);
    if (r.bottom == r.top - 1) r.bottom = ClampS16(s32(r.top) + m_CellHeight - 1);
    SetRect(r, false, false);
  }
  // The transparent style is dropped only when there is no key, the cell fills the rectangle
  // exactly and the format is not A8R8G8B8. An A8R8G8B8 strip that otherwise qualifies keeps the
  // style it had.
  if (!image || m_Key != 0xFFFFFFFFu || m_Rect.Width() != m_CellWidth ||
      m_Rect.Height() != m_CellHeight)
    ModifyStyle(kStyleTransparent, 0, false);
  else if (image->GetFormat() != A8R8G8B8)
    ModifyStyle(0, kStyleTransparent, false);
  return nullptr;
}

void CUIButton::SetRow(s32 row, bool redraw) {
  if (m_RowCount <= 0) m_RowCount = 1;
  const s16 old = m_Row;
  m_Row = s16(row % m_RowCount);
  if (redraw && m_Row != old) Invalidate(nullptr, true);
}

s32 CUIButton::CurrentColumn() const {
  // The last entry holds the disabled look and wins over whatever m_State says.
  const int entry = HasStyle(kStyleDisabled) ? kColumnMapSize - 1 : std::clamp<int>(m_State, 0, 3);
  return m_ColumnMap[entry];
}

void CUIButton::OnPaint(CDC* dc, const Rect&) {
  if (!m_Image || !dc) return;
  dc->Blit(m_Image, m_Rect.left, m_Rect.top, m_CellWidth, m_CellHeight,
           s32(m_CellWidth) * CurrentColumn(), s32(m_CellHeight) * m_Row, m_Key, nullptr);
}

bool CUIButton::HitTest(Point p) {
  if (!CUIControl::HitTest(p)) return false;
  if (m_Key == 0xFFFFFFFFu || !m_Image) return true;
  const s32 dx = s32(p.x) - m_Rect.left, dy = s32(p.y) - m_Rect.top;
  // A point past the cell's last column or line lies outside the cell.
  if (dx >= m_CellWidth || dy >= m_CellHeight) return false;
  // The shape comes from column 0 of the current row, so the clickable area does not change with
  // the visual state.
  const u32 pixel = m_Image->GetPixel(dx, dy + s32(m_CellHeight) * m_Row);
  return pixel != m_Key && pixel != 0xFFFFFFFFu;
}

void CUIButton::ReleaseCapture() {
  // A capture held by another window is left alone.
  if (!m_Desktop || m_Desktop->GetCapture() != this) return;
  m_Releasing = true;
  m_Desktop->SetCapture(nullptr);
  m_Releasing = false;
}

void CUIButton::OnMouse(u32 code, Point p) {
  if (HasStyle(kStyleDisabled)) {
    ReleaseCapture();
  } else if (!(m_Releasing && code == kMsgCaptureLost)) {
    const s16 old = m_State;
    switch (code) {
      case kMsgMouseEnter:
        // The pointer came back with the button still held, so the press is live again and a
        // release now counts as a click.
        if (m_State == kButtonPressedOutside) m_State = kButtonPressed;
        [[fallthrough]];
      case kMsgMouseMove:
        if (m_State == kButtonNormal) m_State = kButtonHot;
        if (HasStyle(kButtonMoveToHead) && m_Parent && GetPrevSibling())
          m_Parent->MoveChildToTop(this, true);
        break;
      case kMsgMouseLeave:
        if (m_State == kButtonHot)
          m_State = kButtonNormal;
        else if (m_State == kButtonPressed)
          m_State = kButtonPressedOutside;
        break;
      case kMsgCaptureLost:
        m_State = kButtonNormal;
        break;
      case kMsgLeftDown:
      case kMsgLeftDoubleClick:
        // A press counts only on a hot button, so an enter or move message must have come first.
        if (m_State != kButtonHot) break;
        m_State = kButtonPressed;
        if (m_Desktop) m_Desktop->SetCapture(this);
        if (HasStyle(kButtonAutoRepeat)) {
          // The new serial makes repeat messages still queued from an earlier press fail the test
          // in HandleMessage.
          ++m_RepeatSerial;
          PostMessage(this, kMsgButtonRepeat, MessageParam(m_RepeatSerial), 0, m_FirstDelay);
        }
        if (HasStyle(kButtonDblClick)) m_DoubleClick = code == kMsgLeftDoubleClick ? 1 : 0;
        break;
      case kMsgLeftUp:
        if (m_State == kButtonPressed) {
          ReleaseCapture();
          m_State = kButtonHot;
          // Toggle wins when both styles are set. The row steps before the command is sent, so
          // with three rows successive clicks report 1, 2, 0.
          if (HasStyle(kButtonToggle))
            m_Row = s16((m_Row + 1) % std::max<s16>(m_RowCount, 1));
          else if (HasStyle(kButtonTriState))
            m_Row = s16((m_Row + 1) % 2);
          // The flag was stored at the press; the release then sends one of the two commands, and
          // only the plain one plays the sound.
          if (HasStyle(kButtonDblClick) && m_DoubleClick) {
            Notify(m_TargetId, kMsgButtonDoubleCommand, MessageParam(u32(m_Id)),
                   MessageParam(m_Row), 0);
          } else {
            if (m_Sound) KOB::Sound::Play(KOB::Atom(m_Sound));
            Notify(m_TargetId, kMsgCommand, MessageParam(u32(m_Id)), MessageParam(m_Row), 0);
          }
        } else if (m_State == kButtonPressedOutside) {
          ReleaseCapture();
          m_State = kButtonNormal;
        }
        break;
      default:
        break;
    }
    if (m_State != old && !HasStyle(kStyleDisabled)) {
      Invalidate(nullptr, true);
      Notify(m_TargetId, kMsgButtonState, MessageParam(m_State), MessageParam(old), 0);
    }
  }
  CUIControl::OnMouse(code, p);
}

MessageResult CUIButton::HandleMessage(CMessage* message) {
  // The next repeat is posted before the target is notified. A message that arrives while the
  // pointer is outside posts no successor, which ends the chain for that press.
  if (message->code == kMsgButtonRepeat && message->param1 == MessageParam(m_RepeatSerial) &&
      m_State == kButtonPressed && !HasStyle(kStyleDisabled)) {
    PostMessage(this, kMsgButtonRepeat, MessageParam(m_RepeatSerial), 0, m_RepeatInterval);
    Notify(m_TargetId, kMsgCommand, MessageParam(u32(m_Id)), MessageParam(m_Row), 0);
  }
  return CUIControl::HandleMessage(message);
}

}  // namespace DOKA

// Scroll bars and spin boxes. A scroll bar moves a thumb image along its rectangle between a
// minimum and a maximum position: by dragging the thumb, by clicks on the track before or after it
// (page steps, optionally repeated while held) and by two companion buttons (small steps). It
// reports every change to its target and, with kScrollAutoMove, applies it itself. A spin box is
// an arrow pair that sends signed steps to its target while one of its parts is held.
#pragma once
#include "DOKA/uiControl.h"

namespace DOKA {

class CBitmap;

// Scroll bar styles.
constexpr u32 kScrollAutoMove = 0x10000;            // applies its own changes
constexpr u32 kScrollAutoRepeat = 0x20000;          // track clicks repeat while held
constexpr u32 kScrollAutoDisable = 0x40000;         // an empty range disables the bar and buttons
constexpr u32 kScrollVertical = 0x80000;            // without it horizontal
constexpr u32 kScrollAutoHide = 0x100000;           // an empty range also hides them
constexpr u32 kScrollAutoButtonsDisable = 0x200000; // a button at its end of the range is disabled

// Scroll bar notifications: parameter 1 the new position, parameter 2 the old one.
constexpr u32 kMsgScrollTrack = 0x23432301;    // a track click or its repeat
constexpr u32 kMsgScrollStep = 0x23432302;     // a companion button or a repeat tick
constexpr u32 kMsgScrollDrag = 0x23432303;     // dragging the thumb
constexpr u32 kMsgScrollDragEnd = 0x23432304;  // the thumb was released after dragging

// Parts of a scroll bar under the pointer.
constexpr s16 kScrollPartNone = 0;
constexpr s16 kScrollPartBefore = 1;  // the track before the thumb
constexpr s16 kScrollPartThumb = 2;
constexpr s16 kScrollPartAfter = 3;   // the track after the thumb

// Visual states of a scroll bar (index into its column map).
constexpr s16 kScrollIdle = 0;
constexpr s16 kScrollHot = 1;
constexpr s16 kScrollPressedOff = 2;  // pressed, pointer off the pressed part
constexpr s16 kScrollPressedOn = 3;   // pressed, pointer on it
constexpr s16 kScrollDisabled = 4;

class CUIScroll : public CUIControl {
  DOKA_CLASS(CUIScroll, CUIControl)
 public:
  // Range 0..100, position 0, page step 10, small step 1; always transparent. The track runs over
  // the rectangle along the bar's axis and the thumb sits at its start.
  CUIScroll(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);

  // Recompute the track (from the new rectangle, or with the new style) before the window
  // operation.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  void SetStyle(u32 style, bool redraw) override;
  void OnPaint(CDC* dc, const Rect& clip) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;

  // Limits the position to the range, places the thumb and updates the companion buttons under
  // kScrollAutoButtonsDisable; with redraw invalidates the bar.
  virtual void SetPos(s32 position, bool redraw);

  // Companion button ids (0: none), the thumb image (not owned; null: none) and its key pixel
  // (outside the image: no key), and the column letters of the states idle, hot, pressed off,
  // pressed on and disabled ("1".."9" name columns 0..8, "A".."Z" columns 0..25; anything else
  // and missing letters column 0). Null.
  Result SetThumb(s32 backId, s32 forwardId, CBitmap* thumb, s32 keyX, s32 keyY,
                  const char* columns);
  // The maximum is kept at least the minimum. Under kScrollAutoDisable or kScrollAutoHide an
  // empty range disables (and hides) the bar, its buttons and its background control, a
  // non-empty one enables (and shows) them. Then SetPos with the current position.
  void SetRange(s32 minimum, s32 maximum, s32 pageStep, s32 smallStep, bool redraw);
  // The control disabled and hidden with the bar (0: none).
  void SetBackgroundId(s32 id) { m_BackgroundId = id; }
  // Milliseconds from a track press to the first repeat, and between repeats.
  void SetRepeatTimes(u32 firstDelay, u32 interval) {
    m_FirstDelay = firstDelay;
    m_RepeatInterval = interval;
  }

  s32 GetPos() const { return m_Pos; }
  s32 GetMin() const { return m_Min; }
  s32 GetMax() const { return m_Max; }
  s32 GetPageStep() const { return m_PageStep; }
  s32 GetSmallStep() const { return m_SmallStep; }
  s32 GetBackId() const { return m_BackId; }
  s32 GetForwardId() const { return m_ForwardId; }
  s32 GetBackgroundId() const { return m_BackgroundId; }
  CBitmap* GetThumb() const { return m_Thumb; }
  const u8* GetColumnMap() const { return m_ColumnMap; }
  u32 GetKeyColor() const { return m_Key; }
  s16 GetThumbLength() const { return m_ThumbLength; }
  s16 GetTrackStart() const { return m_TrackStart; }
  s16 GetTrackEnd() const { return m_TrackEnd; }
  s16 GetThumbPos() const { return m_ThumbPos; }
  s16 GetState() const { return m_State; }
  s16 GetPressedPart() const { return m_Part; }
  u32 GetRepeatSerial() const { return m_RepeatSerial; }

 private:
  // The companion control with the id among the bar's children and siblings, or null.
  CUIControl* FindCompanion(s32 id);
  // Disables the back button at the minimum and the forward button at the maximum, and enables
  // each away from its end.
  void UpdateButtons(bool redraw);
  void ComputeTrack(const Rect& rect, bool vertical);
  // The thumb's extent along the axis: its length, or the image's height when vertical.
  s16 ThumbExtent() const;
  // The position the current thumb position stands for.
  s32 PosFromThumb() const;
  s32 Clamp(s64 position) const;
  // Reports a changed position and applies it under kScrollAutoMove.
  void Step(u32 code, s32 position);

  s32 m_Min = 0, m_Max = 100;
  s32 m_Pos = 0;
  s32 m_PageStep = 10;
  s32 m_SmallStep = 1;
  s16 m_TrackStart = 0, m_TrackEnd = 0;
  s16 m_ThumbPos = 0;
  s32 m_BackId = 0, m_ForwardId = 0, m_BackgroundId = 0;
  CBitmap* m_Thumb = nullptr;
  u8 m_ColumnMap[5] = {};
  u32 m_Key = 0xFFFFFFFFu;
  s16 m_ThumbLength = 0;
  s16 m_State = kScrollIdle;
  s16 m_Part = kScrollPartNone;
  u32 m_FirstDelay = 1000;
  u32 m_RepeatInterval = 300;
  u32 m_RepeatSerial = 0;
};

// Spin parts.
constexpr s32 kSpinPartNone = 0;
constexpr s32 kSpinPartUp = 1;
constexpr s32 kSpinPartDown = 2;
// Milliseconds between a press and the first repeat tick, and between ticks.
constexpr u32 kSpinRepeatDelay = 200;
// The repeat step doubles at every tick until its size reaches this; the steps sent then stay
// at kSpinStepLimit / 100 + 1.
constexpr s32 kSpinStepLimit = 1 << 20;

// Answers the class query as a plain control.
class CUISpin : public CUIControl {
 public:
  // Visible, without rectangle, id or target; the layout loader sets the rest.
  explicit CUISpin(CWindow* parent);

  void OnPaint(CDC* dc, const Rect& clip) override;
  MessageResult HandleMessage(CMessage* message) override;
  // Does not pass the mouse on to the parent.
  void OnMouse(u32 code, Point p) override;

  // The face, and the faces with the up or the down part pressed; not owned, any may be null.
  // The opaque pixels of the pressed faces tell which part a press hits.
  void SetImages(CBitmap* base, CBitmap* up, CBitmap* down) {
    m_Base = base;
    m_Up = up;
    m_Down = down;
  }
  // The images' transparent pixel value; 0xFFFFFFFF: none.
  void SetKeyColor(u32 key) { m_Key = key; }

  CBitmap* GetBaseImage() const { return m_Base; }
  CBitmap* GetUpImage() const { return m_Up; }
  CBitmap* GetDownImage() const { return m_Down; }
  u32 GetKeyColor() const { return m_Key; }
  s32 GetStep() const { return m_Step; }
  bool IsPressed() const { return m_Pressed; }
  s32 GetPressedPart() const { return m_Part; }

 private:
  bool Opaque(const CBitmap* image, Point p) const;
  void EndPress();

  s32 m_Step = 0;
  CBitmap* m_Base = nullptr;
  CBitmap* m_Up = nullptr;
  CBitmap* m_Down = nullptr;
  Point m_Last;
  bool m_Pressed = false;
  CWindow* m_PrevCapture = nullptr;
  u32 m_Key = 0xFFFFFFFFu;
  s32 m_Part = kSpinPartNone;
};

}  // namespace DOKA

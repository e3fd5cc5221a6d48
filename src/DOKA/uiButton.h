// Push buttons: one cell of an image strip, chosen by the visual state (column) and the logical
// row, with toggles, auto-repeat and double-click commands reported to the target window.
// Dialogs look their Esc and Enter buttons up by the class record and press them by notifying
// the button's target with kMsgCommand.
#pragma once
#include "DOKA/uiControl.h"

namespace DOKA {

class CBitmap;

// Button styles.
constexpr u32 kButtonAutoRepeat = 0x1000000;   // the command repeats while held
constexpr u32 kButtonToggle = 0x2000000;       // a click advances the row modulo the row count
constexpr u32 kButtonMoveToHead = 0x4000000;   // raised above its siblings when the mouse moves on it
constexpr u32 kButtonDblClick = 0x8000000;     // a double click sends kMsgButtonDoubleCommand
constexpr u32 kButtonTriState = 0x10000000;    // a click switches the row between 0 and 1
constexpr u32 kButtonAutoTextOffset = 0x20000000;         // image buttons: centre the text
constexpr u32 kButtonCenterRightTextOffset = 0x40000000;  // image buttons: right-align the text

// Visual states.
enum : s16 {
  kButtonNormal = 0,
  kButtonHot = 1,
  kButtonPressedOutside = 2,
  kButtonPressed = 3,
};

class CUIButton : public CUIControl {
  DOKA_CLASS(CUIButton, CUIControl)
 public:
  static constexpr int kColumnMapSize = 5;  // states 0-3, then disabled
  static constexpr u32 kFirstDelay = 1000;
  static constexpr u32 kRepeatInterval = 300;

  // rect null gives the empty rectangle. No image, no key, one row.
  CUIButton(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);
  ~CUIButton() override;

  // The strip (not owned; null draws nothing) with its key pixel at (keyX, keyY) (-1, -1: no
  // key), the column letters ("AABBC": a letter or digit per visual state, then disabled) and the
  // row count. An empty rectangle takes the size of one cell.
  Result SetImage(CBitmap* image, s32 keyX, s32 keyY, const char* letters, s32 rows);
  // The row modulo the row count; with redraw the button repaints when it changed.
  virtual void SetRow(s32 row, bool redraw);

  void OnPaint(CDC* dc, const Rect& clip) override;
  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;

  // The layout's "Sound" and "Script" texts, kept as own copies (null or "" clears).
  Result SetSound(const char* name);
  Result SetScript(const char* text);
  const char* GetSound() const { return m_Sound; }
  const char* GetScript() const { return m_Script; }
  // The layout's initial row, stored as it is.
  void SetCurrentRow(s16 row) { m_Row = row; }

  s16 GetState() const { return m_State; }
  s16 GetRow() const { return m_Row; }
  s16 GetRowCount() const { return m_RowCount; }
  const u8* GetColumnMap() const { return m_ColumnMap; }
  CBitmap* GetImage() const { return m_Image; }
  u32 GetTransparentKey() const { return m_Key; }
  s16 GetCellWidth() const { return m_CellWidth; }
  s16 GetCellHeight() const { return m_CellHeight; }
  u32 GetRepeatSerial() const { return m_RepeatSerial; }

 protected:
  // The column drawn now: the disabled entry or the visual state's.
  s32 CurrentColumn() const;
  // Clears the column map and fills it from the first five letters; the number of columns all
  // letters name (at least 1).
  s32 ReadColumnLetters(const char* letters);
  void ResetPressState();
  void ReleaseCapture();

  s16 m_State = kButtonNormal;
  u8 m_ColumnMap[kColumnMapSize] = {};
  CBitmap* m_Image = nullptr;
  u32 m_Key = 0xFFFFFFFFu;
  s16 m_CellWidth = 0;
  s16 m_CellHeight = 0;
  u32 m_FirstDelay = kFirstDelay;
  u32 m_RepeatInterval = kRepeatInterval;
  u32 m_RepeatSerial = 0;
  u32 m_DoubleClick = 0;
  char* m_Sound = nullptr;
  char* m_Script = nullptr;
  s16 m_RowCount = 1;
  s16 m_Row = 0;

 private:
  // Set while the button gives up its own capture, so the loss it hears of is not a state change.
  bool m_Releasing = false;
};

}  // namespace DOKA

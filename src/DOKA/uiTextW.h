// The text field: a static or editable, single- or multi-line text of 16-bit characters drawn
// with a page font, with word wrapping, alignment, a selection, scroll bars found by id, a number
// mode and an undo history kept in a fixed-size buffer. The only stored line break is LF; the
// programming surface takes and gives UTF-8.
#pragma once
#include "DOKA/uiControl.h"

namespace DOKA {

class CAbcFont;
class CUIScroll;
struct Color;

// Styles of the text field (the bits below 0x10000 are those of every window and control). A
// test of a multi-bit style needs all of its bits.
constexpr u32 kTextSecure = 0x10000;
constexpr u32 kTextTightHScroll = 0x20000;  // the horizontal range ends at the widest line's end
constexpr u32 kTextTightVScroll = 0x40000;  // the vertical range ends with the last line at the bottom
constexpr u32 kTextSelection = 0x80000;
constexpr u32 kTextCursor = 0x100000;
constexpr u32 kTextCursorVisible = 0x200000;  // the caret is in its visible phase
constexpr u32 kTextEdit = 0x580000;           // selection, cursor and editing
constexpr u32 kTextMultiline = 0x800000;
constexpr u32 kTextAlignLeft = 0x1000000;
constexpr u32 kTextAlignRight = 0x2000000;
constexpr u32 kTextAlignCenter = 0x3000000;
constexpr u32 kTextAlignMask = 0x3000000;
constexpr u32 kTextNumber = 0x4000000;
constexpr u32 kTextAutoWidth = 0x8000000;  // the wrap width follows the control
constexpr u32 kTextUndo = 0x20000000;
constexpr u32 kTextAllowTab = 0x40000000;
constexpr u32 kTextNoWordWrap = 0x80000000u;  // lines break at the overflowing character

// Notifications to the target (both parameters 0); kMsgTextChanged and kMsgTextEnter are in
// uiMessage.h. The caret-blink message kMsgCaretBlink carries the blink serial.
constexpr u32 kMsgTextSelChanged = 0x2BABDE2;
constexpr u32 kMsgTextCursorMoved = 0x2BABDE3;  // also: the view scrolled
constexpr u32 kMsgTextEscape = 0x2BABDE5;
constexpr u32 kMsgTextFocusGained = 0x2BABDE6;
constexpr u32 kMsgTextFocusLost = 0x2BABDE7;
constexpr u32 kMsgTextOverflow = 0x2BABDE8;  // a replacement did not fit
constexpr u32 kMsgTextUp = 0x2BABDEA;
constexpr u32 kMsgTextDown = 0x2BABDEB;

// Result texts of the text field.
extern const char BUFFEROVERFLOW[];
extern const char REALLOCFAILED[];
extern const char NOFREEUNDOBUFFERSPACE[];
extern const char CANNOTUNDO[];
extern const char CANNOTREDO[];

class CUITextW : public CUIControl {
  DOKA_CLASS(CUITextW, CUIControl)
 public:
  static constexpr s32 kDefaultBufSize = 128;
  static constexpr s32 kDefaultUndoBufSize = 4096;
  static constexpr s32 kTabWidth = 16;
  static constexpr s32 kNoWrapWidth = 32000;
  static constexpr u32 kBlinkPeriod = 400;  // ms between caret phases

  // Always transparent, with the caret in its visible phase. Usable after Init.
  CUITextW(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId,
           ControlReleaseFunc release = nullptr);
  ~CUITextW() override;

  // With kTextAutoWidth the wrap width follows the new rectangle and the text is laid out again.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  // Keeps kStyleTransparent; lays the text out again when the wrap width or the breaking rule
  // changes; updates the scroll bars.
  void SetStyle(u32 style, bool redraw) override;
  void OnPaint(CDC* dc, const Rect& clip) override;
  // The dialog-shown message attaches the scroll bars; spin steps change a number field; the
  // scroll bars' notifications and the wheel move the view; the blink message turns the caret.
  MessageResult HandleMessage(CMessage* message) override;
  // Editing and cursor keys, typed characters, focus and input-method composition; what the
  // field does not consume goes on to the parent.
  void OnKey(u32 code, u32 virtualKey, u32 character) override;
  // Clicks place the cursor and take the focus, drags select, double clicks select words.
  void OnMouse(u32 code, Point p) override;

  // buffer holds bufSize characters and stays the caller's; the text is kept shorter than
  // bufSize - 1. The font is not owned. undoBufSize bytes of undo history with kTextUndo.
  // BADPARAMS without buffer or font or with bufSize below 2; ALLOCFAIL when memory runs out.
  Result Init(char16_t* buffer, s32 bufSize, CAbcFont* font, s32 undoBufSize);

  // Setters of the layout reader; call them before Init where they affect it.
  void SetWrapWidth(s32 width);
  void SetNumberRange(s32 minimum, s32 maximum);
  void SetScrollIds(s32 hScrollId, s32 vScrollId);
  // Each may be null (left as it is). A text colour also sets the shadow to its complement with
  // its alpha. Marks the colours for mapping at the next paint.
  void SetColors(const Color* text, const Color* selText, const Color* selBack);
  // A shadow alpha of 1 means no shadow.
  void SetShadowColor(const Color& shadow);
  // Exchanges the text colour and the selected-text colour with their pixel values (a cell
  // highlight); twice restores them.
  void ExchangeColors(bool redraw);

  // The whole text from UTF-8; empties the undo history, puts cursor and selection at 0 and
  // scrolls to the start. BUFFEROVERFLOW (text unchanged) when it does not fit.
  Result SetText(const char* text, bool redraw);
  // The same from a wide text; CR LF, LF CR and CR become LF.
  Result SetTextW(const char16_t* text, bool redraw);
  // The text as UTF-8 with its terminator in size bytes; BUFFEROVERFLOW when it does not fit.
  Result GetText(char* out, s32 size) const;
  const char16_t* GetTextW() const { return m_Buf ? m_Buf : u""; }
  s32 GetLength() const { return m_Length; }
  s32 GetBufSize() const { return m_BufSize; }

  // Replaces [start, end) by length characters of text (-1: up to its terminator; null: none);
  // CR LF, LF CR and CR become LF. Records the edit for undo, lays out the affected lines again
  // and notifies kMsgTextChanged; with updateView updates the scroll bars and redraws.
  // BUFFEROVERFLOW (with kMsgTextOverflow) when the text would reach bufSize - 1 characters.
  Result Replace(s32 start, s32 end, const char16_t* text, s32 length, bool updateView);

  // The selection with every LF written as CR LF, zero-terminated in size characters;
  // BUFFERTOOSMALL when it does not fit.
  Result GetSelectedText(char16_t* out, s32 size) const;
  // GetSelectedText, then removes the selection and puts the cursor at its start.
  Result Cut(char16_t* out, s32 size);
  // Replaces the selection (or inserts at the cursor); the cursor goes after the inserted text.
  Result InsertText(const char16_t* text);
  void SelectAll();
  // Needs kTextCursor. extend moves the selection end at which the cursor stands.
  void SetCursor(s32 position, bool redraw, bool extend);
  // Needs kTextSelection: the selection from anchor to position, the cursor at position.
  void SetSelection(s32 anchor, s32 position, bool redraw);
  s32 GetCursor() const { return m_Cursor; }
  s32 GetSelStart() const { return m_SelStart; }
  s32 GetSelEnd() const { return m_SelEnd; }

  Result Undo();
  Result Redo();
  // The next typed character starts a new undo record (cursor moves by key do this).
  void StartNewUndoRecord() { m_NewRecord = true; }

  // Adds step to the number the text reads as, limited to the number range, and sets it.
  void NumberStep(s32 step);
  s32 GetMinNumber() const { return m_MinNumber; }
  s32 GetMaxNumber() const { return m_MaxNumber; }

  // Layout.
  s32 GetLineCount() const { return m_LineCount; }
  s32 GetLineStart(s32 line) const { return m_Lines[line]; }
  // The line holding the position (at a wrap: the following line).
  s32 LineOf(s32 position) const;
  // Lays the whole text out again.
  void LayoutAll();
  // The widest hard line (split at LF only), tabs adding the tab width.
  void UpdateTextWidth();
  s32 GetWrapWidth() const { return m_WrapWidth; }
  s32 GetTextWidth() const { return m_TextWidth; }
  s32 GetLineHeight() const { return m_LineHeight; }
  CAbcFont* GetFont() const { return m_Font; }
  s32 GetCaretWidth() const { return m_CaretWidth; }

  // A position's line and column, the glyph-left and cell-left x of its character and the
  // caret's right edge, x counted from the text's left edge (alignment included, scrolling not).
  struct TextPoint {
    s32 line = 0, column = 0, glyphX = 0, cellX = 0, right = 0;
  };
  void PosToPoint(s32 position, TextPoint& out) const;
  // The character boundary nearest to p (relative to the control's top-left corner).
  s32 PointToPos(Point p) const;
  // The same for a point beyond the 16-bit range (rows far from the first visible line).
  s32 PointToPos(s32 x, s32 y) const;

  // Word boundaries: one character back or on, or with byWord to the start of the previous or
  // next word; an LF is stepped over alone.
  s32 PrevWordPos(s32 position, bool byWord) const;
  s32 NextWordPos(s32 position, bool byWord) const;
  // Codes up to U+0020, U+3000 and the characters the font classes as blanks.
  bool IsBreakChar(char16_t c) const;
  // The run of non-blank characters around the position: [start, end).
  void WordAt(s32 position, s32& start, s32& end) const;
  // Extends the selection to the position while the mouse is dragged (by words after a double
  // click).
  void DragSelect(s32 position);
  // Tells the input method where the composition goes: at the caret, or below it at the field's
  // left edge when the caret lies right of the field; inside the field's rectangle.
  void PlaceCompositionWindow();
  bool IsComposing() const { return m_Composing; }
  Point GetCompositionPoint() const { return m_CompositionPoint; }
  bool IsBlinking() const { return m_Blinking; }
  bool IsWordSelecting() const { return m_WordSelect; }

  // Scrolls so that the position's line and caret are in view, then updates the scroll bars.
  void EnsureVisible(s32 position, bool redraw);
  // Gives the scroll bars their ranges and positions; notifies kMsgTextCursorMoved when the
  // first visible line changed since the last call; recomputes the caret.
  void UpdateScrollBars(bool redraw);
  // Finds the scroll bars by their ids and gives them the styles that make them move themselves.
  void AttachScrollBars();
  s32 GetFirstLine() const { return m_FirstLine; }
  void SetFirstLine(s32 line);
  s32 GetScrollX() const { return m_ScrollX; }
  void SetScrollX(s32 offset) { m_ScrollX = offset; }
  // In desktop coordinates; empty without caret.
  const Rect& GetCaretRect() const { return m_Caret; }

 private:
  // Replace after the arguments are clamped; inserted gets the stored length of the text.
  Result DoReplace(s32 a, s32 b, const char16_t* text, s32 n, bool updateView, bool record,
                   s32* inserted);
  // Re-lays out the lines around an edit of [a, b) by n characters and makes the edit.
  Result Relayout(s32 a, s32 b, const char16_t* text, s32 n);
  // Breaks [start, start + count) into lines; the starts after the first go to m_NewLines.
  // lastRegion: no line follows the region, so a final LF opens the last, empty line.
  s32 BreakRegion(s32 start, s32 count, bool lastRegion);
  bool GrowWork(s32 count);
  bool GrowRegion(s32 count);
  bool ReserveLines(s32 count);
  void ShrinkLines();
  void RecomputeWrapWidth();
  s32 AlignOffset(s32 lineWidth) const;
  // Lays out one line without its LF into glyph-left and cell-left (kMaxTextChars + 1 entries
  // each), tabs included; the number of characters laid out, -1 for an overlong line.
  s32 LayoutLine(s32 line, s32* glyphLeft, s32* cellLeft) const;
  s32 LineEnd(s32 line) const;
  void UpdateCaret();
  bool HasFocus() const;
  bool IsKeyDown(s32 virtualKey) const;
  bool ShiftExtends() const;
  bool CtrlByWord() const;
  // Shows the caret and, unless a blink is pending, posts the first blink message and marks the
  // caret as blinking; false without a queue.
  bool StartBlink();
  void OnKeyDown(u32 virtualKey);
  // True when the character was consumed.
  bool OnChar(char16_t c);
  // Removes [a, b) and puts the cursor at a.
  void RemoveRange(s32 a, s32 b);
  // The cursor's point as the vertical moves use it: the desired x and the cursor's row.
  void CursorPoint(s32& x, s32& y) const;
  void MoveToPoint(s32 x, s32 y, bool keepDesiredX);
  void EndComposition();
  void Send(u32 code);
  CUIScroll* FindScroll(s32 id);
  void ClampPositions();

  // Undo buffer.
  struct UndoHead;
  void ClearUndo();
  bool StartRecord(s32 position);
  bool RecordEdit(s32 a, s32 b, s32 n);
  // Gives the current record room for removed characters, in place.
  bool ResizeRecord(s32 removed);
  // Room for bytes after the limit, forgetting the oldest records; records from keepFrom on
  // (-1: none) must stay.
  bool MakeRoom(s32 bytes, s32 keepFrom);
  void DropBefore(s32 offset);
  UndoHead ReadHead(s32 offset) const;
  void WriteHead(s32 offset, const UndoHead& head);
  s32 RecordSize(s32 offset) const;
  // Swaps the current record's removed characters with its produced range (undo and redo
  // alike); cursor gets the end of the restored characters. NOFREEUNDOBUFFERSPACE when the text
  // was swapped but the record cannot hold the way back.
  Result ApplyRecord(s32& cursor);

  char16_t* m_Buf = nullptr;
  s32 m_BufSize = 0;
  s32 m_Length = 0;
  s32* m_Lines = nullptr;
  s32 m_LineCount = 0;
  s32 m_LineCap = 0;

  CAbcFont* m_Font = nullptr;
  float m_Metrics[14] = {};
  s32 m_LineHeight = 1;
  s32 m_CaretWidth = 1;
  s32 m_WrapWidth = kNoWrapWidth;
  s32 m_TextWidth = kNoWrapWidth;
  s32 m_FirstLine = 0;
  s32 m_ReportedFirstLine = 0;
  s32 m_ScrollX = 0;

  // Blue, green, red, alpha packed as Color::Value, and their pixel values.
  u32 m_TextColor = 0xFF000000u;
  u32 m_SelTextColor = 0xFFFFFFFFu;
  u32 m_SelBackColor = 0xFF000000u;
  u32 m_ShadowColor = 0x01FFFFFFu;
  u32 m_TextPixel = 0, m_SelTextPixel = 0, m_SelBackPixel = 0, m_ShadowPixel = 0;
  bool m_HasShadow = false;

  s32 m_Cursor = 0;
  s32 m_SelStart = 0;
  s32 m_SelEnd = 0;
  s32 m_DesiredX = 0;
  Rect m_Caret;
  u32 m_BlinkSerial = 0;
  bool m_Blinking = false;
  bool m_WordSelect = false;
  s32 m_DragAnchor = 0;
  bool m_Composing = false;
  Point m_CompositionPoint{0, 0};
  // The window that had the focus before a click took it.
  CWindow* m_FocusBefore = nullptr;

  s32 m_MinNumber = 0;
  s32 m_MaxNumber = 100;
  s32 m_HScrollId = 0;
  s32 m_VScrollId = 0;

  u8* m_Undo = nullptr;
  s32 m_UndoSize = 0;
  s32 m_UndoCur = -1;   // the next record to undo, -1 for none
  s32 m_UndoLimit = 0;  // the end of the redo chain and of every record
  bool m_NewRecord = true;
  bool m_Recording = true;

  char16_t* m_Work = nullptr;
  s32 m_WorkCap = 0;
  // Region layout: glyph-left positions, classes and the new line starts.
  s32* m_RegionPos = nullptr;
  s32* m_RegionClass = nullptr;
  s32* m_NewLines = nullptr;
  s32 m_RegionCap = 0;
};

}  // namespace DOKA

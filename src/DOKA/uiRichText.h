// The rich text control: a read-only text with inline tags for pictures, centred lines, tab stops,
// text colour and a text shadow, wrapped at blanks to the control's width. Each SetTextW lays the
// text out for the width the control has then and records every line's height, centre offset
// and the place of every tab stop; painting walks the text again and uses those records.
//
// Tags: <image NAME>, <imagetransp NAME>, <center>, <tab [POS [center|right]]>,
// <color R G B>, <shadowcolor R G B> (a negative component turns the shadow off).
#pragma once
#include "DOKA/uiControl.h"

namespace DOKA {

class CAbcFont;

class CUITextEx : public CUIControl {
  DOKA_CLASS(CUITextEx, CUIControl)
 public:
  // Runs longer than this are measured in pieces.
  static constexpr s32 kMeasureRun = 1024;
  // Tag words keep this many characters.
  static constexpr s32 kMaxTagWord = 127;

  CUITextEx(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId,
            ControlReleaseFunc release = nullptr);
  // Gives every picture of the image map back through the resource loader.
  ~CUITextEx() override;

  // Not owned; the next SetTextW lays out with it. Without a font no line is laid out.
  void SetFont(CAbcFont* font) { m_Font = font; }
  CAbcFont* GetFont() const { return m_Font; }

  // Replaces the text (null: empty) and lays it out; with redraw the control invalidates itself.
  // NOTENOUGHMEM when the copy cannot be made (the control is then empty).
  Result SetTextW(const char16_t* text, bool redraw);
  // Decodes UTF-8 (null: empty) and calls SetTextW.
  Result SetText(const char* text, bool redraw);

  // The sum of the line heights; 0 before any text.
  s32 GetTextHeight() const;
  // The laid-out text: the blanks at which lines wrap hold U+000D. Never null.
  const char16_t* GetTextW() const;
  s32 GetLineCount() const;
  // Out of range: 0.
  s32 GetLineHeight(s32 line) const;
  // Where the line starts: its centre offset, 0 for lines that are not centred.
  s32 GetLineOffset(s32 line) const;
  s32 GetTabCount() const;
  // The pen position a tab tag (counted from 0 in text order) moves to; 0 out of range.
  s32 GetTabOffset(s32 tab) const;
  s32 GetWidestLine() const;

  void OnPaint(CDC* dc, const Rect& clip) override;

 private:
  struct State;
  void Layout();

  CAbcFont* m_Font = nullptr;
  State* m_State;
};

}  // namespace DOKA

// The info button control of the game's layouts (type "InfoBtn"): a hot area that draws one frame
// of a vertical image strip with a heading and a body text beside it, and posts the button command
// when clicked. Only the game's own table of control types knows it (GameControlTypes).
#pragma once
#include <string>

#include "DOKA/uiControl.h"
#include "DOKA/uiImage.h"
#include "DOKA/uiLayout.h"

namespace DOKA {

class CAbcFont;
class CDC;

class InfoBtn : public CUIControl {
  DOKA_CLASS(InfoBtn, CUIControl)
 public:
  // Text alignments: centred, right-aligned; other values left-aligned.
  static constexpr s32 kCentre = 1, kRight = 2;

  InfoBtn(CWindow* parent, const Rect* rect, u32 style, s32 id)
      : CUIControl(parent, rect, style, id, 0, nullptr) {}
  // Gives the two fonts back to the resource loader.
  ~InfoBtn() override;

  // The reader of the type "InfoBtn": the control keys, then "HeadingFont" and "BodyFont" (both
  // required: INVALIDFORMAT and no control without either), "HeadingColor" and "BodyColor" (white
  // when absent) and "TextOffset" (0).
  static Result Create(CWindow** object, CWindow* parent, UIControlLoader& loader);

  // The image strip of frameCount frames, stacked vertically (not owned).
  void SetImage(CImage* image, s32 frameCount) {
    m_Image = image;
    m_FrameCount = frameCount;
  }
  void SetFrame(s32 frame) { m_Frame = frame; }
  void SetTextOffset(s32 offset) { m_TextOffset = offset; }
  void SetHeading(const char* utf8, s32 alignment);
  void SetBody(const char* utf8, s32 alignment);
  CImage* GetImage() const { return m_Image; }
  s32 GetFrameCount() const { return m_FrameCount; }
  s32 GetTextOffset() const { return m_TextOffset; }
  u32 GetHeadingColor() const { return m_HeadingColor; }
  u32 GetBodyColor() const { return m_BodyColor; }
  CAbcFont* GetHeadingFont() const { return m_HeadingFont; }
  CAbcFont* GetBodyFont() const { return m_BodyFont; }

  // Frame size (0 x 0 without image or frames), the text column's size (height at most the
  // control's) and the whole: the text column starts max(frame width, text offset) from the left.
  void Measure(Point& total, Point& frame, Point& text);
  void OnPaint(CDC* dc, const Rect& clip) override;
  // A left press or double-click posts the button command with the control's id to its target;
  // every event then goes on as for any control.
  void OnMouse(u32 code, Point p) override;

 private:
  // The size of a text laid out in the box (word wrap, stopping at new lines).
  static Point MeasureText(const std::u16string& text, CAbcFont* font, s32 alignment, const Rect& box);
  void DrawText(CDC* dc, const std::u16string& text, CAbcFont* font, u32 color, s32 alignment,
                const Rect& box, s32& height);

  CImage* m_Image = nullptr;
  s32 m_FrameCount = 0;
  s32 m_Frame = 0;
  std::u16string m_Heading;
  CAbcFont* m_HeadingFont = nullptr;
  u32 m_HeadingColor = 0xFFFFFFFFu;
  s32 m_HeadingAlign = 0;
  std::u16string m_Body;
  CAbcFont* m_BodyFont = nullptr;
  u32 m_BodyColor = 0xFFFFFFFFu;
  s32 m_BodyAlign = 0;
  s32 m_TextOffset = 0;
};

// The game's table of control types: "Window", "Control", "Dialog", "Button", "Frame",
// "Background", "Scroll", "List", "TextW", "TextEx" and "ImageButton" as the framework reads them,
// then "InfoBtn"; ended by an empty row.
const UITypeEntry* GameControlTypes();

}  // namespace DOKA

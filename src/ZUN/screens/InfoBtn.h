// The info button control: a hot area with a strip of image frames and texts beside it. Only
// what the tooltip placement reads of it exists yet: its image, the number of frames in the
// strip and the smallest offset of its text column.
#pragma once
#include "DOKA/uiControl.h"
#include "DOKA/uiImage.h"

namespace DOKA {

class InfoBtn : public CUIControl {
  DOKA_CLASS(InfoBtn, CUIControl)
 public:
  InfoBtn(CWindow* parent, const Rect* rect, u32 style, s32 id)
      : CUIControl(parent, rect, style, id, 0, nullptr) {}

  // The image is not owned.
  void SetImage(CImage* image, s32 frameCount) {
    m_Image = image;
    m_FrameCount = frameCount;
  }
  void SetTextOffset(s32 offset) { m_TextOffset = offset; }
  CImage* GetImage() const { return m_Image; }
  s32 GetFrameCount() const { return m_FrameCount; }
  s32 GetTextOffset() const { return m_TextOffset; }

 private:
  CImage* m_Image = nullptr;
  s32 m_FrameCount = 0;
  s32 m_TextOffset = 0;
};

}  // namespace DOKA

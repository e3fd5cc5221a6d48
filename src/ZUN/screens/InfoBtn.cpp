/*
 * Measures, paints and handles clicks for a control that shows one cell of a vertical image strip
 * with two wrapped texts beside it, and builds the type table through which a layout can create
 * it. Create takes both fonts from the resource loader, and the control holds them until its
 * destructor. OnPaint measures afresh on each call, so a new image, offset or text leaves no
 * stored size to update.
 */
#include "ZUN/screens/InfoBtn.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiList.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiUTF8.h"

namespace DOKA {

namespace {

// The character count from Utf8Length serves as both input length and output room. Null, empty and
// unconvertible texts all give an empty string, which Measure and OnPaint skip.
std::u16string Wide(const char* utf8) {
  if (!utf8 || !*utf8) return {};
  const s32 count = Utf8Length(utf8);
  std::vector<char16_t> wide(size_t(count) + 1, 0);
  if (count > 0 && !Utf8ToWide(wide.data(), count, utf8, count)) return {};
  return std::u16string(wide.data(), size_t(count));
}

// The caller's pointer is cleared before the loader is asked, so a second call does nothing.
// Release wants the address of a void pointer, hence the local copy.
void ReleaseFont(CAbcFont*& font) {
  if (!font) return;
  void* object = font;
  font = nullptr;
  if (CRL* loader = GetResourceLoader()) loader->Release(RES_PAGE_FONT, &object);
}

}  // namespace

InfoBtn::~InfoBtn() {
  ReleaseFont(m_HeadingFont);
  ReleaseFont(m_BodyFont);
}

Result InfoBtn::Create(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  if (!*object && !(*object = new InfoBtn(parent, nullptr, kStyleVisible, 0))) return NOTENOUGHMEM;
  InfoBtn* button = DOKA::QueryClass<InfoBtn>(*object);
  if (!button) return BADPARAMS;
  loader.ReadWindowKeys(button);
  if (Result r = loader.ReadControlKeys(button)) return r;
  // Applied after the key readers, so that nothing they set can undo it.
  button->ModifyStyle(kStyleTransparent, 0, true);
  void* heading = nullptr;
  void* body = nullptr;
  if (loader.ReadResource("HeadingFont", RES_PAGE_FONT, &heading))
    button->m_HeadingFont = static_cast<CAbcFont*>(heading);
  // The body font is asked for only once the heading font is held. If either is lacking, the
  // delete below gives back a font already taken, through the destructor.
  if (button->m_HeadingFont && loader.ReadResource("BodyFont", RES_PAGE_FONT, &body))
    button->m_BodyFont = static_cast<CAbcFont*>(body);
  if (!button->m_HeadingFont || !button->m_BodyFont) {
    delete button;
    *object = nullptr;
    return INVALIDFORMAT;
  }
  u32 color;
  button->m_HeadingColor = loader.ReadColor("HeadingColor", color) ? color : 0xFFFFFFFFu;
  button->m_BodyColor = loader.ReadColor("BodyColor", color) ? color : 0xFFFFFFFFu;
  s32 offset = 0;
  loader.ReadInt32("TextOffset", offset);
  button->m_TextOffset = offset;
  return nullptr;
}

void InfoBtn::SetHeading(const char* utf8, s32 alignment) {
  m_Heading = Wide(utf8);
  m_HeadingAlign = alignment;
  Invalidate(nullptr, true);
}

void InfoBtn::SetBody(const char* utf8, s32 alignment) {
  m_Body = Wide(utf8);
  m_BodyAlign = alignment;
  Invalidate(nullptr, true);
}

Point InfoBtn::MeasureText(const std::u16string& text, CAbcFont* font, s32 alignment,
                           const Rect& box) {
  // Runs the drawing routine without a device context, so measuring and painting break lines by
  // the same rules.
  ItemSize size;
  DrawTextWrapped(box, &size, font, text.c_str(), s32(text.size()), nullptr, kNoKey, kNoKey,
                  alignment == kCentre, alignment == kRight, true, true);
  return Point{s16(size.width), s16(size.height)};
}

void InfoBtn::Measure(Point& total, Point& frame, Point& text) {
  frame = Point{0, 0};
  if (m_Image && m_FrameCount > 0)
    frame = Point{s16(std::max(m_Image->GetWidth(), 0)),
                  s16(std::max(m_Image->GetHeight() / m_FrameCount, 0))};
  // With a frame 40 wide, a text offset of 50 starts the column at 50, and an offset of 30 starts
  // it at 40, so the text cannot overlap the frame.
  const s32 x = std::max<s32>(frame.x, m_TextOffset);
  Rect box = m_Rect;
  box.left = s16(box.left + x);
  s32 width = 0, height = 0;
  if (m_HeadingFont && !m_Heading.empty()) {
    const Point h = MeasureText(m_Heading, m_HeadingFont, m_HeadingAlign, box);
    width = h.x;
    height = h.y;
  }
  if (m_BodyFont && !m_Body.empty()) {
    const Point b = MeasureText(m_Body, m_BodyFont, m_BodyAlign, box);
    height += b.y;
    width = std::max<s32>(width, b.x);
  }
  // Rectangle edges are inclusive: top 10 and bottom 49 make 40 rows. With a frame 32 high and 50
  // rows of text, both text.y and total.y are then cut to 40.
  const s32 controlHeight = m_Rect.bottom - m_Rect.top + 1;
  text = Point{s16(width), s16(std::min(height, controlHeight))};
  total = Point{s16(x + width), s16(std::min(std::max<s32>(frame.y, height), controlHeight))};
}

void InfoBtn::DrawText(CDC* dc, const std::u16string& text, CAbcFont* font, u32 color,
                       s32 alignment, const Rect& box, s32& height) {
  const Color c = Color::FromValue(color);
  u32 pixel = 0;
  dc->ColorToPixel(&c, pixel);
  ItemSize size;
  DrawTextWrapped(box, &size, font, text.c_str(), s32(text.size()), dc, pixel, kNoKey,
                  alignment == kCentre, alignment == kRight, true, true);
  height = size.height;
}

void InfoBtn::OnPaint(CDC* dc, const Rect&) {
  if (!dc) return;
  Point total, frame, text;
  Measure(total, frame, text);
  if (m_Image && m_FrameCount > 0 && m_Frame >= 0 && m_Frame < m_FrameCount) {
    // A strip 96 high with 3 frames gives f = 32, and frame 2 is read from row 64. With total.y at
    // 40 it is drawn 4 rows below the control's top.
    const s32 f = m_Image->GetHeight() / m_FrameCount;
    m_Image->Draw(dc, m_Rect.left, m_Rect.top + (total.y - f) / 2, frame.x, f, 0, m_Frame * f);
  }
  const s32 x = m_Rect.left + std::max<s32>(frame.x, m_TextOffset);
  s32 y = m_Rect.top + (total.y - text.y) / 2;
  if (m_HeadingFont && !m_Heading.empty()) {
    s32 drawn = 0;
    DrawText(dc, m_Heading, m_HeadingFont, m_HeadingColor, m_HeadingAlign,
             Rect{s16(x), s16(y), m_Rect.right, m_Rect.bottom}, drawn);
    // The body starts below the height the heading really took when drawn, wrapped lines included.
    y += drawn;
  }
  if (m_BodyFont && !m_Body.empty()) {
    s32 drawn = 0;
    DrawText(dc, m_Body, m_BodyFont, m_BodyColor, m_BodyAlign,
             Rect{s16(x), s16(y), m_Rect.right, m_Rect.bottom}, drawn);
  }
}

void InfoBtn::OnMouse(u32 code, Point p) {
  if (code == kMsgLeftDown || code == kMsgLeftDoubleClick)
    Notify(GetTargetId(), kMsgCommand, MessageParam(u32(GetId())), 0, 0);
  CUIControl::OnMouse(code, p);
}

// Filled on the first call and shared afterwards. The 13 rows hold the 11 copied names, the
// InfoBtn row and one zeroed row that ends the table, so another name needs a larger array. A name
// the framework's table lacks is passed over and the later rows move up.
const UITypeEntry* GameControlTypes() {
  static UITypeEntry table[13] = {};
  static bool made = false;
  if (!made) {
    static const char* const kNames[] = {"Window", "Control",    "Dialog", "Button",
                                         "Frame",  "Background", "Scroll", "List",
                                         "TextW",  "TextEx",     "ImageButton"};
    int n = 0;
    for (const char* name : kNames)
      for (const UITypeEntry& row : UIControlTypes)
        if (row.name && std::strcmp(row.name, name) == 0) {
          table[n++] = row;
          break;
        }
    table[n] = UITypeEntry{"InfoBtn", InfoBtn::Create, nullptr, UIControlStyles};
    made = true;
  }
  return table;
}

}  // namespace DOKA

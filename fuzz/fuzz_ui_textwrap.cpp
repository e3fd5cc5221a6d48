// Lays arbitrary wide texts out with DrawTextWrapped in arbitrary rectangles and modes, with a
// font whose characters may be zero-width or wider than the rectangle: the layout always ends,
// measures what it draws, and never draws a line that took no character. Then lays out a list
// whose item sizes come from the same bytes, and moves through it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DOKA/uiDC.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiPageFont.h"

using namespace DOKA;

namespace {

// Character widths from 0 to 40 pixels by code; line height 7, gap 1.
class ByteFont : public CAbcFont {
 public:
  static s32 Width(char16_t ch) { return ch % 41; }
  const char* GetName() override { return "Bytes"; }
  const char* GetInfoText() override { return nullptr; }
  u32 GetDefaultChar() override { return '?'; }
  void GetSize(AbcSizeKey& out) override { out = AbcSizeKey{}; }
  Result SelectSize(const AbcSizeKey&) override { return nullptr; }
  int HasSize(const AbcSizeKey&) override { return 1; }
  void GetMetrics(AbcFontMetrics& out) override {
    out = AbcFontMetrics{};
    out.metric[0] = 7;
    out.metric[4] = 1;
  }
  int HasFlags(u32) override { return 0; }
  int HasChar(u32) override { return 1; }
  void GetCharWidths(float& a, float& b, float& c, u32 ch) override {
    a = 0;
    b = float(Width(char16_t(ch)));
    c = 0;
  }
  void GetCharBox(float& l, float& t, float& r, float& b, u32) override { l = t = r = b = 0; }
  float GetKerning(u32, u32) override { return 0; }
  Result DrawChar(CDC*, s32, s32, u32, u32) override {
    ++drawn;
    return nullptr;
  }
  int DrawText(CDC*, s32, s32, const char16_t*, s32, u32, s32, void*) override { return 0; }
  int LayoutText(const char16_t* text, s32 n, char16_t*, s32*, s32* glyphLeft, s32* cellLeft,
                 s32*, s32 capacity) override {
    if (n < 0)
      for (n = 0; text[n];) ++n;
    if (n >= capacity) return 0;
    s32 pen = 0;
    for (s32 i = 0; i < n; ++i) {
      if (glyphLeft) glyphLeft[i] = pen;
      if (cellLeft) cellLeft[i] = pen;
      pen += Width(text[i]);
    }
    if (glyphLeft) glyphLeft[n] = pen;
    if (cellLeft) cellLeft[n] = pen;
    return 1;
  }
  long drawn = 0;
};

const std::uint8_t* g_Data = nullptr;
std::size_t g_Size = 0;

void MeasureFromBytes(CUISList*, s32 index, ItemSize& out) {
  const std::uint8_t b = g_Size ? g_Data[std::size_t(index) % g_Size] : 0;
  out = ItemSize{b % 50, b / 4};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t flags = data[0];
  const s16 width = s16(KOB::s8(data[1]));
  const s16 height = s16(data[2] % 64);
  std::vector<char16_t> text;
  for (std::size_t i = 3; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
  text.push_back(0);

  ByteFont font;
  CDC dc;
  ItemSize measured, drawnSize;
  const Rect rect{0, 0, width, height};
  const bool centre = flags & 1, right = flags & 2, newLines = flags & 4, wrap = flags & 8;
  DrawTextWrapped(rect, &measured, &font, text.data(), -1, nullptr, 1, 1, centre, right, newLines,
                  wrap);
  DrawTextWrapped(rect, &drawnSize, &font, text.data(), -1, &dc, 1, 1, centre, right, newLines,
                  wrap);
  if (measured.width != drawnSize.width || measured.height != drawnSize.height) std::abort();
  // Every line holds a character: no more lines than characters and empty paragraphs.
  if (measured.height < 0 || measured.height > 8 * s32(text.size())) std::abort();

  g_Data = data;
  g_Size = size;
  const Rect listRect{0, 0, s16(data[1] % 128), s16(data[2] % 128)};
  const u32 styles[] = {kListSingle | kListRows, kListRows, 0, kListRows | kListTightScroll,
                        kListSingle | kListRows | kListPartialItem, kListStretch | kListAutoCalc};
  CUISList list(nullptr, &listRect, kStyleVisible | styles[flags % 6], 1, 0, 0,
                s16(data[3] % 40), s16(data[size - 1] % 40));
  list.SetProcs(nullptr, MeasureFromBytes);
  const s32 count = s32(size % 300);
  for (s32 i = 0; i < count; ++i) list.AddItem(nullptr, nullptr, 0, 0, i % 3 ? -1 : 0, i % 7 == 0);
  list.SetCount(count, false);
  for (std::size_t i = 0; i < size && i < 64; ++i) {
    list.ScrollTo(s32(data[i]) - 20, false, false);
    if (list.GetVisibleCount() < 0 || (list.GetCount() && list.GetFirstVisible() >= list.GetCount()))
      std::abort();
    Rect r;
    for (s32 k = 0; k < list.GetVisibleCount(); ++k)
      if (list.GetItemRect(list.GetFirstVisible() + k, r)) std::abort();
    list.ItemFromPoint(Point{s16(data[i] % 100), s16(data[i] / 2)}, nullptr);
  }
  g_Data = nullptr;
  g_Size = 0;
  return 0;
}

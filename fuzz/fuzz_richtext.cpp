// Lays the input out as the text of a rich text control and paints it into a memory bitmap. The
// first byte is the control's width, the rest 16-bit characters (little-endian). Pictures whose
// name begins with "p" load as small bitmaps. Every line has a recorded height, the text keeps its
// length, and painting stays inside what the tags and the text allow.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"

using namespace DOKA;

namespace {

// Characters 1 to 7 pixels wide, line height 9; drawing writes one pixel at the pen.
class StepFont : public CAbcFont {
 public:
  const char* GetName() override { return "Step"; }
  const char* GetInfoText() override { return nullptr; }
  u32 GetDefaultChar() override { return '?'; }
  void GetSize(AbcSizeKey& out) override { out = AbcSizeKey{}; }
  Result SelectSize(const AbcSizeKey&) override { return nullptr; }
  int HasSize(const AbcSizeKey&) override { return 1; }
  void GetMetrics(AbcFontMetrics& out) override {
    out = AbcFontMetrics{};
    out.metric[0] = 9;
  }
  int HasFlags(u32) override { return 0; }
  int HasChar(u32) override { return 1; }
  void GetCharWidths(float& a, float& b, float& c, u32 ch) override {
    a = 0, b = float(ch % 7 + 1), c = 0;
  }
  void GetCharBox(float& l, float& t, float& r, float& b, u32) override { l = t = r = b = 0; }
  float GetKerning(u32, u32) override { return 0; }
  Result DrawChar(CDC* dc, s32 x, s32 y, u32, u32 colour) override {
    dc->SetPixel(x, y, colour);
    return nullptr;
  }
  int DrawText(CDC*, s32, s32, const char16_t*, s32, u32, s32, void*) override { return 0; }
  int LayoutText(const char16_t* text, s32 n, char16_t* copy, s32*, s32* glyphLeft, s32*, s32*,
                 s32 capacity) override {
    if (n < 0)
      for (n = 0; text[n];) ++n;
    if (n >= capacity) return 0;
    s32 pen = 0;
    for (s32 i = 0; i <= n; ++i) {
      if (copy) copy[i] = i < n ? text[i] : 0;
      if (glyphLeft) glyphLeft[i] = pen;
      if (i < n) pen += text[i] % 7 + 1;
    }
    return 1;
  }
};

class PictureRL : public CRL {
 public:
  Result Load(u32 type, const char* name, void** object, s32) override {
    if (type != RES_IMAGE || name[0] != 'p') return NOTFOUND;
    auto* bitmap = new CBitmap;
    const s32 side = s32(name[1] & 15) + 1;
    if (bitmap->Create(side, side * 2, X8R8G8B8, nullptr, 1, 0)) std::abort();
    *object = bitmap;
    ++live;
    return nullptr;
  }
  Result Release(u32, void** object) override {
    delete static_cast<CBitmap*>(*object);
    *object = nullptr;
    --live;
    return nullptr;
  }
  int live = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  std::vector<char16_t> text;
  for (size_t i = 1; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
  text.push_back(0);
  size_t length = 0;
  while (text[length]) ++length;

  PictureRL pictures;
  SetResourceLoader(&pictures);
  StepFont font;
  CBitmap screen;
  if (screen.Create(64, 48, X8R8G8B8, nullptr, 1, 0)) std::abort();
  {
    const Rect r{2, 3, s16(2 + data[0]), 40};
    CUITextEx control(nullptr, &r, kStyleVisible, 1, 0);
    control.SetFont(&font);
    control.SetTextW(text.data(), false);
    size_t laid = 0;
    while (control.GetTextW()[laid]) ++laid;
    if (laid != length) std::abort();  // wrapping replaces blanks, never adds or drops
    s32 sum = 0;
    for (s32 i = 0; i < control.GetLineCount(); ++i) {
      if (control.GetLineHeight(i) < 9) std::abort();
      sum += control.GetLineHeight(i);
    }
    if (sum != control.GetTextHeight()) std::abort();
    CMemoryDC dc(&screen);
    control.OnPaint(&dc, r);
  }
  if (pictures.live != 0) std::abort();
  SetResourceLoader(nullptr);
  return 0;
}

// A page font for controls under test: every character one pixel wide on lines 10 high; it
// draws nothing.
#pragma once
#include "DOKA/uiPageFont.h"

namespace DokaTest {

using namespace DOKA;

// Answers every font query with fixed values, so a control under test gets positions that equal
// character indices. The widths add up to one pixel per character, and the layout places character
// i at pixel i to match. Drawing calls return at once without using the device context.
class OnePixelFont : public CAbcFont {
 public:
  const char* GetName() override { return "One"; }
  const char* GetInfoText() override { return nullptr; }
  u32 GetDefaultChar() override { return '?'; }
  void GetSize(AbcSizeKey& out) override { out = AbcSizeKey{}; }
  Result SelectSize(const AbcSizeKey&) override { return nullptr; }
  int HasSize(const AbcSizeKey&) override { return 1; }
  void GetMetrics(AbcFontMetrics& out) override {
    out = AbcFontMetrics{};
    out.metric[0] = 10;
  }
  int HasFlags(u32) override { return 0; }
  int HasChar(u32) override { return 1; }
  void GetCharWidths(float& a, float& b, float& c, u32) override {
    a = c = 0;
    b = 1;
  }
  void GetCharBox(float& l, float& t, float& r, float& b, u32) override {
    l = t = r = 0;
    b = 9;
  }
  float GetKerning(u32, u32) override { return 0; }
  Result DrawChar(CDC*, s32, s32, u32, u32) override { return nullptr; }
  int DrawText(CDC*, s32, s32, const char16_t*, s32, u32, s32, void*) override { return 0; }
  int LayoutText(const char16_t* text, s32 n, char16_t* copy, s32* order, s32* glyphLeft,
                 s32* cellLeft, s32* classes, s32 capacity) override {
    if (n < 0)
      for (n = 0; text[n];) ++n;
    // The arrays take n + 1 elements, the last for the end position, so capacity 4 holds three
    // characters and refuses four.
    if (n >= capacity) return 0;
    for (s32 i = 0; i <= n; ++i) {
      if (copy) copy[i] = i < n ? text[i] : 0;
      if (order) order[i] = i;
      if (glyphLeft) glyphLeft[i] = i;
      if (cellLeft) cellLeft[i] = i;
      // The end position gets class -1, which marks it apart from the characters.
      if (classes) classes[i] = i < n ? 1 : -1;
    }
    return 1;
  }
};

}  // namespace DokaTest

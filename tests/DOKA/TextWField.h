// A page font of fixed, simple metrics and a text field with its own buffer, for the text-field
// tests.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "DOKA/uiPageFont.h"
#include "DOKA/uiTextW.h"

namespace DokaTest {

using namespace DOKA;

// Every character one pixel wide except 'W' (three), no kerning; metrics give a line height of
// 10 + 2 and a caret of 8 / 8 + 1 pixels. Laid out as the page font lays out.
class FixedFont : public CAbcFont {
 public:
  const char* GetName() override { return "Fixed"; }
  const char* GetInfoText() override { return nullptr; }
  u32 GetDefaultChar() override { return '?'; }
  void GetSize(AbcSizeKey& out) override { out = AbcSizeKey{}; }
  Result SelectSize(const AbcSizeKey&) override { return nullptr; }
  int HasSize(const AbcSizeKey&) override { return 1; }
  void GetMetrics(AbcFontMetrics& out) override {
    out = AbcFontMetrics{};
    out.metric[0] = 10;
    out.metric[2] = 8;
    out.metric[4] = 2;
  }
  int HasFlags(u32) override { return 0; }
  int HasChar(u32) override { return 1; }
  void GetCharWidths(float& a, float& b, float& c, u32 ch) override {
    a = 0;
    b = ch == 'W' ? 3.f : 1.f;
    c = 0;
  }
  void GetCharBox(float& l, float& t, float& r, float& b, u32 ch) override {
    l = 0;
    t = 0;
    r = ch == 'W' ? 2.f : 0.f;
    b = 9;
  }
  float GetKerning(u32, u32) override { return 0; }
  Result DrawChar(CDC*, s32, s32, u32, u32) override { return nullptr; }
  int DrawText(CDC*, s32, s32, const char16_t*, s32, u32, s32, void*) override { return 0; }
  int LayoutText(const char16_t* text, s32 n, char16_t* copy, s32* order, s32* glyphLeft,
                 s32* cellLeft, s32* classes, s32 capacity) override {
    if (n < 0)
      for (n = 0; text[n];) ++n;
    if (n >= capacity) return 0;
    if (copy) {
      for (s32 i = 0; i < n; ++i) copy[i] = text[i];
      copy[n] = 0;
    }
    if (order)
      for (s32 i = 0; i <= n; ++i) order[i] = i;
    s32 pen = 0;
    for (s32 i = 0; i < n; ++i) {
      if (cellLeft) cellLeft[i] = pen;
      if (glyphLeft) glyphLeft[i] = pen;
      pen += text[i] == 'W' ? 3 : 1;
    }
    if (cellLeft) cellLeft[n] = pen;
    if (glyphLeft) glyphLeft[n] = pen;
    if (classes) {
      for (s32 i = 0; i < n; ++i)
        classes[i] = text[i] == ' ' || text[i] == 0x3000 ? 2
                     : text[i] >= '0' && text[i] <= '9'   ? 0
                     : text[i] == 0                       ? -1
                                                          : 1;
      classes[n] = -1;
    }
    return 1;
  }
};

// A field with its own text buffer.
struct Field {
  std::vector<char16_t> buffer;
  CUITextW* w;
  explicit Field(CAbcFont* font, u32 style = 0, s32 bufSize = 256, s32 wrap = -1,
                 Rect rect = Rect{0, 0, 99, 47}, CWindow* parent = nullptr, s32 undo = 4096)
      : buffer(std::size_t(bufSize)), w(new CUITextW(parent, &rect, style, 7, 0)) {
    if (wrap >= 0) w->SetWrapWidth(wrap);
    EXPECT_EQ(w->Init(buffer.data(), bufSize, font, undo), nullptr);
  }
  ~Field() {
    if (!w->GetParent()) delete w;
  }
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
  CUITextW* operator->() const { return w; }
};

}  // namespace DokaTest

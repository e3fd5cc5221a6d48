// A page-font stand-in for list and combo tests: every character kWidth pixels wide ('W' three
// times as wide), line height 10 and gap 2, no kerning. DrawChar fills the character's cell with
// the colour and records where it drew.
#pragma once
#include <string>
#include <vector>

#include "DOKA/uiDC.h"
#include "DOKA/uiPageFont.h"

namespace DokaTest {

using namespace DOKA;

// Answers the font interface with fixed numbers, so that a test can work out positions by hand.
// Layout, measuring and DrawChar share Width, which keeps their cells in agreement. DrawChar
// appends to drawn and Lines reads it back; nothing here clears drawn, so a test that wants
// drawings apart must do so. DrawText draws and records nothing.
class GridFont : public CAbcFont {
 public:
  static constexpr s32 kWidth = 5;
  static constexpr s32 kLineHeight = 10;
  static constexpr s32 kGap = 2;
  struct Drawn {
    s32 x, y;
    char16_t ch;
  };

  static s32 Width(char16_t ch) { return ch == 'W' ? 3 * kWidth : kWidth; }

  const char* GetName() override { return "Grid"; }
  const char* GetInfoText() override { return nullptr; }
  u32 GetDefaultChar() override { return '?'; }
  void GetSize(AbcSizeKey& out) override { out = AbcSizeKey{}; }
  Result SelectSize(const AbcSizeKey&) override { return nullptr; }
  int HasSize(const AbcSizeKey&) override { return 1; }
  void GetMetrics(AbcFontMetrics& out) override {
    out = AbcFontMetrics{};
    out.metric[0] = kLineHeight;
    out.metric[2] = 8;
    out.metric[4] = kGap;
  }
  int HasFlags(u32) override { return 0; }
  int HasChar(u32) override { return 1; }
  void GetCharWidths(float& a, float& b, float& c, u32 ch) override {
    a = 0;
    b = float(Width(char16_t(ch)));
    c = 0;
  }
  void GetCharBox(float& l, float& t, float& r, float& b, u32 ch) override {
    // Right and bottom are one less than the size: 'W' gives 14 and 9.
    l = 0;
    t = 0;
    r = float(Width(char16_t(ch)) - 1);
    b = kLineHeight - 1;
  }
  float GetKerning(u32, u32) override { return 0; }
  Result DrawChar(CDC* dc, s32 x, s32 y, u32 ch, u32 colour) override {
    s32 ox = 0, oy = 0;
    // The record includes the context's origin, while the fill below passes x and y without it. A
    // null context still records.
    if (dc) dc->GetOrigin(ox, oy);
    drawn.push_back({x + ox, y + oy, char16_t(ch)});
    if (dc && ch != ' ')
      dc->FillRect(Rect32{x, y + 1, x + Width(char16_t(ch)) - 2, y + kLineHeight - 2}, colour);
    return nullptr;
  }
  int DrawText(CDC*, s32, s32, const char16_t*, s32, u32, s32, void*) override { return 0; }
  int LayoutText(const char16_t* text, s32 n, char16_t* copy, s32* order, s32* glyphLeft,
                 s32* cellLeft, s32* classes, s32 capacity) override {
    // A negative count means the text ends at its zero.
    if (n < 0)
      for (n = 0; text[n];) ++n;
    // The outputs take n + 1 entries, so capacity 4 holds at most 3 characters.
    if (n >= capacity) return 0;
    if (copy) {
      for (s32 i = 0; i < n; ++i) copy[i] = text[i];
      copy[n] = 0;
    }
    if (order)
      for (s32 i = 0; i <= n; ++i) order[i] = i;
    // For "aW b" the pen stands at 0, 5, 20 and 25, and the extra last entry gets the end, 30.
    s32 pen = 0;
    for (s32 i = 0; i < n; ++i) {
      if (cellLeft) cellLeft[i] = pen;
      if (glyphLeft) glyphLeft[i] = pen;
      pen += Width(text[i]);
    }
    if (cellLeft) cellLeft[n] = pen;
    if (glyphLeft) glyphLeft[n] = pen;
    if (classes)
      for (s32 i = 0; i <= n; ++i) classes[i] = i == n ? -1 : text[i] == ' ' ? 2 : 1;
    return 1;
  }

  // The drawn characters grouped into lines by their y, as text.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    s32 y = -1 << 30;
    for (const Drawn& d : drawn) {
      // Only neighbours in drawing order are joined, so returning to an earlier y starts another
      // line.
      if (out.empty() || d.y != y) {
        out.emplace_back();
        y = d.y;
      }
      out.back() += char(d.ch);
    }
    return out;
  }

  std::vector<Drawn> drawn;
};

}  // namespace DokaTest

// Golden sheets of drawings: one panel per drawable format, three panels a row, each read back
// as colours.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"
#include "support/Golden.h"

namespace DokaTest {

inline constexpr DOKA::s16 kSheetFormats[] = {DOKA::Indexed8, DOKA::X1R5G5B5, DOKA::R8G8B8,
                                              DOKA::X8R8G8B8, DOKA::R5G6B5,   DOKA::A8R8G8B8};

inline KOBTest::Picture MakeSheet(int panelWidth, int panelHeight) {
  KOBTest::Picture sheet;
  sheet.width = panelWidth * 3;
  sheet.height = panelHeight * 2;
  sheet.bgra.assign(std::size_t(sheet.width) * sheet.height * 4, 0);
  return sheet;
}

// The surface of panel f: the 8-bit one has 64 colours (four levels a channel), and every
// second panel's rows run bottom up.
inline ::testing::AssertionResult CreatePanel(DOKA::CBitmap& surface, int f, int width,
                                              int height) {
  DOKA::CPalette* palette = nullptr;
  if (kSheetFormats[f] == DOKA::Indexed8) {
    palette = new DOKA::CPalette;
    if (palette->SetCount(64)) return ::testing::AssertionFailure() << "no palette";
    for (unsigned i = 0; i < 64; ++i) {
      const DOKA::Color c{DOKA::u8((i & 3) * 85), DOKA::u8(((i >> 2) & 3) * 85),
                          DOKA::u8((i >> 4) * 85), 255};
      palette->SetEntry(i, &c);
    }
  }
  if (const char* error = surface.Create(width, height, kSheetFormats[f], palette, f % 2 ? -1 : 1, 0))
    return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

// The pixel value of an ARGB colour on the context's surface.
inline DOKA::u32 PixelOf(DOKA::CMemoryDC& dc, DOKA::u32 argb) {
  const DOKA::Color c = DOKA::Color::FromValue(argb);
  DOKA::u32 p = 0;
  dc.ColorToPixel(&c, p);
  return p;
}

// Copies panel f's colours into the sheet.
inline void CopyPanel(KOBTest::Picture& sheet, DOKA::CMemoryDC& dc, int f, int width, int height) {
  const int ox = (f % 3) * width, oy = (f / 3) * height;
  for (DOKA::s32 y = 0; y < height; ++y)
    for (DOKA::s32 x = 0; x < width; ++x) {
      const DOKA::u32 p = dc.GetPixel(x, y);
      DOKA::Color c{0, 0, 0, 255};
      dc.PixelToColor(&p, c);
      DOKA::u8* out = sheet.bgra.data() + (std::size_t(oy + y) * sheet.width + ox + x) * 4;
      out[0] = c.blue;
      out[1] = c.green;
      out[2] = c.red;
      out[3] = c.alpha;
    }
}

}  // namespace DokaTest

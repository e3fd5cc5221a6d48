// Reads the input as an ".apf" page font and uses every size: names, widths, boxes, kerning,
// layout, and drawing into small surfaces of several formats with a clip, through an origin.
#include <cstdint>
#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "KOB/blkMemBlock.h"

using namespace DOKA;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(data, std::uint32_t(size));
  CFileStream stream(block.Get());
  CPageFont font;
  if (!font.Load(&stream, false)) return 0;
  font.SetDrawer(&CAAPageFontDrawer::Shared());
  // One glyph cache for every input: its blend tables depend only on the colours and the
  // palette, which are the same each time.
  static const bool cache = (InitGlyphCache(), true);
  (void)cache;
  volatile std::size_t sink = 0;
  if (const char* name = font.GetName()) sink = sink + std::strlen(name);
  if (const char* info = font.GetInfoText()) sink = sink + std::strlen(info);
  static const char16_t kText[] = u"A?Bx\u00E9 0\u2014\u3000Wq";
  const u32 sizes = font.GetSizeCount() < 4 ? font.GetSizeCount() : 4;
  for (u32 s = 0; s < sizes; ++s) {
    font.SelectSizeIndex(s);
    AbcSizeKey key;
    font.GetSize(key);
    font.SelectSize(key);
    AbcFontMetrics m;
    font.GetMetrics(m);
    for (const char16_t* p = kText; *p; ++p) {
      float a, b, c, l, t, r, btm;
      font.GetCharWidths(a, b, c, *p);
      font.GetCharBox(l, t, r, btm, *p);
      sink = sink + std::size_t(font.GetKerning(p[0], p[1]) != 0) + font.HasChar(*p);
    }
    s32 left[32], cell[32], cls[32];
    font.LayoutText(kText, -1, nullptr, nullptr, left, cell, cls, 32);
    for (s16 format : {Indexed8, R5G6B5, R8G8B8, A8R8G8B8}) {
      CPalette* pal = nullptr;
      if (format == Indexed8) {
        pal = new CPalette;
        pal->SetCount(8);
        for (u32 i = 0; i < 8; ++i) {
          const Color c{u8(i * 32), u8(255 - i * 32), u8(i * 16), 255};
          pal->SetEntry(i, &c);
        }
      }
      CBitmap bitmap;
      if (bitmap.Create(40, 24, format, pal, format == R8G8B8 ? -1 : 1, 0)) continue;
      std::memset(bitmap.Lock(), 0x5A, std::size_t(bitmap.GetSize()));
      CMemoryDC dc(&bitmap);
      dc.OffsetOrigin(3, 2);
      dc.SetClipRect(Rect32{-1, 0, 30, 17});
      DrawTextW(&dc, &font, -4, -3, kText, -1, 0x00FFFFFF);
      DrawTextW(&dc, &font, 5, 6, kText, 4, 0x7F102030);
    }
  }
  return 0;
}

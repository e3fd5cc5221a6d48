// Loads the input as a run-length font and draws text with it into small surfaces of each
// format, unclipped and clipped; a clipped drawing must equal the unclipped one cropped.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiSFont.h"
#include "fuzz_ui_stream.h"

using namespace DOKA;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16) || size < 4) return 0;
  // The first four bytes choose the drawing; the rest is the file.
  const std::uint8_t x = data[0] % 48, y = data[1] % 24, format = data[2] % 4;
  const std::uint8_t clipSeed = data[3];
  CFileStream in = FuzzStream(data + 4, size - 4);
  CSFont font;
  if (font.Load(&in)) return 0;
  if (font.Validate()) std::abort();
  static const s16 kFormats[] = {Indexed8, X1R5G5B5, R8G8B8, X8R8G8B8};
  const char text[] = "Ag\x01\xff\x80 q";
  const u32 ink = 0x00FFFFFF;
  CBitmap whole, part;
  whole.Create(40, 20, kFormats[format], nullptr, 1, 0);
  part.Create(40, 20, kFormats[format], nullptr, -1, 0);
  std::memset(whole.Lock(), 0, std::size_t(whole.GetSize()));
  std::memset(part.Lock(), 0, std::size_t(part.GetSize()));
  const Rect32 clip{clipSeed % 8, clipSeed / 8 % 4, 20 + clipSeed % 16, 10 + clipSeed / 16};
  {
    CMemoryDC a(&whole), b(&part);
    font.DrawTextPixels(&a, x - 8, y - 8, text, -1, &ink, 1);
    b.SetClipRect(clip);
    font.DrawTextPixels(&b, x - 8, y - 8, text, -1, &ink, 1);
  }
  for (s32 py = 0; py < 20; ++py)
    for (s32 px = 0; px < 40; ++px) {
      const bool in = px >= clip.left && px <= clip.right && py >= clip.top && py <= clip.bottom;
      if (part.GetPixel(px, py) != (in ? whole.GetPixel(px, py) : 0u)) std::abort();
    }
  return 0;
}

/*
 * Measures and draws text with glyphs kept in one bitmap, and offers a wrapper that adds vertical
 * room to another font. CBMPFont loads a header and then a bitmap from the same stream; the header
 * gives the metrics and the bitmap the pixels for Blit. Coloured text goes from DrawTextColors to
 * the virtual DrawTextPixels, which prepares a table or the glyph palette and ends in DrawText.
 * COffFont keeps an adjusted copy of the wrapped font's header and forwards the work, so Refresh
 * must follow any change of that header.
 */
#include "DOKA/uiFont.h"

#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiImageFile.h"

namespace DOKA {

s32 CFont::LengthOf(const char* text, s32 length) {
  return length == -1 ? s32(std::strlen(text)) : length;
}

s32 CFont::GetTextWidth(const char* text, s32 length) {
  if (!text || length == 0) return 0;
  length = LengthOf(text, length);
  const u16 spacing = Spacing();
  u16 sum = 0;
  // Neighbouring characters overlap by the spacing, and the last one gets its share back below.
  // Three advances of 10 with spacing 2 give 24, then 26.
  for (s32 i = 0; i < length; ++i) sum = u16(sum + AdvanceOf(u8(text[i])) - spacing);
  return sum ? u16(sum + spacing) : 0;
}

s32 CFont::CharsThatFit(s32 width, const char* text, s32 length) {
  if (!text || length == 0) return 0;
  length = LengthOf(text, length);
  const u16 spacing = Spacing();
  s32 count = 0;
  for (s32 i = 0; i < length; ++i) {
    // Holds the room left after each character. Width 26 with advances of 10 and spacing 2 leaves
    // 18, 10 and 2, then -6, so three characters fit.
    width = s16(width + spacing - AdvanceOf(u8(text[i])));
    if (width < 0) break;
    ++count;
  }
  return count;
}

CBMPFont::~CBMPFont() { delete m_Glyphs; }

Result CBMPFont::SetData(CBitmap* glyphs, const u8* header) {
  // The font owns its bitmap. Passing the current one again must not delete it, as when only the
  // header changes.
  if (glyphs != m_Glyphs) delete m_Glyphs;
  m_Glyphs = glyphs;
  if (header) std::memcpy(m_Header, header, kFontHeaderSize);
  return nullptr;
}

Result CBMPFont::Load(CFileStream* stream) {
  // The old glyphs go first, so a failed load leaves a font that draws nothing.
  delete m_Glyphs;
  m_Glyphs = nullptr;
  if (!stream) return BADPARAMS;
  if (Result r = stream->Read(m_Header, kFontHeaderSize)) return r;
  Result r = nullptr;
  m_Glyphs = ReadBMP(stream, &r, false);
  if (!m_Glyphs) return r;
  // The top left pixel of the glyph bitmap sets the key that DrawText passes to every Blit.
  m_Key = m_Glyphs->GetPixel(0, 0);
  return nullptr;
}

Result CBMPFont::Save(CFileStream* stream) {
  if (!m_Glyphs || !stream) return BADPARAMS;
  if (Result r = stream->Write(m_Header, kFontHeaderSize)) return r;
  return WriteBMP(stream, m_Glyphs, -1);
}

void CBMPFont::DrawText(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                        const u8* translation) {
  if (!dc || !text || !m_Glyphs) return;
  length = LengthOf(text, length);
  const s32 height = Height(), cells = CellCount();
  const u16 spacing = Spacing();
  s16 px = s16(x);
  const s16 py = s16(y);
  for (s32 i = 0; i < length; ++i) {
    const u8 c = u8(text[i]);
    const s32 cell = CellOf(c);
    // A character without a cell is skipped and does not move the pen.
    if (cell >= cells) continue;
    const s32 advance = AdvanceOf(c);
    // Cells lie one below another from the left edge: with height 12, cell 3 starts at row 36. The
    // next character then starts the spacing short of the full advance.
    dc->Blit(m_Glyphs, px, py, advance, height, 0, cell * height, m_Key, translation);
    px = s16(px + advance - spacing);
  }
}

void CFont::DrawTextColors(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                              const Color* colors, s32 count) {
  if (!dc || !colors) return;
  // Keeps the loop inside the 256 values of the local array; DrawTextPixels later narrows this to
  // 255.
  if (count > 256) count = 256;
  u32 pixels[256];
  for (s32 i = 0; i < count; ++i) dc->ColorToPixel(&colors[i], pixels[i]);
  DrawTextPixels(dc, x, y, text, length, pixels, count < 0 ? 0 : count);
}

void CBMPFont::DrawTextPixels(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                              const u32* pixels, s32 count) {
  if (!dc || !pixels || !m_Glyphs) return;
  CBitmap* surface = dc->GetBitmap();
  if (!surface) return;
  // Glyph values run 1-255: later pixel values have no glyph pixel to colour.
  if (count > 255) count = 255;
  if (count < 0) count = 0;
  if (surface->GetFormat() == Indexed8) {
    u8 table[256] = {};
    // Glyph value 1 takes the first pixel value, so the table is shifted by one. Values above
    // count stay 0.
    for (s32 i = 0; i < count; ++i) table[i + 1] = u8(pixels[i]);
    DrawText(dc, x, y, text, length, table);
    return;
  }
  CPalette* palette = m_Glyphs->GetPalette();
  if (!palette) {
    palette = new CPalette;
    if (!palette) return;
    m_Glyphs->SetPalette(palette);  // owned by the glyph bitmap from now on
  }
  // Entry 0 comes before the coloured ones, so three pixel values need four entries. The changed
  // palette stays with the glyph bitmap after the call.
  if (palette->GetCount() < u32(count + 1)) {
    // Keep the entries below the ones set here.
    Color kept[256];
    const u32 old = palette->GetCount() < 256 ? palette->GetCount() : 256;
    if (old) std::memcpy(kept, palette->GetEntries(), old * sizeof(Color));
    if (palette->SetCount(u32(count + 1))) return;
    for (u32 i = 0; i < old; ++i) palette->SetEntry(i, &kept[i]);
    if (!old) {
      const Color none{};
      palette->SetEntry(0, &none);
    }
  }
  u16* table555 = const_cast<u16*>(palette->Get555Table());
  for (s32 i = 0; i < count; ++i) {
    Color c;
    dc->PixelToColor(&pixels[i], c);
    palette->SetEntry(u32(i + 1), &c);
    // The table receives the low 16 bits of the caller's pixel value itself, while the palette
    // entry holds the colour converted back from it.
    if (table555) table555[i + 1] = u16(pixels[i]);
  }
  DrawText(dc, x, y, text, length, nullptr);
}

CBMPFont* LoadBMPFont(const char* path) {
  // Shared reading without writing lets OpenFileStream serve files up to 4 MiB from memory.
  CFileStream* stream = OpenFileStream(path, STREAM_READ | STREAM_SHARE_READ, nullptr);
  if (!stream) return nullptr;
  CBMPFont* font = new CBMPFont;
  // Load returns null on success, so a true condition here means that it failed.
  if (font && font->Load(stream)) {
    delete font;
    font = nullptr;
  }
  delete stream;
  return font;
}

COffFont::COffFont(CFont* font, s16 offset) : m_Font(font), m_Offset(offset) { Refresh(); }

void COffFont::Refresh() {
  if (!m_Font) return;
  // Starting from a fresh copy keeps repeated calls from adding the offset twice.
  std::memcpy(m_Header, m_Font->GetHeader(), kFontHeaderSize);
  if (m_Offset < 0) {
    const s32 by = -s32(m_Offset);
    Set16(32, Height() + by);
    Set16(42, Get16(42) + by);
  } else {
    Set16(32, Height() + m_Offset);
    Set16(44, Get16(44) + m_Offset);
  }
}

Result COffFont::SetData(CBitmap* glyphs, const u8* header) {
  Result r = m_Font->SetData(glyphs, header);
  Refresh();
  return r;
}

Result COffFont::Load(CFileStream* stream) {
  Result r = m_Font->Load(stream);
  // A failed load leaves the adjusted header as it was.
  if (!r) Refresh();
  return r;
}

Result COffFont::Save(CFileStream* stream) { return m_Font->Save(stream); }
s32 COffFont::GetTextWidth(const char* text, s32 length) {
  return m_Font->GetTextWidth(text, length);
}
s32 COffFont::GetCharWidth(s32 character) { return m_Font->GetCharWidth(character); }
// The height grows by the offset's size whatever its sign: a font of height 12 becomes 15 with
// offset 3 or -3.
s32 COffFont::GetHeight() { return (m_Offset < 0 ? -s32(m_Offset) : m_Offset) + m_Font->GetHeight(); }
s32 COffFont::CharsThatFit(s32 width, const char* text, s32 length) {
  return m_Font->CharsThatFit(width, text, length);
}

void COffFont::DrawText(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                        const u8* translation) {
  // Only a positive offset moves the text down, leaving the added room above it. With a negative
  // one the text stays at y and the room lies below.
  m_Font->DrawText(dc, x, m_Offset > 0 ? y + m_Offset : y, text, length, translation);
}

void COffFont::DrawTextPixels(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                              const u32* pixels, s32 count) {
  m_Font->DrawTextPixels(dc, x, m_Offset > 0 ? y + m_Offset : y, text, length, pixels, count);
}

}  // namespace DOKA

// Bitmap fonts: every character code 0-255 has an advance width and a glyph cell. CFont holds
// the 562-byte metrics header that every font file starts with and measures text; CBMPFont keeps
// its glyphs as cells of one bitmap; COffFont shifts another font's text down or adds space below.
#pragma once
#include "DOKA/uiObject.h"
#include "KOB/crTypes.h"

namespace DOKA {

using KOB::s16;
using KOB::s32;
using KOB::u16;
using KOB::u32;
using KOB::u8;

class CBitmap;
class CFileStream;
class CDC;
struct Color;

constexpr u32 kFontHeaderSize = 562;

class CFont : public CObject {
  DOKA_CLASS(CFont, CObject)
 public:
  virtual Result SetData(CBitmap* glyphs, const u8* header) { return NOTIMPLEMENTED; }
  virtual Result Load(CFileStream* stream) { return NOTIMPLEMENTED; }
  virtual Result Save(CFileStream* stream) { return NOTIMPLEMENTED; }
  // length -1: up to the terminating zero.
  virtual s32 GetTextWidth(const char* text, s32 length);
  virtual s32 GetCharWidth(s32 character) { return m_Header[50 + (character & 0xFF)]; }
  virtual s32 GetHeight() { return Height(); }
  virtual s32 CharsThatFit(s32 width, const char* text, s32 length);
  virtual void DrawText(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                        const u8* translation) {}
  // The colours (at most 256) as the surface's pixel values, drawn through DrawTextPixels.
  virtual void DrawTextColors(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                              const Color* colors, s32 count);
  virtual void DrawTextPixels(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                              const u32* pixels, s32 count) {}

  const u8* GetHeader() const { return m_Header; }
  s16 Height() const { return Get16(32); }
  s16 CellWidth() const { return Get16(34); }
  u16 Spacing() const { return u16(Get16(46)); }
  s16 CellCount() const { return Get16(48); }
  u8 AdvanceOf(u8 c) const { return m_Header[50 + c]; }
  u8 CellOf(u8 c) const { return m_Header[306 + c]; }

 protected:
  s16 Get16(u32 at) const { return s16(m_Header[at] | m_Header[at + 1] << 8); }
  void Set16(u32 at, s32 v) {
    m_Header[at] = u8(v);
    m_Header[at + 1] = u8(v >> 8);
  }
  // The text's length for a length of -1.
  static s32 LengthOf(const char* text, s32 length);

  u8 m_Header[kFontHeaderSize] = {};
};

class CBMPFont : public CFont {
  DOKA_CLASS(CBMPFont, CFont)
 public:
  CBMPFont() = default;
  ~CBMPFont() override;
  CBMPFont(const CBMPFont&) = delete;
  CBMPFont& operator=(const CBMPFont&) = delete;

  // Takes the bitmap; the colour key stays.
  Result SetData(CBitmap* glyphs, const u8* header) override;
  // The header, then a BMP image whose pixel (0, 0) becomes the colour key.
  Result Load(CFileStream* stream) override;
  // The header, then the glyphs as a bottom-up BMP image.
  Result Save(CFileStream* stream) override;
  void DrawText(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                const u8* translation) override;
  // A glyph pixel of value v is drawn in pixels[v - 1].
  void DrawTextPixels(CDC* dc, s32 x, s32 y, const char* text, s32 length, const u32* pixels,
                      s32 count) override;

  CBitmap* GetGlyphs() const { return m_Glyphs; }
  u32 GetKey() const { return m_Key; }

 private:
  CBitmap* m_Glyphs = nullptr;
  u32 m_Key = 0;
};

// Null on any failure.
CBMPFont* LoadBMPFont(const char* path);

class COffFont : public CFont {
  DOKA_CLASS(COffFont, CFont)
 public:
  // A negative offset adds space below the text; a positive one moves it down.
  COffFont(CFont* font, s16 offset);

  Result SetData(CBitmap* glyphs, const u8* header) override;
  Result Load(CFileStream* stream) override;
  Result Save(CFileStream* stream) override;
  s32 GetTextWidth(const char* text, s32 length) override;
  s32 GetCharWidth(s32 character) override;
  s32 GetHeight() override;
  s32 CharsThatFit(s32 width, const char* text, s32 length) override;
  void DrawText(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                const u8* translation) override;
  void DrawTextPixels(CDC* dc, s32 x, s32 y, const char* text, s32 length, const u32* pixels,
                      s32 count) override;

  // Copies the wrapped font's header again and adjusts it.
  void Refresh();

 private:
  CFont* m_Font;
  s16 m_Offset;
};

}  // namespace DOKA

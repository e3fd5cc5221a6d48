// Run-length fonts ("SFNT"): one-colour glyphs stored as rows of skip/paint runs, drawn by
// writing runs of one ink value straight into the bitmap behind a device context.
#pragma once
#include "DOKA/uiFont.h"

namespace DOKA {

class CSFont : public CFont {
  DOKA_CLASS(CSFont, CFont)
 public:
  CSFont() = default;
  ~CSFont() override;
  CSFont(const CSFont&) = delete;
  CSFont& operator=(const CSFont&) = delete;

  // INVALIDFORMAT for another tag, or for glyph offsets or row records outside the glyph data.
  Result Load(CFileStream* stream) override;
  Result Save(CFileStream* stream) override;
  // Ink: translation[1] when given.
  void DrawText(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                const u8* translation) override;
  // Ink: the first colour when given.
  void DrawTextColors(CDC* dc, s32 x, s32 y, const char* text, s32 length, const Color* colors,
                      s32 count) override;
  // Ink: the first pixel value when given.
  void DrawTextPixels(CDC* dc, s32 x, s32 y, const char* text, s32 length, const u32* pixels,
                      s32 count) override;

  // Takes the glyph data (a block of MemAlloc, size bytes) and copies the header; the offsets
  // stay. Drawing never reads past size bytes.
  Result SetGlyphData(u8* data, u32 size, const u8* header);
  // Checks that every drawn character's rows lie inside the glyph data.
  Result Validate() const;

  const u8* GetGlyphData() const { return m_Data; }
  u32 GetGlyphDataSize() const { return m_Size; }
  const s16* GetOffsets() const { return m_Offsets; }
  u32 GetInk() const { return m_Ink; }

 private:
  friend int ConvertToSFNT(CBMPFont* source, CSFont* target);

  void Draw(CDC* dc, s32 x, s32 y, const char* text, s32 length);

  u8* m_Data = nullptr;
  s16 m_Offsets[256] = {};
  u32 m_Size = 0;
  u32 m_Ink = 0;
};

// Null on any failure.
CSFont* LoadSFNTFont(const char* path);
// 1 on success; 0 when memory runs out, the glyph picture is not 8-bit, or the data would pass
// the 32767 bytes that the offsets can address.
int ConvertToSFNT(CBMPFont* source, CSFont* target);
// 0 when the source cannot be read or the destination cannot be opened, else 1.
int ConvertBMPFontFile(const char* sourcePath, const char* destPath);

}  // namespace DOKA

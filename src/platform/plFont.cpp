/*
 * Turns single characters into 8-bit coverage bitmaps with FreeType at one fixed pixel height.
 * OpenFace checks the height, then opens the face, and hands it out only if every step worked.
 * Each face has its own FreeType library instance.
 */
#include "platform/plFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Platform::Font {

namespace {

class FTFace : public Face {
 public:
  ~FTFace() override {
    // The face belongs to the library, so it goes first. Either may be null after a failed Open.
    if (m_Face) FT_Done_Face(m_Face);
    if (m_Library) FT_Done_FreeType(m_Library);
  }
  bool Open(const std::string& path, int pixelHeight, std::string& error) {
    if (FT_Init_FreeType(&m_Library)) {
      error = "FreeType does not start";
      return false;
    }
    if (FT_New_Face(m_Library, path.c_str(), 0, &m_Face)) {
      error = "cannot open the font '" + path + "'";
      return false;
    }
    if (FT_Set_Pixel_Sizes(m_Face, 0, FT_UInt(pixelHeight))) {
      error = "the font has no size " + std::to_string(pixelHeight);
      return false;
    }
    // FreeType gives these in 1/64 pixel: 960 >> 6 is 15 pixels.
    m_Ascender = int(m_Face->size->metrics.ascender >> 6);
    m_LineHeight = int(m_Face->size->metrics.height >> 6);
    return true;
  }
  bool Render(char c, Glyph& out) override {
    // Without the unsigned cast, a negative char would become a huge code. Index 0 means that the
    // font lacks the character.
    const FT_UInt index = FT_Get_Char_Index(m_Face, FT_ULong(static_cast<unsigned char>(c)));
    if (!index || FT_Load_Glyph(m_Face, index, FT_LOAD_RENDER)) return false;
    const FT_GlyphSlot g = m_Face->glyph;
    out.width = int(g->bitmap.width);
    out.height = int(g->bitmap.rows);
    out.left = g->bitmap_left;
    out.top = g->bitmap_top;
    out.advance = int(g->advance.x >> 6);
    // The slot is reused by the next load, so the pixels are copied, without row padding. A space
    // has an empty bitmap but still succeeds with its advance.
    out.alpha.assign(std::size_t(out.width) * std::size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x)
        out.alpha[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = g->bitmap.buffer[y * g->bitmap.pitch + x];
    return true;
  }
  int GetAscender() const override { return m_Ascender; }
  int GetLineHeight() const override { return m_LineHeight; }

 private:
  FT_Library m_Library = nullptr;
  FT_Face m_Face = nullptr;
  int m_Ascender = 0, m_LineHeight = 0;
};

}  // namespace

std::unique_ptr<Face> OpenFace(const std::string& path, int pixelHeight, std::string& error) {
  auto face = std::make_unique<FTFace>();
  if (pixelHeight <= 0 || pixelHeight > 512) {
    error = "font size out of range";
    return nullptr;
  }
  if (!face->Open(path, pixelHeight, error)) return nullptr;
  return face;
}

std::string MonospaceFontPath(bool bold) {
  return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
              : "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
}

}  // namespace Platform::Font

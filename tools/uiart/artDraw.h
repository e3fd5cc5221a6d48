// Pictures of the interface art tool: an RGB canvas, the drawing operations of the descriptions
// (each clipped to a box, the cell being drawn) and the 24-bit BMP encoding.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace UiArt {

using Rgb = std::uint32_t;  // 0xRRGGBB

struct Picture {
  std::string name;
  int width = 0, height = 0;
  int columns = 1, rows = 1;  // the cells of a strip; 1 by 1 for a plain picture
  std::vector<Rgb> pixels;    // rows top-down

  Rgb At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

enum class Direction { kUp, kDown, kLeft, kRight };

// Draws into one box of a picture: coordinates are relative to the box's top-left corner and
// nothing lands outside the box.
class Painter {
 public:
  Painter(Picture& picture, int left, int top, int width, int height);

  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

  void Pixel(int x, int y, Rgb c);
  void Fill(int x, int y, int w, int h, Rgb c);
  void Frame(int x, int y, int w, int h, Rgb c);
  // depth rings of light top and left edges and dark bottom and right edges.
  void Bevel(int x, int y, int w, int h, Rgb light, Rgb dark, int depth);
  // from at the top (vertical) or left edge, to at the opposite one.
  void Gradient(bool vertical, int x, int y, int w, int h, Rgb from, Rgb to);
  // The rectangle with corners rounded to radius r: filled, its one-pixel outline, or what lies
  // outside the rounding inside the rectangle (to cut a key colour into the corners).
  void Round(int x, int y, int w, int h, int r, Rgb c);
  void RoundFrame(int x, int y, int w, int h, int r, Rgb c);
  void Corners(int x, int y, int w, int h, int r, Rgb c);
  void Line(int x0, int y0, int x1, int y1, Rgb c);
  // A filled triangle filling the box, its point towards the direction.
  void Arrow(Direction d, int x, int y, int w, int h, Rgb c);
  // A check mark two pixels thick filling the box.
  void Check(int x, int y, int w, int h, Rgb c);
  // Pixels of the box set at a rate of permille in 1000, the same ones for the same seed.
  void Speckle(int x, int y, int w, int h, Rgb c, int permille, std::uint32_t seed);
  // Text in the built-in 5 by 7 font, from its top-left corner.
  void Text(int x, int y, const std::string& text, Rgb c);

 private:
  bool InsideRound(int i, int j, int w, int h, int r) const;

  Picture& m_Picture;
  int m_Left, m_Top, m_Width, m_Height;
};

// The built-in font: letters (either case, drawn as capitals), digits, blank and
// ! ' ( ) + , - . / : ?
bool HasGlyph(char c);
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;
inline int TextWidth(const std::string& text) {
  return text.empty() ? 0 : int(text.size()) * kGlyphAdvance - 1;
}

// The picture as an uncompressed 24-bit BMP file with its rows bottom-up.
std::string EncodeBMP(const Picture& picture);

}  // namespace UiArt

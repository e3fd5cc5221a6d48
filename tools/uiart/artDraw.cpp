/*
 * Paints simple shapes and small text into a picture's pixel array and encodes a finished picture
 * as a 24-bit BMP file in memory. A Painter is a window onto part of a picture: its coordinates
 * start at the window's corner, and the shapes all end in Pixel, which clips and shifts them.
 * Painting takes effect at once, so later calls cover earlier ones.
 */
#include "artDraw.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace UiArt {

namespace {

// Each glyph: seven rows of five columns, '#' set.
struct Glyph {
  char c;
  // One string of 35 characters, row after row, so column i of row j is at j * 5 + i.
  const char* rows;
};
constexpr Glyph kGlyphs[] = {
    {' ', "..................................."},
    {'!', "..#....#....#....#....#.........#.."},
    {'\'', "..#....#...#......................."},
    {'(', "...#...#...#....#....#.....#.....#."},
    {')', ".#.....#.....#....#....#...#...#..."},
    {'+', ".......#....#..#####..#....#......."},
    {',', ".....................##....#...#..."},
    {'-', "...............#####..............."},
    {'.', "..........................##...##.."},
    {'/', ".........#...#...#...#...#........."},
    {'0', ".###.#...##..###.#.###..##...#.###."},
    {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"},
    {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."},
    {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."},
    {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."},
    {'9', ".###.#...##...#.####....#...#..##.."},
    {':', "......##...##........##...##......."},
    {'?', ".###.#...#....#...#...#.........#.."},
    {'A', ".###.#...##...#######...##...##...#"},
    {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."},
    {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"},
    {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"},
    {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."},
    {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
    {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##.#.##...##...##...#"},
    {'N', "#...##...###..##.#.##..###...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."},
    {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"},
    {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."},
    {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."},
    {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},
    {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."},
    {'Z', "#####....#...#...#...#...#....#####"},
};

// Runs at compile time through the static_assert below. Text indexes the rows without checking
// their length, so a glyph one character short must not get through the build.
constexpr bool GlyphsWellFormed() {
  for (const Glyph& g : kGlyphs) {
    int n = 0;
    for (const char* p = g.rows; *p; ++p, ++n)
      if (*p != '#' && *p != '.') return false;
    if (n != kGlyphWidth * kGlyphHeight) return false;
  }
  return true;
}
static_assert(GlyphsWellFormed());

const char* GlyphRows(char c) {
  // The table has capitals only, so small letters are drawn as capitals. The cast keeps toupper
  // defined for negative char values.
  const char u = char(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kGlyphs)
    if (g.c == u) return g.rows;
  return nullptr;
}

// Colour of step i out of n, where step 0 is exactly a and step n - 1 exactly b. With a single
// step there is no distance to divide by, so a is returned.
Rgb Lerp(Rgb a, Rgb b, int i, int n) {
  if (n <= 1) return a;
  Rgb out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
    // Rounded to the nearest step.
    const int num = ca * (n - 1 - i) + cb * i;
    // Adding half the divisor rounds the division. From 0 to 255 in 4 steps, step 1 has num 255,
    // and (255 + 1) / 3 gives 85.
    out |= Rgb((num + (n - 1) / 2) / (n - 1)) << shift;
  }
  return out;
}

// Writes the low byte first whatever the byte order of the machine. The string must already be
// long enough, as nothing is appended.
void Put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8 & 0xFF);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

}  // namespace

bool HasGlyph(char c) { return GlyphRows(c) != nullptr; }

// The window must lie inside the picture, because Pixel checks against the window only.
Painter::Painter(Picture& picture, int left, int top, int width, int height)
    : m_Picture(picture), m_Left(left), m_Top(top), m_Width(width), m_Height(height) {}

void Painter::Pixel(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return;
  // In a picture 48 wide with the window at left 32 and top 0, Pixel(1, 2) writes index 2 * 48 +
  // 33 = 129.
  m_Picture.pixels[std::size_t(m_Top + y) * std::size_t(m_Picture.width) + std::size_t(m_Left + x)] = c;
}

void Painter::Fill(int x, int y, int w, int h, Rgb c) {
  // Cutting the rectangle to the window first keeps a huge one from looping over pixels that Pixel
  // would reject. A width or height of zero or less leaves the loops empty.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, m_Width), y1 = std::min(y + h, m_Height);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) Pixel(i, j, c);
}

void Painter::Frame(int x, int y, int w, int h, Rgb c) {
  // Needed because the edges below are one pixel thick regardless of the size: a height of 0 would
  // still draw a line.
  if (w <= 0 || h <= 0) return;
  Fill(x, y, w, 1, c);
  Fill(x, y + h - 1, w, 1, c);
  Fill(x, y, 1, h, c);
  Fill(x + w - 1, y, 1, h, c);
}

void Painter::Bevel(int x, int y, int w, int h, Rgb light, Rgb dark, int depth) {
  // Draws one ring inside the other and stops when no room is left, so a depth of 5 on a 6 by 6
  // square gives three rings, of sides 6, 4 and 2.
  for (int d = 0; d < depth && w - 2 * d > 0 && h - 2 * d > 0; ++d) {
    const int l = x + d, t = y + d, r = x + w - 1 - d, b = y + h - 1 - d;
    Fill(l, b, r - l + 1, 1, dark);
    Fill(r, t, 1, b - t + 1, dark);
    // Painted after the dark edges, so the top-right corner ends up light.
    Fill(l, t, r - l + 1, 1, light);
    Fill(l, t, 1, b - t, light);  // the bottom-left corner stays dark
  }
}

void Painter::Gradient(bool vertical, int x, int y, int w, int h, Rgb from, Rgb to) {
  const int n = vertical ? h : w;
  for (int k = 0; k < n; ++k) {
    // The colour depends on the place in the full rectangle, so a gradient cut off by the window
    // keeps its colours.
    const Rgb c = Lerp(from, to, k, n);
    if (vertical)
      Fill(x, y + k, w, 1, c);
    else
      Fill(x + k, y, 1, h, c);
  }
}

// Pixel (i, j) of a w by h rectangle lies inside its rounding when its centre is within r of the
// centre of the corner's circle (all in half pixels to stay in integers).
bool Painter::InsideRound(int i, int j, int w, int h, int r) const {
  // Positions outside the rectangle count as outside the shape; RoundFrame depends on this when it
  // asks about neighbours.
  if (i < 0 || j < 0 || i >= w || j >= h) return false;
  // A radius beyond half the shorter side would make opposite corners overlap.
  r = std::min(r, std::min(w, h) / 2);
  if (r <= 0) return true;
  // Zero along the straight middle part, otherwise the distance from the circle's centre in half
  // pixels. With r = 4, pixel (0, 0) has 7 and 7, and 98 is more than 64, so it is outside; pixel
  // (1, 1) has 5 and 5, and 50 is inside.
  const long long dx = i < r ? 2LL * r - (2LL * i + 1) : i >= w - r ? 2LL * i + 1 - 2LL * (w - r) : 0;
  const long long dy = j < r ? 2LL * r - (2LL * j + 1) : j >= h - r ? 2LL * j + 1 - 2LL * (h - r) : 0;
  if (dx <= 0 || dy <= 0) return true;
  return dx * dx + dy * dy <= 4LL * r * r;
}

void Painter::Round(int x, int y, int w, int h, int r, Rgb c) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, m_Width), y1 = std::min(y + h, m_Height);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i)
      if (InsideRound(i - x, j - y, w, h, r)) Pixel(i, j, c);
}

void Painter::RoundFrame(int x, int y, int w, int h, int r, Rgb c) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, m_Width), y1 = std::min(y + h, m_Height);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) {
      const int a = i - x, b = j - y;
      // An edge pixel is inside while at least one of its four neighbours is not. The neighbours
      // are tested against the shape and not the window, so a frame cut by the window gets no
      // false edge there.
      if (InsideRound(a, b, w, h, r) &&
          (!InsideRound(a - 1, b, w, h, r) || !InsideRound(a + 1, b, w, h, r) ||
           !InsideRound(a, b - 1, w, h, r) || !InsideRound(a, b + 1, w, h, r)))
        Pixel(i, j, c);
    }
}

// The counterpart of Round: paints just the pixels that Round leaves out, to cover the corners of
// something already drawn. A radius of 0 paints nothing.
void Painter::Corners(int x, int y, int w, int h, int r, Rgb c) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, m_Width), y1 = std::min(y + h, m_Height);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i)
      if (!InsideRound(i - x, j - y, w, h, r)) Pixel(i, j, c);
}

// Bresenham's line in integers, with both end points drawn. From (0, 0) to (4, 2) it sets (0, 0),
// (1, 1), (2, 1), (3, 2) and (4, 2).
void Painter::Line(int x0, int y0, int x1, int y1, Rgb c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Pixel(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Taken once, before either test, because the first step changes err and the second must still
    // judge by the old value.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Along the arrow, step k of n (0 at the point) spans the pixels across whose centres lie within
// (k + 1) / n of half the width: |2i + 1 - across| * n <= (k + 1) * across.
void Painter::Arrow(Direction d, int x, int y, int w, int h, Rgb c) {
  const bool vertical = d == Direction::kUp || d == Direction::kDown;
  const long long n = vertical ? h : w, across = vertical ? w : h;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, m_Width), y1 = std::min(y + h, m_Height);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) {
      const int a = i - x, b = j - y;
      long long k = 0, t = 0;
      // Turns the four directions into one case: k counts from the point towards the base, and t
      // runs across the arrow.
      switch (d) {
        case Direction::kUp: k = b, t = a; break;
        case Direction::kDown: k = h - 1 - b, t = a; break;
        case Direction::kLeft: k = a, t = b; break;
        case Direction::kRight: k = w - 1 - a, t = b; break;
      }
      // An upward arrow 7 wide and 4 high gets rows of 1, 3, 5 and 7 pixels.
      if (std::llabs(2 * t + 1 - across) * n <= (k + 1) * across) Pixel(i, j, c);
    }
}

void Painter::Check(int x, int y, int w, int h, Rgb c) {
  if (w < 3 || h < 3) return;
  // The stroke runs from the left edge down to a low point two fifths along, then up to the top
  // right. At 11 by 9 these are (0, 4), (4, 7) and (10, 0) from the corner.
  const int ax = x, ay = y + (h - 1) / 2;
  const int bx = x + (w - 1) * 2 / 5, by = y + h - 2;
  const int cx = x + w - 1, cy = y;
  // The second pass, one pixel lower, makes the stroke two pixels thick; the low point sits at h -
  // 2 to leave a row for it.
  for (int k = 0; k < 2; ++k) {
    Line(ax, ay + k, bx, by + k, c);
    Line(bx, by + k, cx, cy + k, c);
  }
}

void Painter::Speckle(int x, int y, int w, int h, Rgb c, int permille, std::uint32_t seed) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, m_Width), y1 = std::min(y + h, m_Height);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) {
      // Each pixel's value is mixed from its place in the rectangle and the seed alone, with no
      // state between pixels. The same call therefore gives the same pattern each time, and
      // clipping does not change it. The arithmetic is unsigned, so it wraps around by definition.
      std::uint32_t v = std::uint32_t(i - x) * 0x9E3779B1u ^ std::uint32_t(j - y) * 0x85EBCA77u ^
                        seed * 0xC2B2AE3Du;
      v ^= v >> 15;
      v *= 0x2C1B3C6Du;
      v ^= v >> 12;
      v *= 0x297A2D39u;
      v ^= v >> 15;
      // The remainder is 0 to 999, so a rate of 0 paints nothing and 1000 paints every pixel.
      if (int(v % 1000u) < permille) Pixel(i, j, c);
    }
}

void Painter::Text(int x, int y, const std::string& text, Rgb c) {
  for (std::size_t n = 0; n < text.size(); ++n) {
    const char* rows = GlyphRows(text[n]);
    // A character without a glyph leaves a gap, since the position comes from its index in the
    // text.
    if (!rows) continue;
    const int left = x + int(n) * kGlyphAdvance;
    for (int j = 0; j < kGlyphHeight; ++j)
      for (int i = 0; i < kGlyphWidth; ++i)
        if (rows[j * kGlyphWidth + i] == '#') Pixel(left + i, y + j, c);
  }
}

std::string EncodeBMP(const Picture& picture) {
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16.
  const std::uint32_t rowBytes = (std::uint32_t(picture.width) * 3 + 3) & ~3u;
  const std::uint32_t dataBytes = rowBytes * std::uint32_t(picture.height);
  // Full size from the start and filled with zeros, so the padding and the header fields not set
  // below need no writing.
  std::string out(54 + std::size_t(dataBytes), '\0');
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, 54 + dataBytes);
  Put32(out, 10, 54);
  Put32(out, 14, 40);
  Put32(out, 18, std::uint32_t(picture.width));
  Put32(out, 22, std::uint32_t(picture.height));  // positive: bottom-up
  Put16(out, 26, 1);
  Put16(out, 28, 24);
  Put32(out, 34, dataBytes);
  for (int y = 0; y < picture.height; ++y) {
    // The file begins with the bottom row, so the picture's row 0 goes to the end.
    std::size_t at = 54 + std::size_t(picture.height - 1 - y) * rowBytes;
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.At(x, y);
      // BMP stores blue, green, red, which is an Rgb value from its lowest byte upwards.
      out[at++] = char(c & 0xFF);
      out[at++] = char(c >> 8 & 0xFF);
      out[at++] = char(c >> 16 & 0xFF);
    }
  }
  return out;
}

}  // namespace UiArt

// Glyph rasterising through FreeType, for the renderer's screen text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Font {

struct Glyph {
  int width = 0, height = 0;  // of the bitmap
  int left = 0, top = 0;      // bitmap origin from the pen: right, and up from the baseline
  int advance = 0;            // pixels to the next pen position
  std::vector<std::uint8_t> alpha;  // rows top to bottom
};

class Face {
 public:
  virtual ~Face() = default;
  // False when the face has no glyph for the character.
  virtual bool Render(char c, Glyph& out) = 0;
  virtual int GetAscender() const = 0;   // pixels above the baseline
  virtual int GetLineHeight() const = 0;
};

// A face of the font file at a pixel height; null with a reason when it cannot be opened.
std::unique_ptr<Face> OpenFace(const std::string& path, int pixelHeight, std::string& error);
// The shipped monospaced font (regular or bold).
std::string MonospaceFontPath(bool bold);

}  // namespace Platform::Font

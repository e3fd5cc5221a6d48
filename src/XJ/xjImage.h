// Texture images in memory: DDS (uncompressed 8/16/24/32-bit RGB and luminance, DXT1/3/5, cube
// maps), TGA (true colour, grey, colour-mapped), BMP, JPEG and PNG decoded into mip chains of BGRA
// pixels or S3TC blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KOB/crException.h"

namespace XJ {

// A file that is not a readable image of the supported kinds.
class ExBadImage : public KOB::Exception {
 public:
  explicit ExBadImage(std::string message) : m_Message(std::move(message)) {}
  const std::string& GetMessage() const { return m_Message; }

 private:
  std::string m_Message;
};

enum class PixelFormat { BGRA8, DXT1, DXT3, DXT5 };

struct ImageLevel {
  int width = 0, height = 0;
  std::vector<std::uint8_t> data;  // BGRA8 rows top to bottom, or 4x4 blocks row by row
};

struct TexData {
  PixelFormat format = PixelFormat::BGRA8;
  bool cube = false;
  int width = 0, height = 0;
  int levels = 0;
  // faces (1, or 6 for a cube: +x -x +y -y +z -z) x levels, face by face.
  std::vector<ImageLevel> images;
  const ImageLevel& Level(int face, int level) const { return images[std::size_t(face * levels + level)]; }
};

// Largest side accepted in any file.
constexpr int kMaxImageSide = 16384;

// Bytes of one level of the format.
std::size_t LevelSize(PixelFormat format, int width, int height);

// Each throws ExBadImage naming what is wrong; nothing partial is returned.
TexData DecodeDDS(const std::uint8_t* data, std::size_t size);
TexData DecodeTGA(const std::uint8_t* data, std::size_t size);
TexData DecodePNG(const std::uint8_t* data, std::size_t size);
// 1-, 4- and 8-bit with a palette, 16-bit (5-5-5 or bit fields), 24- and 32-bit (alpha only from
// a bit-field mask); rows bottom up or, with a negative height, top down. No RLE.
TexData DecodeBMP(const std::uint8_t* data, std::size_t size);
// Grey, YCbCr or RGB; a damaged or cut stream is refused.
TexData DecodeJPEG(const std::uint8_t* data, std::size_t size);
// By the content: "DDS " magic, PNG signature, JPEG start marker, "BM", else TGA.
TexData DecodeImage(const std::uint8_t* data, std::size_t size);

// BGRA pixels of one level (S3TC blocks expanded).
std::vector<std::uint8_t> ToBGRA(PixelFormat format, const ImageLevel& level);

// A DDS file of the image (BGRA8 as A8R8G8B8, or the DXT FourCC).
std::vector<std::uint8_t> EncodeDDS(const TexData& image);
// Halves BGRA8 levels down to 1 x 1 from level 0 (box filter); the image keeps its faces.
void BuildMips(TexData& image);

}  // namespace XJ

// texconv [--dxt1 | --dxt5] [--mips] OUT.dds IN.png            a 2-D texture
// texconv [--dxt1 | --dxt5] [--mips] --cube OUT.dds +X -X +Y -Y +Z -Z   a cube map
// texconv OUT.tga IN.png                                      a 32-bit TGA (cursors)
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>

#include "XJ/xjImage.h"
#include "toolInput.h"
#include "toolOutput.h"

using namespace XJ;

namespace {

// Faults are thrown with the path in front, and Run prints them and returns 1. The Fault check
// comes before the file is opened.
std::vector<std::uint8_t> ReadAll(const char* path) {
  const std::string fault = ToolInput::Fault(path, "a picture");
  if (!fault.empty()) throw std::runtime_error(std::string(path) + ": " + fault);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string(path) + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), {}};
}

// BGRA pixels to 4x4 blocks; edges repeat the last row and column.
ImageLevel Compress(const ImageLevel& level, PixelFormat format) {
  ImageLevel out;
  out.width = level.width;
  out.height = level.height;
  // Rounded up, so a level 5 wide has two blocks across and even a 1 x 1 mip level gets a whole
  // one.
  const int bw = (level.width + 3) / 4, bh = (level.height + 3) / 4;
  const bool alpha = format == PixelFormat::DXT5;
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      unsigned char rgba[64];
      for (int i = 0; i < 16; ++i) {
        // i walks the block's 16 pixels row by row. In a level 5 wide, the second block asks for
        // columns 4 to 7 and gets column 4 each time.
        const int x = std::min(level.width - 1, bx * 4 + i % 4), y = std::min(level.height - 1, by * 4 + i / 4);
        const std::uint8_t* p = &level.data[(std::size_t(y) * std::size_t(level.width) + std::size_t(x)) * 4];
        // stb_dxt takes RGBA, so red and blue change places.
        rgba[i * 4 + 0] = p[2];
        rgba[i * 4 + 1] = p[1];
        rgba[i * 4 + 2] = p[0];
        rgba[i * 4 + 3] = p[3];
      }
      unsigned char block[16];
      // DXT5 fills 16 bytes, alpha half first; DXT1 fills only 8, so just those are appended and
      // the source's alpha is lost.
      stb_compress_dxt_block(block, rgba, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
      out.data.insert(out.data.end(), block, block + (alpha ? 16 : 8));
    }
  return out;
}

// Asked for: on standard output, exit code 0; after a wrong call: on standard error, 2.
int Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: texconv [--dxt1|--dxt5] [--mips] [--cube] OUT.dds IN... (six faces with --cube)\n"
               "       texconv OUT.tga IN.png\n");
  return asked ? 0 : 2;
}

// Only s is folded to lower case, so tail must be given in lower case. The cast to unsigned char
// is needed because tolower is undefined for negative values other than EOF.
bool EndsWithNoCase(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + k])) != tail[k]) return false;
  return true;
}

// The image of one input file; a name ending in .png must hold a PNG, since every file without
// a known signature would be read as a TGA.
TexData DecodeFile(const char* path) {
  const auto bytes = ReadAll(path);
  // The size is tested first, so memcmp never reads past the end of a short file.
  if (EndsWithNoCase(path, ".png") &&
      (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0))
    throw std::runtime_error(std::string(path) + ": not a PNG file (no PNG signature)");
  // The decoder's error is thrown again with the path in front, so that with six faces the user
  // can tell which file failed.
  try {
    return DecodeImage(bytes.data(), bytes.size());
  } catch (const ExBadImage& e) {
    throw std::runtime_error(std::string(path) + ": " + e.GetMessage());
  }
}

int Run(int argc, char** argv) {
  PixelFormat format = PixelFormat::BGRA8;
  bool mips = false, cube = false;
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(true);
  int i = 1;
  // Options must come before the file names: the loop stops at the first argument without a
  // leading dash. If both formats are given, the last one wins.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!std::strcmp(argv[i], "--dxt1")) format = PixelFormat::DXT1;
    else if (!std::strcmp(argv[i], "--dxt5")) format = PixelFormat::DXT5;
    else if (!std::strcmp(argv[i], "--mips")) mips = true;
    else if (!std::strcmp(argv[i], "--cube")) cube = true;
    else return Usage();
  }
  // One output and six faces make 7, one output and one picture make 2.
  if (argc - i != (cube ? 7 : 2)) return Usage();
  const char* out = argv[i++];
  try {
    TexData image;
    image.cube = cube;
    image.levels = 1;
    // Faces are stored in command-line order, so the caller must keep to +X -X +Y -Y +Z -Z. The
    // first one sets the size that the others must match.
    for (; i < argc; ++i) {
      TexData face = DecodeFile(argv[i]);
      // The steps below work on four bytes per pixel, which compressed input does not have.
      if (face.format != PixelFormat::BGRA8) throw std::runtime_error(std::string(argv[i]) + ": already compressed");
      if (image.images.empty()) {
        image.width = face.width;
        image.height = face.height;
      } else if (face.width != image.width || face.height != image.height) {
        throw std::runtime_error(std::string(argv[i]) + ": faces differ in size");
      }
      // Only the first image of each input is taken; further levels it may hold are ignored.
      image.images.push_back(face.images[0]);
    }
    // All faces already have the same size here, so one test covers the six.
    if (cube && image.width != image.height) throw std::runtime_error("cube faces must be square");
    const std::string outName = out;
    // This branch returns before the mip and compression steps, so --mips and the format options
    // do not affect a TGA. The match is case-sensitive, and a bare ".tga" is too short for it.
    if (outName.size() > 4 && outName.compare(outName.size() - 4, 4, ".tga") == 0) {
      // Uncompressed, 32 bits, rows bottom to top (origin bit clear): the interface's reader
      // takes every TGA bottom-up.
      std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       std::uint8_t(image.width & 255), std::uint8_t(image.width >> 8),
                                       std::uint8_t(image.height & 255), std::uint8_t(image.height >> 8), 32, 0x08};
      const auto& px = image.images[0].data;
      const std::size_t row = std::size_t(image.width) * 4;
      // Comparing before the decrement lets the unsigned y run from height - 1 down to 0 without
      // wrapping. The pixels are already in TGA's blue, green, red, alpha order, so whole rows are
      // copied.
      for (std::size_t y = image.height; y-- > 0;)
        tga.insert(tga.end(), px.begin() + std::ptrdiff_t(y * row), px.begin() + std::ptrdiff_t((y + 1) * row));
      return ToolOutput::WriteFile("texconv", out, tga.data(), tga.size()) ? 0 : 1;
    }
    // Mips come before compression, while the levels are still plain pixels; each level is then
    // compressed on its own.
    if (mips) BuildMips(image);
    if (format != PixelFormat::BGRA8) {
      for (ImageLevel& level : image.images) level = Compress(level, format);
      // Set only after the loop, when every level holds blocks, so that EncodeDDS sees a format
      // that matches the data.
      image.format = format;
    }
    const auto dds = EncodeDDS(image);
    if (!ToolOutput::WriteFile("texconv", out, dds.data(), dds.size())) return 1;
  } catch (const ExBadImage& e) {
    // Errors from DecodeImage do not arrive here: DecodeFile has turned them into a runtime_error,
    // which the next handler prints.
    std::fprintf(stderr, "texconv: %s\n", e.GetMessage().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "texconv: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("texconv", Run(argc, argv));
}

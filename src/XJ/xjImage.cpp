/*
 * Turns the bytes of an image file into a TexData, and a TexData back into a DDS file. DecodeImage
 * picks a decoder by the leading bytes; the decoder reads the header through little-endian
 * helpers, checks sides and data lengths, and gives up through Bad, which throws. DXT blocks from
 * a DDS stay compressed until ToBGRA expands them level by level. The other formats yield one
 * level of BGRA pixels, which BuildMips can extend to a full chain and EncodeDDS can write out.
 * The functions here keep no state between calls; BuildMips alone changes the image it is given.
 */
#include "XJ/xjImage.h"

#include <algorithm>
#include <cstring>

#include "KOB/imgJpeg.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace XJ {

namespace {

// Being noreturn, this can end a branch that would otherwise have to give a value; the throw
// unwinds the caller's half-built image.
[[noreturn]] void Bad(const std::string& what) { KOB_THROW(ExBadImage, what); }

// Reads the low byte first, one byte at a time, so neither the alignment of p nor the byte order
// of the host matters. The caller must know that four bytes are there.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
// Appends the bytes in the order U32 reads them, so what EncodeDDS writes DecodeDDS reads back.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// The first character lands in the lowest byte, so the result equals what U32 gives for the same
// four characters in a file.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
         std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

constexpr std::uint32_t kDDPF_ALPHAPIXELS = 0x1, kDDPF_FOURCC = 0x4, kDDPF_RGB = 0x40, kDDPF_LUMINANCE = 0x20000;
constexpr std::uint32_t kDDSCAPS2_CUBEMAP = 0x200, kDDSCAPS2_ALLFACES = 0xFC00;

// Counts the levels down to 1 x 1, a side that reaches 1 staying there: 8 x 2 gives 8 x 2, 4 x 1,
// 2 x 1 and 1 x 1, so 4.
int MaxLevels(int w, int h) {
  int n = 1;
  while (w > 1 || h > 1) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    ++n;
  }
  return n;
}

// The decoders call this before they allocate pixels, so a header with an absurd size costs no
// memory.
void CheckSide(int w, int h) {
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide)
    Bad("image size " + std::to_string(w) + " x " + std::to_string(h) + " out of range");
}

// Index of the byte holding an 8-bit channel of mask, or -1 when the mask is no whole byte.
int MaskByte(std::uint32_t mask, int bytes) {
  // Mask 0x00FF0000 gives 2. Limiting the search to the pixel's own bytes makes 0xFF000000 fail
  // for a 3-byte pixel, where index 3 would belong to the next pixel.
  for (int i = 0; i < bytes; ++i)
    if (mask == 0xFFu << (8 * i)) return i;
  return -1;
}

// One channel of a packed pixel: its bits within the pixel and their count.
struct Channel {
  // Zero bits means the channel is absent. From needs at least one bit, as it would divide by zero
  // otherwise, so callers test Present first.
  int shift = 0, bits = 0;
  bool Present() const { return bits > 0; }
  // The channel's value widened to 8 bits (rounded), or kept to its top 8 bits.
  std::uint8_t From(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel >> shift) & ((1u << bits) - 1);
    // Wide channels lose their low bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (bits >= 8) return std::uint8_t(v >> (bits - 8));
    // Scaling by 255 / top makes the full value exactly 255; adding top / 2 rounds. A 5-bit 16
    // gives (4080 + 15) / 31 = 132, and a 1-bit channel gives 0 or 255.
    const std::uint32_t top = (1u << bits) - 1;
    return std::uint8_t((v * 255 + top / 2) / top);
  }
};

// A mask of contiguous bits within a pixel of the given bits; false for a broken mask. An
// empty mask gives a channel that is not present.
bool MaskChannel(std::uint32_t mask, int pixelBits, Channel& c) {
  // Clears whatever the channel held, such as the default layout DecodeBMP starts with.
  c = Channel{};
  // Drops mask bits above the pixel. A 32-bit pixel needs no trimming, and shifting 1u by 32 would
  // be undefined.
  if (pixelBits < 32) mask &= (1u << pixelBits) - 1;
  // Must come before the search for the lowest set bit, which would find none in an empty mask.
  if (!mask) return true;
  while (!(mask >> c.shift & 1)) ++c.shift;
  const std::uint32_t run = mask >> c.shift;
  // Adding 1 to an unbroken run of ones carries past all of them, so the two share no bit: 0b111 &
  // 0b1000 is 0, while 0b101 & 0b110 is 0b100 and is refused.
  if (run & (run + 1)) return false;  // not one run of bits
  while (c.bits < 32 - c.shift && (run >> c.bits & 1)) ++c.bits;
  // A wider channel is refused rather than cut down, which also keeps the shifts in From below 32.
  return c.bits <= 16;
}

std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// Writes blue, green, red. The top bits of each channel are repeated in its empty low bits so that
// the range stays full: red 31 gives 248 | 7 = 255, and 0 stays 0.
void Color565(std::uint16_t c, std::uint8_t* bgr) {
  const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  bgr[0] = std::uint8_t(b << 3 | b >> 2);
  bgr[1] = std::uint8_t(g << 2 | g >> 4);
  bgr[2] = std::uint8_t(r << 3 | r >> 2);
}

// Expands one colour block (8 bytes) into 16 BGRA pixels; opaque colour mode when fourColors.
void ColorBlock(const std::uint8_t* b, bool fourColors, std::uint8_t out[16][4]) {
  // The two end colours are kept in packed form as well, because their order as 16-bit numbers
  // selects the block's mode below.
  const std::uint16_t c0 = std::uint16_t(b[0] | b[1] << 8), c1 = std::uint16_t(b[2] | b[3] << 8);
  std::uint8_t pal[4][4] = {};
  Color565(c0, pal[0]);
  Color565(c1, pal[1]);
  pal[0][3] = pal[1][3] = pal[2][3] = pal[3][3] = 255;
  for (int k = 0; k < 3; ++k) {
    // Four-colour mode puts two steps between the ends: 255 and 0 give 170 and 85. Otherwise entry
    // 2 is the midpoint and entry 3 is black. DXT3 and DXT5 callers force the first mode, as their
    // alpha is stored apart.
    if (fourColors || c0 > c1) {
      pal[2][k] = std::uint8_t((2 * pal[0][k] + pal[1][k]) / 3);
      pal[3][k] = std::uint8_t((pal[0][k] + 2 * pal[1][k]) / 3);
    } else {
      pal[2][k] = std::uint8_t((pal[0][k] + pal[1][k]) / 2);
      pal[3][k] = 0;
    }
  }
  // In three-colour mode, index 3 is the transparent pixel of DXT1.
  if (!fourColors && c0 <= c1) pal[3][3] = 0;
  // Two bits per pixel, lowest bits first, from the top left along each row: pixel 5 takes bits 10
  // and 11.
  const std::uint32_t bits = U32(b + 4);
  for (int i = 0; i < 16; ++i) std::memcpy(out[i], pal[(bits >> (2 * i)) & 3], 4);
}

}  // namespace

// Compressed sizes count whole 4 x 4 blocks, so a partly covered block costs as much as a full
// one: 5 x 5 takes 2 x 2 blocks, 32 bytes in DXT1 and 64 in DXT3 or DXT5. Even a 1 x 1 level fills
// one block.
std::size_t LevelSize(PixelFormat format, int width, int height) {
  const std::size_t bw = std::size_t(std::max(1, (width + 3) / 4));
  const std::size_t bh = std::size_t(std::max(1, (height + 3) / 4));
  switch (format) {
    case PixelFormat::BGRA8: return std::size_t(width) * std::size_t(height) * 4;
    case PixelFormat::DXT1: return bw * bh * 8;
    default: return bw * bh * 16;
  }
}

TexData DecodeDDS(const std::uint8_t* data, std::size_t size) {
  // 128 bytes are the magic and the 124-byte header; with this checked first, the fixed offsets
  // below stay inside the buffer.
  if (size < 128 || U32(data) != FourCC('D', 'D', 'S', ' ')) Bad("not a DDS file");
  const std::uint8_t* h = data + 4;
  if (U32(h) != 124 || U32(h + 72) != 32) Bad("DDS header of the wrong size");
  TexData image;
  // Clamping before the cast keeps a huge unsigned side from turning negative; CheckSide then
  // refuses it as too large.
  image.height = int(std::min<std::uint32_t>(U32(h + 8), 0x7fffffff));
  image.width = int(std::min<std::uint32_t>(U32(h + 12), 0x7fffffff));
  CheckSide(image.width, image.height);
  const std::uint32_t mips = U32(h + 24);
  // A count of 0 means the top level alone. The cap of 64 only keeps the cast in range: it is
  // above what MaxLevels can return for an accepted size, so such a file is still refused.
  image.levels = mips == 0 ? 1 : int(std::min<std::uint32_t>(mips, 64));
  if (image.levels > MaxLevels(image.width, image.height)) Bad("DDS with too many mip levels");
  const std::uint8_t* pf = h + 72;
  const std::uint32_t pfFlags = U32(pf + 4), fourCC = U32(pf + 8), bits = U32(pf + 12);
  const std::uint32_t caps2 = U32(h + 108);
  if (caps2 & kDDSCAPS2_CUBEMAP) {
    // The mask has one bit for each of the six faces, so the whole mask must match, not just some
    // of it.
    if ((caps2 & kDDSCAPS2_ALLFACES) != kDDSCAPS2_ALLFACES) Bad("DDS cube map without all faces");
    if (image.width != image.height) Bad("DDS cube map with faces not square");
    image.cube = true;
  }
  int srcBytes = 0, rB = -1, gB = -1, bB = -1, aB = -1;
  // 8- and 16-bit pixels (R5G6B5, A1R5G5B5, A4R4G4B4, L8, A8L8 and their kin) by their masks.
  bool packed = false, luminance = false;
  Channel rC, gC, bC, aC;
  const std::uint32_t alphaMask = (pfFlags & kDDPF_ALPHAPIXELS) ? U32(pf + 28) : 0;
  // This case comes first so that 8- and 16-bit RGB goes by bit masks; the whole-byte RGB case
  // further down then sees other depths only. A FourCC flag outranks both.
  if (!(pfFlags & kDDPF_FOURCC) && (pfFlags & (kDDPF_RGB | kDDPF_LUMINANCE)) && (bits == 8 || bits == 16)) {
    packed = true;
    // A luminance format keeps its grey level under the red mask, so the green and blue masks are
    // not read.
    luminance = !(pfFlags & kDDPF_RGB);
    srcBytes = int(bits / 8);
    const bool ok = MaskChannel(U32(pf + 16), int(bits), rC) && (luminance || (MaskChannel(U32(pf + 20), int(bits), gC) &&
                                                                               MaskChannel(U32(pf + 24), int(bits), bC))) &&
                    MaskChannel(alphaMask, int(bits), aC);
    // MaskChannel accepts an empty mask, so missing colour channels, or an alpha channel that is
    // flagged but has no bits, must be caught here.
    if (!ok || !rC.Present() || (!luminance && (!gC.Present() || !bC.Present())) ||
        ((pfFlags & kDDPF_ALPHAPIXELS) && !aC.Present()))
      Bad("DDS channel layout not supported");
  } else if (pfFlags & kDDPF_FOURCC) {
    if (fourCC == FourCC('D', 'X', 'T', '1')) image.format = PixelFormat::DXT1;
    else if (fourCC == FourCC('D', 'X', 'T', '3')) image.format = PixelFormat::DXT3;
    else if (fourCC == FourCC('D', 'X', 'T', '5')) image.format = PixelFormat::DXT5;
    else Bad("DDS compression not supported");
  } else if (pfFlags & kDDPF_RGB) {
    if (bits != 24 && bits != 32) Bad("DDS with " + std::to_string(bits) + " bits per pixel");
    srcBytes = int(bits / 8);
    // Byte positions within the pixel, so files in either RGB or BGR order load through the same
    // loop.
    rB = MaskByte(U32(pf + 16), srcBytes);
    gB = MaskByte(U32(pf + 20), srcBytes);
    bB = MaskByte(U32(pf + 24), srcBytes);
    if (pfFlags & kDDPF_ALPHAPIXELS) aB = MaskByte(U32(pf + 28), srcBytes);
    if (rB < 0 || gB < 0 || bB < 0 || ((pfFlags & kDDPF_ALPHAPIXELS) && aB < 0))
      Bad("DDS channel layout not supported");
  } else {
    Bad("DDS pixel format not supported");
  }
  const int faces = image.cube ? 6 : 1;
  std::size_t pos = 128;
  // Faces outside, levels inside: the order of the file and also the one TexData::Level uses to
  // index images.
  for (int f = 0; f < faces; ++f) {
    int w = image.width, hgt = image.height;
    for (int l = 0; l < image.levels; ++l) {
      ImageLevel level;
      level.width = w;
      level.height = hgt;
      if (srcBytes) {
        const std::size_t need = std::size_t(w) * std::size_t(hgt) * std::size_t(srcBytes);
        // pos never passes size, since it grows only by lengths checked like this one, so the
        // subtraction cannot wrap.
        if (size - pos < need) Bad("DDS file truncated");
        level.data.resize(std::size_t(w) * std::size_t(hgt) * 4);
        const std::uint8_t* s = data + pos;
        for (std::size_t i = 0, n = std::size_t(w) * std::size_t(hgt); i < n; ++i, s += srcBytes) {
          std::uint8_t* d = &level.data[i * 4];
          if (packed) {
            const std::uint32_t px = srcBytes == 2 ? U16(s) : s[0];
            // Output is blue, green, red, alpha, so red goes to byte 2. A grey pixel is widened
            // once and copied to the other two channels.
            d[2] = rC.From(px);
            d[1] = luminance ? d[2] : gC.From(px);
            d[0] = luminance ? d[2] : bC.From(px);
            d[3] = aC.Present() ? aC.From(px) : 255;
            continue;
          }
          d[0] = s[bB];
          d[1] = s[gB];
          d[2] = s[rB];
          d[3] = aB >= 0 ? s[aB] : 255;
        }
        pos += need;
      } else {
        // Blocks are copied as they are, and image.format already names their kind.
        const std::size_t need = LevelSize(image.format, w, hgt);
        if (size - pos < need) Bad("DDS file truncated");
        level.data.assign(data + pos, data + pos + need);
        pos += need;
      }
      image.images.push_back(std::move(level));
      w = std::max(1, w / 2);
      hgt = std::max(1, hgt / 2);
    }
  }
  if (srcBytes) image.format = PixelFormat::BGRA8;
  return image;
}

namespace {

// A single level of BGRA pixels, rows top to bottom.
TexData OneLevel(int width, int height, std::vector<std::uint8_t> pixels) {
  TexData image;
  image.width = width;
  image.height = height;
  image.levels = 1;
  ImageLevel level;
  level.width = width;
  level.height = height;
  level.data = std::move(pixels);
  image.images.push_back(std::move(level));
  return image;
}

// A 15- or 16-bit TGA colour (x or a, then 5 bits each of red, green, blue) as BGRA.
void Tga16(std::uint16_t c, bool alpha, std::uint8_t* d) {
  // Shared by 16-bit pixels and 16-bit colour map entries. The top bit is the whole alpha channel:
  // set is opaque, clear is transparent, and without alpha it is ignored.
  static const Channel r{10, 5}, g{5, 5}, b{0, 5};
  d[0] = b.From(c);
  d[1] = g.From(c);
  d[2] = r.From(c);
  d[3] = !alpha || (c & 0x8000) ? 255 : 0;
}

}  // namespace

TexData DecodeTGA(const std::uint8_t* data, std::size_t size) {
  // The fixed header is 18 bytes. A TGA has no magic number at its start, so the field checks that
  // follow are what turns away other files.
  if (size < 18) Bad("TGA file truncated");
  const int idLength = data[0], colorMapType = data[1], type = data[2];
  const int mapFirst = U16(data + 3), mapLength = U16(data + 5), mapBits = data[7];
  const int width = U16(data + 12), height = U16(data + 14);
  const int bpp = data[16], desc = data[17];
  // Types 9 to 11 are the run-length forms of types 1 to 3, so taking 8 off leaves one set of
  // kinds to handle.
  const bool rle = type >= 9 && type <= 11;
  const int kind = rle ? type - 8 : type;  // 1 colour-mapped, 2 true colour, 3 grey
  if (kind < 1 || kind > 3) Bad("TGA image type not supported");
  if (colorMapType > 1 || (kind == 1 && colorMapType != 1)) Bad("TGA colour map type not supported");
  // 16-bit colours carry their top bit as alpha only when the descriptor counts an alpha bit.
  const bool alpha16 = (desc & 0x0F) != 0;
  bool depthOk;
  switch (kind) {
    case 1: depthOk = bpp == 8 || bpp == 16; break;
    case 2: depthOk = bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32; break;
    default: depthOk = bpp == 8 || bpp == 16; break;  // grey, or grey and alpha
  }
  if (!depthOk) Bad("TGA pixel depth not supported");
  CheckSide(width, height);
  // Rounds up to whole bytes, so a 15-bit pixel takes 2.
  const int bytes = (bpp + 7) / 8;
  const std::size_t count = std::size_t(width) * std::size_t(height);
  std::size_t pos = 18 + std::size_t(idLength);
  if (pos > size) Bad("TGA file truncated");
  // The colour map follows the image id; an image that is not colour-mapped skips it.
  std::vector<std::uint8_t> palette;
  if (colorMapType == 1) {
    // Entries round up in the same way: 15 and 16 bits take 2 bytes. Their depth is checked only
    // for colour-mapped images, as others need just the length to skip.
    const int entryBytes = (mapBits + 7) / 8;
    if (kind == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
      Bad("TGA colour map entries of " + std::to_string(mapBits) + " bits not supported");
    const std::size_t mapBytes = std::size_t(mapLength) * std::size_t(entryBytes);
    if (size - pos < mapBytes) Bad("TGA file truncated");
    if (kind == 1) {
      palette.resize(std::size_t(mapLength) * 4);
      for (int i = 0; i < mapLength; ++i) {
        const std::uint8_t* e = data + pos + std::size_t(i) * std::size_t(entryBytes);
        std::uint8_t* d = &palette[std::size_t(i) * 4];
        if (entryBytes == 2) {
          Tga16(U16(e), alpha16, d);
        } else {
          d[0] = e[0];
          d[1] = e[1];
          d[2] = e[2];
          d[3] = entryBytes == 4 ? e[3] : 255;
        }
      }
    }
    // Done for both kinds, so that pos is at the first pixel from here on.
    pos += mapBytes;
  }
  // Checked before allocating: a run packet covers at most 128 pixels.
  if ((rle ? (size - pos) * 128 : (size - pos) / std::size_t(bytes)) < count) Bad("TGA file truncated");
  std::vector<std::uint8_t> pixels(count * 4);
  // Converts one stored pixel at s into output pixel i. Plain and run-length data share it, and
  // pixels stay in file order until the rows are arranged at the end.
  auto store = [&](std::size_t i, const std::uint8_t* s) {
    std::uint8_t* d = &pixels[i * 4];
    if (kind == 1) {
      // Stored indices count from the map's first entry: with mapFirst 16, a pixel of 18 uses
      // palette entry 2.
      const int index = (bytes == 2 ? U16(s) : s[0]) - mapFirst;
      if (index < 0 || index >= mapLength) Bad("TGA colour index outside its map");
      std::memcpy(d, &palette[std::size_t(index) * 4], 4);
    } else if (kind == 3) {
      d[0] = d[1] = d[2] = s[0];
      d[3] = bytes == 2 ? s[1] : 255;
    } else if (bytes == 2) {
      Tga16(U16(s), alpha16, d);
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = bytes == 4 ? s[3] : 255;
    }
  };
  if (!rle && kind == 2 && bytes == 4) {
    // BGRA already: one copy.
    std::memcpy(pixels.data(), data + pos, count * 4);
  } else if (!rle) {
    for (std::size_t i = 0; i < count; ++i, pos += std::size_t(bytes)) store(i, data + pos);
  } else {
    // There is no step in the loop head because store(i++, ...) advances i; each packet covers at
    // least one pixel, so the loop ends.
    for (std::size_t i = 0; i < count;) {
      if (pos >= size) Bad("TGA file truncated");
      const int header = data[pos++];
      // The low seven bits hold the count less one, the top bit the packet kind: 0x83 repeats the
      // next pixel 4 times, 0x03 is followed by 4 separate pixels.
      const std::size_t run = std::size_t(header & 0x7f) + 1;
      // A packet may run on into the next row, but not past the last pixel, which would write
      // beyond the buffer.
      if (run > count - i) Bad("TGA run beyond the image");
      if (header & 0x80) {
        if (size - pos < std::size_t(bytes)) Bad("TGA file truncated");
        for (std::size_t k = 0; k < run; ++k) store(i++, data + pos);
        pos += std::size_t(bytes);
      } else {
        if ((size - pos) / std::size_t(bytes) < run) Bad("TGA file truncated");
        for (std::size_t k = 0; k < run; ++k, pos += std::size_t(bytes)) store(i++, data + pos);
      }
    }
  }
  std::vector<std::uint8_t> rows(pixels.size());
  // With bit 5 of the descriptor clear, the file starts with the bottom row, so the rows are
  // copied in reverse.
  const bool topDown = desc & 0x20;
  const std::size_t row = std::size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    const int src = topDown ? y : height - 1 - y;
    std::memcpy(&rows[std::size_t(y) * row], &pixels[std::size_t(src) * row], row);
  }
  return OneLevel(width, height, std::move(rows));
}

TexData DecodePNG(const std::uint8_t* data, std::size_t size) {
  // stb_image takes the length as an int.
  if (size > 0x7fffffff) Bad("PNG file too large");
  int w = 0, h = 0, n = 0;
  // Reads only the dimensions, so that CheckSide can refuse a large image before stb_image
  // allocates its pixels.
  if (!stbi_info_from_memory(data, int(size), &w, &h, &n)) Bad("not a readable PNG file");
  CheckSide(w, h);
  // The final 4 asks for RGBA whatever the file holds; n still reports the file's own channel
  // count.
  unsigned char* rgba = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
  if (!rgba) Bad(std::string("PNG: ") + stbi_failure_reason());
  TexData image;
  image.width = w;
  image.height = h;
  image.levels = 1;
  ImageLevel level;
  level.width = w;
  level.height = h;
  level.data.assign(rgba, rgba + std::size_t(w) * std::size_t(h) * 4);
  // The buffer belongs to stb_image and is released once copied.
  stbi_image_free(rgba);
  // stb_image delivers RGBA; swapping bytes 0 and 2 of each pixel makes it BGRA.
  for (std::size_t i = 0; i < level.data.size(); i += 4) std::swap(level.data[i], level.data[i + 2]);
  image.images.push_back(std::move(level));
  return image;
}

TexData DecodeBMP(const std::uint8_t* data, std::size_t size) {
  // 26 bytes are the 14-byte file header and the shortest info header, 12 bytes, so the header
  // size can be read next.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') Bad("not a BMP file");
  const std::uint32_t offset = U32(data + 10), header = U32(data + 14);
  const bool core = header == 12;  // the oldest header: 16-bit sizes, 3-byte palette entries
  if (!core && header != 40 && header != 52 && header != 56 && header != 64 && header != 108 && header != 124)
    Bad("BMP header of an unknown size");
  if (size < 14 + std::size_t(header)) Bad("BMP file truncated");
  const std::uint8_t* h = data + 14;
  // 64 bits, so that negating the lowest 32-bit height below does not overflow.
  std::int64_t width, height;
  int bpp;
  std::uint32_t compression = 0, colors = 0;
  if (core) {
    width = U16(h + 4);
    height = U16(h + 6);
    bpp = U16(h + 10);
  } else {
    width = std::int32_t(U32(h + 4));
    height = std::int32_t(U32(h + 8));
    bpp = U16(h + 14);
    compression = U32(h + 16);
    colors = U32(h + 32);
  }
  // A negative height stores the rows top down.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  CheckSide(int(std::min<std::int64_t>(width, 0x7fffffff)), int(std::min<std::int64_t>(height, 0x7fffffff)));
  const int w = int(width), ht = int(height);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    Bad("BMP with " + std::to_string(bpp) + " bits per pixel");
  // Channel masks: 5-5-5 and 8-8-8 without alpha unless the file gives its own.
  Channel rC{10, 5}, gC{5, 5}, bC{0, 5}, aC;
  // A 32-bit file without bit fields keeps aC absent, so its fourth byte is ignored and the pixels
  // come out opaque.
  if (bpp == 32) rC = {16, 8}, gC = {8, 8}, bC = {0, 8};
  // Where the palette, or the masks after a 40-byte header, would begin. It moves past the masks
  // if they are there.
  std::size_t tableAt = 14 + std::size_t(header);
  if (compression == 3 || compression == 6) {
    if (bpp != 16 && bpp != 32) Bad("BMP bit fields need 16 or 32 bits per pixel");
    // A 40-byte header has the masks after it; the longer ones hold them.
    const int maskCount = compression == 6 ? 4 : 3;
    const std::uint8_t* m = h + 40;
    if (header == 40) {
      if (size - tableAt < std::size_t(maskCount) * 4) Bad("BMP file truncated");
      m = data + tableAt;
      tableAt += std::size_t(maskCount) * 4;
    }
    const bool alphaMask = maskCount == 4 || header >= 56;
    if (!MaskChannel(U32(m), bpp, rC) || !MaskChannel(U32(m + 4), bpp, gC) || !MaskChannel(U32(m + 8), bpp, bC) ||
        !MaskChannel(alphaMask ? U32(m + 12) : 0, bpp, aC) || !rC.Present() || !gC.Present() || !bC.Present())
      Bad("BMP channel masks not supported");
  } else if (compression != 0) {
    Bad("BMP compression not supported");
  }
  std::vector<std::uint8_t> palette;
  if (bpp <= 8) {
    const std::size_t most = std::size_t(1) << bpp;
    // A count of 0 means a full palette, and a larger count is cut to what the pixel depth can
    // index: 4-bit pixels use at most 16.
    const std::size_t entries = colors == 0 || colors > most ? most : colors;
    const std::size_t entryBytes = core ? 3 : 4;
    if (tableAt > size || (size - tableAt) / entryBytes < entries) Bad("BMP file truncated");
    // Sized for every index the depth can express, not for the entries given, so the pixel loop
    // needs no range check.
    palette.assign(most * 4, 0);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = data + tableAt + i * entryBytes;
      std::uint8_t* d = &palette[i * 4];
      d[0] = e[0];
      d[1] = e[1];
      d[2] = e[2];
      d[3] = 255;
    }
    // Indices past the table's entries show black, as the missing entries were never given.
    for (std::size_t i = entries; i < most; ++i) palette[i * 4 + 3] = 255;
  }
  // Rows are padded to whole 32-bit words.
  const std::size_t stride = (std::size_t(w) * std::size_t(bpp) + 31) / 32 * 4;
  // Pixels start at the offset the file states, not at the end of the palette.
  if (offset > size || (size - offset) / stride < std::size_t(ht)) Bad("BMP file truncated");
  std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(ht) * 4);
  for (int y = 0; y < ht; ++y) {
    const std::uint8_t* src = data + offset + std::size_t(topDown ? y : ht - 1 - y) * stride;
    std::uint8_t* d = &pixels[std::size_t(y) * std::size_t(w) * 4];
    for (int x = 0; x < w; ++x, d += 4) {
      if (bpp <= 8) {
        const int bit = x * bpp;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits per pixel, x = 0
        // shifts by 4 and x = 1 by 0, both within byte 0.
        const int index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
        std::memcpy(d, &palette[std::size_t(index) * 4], 4);
      } else if (bpp == 24) {
        const std::uint8_t* p = src + std::size_t(x) * 3;
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
        d[3] = 255;
      } else {
        const std::uint32_t px = bpp == 16 ? U16(src + std::size_t(x) * 2) : U32(src + std::size_t(x) * 4);
        d[0] = bC.From(px);
        d[1] = gC.From(px);
        d[2] = rC.From(px);
        d[3] = aC.Present() ? aC.From(px) : 255;
      }
    }
  }
  return OneLevel(w, ht, std::move(pixels));
}

TexData DecodeJPEG(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  try {
    // The side limit goes to the reader, so CheckSide is not called here.
    KOB::ReadJpeg(data, size, kMaxImageSide, pixels, w, h);
  } catch (const KOB::ExJpegRead& e) {
    // Rethrown as ExBadImage, so callers handle one exception type for a bad file whatever its
    // format.
    Bad(e.GetMessage());
  }
  return OneLevel(w, h, std::move(pixels));
}

TexData DecodeImage(const std::uint8_t* data, std::size_t size) {
  // Each test checks the length before it looks at the bytes, so short or empty input falls
  // through to DecodeTGA, which refuses it as truncated.
  if (size >= 4 && !std::memcmp(data, "DDS ", 4)) return DecodeDDS(data, size);
  if (size >= 8 && !std::memcmp(data, "\x89PNG\r\n\x1a\n", 8)) return DecodePNG(data, size);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJPEG(data, size);
  // "BM" cannot begin a TGA: its second byte would be a colour map type of 77.
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBMP(data, size);
  return DecodeTGA(data, size);
}

std::vector<std::uint8_t> ToBGRA(PixelFormat format, const ImageLevel& level) {
  if (format == PixelFormat::BGRA8) return level.data;
  std::vector<std::uint8_t> out(std::size_t(level.width) * std::size_t(level.height) * 4);
  const int bw = std::max(1, (level.width + 3) / 4), bh = std::max(1, (level.height + 3) / 4);
  const std::size_t blockBytes = format == PixelFormat::DXT1 ? 8 : 16;
  // Too little data gives an empty vector here, not an exception, so callers should test for it.
  if (level.data.size() < std::size_t(bw) * std::size_t(bh) * blockBytes) return {};
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      const std::uint8_t* b = &level.data[(std::size_t(by) * std::size_t(bw) + std::size_t(bx)) * blockBytes];
      std::uint8_t px[16][4];
      std::uint8_t alpha[16];
      if (format == PixelFormat::DXT1) {
        ColorBlock(b, false, px);
        for (int i = 0; i < 16; ++i) alpha[i] = px[i][3];
      } else {
        // DXT3 and DXT5 blocks hold 8 bytes of alpha, then 8 bytes of colour.
        ColorBlock(b + 8, true, px);
        if (format == PixelFormat::DXT3) {
          for (int i = 0; i < 16; ++i) {
            // Four bits per pixel, the low half of each byte first; multiplying by 17 spreads 0 to
            // 15 over 0 to 255, so 8 gives 136.
            const int v = (b[i / 2] >> (4 * (i & 1))) & 15;
            alpha[i] = std::uint8_t(v * 17);
          }
        } else {
          const int a0 = b[0], a1 = b[1];
          int pal[8] = {a0, a1};
          // The order of the two end values picks the mode. With a0 larger there are six steps
          // between them: 210 and 0 give 180, 150 and so on. Otherwise there are four, and the
          // last two entries are fixed at 0 and 255.
          if (a0 > a1) {
            for (int k = 1; k < 7; ++k) pal[k + 1] = ((7 - k) * a0 + k * a1) / 7;
          } else {
            for (int k = 1; k < 5; ++k) pal[k + 1] = ((5 - k) * a0 + k * a1) / 5;
            pal[6] = 0;
            pal[7] = 255;
          }
          // The 3-bit indices cross byte borders (pixel 5 uses bits 15 to 17), so all 48 bits are
          // gathered into one number first.
          std::uint64_t bits = 0;
          for (int k = 0; k < 6; ++k) bits |= std::uint64_t(b[2 + k]) << (8 * k);
          for (int i = 0; i < 16; ++i) alpha[i] = std::uint8_t(pal[(bits >> (3 * i)) & 7]);
        }
      }
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        // Blocks on the right and bottom edges can reach past the image: at width 5, the second
        // block gives only column 4.
        if (x >= level.width || y >= level.height) continue;
        std::uint8_t* d = &out[(std::size_t(y) * std::size_t(level.width) + std::size_t(x)) * 4];
        std::memcpy(d, px[i], 3);
        d[3] = alpha[i];
      }
    }
  return out;
}

// Fields are written strictly in header order, zeros included, since DecodeDDS and other readers
// find them by fixed offset.
std::vector<std::uint8_t> EncodeDDS(const TexData& image) {
  std::vector<std::uint8_t> out;
  Put32(out, FourCC('D', 'D', 'S', ' '));
  const bool compressed = image.format != PixelFormat::BGRA8;
  std::uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format
  // The mip count is declared valid only if there is more than the top level.
  if (image.levels > 1) flags |= 0x20000;
  flags |= compressed ? 0x80000 : 0x8;
  Put32(out, 124);
  Put32(out, flags);
  Put32(out, std::uint32_t(image.height));
  Put32(out, std::uint32_t(image.width));
  // This field has two meanings, matched by the flag set above: the byte size of the top level for
  // blocks, the bytes of one row for plain pixels.
  Put32(out, compressed ? std::uint32_t(LevelSize(image.format, image.width, image.height))
                        : std::uint32_t(image.width) * 4);
  Put32(out, 0);
  Put32(out, std::uint32_t(image.levels));
  // These reserved words bring the pixel format to offset 72 of the header, where DecodeDDS looks
  // for it.
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, 32);
  if (compressed) {
    Put32(out, kDDPF_FOURCC);
    const char digit = image.format == PixelFormat::DXT1 ? '1' : image.format == PixelFormat::DXT3 ? '3' : '5';
    Put32(out, FourCC('D', 'X', 'T', digit));
    for (int i = 0; i < 5; ++i) Put32(out, 0);
  } else {
    Put32(out, kDDPF_RGB | kDDPF_ALPHAPIXELS);
    Put32(out, 0);
    Put32(out, 32);
    // Masks for red, green, blue and alpha of a little-endian pixel, which put blue in the first
    // byte and so match BGRA in memory.
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
  }
  std::uint32_t caps = 0x1000;  // texture
  if (image.levels > 1) caps |= 0x400008;
  if (image.cube) caps |= 0x8;
  Put32(out, caps);
  Put32(out, image.cube ? kDDSCAPS2_CUBEMAP | kDDSCAPS2_ALLFACES : 0);
  for (int i = 0; i < 3; ++i) Put32(out, 0);
  // Levels go out in the order of images, face by face, with no padding between them, as DecodeDDS
  // reads them.
  for (const ImageLevel& level : image.images) out.insert(out.end(), level.data.begin(), level.data.end());
  return out;
}

void BuildMips(TexData& image) {
  if (image.format != PixelFormat::BGRA8) Bad("mip levels are built from BGRA pixels only");
  const int faces = image.cube ? 6 : 1;
  const int levels = MaxLevels(image.width, image.height);
  std::vector<ImageLevel> out;
  for (int f = 0; f < faces; ++f) {
    // Level finds a face through image.levels, so the image must stay unchanged until the last
    // face has been read; the new chain grows in out.
    ImageLevel cur = image.Level(f, 0);
    out.push_back(cur);
    for (int l = 1; l < levels; ++l) {
      ImageLevel next;
      next.width = std::max(1, cur.width / 2);
      next.height = std::max(1, cur.height / 2);
      next.data.resize(std::size_t(next.width) * std::size_t(next.height) * 4);
      for (int y = 0; y < next.height; ++y)
        for (int x = 0; x < next.width; ++x)
          for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
              for (int dx = 0; dx < 2; ++dx) {
                // Clamping repeats the only row or column once a side is down to 1. An odd side
                // halves downwards: from width 5, the new width 2 averages columns 0 to 3.
                const int sx = std::min(cur.width - 1, x * 2 + dx), sy = std::min(cur.height - 1, y * 2 + dy);
                sum += cur.data[(std::size_t(sy) * std::size_t(cur.width) + std::size_t(sx)) * 4 + std::size_t(c)];
              }
            // Adding 2 rounds to nearest: a sum of 2 gives 1, and four values of 255 give 1022 / 4
            // = 255.
            next.data[(std::size_t(y) * std::size_t(next.width) + std::size_t(x)) * 4 + std::size_t(c)] =
                std::uint8_t((sum + 2) / 4);
          }
      // Copied into the result before the move, as cur is the source of the next level.
      out.push_back(next);
      cur = std::move(next);
    }
  }
  // The count and the list change together, because Level computes its index from the count.
  image.levels = levels;
  image.images = std::move(out);
}

}  // namespace XJ

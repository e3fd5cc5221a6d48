// Texture image decoding: DDS, TGA, BMP, JPEG and PNG, the DDS writer and S3TC expansion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/imgJpeg.h"
#include "XJ/xjImage.h"

using namespace XJ;

namespace {

// A file that can't be opened records a non-fatal failure with its name, and the function still
// returns, with an empty vector. The caller then goes on with zero bytes, so the first failure in
// the log is the one that tells the cause.
std::vector<std::uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// Only the bytes are handed on, not the file name, so the decoder has to recognise the format from
// the content alone.
TexData Decode(const std::string& name) {
  const auto bytes = Fixture(name);
  return DecodeImage(bytes.data(), bytes.size());
}

}  // namespace

// Each pixel is blue, green, red, alpha: the expected bytes are a half-transparent red (alpha 128)
// followed by an opaque blue.
TEST(TextureImage, ArgbDdsDecodesAndWritesBackByteForByte) {
  const auto bytes = Fixture("dds-argb-2x1.dds");
  TexData image = DecodeDDS(bytes.data(), bytes.size());
  EXPECT_EQ(image.format, PixelFormat::BGRA8);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.levels, 1);
  EXPECT_FALSE(image.cube);
  EXPECT_EQ(image.Level(0, 0).data, (std::vector<std::uint8_t>{0, 0, 255, 128, 255, 0, 0, 255}));
  // The comparison covers the header as well as the pixels, so a change to any header field the
  // writer fills in shows here.
  EXPECT_EQ(EncodeDDS(image), bytes);
}

TEST(TextureImage, DxtBlockExpands) {
  TexData image = Decode("dds-dxt1-red-block.dds");
  ASSERT_EQ(image.format, PixelFormat::DXT1);
  const auto px = ToBGRA(image.format, image.Level(0, 0));
  // One block covers 4 x 4 pixels at 4 bytes each, which gives 64. The size is asserted because
  // the next checks read from both ends of the vector.
  ASSERT_EQ(px.size(), 64u);
  // First pixel red, last pixel blue; c0 > c1 keeps every pixel opaque.
  EXPECT_EQ(std::vector<std::uint8_t>(px.begin(), px.begin() + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(px.end() - 4, px.end()), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(TextureImage, CompressedAndCubeRoundTrips) {
  for (PixelFormat format : {PixelFormat::DXT1, PixelFormat::DXT3, PixelFormat::DXT5}) {
    TexData image;
    image.format = format;
    image.cube = true;
    image.width = image.height = 8;
    image.levels = 2;
    // Images are stored face by face, with the levels of a face next to each other, so level l of
    // face f sits at index f * 2 + l.
    for (int f = 0; f < 6; ++f)
      for (int l = 0; l < 2; ++l) {
        ImageLevel level;
        level.width = level.height = 8 >> l;
        level.data.resize(LevelSize(format, level.width, level.height));
        // The face number shifts every byte, so two swapped faces can't compare equal. Values wrap
        // at 256, which does no harm because both sides hold the wrapped bytes.
        for (std::size_t i = 0; i < level.data.size(); ++i) level.data[i] = std::uint8_t(i * 7 + f);
        image.images.push_back(level);
      }
    const auto bytes = EncodeDDS(image);
    TexData back = DecodeDDS(bytes.data(), bytes.size());
    EXPECT_EQ(back.format, format);
    EXPECT_TRUE(back.cube);
    // Six faces of two levels make 12 images. A shorter result must stop the test here, since the
    // loop below indexes all of them.
    ASSERT_EQ(back.images.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(back.images[i].data, image.images[i].data);
  }
}

TEST(TextureImage, TgaLayouts) {
  TexData rle = Decode("tga-rle-2x2.tga");
  // Three green pixels, then a white one.
  EXPECT_EQ(rle.Level(0, 0).data, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255,
                                                              255, 255, 255, 255}));
  TexData grey = Decode("tga-grey-bottom-up.tga");
  // Stored bottom row first: the top row of the image is the second value.
  EXPECT_EQ(grey.Level(0, 0).data, (std::vector<std::uint8_t>{200, 200, 200, 255, 10, 10, 10, 255}));
}

// The other files a texture may be, each found by its content and turned into BGRA pixels.
TEST(TextureImage, SixteenBitMappedAndBitmapFilesDecodeToBgra) {
  using Px = std::vector<std::uint8_t>;
  // Expected pixels are listed top row first, four bytes each, whatever the depth of the source.
  // Narrow channels widen to the full range: the alpha of 136 in the 4-bit case is 0x88, the value
  // 8 repeated in both halves. Where no alpha is expected from the file, the fourth byte is 255
  // and not 0.
  struct Case {
    const char* file;
    int width, height;
    Px bgra;
  } cases[] = {
      {"tga-16bit-alpha-2x1.tga", 2, 1, {0, 0, 255, 255, 255, 0, 0, 0}},
      {"tga-16bit-no-alpha-bits-1x1.tga", 1, 1, {0, 255, 0, 255}},
      {"tga-colour-mapped-2x2.tga", 2, 2, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
      {"tga-colour-mapped-rle-3x1.tga", 3, 1, {0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
      {"dds-r5g6b5-2x1.dds", 2, 1, {0, 0, 255, 255, 0, 255, 0, 255}},
      {"dds-a1r5g5b5-2x1.dds", 2, 1, {255, 0, 0, 255, 0, 0, 255, 0}},
      {"dds-a4r4g4b4-2x1.dds", 2, 1, {0, 0, 255, 136, 0, 255, 0, 255}},
      {"dds-l8-2x1.dds", 2, 1, {10, 10, 10, 255, 200, 200, 200, 255}},
      {"dds-a8l8-2x1.dds", 2, 1, {50, 50, 50, 128, 255, 255, 255, 0}},
      {"bmp-24bit-2x2.bmp", 2, 2, {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
      {"bmp-8bit-top-down-3x1.bmp", 3, 1, {0, 255, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255}},
      {"bmp-4bit-3x1.bmp", 3, 1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"bmp-16bit-555-2x1.bmp", 2, 1, {0, 0, 255, 255, 0, 255, 0, 255}},
      {"bmp-16bit-565-2x1.bmp", 2, 1, {0, 0, 255, 255, 255, 0, 0, 255}},
      {"bmp-32bit-1x1.bmp", 1, 1, {1, 2, 3, 255}},
      {"bmp-32bit-v4-alpha-1x1.bmp", 1, 1, {1, 2, 3, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TexData image;
    // A throw ends the whole test at this case, so the later files are not tried; the trace above
    // names the file responsible.
    ASSERT_NO_THROW(image = Decode(c.file));
    EXPECT_EQ(image.format, PixelFormat::BGRA8);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    ASSERT_EQ(image.images.size(), 1u);
    EXPECT_EQ(image.Level(0, 0).data, c.bgra);
  }
  // Bit order of 1-bit rows: the first pixel in the top bit.
  TexData mono = Decode("bmp-1bit-9x1.bmp");
  // Nine pixels need one bit more than a byte, so the last one is read from the top bit of the
  // row's second byte.
  ASSERT_EQ(mono.width, 9);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(mono.Level(0, 0).data[std::size_t(x) * 4], x % 2 ? 0 : 255) << x;
}

TEST(TextureImage, JpegDecodesToBgra) {
  // 32 x 16: the left half orange, the right half dark blue (blue, green, red, unused).
  const int w = 32, h = 16;
  std::vector<std::uint8_t> bgrx(std::size_t(w * h) * 4);
  for (int i = 0; i < w * h; ++i) {
    // Columns 0 to 15 are the left half, on every row.
    const bool left = i % w < w / 2;
    const std::uint8_t px[4] = {std::uint8_t(left ? 0 : 120), std::uint8_t(left ? 128 : 20), std::uint8_t(left ? 255 : 10), 0};
    std::memcpy(&bgrx[std::size_t(i) * 4], px, 4);
  }
  KOB::RCPtr<KOB::IBlock> source = KOB::CreateMemBlock(4096);
  source->SetSize(KOB::u32(bgrx.size()));
  source->Write(0, bgrx.data(), KOB::u32(bgrx.size()));
  KOB::RCPtr<KOB::IBlock> file = KOB::CreateMemBlock(4096);
  KOB::WriteJpeg(source, file, w, h, 95);
  std::vector<std::uint8_t> bytes(file->GetSize());
  file->Read(0, bytes.data(), KOB::u32(bytes.size()));
  const TexData image = DecodeImage(bytes.data(), bytes.size());
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  const std::vector<std::uint8_t>& px = image.Level(0, 0).data;
  // The loop below indexes every pixel, so a short buffer has to stop the test first.
  ASSERT_EQ(px.size(), std::size_t(w * h) * 4);
  for (int i = 0; i < w * h; ++i) {
    // Colour is stored at half resolution: the pixels beside the edge blend both sides.
    if (std::abs(i % w - w / 2) > 4) {
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(px[std::size_t(i) * 4 + std::size_t(k)], bgrx[std::size_t(i) * 4 + std::size_t(k)], 8) << i;
    }
    // The source holds 0 in its fourth byte, yet the decoded one must be 255. This is checked for
    // the edge columns too, which the colour comparison leaves out: it takes columns 0 to 11 and
    // 21 to 31.
    EXPECT_EQ(px[std::size_t(i) * 4 + 3], 255) << i;
  }
  // Cut anywhere after its start, the stream is refused rather than patched.
  for (std::size_t n : {std::size_t(3), std::size_t(20), bytes.size() / 2, bytes.size() - 2})
    EXPECT_THROW(DecodeImage(bytes.data(), n), ExBadImage) << n;
}

TEST(TextureImage, PngDecodesToBgra) {
  // The screenshot golden: a PNG the project wrote itself.
  TexData png = Decode("gfx-target-16x8.png");
  EXPECT_EQ(png.width, 16);
  EXPECT_EQ(png.height, 8);
  // Only the dimensions and the buffer size are checked, not the colours.
  EXPECT_EQ(png.Level(0, 0).data.size(), 16u * 8 * 4);
}

TEST(TextureImage, BadFilesThrowWithAReason) {
  // Each pair is a file and a piece of text its error message must contain, case included.
  // Rewording a message in the decoder can therefore fail this test.
  const char* cases[][2] = {
      {"dds-truncated-level.dds", "truncated"},
      {"dds-cube-missing-face.dds", "faces"},
      {"dds-unknown-fourcc.dds", "compression"},
      {"dds-too-many-mips.dds", "mip"},
      {"tga-run-beyond-image.tga", "run"},
      {"tga-huge-size.tga", "truncated"},
      {"plain-text-with-tag.txt", "TGA"},
      {"tga-colour-index-outside-map.tga", "outside its map"},
      {"dds-16bit-split-mask.dds", "channel layout"},
      {"bmp-truncated-rows.bmp", "truncated"},
      {"bmp-huge-size.bmp", "truncated"},
      {"bmp-rle8.bmp", "compression"},
  };
  for (auto& c : cases) {
    // The exception is caught by hand because its message is examined. An exception of another
    // type is not caught here and ends the test.
    try {
      Decode(c[0]);
      ADD_FAILURE() << c[0] << " decoded";
    } catch (const ExBadImage& e) {
      EXPECT_NE(e.GetMessage().find(c[1]), std::string::npos) << c[0] << ": " << e.GetMessage();
    }
  }
  // Every truncation of a good file fails cleanly.
  const auto good = Fixture("dds-dxt1-red-block.dds");
  // The lengths run from an empty input to one byte short of the whole file.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_THROW(DecodeDDS(good.data(), n), ExBadImage) << n;
  for (const char* name : {"tga-rle-2x2.tga", "tga-colour-mapped-rle-3x1.tga", "tga-colour-mapped-2x2.tga"}) {
    // The decoder is called directly, which keeps format detection out of the check. Since losing
    // just the last byte must already throw, these files can't carry trailing bytes the decoder
    // ignores.
    const auto tga = Fixture(name);
    for (std::size_t n = 0; n < tga.size(); ++n) EXPECT_THROW(DecodeTGA(tga.data(), n), ExBadImage) << name << n;
  }
  for (const char* name : {"bmp-24bit-2x2.bmp", "bmp-8bit-top-down-3x1.bmp", "bmp-32bit-v4-alpha-1x1.bmp",
                           "bmp-16bit-565-2x1.bmp"}) {
    const auto bmp = Fixture(name);
    for (std::size_t n = 0; n < bmp.size(); ++n) EXPECT_THROW(DecodeBMP(bmp.data(), n), ExBadImage) << name << n;
  }
}

TEST(TextureImage, MipChainHalvesToOnePixel) {
  // The format is left at its default, and the level below supplies four bytes per pixel: 4 * 2 *
  // 4 = 32.
  TexData image;
  image.width = 4;
  image.height = 2;
  image.levels = 1;
  ImageLevel level{4, 2, std::vector<std::uint8_t>(32, 0)};
  // Pixels 0, 2, 4 and 6 are set, which are columns 0 and 2 of both rows.
  for (int i = 0; i < 8; i += 2) level.data[std::size_t(i) * 4] = 200;  // blue every other pixel
  image.images.push_back(level);
  BuildMips(image);
  // The sizes go 4 x 2, 2 x 1, 1 x 1: the height stays at 1 once it gets there while the width
  // goes on halving.
  ASSERT_EQ(image.levels, 3);
  EXPECT_EQ(image.Level(0, 1).width, 2);
  EXPECT_EQ(image.Level(0, 1).height, 1);
  EXPECT_EQ(image.Level(0, 2).width, 1);
  // Each 2 x 2 group averages 200, 0, 200 and 0 to 100, and averaging the two results keeps 100.
  EXPECT_EQ(image.Level(0, 2).data[0], 100);
}

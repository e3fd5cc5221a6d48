// Texture image decoding: DDS, TGA and PNG, the DDS writer and S3TC expansion.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "XJ/xjImage.h"

using namespace XJ;

namespace {

std::vector<std::uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

TexData Decode(const std::string& name) {
  const auto bytes = Fixture(name);
  return DecodeImage(bytes.data(), bytes.size());
}

}  // namespace

TEST(TextureImage, ArgbDdsDecodesAndWritesBackByteForByte) {
  const auto bytes = Fixture("dds-argb-2x1.dds");
  TexData image = DecodeDDS(bytes.data(), bytes.size());
  EXPECT_EQ(image.format, PixelFormat::BGRA8);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.levels, 1);
  EXPECT_FALSE(image.cube);
  EXPECT_EQ(image.Level(0, 0).data, (std::vector<std::uint8_t>{0, 0, 255, 128, 255, 0, 0, 255}));
  EXPECT_EQ(EncodeDDS(image), bytes);
}

TEST(TextureImage, DxtBlockExpands) {
  TexData image = Decode("dds-dxt1-red-block.dds");
  ASSERT_EQ(image.format, PixelFormat::DXT1);
  const auto px = ToBGRA(image.format, image.Level(0, 0));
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
    for (int f = 0; f < 6; ++f)
      for (int l = 0; l < 2; ++l) {
        ImageLevel level;
        level.width = level.height = 8 >> l;
        level.data.resize(LevelSize(format, level.width, level.height));
        for (std::size_t i = 0; i < level.data.size(); ++i) level.data[i] = std::uint8_t(i * 7 + f);
        image.images.push_back(level);
      }
    const auto bytes = EncodeDDS(image);
    TexData back = DecodeDDS(bytes.data(), bytes.size());
    EXPECT_EQ(back.format, format);
    EXPECT_TRUE(back.cube);
    ASSERT_EQ(back.images.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(back.images[i].data, image.images[i].data);
  }
}

TEST(TextureImage, TgaLayouts) {
  TexData rle = Decode("tga-rle-2x2.tga");
  EXPECT_EQ(rle.Level(0, 0).data, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255,
                                                              255, 255, 255, 255}));
  TexData grey = Decode("tga-grey-bottom-up.tga");
  // Stored bottom row first: the top row of the image is the second value.
  EXPECT_EQ(grey.Level(0, 0).data, (std::vector<std::uint8_t>{200, 200, 200, 255, 10, 10, 10, 255}));
}

TEST(TextureImage, PngDecodesToBgra) {
  // The screenshot golden: a PNG the project wrote itself.
  TexData png = Decode("gfx-target-16x8.png");
  EXPECT_EQ(png.width, 16);
  EXPECT_EQ(png.height, 8);
  EXPECT_EQ(png.Level(0, 0).data.size(), 16u * 8 * 4);
}

TEST(TextureImage, BadFilesThrowWithAReason) {
  const char* cases[][2] = {
      {"dds-truncated-level.dds", "truncated"},
      {"dds-cube-missing-face.dds", "faces"},
      {"dds-unknown-fourcc.dds", "compression"},
      {"dds-too-many-mips.dds", "mip"},
      {"tga-run-beyond-image.tga", "run"},
      {"tga-huge-size.tga", "truncated"},
      {"plain-text-with-tag.txt", "TGA"},
  };
  for (auto& c : cases) {
    try {
      Decode(c[0]);
      ADD_FAILURE() << c[0] << " decoded";
    } catch (const ExBadImage& e) {
      EXPECT_NE(e.GetMessage().find(c[1]), std::string::npos) << c[0] << ": " << e.GetMessage();
    }
  }
  // Every truncation of a good file fails cleanly.
  const auto good = Fixture("dds-dxt1-red-block.dds");
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_THROW(DecodeDDS(good.data(), n), ExBadImage) << n;
  const auto tga = Fixture("tga-rle-2x2.tga");
  for (std::size_t n = 0; n < tga.size(); ++n) EXPECT_THROW(DecodeTGA(tga.data(), n), ExBadImage) << n;
}

TEST(TextureImage, MipChainHalvesToOnePixel) {
  TexData image;
  image.width = 4;
  image.height = 2;
  image.levels = 1;
  ImageLevel level{4, 2, std::vector<std::uint8_t>(32, 0)};
  for (int i = 0; i < 8; i += 2) level.data[std::size_t(i) * 4] = 200;  // blue every other pixel
  image.images.push_back(level);
  BuildMips(image);
  ASSERT_EQ(image.levels, 3);
  EXPECT_EQ(image.Level(0, 1).width, 2);
  EXPECT_EQ(image.Level(0, 1).height, 1);
  EXPECT_EQ(image.Level(0, 2).width, 1);
  EXPECT_EQ(image.Level(0, 2).data[0], 100);
}

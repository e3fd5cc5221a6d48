#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/imgJpeg.h"

using namespace KOB;

namespace {

std::vector<u8> Bytes(RCPtr<IBlock> block) {
  std::vector<u8> out(block->GetSize());
  if (!out.empty()) block->Read(0, out.data(), u32(out.size()));
  return out;
}

RCPtr<IBlock> BlockOf(const std::vector<u8>& bytes) {
  RCPtr<IBlock> b = CreateMemBlock(4096);
  b->SetSize(u32(bytes.size()));
  if (!bytes.empty()) b->Write(0, bytes.data(), u32(bytes.size()));
  return b;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<u8> rgb;
};

// Decodes with libjpeg itself: what any reader of the file would see.
Decoded Decode(const std::vector<u8>& file) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  EXPECT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&cinfo);
  Decoded d{int(cinfo.output_width), int(cinfo.output_height), {}};
  EXPECT_EQ(cinfo.output_components, 3);
  d.rgb.resize(std::size_t(d.width) * d.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.rgb.data() + std::size_t(cinfo.output_scanline) * d.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

}  // namespace

TEST(Jpeg, PixelsAreReadAsBlueGreenRed) {
  RCPtr<IBlock> out = CreateMemBlock(4096);
  WriteJpeg(BlockOf({10, 20, 30, 255, 40, 50, 60, 255}), out, 2, 1, 100);
  const Decoded d = Decode(Bytes(out));
  ASSERT_EQ(d.width, 2);
  ASSERT_EQ(d.height, 1);
  const int expected[] = {30, 20, 10, 60, 50, 40};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(d.rgb[i], expected[i], 4) << i;
}

// A gradient over several output buffers' worth of rows comes back close to the source.
TEST(Jpeg, LargeImageRoundTrip) {
  const int w = 640, h = 480;
  std::vector<u8> src(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      u8* p = &src[(std::size_t(y) * w + x) * 4];
      p[0] = u8(x * 255 / w);              // blue
      p[1] = u8(y * 255 / h);              // green
      p[2] = u8((x + y) * 255 / (w + h));  // red
      p[3] = u8(rand());                   // ignored
    }
  RCPtr<IBlock> out = CreateMemBlock(4096);
  WriteJpeg(BlockOf(src), out, w, h, 95);
  const std::vector<u8> file = Bytes(out);
  ASSERT_GT(file.size(), 2u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  EXPECT_EQ(file[file.size() - 2], 0xFF);  // ends with the end-of-image marker, nothing after
  EXPECT_EQ(file.back(), 0xD9);
  const Decoded d = Decode(file);
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  double error = 0;
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
    for (int c = 0; c < 3; ++c) error += std::abs(int(d.rgb[i * 3 + c]) - int(src[i * 4 + 2 - c]));
  EXPECT_LT(error / (double(w) * h * 3), 2.0);
}

TEST(Jpeg, ErrorsThrow) {
  RCPtr<IBlock> out = CreateMemBlock(4096);
  // libjpeg refuses an empty image.
  EXPECT_THROW(WriteJpeg(BlockOf({}), out, 4, 0, 90), ExJpeg);
  EXPECT_THROW(WriteJpeg(BlockOf({}), out, 0, 4, 90), ExJpeg);
  // A source shorter than the image: the block's own error.
  EXPECT_THROW(WriteJpeg(BlockOf({1, 2, 3, 4}), out, 4, 4, 90), Exception);
  // A destination that cannot grow fails inside libjpeg's callbacks; its error comes out as it
  // was thrown, and nothing leaks.
  static u8 fixed[16];
  std::vector<u8> src(64 * 64 * 4, 128);
  EXPECT_THROW(WriteJpeg(BlockOf(src), CreateStaticMemBlock(fixed, sizeof fixed), 64, 64, 90),
               ExMemBlockNotSizable);
}

TEST(Tga, MatchesHandMadeFile) {
  const u8 pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // two rows of two pixels
  RCPtr<IBlock> out = CreateMemBlock(4096);
  out->SetSize(100);  // emptied first
  WriteTga(pixels, out, 2, 2);
  std::ifstream in(ZUN_TEST_DATA "/tga-descriptor-no-alpha.tga", std::ios::binary);
  const std::vector<u8> fixture((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(fixture.size(), 18u + 12u);
  EXPECT_EQ(Bytes(out), fixture);
}

TEST(Tga, SizesAndRowOrder) {
  const int w = 640, h = 480;
  std::vector<u8> pixels(std::size_t(w) * h * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i / (w * 3));  // row number
  RCPtr<IBlock> out = CreateMemBlock(4096);
  WriteTga(pixels.data(), out, w, h);
  const std::vector<u8> file = Bytes(out);
  ASSERT_EQ(file.size(), 18u + std::size_t(w) * h * 3);
  EXPECT_EQ(file[12], 0x80);
  EXPECT_EQ(file[13], 0x02);
  EXPECT_EQ(file[14], 0xE0);
  EXPECT_EQ(file[15], 0x01);
  EXPECT_EQ(file[16], 24);
  EXPECT_EQ(file[17], 0);          // no alpha bits, bottom-up
  EXPECT_EQ(file[18], u8(h - 1));  // the first row written is the last of the source
  EXPECT_EQ(file.back(), 0);

  WriteTga(nullptr, out, 5, 0);  // no rows: the header alone
  EXPECT_EQ(out->GetSize(), 18u);
  EXPECT_THROW(WriteTga(pixels.data(), out, 70000, 1), ExTgaSize);
  EXPECT_THROW(WriteTga(pixels.data(), out, 1, -1), ExTgaSize);
}

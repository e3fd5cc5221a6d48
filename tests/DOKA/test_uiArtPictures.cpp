// Pictures drawn by the interface art tool (tools/uiart) read back through the interface's BMP
// reader, and the drawing operations whose shape is easy to get backwards.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiImageFile.h"
#include "DokaFiles.h"
#include "artDesc.h"

namespace {

using namespace DOKA;
using DokaTest::Bytes;

// A read error is reported without stopping the test, so the returned list may be short. Callers
// check its size before they index it.
std::vector<UiArt::Picture> Draw(const std::string& text) {
  std::vector<UiArt::Picture> pictures;
  UiArt::ArtError error;
  EXPECT_TRUE(UiArt::ReadArt(text, pictures, error)) << error.line << ": " << error.message;
  return pictures;
}

// Encodes the picture as a BMP in memory, reads it back and compares it by coordinates, so flipped
// rows or swapped channels show up as wrong pixels. A failing ASSERT leaves only this helper; the
// caller's loop goes on to the next picture.
void ExpectLoadsAsDrawn(const UiArt::Picture& p) {
  SCOPED_TRACE(p.name);
  const std::string file = UiArt::EncodeBMP(p);
  CFileStream in = DokaTest::StreamOf(Bytes(file.begin(), file.end()));
  // Starts as an error, so the nullptr check below proves that the reader stored a success result.
  Result r = BADPARAMS;
  CBitmap* b = ReadBMP(&in, &r, false);
  ASSERT_NE(b, nullptr) << r;
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(b->GetFormat(), R8G8B8);
  ASSERT_EQ(b->GetWidth(), p.width);
  ASSERT_EQ(b->GetHeight(), p.height);
  int wrong = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (b->GetPixel(x, y) != p.At(x, y) && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << b->GetPixel(x, y) << " drawn "
                      << p.At(x, y);
  delete b;
}

TEST(ArtPictures, LoadThroughTheBMPReader) {
  // Widths whose rows need 1, 2 and 3 padding bytes, a strip with values per column and row.
  const auto pictures = Draw(
      "picture pad3 1 1\n fill #102030\nend\n"
      "picture pad2 2 3\n fill #a0b0c0\n pixel 1 2 #ff00ff\nend\n"
      "picture pad1 5 2\n gradient h 0 0 5 2 #000000 #ff8040\nend\n"
      "picture cells 6 4\n strip 3 2\n vary c #ff0000 #00ff00 #0000ff\n varyrow d 0 1\n"
      " fill $c\n pixel $d $d #ffffff\nend\n");
  ASSERT_EQ(pictures.size(), 4u);
  for (const auto& p : pictures) ExpectLoadsAsDrawn(p);
  // The 6 x 4 picture is cut into 3 x 2 cells of 2 x 2 pixels. Pixel 3,0 is the plain part of the
  // green cell in column 1, while 4,0 is the top left corner of column 2, where the first row has
  // its dot.
  const UiArt::Picture& cells = pictures[3];
  EXPECT_EQ(cells.At(3, 0), 0x00FF00u);
  EXPECT_EQ(cells.At(5, 1), 0x0000FFu);
  EXPECT_EQ(cells.At(4, 0), 0xFFFFFFu);
  EXPECT_EQ(cells.At(3, 3), 0xFFFFFFu);  // the second row's cells have their dot at 1,1
}

TEST(ArtPictures, GalleryLoadsThroughTheBMPReader) {
  std::ifstream f(UIART_GALLERY, std::ios::binary);
  ASSERT_TRUE(f.good()) << UIART_GALLERY;
  const auto pictures = Draw(std::string(std::istreambuf_iterator<char>(f), {}));
  // An empty gallery would let the loop below pass without checking a picture.
  ASSERT_FALSE(pictures.empty());
  for (const auto& p : pictures) ExpectLoadsAsDrawn(p);
}

TEST(ArtPictures, FontLettersAreUpright) {
  // "L": the left column and the bottom row, nothing else.
  const auto pictures = Draw("picture l 5 7\n fill #000000\n text 0 0 #ffffff \"l\"\nend\n");
  // A glyph drawn upside down would put its bar at y 0, and a mirrored one would put its stem at x
  // 4.
  ASSERT_EQ(pictures.size(), 1u);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(pictures[0].At(x, y), x == 0 || y == 6 ? 0xFFFFFFu : 0u) << x << "," << y;
}

TEST(ArtPictures, ArrowsAreSymmetricAndPointTheirWay) {
  for (const char* dir : {"up", "down", "left", "right"})
    for (int size : {5, 8, 9}) {
      SCOPED_TRACE(testing::Message() << dir << " " << size);
      const std::string n = std::to_string(size);
      const auto pictures =
          Draw("picture a " + n + " " + n + "\n fill #000000\n arrow " + dir + " 0 0 " + n + " " + n + " #ffffff\nend\n");
      ASSERT_EQ(pictures.size(), 1u);
      const UiArt::Picture& p = pictures[0];
      const bool vertical = dir[0] == 'u' || dir[0] == 'd';
      // Lit pixels per step along the arrow, from its point to its base.
      std::vector<int> widths;
      for (int k = 0; k < size; ++k) {
        // Step 0 is the point of the arrow. For "down" at size 5 that is row 4, for "up" it is row
        // 0.
        const int along = dir[0] == 'u' || dir[0] == 'l' ? k : size - 1 - k;
        int lit = 0;
        for (int t = 0; t < size; ++t) {
          const UiArt::Rgb c = vertical ? p.At(t, along) : p.At(along, t);
          const UiArt::Rgb mirror = vertical ? p.At(size - 1 - t, along) : p.At(along, size - 1 - t);
          EXPECT_EQ(c, mirror) << "step " << k << ", across " << t;
          lit += c != 0;
        }
        widths.push_back(lit);
      }
      // The point must be lit but narrower than the base, the base must fill the whole side, and
      // no step may be narrower than the one before it. A solid square or a reversed arrow fails
      // the second check.
      EXPECT_GT(widths.front(), 0);
      EXPECT_LT(widths.front(), widths.back());
      EXPECT_EQ(widths.back(), size);
      for (std::size_t k = 1; k < widths.size(); ++k) EXPECT_LE(widths[k - 1], widths[k]);
    }
}

}  // namespace

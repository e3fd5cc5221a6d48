#include "DOKA/uiImage.h"

#include <gtest/gtest.h>

#include "DOKA/uiImageFile.h"
#include "DOKA/uiMemDC.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;

// A 64 x 32 picture whose pixel value encodes its position.
CBitmap* Picture() {
  CBitmap* b = new CBitmap;
  EXPECT_EQ(b->Create(64, 32, X8R8G8B8, nullptr, 1, 0), nullptr);
  for (s32 y = 0; y < 32; ++y)
    for (s32 x = 0; x < 64; ++x) b->SetPixel(x, y, u32(1 + x + 100 * y));
  return b;
}

struct Surface {
  CBitmap bitmap;
  CMemoryDC* dc;
  explicit Surface(s32 w = 80, s32 h = 40) {
    bitmap.Create(w, h, X8R8G8B8, nullptr, 1, 0);
    for (s32 y = 0; y < h; ++y)
      for (s32 x = 0; x < w; ++x) bitmap.SetPixel(x, y, 0);
    dc = new CMemoryDC(&bitmap);
  }
  ~Surface() { delete dc; }
  // Columns with any drawn pixel in row y.
  int DrawnInRow(s32 y) const {
    int n = 0;
    for (s32 x = 0; x < bitmap.GetWidth(); ++x) n += bitmap.GetPixel(x, y) != 0;
    return n;
  }
};

TEST(BitmapImage, DrawsTheSelectedCell) {
  CBitmapImage image;
  ASSERT_EQ(image.SetBitmap(Picture(), 2, 1, true), nullptr);
  EXPECT_EQ(image.GetColumn(), 1);
  EXPECT_EQ(image.GetRow(), 1);
  EXPECT_EQ(image.GetWidth(), 32);
  EXPECT_EQ(image.GetHeight(), 32);
  EXPECT_TRUE(image.IsTransparent());
  {
    // Cell (1, 1) lies below the 2 x 1 grid: nothing drawn.
    Surface s;
    image.Draw(s.dc, 0, 0, 100, 100, 0, 0);
    EXPECT_EQ(s.DrawnInRow(0), 0);
  }
  ASSERT_EQ(image.SetRow(0), nullptr);
  {
    Surface s;
    image.Draw(s.dc, 5, 2, 100, 100, 0, 0);
    EXPECT_EQ(s.bitmap.GetPixel(5, 2), u32(1 + 32));     // the right half's first pixel
    EXPECT_EQ(s.bitmap.GetPixel(36, 33), u32(1 + 63 + 3100));
    EXPECT_EQ(s.DrawnInRow(2), 32);
  }
  {
    // From column 10 of the cell: at most 22 columns.
    Surface s;
    image.Draw(s.dc, 0, 0, 30, 5, 10, 3);
    EXPECT_EQ(s.DrawnInRow(0), 22);
    EXPECT_EQ(s.bitmap.GetPixel(0, 0), u32(1 + 42 + 300));
    EXPECT_EQ(s.DrawnInRow(5), 0);
  }
  // The cell is reduced into a new grid.
  image.SetCell(3, 0);
  ASSERT_EQ(image.SetGrid(2, 1), nullptr);
  EXPECT_EQ(image.GetColumn(), 1);
  EXPECT_EQ(image.SetGrid(0, 1), BADPARAMS);
  EXPECT_EQ(image.GetColumns(), 2);
  ASSERT_EQ(image.SetGrid(4, 2), nullptr);
  EXPECT_EQ(image.GetWidth(), 16);
  EXPECT_EQ(image.GetHeight(), 16);
}

TEST(BitmapImage, KeyTranslationAndProperties) {
  CBitmapImage image;
  EXPECT_EQ(image.GetProperty(IMAGE_SIZE), 0);
  EXPECT_EQ(image.GetProperty(IMAGE_KEY), std::intptr_t(0xFFFFFFFFu));
  EXPECT_EQ(image.SetProperty(IMAGE_PALETTE, 0), BADPARAMS);
  CBitmap* pic = Picture();
  image.SetBitmap(pic, 1, 1, true);
  image.SetCell(0, 0);
  EXPECT_EQ(image.GetProperty(IMAGE_SIZE), 64 * 32 * 4);
  EXPECT_EQ(image.GetProperty(IMAGE_FORMAT), X8R8G8B8);
  EXPECT_EQ(image.GetProperty(IMAGE_PIXELS), reinterpret_cast<std::intptr_t>(pic->Lock()));
  EXPECT_EQ(image.GetProperty(99), 0);
  EXPECT_EQ(image.SetProperty(99, 0), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetSize(1, 1), NOTIMPLEMENTED);
  ASSERT_EQ(image.SetProperty(IMAGE_KEY, 1), nullptr);
  Surface s;
  image.Draw(s.dc, 0, 0, 64, 32, 0, 0);
  EXPECT_EQ(s.bitmap.GetPixel(0, 0), 0u);  // pixel value 1 is the key
  EXPECT_EQ(s.bitmap.GetPixel(1, 0), 2u);
  CPalette* palette = new CPalette;
  ASSERT_EQ(image.SetProperty(IMAGE_PALETTE, reinterpret_cast<std::intptr_t>(palette)), nullptr);
  EXPECT_EQ(image.GetProperty(IMAGE_PALETTE), reinterpret_cast<std::intptr_t>(palette));
  image.SetProperty(IMAGE_PALETTE, 0);
  delete palette;
  // An image that does not own its bitmap leaves it alone.
  CBitmap* kept = Picture();
  {
    CBitmapImage borrowed;
    borrowed.SetBitmap(kept, 1, 1, false);
  }
  EXPECT_EQ(kept->GetWidth(), 64);
  delete kept;
}

TEST(BitmapImage, LoadsBMPFiles) {
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  KOB::FS::SetRoot(mem);
  CBitmap* pic = Picture();
  ASSERT_EQ(SaveBMP("pic.bmp", pic, 0), nullptr);
  CBitmapImage image;
  ASSERT_EQ(image.LoadFile("pic.bmp", 2, 2), nullptr);
  EXPECT_EQ(image.GetWidth(), 32);
  EXPECT_EQ(image.GetHeight(), 16);
  EXPECT_EQ(image.GetBitmap()->GetPixel(5, 7), pic->GetPixel(5, 7));
  EXPECT_EQ(image.LoadFile("missing.bmp", 1, 1), UNKNOWNERROR);
  delete pic;
  KOB::FS::ClearRoot();
}

TEST(ButtonImage, DrawsABevelledFace) {
  CButtonImage image;
  image.Init(4, 3, 2, 1);
  EXPECT_EQ(image.GetWidth(), 4);
  EXPECT_EQ(image.GetColumns(), 2);
  image.SetColumn(1);
  ASSERT_EQ(image.SetCellColors(Color{1, 0, 0, 255}, Color{2, 0, 0, 255}, Color{3, 0, 0, 255}),
            nullptr);
  // The colours were cached as stale before: the first draw converts cell 1's colours.
  Surface s(8, 6);
  image.Draw(s.dc, 3, 3, 0, 0, 1, 1);
  const char* want[] = {"LLLR",
                        "LFFR",
                        "LRRR"};
  for (s32 y = 0; y < 3; ++y)
    for (s32 x = 0; x < 4; ++x) {
      const u32 v = want[y][x] == 'L' ? 1 : want[y][x] == 'R' ? 2 : 3;
      EXPECT_EQ(s.bitmap.GetPixel(2 + x, 2 + y), v) << x << "," << y;
    }
  EXPECT_EQ(s.DrawnInRow(1), 0);
  EXPECT_EQ(s.DrawnInRow(5), 0);

  // Without a stale mark the cached values stay; SetGrid marks them and selects (0, 0).
  image.SetCellColors(Color{9, 0, 0, 255}, Color{9, 0, 0, 255}, Color{9, 0, 0, 255});
  Surface again(8, 6);
  image.Draw(again.dc, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(again.bitmap.GetPixel(0, 0), 1u);
  image.SetGrid(2, 1);
  EXPECT_EQ(image.GetColumn(), 0);
  image.Draw(again.dc, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(again.bitmap.GetPixel(0, 0), 0u);  // cell 0: opaque black
  // Only ten cells have colours.
  image.SetCell(5, 5);
  EXPECT_EQ(image.SetCellColors(Color{}, Color{}, Color{}), INDEXOUTOFRANGE);
  image.Draw(again.dc, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(image.SetSize(6, 6), nullptr);
  EXPECT_EQ(image.GetHeight(), 6);
}

TEST(Image, BaseAnswers) {
  CImage image;
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.SetCell(0, 0), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetColumn(1), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetGrid(1, 1), NOTIMPLEMENTED);
  EXPECT_EQ(image.GetColumns(), 1);
  EXPECT_EQ(image.GetProperty(1), 0);
  EXPECT_FALSE(image.IsTransparent());
  CButtonImage button;
  EXPECT_EQ(QueryClass<CImage>(&button), &button);
  EXPECT_EQ(QueryClass<CBitmapImage>(&button), nullptr);
}

}  // namespace

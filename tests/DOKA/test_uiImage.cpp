/*
 * Exercises the image classes by drawing them onto small in-memory surfaces and checking the
 * resulting pixels, along with the getters, setters and error codes around them. Bitmap and button
 * images are checked against known pixel values. Text images are mostly checked against a second
 * surface on which the same background and text are drawn by hand, so the two bitmaps must match
 * exactly. A current cell, selected on the image or on its background, decides which part or style
 * is drawn, so the order of SetCell, SetGrid and the colour calls matters. Text drawing also needs
 * the glyph cache to be set up first.
 */
#include "DOKA/uiImage.h"

#include <gtest/gtest.h>

#include <memory>

#include "DOKA/uiFileStream.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "DokaFiles.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;

// A 64 x 32 picture whose pixel value encodes its position.
CBitmap* Picture() {
  // The caller receives a new bitmap and must delete it or hand it to an image that owns it.
  CBitmap* b = new CBitmap;
  EXPECT_EQ(b->Create(64, 32, X8R8G8B8, nullptr, 1, 0), nullptr);
  // The leading 1 keeps pixel (0, 0) distinct from a cleared surface. A row is 64 wide and rows
  // are 100 apart, so no two pixels share a value: (63, 31) gives 1 + 63 + 3100 = 3164.
  for (s32 y = 0; y < 32; ++y)
    for (s32 x = 0; x < 64; ++x) b->SetPixel(x, y, u32(1 + x + 100 * y));
  return b;
}

// A cleared bitmap together with the memory DC that draws into it. The DC is built on the address
// of the bitmap member, so it must not outlive the Surface.
struct Surface {
  CBitmap bitmap;
  CMemoryDC* dc;
  explicit Surface(s32 w = 80, s32 h = 40) {
    bitmap.Create(w, h, X8R8G8B8, nullptr, 1, 0);
    // Clearing to 0 lets the tests treat a non-zero pixel as drawn.
    for (s32 y = 0; y < h; ++y)
      for (s32 x = 0; x < w; ++x) bitmap.SetPixel(x, y, 0);
    dc = new CMemoryDC(&bitmap);
  }
  // The destructor body runs before the members are destroyed, so the DC goes away while its
  // bitmap still exists.
  ~Surface() { delete dc; }
  // Columns with any drawn pixel in row y.
  int DrawnInRow(s32 y) const {
    // Each comparison adds 0 or 1. A pixel drawn with value 0 is not counted, so this suits
    // pictures whose pixels are non-zero.
    int n = 0;
    for (s32 x = 0; x < bitmap.GetWidth(); ++x) n += bitmap.GetPixel(x, y) != 0;
    return n;
  }
};

TEST(BitmapImage, DrawsTheSelectedCell) {
  CBitmapImage image;
  // The final true hands the picture over to the image, so the test never deletes it. The grid
  // splits 64 x 32 into two cells of 32 x 32, and the selected cell starts out as (1, 1).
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
    // Cell (1, 0) starts at source column 32. The requested 100 x 100 is cut to the cell's 32 x
    // 32, which covers columns 5 to 36 and rows 2 to 33 of the surface.
    image.Draw(s.dc, 5, 2, 100, 100, 0, 0);
    EXPECT_EQ(s.bitmap.GetPixel(5, 2), u32(1 + 32));     // the right half's first pixel
    EXPECT_EQ(s.bitmap.GetPixel(36, 33), u32(1 + 63 + 3100));
    EXPECT_EQ(s.DrawnInRow(2), 32);
  }
  {
    // From column 10 of the cell: at most 22 columns.
    Surface s;
    // The source offset counts from the cell's corner, so the first pixel comes from picture
    // column 32 + 10 = 42, row 3. The width of 30 is cut to the 32 - 10 = 22 columns left in the
    // cell, while the height of 5 fits and leaves row 5 untouched.
    image.Draw(s.dc, 0, 0, 30, 5, 10, 3);
    EXPECT_EQ(s.DrawnInRow(0), 22);
    EXPECT_EQ(s.bitmap.GetPixel(0, 0), u32(1 + 42 + 300));
    EXPECT_EQ(s.DrawnInRow(5), 0);
  }
  // The cell is reduced into a new grid.
  image.SetCell(3, 0);
  // Column 3 does not exist in a grid of two columns, so SetGrid has to move the selection as
  // well; it ends at column 1.
  ASSERT_EQ(image.SetGrid(2, 1), nullptr);
  EXPECT_EQ(image.GetColumn(), 1);
  // A grid without columns is refused and the previous 2 x 1 grid stays in force.
  EXPECT_EQ(image.SetGrid(0, 1), BADPARAMS);
  EXPECT_EQ(image.GetColumns(), 2);
  ASSERT_EQ(image.SetGrid(4, 2), nullptr);
  EXPECT_EQ(image.GetWidth(), 16);
  EXPECT_EQ(image.GetHeight(), 16);
}

TEST(BitmapImage, KeyTranslationAndProperties) {
  CBitmapImage image;
  // Without a bitmap the size is 0, the key reads as 0xFFFFFFFF and a palette is refused. The same
  // palette property is accepted further down, once a bitmap is set.
  EXPECT_EQ(image.GetProperty(IMAGE_SIZE), 0);
  EXPECT_EQ(image.GetProperty(IMAGE_KEY), std::intptr_t(0xFFFFFFFFu));
  EXPECT_EQ(image.SetProperty(IMAGE_PALETTE, 0), BADPARAMS);
  CBitmap* pic = Picture();
  image.SetBitmap(pic, 1, 1, true);
  // Selects the one cell of the 1 x 1 grid, because a newly set bitmap does not start at (0, 0).
  image.SetCell(0, 0);
  EXPECT_EQ(image.GetProperty(IMAGE_SIZE), 64 * 32 * 4);
  EXPECT_EQ(image.GetProperty(IMAGE_FORMAT), X8R8G8B8);
  // The property exposes the address of the bitmap's own pixels, not of a copy.
  EXPECT_EQ(image.GetProperty(IMAGE_PIXELS), reinterpret_cast<std::intptr_t>(pic->Lock()));
  EXPECT_EQ(image.GetProperty(99), 0);
  EXPECT_EQ(image.SetProperty(99, 0), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetSize(1, 1), NOTIMPLEMENTED);
  // The key is a raw pixel value. Picture() holds 1 at (0, 0) and nowhere else, so exactly that
  // pixel is skipped and the surface keeps its 0 there.
  ASSERT_EQ(image.SetProperty(IMAGE_KEY, 1), nullptr);
  Surface s;
  image.Draw(s.dc, 0, 0, 64, 32, 0, 0);
  EXPECT_EQ(s.bitmap.GetPixel(0, 0), 0u);  // pixel value 1 is the key
  EXPECT_EQ(s.bitmap.GetPixel(1, 0), 2u);
  CPalette* palette = new CPalette;
  ASSERT_EQ(image.SetProperty(IMAGE_PALETTE, reinterpret_cast<std::intptr_t>(palette)), nullptr);
  EXPECT_EQ(image.GetProperty(IMAGE_PALETTE), reinterpret_cast<std::intptr_t>(palette));
  // The palette still belongs to the test, so it is detached before being deleted; otherwise the
  // image would be left with a dangling pointer.
  image.SetProperty(IMAGE_PALETTE, 0);
  delete palette;
  // An image that does not own its bitmap leaves it alone.
  CBitmap* kept = Picture();
  {
    CBitmapImage borrowed;
    borrowed.SetBitmap(kept, 1, 1, false);
  }
  // The borrowing image has been destroyed by now, so reading the width shows that the bitmap
  // survived it.
  EXPECT_EQ(kept->GetWidth(), 64);
  delete kept;
}

TEST(BitmapImage, LoadsBMPFiles) {
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  // File names now resolve inside the in-memory file system. The root is global state, hence the
  // ClearRoot at the end.
  KOB::FS::SetRoot(mem);
  CBitmap* pic = Picture();
  ASSERT_EQ(SaveBMP("pic.bmp", pic, 0), nullptr);
  CBitmapImage image;
  ASSERT_EQ(image.LoadFile("pic.bmp", 2, 2), nullptr);
  EXPECT_EQ(image.GetWidth(), 32);
  EXPECT_EQ(image.GetHeight(), 16);
  // GetBitmap returns the whole picture regardless of the grid, so coordinates are not relative to
  // a cell. Pixel (5, 7) is 1 + 5 + 700 = 706 in both.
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
  // SetCellColors applies to the current cell, so the column is chosen first. The three colours
  // are the top and left edge, the bottom and right edge, and the inner face.
  image.SetColumn(1);
  ASSERT_EQ(image.SetCellColors(Color{1, 0, 0, 255}, Color{2, 0, 0, 255}, Color{3, 0, 0, 255}),
            nullptr);
  // The colours were cached as stale before: the first draw converts cell 1's colours.
  Surface s(8, 6);
  // The source offset moves the face up and left: 3 - 1 = 2 on both axes. The zero width and
  // height do not limit it; the full 4 x 3 cell appears in rows 2 to 4, so rows 1 and 5 stay
  // empty.
  image.Draw(s.dc, 3, 3, 0, 0, 1, 1);
  const char* want[] = {"LLLR",
                        "LFFR",
                        "LRRR"};
  for (s32 y = 0; y < 3; ++y)
    for (s32 x = 0; x < 4; ++x) {
      // The first Color member lands in the low byte of an X8R8G8B8 pixel, so the colours set
      // above read back as 1, 2 and 3.
      const u32 v = want[y][x] == 'L' ? 1 : want[y][x] == 'R' ? 2 : 3;
      EXPECT_EQ(s.bitmap.GetPixel(2 + x, 2 + y), v) << x << "," << y;
    }
  EXPECT_EQ(s.DrawnInRow(1), 0);
  EXPECT_EQ(s.DrawnInRow(5), 0);

  // Without a stale mark the cached values stay; SetGrid marks them and selects (0, 0).
  image.SetCellColors(Color{9, 0, 0, 255}, Color{9, 0, 0, 255}, Color{9, 0, 0, 255});
  Surface again(8, 6);
  // The surface shows 1 rather than 9 because cell 1 was already converted by the earlier draw and
  // SetCellColors does not discard that result.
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
  // The base class reports an empty image with a single column, and refuses cell and grid changes
  // with an error code.
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.SetCell(0, 0), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetColumn(1), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetGrid(1, 1), NOTIMPLEMENTED);
  EXPECT_EQ(image.GetColumns(), 1);
  EXPECT_EQ(image.GetProperty(1), 0);
  EXPECT_FALSE(image.IsTransparent());
  CButtonImage button;
  // QueryClass acts as a checked cast: it gives the object back for a class it derives from and
  // null for an unrelated one.
  EXPECT_EQ(QueryClass<CImage>(&button), &button);
  EXPECT_EQ(QueryClass<CBitmapImage>(&button), nullptr);
}

// ---- Text images

struct GlyphCacheScope {
  // Ties the glyph cache to a scope. Declare it before the fonts and text images of a test, since
  // locals are destroyed in reverse order and the cache is then released last.
  GlyphCacheScope() { InitGlyphCache(); }
  ~GlyphCacheScope() { DoneGlyphCache(); }
};

// The sample page font, reading from its own stream.
CAbcFont* SampleFont() {
  // Every call builds a separate font that the caller must own, either through a unique_ptr or by
  // giving it to a text image. Sharing one font between two owners would free it twice.
  const DokaTest::Bytes bytes = DokaTest::Fixture("apf-good.apf");
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  block->SetSize(u32(bytes.size()));
  block->Write(0, bytes.data(), u32(bytes.size()));
  CFileStream* stream = new CFileStream(block.Get());
  CPageFont* font = new CPageFont;
  EXPECT_EQ(font->Load(stream, true), 1);
  font->SetDrawer(&CAAPageFontDrawer::Shared());
  return font;
}

// A 40 x 20 bevelled face on a 2 x 2 grid, showing one cell.
CButtonImage* Face(s32 column, s32 row) {
  CButtonImage* face = new CButtonImage;
  face->Init(40, 20, 2, 2);
  // The cell is selected before colouring because the colours go to the current cell. For a cell
  // past the tenth, such as (3, 4), the colours are refused and the face is still returned.
  face->SetCell(column, row);
  face->SetCellColors(Color{0, 0, 90, 255}, Color{0, 90, 0, 255}, Color{60, 60, 60, 255});
  return face;
}

bool SameBitmaps(const CBitmap& a, const CBitmap& b) {
  // The loops run over a's size, so b has to be at least as large. The surfaces compared here
  // share the default 80 x 40.
  for (s32 y = 0; y < a.GetHeight(); ++y)
    for (s32 x = 0; x < a.GetWidth(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

int CountPixels(const CBitmap& b, u32 value) {
  int n = 0;
  for (s32 y = 0; y < b.GetHeight(); ++y)
    for (s32 x = 0; x < b.GetWidth(); ++x) n += b.GetPixel(x, y) == value;
  return n;
}

constexpr char kText[] = "BAB";

// The image draws its background, then the text at the cell's offset in the cell's colour.
TEST(TextImage, DrawsTheTextInTheCellsStyle) {
  GlyphCacheScope cache;
  CTextImage::Offset offsets[CTextImage::kCells];
  Color colors[CTextImage::kCells];
  // Gives the cells different offsets and colours, so that using the wrong cell's style changes
  // the picture. Cell 3, for example, gets offset (11, 4) and a first colour byte of 60.
  for (int i = 0; i < CTextImage::kCells; ++i) {
    offsets[i] = {s16(2 + 3 * i), s16(1 + i)};
    colors[i] = Color{u8(20 * i), 200, 255, 255};
  }
  struct Case {
    s32 column, row, sx, sy;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 4, 2}, {1, 0, -3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row << " from " << c.sx << "," << c.sy);
    CTextImage image;
    ASSERT_EQ(image.Init(kText, SampleFont(), Face(c.column, c.row)), nullptr);
    // Null for the text and the font keeps what Init set, so this call changes the styles alone.
    ASSERT_EQ(image.SetText(nullptr, nullptr, CTextImage::kCells, offsets, colors), nullptr);
    Surface drawn, expected;
    image.Draw(drawn.dc, 5, 4, 30, 12, c.sx, c.sy);

    // Cells are numbered row by row in the two-column grid. For (1, 1) this gives cell 3, whose
    // text starts at x = 5 + 11 - 4 = 12 and y = 4 + 4 - 2 = 6. A negative source offset moves the
    // text the other way.
    const int cell = 2 * c.row + c.column;
    std::unique_ptr<CButtonImage> face(Face(c.column, c.row));
    face->Draw(expected.dc, 5, 4, 30, 12, c.sx, c.sy);
    u32 pixel = 0;
    expected.dc->ColorToPixel(&colors[cell], pixel);
    std::unique_ptr<CAbcFont> font(SampleFont());
    DrawTextUtf8(expected.dc, font.get(), 5 + offsets[cell].x - c.sx, 4 + offsets[cell].y - c.sy,
                 kText, -1, pixel);
    // Guards against a pass in which neither surface has any text.
    EXPECT_GT(CountPixels(expected.bitmap, pixel), 0);
    EXPECT_TRUE(SameBitmaps(drawn.bitmap, expected.bitmap));
  }
}

TEST(TextImage, WithoutBackground) {
  GlyphCacheScope cache;
  CTextImage image;
  ASSERT_EQ(image.Init(kText, SampleFont(), nullptr), nullptr);
  // Cell 0: offset (0, 0), opaque black, on a white surface.
  Surface drawn, expected;
  // The surfaces start at 0, which is also the pixel of opaque black text, so a white fill is
  // needed to make the text visible.
  for (Surface* s : {&drawn, &expected})
    s->dc->FillRect(Rect32{0, 0, 79, 39}, 0xFFFFFF);
  // The text starts at (6 - 2, 3 - 1) = (4, 2). The zero width and height do not suppress it.
  image.Draw(drawn.dc, 6, 3, 0, 0, 2, 1);
  std::unique_ptr<CAbcFont> font(SampleFont());
  DrawTextUtf8(expected.dc, font.get(), 4, 2, kText, -1, 0);
  EXPECT_GT(CountPixels(expected.bitmap, 0), 0);
  EXPECT_TRUE(SameBitmaps(drawn.bitmap, expected.bitmap));

  // With no background to ask, the size and grid read as 0, and changes to them are refused.
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetHeight(), 0);
  EXPECT_EQ(image.GetColumns(), 0);
  EXPECT_EQ(image.GetRows(), 0);
  EXPECT_EQ(image.GetColumn(), 0);
  EXPECT_EQ(image.GetProperty(IMAGE_KEY), 0);
  EXPECT_TRUE(image.IsTransparent());
  EXPECT_EQ(image.SetSize(1, 1), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetCell(0, 0), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetColumn(0), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetRow(0), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetGrid(1, 1), NOTIMPLEMENTED);
  EXPECT_EQ(image.SetProperty(IMAGE_KEY, 1), NOTIMPLEMENTED);

  // Without a font or a text only the background is drawn.
  CTextImage bare;
  // Covers drawing before Init, when there is neither a background nor a text.
  bare.Draw(drawn.dc, 0, 0, 10, 10, 0, 0);
  EXPECT_EQ(bare.Init(nullptr, nullptr, Face(0, 0)), nullptr);
  Surface faceOnly, reference;
  bare.Draw(faceOnly.dc, 1, 1, 40, 20, 0, 0);
  std::unique_ptr<CButtonImage> face(Face(0, 0));
  face->Draw(reference.dc, 1, 1, 40, 20, 0, 0);
  EXPECT_TRUE(SameBitmaps(faceOnly.bitmap, reference.bitmap));
}

TEST(TextImage, PassesGridAndPropertiesToTheBackground) {
  CTextImage image;
  CBitmapImage* pictures = new CBitmapImage;
  pictures->SetBitmap(Picture(), 2, 1, true);
  ASSERT_EQ(image.Init("x", nullptr, pictures), nullptr);
  EXPECT_EQ(image.GetWidth(), 32);
  EXPECT_EQ(image.GetHeight(), 32);
  EXPECT_EQ(image.SetCell(1, 0), nullptr);
  // The raw pointer refers to the background now held by the image, so it can show that SetCell
  // reached it. It is valid only while the image keeps that background.
  EXPECT_EQ(pictures->GetColumn(), 1);
  EXPECT_EQ(image.SetRow(0), nullptr);
  EXPECT_EQ(image.GetRow(), 0);
  EXPECT_EQ(image.SetGrid(4, 2), nullptr);
  EXPECT_EQ(image.GetColumns(), 4);
  EXPECT_EQ(image.GetRows(), 2);
  EXPECT_EQ(image.GetWidth(), 16);
  EXPECT_EQ(image.SetProperty(IMAGE_KEY, 7), nullptr);
  EXPECT_EQ(image.GetProperty(IMAGE_KEY), 7);
  EXPECT_TRUE(image.IsTransparent());
  EXPECT_EQ(image.SetSize(1, 1), NOTIMPLEMENTED);

  CTextImage faced;
  ASSERT_EQ(faced.Init("x", nullptr, Face(0, 0)), nullptr);
  // The result depends on the background: a button face can be resized, while the bitmap image
  // above refuses.
  EXPECT_EQ(faced.SetSize(12, 9), nullptr);
  EXPECT_EQ(faced.GetWidth(), 12);
  EXPECT_EQ(faced.GetHeight(), 9);
  EXPECT_EQ(faced.SetColumn(1), nullptr);
  EXPECT_EQ(faced.GetColumn(), 1);
}

TEST(TextImage, AlignsTheTextInTheBackground) {
  GlyphCacheScope cache;
  std::unique_ptr<CAbcFont> font(SampleFont());
  AbcFontMetrics metrics;
  font->GetMetrics(metrics);
  const s32 textWidth = GetTextWidthUtf8(font.get(), kText, -1);
  // The text height is taken as the sum of these two metrics; the vertical cases are computed from
  // it.
  const s32 textHeight = s32(metrics.metric[0] + metrics.metric[4]);
  ASSERT_GT(textWidth, 0);
  struct Case {
    s32 horizontal, vertical, dx, dy;
  };
  // The free space is the 40 x 20 face minus the text size. Mode 0 uses none of it, 1 half and 2
  // the whole; horizontal mode 5 gives the same result as 2. A text 24 wide would be centred at
  // (40 - 24) / 2 = 8.
  const Case cases[] = {
      {1, 1, (40 - textWidth) / 2, (20 - textHeight) / 2},
      {2, 1, 40 - textWidth, (20 - textHeight) / 2},
      {5, 2, 40 - textWidth, 20 - textHeight},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horizontal << "," << c.vertical);
    CTextImage image;
    ASSERT_EQ(image.Init(kText, SampleFont(), Face(0, 0)), nullptr);
    image.AlignText(c.horizontal, c.vertical);
    Surface drawn, expected;
    image.Draw(drawn.dc, 10, 10, 40, 20, 0, 0);
    std::unique_ptr<CButtonImage> face(Face(0, 0));
    face->Draw(expected.dc, 10, 10, 40, 20, 0, 0);
    // No colour was set for cell 0, so the reference text uses pixel 0, opaque black.
    DrawTextUtf8(expected.dc, font.get(), 10 + c.dx, 10 + c.dy, kText, -1, 0);
    EXPECT_TRUE(SameBitmaps(drawn.bitmap, expected.bitmap));
  }
}

// Styles go to the current cell; a cell beyond the ten has none and draws no text.
TEST(TextImage, CellStylesFontsAndCachedPixels) {
  GlyphCacheScope cache;
  const Color red{0, 0, 255, 255}, blue{255, 0, 0, 255};
  CTextImage image;
  ASSERT_EQ(image.Init(kText, SampleFont(), Face(1, 0)), nullptr);
  // Face(1, 0) makes cell 1 current, so the style goes there. The third Color member is red, which
  // becomes pixel 0xFF0000.
  ASSERT_EQ(image.SetCellStyle({3, 2}, red), nullptr);
  Surface first;
  image.Draw(first.dc, 0, 0, 40, 20, 0, 0);
  const int redPixels = CountPixels(first.bitmap, 0xFF0000);
  EXPECT_GT(redPixels, 0);

  // New colours through SetText keep the converted pixel until the cell is styled again.
  const Color blues[2] = {blue, blue};
  // Two colours cover cells 0 and 1, so the current cell is included, yet the next draw still
  // shows red.
  ASSERT_EQ(image.SetText(nullptr, nullptr, 2, nullptr, blues), nullptr);
  Surface cached;
  image.Draw(cached.dc, 0, 0, 40, 20, 0, 0);
  EXPECT_TRUE(SameBitmaps(cached.bitmap, first.bitmap));
  // Styling the cell again forces a new conversion. The offset is unchanged, so the blue text has
  // as many pixels as the red one had.
  ASSERT_EQ(image.SetCellStyle({3, 2}, blue), nullptr);
  Surface restyled;
  image.Draw(restyled.dc, 0, 0, 40, 20, 0, 0);
  EXPECT_EQ(CountPixels(restyled.bitmap, 0x0000FF), redPixels);

  // A new font replaces (and frees) the owned one; a new text replaces the copy; only ten
  // cells take styles from longer lists.
  CTextImage::Offset many[12];
  Color colors[12];
  ASSERT_EQ(image.SetText("A", SampleFont(), 12, many, colors), nullptr);
  EXPECT_STREQ(image.GetText(), "A");

  // Cell (1, 2) of a 2 x 2 grid is cell 5: styled and drawn; (3, 4) is cell 11: neither.
  CTextImage outside;
  CButtonImage* face = Face(1, 2);
  ASSERT_EQ(outside.Init(kText, SampleFont(), face), nullptr);
  EXPECT_EQ(outside.SetCellStyle({0, 0}, red), nullptr);
  // The image asks its background for the current cell at the time of the call, so moving the face
  // directly changes where the next style goes.
  face->SetCell(3, 4);
  EXPECT_EQ(outside.SetCellStyle({0, 0}, red), INDEXOUTOFRANGE);
  Surface beyond, faceOnly;
  outside.Draw(beyond.dc, 0, 0, 40, 20, 0, 0);
  std::unique_ptr<CButtonImage> reference(Face(3, 4));
  reference->Draw(faceOnly.dc, 0, 0, 40, 20, 0, 0);
  EXPECT_TRUE(SameBitmaps(beyond.bitmap, faceOnly.bitmap));

  // A font the image does not own stays with its owner.
  std::unique_ptr<CAbcFont> shared(SampleFont());
  {
    CTextImage borrowing;
    // Ownership is turned off before the font is handed over. SetText then receives the same font
    // again, which would be freed while still in use if the image owned it.
    borrowing.SetOwnsFont(false);
    ASSERT_EQ(borrowing.Init(kText, shared.get(), nullptr), nullptr);
    ASSERT_EQ(borrowing.SetText(nullptr, shared.get(), 0, nullptr, nullptr), nullptr);
  }
  // Using the font after the image is gone shows that it was not freed.
  EXPECT_EQ(shared->HasChar('B'), 1);

  // Init releases what the image held before.
  ASSERT_EQ(image.Init("B", SampleFont(), Face(0, 0)), nullptr);
  EXPECT_STREQ(image.GetText(), "B");
}

}  // namespace

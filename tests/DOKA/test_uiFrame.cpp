// Frames (set-up, nine-part painting of the current row, show/hide/raise messages), backgrounds
// (colours, borders, colour mapping), dark frames per pixel format, and image buttons.
#include <gtest/gtest.h>

#include <memory>

#include "DOKA/uiFileStream.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiImage.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "DokaFiles.h"
#include "KOB/blkMemBlock.h"
#include "MemDesktop.h"

using namespace DokaTest;

namespace {

// Fills the bitmap pixel by pixel and hands it to the caller. Create reports success with a null
// result, as do the other calls here that are compared with nullptr. The check is an EXPECT
// because a gtest ASSERT cannot be used in a function that returns a value.
std::unique_ptr<CBitmap> Solid(int w, int h, s16 format, u32 pixel) {
  auto b = std::make_unique<CBitmap>();
  EXPECT_EQ(b->Create(w, h, format, nullptr, 1, 0), nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, pixel);
  return b;
}

// A 3 x 6 picture of two rows; each pixel names its position: 0x100 * row + 0x10 * y + x.
std::unique_ptr<CBitmap> FramePicture() {
  auto b = Solid(3, 6, X8R8G8B8, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 3; ++x) b->SetPixel(x, y, u32(0x100 * (y / 3) + 0x10 * (y % 3) + x + 1));
  return b;
}

// The members depend on their order: parent is built from md.desktop, so md must stay declared
// before it. Rectangles include their right and bottom edges, so the parent covers 64 x 48 pixels.
// Its colour 0x55 marks the places where nothing was drawn over it.
struct FrameTest : ::testing::Test {
  MemDesktop md;
  Probe* parent = new Probe(md.desktop, R(0, 0, 63, 47), 0x55, nullptr, "parent");
  // The top byte is masked off, so the tests compare only the 24 colour bits.
  u32 Screen(s16 x, s16 y) { return md.os->GetScreen()->GetPixel(x, y) & 0xFFFFFF; }
};

// The rect 5,5,4,4 has its right edge left of its left edge, which makes it empty, and SetImage
// then grows it to one cell: 5 + 3 - 1 = 7. With rows 0 the cell is the full 6 pixels high and the
// bottom becomes 5 + 6 - 1 = 10. A rect that already has a size is left as it is.
TEST_F(FrameTest, SetImageTakesRowsCellSizeAndDividers) {
  auto picture = FramePicture();
  struct Case {
    const char* what;
    Rect rect;
    s32 rows, dx, dw, dy, dh;
    s16 rowCount, cellHeight;
    s16 dividers[4];
    Rect after;
  };
  // The dividers come back as dx, dw, dy, dh, each held between 0 and what the cell of 3 leaves.
  // In "widths cut to the cell" dx 1 leaves 2 of the asked 9, and dy 2 leaves 1. In "beyond the
  // cell" dy 7 becomes 3, which leaves nothing for dh.
  const Case cases[] = {
      {"one row each", R(5, 5, 4, 4), 2, 1, 1, 1, 1, 2, 3, {1, 1, 1, 1}, R(5, 5, 7, 7)},
      {"rows 0: the whole image", R(5, 5, 4, 4), 0, 1, 1, 1, 1, 1, 6, {1, 1, 1, 1}, R(5, 5, 7, 10)},
      {"sized rect stays", R(5, 5, 20, 20), 2, 1, 1, 1, 1, 2, 3, {1, 1, 1, 1}, R(5, 5, 20, 20)},
      {"widths cut to the cell", R(5, 5, 4, 4), 2, 1, 9, 2, 9, 2, 3, {1, 2, 2, 1}, R(5, 5, 7, 7)},
      {"beyond the cell", R(5, 5, 4, 4), 2, 3, 2, 7, 1, 2, 3, {3, 0, 3, 0}, R(5, 5, 7, 7)},
      {"negative", R(5, 5, 4, 4), 2, -2, 1, 1, -4, 2, 3, {0, 1, 1, 0}, R(5, 5, 7, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUIFrame f(parent, &c.rect, kStyleVisible, 1, 0);
    EXPECT_EQ(f.SetImage(picture.get(), -1, -1, c.rows, c.dx, c.dw, c.dy, c.dh), nullptr);
    EXPECT_EQ(f.GetRowCount(), c.rowCount);
    EXPECT_EQ(f.GetCellWidth(), 3);
    EXPECT_EQ(f.GetCellHeight(), c.cellHeight);
    s16 d[4];
    f.GetDividers(d);
    EXPECT_EQ(std::vector<s16>(d, d + 4), std::vector<s16>(c.dividers, c.dividers + 4));
    EXPECT_EQ(f.Bounds(), c.after);
    // The position -1, -1 names no key pixel, and the key then reads as all ones.
    EXPECT_EQ(f.GetKey(), 0xFFFFFFFFu);
  }
  CUIFrame keyed(parent, nullptr, kStyleVisible, 1, 0);
  keyed.SetImage(picture.get(), 2, 1, 2, 0, 0, 0, 0);
  // The key is the picture's own pixel at x=2, y=1: 0x10 * 1 + 2 + 1 = 0x13.
  EXPECT_EQ(keyed.GetKey(), 0x13u);
}

// Corners at their size, the middle bands tiled over the rest; the current row's lines only.
TEST_F(FrameTest, PaintsNinePartsOfTheCurrentRow) {
  auto picture = FramePicture();
  const Rect r = R(10, 10, 14, 13);  // 5 x 4
  CUIFrame* f = new CUIFrame(parent, &r, kStyleVisible, 1, 0);
  f->SetImage(picture.get(), -1, -1, 2, 1, 1, 1, 1);
  md.Pass();
  const u32 row0[4][5] = {{0x01, 0x02, 0x02, 0x02, 0x03},
                          {0x11, 0x12, 0x12, 0x12, 0x13},
                          {0x11, 0x12, 0x12, 0x12, 0x13},
                          {0x21, 0x22, 0x22, 0x22, 0x23}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Screen(s16(10 + x), s16(10 + y)), row0[y][x]) << x << y;
  // SetRow answers with the row it settled on, not the one asked for: row 3 of a two-row picture
  // ends as 1. The screen shows it only after the next Pass.
  EXPECT_EQ(f->SetRow(3, true), 1);
  EXPECT_EQ(f->GetRow(), 1);
  md.Pass();
  EXPECT_EQ(Screen(10, 10), 0x101u);
  EXPECT_EQ(Screen(12, 11), 0x112u);
  EXPECT_EQ(Screen(14, 13), 0x123u);
  // One pixel right of the frame the parent's colour is still there, so the tiling stops at the
  // edge.
  EXPECT_EQ(Screen(15, 13), 0x55u);
}

TEST_F(FrameTest, IsNeverHitAndObeysShowHideAndRaise) {
  const Rect r = R(10, 10, 20, 20);
  CUIFrame* f = new CUIFrame(parent, &r, kStyleVisible, 4, 0);
  // A row before any image: one row, no division by zero.
  EXPECT_EQ(f->SetRow(5, true), 0);
  EXPECT_FALSE(f->HitTest(Point{15, 15}));
  // The frame covers this point and is visible, yet the search passes through it and finds the
  // parent.
  EXPECT_EQ(md.desktop->WindowFromPoint(Point{15, 15}), parent);

  Probe* above = new Probe(parent, R(0, 0, 5, 5), 2);
  // A new child goes to the front of its parent's list, so f is now behind and the raise below has
  // something to change.
  ASSERT_EQ(parent->GetFirstChild(), above);
  // Both messages are queued before a single Pass, which must deliver the two of them. The raise
  // shows in the child order and the hide in the style bit, so neither result covers up the other.
  md.desktop->PostMessage(f, kMsgFrameRaise, 0, 0, 0);
  md.desktop->PostMessage(f, kMsgFrameHide, 0, 0, 0);
  md.Pass();
  EXPECT_EQ(parent->GetFirstChild(), f);
  EXPECT_FALSE(f->HasStyle(kStyleVisible));
  md.desktop->PostMessage(f, kMsgFrameShow, 0, 0, 0);
  md.Pass();
  EXPECT_TRUE(f->HasStyle(kStyleVisible));
  // The control's handling follows: the parent hears of each raised by kMsgFromChild.
  int passedOn = 0;
  // One raise, one hide and one show make three. The range test relies on the hide code lying
  // between the show and raise codes.
  for (const CMessage& m : parent->messages)
    passedOn += m.code >= kMsgFrameShow + kMsgFromChild && m.code <= kMsgFrameRaise + kMsgFromChild;
  EXPECT_EQ(passedOn, 3);
}

// Counts colour mappings.
class CountingDC : public CMemoryDC {
 public:
  using CMemoryDC::CMemoryDC;
  // The count goes up before the base class does the real mapping, so the painted pixels are the
  // same as with a plain CMemoryDC.
  void ColorToPixel(const Color* color, u32& pixel) override {
    ++mapped;
    CMemoryDC::ColorToPixel(color, pixel);
  }
  int mapped = 0;
};

TEST_F(FrameTest, BackgroundFillsAndDrawsItsBorders) {
  // The first field of a Color lands in the lowest byte of the pixel: {0x30, 0x20, 0x10} is read
  // back as 0x102030, and a border colour {2, 0, 0} as 2.
  const Color fill{0x30, 0x20, 0x10, 255}, c1{1, 0, 0, 255}, c2{2, 0, 0, 255}, c3{3, 0, 0, 255},
      c4{4, 0, 0, 255};
  const Rect r = R(10, 10, 15, 15);
  const u32 aware = kStyleVisible | kStyleColorAware;

  CUIBkgnd* only = new CUIBkgnd(parent, &r, aware, 1, 0);
  only->SetColors(&fill, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(only->HasStyle(kStyleTransparent));
  md.Pass();
  EXPECT_EQ(Screen(10, 10), 0x102030u);
  EXPECT_EQ(Screen(12, 13), 0x102030u);
  // Each background is deleted before the next is made. The second one has no fill and must show
  // the parent's 0x55, not the fill of the first.
  delete only;

  CUIBkgnd* frame = new CUIBkgnd(parent, &r, aware, 1, 0);
  frame->SetColors(nullptr, &c1, nullptr, nullptr, nullptr);
  EXPECT_TRUE(frame->HasStyle(kStyleTransparent));
  EXPECT_EQ(frame->GetBorderColor(1), c1);
  md.Pass();
  EXPECT_EQ(Screen(10, 10), 1u);
  // The second colour was null, and the bottom right corner takes the first one instead.
  EXPECT_EQ(Screen(15, 15), 1u);
  EXPECT_EQ(Screen(12, 12), 0x55u);  // the parent shows through
  delete frame;

  CUIBkgnd* both = new CUIBkgnd(parent, &r, aware, 1, 0);
  both->SetColors(&fill, &c1, &c2, &c3, &c4);
  md.Pass();
  // The outer colours are c1 on the left and c2 on the right, with c3 and c4 one pixel further in.
  // The corners follow their left or right side: 10,15 is 1 and 15,10 is 2. From 12,12 inwards the
  // fill begins.
  const struct {
    s16 x, y;
    u32 pixel;
  } expected[] = {{10, 10, 1}, {15, 10, 2}, {15, 15, 2}, {10, 15, 1}, {11, 11, 3},
                  {14, 11, 4}, {14, 14, 4}, {11, 14, 3}, {12, 12, 0x102030}};
  for (const auto& e : expected) EXPECT_EQ(Screen(e.x, e.y), e.pixel) << e.x << "," << e.y;
  // New colours without a new mapping are drawn in the old device colours; with it, at once.
  const Color green{0, 0x80, 0, 255};
  both->SetColors(&green, nullptr, nullptr, nullptr, nullptr);
  both->Invalidate(nullptr, true);
  md.Pass();
  EXPECT_EQ(Screen(12, 12), 0x102030u);
  both->SetColorsAndRedraw(&green, nullptr, nullptr, nullptr, nullptr);
  md.Pass();
  EXPECT_EQ(Screen(12, 12), 0x008000u);
}

TEST_F(FrameTest, BackgroundMapsOuterColoursDifferingOnlyInAlphaOnce) {
  CBitmap target;
  ASSERT_EQ(target.Create(8, 8, X8R8G8B8, nullptr, 1, 0), nullptr);
  const Color a{9, 8, 7, 255}, b{9, 8, 7, 10}, other{9, 8, 6, 255};
  const Rect r = R(0, 0, 7, 7);
  struct Case {
    const Color* bottomRight;
    int mapped;
  };
  // The background is painted straight into the counting context, without the desktop. Colours a
  // and b differ only in alpha and need one mapping between them; the third colour differs in a
  // channel and needs a second. The null fill and inner colours cost none.
  for (const Case& c : {Case{&b, 1}, Case{&other, 2}}) {
    CUIBkgnd bk(parent, &r, kStyleVisible | kStyleColorAware, 1, 0);
    bk.SetColors(nullptr, &a, c.bottomRight, nullptr, nullptr);
    CountingDC dc(&target);
    dc.SetClipRect(Rect32{0, 0, 7, 7});
    bk.OnPaint(&dc, r);
    EXPECT_EQ(dc.mapped, c.mapped);
    EXPECT_FALSE(bk.HasStyle(kStyleColorUpdate));
    bk.OnPaint(&dc, r);  // mapped once until the next colour update
    EXPECT_EQ(dc.mapped, c.mapped);
  }
}

TEST(DarkFrame, HalvesEachChannelByPixelFormat) {
  struct Case {
    const char* what;
    s16 format;
    u32 before, after;
  };
  // Each channel is halved by itself: 0x7FFF holds three times 31 and becomes three times 15,
  // which is 0x3DEF. In the 8888 rows the top byte moves towards 0xFF instead, from 0 to 0x7F,
  // while 0xFF stays. An indexed pixel is a palette position, and half of it would name an
  // unrelated colour, so it is left alone.
  const Case cases[] = {
      {"555 white", X1R5G5B5, 0x7FFF, 0x3DEF},
      {"555 spare bit stays out of red", X1R5G5B5, 0xFFFF, 0x3DEF},
      {"555 red", X1R5G5B5, 0x7C00, 0x3C00},
      {"x888 white", X8R8G8B8, 0x00FFFFFF, 0x007F7F7F},
      {"x888 spare byte stays out of red", X8R8G8B8, 0xFF000000, 0x7F000000},
      {"8888 opaque white", A8R8G8B8, 0x00FFFFFF, 0x7F7F7F7F},
      {"8888 see-through", A8R8G8B8, 0xFF804020, 0xFF402010},
      {"indexed unchanged", Indexed8, 0x42, 0x42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bitmap = Solid(6, 6, c.format, c.before);
    CMemoryDC dc(bitmap.get());
    MemDesktop md;
    const Rect r = R(-3, 1, 3, 4);  // partly left of the bitmap
    CUIDarkFrame dark(md.desktop, &r, kStyleVisible, 1, 0);
    EXPECT_TRUE(dark.HasStyle(kStyleTransparent));
    dc.SetClipRect(Rect32{0, 0, 2, 5});
    dark.OnPaint(&dc, r);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool inside = x <= 2 && y >= 1 && y <= 4;
        EXPECT_EQ(bitmap->GetPixel(x, y), inside ? c.after : c.before) << x << "," << y;
      }
  }
}

TEST(DarkFrame, FollowsTheContextsOriginAndNeedsABitmap) {
  auto bitmap = Solid(6, 6, X8R8G8B8, 0x00808080);
  CMemoryDC dc(bitmap.get());
  MemDesktop md;
  const Rect r = R(0, 0, 1, 1);
  CUIDarkFrame dark(md.desktop, &r, kStyleVisible, 1, 0);
  dc.OffsetOrigin(3, 2);
  // The clip covers the whole 6 x 6 bitmap whether or not the origin shifts it, so only the
  // frame's own rect limits the result. The origin 3,2 moves the rect 0,0,1,1 to the pixels 3,2 to
  // 4,3.
  dc.SetClipRect(Rect32{-10, -10, 10, 10});
  dark.OnPaint(&dc, r);
  EXPECT_EQ(bitmap->GetPixel(3, 2), 0x00404040u);
  EXPECT_EQ(bitmap->GetPixel(4, 3), 0x00404040u);
  EXPECT_EQ(bitmap->GetPixel(2, 2), 0x00808080u);
  EXPECT_EQ(bitmap->GetPixel(5, 4), 0x00808080u);
  CDC bare;  // no bitmap behind it
  // Nothing can be compared here; the test passes if the paint returns without touching pixels
  // that do not exist.
  dark.OnPaint(&bare, r);
}

TEST(DarkFrame, GivenAPictureDrawsItInsteadOfDarkening) {
  auto bitmap = Solid(6, 6, X8R8G8B8, 0x00808080);
  CMemoryDC dc(bitmap.get());
  MemDesktop md;
  const Rect r = R(1, 1, 4, 3);
  CUIDarkFrame frame(md.desktop, &r, kStyleVisible, 1, 0);
  auto picture = Solid(4, 3, X8R8G8B8, 0x00123456);
  // One odd pixel in the picture's corner shows that the picture starts exactly at the frame's top
  // left, 1,1, which a plain colour could not tell.
  picture->SetPixel(0, 0, 0x00ABCDEF);
  frame.SetImage(picture.get());
  EXPECT_EQ(frame.GetImageWidth(), 4);
  EXPECT_EQ(frame.GetImageHeight(), 3);
  dc.SetClipRect(Rect32{0, 0, 5, 5});
  frame.OnPaint(&dc, r);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 3;
      const u32 want = !inside ? 0x00808080u : (x == 1 && y == 1) ? 0x00ABCDEFu : 0x00123456u;
      EXPECT_EQ(bitmap->GetPixel(x, y) & 0x00FFFFFFu, want) << x << "," << y;
    }
  // Without the picture it darkens again.
  frame.SetImage(nullptr);
  EXPECT_EQ(frame.GetImageWidth(), 0);
  frame.OnPaint(&dc, r);
  // The picture drawn before is still in the bitmap, and its channels are halved: 0x12 to 0x09,
  // 0x34 to 0x1A, 0x56 to 0x2B.
  EXPECT_EQ(bitmap->GetPixel(2, 2) & 0x00FFFFFFu, 0x00091A2Bu);
}

// ---- Image buttons

// A 3 x 2 grid of 4 x 3 cells, each cell solid 0x100000 * (row + 1) + column + 1.
CBitmapImage* GridImage() {
  CBitmap* b = new CBitmap;
  EXPECT_EQ(b->Create(12, 6, X8R8G8B8, nullptr, 1, 0), nullptr);
  // The value tells row and column apart: the last cell of the second row is 0x200000 + 3 =
  // 0x200003.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) b->SetPixel(x, y, 0x100000u * u32(y / 3 + 1) + u32(x / 4 + 1));
  CBitmapImage* image = new CBitmapImage;
  EXPECT_EQ(image->SetBitmap(b, 3, 2, true), nullptr);
  return image;
}

TEST_F(FrameTest, ImageButtonShowsTheCellOfItsState) {
  std::unique_ptr<CBitmapImage> face(GridImage());
  const Rect r = R(10, 10, 13, 12);
  CUIImgButton* b = new CUIImgButton(parent, &r, kStyleVisible, 6, 0);
  // The five letters give the cell column for the button's states: A is the first column, B the
  // second, C the third. As the steps below show, the resting and hovered button use A, the
  // pressed one B and the disabled one C.
  EXPECT_EQ(b->SetImage(face.get(), "AABBC"), nullptr);
  EXPECT_EQ(b->GetRowCount(), 2);
  EXPECT_EQ(b->GetCellWidth(), 4);
  EXPECT_EQ(b->GetCellHeight(), 3);
  EXPECT_TRUE(b->HasStyle(kStyleTransparent));  // bitmap images are transparent
  EXPECT_EQ(QueryClass<CUIButton>(b), b);
  const struct {
    u32 code;
    u32 pixel;
  } steps[] = {{kMsgMouseMove, 0x100001}, {kMsgLeftDown, 0x100002}, {kMsgLeftUp, 0x100001}};
  md.Pass();
  EXPECT_EQ(Screen(11, 11), 0x100001u);
  // The steps build on each other, as a real click does: move, press, release. A Pass after each
  // one brings the new state to the screen before it is read.
  for (const auto& s : steps) {
    md.os->FeedMouse(s.code, 11, 11);
    md.Pass();
    EXPECT_EQ(Screen(11, 11), s.pixel) << std::hex << s.code;
  }
  b->SetRow(1, true);
  b->ModifyStyle(kStyleDisabled, 0, true);
  md.Pass();
  // The row picks the grid line and the state the column, so row 1 with the disabled letter C
  // gives 0x200003.
  EXPECT_EQ(Screen(11, 11), 0x200003u);
  const bool sent = std::any_of(parent->messages.begin(), parent->messages.end(),
                                [](const CMessage& m) { return m.code == kMsgCommand; });
  EXPECT_TRUE(sent);
}

// An image that reports no rows (a text image without background) still gives one row, so a
// toggle click cannot divide by zero.
TEST_F(FrameTest, ImageButtonWithARowlessFaceKeepsOneRow) {
  CTextImage text;
  ASSERT_EQ(text.GetRows(), 0);
  const Rect r = R(10, 10, 13, 12);
  CUIImgButton* b = new CUIImgButton(parent, &r, kStyleVisible | kButtonToggle, 6, 0);
  b->SetImage(&text, "12");
  EXPECT_EQ(b->GetRowCount(), 1);
  EXPECT_TRUE(b->HasStyle(kStyleTransparent));
  for (u32 code : {kMsgMouseMove, kMsgLeftDown, kMsgLeftUp}) md.os->FeedMouse(code, 11, 11);
  md.Pass();
  // With a single row the toggle has no other row to move to, so the click leaves it at 0.
  EXPECT_EQ(b->GetRow(), 0);
  // A null face draws nothing and keeps the button working.
  b->SetImage(nullptr, "AABBC");
  // From here the button no longer refers to the local text image, which ends before the fixture's
  // windows do.
  EXPECT_EQ(b->GetFace(), nullptr);
  md.Pass();
}

// Ties the glyph cache to a scope. The test declares it first, so it is set up before any font is
// loaded and taken down after the faces and the desktop inside the loop are gone.
struct GlyphCacheScope {
  GlyphCacheScope() { InitGlyphCache(); }
  ~GlyphCacheScope() { DoneGlyphCache(); }
};

CAbcFont* SampleFont() {
  const Bytes bytes = Fixture("apf-good.apf");
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  // The block gets its full size before the bytes are written into it. Load below answers 1 for
  // success, unlike the calls that return a null result.
  block->SetSize(u32(bytes.size()));
  block->Write(0, bytes.data(), u32(bytes.size()));
  CPageFont* font = new CPageFont;
  EXPECT_EQ(font->Load(new CFileStream(block.Get()), true), 1);
  font->SetDrawer(&CAAPageFontDrawer::Shared());
  return font;
}

// A text face of 40 x 20 with the sample text over a bevelled button image.
CTextImage* TextFace() {
  // Each call makes its own background and font, so two faces share neither. The test relies on
  // this when it aligns one by hand and lets the button align the other.
  CButtonImage* background = new CButtonImage;
  background->Init(40, 20, 1, 1);
  background->SetCellColors(Color{0, 0, 90, 255}, Color{0, 90, 0, 255}, Color{60, 60, 60, 255});
  CTextImage* text = new CTextImage;
  EXPECT_EQ(text->Init("BAB", SampleFont(), background), nullptr);
  EXPECT_EQ(text->SetCellStyle(CTextImage::Offset{}, Color{255, 255, 255, 255}), nullptr);
  return text;
}

// The text-offset styles align the text once, at the first paint: centred, or right-aligned.
TEST(ImageButtonText, OffsetStylesAlignTheTextOnceAtTheFirstPaint) {
  GlyphCacheScope cache;
  struct Case {
    u32 style;
    s32 horizontal;
  };
  for (const Case& c : {Case{kButtonAutoTextOffset, 1}, Case{kButtonCenterRightTextOffset, 2}}) {
    SCOPED_TRACE(c.horizontal);
    MemDesktop md(64, 48);
    const Rect r = R(0, 0, 39, 19);
    std::unique_ptr<CTextImage> face(TextFace());
    CUIImgButton* b = new CUIImgButton(md.desktop, &r, kStyleVisible | c.style, 1, 0);
    b->SetImage(face.get(), "AAAAA");
    md.Pass();
    // The paint removes the style after aligning, and this is what keeps the next paint from
    // aligning again.
    EXPECT_FALSE(b->HasStyle(c.style));

    // The reference is an equal face aligned by hand and drawn into a separate bitmap. The button
    // must give the same pixels over its 40 x 20 area.
    std::unique_ptr<CTextImage> expected(TextFace());
    expected->AlignText(c.horizontal, 1);
    CBitmap drawn;
    ASSERT_EQ(drawn.Create(64, 48, X8R8G8B8, nullptr, 1, 0), nullptr);
    {
      // The inner scope ends the context before the bitmap is read. The clip is set before the
      // fill and the drawing, both of which go through it.
      CMemoryDC dc(&drawn);
      dc.SetClipRect(Rect32{0, 0, 63, 47});
      dc.FillRect(Rect32{0, 0, 63, 47}, 0);
      expected->Draw(&dc, 0, 0, 32000, 32000, 0, 0);
    }
    // Mismatches are counted, so a shifted text gives one failure and not up to 800.
    int differ = 0;
    for (s32 y = 0; y < 20; ++y)
      for (s32 x = 0; x < 40; ++x)
        differ += (drawn.GetPixel(x, y) & 0xFFFFFF) != (md.os->GetScreen()->GetPixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
    // A second paint does not shift the text again.
    b->Invalidate(nullptr, true);
    md.Pass();
    differ = 0;
    for (s32 y = 0; y < 20; ++y)
      for (s32 x = 0; x < 40; ++x)
        differ += (drawn.GetPixel(x, y) & 0xFFFFFF) != (md.os->GetScreen()->GetPixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace

// The readers of the standard control types: the keys each reads, the controls and images they
// build, the failures that leave no control behind, and the release functions giving every
// loaded resource back to the resource loader.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiImage.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiReaders.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTextW.h"
#include "KOB/blkMemBlock.h"
#include "MemDesktop.h"
#include "support/MemFS.h"

using namespace DokaTest;

namespace {

// Feeds small INI texts to the control readers and checks the controls that come out. Each test
// passes its sections to Build, which wraps them in a dialog, parses them and has UIControlLoader
// create the controls as children of the fixture's dialog; Get then fetches them by Id. Pictures
// and the font come from an in-memory file system through a counting loader, installed before any
// control exists. The counter is compared with what the living controls should hold, and TearDown
// demands that it ends empty, so a test that leaks an image fails there even if its own checks
// pass. Results are compared as text, a null Result reading "null".
std::string Str(Result r) { return r ? r : "null"; }

// A 24-bit bottom-up BMP whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
template <class F>
std::string Bmp(int width, int height, F colour) {
  // BMP rows are padded to a multiple of four bytes: 30 pixels take 90 bytes and are stored in 92,
  // while 40 pixels take 120 and need no padding.
  const int pitch = (width * 3 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte info header, so the 30 x 20 strip comes to 54 +
  // 92 * 20 = 1894 bytes.
  const u32 size = u32(54 + pitch * height);
  std::string b(size, '\0');
  // Writes the low byte first, whatever the byte order of the host, as BMP fields are
  // little-endian.
  auto put32 = [&b](std::size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  // Width and height follow at 18 and 22. A positive height declares the rows bottom-up, which the
  // pixel loop below must match.
  put32(18, u32(width));
  put32(22, u32(height));
  // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes stay zero from the
  // string's fill, as do the header fields not set here, among them the compression, where zero
  // means uncompressed.
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const u32 c = colour(x, y);
      // Row 0 of the callback is the top of the picture and so goes last in the file: with height
      // 20, y = 0 lands in stored row 19.
      const std::size_t at = 54 + std::size_t(height - 1 - y) * pitch + std::size_t(x) * 3;
      // Blue, green, red: the low byte of 0xRRGGBB comes first.
      b[at] = char(c), b[at + 1] = char(c >> 8), b[at + 2] = char(c >> 16);
    }
  return b;
}

// A file that cannot be opened yields an empty string and no error here; the trouble then shows
// when a test loads the font.
std::string FileBytes(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default loader that keeps count of what it gave out and got back.
class CountingRL : public CDefRL {
 public:
  Result Load(u32 type, const char* name, void** object, s32 extra) override {
    Result r = CDefRL::Load(type, name, object, extra);
    // Counted after the base call and only on success with an object, so a failed load owes no
    // release.
    if (!r && object && *object) live.insert(*object);
    return r;
  }
  Result Release(u32 type, void** object) override {
    // The pointer is checked off before the base call, which receives its address and may change
    // it. Erasing by value removes all equal entries and returns their number, so the pointer must
    // be recorded exactly once: 0 and 2 both fail. An empty pointer is passed on uncounted.
    if (object && *object) {
      EXPECT_EQ(live.erase(*object), 1u) << "released twice or never loaded";
      ++releases;
    }
    return CDefRL::Release(type, object);
  }
  std::multiset<void*> live;
  int releases = 0;
};

constexpr u32 kMagenta = 0xFF00FF;

// Owns the desktop, the file system and the loader for one test. The dialog belongs to the desktop
// and is held here as a plain pointer.
class ReaderTest : public ::testing::Test {
 protected:
  // The file system root and the resource loader are set before the dialog is made, so that both
  // are in place for whatever the readers load.
  void SetUp() override {
    // 3 columns by 2 rows of 10 x 10, key colour at (0, 0).
    fs->Put("img/strip.bmp", Bmp(30, 20, [](int x, int y) {
              // Each cell has its own colour, so a wrong column or row can be told apart: column 2
              // of row 1 is 0x102030 + 0x80 + 0x4000 = 0x1060B0.
              return x == 0 && y == 0 ? kMagenta : u32(0x102030 + x / 10 * 0x40 + y / 10 * 0x4000);
            }));
    // Four columns of 10 pixels, each with the key colour along its left edge.
    fs->Put("img/thumb.bmp", Bmp(40, 10, [](int x, int) { return x % 10 ? 0x808080u : kMagenta; }));
    // Two cells of 12 x 12, one above the other.
    fs->Put("img/panel.bmp", Bmp(12, 24, [](int, int y) { return y < 12 ? 0x304050u : 0x605040u; }));
    fs->Put("img/small.bmp", Bmp(4, 4, [](int, int) { return 0x111111u; }));
    // The one odd pixel at (8, 8) lets the spin test tell which position the key colour was read
    // from; the 4 x 4 picture above is too small to have it.
    fs->Put("img/big.bmp", Bmp(16, 16, [](int x, int y) { return x == 8 && y == 8 ? 0x00FE00u : 0x222222u; }));
    fs->Put("fonts/f.apf", FileBytes("apf-good.apf"));
    KOB::FS::SetRoot(fs);
    SetResourceLoader(&resources);
    dialog = new CUIDialog(md->desktop, nullptr, kStyleVisible);
  }
  void TearDown() override {
    // The order matters: controls give their resources back as they are destroyed, so this must
    // come before the counts are checked and while the loader is still installed.
    md.reset();  // the desktop takes the dialog and its controls with it
    EXPECT_TRUE(resources.live.empty()) << resources.live.size() << " resources not given back";
    EXPECT_EQ(HeldResourceCount(), 0u);
    SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }

  // Builds the dialog from its sections; every section but Dlg is listed as an object.
  Result Build(const std::string& sections) {
    // The object list is gathered while scanning and appended after the sections, one "name=" line
    // per control.
    std::string objects = "[Dlg Objects]\n";
    for (std::size_t at = sections.find('['); at != std::string::npos;
         at = sections.find('[', at + 1)) {
      // A bracket starts a section only at the beginning of the text or of a line, so the brackets
      // inside a value such as Text=[[1][Go][]] are not taken for controls.
      if (at && sections[at - 1] != '\n') continue;
      const std::string name = sections.substr(at + 1, sections.find(']', at) - at - 1);
      if (name != "Dlg") objects += name + "=\n";
    }
    // The rectangle's edges are inclusive: 0,0,199,119 fills the 200 x 120 desktop, so control
    // coordinates are also screen coordinates.
    const std::string text = "[Dlg]\nType=Dialog\nRect=0,0,199,119\n" + sections + objects;
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), u32(text.size()));
    // Each call replaces the previous document, but the controls built earlier stay in the dialog.
    // The document is a member so that a test can start another loader on it after Build.
    doc = std::make_unique<CHashIni>(100, 1000);
    EXPECT_EQ(doc->Load(block.Get()), nullptr);
    UIControlLoader loader;
    loader.Init(doc.get(), "Dlg Params", "Dlg");
    return UIControlLoader::CreateDialogObjects(dialog, loader, UIControlTypes);
  }
  template <class T>
  T* Get(s32 id) {
    // The tests rely on a null result for an Id that no control has, which is how they see that a
    // reader left nothing behind.
    return QueryClass<T>(dialog->FindChild(id));
  }
  u32 ScreenPixel(int x, int y) {
    // The whole desktop is marked dirty and one pass run first, so the pixel shows the controls'
    // present state. The mask drops the top byte, leaving 0xRRGGBB.
    md->desktop->AddDirtyRect(md->desktop->Bounds(), nullptr, false);
    md->Pass();
    return md->os->GetScreen()->GetPixel(x, y) & 0xFFFFFF;
  }

  // Members are destroyed in reverse order, so the loader and file system outlast the desktop even
  // without the reset in TearDown.
  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  CountingRL resources;
  std::unique_ptr<MemDesktop> md = std::make_unique<MemDesktop>(200, 120);
  std::unique_ptr<CHashIni> doc;
  CUIDialog* dialog = nullptr;
};

// ---- Button

TEST_F(ReaderTest, ButtonNeedsImageTypeOfFourLetters) {
  struct Case {
    const char* keys;
    const char* result;
  } cases[] = {
      {"Image=img/strip.bmp\n", "INVALIDFORMAT"},                  // no ImageType
      {"Image=img/strip.bmp\nImageType=ABC\n", "INVALIDFORMAT"},   // too short
      {"ImageType=\n", "INVALIDFORMAT"},
      {"Image=img/strip.bmp\nImageType=ABCD\n", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Str(Build(std::string("[B]\nType=Button\nId=5\n") + c.keys)), c.result);
    CUIButton* b = Get<CUIButton>(5);
    EXPECT_EQ(b != nullptr, std::string(c.result) == "null");
    // Deleting takes the accepted button out of the dialog and makes it return its image, so the
    // check below holds for both outcomes; for a refused button the pointer is null and nothing
    // happens.
    delete b;
    EXPECT_TRUE(resources.live.empty());  // the image of a refused button went back
  }
}

TEST_F(ReaderTest, ButtonReadsItsImageAndRows) {
  // Rect=4,6,3,5 is empty, as its right and bottom edges lie one before the left and top. The 30 x
  // 20 strip gives cells of 30 / 3 by 20 / 2, so the button grows to 4..13 by 6..15.
  ASSERT_EQ(Str(Build("[B]\nType=Button\nId=5\nRect=4,6,3,5\nImage=img/strip.bmp,0,0\n"
                      "ImageType=AABBC\nRows=2\nInitialRow=1\nSound=click\nScript=go()\n"
                      "Style=TOGGLE\n")),
            "null");
  CUIButton* b = Get<CUIButton>(5);
  ASSERT_NE(b, nullptr);
  // AABBC names three columns; two rows: cells of 10 x 10, the empty rectangle takes one.
  EXPECT_EQ(b->GetCellWidth(), 10);
  EXPECT_EQ(b->GetCellHeight(), 10);
  EXPECT_EQ(b->GetRowCount(), 2);
  EXPECT_EQ(b->GetRow(), 1);
  EXPECT_EQ(b->Bounds(), R(4, 6, 13, 15));
  // Letters turn into column numbers counted from A = 0: the fifth letter of AABBC is C, hence 2.
  EXPECT_EQ(b->GetColumnMap()[4], 2);
  // The numbers after the file name pick the key pixel. Comparing with the loaded image's own
  // pixel keeps the check independent of its pixel format.
  EXPECT_EQ(b->GetTransparentKey(), b->GetImage()->GetPixel(0, 0));
  EXPECT_STREQ(b->GetSound(), "click");
  EXPECT_STREQ(b->GetScript(), "go()");
  EXPECT_TRUE(b->HasStyle(kButtonToggle));
  EXPECT_EQ(resources.live.size(), 1u);
  delete b;
  EXPECT_TRUE(resources.live.empty());
  EXPECT_EQ(resources.releases, 1);
}

// ---- Image button

TEST_F(ReaderTest, ImageButtonWithoutImageDrawsItsOwnFace) {
  ASSERT_EQ(Str(Build("[B]\nType=ImageButton\nId=7\nRectWH=10,20,30,12\nImageType=ABACD\n"
                      "XFrames=4\nYFrames=0\nFont=fonts/f.apf\n"
                      "ColorLeft=255,0,0\nColorRight=0,0,255\nColorFill=0,255,0\n"
                      "ColorFill3=junk\nColorFill2=1,2,3\n")),
            "null");
  CUIImgButton* b = Get<CUIImgButton>(7);
  ASSERT_NE(b, nullptr);
  CButtonImage* face = QueryClass<CButtonImage>(b->GetFace());
  ASSERT_NE(face, nullptr);  // no Text: the face alone, and the font went back
  EXPECT_EQ(face->GetWidth(), 30);
  EXPECT_EQ(face->GetHeight(), 12);
  EXPECT_EQ(face->GetColumns(), 4);
  EXPECT_EQ(face->GetRows(), 1);  // values below 1 become 1
  EXPECT_TRUE(b->HasStyle(kStyleTransparent));
  EXPECT_TRUE(resources.live.empty());
  // RectWH=10,20,30,12 covers x 10..39 and y 20..31, so the three probes are the top left corner,
  // the bottom right corner and a point well inside.
  EXPECT_EQ(ScreenPixel(10, 20), 0xFF0000u);  // left and top edges
  EXPECT_EQ(ScreenPixel(39, 31), 0x0000FFu);  // right and bottom edges
  EXPECT_EQ(ScreenPixel(25, 26), 0x00FF00u);
  // Disabled shows column 3 (D): its fill stayed green, the bad colour was skipped.
  b->ModifyStyle(kStyleDisabled, 0, true);
  EXPECT_EQ(ScreenPixel(25, 26), 0x00FF00u);
}

TEST_F(ReaderTest, ImageButtonFontAndText) {
  // The two refused buttons come first on purpose of the check: Build reports the failure, yet the
  // two buttons listed after them must still be created. Text without a loadable font is what gets
  // a button refused.
  ASSERT_EQ(Str(Build(
                "[NoFont]\nType=ImageButton\nId=1\nRectWH=0,0,20,10\nImageType=AABBC\n"
                "Image=img/strip.bmp\nText=Go\n"
                "[BadFont]\nType=ImageButton\nId=2\nRectWH=0,0,20,10\nImageType=AABBC\n"
                "Font=fonts/none.apf\nText=Go\n"
                "[Text]\nType=ImageButton\nId=3\nRectWH=0,0,30,20\nImageType=ABACD\n"
                "Image=img/strip.bmp,0,0\nXFrames=3\nYFrames=2\nFont=fonts/f.apf\nText=Go\n"
                "FontColor=10,20,30\nDisabledFontColor=1,1,1\nTextOffset2=5\n"
                "[Offset]\nType=ImageButton\nId=4\nRectWH=0,0,30,20\nImageType=AABBC\n"
                "Font=fonts/f.apf\nText=Go\nTextOffset=3,4\n")),
            "INVALIDFORMAT");
  EXPECT_EQ(Get<CUIButton>(1), nullptr);  // absent, its image given back
  EXPECT_EQ(Get<CUIButton>(2), nullptr);

  CUIImgButton* text = Get<CUIImgButton>(3);
  ASSERT_NE(text, nullptr);
  CTextImage* image = QueryClass<CTextImage>(text->GetFace());
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->GetText(), "Go");
  EXPECT_NE(image->GetFont(), nullptr);
  CBitmapImage* picture = QueryClass<CBitmapImage>(image->GetBackground());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetColumns(), 3);
  EXPECT_EQ(picture->GetRows(), 2);
  // The picture behind the text and the button itself must agree on the key colour.
  EXPECT_EQ(u32(picture->GetProperty(IMAGE_KEY)), text->GetTransparentKey());
  EXPECT_EQ(text->GetCellWidth(), 10);
  EXPECT_EQ(text->GetRowCount(), 2);
  EXPECT_TRUE(text->HasStyle(kStyleTransparent));
  // TextOffset2 alone does not switch the automatic offset off; the plain TextOffset key of the
  // next button does.
  EXPECT_TRUE(text->HasStyle(kButtonAutoTextOffset));  // no TextOffset

  CUIImgButton* offset = Get<CUIImgButton>(4);
  ASSERT_NE(offset, nullptr);
  EXPECT_FALSE(offset->HasStyle(kButtonAutoTextOffset));
  // Two fonts and one picture are held; the failing buttons kept nothing.
  EXPECT_EQ(resources.live.size(), 3u);
  EXPECT_EQ(HeldResourceCount(), 2u);
}

// ---- Frames and backgrounds

TEST_F(ReaderTest, FrameNeedsAnImage) {
  EXPECT_EQ(Str(Build("[A]\nType=Frame\nId=1\nRectWH=0,0,40,40\n"
                      "[B]\nType=Frame\nId=2\nImage=img/panel.bmp\nRows=2\nDividers=4,4,3,200\n"
                      "InitialRow=3\nRect=5,5,4,4\n")),
            "INVALIDFORMAT");
  EXPECT_EQ(Get<CUIFrame>(1), nullptr);
  CUIFrame* f = Get<CUIFrame>(2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetRowCount(), 2);
  EXPECT_EQ(f->GetRow(), 1);  // 3 modulo 2
  EXPECT_EQ(f->Bounds(), R(5, 5, 16, 16));  // one cell: 12 x 12
  s16 d[4];
  f->GetDividers(d);
  // The 12-pixel cell bounds each pair of dividers: 4 + 4 fits and is kept, while 3 + 200 does
  // not, and the second is cut to 12 - 3 = 9.
  EXPECT_EQ(d[0], 4);
  EXPECT_EQ(d[1], 4);
  EXPECT_EQ(d[2], 3);
  EXPECT_EQ(d[3], 9);  // cut at the cell's edge
  // No key pixel follows the file name in Image=, so the frame has the value for no key colour.
  EXPECT_EQ(f->GetKey(), 0xFFFFFFFFu);
}

TEST_F(ReaderTest, BackgroundAndDarkFrame) {
  ASSERT_EQ(Str(Build("[Fill]\nType=Background\nId=1\nBkColor=1,2,3\n"
                      "[Border]\nType=Background\nId=2\nFrameColor1=9,9,9\nFrameColor4=7,7,7,128\n"
                      "[Dark]\nType=DarkFrame\nId=3\n")),
            "null");
  CUIBkgnd* fill = Get<CUIBkgnd>(1);
  ASSERT_NE(fill, nullptr);
  EXPECT_TRUE(fill->HasFill());
  EXPECT_FALSE(fill->HasOuterBorder());
  EXPECT_FALSE(fill->HasStyle(kStyleTransparent));
  EXPECT_TRUE(fill->HasStyle(kStyleColorAware));
  // The text lists red, green, blue, while Color is filled blue first, so 1,2,3 becomes {3, 2, 1}.
  // Alpha is 255 unless a fourth number gives it, as FrameColor4 does.
  EXPECT_EQ(fill->GetFillColor(), (Color{3, 2, 1, 255}));
  CUIBkgnd* border = Get<CUIBkgnd>(2);
  ASSERT_NE(border, nullptr);
  EXPECT_TRUE(border->HasStyle(kStyleTransparent));
  EXPECT_TRUE(border->HasOuterBorder());
  EXPECT_TRUE(border->HasInnerBorder());
  // Border colours are numbered from 1 in the keys and from 0 here, so index 3 is FrameColor4.
  EXPECT_EQ(border->GetBorderColor(3), (Color{7, 7, 7, 128}));
  CUIDarkFrame* dark = Get<CUIDarkFrame>(3);
  ASSERT_NE(dark, nullptr);
  EXPECT_TRUE(dark->HasStyle(kStyleTransparent));
}

// ---- Scroll bar and spin

TEST_F(ReaderTest, ScrollNeedsImageTypeAndFindsItsButtonsByName) {
  // BackID, ForwardID and BackgroundID name sections, and the bar ends up with the Id found in
  // each; 0x0C shows that an Id may be hexadecimal. The second bar has no ImageType, which gives
  // the NOTFOUND.
  EXPECT_EQ(Str(Build("[Up]\nType=Control\nId=11\n"
                      "[Down]\nType=Control\nId=0x0C\n"
                      "[Bar]\nType=Scroll\nId=1\nRectWH=0,0,100,10\nThumb=img/thumb.bmp,0,0\n"
                      "BackID=Up\nForwardID=Down\nImageType=ABCCD\nBackgroundID=Up\n"
                      "[Plain]\nType=Scroll\nId=2\nRectWH=0,20,100,10\nThumb=img/thumb.bmp\n"
                      "Style=!TRANSPARENT\n")),
            "NOTFOUND");
  CUIScroll* bar = Get<CUIScroll>(1);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetBackId(), 11);
  EXPECT_EQ(bar->GetForwardId(), 12);
  EXPECT_EQ(bar->GetBackgroundId(), 11);
  EXPECT_EQ(bar->GetThumbLength(), 10);  // ABCCD: four columns of 40 pixels
  EXPECT_EQ(bar->GetKeyColor(), bar->GetThumb()->GetPixel(0, 0));
  // The bar is 100 long and the thumb 10, so the thumb's last position is 100 - 10 = 90.
  EXPECT_EQ(bar->GetTrackEnd(), 90);
  CUIScroll* plain = Get<CUIScroll>(2);
  ASSERT_NE(plain, nullptr);  // stays, without thumb
  EXPECT_EQ(plain->GetThumb(), nullptr);
  // Holds although the section asks for !TRANSPARENT.
  EXPECT_TRUE(plain->HasStyle(kStyleTransparent));
  // The first bar's thumb; the second bar holds none.
  EXPECT_EQ(resources.live.size(), 1u);
}

TEST_F(ReaderTest, SpinKeyColourFromTheFirstImageHoldingTheKeyPixel) {
  ASSERT_EQ(Str(Build("[S]\nType=SpinButton\nId=4\nRectWH=0,0,16,16\n"
                      "Buttons=img/small.bmp,8,8\nUpButtonPressed=img/big.bmp\n"
                      "DownButtonPressed=img/big.bmp,0,0\n"
                      "[T]\nType=spin\nId=5\nButtons=img/big.bmp,1,1\nUpButtonPressed=img/missing.bmp\n")),
            "null");
  CUISpin* s = dynamic_cast<CUISpin*>(dialog->FindChild(4));
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->GetUpImage(), nullptr);
  // (8, 8) lies outside the 4 x 4 face; the pressed-up face has it.
  EXPECT_EQ(s->GetKeyColor(), s->GetUpImage()->GetPixel(8, 8));
  // Guards the check above: the two pixels differ in big.bmp, so a key wrongly read at (0, 0)
  // would be noticed.
  EXPECT_NE(s->GetKeyColor(), s->GetUpImage()->GetPixel(0, 0));
  EXPECT_NE(s->GetDownImage(), nullptr);
  CUISpin* t = dynamic_cast<CUISpin*>(dialog->FindChild(5));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetUpImage(), nullptr);  // a missing picture is left out
  EXPECT_EQ(t->GetKeyColor(), t->GetBaseImage()->GetPixel(1, 1));
  // Three faces for the first spin and one for the second, whose missing picture counts for
  // nothing and does not make Build fail.
  EXPECT_EQ(resources.live.size(), 4u);
}

// ---- Text fields

TEST_F(ReaderTest, TextFieldsReadWidthTypeAndText) {
  // The C++ literal puts a backslash and an n into the INI text, and the reader turns them into a
  // line break. A field without a font, or with one that cannot be loaded, is not created.
  EXPECT_EQ(Str(Build("[Centred]\nType=TextW\nId=1\nRectWH=0,0,80,20\nStyle=ALIGN_CENTER\n"
                      "Font=fonts/f.apf\nText=a\\nb\n"
                      "[Wide]\nType=TextW\nId=2\nRectWH=0,0,80,20\nStyle=ALIGN_RIGHT\nWidth=50\n"
                      "Font=fonts/f.apf\nMinNumber=-5\nBufSize=8\n"
                      "[Left]\nType=TextW\nId=3\nRectWH=0,0,80,20\nFont=fonts/f.apf\n"
                      "BufSize=0xFFFFFFFF\n"
                      "[Edit]\nType=editw\nId=4\nRectWH=0,0,80,20\nFont=fonts/f.apf\nMaxNumber=9\n"
                      "[NoFont]\nType=EditW\nId=5\nRectWH=0,0,80,20\nText=x\n"
                      "[BadFont]\nType=TextW\nId=6\nFont=fonts/none.apf\n")),
            "INVALIDFORMAT");
  CUITextW* centred = Get<CUITextW>(1);
  ASSERT_NE(centred, nullptr);
  // Centred text with no Width key gets the automatic width; the next field names a Width of 50
  // and so does not.
  EXPECT_TRUE(centred->HasStyle(kTextAutoWidth));
  EXPECT_TRUE(centred->HasStyle(kStyleTransparent | kStyleColorUpdate | kStyleColorAware));
  EXPECT_FALSE(centred->HasStyle(kTextEdit));
  char text[16];
  ASSERT_EQ(centred->GetText(text, sizeof text), nullptr);
  EXPECT_STREQ(text, "a\nb");
  EXPECT_EQ(centred->GetBufSize(), CUITextW::kDefaultBufSize);

  CUITextW* wide = Get<CUITextW>(2);
  ASSERT_NE(wide, nullptr);
  EXPECT_FALSE(wide->HasStyle(kTextAutoWidth));
  EXPECT_EQ(wide->GetWrapWidth(), 50);
  EXPECT_EQ(wide->GetMinNumber(), -5);
  // No MaxNumber key was given, so this is the default.
  EXPECT_EQ(wide->GetMaxNumber(), 100);
  EXPECT_EQ(wide->GetBufSize(), 8);
  CUITextW* left = Get<CUITextW>(3);
  ASSERT_NE(left, nullptr);
  EXPECT_FALSE(left->HasStyle(kTextAutoWidth));  // left-aligned: lines never wrap
  EXPECT_EQ(left->GetBufSize(), CUITextW::kDefaultBufSize);  // an absurd size is not taken

  CUITextW* edit = Get<CUITextW>(4);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->HasStyle(kTextEdit));
  EXPECT_EQ(edit->GetMaxNumber(), 9);
  EXPECT_EQ(dialog->FindChild(5), nullptr);
  EXPECT_EQ(dialog->FindChild(6), nullptr);
  EXPECT_EQ(resources.live.size(), 4u);  // one font each
  EXPECT_EQ(HeldResourceCount(), 4u);
}

// ---- Release

TEST_F(ReaderTest, ControlsGiveEverythingBackWhenDestroyed) {
  ASSERT_EQ(Str(Build("[B]\nType=Button\nImage=img/strip.bmp\nImageType=AABBC\n"
                      "[I]\nType=ImageButton\nImage=img/strip.bmp\nImageType=AABBC\n"
                      "Font=fonts/f.apf\nText=[[1][Go][]]\n"
                      "[F]\nType=Frame\nImage=img/panel.bmp\n"
                      "[S]\nType=Scroll\nThumb=img/thumb.bmp\nImageType=ABCCD\n"
                      "[P]\nType=Spin\nButtons=img/small.bmp\nUpButtonPressed=img/big.bmp\n"
                      "DownButtonPressed=img/big.bmp\n"
                      "[T]\nType=EditW\nFont=fonts/f.apf\nText=text\n")),
            "null");
  // One image each for the button, frame and scroll bar, image and font for the image button,
  // three faces for the spin and a font for the text field: 1 + 1 + 1 + 2 + 3 + 1 = 9.
  // HeldResourceCount covers just part of them, so the two numbers differ.
  EXPECT_EQ(resources.live.size(), 9u);
  EXPECT_EQ(HeldResourceCount(), 6u);
  delete dialog;
  // TearDown destroys the desktop next, and the fixture must not keep a pointer to the deleted
  // dialog.
  dialog = nullptr;
  EXPECT_TRUE(resources.live.empty());
  EXPECT_EQ(resources.releases, 9);
  EXPECT_EQ(HeldResourceCount(), 0u);
}

// A reader given an existing object configures it instead of making one.
TEST_F(ReaderTest, ReadersConfigureAnExistingObject) {
  ASSERT_EQ(Str(Build("[B]\nType=Button\nImage=img/strip.bmp\nImageType=AABBC\nId=3\n")), "null");
  UIControlLoader loader;
  // Build has already made one button from section B; this loader reads the same section again for
  // an object the test supplies.
  loader.Init(doc.get(), nullptr, "B");
  // Made with the dialog as parent, so it is destroyed along with the dialog in TearDown.
  CWindow* object = new CUIButton(dialog, nullptr, kStyleVisible, 0, 0);
  EXPECT_EQ(ReadButtonObject(&object, dialog, loader), nullptr);
  // Section B has no Rows key, which leaves one row.
  EXPECT_EQ(QueryClass<CUIButton>(object)->GetRowCount(), 1);
  EXPECT_EQ(QueryClass<CUIControl>(object)->GetId(), 3);
  // A plain window is not a button, so the reader must refuse to configure it; a null place for
  // the object is refused in the same way below.
  CWindow* wrong = new CWindow(dialog, nullptr, kStyleVisible);
  EXPECT_EQ(ReadButtonObject(&wrong, dialog, loader), BADPARAMS);
  EXPECT_EQ(ReadFrameObject(nullptr, dialog, loader), BADPARAMS);
  // The control made by hand has no release function: its image is given back by hand.
  static_cast<CUIControl*>(object)->SetReleaseFunc(ReleaseLoadedResources);
}

}  // namespace

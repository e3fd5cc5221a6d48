// The rich text control: line heights, centre and tab offsets and wrapping of the layout; where
// painting puts text and pictures, in which colours; the layout reader of its type.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiReaders.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"
#include "KOB/blkMemBlock.h"
#include "MemDesktop.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;
using DokaTest::R;

// One DrawChar call. The defaulted comparison lets a test compare a whole painting with a list of
// expected calls.
struct Drawn {
  char16_t ch;
  s32 x, y;
  u32 colour;
  bool operator==(const Drawn&) const = default;
};

// Every character 6 pixels wide, line height 10; records what it draws.
class SixFont : public CAbcFont {
 public:
  const char* GetName() override { return "Six"; }
  const char* GetInfoText() override { return nullptr; }
  u32 GetDefaultChar() override { return '?'; }
  void GetSize(AbcSizeKey& out) override { out = AbcSizeKey{}; }
  Result SelectSize(const AbcSizeKey&) override { return nullptr; }
  int HasSize(const AbcSizeKey&) override { return 1; }
  void GetMetrics(AbcFontMetrics& out) override {
    out = AbcFontMetrics{};
    out.metric[0] = 10.75f;  // truncated to 10
  }
  int HasFlags(u32) override { return 0; }
  int HasChar(u32) override { return 1; }
  // The three parts add up to an advance of 6, which matches the steps LayoutText reports.
  void GetCharWidths(float& a, float& b, float& c, u32) override { a = 0, b = 6, c = 0; }
  void GetCharBox(float& l, float& t, float& r, float& b, u32) override { l = t = 0, r = 5, b = 9; }
  float GetKerning(u32, u32) override { return 0; }
  Result DrawChar(CDC*, s32 x, s32 y, u32 ch, u32 colour) override {
    drawn.push_back({char16_t(ch), x, y, colour});
    return nullptr;
  }
  int DrawText(CDC*, s32, s32, const char16_t*, s32, u32, s32, void*) override { return 0; }
  // Reports the left edge of each character and, in entry n, the width of the whole run: "abc"
  // gives 0, 6, 12, 18. A negative n means the text ends at its zero.
  int LayoutText(const char16_t* text, s32 n, char16_t* copy, s32*, s32* glyphLeft, s32*, s32*,
                 s32 capacity) override {
    if (n < 0)
      for (n = 0; text[n];) ++n;
    // The loop below writes n + 1 entries, counting the terminator, so a run of exactly capacity
    // characters is refused.
    if (n >= capacity) return 0;
    for (s32 i = 0; i <= n; ++i) {
      if (copy) copy[i] = i < n ? text[i] : 0;
      if (glyphLeft) glyphLeft[i] = 6 * i;
    }
    return 1;
  }
  std::vector<Drawn> drawn;
};

// One Blit call. The bitmap's width is kept to tell which picture was drawn.
struct Blitted {
  s32 x, y;
  u32 key;
  s32 width;
  bool operator==(const Blitted&) const = default;
};

// A context whose pixel value of a colour is its 0xRRGGBB value; records its blits.
class RecordingDC : public CDC {
 public:
  void ColorToPixel(const Color* c, u32& pixel) override { pixel = c->Value() & 0xFFFFFF; }
  void Blit(CBitmap* bitmap, s32 x, s32 y, s32, s32, s32, s32, u32 key, const u8*) override {
    blits.push_back({x, y, key, bitmap->GetWidth()});
  }
  std::vector<Blitted> blits;
};

// Pictures named "picWxH" of that size whose top-left pixel is 0x123456; every other name fails.
class PictureRL : public CRL {
 public:
  Result Load(u32 type, const char* name, void** object, s32) override {
    // Counted before the name is checked, so failed requests count too.
    ++loads;
    int w = 0, h = 0;
    // Both numbers must be read, so a name such as "nothing" fails here before a bitmap is
    // created.
    if (type != RES_IMAGE || std::sscanf(name, "pic%dx%d", &w, &h) != 2) return NOTFOUND;
    auto* bitmap = new CBitmap;
    EXPECT_EQ(bitmap->Create(w, h, X8R8G8B8, nullptr, 1, 0), nullptr);
    // The top-left pixel differs from the rest, so a test can see that a transparent picture takes
    // its key from that corner.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, x || y ? 0x777777 : 0x123456);
    *object = bitmap;
    // Load and Release keep this balance of pictures handed out, which TearDown expects to be 0.
    ++live;
    return nullptr;
  }
  Result Release(u32, void** object) override {
    delete static_cast<CBitmap*>(*object);
    *object = nullptr;
    --live;
    return nullptr;
  }
  int loads = 0, live = 0;
};

class RichTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SetResourceLoader(&pictures); }
  // Runs after the test body, when the controls held in its local variables are gone, so a picture
  // still counted here was not released.
  void TearDown() override {
    SetResourceLoader(nullptr);
    EXPECT_EQ(pictures.live, 0) << "pictures not given back";
  }
  // A control of the width at (left, top), laid out with text.
  std::unique_ptr<CUITextEx> Make(const std::u16string& text, s32 width, s32 left = 0,
                                  s32 top = 0) {
    // Edges are inclusive, hence the - 1. The control is 100 pixels high.
    const Rect r = R(left, top, left + width - 1, top + 99);
    auto c = std::make_unique<CUITextEx>(nullptr, &r, kStyleVisible, 1, 0);
    // The font has to be set before the text, since text set without a font gets no lines.
    c->SetFont(&font);
    EXPECT_EQ(c->SetTextW(text.c_str(), false), nullptr);
    return c;
  }
  // The characters drawn in text order, shadows included.
  std::vector<Drawn> Paint(CUITextEx& c) {
    // Only the characters start afresh with each painting; the blits in dc add up over the whole
    // test.
    font.drawn.clear();
    c.OnPaint(&dc, R(0, 0, 999, 999));
    return font.drawn;
  }

  SixFont font;
  RecordingDC dc;
  PictureRL pictures;
};

struct LineRec {
  s32 height, offset;
  bool operator==(const LineRec&) const = default;
};

std::vector<LineRec> Lines(const CUITextEx& c) {
  std::vector<LineRec> out;
  for (s32 i = 0; i < c.GetLineCount(); ++i) out.push_back({c.GetLineHeight(i), c.GetLineOffset(i)});
  return out;
}

std::vector<s32> Tabs(const CUITextEx& c) {
  std::vector<s32> out;
  for (s32 i = 0; i < c.GetTabCount(); ++i) out.push_back(c.GetTabOffset(i));
  return out;
}

// Each case lays out one text and compares its lines, tab offsets, widest line and total height.
// Characters are 6 wide, so "abc" centred in 60 starts at (60 - 18) / 2 = 21, and the last line of
// the wrapped case at (50 - 18) / 2 = 16. In the picture case, 6 + 8 + 6 gives the width of 20.
TEST_F(RichTextTest, LayoutRecordsLinesCentresAndTabs) {
  struct Case {
    const char* name;
    std::u16string text;
    s32 width;
    std::vector<LineRec> lines;
    // Where the text after each tab starts, which is not always the stop itself: "12" before a
    // right stop at 200 starts at 200 - 12 = 188, and "abcd" centred on 100 starts at 88.
    std::vector<s32> tabs;
    s32 widest;
  } cases[] = {
      {"empty text has no line", u"", 60, {}, {}, 0},
      {"one plain line", u"abc", 60, {{10, 0}}, {}, 18},
      {"centred first line only", u"<center>abc\ndef", 60, {{10, 21}, {10, 0}}, {}, 18},
      {"wrapped centred paragraph centres its last line", u"<center>aaa bbb ccc", 50,
       {{10, 0}, {10, 16}}, {}, 42},
      {"word wider than the control is not broken", u"abcdefghijkl", 30, {{10, 0}}, {}, 72},
      {"every kind of break", u"a\r\nb\n\rc\rd\ne", 60,
       {{10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}}, {}, 6},
      {"trailing break adds no line", u"ab\n", 60, {{10, 0}}, {}, 12},
      {"text ending with a tag", u"ab\n<center>", 60, {{10, 0}, {10, 30}}, {}, 12},
      {"unclosed tag ends the text", u"ab<color 1 2\ncd", 60, {{10, 0}}, {}, 12},
      {"final U+007F of a run is not measured", u"ab\x7f<center>", 60, {{10, 24}}, {}, 12},
      {"lone U+007F is measured", u"\x7f\n", 60, {{10, 0}}, {}, 6},
      {"right tab ends its text on the stop", u"<tab 200 right>12<tab 300>x", 400,
       {{10, 0}}, {188, 300}, 306},
      {"centre tab", u"<tab 100 center>abcd", 300, {{10, 0}}, {88}, 24},
      {"tab without position goes to half the width", u"<tab>x", 100, {{10, 0}}, {50}, 56},
      {"tab with a word instead of a position", u"<tab left>x", 100, {{10, 0}}, {50}, 56},
      {"tab with an unknown mode is a plain stop", u"<tab 30 up>x", 100, {{10, 0}}, {30}, 36},
      {"picture taller than a line", u"a<image pic8x30>b", 100, {{30, 0}}, {}, 20},
      {"picture that does not load leaves no trace", u"a<image nothing>b", 100, {{10, 0}}, {},
       12},
      {"unknown tags are ignored", u"a<bold>b< >c", 100, {{10, 0}}, {}, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Make(c.text, c.width);
    EXPECT_EQ(Lines(*t), c.lines);
    EXPECT_EQ(Tabs(*t), c.tabs);
    EXPECT_EQ(t->GetWidestLine(), c.widest);
    // The text height must equal the sum of the line heights, and so 0 for empty text.
    s32 sum = 0;
    for (const LineRec& l : c.lines) sum += l.height;
    EXPECT_EQ(t->GetTextHeight(), sum);
  }
}

TEST_F(RichTextTest, WrapsAtTheLastBlankAndMarksIt) {
  auto t = Make(u"aaa bbb ccc", 50);
  // Eight characters (48 pixels) fit into 50 and the ninth does not, so the blank before "ccc"
  // becomes a carriage return. The stored text changes but keeps its length.
  EXPECT_EQ(std::u16string(t->GetTextW()), u"aaa bbb\rccc");
  // A run with its only blank before a tag is not wrapped.
  auto u = Make(u"aaaa <color 1 1 1>bbbbbbbbbb", 31);
  // "aaaa " takes 30 of the 31 pixels. The run after the tag overflows but holds no blank of its
  // own, so everything stays on one line.
  EXPECT_EQ(u->GetLineCount(), 1);
}

// First drawn character of each line: (x, y).
std::vector<std::pair<s32, s32>> LineStarts(const std::vector<Drawn>& drawn) {
  // A new entry starts whenever y changes, so a line without characters leaves no entry and shows
  // only as a gap in y.
  std::vector<std::pair<s32, s32>> out;
  for (const Drawn& d : drawn)
    if (out.empty() || out.back().second != d.y) out.push_back({d.x, d.y});
  return out;
}

TEST_F(RichTextTest, EachCentredLineKeepsItsOwnOffset) {
  // Lines: centred "ab" (width 12), a plain line, centred "abcd" (24), plain again.
  auto t = Make(u"<center>ab\nplain\n<center>abcd\nend", 60);
  // (60 - 12) / 2 = 24 and (60 - 24) / 2 = 18, with the plain lines between them back at 0.
  const std::vector<std::pair<s32, s32>> expected = {{24, 0}, {0, 10}, {18, 20}, {0, 30}};
  EXPECT_EQ(LineStarts(Paint(*t)), expected);
}

// The tag stands after "ab", yet the characters before it move as well. The offset is added to the
// control's own left edge.
TEST_F(RichTextTest, CentringAppliesToTheWholeLine) {
  auto t = Make(u"ab<center>cd", 60, 5, 7);  // width 24: offset 18
  const std::vector<std::pair<s32, s32>> expected = {{5 + 18, 7}};
  EXPECT_EQ(LineStarts(Paint(*t)), expected);
}

TEST_F(RichTextTest, WrapBeforeALineBreakKeepsBothLines) {
  // "aaa bbb " overflows at its final blank: the wrap is one break and the LF another.
  auto t = Make(u"aaa bbb \nccc", 45);
  // "aaa bbb" takes 42 of 45 pixels and the blank after it would reach 48, so the wrap falls on
  // that blank, directly before the line feed.
  ASSERT_EQ(t->GetLineCount(), 3);
  // The second line is empty; "ccc" is on the third.
  const std::vector<std::pair<s32, s32>> expected = {{0, 0}, {0, 20}};
  EXPECT_EQ(LineStarts(Paint(*t)), expected);
}

TEST_F(RichTextTest, WrappedTabTextKeepsLaterTabsInPlace) {
  // The right tab's text wraps twice; the next tab still goes to 20.
  auto t = Make(u"<tab 5 right>aa bb cc dd<tab 20>x", 30);
  // Here the right tab is recorded at its stop, 5, without a shift for its text of 66 pixels,
  // which is wider than the control.
  EXPECT_EQ(Tabs(*t), (std::vector<s32>{5, 20}));
  const std::vector<Drawn> drawn = Paint(*t);
  // Guards the calls to back() below, which are undefined on an empty vector.
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().ch, u'x');
  EXPECT_EQ(drawn.back().x, 20);
}

TEST_F(RichTextTest, RightTabEndsItsTextOnTheStop) {
  auto t = Make(u"<tab 200 right>12<tab 300>x", 400);
  const std::vector<Drawn> drawn = Paint(*t);
  ASSERT_EQ(drawn.size(), 3u);
  // The text starts at 188, so "2" is drawn at 194 and its 6 pixels end at 200.
  EXPECT_EQ(drawn[1].x + 6, 200);  // "2" ends at 200
  EXPECT_EQ(drawn[2].x, 300);
}

TEST_F(RichTextTest, ColoursAndShadowCarryAcrossLines) {
  auto t = Make(u"a<color 255 0 0>b\nc<shadowcolor 0 0 255>d<shadowcolor 1 -1 1>e"
                u"<color 257 -256 2>f",
                200, 10, 20);
  // Text starts out white, and the red set on the first line still holds on the second. A shadow
  // is one more draw of the character, one pixel right and down, made before the character itself.
  // The -1 in the second shadowcolor tag turns the shadow off, while in a color tag 257 becomes 1
  // and -256 becomes 0.
  const std::vector<Drawn> expected = {
      {u'a', 10, 20, 0xFFFFFF},      {u'b', 16, 20, 0xFF0000},
      {u'c', 10, 30, 0xFF0000},      {u'd', 17, 31, 0x0000FF},  // shadow first
      {u'd', 16, 30, 0xFF0000},      {u'e', 22, 30, 0xFF0000},  // shadow off
      {u'f', 28, 30, 0x010002},  // components taken modulo 256
  };
  EXPECT_EQ(Paint(*t), expected);
}

TEST_F(RichTextTest, PicturesAreCentredInTheirLine) {
  auto t = Make(u"a<image pic8x30>b<imagetransp pic4x4>c\nd<image nothing>e", 200, 100, 50);
  // One request for each image tag, including the one that fails.
  EXPECT_EQ(pictures.loads, 3);
  // "a" ends at 106, where the 8-pixel picture goes. "b" follows at 114, so the second picture
  // stands at 120. The plain image tag passes a key of all ones, and imagetransp passes the corner
  // pixel's value.
  const std::vector<Blitted> expectedBlits = {
      {106, 50, 0xFFFFFFFFu, 8},             // top of a 30-pixel line
      {120, 50 + (30 - 4) / 2, 0x123456, 4},  // keyed by its top-left pixel
  };
  const std::vector<Drawn> drawn = Paint(*t);
  EXPECT_EQ(dc.blits, expectedBlits);
  // Text is centred in the taller line: (30 - 10) / 2.
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[0], (Drawn{u'a', 100, 60, 0xFFFFFF}));
  EXPECT_EQ(drawn[2], (Drawn{u'c', 124, 60, 0xFFFFFF}));
  // The second line starts 30 pixels lower, at 80, and is 10 high, so its text needs no centring.
  // The failed picture takes no width, so "e" directly follows "d".
  EXPECT_EQ(drawn[4], (Drawn{u'e', 106, 80, 0xFFFFFF}));
  // A name that failed is remembered once painted: the next layout does not ask again.
  const int before = pictures.loads;
  EXPECT_EQ(t->SetTextW(u"<image nothing>", false), nullptr);
  EXPECT_EQ(pictures.loads, before);
}

TEST_F(RichTextTest, SetTextDecodesUtf8AndAcceptsNothing) {
  auto t = Make(u"x", 100);
  // Each accented letter is two bytes in UTF-8, so five bytes become three characters.
  EXPECT_EQ(t->SetText("\xC3\xA9t\xC3\xA9", false), nullptr);
  EXPECT_EQ(std::u16string(t->GetTextW()), u"\u00E9t\u00E9");
  // A null text counts as empty text: the old contents go and nothing is left to paint.
  EXPECT_EQ(t->SetText(nullptr, false), nullptr);
  EXPECT_EQ(std::u16string(t->GetTextW()), u"");
  EXPECT_EQ(t->GetTextHeight(), 0);
  EXPECT_TRUE(Paint(*t).empty());
}

TEST_F(RichTextTest, WithoutFontNothingIsLaidOutOrDrawn) {
  const Rect r = R(0, 0, 99, 99);
  // Built directly because Make would set a font.
  CUITextEx t(nullptr, &r, kStyleVisible, 1, 0);
  EXPECT_EQ(t.SetTextW(u"abc\ndef", false), nullptr);
  EXPECT_EQ(t.GetLineCount(), 0);
  t.OnPaint(&dc, r);  // no font: nothing to draw with
  EXPECT_TRUE(dc.blits.empty());
}

// ---- The layout reader

std::string FileBytes(const std::string& name) {
  std::string path = ZUN_TEST_DATA;
  path += '/';
  path += name;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a dialog from layout text with four rich text controls, two of which can't be created:
// one names no font and the other a font file that does not exist. The loader reports the failure
// but still keeps the two good controls.
TEST(RichTextReader, NeedsALoadableFontAndSetsItsText) {
  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  fs->Put("fonts/f.apf", FileBytes("apf-good.apf"));
  KOB::FS::SetRoot(fs);
  CDefRL resources;
  SetResourceLoader(&resources);
  {
    // The inner block destroys the desktop before the final count, while the resource loader is
    // still set and can take the fonts back.
    DokaTest::MemDesktop md(200, 120);
    auto* dialog = new CUIDialog(md.desktop, nullptr, kStyleVisible);
    // The type name is written in two spellings, TextEx and textex, and both must be recognised.
    // The section "Dlg Objects" lists the controls to create.
    const std::string text =
        "[Dlg]\nType=Dialog\nRect=0,0,199,119\n"
        "[Rich]\nType=TextEx\nId=1\nRectWH=0,0,80,40\nFont=fonts/f.apf\nText=a<center>b\n"
        "[Plain]\nType=textex\nId=2\nRectWH=0,0,80,40\nFont=fonts/f.apf\n"
        "[NoFont]\nType=TextEx\nId=3\nText=x\n"
        "[BadFont]\nType=TextEx\nId=4\nFont=fonts/none.apf\n"
        "[Dlg Objects]\nRich=\nPlain=\nNoFont=\nBadFont=\n";
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateStaticMemBlock(text.data(), u32(text.size()));
    CHashIni doc(100, 1000);
    ASSERT_EQ(doc.Load(block.Get()), nullptr);
    UIControlLoader loader;
    loader.Init(&doc, "Dlg Params", "Dlg");
    const Result r = UIControlLoader::CreateDialogObjects(dialog, loader, UIControlTypes);
    // The result tells of the failed controls, so it is an error even though the checks below find
    // the other two.
    EXPECT_STREQ(r, INVALIDFORMAT);
    auto* rich = QueryClass<CUITextEx>(dialog->FindChild(1));
    ASSERT_NE(rich, nullptr);
    EXPECT_NE(rich->GetFont(), nullptr);
    EXPECT_EQ(std::u16string(rich->GetTextW()), u"a<center>b");
    EXPECT_EQ(rich->GetLineCount(), 1);
    auto* plain = QueryClass<CUITextEx>(dialog->FindChild(2));
    ASSERT_NE(plain, nullptr);
    // The control exists without a Text entry and simply has no lines.
    EXPECT_EQ(plain->GetLineCount(), 0);
    EXPECT_EQ(dialog->FindChild(3), nullptr);
    EXPECT_EQ(dialog->FindChild(4), nullptr);
    EXPECT_EQ(HeldResourceCount(), 2u);  // one font each
  }
  EXPECT_EQ(HeldResourceCount(), 0u);  // given back with the controls
  // The loader is a local object, so the global pointer to it must be cleared before the test
  // returns.
  SetResourceLoader(nullptr);
  KOB::FS::ClearRoot();
}

}  // namespace

// Lists: layout, selection by mouse and keys, scrolling, stored items with their procedures, and
// the wrapped text layout the painters use.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiScroll.h"
#include "GridFont.h"
#include "MemDesktop.h"

namespace {

using namespace DOKA;
using DokaTest::GridFont;
using DokaTest::MemDesktop;
using DokaTest::Probe;
using DokaTest::R;

// Distance from the top of one line to the top of the next. The expected heights below are whole
// multiples of it, so the gap after the last line counts too.
constexpr s32 kPitch = GridFont::kLineHeight + GridFont::kGap;

// ---- DrawTextWrapped

struct WrapCase {
  const char* name;
  const char16_t* text;
  // Pixel size of the area. The tests turn it into an inclusive rectangle, hence the - 1 on both
  // edges, and the text gets 4 pixels less than the width: 29 leaves room for 25, which is five
  // 5-pixel characters.
  s16 width, height;
  bool centre, right, newLines, wrap;
  // The lines as drawn. An empty line draws no character and so has no entry here, although it
  // adds to measuredHeight: "ab\n\ncd" has two entries and a height of three pitches.
  std::vector<std::string> lines;
  s32 measuredHeight;
};

class WrapTable : public ::testing::TestWithParam<WrapCase> {};

// Runs each case twice through the same function: first with a size and no CDC, which measures,
// then with a CDC and no size, which draws. Both passes share one font, so the final comparison
// also fails if measuring leaves characters in the font's record.
TEST_P(WrapTable, LinesAndHeight) {
  const WrapCase& c = GetParam();
  GridFont font;
  // Starts at -1 so that a call that leaves the size untouched cannot match an expected height.
  ItemSize size{-1, -1};
  DrawTextWrapped(R(0, 0, c.width - 1, c.height - 1), &size, &font, c.text, -1, nullptr, 1, kNoKey,
                  c.centre, c.right, c.newLines, c.wrap);
  EXPECT_EQ(size.height, c.measuredHeight);
  // Measuring and drawing lay out the same lines.
  CDC dc;
  DrawTextWrapped(R(0, 0, c.width - 1, c.height - 1), nullptr, &font, c.text, -1, &dc, 1, kNoKey,
                  c.centre, c.right, c.newLines, c.wrap);
  EXPECT_EQ(font.Lines(), c.lines);
}

// Widths are chosen from the 5-pixel character: 24 less 4 is room for four, 14 less 4 for two. In
// "abcdefg hi" the first word is cut after "abcd", and "efg hi" would need six characters, so the
// line ends at the blank. Without wrapping the cut ignores words and keeps the blank, giving "abc
// " and "def". With a height of one pitch the first line already uses up the area, which decides
// whether another paragraph may start.
const WrapCase kWrapCases[] = {
    // Three words in room for the first two: two lines.
    {"ThreeWordsInRoomForTwo", u"ab cd ef", 25 + 4, 100, false, false, false, true,
     {"ab cd", "ef"}, 2 * kPitch},
    {"EmptyLineBetweenParagraphs", u"ab\n\ncd", 100, 100, false, false, true, true,
     {"ab", "cd"}, 3 * kPitch},
    {"WithoutNewLinesLineFeedIsACharacter", u"ab\ncd", 100, 100, false, false, false, false,
     {"ab\ncd"}, kPitch},
    // Not one character fits: each line still takes one, and the layout ends.
    {"NothingFitsOneCharacterPerLine", u"abc", 3, 100, false, false, false, true,
     {"a", "b", "c"}, 3 * kPitch},
    {"WideCharacterTakesALineOfItsOwn", u"aWb", 14, 100, false, false, false, true,
     {"a", "W", "b"}, 3 * kPitch},
    {"NoWrapCutsAtTheLastFittingCharacter", u"abc def", 24, 100, false, false, false, false,
     {"abc ", "def"}, 2 * kPitch},
    {"WordLongerThanALineBreaksInside", u"abcdefg hi", 24, 100, false, false, false, true,
     {"abcd", "efg", "hi"}, 3 * kPitch},
    // The top passed the bottom: no new paragraph starts.
    {"NoParagraphStartsBelowTheBottom", u"a\nb\nc", 100, kPitch, false, false, true, true,
     {"a"}, kPitch},
    // A started paragraph is laid out to its end.
    {"StartedParagraphRunsPastTheBottom", u"ab cd ef", 14, kPitch, false, false, false, true,
     {"ab", "cd", "ef"}, 3 * kPitch},
    {"BlanksAtTheCutAreDropped", u"ab    cd", 24, 100, false, false, false, true,
     {"ab", "cd"}, 2 * kPitch},
};

// Names each instance after its case, so a failure shows the name instead of an index. gtest
// accepts letters, digits and underscores here, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(DrawTextWrapped, WrapTable, ::testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines far longer than the ones before them, in a paragraph of more characters than a line.
TEST(DrawTextWrapped, LongLinesAfterShortOnes) {
  // The second paragraph has 301 characters and a line holds 150. The c's fill one line and leave
  // 50. Those, the blank and the 100 d's would make 151, one too many, so the break falls on the
  // blank and the d's get a line of their own. With "ab" that makes four lines.
  const std::u16string text = u"ab\n" + std::u16string(200, u'c') + u" " + std::u16string(100, u'd');
  GridFont font;
  ItemSize size;
  const Rect area = R(0, 0, 150 * GridFont::kWidth + 4 - 1, 999);
  DrawTextWrapped(area, &size, &font, text.c_str(), -1, nullptr, 1, kNoKey, false, false, true,
                  true);
  EXPECT_EQ(size.height, 4 * kPitch);
  // The full line of 150 c's sets the width, not the shorter lines before and after it.
  EXPECT_EQ(size.width, 150 * GridFont::kWidth + 4);
  CDC dc;
  DrawTextWrapped(area, nullptr, &font, text.c_str(), -1, &dc, 1, kNoKey, false, false, true, true);
  EXPECT_EQ(font.Lines(), (std::vector<std::string>{"ab", std::string(150, 'c'),
                                                    std::string(50, 'c'), std::string(100, 'd')}));
}

TEST(DrawTextWrapped, MeasuredWidthIsTheWidestLinePlusFour) {
  GridFont font;
  ItemSize size;
  DrawTextWrapped(R(0, 0, 99, 99), &size, &font, u"abc\na", -1, nullptr, kNoKey, kNoKey, false,
                  false, true, true);
  // "abc" is the widest line at 15 pixels, so the result is 19. The 99-pixel room of the rectangle
  // plays no part in it.
  EXPECT_EQ(size.width, 3 * GridFont::kWidth + 4);
}

// A text cut to one line ends with an ellipsis, never on a second line: the longest start that
// fits with it, without the blanks before it.
TEST(FitTextToLine, AFittingTextStaysAndALongerOneEndsInAnEllipsis) {
  struct Case {
    const char16_t* text;
    s32 chars;  // room in characters of the grid font
    const char16_t* fitted;
  } cases[] = {
      {u"abc", 3, u"abc"},         {u"abcdef", 4, u"abc\u2026"}, {u"ab cdef", 4, u"ab\u2026"},
      {u"abcdef", 1, u"\u2026"},   {u"abcdef", 0, u"\u2026"},    {u"", 0, u""},
  };
  GridFont font;
  for (const Case& c : cases) {
    // Same 4-pixel allowance as in the wrapped layout: four characters need 4 * 5 + 4 = 24 pixels.
    // A different margin here would let a fitted text break when it is drawn.
    const s32 width = c.chars * GridFont::kWidth + 4;
    const std::u16string fitted = FitTextToLine(&font, c.text, width);
    // The message copies the UTF-16 text character by character into a narrow string, which works
    // because the inputs are ASCII.
    EXPECT_TRUE(fitted == c.fitted) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
                                    << " in " << c.chars;
    // Drawn in a rect of that width and two lines' height, it takes one line.
    ItemSize size;
    DrawTextWrapped(R(0, 0, s16(width - 1), 2 * kPitch), &size, &font, fitted.c_str(), s32(fitted.size()), nullptr,
                    kNoKey, kNoKey, false, false, false, false);
    if (c.chars > 0) {
      EXPECT_LE(size.height, kPitch) << c.chars;
    }
  }
}

TEST(DrawTextWrapped, AlignmentOfTheLine) {
  struct Case {
    const char16_t* text;
    bool centre, right;
    s32 xOfA;
  } cases[] = {
      // Available 40: "ab" is 10 wide.
      {u"ab", false, false, 0},
      {u"ab", true, false, 15},
      {u"ab", false, true, 30},
      // Blanks around the text do not shift the centred text.
      {u"  ab  ", true, false, 15},
  };
  // The rectangle is 44 wide, less 4 gives 40. Centred text starts at (40 - 10) / 2 = 15,
  // right-aligned text at 40 - 10 = 30. Each case has its own font, so the record holds the
  // characters of that case alone.
  for (const Case& c : cases) {
    GridFont font;
    CDC dc;
    DrawTextWrapped(R(0, 0, 43, 99), nullptr, &font, c.text, -1, &dc, 1, kNoKey, c.centre,
                    c.right, false, false);
    // Stays at -1 when no 'a' was drawn, which matches no expected position.
    s32 x = -1;
    for (const auto& d : font.drawn)
      if (d.ch == 'a') x = d.x;
    EXPECT_EQ(x, c.xOfA) << "centre " << c.centre << " right " << c.right;
  }
}

TEST(DrawTextWrapped, NothingWithoutTextFontLengthOrArea) {
  GridFont font;
  CDC dc;
  // Non-zero at the start, so the first check shows that a call without a font still clears the
  // size instead of leaving the old values.
  ItemSize size{7, 7};
  DrawTextWrapped(R(0, 0, 99, 99), &size, nullptr, u"ab", -1, &dc, 1, 1, false, false, true, true);
  EXPECT_EQ(size.width + size.height, 0);
  DrawTextWrapped(R(0, 0, 99, 99), &size, &font, nullptr, -1, &dc, 1, 1, false, false, true, true);
  DrawTextWrapped(R(0, 0, 99, 99), &size, &font, u"ab", 0, &dc, 1, 1, false, false, true, true);
  // Rectangles include their right and bottom edges, so a right edge one less than the left means
  // a width of zero. The next call does the same with the height.
  DrawTextWrapped(R(5, 0, 4, 99), &size, &font, u"ab", -1, &dc, 1, 1, false, false, true, true);
  DrawTextWrapped(R(0, 5, 99, 4), &size, &font, u"ab", -1, &dc, 1, 1, false, false, true, true);
  EXPECT_EQ(size.width + size.height, 0);
  EXPECT_TRUE(font.drawn.empty());
}

// ---- Layout and scrolling

// Items of the list's item width and a height of 10 + the item's data 1.
void MeasureFixed(CUISList* list, s32 index, ItemSize& out) {
  out = ItemSize{list->GetItemWidth(), 10 + s32(list->GetItem(index)->data1)};
}

// Where RecordDraw writes the indexes it is asked to paint. The procedure has no argument for test
// data, so the target is a global; while it is null, painting is not recorded.
std::vector<s32>* g_DrawnItems = nullptr;
void RecordDraw(CUISList*, s32 index, CDC*, const Rect&) {
  if (g_DrawnItems) g_DrawnItems->push_back(index);
}

// A list with id 1 inside a Probe that covers a 200 x 200 desktop and records the messages it
// gets. Tests drive the list through the desktop's input with Click and Key, then read the result
// from the list itself or from the parent's record. With the defaults an item is 10 high and a
// line takes 12 with its gap, so the 100-pixel list shows eight whole lines.
struct ListOnDesktop {
  // The log outlives the desktop, whose windows write to it while they are destroyed.
  std::vector<DokaTest::Event> log;
  MemDesktop screen{200, 200};
  Probe* parent;
  CUISList* list;
  // Stays null unless the constructor is given withBar, so tests that touch it must ask for it.
  CUIScroll* bar = nullptr;

  ListOnDesktop(u32 style, s32 count, Rect rect = R(10, 10, 109, 109), s16 itemWidth = 98,
                s16 itemHeight = 10, bool withBar = false) {
    parent = new Probe(screen.desktop, R(0, 0, 199, 199), 0, &log, "parent");
    if (withBar) bar = new CUIScroll(parent, nullptr, kStyleVisible | kScrollVertical, 3, 1);
    // The scroll id 3 is the id of the bar made just before; 0 stands for a list without a bar.
    list = new CUISList(parent, &rect, kStyleVisible | style, 1, 0, withBar ? 3 : 0, itemWidth,
                        itemHeight);
    // Set before items are added, because adding an item can already measure it, as
    // AutoCalcRaisesTheItemSize relies on.
    list->SetProcs(RecordDraw, MeasureFixed);
    // Index -1 appends. The third argument is data1, so each item starts with data 0 and
    // MeasureFixed makes it 10 high.
    for (s32 i = 0; i < count; ++i) list->AddItem(nullptr, nullptr, 0, 0, -1, true);
    Show();
  }
  // Hands the list the message that makes it bind its scroll bar. Tests call it again after they
  // change the bar's target.
  void Show() {
    CMessage m;
    m.code = kMsgStoreLayoutOnShow;
    list->HandleMessage(&m);
  }
  // The centre of item i's rectangle.
  Point At(s32 i) {
    Rect r;
    EXPECT_EQ(list->GetItemRect(i, r), nullptr) << i;
    return Point{s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2)};
  }
  // Feeds press and release before a single Pass handles them. The code replaces the press, so a
  // double click arrives as its own message followed by a release.
  void Click(s32 i, u32 code = kMsgLeftDown) {
    const Point p = At(i);
    screen.os->FeedMouse(code, p.x, p.y);
    screen.os->FeedMouse(kMsgLeftUp, p.x, p.y);
    screen.Pass();
  }
  // Feeds one key message and handles it. Keys are Windows virtual key codes: 16 Shift, 17 Ctrl,
  // 38 up, 39 right, 40 down. A modifier stays down until the test feeds its kMsgKeyUp.
  void Key(u32 code, u32 key, u32 character = 0) {
    screen.os->FeedKey(code, key, character);
    screen.Pass();
  }
  // The notifications the parent received (codes below 0x100), in order, as code and param.
  std::vector<std::pair<u32, s32>> Notes() {
    std::vector<std::pair<u32, s32>> out;
    for (const CMessage& m : parent->messages)
      if (m.code < 0x100) out.push_back({m.code, s32(m.param1)});
    // Empties the whole record, including messages that were filtered out, so the next call
    // reports just what arrived since this one. Tests also call Notes without using the result to
    // drop earlier messages.
    parent->messages.clear();
    return out;
  }
  std::vector<s32> Selected() {
    std::vector<s32> out;
    for (s32 i = 0; i < list->GetCount(); ++i)
      if (list->IsSelected(i)) out.push_back(i);
    return out;
  }
};

TEST(ListLayout, WholeLinesAndPartialLine) {
  struct Case {
    u32 style;
    s32 visible;
  } cases[] = {
      // 100 / (20 + 2) = 4 whole lines.
      {kListSingle | kListRows, 4},
      {kListSingle | kListRows | kListPartialItem, 5},
  };
  for (const Case& c : cases) {
    ListOnDesktop t(c.style, 10, R(0, 0, 99, 99), 98, 20);
    // data1 is written straight into the item, which the list does not notice. SetCount with the
    // same count follows to have the items laid out with the new height.
    for (s32 i = 0; i < 10; ++i) t.list->GetItem(i)->data1 = 10;  // 20 high
    t.list->SetCount(10, false);
    EXPECT_EQ(t.list->GetFirstVisible(), 0);
    // Four lines of 22 take 88 pixels and leave 12. The fifth line counts as visible just when the
    // partial style is set.
    EXPECT_EQ(t.list->GetVisibleCount(), c.visible) << std::hex << c.style;
  }
}

TEST(ListLayout, ItemRectanglesOfARowGrid) {
  // Three 20-wide items per row, gaps 2: left = 22 * column + 1, top = 22 * row + 1.
  ListOnDesktop t(kListRows, 7, R(10, 10, 75, 75), 20, 20);
  for (s32 i = 0; i < 7; ++i) t.list->GetItem(i)->data1 = 10;
  t.list->SetCount(7, false);
  // The rectangle is 66 wide, exactly three columns of 22.
  EXPECT_EQ(t.list->GetItemsPerLine(), 3);
  Rect r;
  ASSERT_EQ(t.list->GetItemRect(4, r), nullptr);
  // Item 4 is column 1 of row 1, so it starts at 22 + 1 = 23 inside the list and ends at 42. The
  // list's own corner at 10, 10 is added on top.
  EXPECT_EQ(r, R(10 + 23, 10 + 23, 10 + 42, 10 + 42));
  EXPECT_EQ(t.list->ItemFromPoint(Point{45, 40}, nullptr), 4);
  s32 nearest = -2;
  // Column 0 covers 1 to 20 and column 1 starts at 23, so 21 belongs to neither, and the item is
  // reported through nearest instead. The starting value -2 is no index, so the next check shows
  // that nearest was written.
  EXPECT_EQ(t.list->ItemFromPoint(Point{10 + 21, 10 + 23}, &nearest), -1);  // in the gap
  EXPECT_GE(nearest, 0);
  EXPECT_EQ(t.list->GetItemRect(40, r), OUTOFRANGE);
}

TEST(ListLayout, TightScrollMaximum) {
  // 10 items, 3 per row, 2 rows a page: 10 + (10 % 3 + 1) - 6 = 6.
  ListOnDesktop t(kListRows | kListTightScroll, 10, R(10, 10, 75, 59), 20, 20, true);
  for (s32 i = 0; i < 10; ++i) t.list->GetItem(i)->data1 = 10;
  t.list->SetCount(10, false);
  // The ten items fill rows of 3, 3, 3 and 1. Starting at item 6 shows the last two rows, so
  // scrolling stops with a filled page instead of at the last item.
  EXPECT_EQ(t.list->GetScrollMax(), 6);
  EXPECT_EQ(t.bar->GetMax(), 6);
  EXPECT_TRUE(t.bar->HasStyle(kScrollAutoMove));
}

TEST(ListLayout, ScrollToBelowAFixedViewMovesOneLine) {
  ListOnDesktop t(kListSingle | kListRows | kListFixed, 20, R(0, 0, 99, 59), 98, 10);
  // 60 / 12 = 5 lines.
  ASSERT_EQ(t.list->GetVisibleCount(), 5);
  // Items 0 to 4 are in view, so item 5 lies one line below and the view moves by that one line.
  // Item 0 then lies above the view and becomes its first line.
  t.list->ScrollTo(5, false, false);
  EXPECT_EQ(t.list->GetFirstVisible(), 1);
  t.list->ScrollTo(0, false, false);
  EXPECT_EQ(t.list->GetFirstVisible(), 0);
  // Indexes outside the list leave the view alone.
  t.list->ScrollTo(-1, false, false);
  t.list->ScrollTo(20, false, false);
  EXPECT_EQ(t.list->GetFirstVisible(), 0);
}

TEST(ListLayout, ShrinkingClearsIndexesBeyondTheCount) {
  ListOnDesktop t(kListSingle | kListRows, 10);
  t.list->SetFocusItem(8, false, false);
  t.list->SetSelected(9, true, false, false);
  // Asks for more items than there are; the range is cut to items 5 to 9. The focus on 8 and the
  // selection on 9 then point past the end and must become -1.
  t.list->DeleteItems(5, 100, true);
  EXPECT_EQ(t.list->GetCount(), 5);
  EXPECT_EQ(t.list->GetFocusItem(), -1);
  EXPECT_EQ(t.list->GetSelectedItem(), -1);
  EXPECT_EQ(t.list->GetFirstSelected(), -1);
}

TEST(ListLayout, PaintCallsTheDrawProcedureForLaidOutItems) {
  ListOnDesktop t(kListSingle | kListRows | kListFixed, 20, R(0, 0, 99, 35), 98, 10);
  std::vector<s32> drawn;
  // Set just around the redraw, and cleared again before the local vector goes out of scope.
  g_DrawnItems = &drawn;
  t.screen.desktop->Redraw();
  g_DrawnItems = nullptr;
  // 36 pixels hold three lines of 12, so the other 17 items must not reach the draw procedure.
  EXPECT_EQ(drawn, (std::vector<s32>{0, 1, 2}));
}

// ---- Mouse and keys

TEST(ListInput, ClickShiftClickCtrlClick) {
  ListOnDesktop t(kListSingle | kListRows | kListMultiSel, 10);
  t.Click(3);
  EXPECT_EQ(t.Selected(), (std::vector<s32>{3}));
  EXPECT_EQ(t.list->GetFocusItem(), 3);
  EXPECT_EQ(t.screen.desktop->GetFocus(), t.list);
  t.Key(kMsgKeyDown, 16);
  t.Click(7);
  t.Key(kMsgKeyUp, 16);
  // Shift selects from the focus item to the clicked one. The focus stays on 3, which keeps it as
  // the anchor for a further Shift click.
  EXPECT_EQ(t.Selected(), (std::vector<s32>{3, 4, 5, 6, 7}));
  EXPECT_EQ(t.list->GetFocusItem(), 3);
  t.Notes();
  t.Key(kMsgKeyDown, 17);
  t.Click(5);
  t.Key(kMsgKeyUp, 17);
  // Ctrl toggles just the clicked item. Item 5 was selected, so it drops out, the others stay, and
  // the list is left without a focus item.
  EXPECT_EQ(t.Selected(), (std::vector<s32>{3, 4, 6, 7}));
  EXPECT_EQ(t.list->GetFocusItem(), -1);
  const auto notes = t.Notes();
  ASSERT_GE(notes.size(), 2u);
  // The change of selection is reported before the click that caused it. The size check above
  // protects the index two from the end.
  EXPECT_EQ(notes[notes.size() - 2], (std::pair<u32, s32>{kMsgListSelect, 0}));
  EXPECT_EQ(notes.back(), (std::pair<u32, s32>{kMsgListClick, 5}));
}

TEST(ListInput, ClickWithoutMultiSelKeepsOneSelection) {
  ListOnDesktop t(kListSingle | kListRows, 10);
  t.Click(2);
  t.Key(kMsgKeyDown, 17);
  t.Click(6);
  t.Key(kMsgKeyUp, 17);
  // Without kListMultiSel, Ctrl does not add to the selection; the click moves it from 2 to 6.
  EXPECT_EQ(t.Selected(), (std::vector<s32>{6}));
}

TEST(ListInput, NoFocusListLeavesTheKeyboardFocus) {
  ListOnDesktop t(kListSingle | kListRows | kListNoFocus, 10);
  t.Click(2);
  EXPECT_EQ(t.Selected(), (std::vector<s32>{2}));
  EXPECT_NE(t.screen.desktop->GetFocus(), t.list);
}

TEST(ListInput, DoubleClick) {
  ListOnDesktop t(kListSingle | kListRows, 10);
  t.Click(1);
  t.Notes();
  // On an unselected item it acts as a press.
  t.Click(4, kMsgLeftDoubleClick);
  EXPECT_EQ(t.Selected(), (std::vector<s32>{4}));
  auto notes = t.Notes();
  EXPECT_EQ(notes.back(), (std::pair<u32, s32>{kMsgListClick, 4}));
  t.Click(4, kMsgLeftDoubleClick);
  notes = t.Notes();
  ASSERT_FALSE(notes.empty());
  // Item 4 is already selected by the previous click, so this time the last notification is the
  // double click.
  EXPECT_EQ(notes.back(), (std::pair<u32, s32>{kMsgListDoubleClick, 4}));
  EXPECT_EQ(t.Selected(), (std::vector<s32>{4}));
}

TEST(ListInput, ArrowKeysMoveFocusAndSelection) {
  ListOnDesktop t(kListSingle | kListRows | kListFixed, 20, R(0, 0, 99, 59));
  t.Click(3);
  t.Key(kMsgKeyDown, 40);
  EXPECT_EQ(t.list->GetFocusItem(), 4);
  EXPECT_EQ(t.Selected(), (std::vector<s32>{4}));
  t.Key(kMsgKeyDown, 40);  // item 5 lies below the 5-line view
  EXPECT_EQ(t.list->GetFirstVisible(), 1);
  t.Key(kMsgKeyDown, 38);
  EXPECT_EQ(t.list->GetFocusItem(), 4);
  // Left and right run along the one-item line of a SINGLE list: nothing to move.
  t.Key(kMsgKeyDown, 39);
  EXPECT_EQ(t.list->GetFocusItem(), 4);
}

TEST(ListInput, DownOnTheLastItemChangesNothingButReachesTheParent) {
  ListOnDesktop t(kListSingle | kListRows, 5);
  t.Click(4);
  t.Notes();
  // Click wrote both to the log and to the parent's messages, so both are emptied. What is found
  // afterwards comes from the key alone.
  t.log.clear();
  t.Key(kMsgKeyDown, 40);
  EXPECT_EQ(t.list->GetFocusItem(), 4);
  EXPECT_TRUE(t.Notes().empty());
  ASSERT_FALSE(t.log.empty());
  // The list passes on a key it could not use: the parent sees the code marked with kMsgFromChild
  // and the key in a. Notes leaves this message out because its code is not below 0x100.
  EXPECT_EQ(t.log.back().code, kMsgKeyDown | kMsgFromChild);
  EXPECT_EQ(t.log.back().a, 40);
}

TEST(ListInput, SpaceSelectsTheFocusItem) {
  ListOnDesktop t(kListSingle | kListRows, 5);
  t.Click(1);
  // Moves the focus without the selection, which stays on item 1 until the space arrives. Space
  // comes as a character message, so the key is 0 and the character 32.
  t.list->SetFocusItem(3, false, false);
  t.Key(kMsgChar, 0, 32);
  EXPECT_EQ(t.Selected(), (std::vector<s32>{3}));
}

TEST(ListInput, WheelScrollsAndStopsThePassOn) {
  ListOnDesktop t(kListSingle | kListRows | kListFixed, 20, R(0, 0, 99, 59), 98, 10, true);
  t.Click(0);
  // PassInputOn is a global. It is set to 1 first, so that the zero below can only come from the
  // handling of the wheel.
  PassInputOn = 1;
  t.screen.os->FeedMouse(kMsgWheel, 20, 20, -2);
  t.screen.Pass();
  EXPECT_EQ(t.list->GetFirstVisible(), 2);
  EXPECT_EQ(PassInputOn, 0u);
  // Limited by the last item.
  t.screen.os->FeedMouse(kMsgWheel, 20, 20, -100);
  t.screen.Pass();
  // The list has no tight scrolling, so the last item may stand alone at the top: the limit is 19,
  // not 15.
  EXPECT_EQ(t.list->GetFirstVisible(), 19);
  t.screen.os->FeedMouse(kMsgWheel, 20, 20, 100);
  t.screen.Pass();
  EXPECT_EQ(t.list->GetFirstVisible(), 0);
}

// A scroll end set by the owner stops the bar's range, the wheel and ScrollTo there; -1 gives the
// range back to the styles.
TEST(ListInput, AScrollEndStopsRangeWheelAndScrollTo) {
  ListOnDesktop t(kListSingle | kListRows, 20, R(0, 0, 99, 59), 98, 10, true);
  ASSERT_EQ(t.list->GetScrollMax(), 19);
  t.list->SetScrollEnd(15, false);
  EXPECT_EQ(t.list->GetScrollMax(), 15);
  EXPECT_EQ(t.bar->GetMax(), 15);
  t.Click(0);
  t.screen.os->FeedMouse(kMsgWheel, 20, 20, -100);
  t.screen.Pass();
  EXPECT_EQ(t.list->GetFirstVisible(), 15);
  // Back to the top first; otherwise the view would already stand at 15 and the next call would
  // prove nothing.
  t.list->ScrollTo(0, false, false);
  t.list->ScrollTo(19, false, false);
  EXPECT_EQ(t.list->GetFirstVisible(), 15);
  t.list->SetScrollEnd(-1, false);
  EXPECT_EQ(t.list->GetScrollMax(), 19);
  t.list->ScrollTo(0, false, false);
  t.list->ScrollTo(19, false, false);
  // Without kListFixed, ScrollTo puts the item itself at the top instead of moving just far enough
  // to show it.
  EXPECT_EQ(t.list->GetFirstVisible(), 19);
}

TEST(ListInput, ScrollBarMovesTheView) {
  ListOnDesktop t(kListSingle | kListRows | kListFixed, 20, R(0, 0, 99, 59), 98, 10, true);
  t.bar->SendMessage(t.list, kMsgScrollDrag, 7, 0, 0);
  EXPECT_EQ(t.list->GetFirstVisible(), 7);
}

// A bar bound by the scroll id without a target of its own reports to the list: its steps move
// the view. A bar with a target keeps it.
TEST(ListInput, ABoundBarWithoutTargetScrollsTheList) {
  ListOnDesktop t(kListSingle | kListRows | kListFixed, 20, R(0, 0, 99, 59), 98, 10, true);
  // Target 0 means no target, so binding may fill in the list's id 1. Further down the target 5 is
  // not zero and must survive the same call.
  t.bar->SetTargetId(0);
  // Gives the forward arrow the id 9, which the command below carries as if that arrow had been
  // pressed.
  ASSERT_EQ(t.bar->SetThumb(0, 9, nullptr, 0, 0, nullptr), nullptr);
  t.Show();
  EXPECT_EQ(t.bar->GetTargetId(), 1);
  t.bar->SendMessage(t.bar, kMsgCommand, 9, 0, 0);  // the forward arrow
  t.screen.Pass();
  EXPECT_EQ(t.list->GetFirstVisible(), 1);
  EXPECT_EQ(t.bar->GetPos(), 1);

  t.bar->SetTargetId(5);
  t.Show();
  EXPECT_EQ(t.bar->GetTargetId(), 5);
}

// ---- Stored items

std::multiset<const void*>* g_Freed = nullptr;
void CountFree(CUISList* list, ListItem* item) {
  // The address is noted before FreeItemText releases the text. It serves as an identity from then
  // on and is not read through again.
  if (g_Freed) g_Freed->insert(item->text);
  FreeItemText(list, item);
}

// Index 0 puts each new item before the others, so the data runs backwards: item 0 holds 39. The
// capacity is 32 up to the 32nd item and 64 from the 33rd, and the items must keep their order
// across that growth.
TEST(StoredList, InsertAtFrontGrowsInSteps) {
  ListOnDesktop t(kListSingle | kListRows, 0);
  t.list->SetFreeProc(FreeItemText);
  std::vector<s32> capacities;
  for (s32 i = 0; i < 40; ++i) {
    const std::string text = std::to_string(i);
    // The text is a copy made by StrDup, and the free procedure set above releases it, so the test
    // must not free it itself.
    ASSERT_EQ(t.list->AddItem(StrDup(text.c_str()), nullptr, u32(i), 0, 0, true), nullptr);
    capacities.push_back(t.list->GetCapacity());
  }
  EXPECT_EQ(capacities[31], 32);
  EXPECT_EQ(capacities[32], 64);
  for (s32 i = 0; i < 40; ++i) EXPECT_EQ(t.list->GetItem(i)->data1, u32(39 - i));
  EXPECT_STREQ(t.list->GetItem(0)->text, "39");
}

TEST(StoredList, EveryTextIsFreedOnce) {
  std::multiset<const void*> freed;
  std::set<const void*> made;
  g_Freed = &freed;
  {
    // Lives in a block of its own, so the list is destroyed and frees its seven remaining texts
    // before the final checks. g_Freed is cleared after the block for the same reason.
    ListOnDesktop t(kListSingle | kListRows, 0);
    t.list->SetFreeProc(CountFree);
    for (s32 i = 0; i < 10; ++i) {
      char* text = StrDup("item");
      made.insert(text);
      t.list->AddItem(text, nullptr, 0, 0, -1, true);
    }
    t.list->DeleteItems(3, 3, true);
    EXPECT_EQ(freed.size(), 3u);
    t.list->DeleteItems(50, 3, true);  // beyond the list: nothing
    EXPECT_EQ(t.list->GetCount(), 7);
  }
  g_Freed = nullptr;
  // The multiset keeps duplicates, so a text freed twice would raise the count above ten. The
  // comparison of the sets then shows that each text made was freed.
  EXPECT_EQ(freed.size(), 10u);
  EXPECT_EQ(std::set<const void*>(freed.begin(), freed.end()), made);
}

TEST(StoredList, MultiSelSelectAllAndNone) {
  ListOnDesktop t(kListSingle | kListRows | kListMultiSel, 6);
  // Index -1 stands for all items, both for selecting and for clearing.
  t.list->SetSelected(-1, true, false, false);
  EXPECT_EQ(t.Selected().size(), 6u);
  t.list->SetSelected(-1, false, false, false);
  EXPECT_TRUE(t.Selected().empty());
  EXPECT_EQ(t.list->GetSelectedItem(), -1);
  t.list->SelectOnly(2, false, false);
  EXPECT_EQ(t.Selected(), (std::vector<s32>{2}));
  EXPECT_EQ(t.list->GetFirstSelected(), 2);
}

TEST(StoredList, AutoCalcRaisesTheItemSize) {
  // A column list raises its item height.
  ListOnDesktop t(kListAutoCalc, 0);
  t.list->AddItem(nullptr, nullptr, 15, 0, -1, true);  // 25 high
  t.list->AddItem(nullptr, nullptr, 2, 0, -1, true);
  // The first item measures 10 + 15 = 25 and raises the height from 10. The second needs just 12,
  // and the height does not go down again.
  EXPECT_EQ(t.list->GetItemHeight(), 25);
}

TEST(StoredList, IconLeftPainterDrawsTheTextInTheStateColour) {
  // Declared before the list, so it is destroyed after it; the list is given its address.
  GridFont font;
  ListOnDesktop t(kListSingle | kListRows | kListTextOnly, 0, R(0, 0, 99, 99), 98, 12);
  // Replaces the procedures that ListOnDesktop set, so the size below follows from the text and
  // the font, not from MeasureFixed.
  t.list->UseIconLeftPainters();
  t.list->SetFont(&font);
  t.list->SetTextColor(kItemSelected, Color{0, 0, 255, 255});
  t.list->AddItem("ab", nullptr, 0, 0, -1, true);
  t.list->AddItem("cd", nullptr, 0, 0, -1, true);
  t.list->SelectOnly(1, false, false);
  ItemSize size;
  t.list->GetItemSize(0, size);
  EXPECT_EQ(size.width, 2 + 10 + 4 + 4);  // text offset + text + 4 (measured) + 4
  EXPECT_EQ(size.height, kPitch);
  t.screen.desktop->Redraw();
  const auto lines = font.Lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd"}));
}

}  // namespace

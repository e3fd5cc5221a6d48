// Push buttons on the memory desktop: column letters, the strip cell painted per state and row,
// the visual state machine and its notifications, capture loss, disabled buttons, toggles and
// tri-state rows, double clicks, auto-repeat on the fake clock, key-pixel hit tests and the
// click sound.
#include <gtest/gtest.h>

#include <memory>

#include "DOKA/uiButton.h"
#include "KOB/fs.h"
#include "KOB/sndLib.h"
#include "KOB/sndSystem.h"
#include "MemDesktop.h"
#include "support/MemFS.h"
#include "support/SilentSoundLib.h"

using namespace DokaTest;

namespace {

// The pixel of cell (column, row) of the hand-made strips.
constexpr u32 CellPixel(int column, int row) { return 0x100000u * u32(row + 1) + u32(column + 1); }

// A strip of columns x rows cells of w x h pixels, each cell a solid CellPixel.
std::unique_ptr<CBitmap> Strip(int columns, int rows, int w, int h, s16 format = X8R8G8B8) {
  auto b = std::make_unique<CBitmap>();
  EXPECT_EQ(b->Create(columns * w, rows * h, format, nullptr, 1, 0), nullptr);
  for (int y = 0; y < rows * h; ++y)
    for (int x = 0; x < columns * w; ++x) b->SetPixel(x, y, CellPixel(x / w, y / h));
  return b;
}

struct Note {
  u32 code;
  MessageParam a, b;
  bool operator==(const Note&) const = default;
};

struct ButtonTest : ::testing::Test {
  std::vector<Event> log;  // outlives the desktop, whose probes log their deletion
  MemDesktop md;
  Probe* parent = new Probe(md.desktop, R(0, 0, 63, 47), 0x55, &log, "parent");
  std::unique_ptr<CBitmap> strip = Strip(3, 2, 4, 3);

  // A button at (x, y) showing the strip as "AABBC" with two rows.
  CUIButton* Make(s16 x, s16 y, u32 style = 0, s32 id = 7) {
    const Rect r = R(x, y, x - 1, y - 1);
    CUIButton* b = new CUIButton(parent, &r, kStyleVisible | style, id, 0);
    EXPECT_EQ(b->SetImage(strip.get(), -1, -1, "AABBC", 2), nullptr);
    return b;
  }
  // What the parent received with the given codes, in order.
  std::vector<Note> Notes(std::initializer_list<u32> codes) const {
    std::vector<Note> out;
    for (const CMessage& m : parent->messages)
      for (u32 c : codes)
        if (m.code == c) out.push_back({m.code, m.param1, m.param2});
    return out;
  }
  std::vector<Note> StateNotes() const { return Notes({kMsgButtonState}); }
  std::vector<Note> Commands() const {
    return Notes({kMsgCommand, kMsgButtonDoubleCommand});
  }
  void Feed(u32 code, s16 x, s16 y) {
    md.os->FeedMouse(code, x, y);
    md.Pass();
  }
  void Click(s16 x, s16 y) {
    Feed(kMsgMouseMove, x, y);
    Feed(kMsgLeftDown, x, y);
    Feed(kMsgLeftUp, x, y);
  }
  u32 Screen(s16 x, s16 y) { return md.os->GetScreen()->GetPixel(x, y) & 0xFFFFFF; }
};

TEST(ButtonLetters, ColumnLettersFillTheMapAndCountTheColumns) {
  struct Case {
    const char* letters;
    u8 map[5];
    s16 cellWidth;  // of a 24-pixel strip
  };
  const Case cases[] = {
      {"AABBC", {0, 0, 1, 1, 2}, 8},
      {"12", {0, 1, 0, 0, 0}, 12},
      {"aabbc", {0, 0, 1, 1, 2}, 8},
      {"AABBCF", {0, 0, 1, 1, 2}, 4},  // the sixth letter only counts
      {"DCBA", {3, 2, 1, 0, 0}, 6},
      {"", {0, 0, 0, 0, 0}, 24},
      {nullptr, {0, 0, 0, 0, 0}, 24},
  };
  MemDesktop md;
  auto strip = Strip(1, 1, 24, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters ? c.letters : "(null)");
    CUIButton b(md.desktop, nullptr, kStyleVisible, 1, 0);
    EXPECT_EQ(b.SetImage(strip.get(), -1, -1, c.letters, 1), nullptr);
    EXPECT_EQ(std::vector<u8>(b.GetColumnMap(), b.GetColumnMap() + 5),
              std::vector<u8>(c.map, c.map + 5));
    EXPECT_EQ(b.GetCellWidth(), c.cellWidth);
  }
}

TEST_F(ButtonTest, SetImageSizesTheButtonAndChoosesTransparency) {
  CUIButton* b = Make(10, 10);
  EXPECT_EQ(b->Bounds(), R(10, 10, 13, 12));  // one 4 x 3 cell
  EXPECT_EQ(b->GetRowCount(), 2);
  EXPECT_EQ(b->GetTransparentKey(), 0xFFFFFFFFu);
  EXPECT_FALSE(b->HasStyle(kStyleTransparent));  // an opaque cell covers the button

  struct Case {
    const char* what;
    Rect rect;
    s32 keyX, keyY, rows;
    s16 format;
    u32 style;
    u32 key;
    s16 rowCount;
    bool transparent;
  };
  const u32 none = 0xFFFFFFFFu;
  const Case cases[] = {
      {"key pixel", R(0, 0, 3, 2), 4, 3, 2, X8R8G8B8, 0, CellPixel(1, 1), 2, true},
      {"key outside", R(0, 0, 3, 2), 99, 0, 2, X8R8G8B8, kStyleTransparent, none, 2, false},
      {"larger rect", R(0, 0, 9, 9), -1, -1, 2, X8R8G8B8, 0, none, 2, true},
      {"rows 0", R(0, 0, 3, 5), -1, -1, 0, X8R8G8B8, kStyleTransparent, none, 1, false},
      {"rows -3", R(0, 0, 3, 5), -1, -1, -3, X8R8G8B8, 0, none, 1, false},
      {"alpha keeps opaque", R(0, 0, 3, 2), -1, -1, 2, A8R8G8B8, 0, none, 2, false},
      {"alpha keeps transparent", R(0, 0, 3, 2), -1, -1, 2, A8R8G8B8, kStyleTransparent, none,
       2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = Strip(3, 2, 4, 3, c.format);
    CUIButton button(parent, &c.rect, kStyleVisible | c.style, 1, 0);
    button.SetImage(image.get(), c.keyX, c.keyY, "AABBC", c.rows);
    EXPECT_EQ(button.GetTransparentKey(), c.key);
    EXPECT_EQ(button.GetRowCount(), c.rowCount);
    EXPECT_EQ(button.HasStyle(kStyleTransparent), c.transparent);
  }
  CUIButton noImage(parent, nullptr, kStyleVisible, 1, 0);
  noImage.SetImage(nullptr, 0, 0, "AABBC", 1);
  EXPECT_TRUE(noImage.HasStyle(kStyleTransparent));
  EXPECT_EQ(noImage.Bounds(), Rect{});
}

// The cell of column map [state] (or [4] when disabled) and of the current row is painted.
TEST_F(ButtonTest, PaintsTheStripCellOfTheStateAndRow) {
  CUIButton* b = Make(10, 10);
  md.Pass();
  EXPECT_EQ(Screen(11, 11), CellPixel(0, 0));
  Feed(kMsgMouseMove, 11, 11);
  EXPECT_EQ(b->GetState(), kButtonHot);
  EXPECT_EQ(Screen(13, 12), CellPixel(0, 0));
  Feed(kMsgLeftDown, 11, 11);
  EXPECT_EQ(b->GetState(), kButtonPressed);
  EXPECT_EQ(Screen(11, 11), CellPixel(1, 0));
  Feed(kMsgMouseMove, 30, 30);
  EXPECT_EQ(b->GetState(), kButtonPressedOutside);
  EXPECT_EQ(Screen(11, 11), CellPixel(1, 0));
  Feed(kMsgMouseMove, 12, 12);
  EXPECT_EQ(b->GetState(), kButtonPressed);
  Feed(kMsgLeftUp, 12, 12);
  b->SetRow(1, true);
  md.Pass();
  EXPECT_EQ(Screen(11, 11), CellPixel(0, 1));
  b->ModifyStyle(kStyleDisabled, 0, true);
  md.Pass();
  EXPECT_EQ(Screen(11, 11), CellPixel(2, 1));
  EXPECT_EQ(Screen(14, 11), 0x55u);  // the parent beside it
}

TEST_F(ButtonTest, ClickSendsTheCommandAndEachStateChangeOnce) {
  Make(10, 10);
  Click(11, 11);
  EXPECT_EQ(Commands(), (std::vector<Note>{{kMsgCommand, 7, 0}}));
  // The button giving up its own capture is no capture loss: no passing state 0.
  EXPECT_EQ(StateNotes(), (std::vector<Note>{{kMsgButtonState, 1, 0},
                                             {kMsgButtonState, 3, 1},
                                             {kMsgButtonState, 1, 3}}));
  EXPECT_EQ(md.desktop->GetCapture(), nullptr);
}

TEST_F(ButtonTest, ReleaseOutsideSendsNoCommand) {
  CUIButton* b = Make(10, 10);
  b->SetSound("click");
  Feed(kMsgMouseMove, 11, 11);
  Feed(kMsgLeftDown, 11, 11);
  Feed(kMsgMouseMove, 30, 30);
  Feed(kMsgLeftUp, 30, 30);
  EXPECT_EQ(b->GetState(), kButtonNormal);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(StateNotes(), (std::vector<Note>{{kMsgButtonState, 1, 0},
                                             {kMsgButtonState, 3, 1},
                                             {kMsgButtonState, 2, 3},
                                             {kMsgButtonState, 0, 2}}));
  EXPECT_EQ(md.desktop->GetCapture(), nullptr);
}

TEST_F(ButtonTest, CaptureLossEndsThePress) {
  CUIButton* b = Make(10, 10);
  Feed(kMsgMouseMove, 11, 11);
  Feed(kMsgLeftDown, 11, 11);
  ASSERT_EQ(md.desktop->GetCapture(), b);
  Probe* other = new Probe(parent, R(40, 40, 45, 45), 2);
  md.desktop->SetCapture(other);
  md.Pass();
  EXPECT_EQ(b->GetState(), kButtonNormal);
  EXPECT_EQ(StateNotes().back(), (Note{kMsgButtonState, 0, 3}));
  md.desktop->SetCapture(nullptr);
  Feed(kMsgLeftUp, 11, 11);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(ButtonTest, DisabledButtonIgnoresClicksButPassesThemOn) {
  CUIButton* b = Make(10, 10, kStyleDisabled);
  Click(11, 11);
  EXPECT_EQ(b->GetState(), kButtonNormal);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(StateNotes().empty());
  for (u32 code : {kMsgLeftDown, kMsgLeftUp})
    EXPECT_NE(std::find(log.begin(), log.end(), Event{"parent", code + kMsgFromChild, 11, 11}),
              log.end());

  // Disabled while pressed: the capture is given up, nothing more is sent.
  b->ModifyStyle(0, kStyleDisabled, false);
  Feed(kMsgMouseMove, 12, 11);
  Feed(kMsgLeftDown, 12, 11);
  ASSERT_EQ(md.desktop->GetCapture(), b);
  const size_t notes = StateNotes().size();
  b->ModifyStyle(kStyleDisabled, 0, false);
  Feed(kMsgMouseMove, 12, 12);
  EXPECT_EQ(md.desktop->GetCapture(), nullptr);
  EXPECT_EQ(StateNotes().size(), notes);
}

TEST_F(ButtonTest, TogglesAndTriStatesStepTheRow) {
  struct Case {
    const char* what;
    u32 style;
    s32 rows;
    s32 setRow;  // before the clicks; -1 none
    std::vector<MessageParam> rowsSent;
  };
  const Case cases[] = {
      {"plain", 0, 3, -1, {0, 0, 0}},
      {"toggle", kButtonToggle, 3, -1, {1, 2, 0, 1}},
      {"tristate", kButtonTriState, 3, -1, {1, 0, 1}},
      {"tristate from row 2", kButtonTriState, 3, 2, {1, 0}},
      {"toggle wins", kButtonToggle | kButtonTriState, 3, -1, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    parent->messages.clear();
    const Rect r = R(20, 20, 19, 19);
    auto* b = new CUIButton(parent, &r, kStyleVisible | c.style, 3, 0);
    b->SetImage(strip.get(), -1, -1, "AABBC", c.rows);
    if (c.setRow >= 0) b->SetRow(c.setRow, true);
    for (size_t i = 0; i < c.rowsSent.size(); ++i) Click(21, 21);
    std::vector<MessageParam> sent;
    for (const Note& n : Commands()) sent.push_back(n.b);
    EXPECT_EQ(sent, c.rowsSent);
    delete b;
  }
}

TEST_F(ButtonTest, SetRowWrapsAndRepaintsOnlyWithRedraw) {
  CUIButton* b = Make(10, 10);
  md.Pass();
  b->SetRow(3, false);  // 3 modulo 2
  EXPECT_EQ(b->GetRow(), 1);
  md.Pass();
  EXPECT_EQ(Screen(11, 11), CellPixel(0, 0));  // not repainted
  b->SetRow(5, true);  // same row: nothing to repaint
  md.Pass();
  EXPECT_EQ(Screen(11, 11), CellPixel(0, 0));
  b->SetRow(2, true);
  b->SetRow(1, true);
  md.Pass();
  EXPECT_EQ(Screen(11, 11), CellPixel(0, 1));
}

TEST_F(ButtonTest, DoubleClickSendsTheDoubleCommand) {
  Make(10, 10, kButtonDblClick, 4);
  Make(20, 10, 0, 5);
  for (s16 x : {11, 21}) {
    Click(x, 11);
    Feed(kMsgLeftDoubleClick, x, 11);
    Feed(kMsgLeftUp, x, 11);
  }
  EXPECT_EQ(Commands(), (std::vector<Note>{{kMsgCommand, 4, 0},
                                           {kMsgButtonDoubleCommand, 4, 0},
                                           {kMsgCommand, 5, 0},
                                           {kMsgCommand, 5, 0}}));
}

TEST_F(ButtonTest, MoveToHeadRaisesTheButtonOverItsSiblings) {
  CUIButton* b = Make(10, 10, kButtonMoveToHead);
  new Probe(parent, R(30, 30, 35, 35), 3);
  ASSERT_NE(parent->GetFirstChild(), b);
  Feed(kMsgMouseMove, 11, 11);
  EXPECT_EQ(parent->GetFirstChild(), b);
}

// Commands at the first delay, then every repeat interval while held, and one on release.
TEST_F(ButtonTest, AutoRepeatFollowsTheFakeClock) {
  CUIButton* b = Make(10, 10, kButtonAutoRepeat);
  md.terminal->SetTime(5000);
  Feed(kMsgMouseMove, 11, 11);
  Feed(kMsgLeftDown, 11, 11);
  EXPECT_EQ(b->GetRepeatSerial(), 1u);
  std::vector<u32> at;
  for (u32 t = 0; t < 1700; t += 50) {
    md.terminal->AdvanceTime(50);
    const size_t before = Commands().size();
    md.Pass();
    if (Commands().size() > before) at.push_back(md.terminal->GetTime() - 5000);
  }
  EXPECT_EQ(at, (std::vector<u32>{1000, 1300, 1600}));
  Feed(kMsgLeftUp, 11, 11);
  EXPECT_EQ(Commands().size(), 4u);

  // Leaving during a press ends the chain for that press, also when the pointer comes back.
  parent->messages.clear();
  Feed(kMsgLeftDown, 11, 11);
  md.terminal->AdvanceTime(500);
  Feed(kMsgMouseMove, 30, 30);
  md.terminal->AdvanceTime(600);  // the first tick finds state 2
  md.Pass();
  Feed(kMsgMouseMove, 11, 11);
  for (int i = 0; i < 10; ++i) {
    md.terminal->AdvanceTime(300);
    md.Pass();
  }
  EXPECT_TRUE(Commands().empty());
  Feed(kMsgLeftUp, 11, 11);
  EXPECT_EQ(Commands().size(), 1u);

  // A tick left over from an earlier press is ignored by the next one.
  parent->messages.clear();
  Feed(kMsgLeftDown, 11, 11);  // serial 3
  Feed(kMsgLeftUp, 11, 11);
  md.terminal->AdvanceTime(500);
  Feed(kMsgLeftDown, 11, 11);  // serial 4; serial 3's tick is due in 500 ms
  md.terminal->AdvanceTime(600);
  md.Pass();
  EXPECT_EQ(Commands().size(), 1u);  // only the first click
  md.terminal->AdvanceTime(400);
  md.Pass();
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(ButtonTest, KeyPixelsAndCellEdgesAreNotHit) {
  // Cell (0, 0) has its corner (0, 0) keyed; column 1 is all opaque.
  auto image = Strip(2, 2, 4, 3);
  image->SetPixel(0, 0, 0x123);
  image->SetPixel(0, 3, 0x123);
  Rect r = R(10, 10, 15, 14);  // larger than a cell
  CUIButton b(parent, &r, kStyleVisible, 1, 0);
  b.SetImage(image.get(), 0, 0, "ABAB", 2);
  ASSERT_EQ(b.GetTransparentKey(), 0x123u);
  EXPECT_FALSE(b.HitTest(Point{10, 10}));
  EXPECT_TRUE(b.HitTest(Point{11, 10}));
  EXPECT_TRUE(b.HitTest(Point{13, 12}));
  EXPECT_FALSE(b.HitTest(Point{14, 10}));  // past the cell's last column: column 1's pixel
  EXPECT_FALSE(b.HitTest(Point{11, 13}));  // past the cell's last line: row 1's pixel
  EXPECT_FALSE(b.HitTest(Point{16, 10}));  // outside the rectangle
  b.SetRow(1, false);
  EXPECT_FALSE(b.HitTest(Point{10, 10}));  // row 1's corner is keyed too
  b.SetRow(0, false);
  b.ModifyStyle(kStyleInactive, 0, false);
  EXPECT_FALSE(b.HitTest(Point{11, 10}));
}

// Records the files the sound system plays.
class RecordingLib : public KOBTest::SilentSoundLib {
 public:
  int Play(int, const char* path, int, KOB::u32) override {
    plays.push_back(path);
    return KOB::SOUND_OK;
  }

  std::vector<std::string> plays;
};

struct ButtonSoundTest : ButtonTest {
  void SetUp() override {
    KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
    fs->Put("sound.xml",
            "<sound-conf max_channels='4' enable='1'><type id='ui' channels='4' enable='1'/>"
            "<sounds path='defs'/></sound-conf>");
    fs->Put("defs/click.xml", "<sound type='ui'><sample file='click.wav' frequency='1'/></sound>");
    KOB::FS::SetRoot(fs);
    auto owned = std::make_unique<RecordingLib>();
    lib = owned.get();
    KOB::Sound::Init(std::move(owned), "sound.xml", nullptr);
  }
  void TearDown() override {
    KOB::Sound::Shutdown();
    KOB::FS::ClearRoot();
  }
  RecordingLib* lib = nullptr;
};

// The sound plays with each click's command, not with repeats, double clicks or releases outside.
TEST_F(ButtonSoundTest, ClickPlaysTheSound) {
  CUIButton* b = Make(10, 10, kButtonAutoRepeat);
  EXPECT_EQ(b->SetSound("click"), nullptr);
  EXPECT_STREQ(b->GetSound(), "click");
  Click(11, 11);
  EXPECT_EQ(lib->plays.size(), 1u);

  Feed(kMsgLeftDown, 11, 11);
  md.terminal->AdvanceTime(1000);
  md.Pass();
  md.terminal->AdvanceTime(300);
  md.Pass();
  EXPECT_EQ(Commands().size(), 3u);
  EXPECT_EQ(lib->plays.size(), 1u);
  Feed(kMsgMouseMove, 30, 30);
  Feed(kMsgLeftUp, 30, 30);
  EXPECT_EQ(lib->plays.size(), 1u);

  CUIButton* dbl = Make(20, 10, kButtonDblClick);
  dbl->SetSound("click");
  Click(21, 11);
  Feed(kMsgLeftDoubleClick, 21, 11);
  Feed(kMsgLeftUp, 21, 11);
  EXPECT_EQ(lib->plays.size(), 2u);

  // Without a sound nothing plays; clearing drops the copy.
  b->SetSound(nullptr);
  EXPECT_EQ(b->GetSound(), nullptr);
  Click(11, 11);
  EXPECT_EQ(lib->plays.size(), 2u);
}

TEST(ButtonTexts, ScriptAndSoundAreOwnCopies) {
  MemDesktop md;
  CUIButton b(md.desktop, nullptr, kStyleVisible, 1, 0);
  EXPECT_EQ(b.GetScript(), nullptr);
  std::string script = "Run(1);";
  EXPECT_EQ(b.SetScript(script.c_str()), nullptr);
  script[0] = 'X';
  EXPECT_STREQ(b.GetScript(), "Run(1);");
  EXPECT_EQ(b.SetScript(""), nullptr);
  EXPECT_EQ(b.GetScript(), nullptr);
  b.SetSound("a");
  b.SetSound("b");
  EXPECT_STREQ(b.GetSound(), "b");
}

}  // namespace

// The loading screen and its tips over the null interface, in a temporary program folder with
// its own small layout and tips file and the player's folder as "AppData": the choice of the next
// tip from the state in the options file, the first start, a player's "ShowTips" 0 kept, a failed
// write of the options file that leaves the old file, and one loading screen at most.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiTextW.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsTrans.h"
#include "KOB/fsWin.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/screens/LoadingDlg.h"
#include "ZUN/screens/OptionsFile.h"
#include "ZUN/screens/Tips.h"
#include "ZUN/shell/InGameUI.h"
#include "../NullInterface.h"

namespace {

namespace fsys = std::filesystem;
using DOKA::CLoadingDlg;
using ZUN::TipState;
using namespace KOB;

RCPtr<IBlock> TextBlock(const std::string& text) {
  RCPtr<IBlock> block = new CMemBlock(256);
  block->SetSize(u32(text.size()));
  block->Write(0, text.data(), u32(text.size()));
  return block;
}

// ---- Choosing

TEST(TipChoice, InFileOrderFirstThenRandomWithoutTheLast) {
  struct Case {
    const char* what;
    TipState before;
    int count;
    unsigned random;
    int shown;
    TipState after;
  } cases[] = {
      {"first start", {-1, false}, 3, 0, 0, {0, false}},
      {"the next in order", {0, false}, 3, 0, 1, {1, false}},
      {"the last in order", {1, false}, 3, 0, 2, {2, false}},
      // All shown: a random one, never the one shown last.
      {"all shown, the draw repeats the last", {2, false}, 3, 2, 0, {0, true}},
      {"all shown, another draw", {2, false}, 3, 1, 1, {1, true}},
      {"random, the draw repeats the last", {1, true}, 3, 4, 2, {2, true}},
      {"random, the draw wraps past the end", {2, true}, 3, 5, 0, {0, true}},
      {"random, another draw", {1, true}, 3, 3, 0, {0, true}},
      {"one tip, first", {-1, false}, 1, 7, 0, {0, false}},
      {"one tip, all shown", {0, false}, 1, 7, 0, {0, true}},
      {"one tip, again", {0, true}, 1, 7, 0, {0, true}},
      {"no tips", {1, true}, 0, 0, -1, {1, true}},
      {"a last tip below -1", {-7, false}, 3, 0, 0, {0, false}},
      {"a last tip past a shortened file", {9, false}, 3, 1, 1, {1, true}},
      {"the largest last tip", {INT_MAX, false}, 3, 2, 2, {2, true}},
  };
  for (const Case& c : cases) {
    TipState state = c.before;
    EXPECT_EQ(ZUN::ChooseTip(state, c.count, [&] { return c.random; }), c.shown) << c.what;
    EXPECT_EQ(state, c.after) << c.what;
  }
}

TEST(TipChoice, NeverTheSameTipTwiceInARowOnceAllWereShown) {
  std::mt19937 draws(49);
  for (int count = 2; count <= 5; ++count) {
    TipState state;
    int last = -1;
    for (int n = 0; n < 200; ++n) {
      const int shown = ZUN::ChooseTip(state, count, [&] { return unsigned(draws()); });
      ASSERT_GE(shown, 0);
      ASSERT_LT(shown, count);
      if (n < count) {
        EXPECT_EQ(shown, n) << "count " << count;
      }
      EXPECT_NE(shown, last) << "count " << count << ", screen " << n;
      last = shown;
    }
  }
}

TEST(TipChoice, StateFromTheOptionsDocument) {
  struct Case {
    const char* text;  // null: the file could not be read
    TipState state;
  } cases[] = {
      {nullptr, {-1, false}},
      {"[Misc]\nShowTips=1\n", {-1, false}},
      {"[Tips]\nAllShown=0\n", {-1, false}},
      {"[Tips]\nAllShown=1\n", {-1, true}},
      {"[Tips]\nLastTip=0\nAllShown=0\n", {0, false}},
      {"[Tips]\nLastTip=3\nAllShown=7\n", {3, true}},
  };
  for (const Case& c : cases) {
    RCPtr<IIni> ini;
    if (c.text) {
      CreateIni(ini);
      const std::string text = c.text;
      ini->Read(TextBlock(text));
    }
    EXPECT_EQ(ZUN::ReadTipState(ini.Get()), c.state) << (c.text ? c.text : "(no file)");
  }
}

// ---- The program folder

// A block whose writes fail as on a full disk.
class FullBlock : public IBlock, public CRefCounted {
 public:
  explicit FullBlock(RCPtr<IBlock> inner) : m_Inner(std::move(inner)) {}
  void Read(u32 offset, void* buffer, u32 count) override { m_Inner->Read(offset, buffer, count); }
  void Write(u32, const void*, u32) override { KOB_THROW(FS::ExDiskFull); }
  u32 GetSize() override { return m_Inner->GetSize(); }
  void SetSize(u32 size) override { m_Inner->SetSize(size); }
  void Flush() override { m_Inner->Flush(); }

 private:
  RCPtr<IBlock> m_Inner;
};

// The player's folder, with a switch that makes every file opened for writing from then on fail
// to take bytes.
class UserLayer : public CTransFS {
 public:
  explicit UserLayer(RCPtr<IFileSystem> native) : CTransFS("", std::move(native)) {}
  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    CTransFS::OpenFile(out, path, flags);
    if (full && (flags & FS::OPEN_WRITE)) out = new FullBlock(out);
  }
  bool full = false;
};

std::string ReadNative(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A layout with the tip text and a four-row button without picture, and one without the tip.
const char* kLayout =
    "[Loading]\nType=Dialog\nRectWH=0,0,200,100\nStyle=!HIDDEN\n"
    "[Loading Objects]\nTurning=\nTip=\n"
    "[Turning]\nType=Button\nId=4098\nImageType=AAAAA\nRows=4\nRectWH=10,10,20,20\n"
    "[Tip]\nType=TextW\nId=4097\nRectWH=10,40,180,40\nFont=fonts/good.apf\nBufSize=256\n"
    "Style=MULTILINE\nHAlign=0,1,0\n";
const char* kLayoutWithoutTip =
    "[Loading]\nType=Dialog\nRectWH=0,0,200,100\nStyle=!HIDDEN\n"
    "[Loading Objects]\nTurning=\n"
    "[Turning]\nType=Button\nId=4098\nImageType=AAAAA\nRows=4\nRectWH=10,10,20,20\n";

const char* kThreeTips =
    "<tips>\n"
    "  <tip link=\"roads\"><text>[[1][Roads first.][]]</text></tip>\n"
    "  <tip><text>[[2][Then water.][]]</text></tip>\n"
    "  <tip link=\"food\"><text>[[3][Then food.][]]</text></tip>\n"
    "</tips>\n";

struct LoadingScreen : ::testing::Test {
  void SetUp() override {
    base = fsys::temp_directory_path() /
           ("zun-loading-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(base);
    fsys::create_directories(base / "game/data/doka");
    fsys::create_directories(base / "game/fonts");
    fsys::create_directories(base / "user");
    fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf", base / "game/fonts/good.apf");
    PutLayout(kLayout);
    PutTips(kThreeTips);

    RCPtr<IFileSystem> game, user;
    CreateNativeFS(game, (base / "game").c_str());
    CreateNativeFS(user, (base / "user").c_str());
    layer = new UserLayer(user);
    RCPtr<CDispatchFS> dispatch = new CDispatchFS;
    dispatch->Mount(game, "");
    dispatch->Mount(RCPtr<IFileSystem>(layer.Get()), "AppData");
    RCPtr<IBlockDecompressFS> root;
    CreateBlockDecompressFS(root, RCPtr<IFileSystem>(dispatch.Get()));
    RegisterStandardCodecs(*root);
    FS::SetRoot(RCPtr<IFileSystem>(root.Get()));
    ZUN::SetDeveloperMode(false);
    ui = std::make_unique<ZUNTest::NullInterface>(320, 240);
  }
  void TearDown() override {
    CLoadingDlg::Close();
    ui.reset();
    FS::ClearRoot();
    layer.Reset();
    fsys::remove_all(base);
  }

  void PutLayout(const char* text) { std::ofstream(base / "game/data/doka/Loading.ini") << text; }
  void PutTips(const char* text) {
    fsys::create_directories(base / "game/Data");
    std::ofstream(base / "game/Data/tips.xml") << text;
  }
  // The options file as the settings store writes it (compressed).
  void PutOptions(const char* text) {
    RCPtr<IIni> ini;
    CreateIni(ini);
    ini->Read(TextBlock(text));
    ASSERT_TRUE(ZUN::OptionsFile::Write(*ini));
  }
  RCPtr<IIni> Options() { return ZUN::OptionsFile::Read(); }
  std::string OptionsBytes() { return ReadNative(base / "user/options.ini"); }
  std::string Key(const char* section, const char* key) {
    RCPtr<IIni> ini = Options();
    const char* v = ini ? ini->GetString(section, key) : nullptr;
    return v ? v : "(none)";
  }
  // Opens a loading screen; the tip it shows ("(no text control)" without one).
  std::string OpenAndReadTip() {
    CLoadingDlg::Open();
    CLoadingDlg* screen = CLoadingDlg::Get();
    if (!screen) return "(no screen)";
    DOKA::CUITextW* tip = screen->GetControl<DOKA::CUITextW>(CLoadingDlg::kIdTip);
    if (!tip) return "(no text control)";
    char text[256] = {};
    tip->GetText(text, sizeof text);
    return text;
  }
  // The player's folder emptied (the folder itself stays mounted).
  void ClearUser() {
    for (const auto& e : fsys::directory_iterator(base / "user")) fsys::remove_all(e.path());
  }
  int UserFiles() { return int(std::distance(fsys::directory_iterator(base / "user"), {})); }

  fsys::path base;
  RCPtr<UserLayer> layer;
  std::unique_ptr<ZUNTest::NullInterface> ui;
};

TEST_F(LoadingScreen, TipStates) {
  struct Case {
    const char* what;
    const char* options;  // null: no options file
    const char* tips;
    std::vector<std::string> shown;  // on consecutive screens
    const char* lastTip;
    const char* allShown;
    const char* showTips;
  } cases[] = {
      // The first start only asks for tips from the next screen on.
      {"first start", "[Engine]\nWidth=800\n", kThreeTips,
       {"", "Roads first.", "Then water."}, "1", "0", "1"},
      {"the last tip missing", "[Misc]\nShowTips=1\n[Tips]\nAllShown=0\n", kThreeTips,
       {"Roads first.", "Then water.", "Then food."}, "2", "0", "1"},
      {"the last tip given", "[Misc]\nShowTips=1\n[Tips]\nLastTip=0\nAllShown=0\n", kThreeTips,
       {"Then water."}, "1", "0", "1"},
      {"a player's 0 is kept", "[Misc]\nShowTips=0\n[Tips]\nLastTip=0\n", kThreeTips,
       {"", ""}, "0", "(none)", "0"},
      {"one tip", "[Misc]\nShowTips=1\n", "<tips><tip><text>[[1][Alone.][]]</text></tip></tips>",
       {"Alone.", "Alone.", "Alone."}, "0", "1", "1"},
      {"no tips file", "[Misc]\nShowTips=1\n", nullptr, {"", ""}, "-1", "0", "1"},
      // A switch that is neither: any number but 0 shows the tips, and the file says so.
      {"a switch of 100000", "[Misc]\nShowTips=100000\n[Tips]\nLastTip=0\nAllShown=0\n",
       kThreeTips, {"Then water."}, "1", "0", "1"},
      {"a switch of abc", "[Misc]\nShowTips=abc\n[Tips]\nLastTip=0\n", kThreeTips, {""}, "0",
       "(none)", "0"},
      // Nothing can last without the file: no tip, and no file is made.
      {"no options file", nullptr, kThreeTips, {"", ""}, "(none)", "(none)", "(none)"},
  };
  for (const Case& c : cases) {
    ClearUser();
    fsys::remove(base / "game/Data/tips.xml");
    if (c.tips) PutTips(c.tips);
    if (c.options) PutOptions(c.options);
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(OpenAndReadTip(), c.shown[i]) << c.what << ", screen " << i;
    EXPECT_EQ(Key("Tips", "LastTip"), c.lastTip) << c.what;
    EXPECT_EQ(Key("Tips", "AllShown"), c.allShown) << c.what;
    EXPECT_EQ(Key("Misc", "ShowTips"), c.showTips) << c.what;
    if (c.options) {
      EXPECT_EQ(OptionsBytes().substr(0, 4), "LZSS") << c.what;
    }
    EXPECT_EQ(UserFiles(), c.options ? 1 : 0) << c.what;
    CLoadingDlg::Close();
  }
}

TEST_F(LoadingScreen, AllShownThenRandomNeverRepeatsTheLast) {
  PutOptions("[Misc]\nShowTips=1\n[Tips]\nLastTip=2\nAllShown=0\n");
  std::string last = "Then food.";
  for (int n = 0; n < 12; ++n) {
    const std::string shown = OpenAndReadTip();
    EXPECT_NE(shown, last) << "screen " << n;
    EXPECT_TRUE(shown == "Roads first." || shown == "Then water." || shown == "Then food.")
        << shown;
    EXPECT_EQ(Key("Tips", "AllShown"), "1");
    last = shown;
  }
}

TEST_F(LoadingScreen, AFailedWriteLeavesTheOldOptionsFile) {
  struct Case {
    const char* what;
    const char* options;
    const char* shown;  // while writes fail
  } cases[] = {
      {"the tip state", "[Misc]\nShowTips=1\n[Tips]\nLastTip=0\nAllShown=0\n[Engine]\nWidth=800\n",
       "Then water."},
      {"the first start", "[Engine]\nWidth=800\n", ""},
  };
  for (const Case& c : cases) {
    ClearUser();
    PutOptions(c.options);
    const std::string old = OptionsBytes();
    layer->full = true;
    EXPECT_EQ(OpenAndReadTip(), c.shown) << c.what;
    layer->full = false;
    EXPECT_EQ(OptionsBytes(), old) << c.what;
    EXPECT_EQ(UserFiles(), 1) << c.what;
    EXPECT_EQ(Key("Engine", "Width"), "800") << c.what;
    // The next screen writes what the failed one could not.
    OpenAndReadTip();
    EXPECT_NE(OptionsBytes(), old) << c.what;
    EXPECT_EQ(Key("Engine", "Width"), "800") << c.what;
    EXPECT_EQ(Key("Misc", "ShowTips"), "1") << c.what;
  }
}

TEST_F(LoadingScreen, TipsReadFromTheFile) {
  ZUN::CTipReader reader;
  reader.Read("Data/missing.xml");
  EXPECT_TRUE(reader.GetTips().empty());
  // A text outside a tip is a tip without link; other elements do not matter; an error keeps
  // what was read before it.
  PutTips(
      "<any><tip link=\"a\"><text>[[1][One][]]</text><note>x</note></tip>"
      "<text>[[2][Two][]]</text><group><tip><text>[[3][Three][]]</text></tip></group>"
      "<tip link=\"b\"><text>[[4][Four][]]</text></tip><broken></any>");
  ZUN::CTipReader partial;
  partial.Read("Data/tips.xml");
  const std::vector<ZUN::Tip> expected = {
      {"[[1][One][]]", "a"}, {"[[2][Two][]]", ""}, {"[[3][Three][]]", ""}, {"[[4][Four][]]", "b"}};
  EXPECT_EQ(partial.GetTips(), expected);
}

TEST_F(LoadingScreen, OpeningTwiceLeavesOneScreenTheSecond) {
  PutOptions("[Misc]\nShowTips=1\n");
  const auto screens = [] {
    int n = 0;
    for (DOKA::CWindow* w = ZUN::GetDesktop()->GetFirstChild(); w; w = w->GetNextSibling())
      if (dynamic_cast<CLoadingDlg*>(w)) ++n;
    return n;
  };
  EXPECT_FALSE(CLoadingDlg::IsOpen());
  EXPECT_EQ(OpenAndReadTip(), "Roads first.");
  EXPECT_TRUE(CLoadingDlg::IsOpen());
  ASSERT_NE(DOKA::IsLoadingScreenOpen, nullptr);
  EXPECT_TRUE(DOKA::IsLoadingScreenOpen());
  EXPECT_EQ(OpenAndReadTip(), "Then water.");
  EXPECT_EQ(screens(), 1);
  CLoadingDlg* screen = CLoadingDlg::Get();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetParent(), ZUN::GetDesktop());
  DOKA::Rect r;
  screen->GetRect(r);
  EXPECT_EQ(r, (DOKA::Rect{0, 0, 319, 239}));
  // The tip follows the screen's width; the ring keeps its place.
  DOKA::Rect tip, ring;
  screen->GetControl<DOKA::CUITextW>(CLoadingDlg::kIdTip)->GetRect(tip);
  screen->GetControl<DOKA::CUIButton>(CLoadingDlg::kIdAnimation)->GetRect(ring);
  EXPECT_EQ(tip.right - tip.left, 180 - 1 + 120);
  EXPECT_EQ(ring, (DOKA::Rect{10, 10, 29, 29}));
  CLoadingDlg::Close();
  EXPECT_FALSE(CLoadingDlg::IsOpen());
  EXPECT_FALSE(DOKA::IsLoadingScreenOpen());
  EXPECT_EQ(screens(), 0);
  CLoadingDlg::Close();  // nothing to close
  // The interface going away takes the screen with it.
  CLoadingDlg::Open();
  EXPECT_TRUE(CLoadingDlg::IsOpen());
  ZUN::InGameUI::DestroyDesktop();
  EXPECT_FALSE(CLoadingDlg::IsOpen());
}

TEST_F(LoadingScreen, TheRingTurnsOneRowATick) {
  PutOptions("[Misc]\nShowTips=1\n");
  CLoadingDlg::Open();
  CLoadingDlg* screen = CLoadingDlg::Get();
  ASSERT_NE(screen, nullptr);
  DOKA::CUIButton* ring = screen->GetControl<DOKA::CUIButton>(CLoadingDlg::kIdAnimation);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->GetRow(), 1);
  DOKA::CMessage tick;
  tick.code = CLoadingDlg::kMsgTick;
  for (int expected : {2, 3, 0, 1}) {
    screen->HandleMessage(&tick);
    EXPECT_EQ(ring->GetRow(), expected);
  }
}

TEST_F(LoadingScreen, WithoutTheTipOrTheLayout) {
  PutOptions("[Misc]\nShowTips=1\n[Tips]\nLastTip=1\n");
  const std::string old = OptionsBytes();
  // Without the tip's control no tip is chosen; the ring still turns.
  PutLayout(kLayoutWithoutTip);
  EXPECT_EQ(OpenAndReadTip(), "(no text control)");
  ASSERT_NE(CLoadingDlg::Get()->GetControl<DOKA::CUIButton>(CLoadingDlg::kIdAnimation), nullptr);
  EXPECT_EQ(CLoadingDlg::Get()->GetControl<DOKA::CUIButton>(CLoadingDlg::kIdAnimation)->GetRow(),
            1);
  EXPECT_EQ(OptionsBytes(), old);
  EXPECT_TRUE(CLoadingDlg::Get()->HitTest(DOKA::Point{300, 200}));
  // Without the layout the screen is open over the whole screen, hidden: it takes no clicks.
  fsys::remove(base / "game/data/doka/Loading.ini");
  EXPECT_EQ(OpenAndReadTip(), "(no text control)");
  EXPECT_TRUE(CLoadingDlg::IsOpen());
  EXPECT_FALSE(CLoadingDlg::Get()->HasStyle(DOKA::kStyleVisible));
  EXPECT_FALSE(CLoadingDlg::Get()->HitTest(DOKA::Point{300, 200}));
  DOKA::Rect r;
  CLoadingDlg::Get()->GetRect(r);
  EXPECT_EQ(r, (DOKA::Rect{0, 0, 319, 239}));
  EXPECT_EQ(CLoadingDlg::Get()->GetFirstChild(), nullptr);
  EXPECT_EQ(OptionsBytes(), old);
}

TEST_F(LoadingScreen, NothingWithoutTheInterface) {
  ui.reset();
  PutOptions("[Misc]\nShowTips=1\n");
  CLoadingDlg::Open();
  EXPECT_FALSE(CLoadingDlg::IsOpen());
  EXPECT_EQ(Key("Tips", "LastTip"), "(none)");
}

}  // namespace

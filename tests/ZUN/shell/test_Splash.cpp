// The splash sections: the item grammar, a section walked item by item in a window, and the
// splash's own loop over the interface host on the null renderer.
#include <gtest/gtest.h>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiImageFile.h"
#include "KOB/crIni.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/shell/InGameUI.h"
#include "platform/plGfx.h"
#include "ZUN/shell/Splash.h"
#include "DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace {

using ZUN::ParseSplashItem;
using ZUN::SplashItem;

TEST(Splash, ItemGrammar) {
  struct Case {
    const char* value;
    SplashItem::Kind kind;
    int timeMs;
    const char* file;
  };
  const Case cases[] = {
      {"image,3000,splash/a.bmp", SplashItem::kImage, 3000, "splash/a.bmp"},
      {"IMAGE,250,b.bmp", SplashItem::kImage, 250, "b.bmp"},
      {"ImAgE,0,c.bmp", SplashItem::kImage, 0, "c.bmp"},
      // The time reads leniently: empty or not numeric is 0, digits stop at the first other sign.
      {"image,,d.bmp", SplashItem::kImage, 0, "d.bmp"},
      {"image,abc,d.bmp", SplashItem::kImage, 0, "d.bmp"},
      {"image,12ms,d.bmp", SplashItem::kImage, 12, "d.bmp"},
      // A negative time counts as 0: shown until skipped.
      {"image,-5,d.bmp", SplashItem::kImage, 0, "d.bmp"},
      {"image,-2147483648,d.bmp", SplashItem::kImage, 0, "d.bmp"},
      // The file is everything after the second comma, commas included.
      {"image,5,e,f.bmp", SplashItem::kImage, 5, "e,f.bmp"},
      {"movie,intro.ogv", SplashItem::kMovie, 0, "intro.ogv"},
      {"MOVIE,a,b.ogv", SplashItem::kMovie, 0, "a,b.ogv"},
      {"movie,", SplashItem::kMovie, 0, ""},
      // Malformed: skipped.
      {"image:0,a.bmp", SplashItem::kNone, 0, ""},
      {"image,3000", SplashItem::kNone, 0, ""},
      {"images,0,a.bmp", SplashItem::kNone, 0, ""},
      {"image", SplashItem::kNone, 0, ""},
      {"movie intro.ogv", SplashItem::kNone, 0, ""},
      {" image,0,a.bmp", SplashItem::kNone, 0, ""},
      {"picture,0,a.bmp", SplashItem::kNone, 0, ""},
      {"", SplashItem::kNone, 0, ""},
  };
  for (const Case& c : cases) {
    const SplashItem item = ParseSplashItem(c.value);
    EXPECT_EQ(item.kind, c.kind) << c.value;
    if (item.kind == SplashItem::kNone) continue;
    EXPECT_EQ(item.timeMs, c.timeMs) << c.value;
    EXPECT_EQ(item.file, c.file) << c.value;
  }
  EXPECT_EQ(ParseSplashItem(nullptr).kind, SplashItem::kNone);
}

// A section played in a 1280 x 720 window (without desktop, so no messages are queued).
class SplashWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs);
    WritePicture("p43.bmp", 640, 480, DOKA::R8G8B8);
    WritePicture("wide.bmp", 1280, 720, DOKA::X8R8G8B8);
    fs->Put("broken.bmp", "BM not a picture");
    KOB::CreateIni(ini);
  }
  void TearDown() override { KOB::FS::ClearRoot(); }

  void WritePicture(const char* path, int w, int h, KOB::s16 format) {
    DOKA::CBitmap b;
    ASSERT_EQ(b.Create(w, h, format, nullptr, 1, 0), nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixel(x, y, 0x00808080u);
    ASSERT_EQ(DOKA::SaveBMP(path, &b, 0), nullptr);
  }

  // The item numbers the window stops at, with what each shows: 'p' a picture, 'm' a movie.
  std::string Walk(const char* section) {
    const DOKA::Rect screen{0, 0, 1279, 719};
    DOKA::CWindow parent(nullptr, &screen, DOKA::kStyleVisible);
    auto* splash = new DOKA::CSplashScreenWnd(ini.Get(), section, &parent, DOKA::kStyleVisible);
    std::string seen;
    bool more = splash->GetPicture() || splash->GetMovie();
    while (more) {
      seen += std::to_string(splash->GetItemNumber());
      seen += splash->GetPicture() ? 'p' : 'm';
      if (DOKA::CBitmap* p = splash->GetPicture()) {
        sizes.push_back(std::to_string(p->GetWidth()) + "x" + std::to_string(p->GetHeight()) + ":" +
                        std::to_string(p->GetFormat()));
        // The pictures are grey all over: scaled and converted, they stay grey.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{p->GetWidth() / 2, p->GetHeight() / 2},
                                   std::pair{p->GetWidth() - 1, p->GetHeight() - 1}})
          EXPECT_EQ(p->GetPixel(x, y) & 0xFFFFFFu, 0x808080u) << sizes.back() << " at " << x << "," << y;
      }
      more = splash->NextItem();
    }
    EXPECT_TRUE(DOKA::CSplashScreenWnd::IsRunning());
    delete splash;
    EXPECT_FALSE(DOKA::CSplashScreenWnd::IsRunning());
    EXPECT_EQ(DOKA::CSplashScreenWnd::GetRunning(), nullptr);
    return seen;
  }

  KOB::RCPtr<KOBTest::MemFS> fs;
  KOB::RCPtr<KOB::IIni> ini;
  std::vector<std::string> sizes;
};

TEST_F(SplashWindow, MalformedAndUnreadableItemsAreSkippedAndAGapEndsTheSection) {
  ini->SetString("s", "1", "IMAGE,0,p43.bmp");
  ini->SetString("s", "2", "image:0,p43.bmp");
  ini->SetString("s", "3", "image,5");
  ini->SetString("s", "4", "image,100,missing.bmp");
  ini->SetString("s", "5", "image,100,broken.bmp");
  ini->SetString("s", "6", "movie,missing.ogv");
  ini->SetString("s", "7", "image,abc,wide.bmp");
  ini->SetString("s", "9", "image,0,p43.bmp");
  // A movie item stays (to be skipped at the next tick) even when it cannot be opened.
  EXPECT_EQ(Walk("s"), "1p6m7p");
  // 4:3 on 16:9: the height of the screen, 24-bit made 32-bit; a picture of the screen's size
  // is kept as it is.
  EXPECT_EQ(sizes, (std::vector<std::string>{"960x720:5", "1280x720:5"}));
}

TEST_F(SplashWindow, SectionStartingAtTwoOrMissingShowsNothing) {
  ini->SetString("late", "2", "image,0,p43.bmp");
  EXPECT_EQ(Walk("late"), "");
  EXPECT_EQ(Walk("nosuchsection"), "");
}

TEST_F(SplashWindow, PictureIsFittedKeepingItsProportions) {
  struct Case {
    int w, h;
    const char* fitted;
  };
  for (const Case& c : {Case{640, 480, "960x720:5"}, Case{2560, 720, "1280x360:5"},
                        Case{100, 100, "720x720:5"}, Case{1920, 1080, "1280x720:5"}}) {
    WritePicture("fit.bmp", c.w, c.h, DOKA::X8R8G8B8);
    ini->SetString("fit", "1", "image,0,fit.bmp");
    sizes.clear();
    EXPECT_EQ(Walk("fit"), "1p");
    EXPECT_EQ(sizes, std::vector<std::string>{c.fitted}) << c.w << "x" << c.h;
  }
}

}  // namespace

namespace {

// A splash on a 64 x 36 (16:9) desktop of the memory terminal, over a window painted 0x11.
class SplashOnDesktop : public SplashWindow {
 protected:
  void SetUp() override {
    SplashWindow::SetUp();
    WritePicture("small43.bmp", 40, 30, DOKA::X8R8G8B8);
    under = new DokaTest::Probe(world.desktop, DokaTest::R(0, 0, 63, 35), 0x11);
  }
  DOKA::CSplashScreenWnd* Start(const char* section) {
    return new DOKA::CSplashScreenWnd(ini.Get(), section, world.desktop, DOKA::kStyleVisible);
  }
  // The item shown, 0 once the splash has ended.
  int Item() {
    DOKA::CSplashScreenWnd* s = DOKA::CSplashScreenWnd::GetRunning();
    return s ? s->GetItemNumber() : 0;
  }
  void Wait(KOB::u32 ms) {
    for (KOB::u32 t = 0; t < ms; t += 50) {
      world.terminal->AdvanceTime(50);
      world.Pass();
    }
  }

  DokaTest::MemDesktop world{64, 36};
  DokaTest::Probe* under = nullptr;
};

TEST_F(SplashOnDesktop, EscAndClickSkipAndASkippedPicturesTimerSkipsNothing) {
  ini->SetString("s", "1", "image,1000,small43.bmp");
  ini->SetString("s", "2", "image,0,small43.bmp");
  ini->SetString("s", "3", "image,300,small43.bmp");
  DOKA::CSplashScreenWnd* splash = Start("s");
  world.Pass();
  EXPECT_EQ(Item(), 1);
  splash->OnKey(0x202, 27, 27);  // Esc released
  world.Pass();
  EXPECT_EQ(Item(), 2);
  // Item 1's timer falls due and item 2 (time 0) stays until skipped.
  Wait(3000);
  EXPECT_EQ(Item(), 2);
  splash->OnKey(0x202, 13, 13);  // another key: nothing
  splash->OnKey(0x201, 27, 27);  // Esc pressed, not released: nothing
  world.Pass();
  EXPECT_EQ(Item(), 2);
  splash->OnMouse(0x112, DOKA::Point{5, 5});  // left button released
  world.Pass();
  EXPECT_EQ(Item(), 3);
  Wait(250);
  EXPECT_EQ(Item(), 3);
  EXPECT_TRUE(DOKA::CSplashScreenWnd::IsRunning());
  Wait(100);
  EXPECT_FALSE(DOKA::CSplashScreenWnd::IsRunning());
  EXPECT_EQ(under->GetParent(), world.desktop);
}

TEST_F(SplashOnDesktop, PictureIsCentredBetweenBlackBars) {
  ini->SetString("s", "1", "image,0,small43.bmp");
  Start("s");
  world.Pass();
  Wait(100);
  // 40 x 30 fitted to 48 x 36, from x 8 to 55; the bars hide the window below.
  DOKA::CBitmap* screen = world.os->GetScreen();
  struct Case {
    int x;
    KOB::u32 colour;
  };
  for (const Case& c : {Case{0, 0u}, Case{7, 0u}, Case{8, 0x808080u}, Case{32, 0x808080u},
                        Case{55, 0x808080u}, Case{56, 0u}, Case{63, 0u}})
    EXPECT_EQ(screen->GetPixel(c.x, 18) & 0xFFFFFFu, c.colour) << "x " << c.x;
  delete DOKA::CSplashScreenWnd::GetRunning();
}

TEST_F(SplashOnDesktop, ANegativeTimeShowsThePictureUntilSkipped) {
  ini->SetString("s", "1", "image,-5,small43.bmp");
  ini->SetString("s", "2", "image,0,small43.bmp");
  DOKA::CSplashScreenWnd* splash = Start("s");
  world.Pass();
  Wait(3000);
  EXPECT_EQ(Item(), 1);
  splash->OnKey(0x202, 27, 27);
  world.Pass();
  EXPECT_EQ(Item(), 2);
  delete DOKA::CSplashScreenWnd::GetRunning();
}

// However the splash ends, the windows beneath it are painted again over its whole area (none of
// its black is left), the focus goes back to the window that had it, where that is still there,
// and the capture it took goes with it.
TEST_F(SplashOnDesktop, TheDesktopComesBackAsItWasHoweverTheSplashEnds) {
  fs->Put("damaged.ogv", "\x3a\x91\x07\xfe random bytes, no movie");
  ini->SetString("timed", "1", "image,200,small43.bmp");
  ini->SetString("held", "1", "image,0,small43.bmp");
  ini->SetString("movies", "1", "movie,missing.ogv");
  ini->SetString("movies", "2", "movie,damaged.ogv");
  enum class End { kTime, kEsc, kClick, kFocusedWindowGoes };
  const struct {
    const char* section;
    End end;
  } cases[] = {{"timed", End::kTime},
               {"held", End::kEsc},
               {"held", End::kClick},
               {"movies", End::kTime},
               {"held", End::kFocusedWindowGoes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + std::to_string(int(c.end)));
    auto* focused = new DokaTest::Probe(world.desktop, DokaTest::R(4, 4, 11, 11), 0x22);
    world.desktop->SetFocus(focused);
    world.Pass();
    DOKA::CSplashScreenWnd* splash = Start(c.section);
    Wait(100);
    ASSERT_EQ(DOKA::CSplashScreenWnd::GetRunning(), splash);
    EXPECT_EQ(world.desktop->GetFocus(), splash);
    EXPECT_EQ(world.desktop->GetCapture(), splash);
    EXPECT_EQ(world.os->GetScreen()->GetPixel(2, 18) & 0xFFFFFFu, 0u);
    if (c.end == End::kEsc) splash->OnKey(0x202, 27, 27);
    if (c.end == End::kClick) splash->OnMouse(0x112, DOKA::Point{5, 5});
    if (c.end == End::kFocusedWindowGoes) {
      delete focused;
      focused = nullptr;
      splash->OnKey(0x202, 27, 27);
    }
    Wait(400);
    ASSERT_FALSE(DOKA::CSplashScreenWnd::IsRunning());
    EXPECT_EQ(world.desktop->GetFocus(), focused);
    EXPECT_EQ(world.desktop->GetCapture(), nullptr);
    DOKA::CBitmap* screen = world.os->GetScreen();
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{2, 18}, std::pair{32, 18}, std::pair{63, 35}})
      EXPECT_EQ(screen->GetPixel(x, y) & 0xFFFFFFu, 0x11u) << x << "," << y;
    if (focused) {
      EXPECT_EQ(screen->GetPixel(8, 8) & 0xFFFFFFu, 0x22u);
    }
    delete focused;
    world.Pass();
  }
}

TEST_F(SplashOnDesktop, SectionWithoutItemsEndsAtOnce) {
  ini->SetString("s", "1", "picture,0,small43.bmp");
  Start("s");
  EXPECT_TRUE(DOKA::CSplashScreenWnd::IsRunning());
  world.Pass();
  EXPECT_FALSE(DOKA::CSplashScreenWnd::IsRunning());
}

}  // namespace

namespace {

// The splash's own loop on the game's interface host over the null renderer, with a picture that
// stays until skipped: only a close request ends it.
class SplashLoop : public SplashWindow {
 protected:
  void SetUp() override {
    SplashWindow::SetUp();
    XJ::Engine::SetOpenWindow(false);
    XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
      return std::unique_ptr<Platform::Gfx::IDevice>(std::make_unique<Platform::Gfx::NullDevice>(w, h));
    });
    XJ::VideoSettings video;
    video.width = 64;
    video.height = 36;
    engine = std::make_unique<XJ::Engine>();
    ASSERT_TRUE(engine->Init(video, nullptr));
    ZUN::InGameUI::CreateDesktop(engine->GetDevice());
    ini->SetString("s", "1", "image,0,p43.bmp");
  }
  void TearDown() override {
    while (!KOB::Terminal::PumpMessages()) {
    }
    KOB::Terminal::ShowCursor();
    ZUN::InGameUI::DestroyDesktop();
    engine.reset();
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    XJ::Engine::SetOpenWindow(true);
    SplashWindow::TearDown();
  }
  std::unique_ptr<XJ::Engine> engine;
};

TEST_F(SplashLoop, AClosedWindowEndsTheProgramNotOnlyTheSplash) {
  KOB::Terminal::Quit();
  ZUN::RunSplash(ini.Get(), "s");
  EXPECT_FALSE(DOKA::CSplashScreenWnd::IsRunning());
  // The request is still there for the loops after the splash.
  EXPECT_FALSE(KOB::Terminal::PumpMessages());
  EXPECT_TRUE(KOB::Terminal::PumpMessages());
}

TEST_F(SplashLoop, TheCursorIsShownAfterwardsOnlyWhenItWasShownBefore) {
  for (const bool hidden : {true, false, true}) {
    if (hidden)
      KOB::Terminal::HideCursor();
    else
      KOB::Terminal::ShowCursor();
    KOB::Terminal::Quit();
    ZUN::RunSplash(ini.Get(), "s");
    EXPECT_EQ(KOB::Terminal::IsCursorHeldHidden(), hidden);
    while (!KOB::Terminal::PumpMessages()) {
    }
  }
}

}  // namespace

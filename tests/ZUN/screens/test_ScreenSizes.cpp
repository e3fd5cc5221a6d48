// The full-screen windows of the challenge mode and of free building over the sample layouts, on
// screens of the sizes a player may have (800 x 600, 1024 x 600, 1024 x 768 and 1280 x 720):
// every control a window shows lies on the screen and no button lies under another control it
// shows; every town of the sample's challenge map lies in the map area at its place on the map's
// picture, and the rightmost one opens its details, which lie on the screen too and start its
// challenge; the score dialog's close button and the free build screen's start and back buttons
// lie on the screen and work; the longest player name fits every score that shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChallengeScreens.h"
#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiXJTerminal.h"
#include "PageFonts.h"
#include "ZUN/screens/ChallengeMapDlg.h"
#include "ZUN/screens/ChallengeMapScoreDlg.h"
#include "ZUN/screens/CampaignDlg.h"
#include "ZUN/screens/CreditsDlg.h"
#include "ZUN/screens/FreeBuildDlg.h"
#include "ZUN/screens/LoadingDlg.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/InGameUI.h"

namespace {

using DOKA::CChallengeDetailsDlg;
using DOKA::CChallengeMapDlgNew;
using DOKA::CChallengeMapScoreDlgNew;
using DOKA::CFreeBuildDlg;
using DOKA::CWindow;
using DOKA::Rect;
using KOB::s32;
using ZUN::ChallengeMode;

const struct ScreenSize {
  int w, h;
} kSizes[] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 720}};

std::string Describe(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

class ScreenSizes : public ZUNTest::ChallengeScreens {
 protected:
  void SetUp() override {
    ChallengeScreens::SetUp();
    // The sample's town icons (tools/modeart): the button stems and map places of the four realms.
    for (const char* icon : {"town_ridge260x230.tga", "town_marsh560x390.tga",
                             "town_coast330x500.tga", "town_mesa720x270.tga"})
      mem->Put(std::string("ui/doka/assets/Challenge/TownIcons/English/") + icon,
               ZUNTest::Tga(96, 96, 200));
    mem->Put("data/freebuild.xml", ZUNTest::ReadSample("Data/freebuild.xml"));
    mem->Put("Missions/Valley/screen.bmp", ZUNTest::Bmp(320, 200, 120));
    CFreeBuildDlg::ResetCurrentMission();
  }
  void TearDown() override {
    ZUN::GameConsole::Stop();
    ZUN::SetDeveloperMode(false);
    CFreeBuildDlg::ResetCurrentMission();
    ChallengeScreens::TearDown();
  }
  // The interface made anew on a screen of the size, with the main menu open on it.
  DOKA::CMainMenuDlg* OpenOn(const ScreenSize& size) {
    ui.reset();
    ui = std::make_unique<ZUNTest::NullInterface>(size.w, size.h);
    ZUN::GameRun::ResetRequests();
    DOKA::CMainMenuDlg::Open();
    return DOKA::CMainMenuDlg::Get();
  }
  static Rect Screen() { return ZUN::GetDesktop()->Bounds(); }
  static bool Shown(const CWindow* w) { return w->HasStyle(DOKA::kStyleVisible); }
  // Every control the window shows lies on the screen, and no button it shows lies under a
  // control shown above it (later children are drawn over earlier ones).
  static void ExpectOnScreen(CWindow* window) {
    const Rect screen = Screen();
    EXPECT_TRUE(Rect::IsInside(window->Bounds(), screen)) << Describe(window->Bounds());
    std::vector<CWindow*> shown;
    for (CWindow* c = window->GetFirstChild(); c; c = c->GetNextSibling())
      if (Shown(c)) shown.push_back(c);
    for (CWindow* c : shown) {
      EXPECT_TRUE(Rect::IsInside(c->Bounds(), screen))
          << c->GetId() << " " << Describe(c->Bounds());
      // A button without id (the free build screen's preview picture) only shows.
      if (!DOKA::QueryClass<DOKA::CUIButton>(c) || c->GetId() == 0) continue;
      // The list runs from the top: the controls before the button are drawn over it.
      for (CWindow* over : shown) {
        if (over == c) break;
        if (over->HasStyle(DOKA::kStyleInactive) || over->GetId() == 0) continue;
        EXPECT_FALSE(Rect::Overlap(over->Bounds(), c->Bounds()))
            << "button " << c->GetId() << " under " << over->GetId();
      }
    }
  }
  static CChallengeDetailsDlg* Details(CChallengeMapDlgNew* map) {
    for (CWindow* c = map->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = DOKA::QueryClass<CChallengeDetailsDlg>(c)) return d;
    return nullptr;
  }
};

TEST_F(ScreenSizes, TheChallengeMapItsTownsAndTheirDetailsLieOnTheScreen) {
  for (const ScreenSize& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    DOKA::CMainMenuDlg* menu = OpenOn(size);
    ASSERT_NE(menu, nullptr);
    CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->Bounds(), Screen());
    ExpectOnScreen(map);
    const Rect area = map->FindChild(CChallengeMapDlgNew::kMapArea)->Bounds();
    // Every realm's town in the map area; the rightmost one is the sample's table hill.
    s32 rightmost = 0;
    for (s32 n = 0; ChallengeMode::GetRealm(n); ++n) {
      const CWindow* town = map->FindChild(8192 + n);
      ASSERT_NE(town, nullptr) << n;
      EXPECT_TRUE(Rect::IsInside(town->Bounds(), area)) << n << " " << Describe(town->Bounds());
      if (!rightmost || town->Bounds().right > map->FindChild(rightmost)->Bounds().right)
        rightmost = town->GetId();
    }
    EXPECT_EQ(rightmost, 8192 + 3);
    if (size.w == 1024 && size.h == 768) {
      // The layout's own size: the towns where their icon names put them.
      EXPECT_EQ(map->FindChild(rightmost)->Bounds().left, area.left - 32 + 720);
      EXPECT_EQ(map->FindChild(rightmost)->Bounds().top, area.top - 96 + 270);
    }

    Send(map, DOKA::kMsgCommand, rightmost);
    CChallengeDetailsDlg* details = Details(map);
    ASSERT_NE(details, nullptr);
    ExpectOnScreen(details);
    Send(details, DOKA::kMsgCommand, CChallengeDetailsDlg::kStart);
    const ZUN::GameRun::Requests& requests = ZUN::GameRun::GetRequests();
    EXPECT_TRUE(requests.startPrepared);
    ASSERT_TRUE(requests.prepared);
    EXPECT_EQ(requests.prepared->realmId, rightmost - 8192);
  }
}

// The map's picture (the area and the parts laid inside it: river, coast, hills) scales as one
// with the screen, and every town stays on its point of it: its middle at the same fraction of the
// area as at the layout's size, and on the same side of every part (above the coast, below the
// river...) or inside it, as there.
TEST_F(ScreenSizes, EveryTownKeepsItsPlaceOnTheMapPicture) {
  struct Place {
    double fx, fy;           // the town's middle in the area, 0..1
    std::vector<int> sides;  // per part: -1 left/above, 0 inside, 1 right/below, x then y
  };
  const auto side = [](int v, int lo, int hi) { return v < lo ? -1 : v > hi ? 1 : 0; };
  std::vector<Place> laid;
  for (const ScreenSize& size : {kSizes[2], kSizes[0], kSizes[1], kSizes[3]}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    DOKA::CMainMenuDlg* menu = OpenOn(size);
    ASSERT_NE(menu, nullptr);
    CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
    ASSERT_NE(map, nullptr);
    const Rect area = map->FindChild(CChallengeMapDlgNew::kMapArea)->Bounds();
    std::vector<Rect> parts;
    for (CWindow* c = map->GetFirstChild(); c; c = c->GetNextSibling())
      if (c->GetId() == 0 && DOKA::QueryClass<DOKA::CUIControl>(c) &&
          Rect::IsInside(c->Bounds(), area))
        parts.push_back(c->Bounds());
    // The children run from the top: the hills, the coast, the river.
    ASSERT_EQ(parts.size(), 3u);
    for (s32 n = 0; ChallengeMode::GetRealm(n); ++n) {
      SCOPED_TRACE(n);
      const CWindow* town = map->FindChild(8192 + n);
      ASSERT_NE(town, nullptr);
      const Rect b = town->Bounds();
      EXPECT_TRUE(Rect::IsInside(b, area)) << Describe(b);
      const int cx = (b.left + b.right + 1) / 2, cy = (b.top + b.bottom + 1) / 2;
      Place p{double(cx - area.left) / area.Width(), double(cy - area.top) / area.Height(), {}};
      for (const Rect& part : parts) {
        p.sides.push_back(side(cx, part.left, part.right));
        p.sides.push_back(side(cy, part.top, part.bottom));
      }
      if (size.w == 1024 && size.h == 768) {
        laid.push_back(p);
        continue;
      }
      ASSERT_LT(size_t(n), laid.size());
      // Within a pixel of the picture's scale.
      EXPECT_NEAR(p.fx, laid[size_t(n)].fx, 1.5 / area.Width()) << Describe(b);
      EXPECT_NEAR(p.fy, laid[size_t(n)].fy, 1.5 / area.Height()) << Describe(b);
      EXPECT_EQ(p.sides, laid[size_t(n)].sides) << Describe(b);
    }
    if (size.w == 1024 && size.h == 768) {
      // The table-hill town stands below the hills, the coast town above the bay, the marsh town
      // below the river.
      EXPECT_EQ(laid.at(3).sides[1], 1);
      EXPECT_EQ(laid.at(2).sides[3], -1);
      EXPECT_EQ(laid.at(1).sides[5], 1);
    }
  }
}

TEST_F(ScreenSizes, TheScoreDialogLiesOnTheScreen) {
  for (const ScreenSize& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    ASSERT_NE(OpenOn(size), nullptr);
    KOB::RCPtr<ChallengeMode::ChallengeZV> c = ChallengeMode::GenerateChallenge(3, 77);
    ASSERT_TRUE(c);
    c->playerName = "Tester";
    CChallengeMapScoreDlgNew* d = CChallengeMapScoreDlgNew::Open(ZUN::GetDesktop(), c);
    ASSERT_NE(d, nullptr);
    ExpectOnScreen(d);
    const CWindow* close = d->FindChild(CChallengeMapScoreDlgNew::kClose);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(Shown(close));
  }
}

TEST_F(ScreenSizes, TheFreeBuildScreenLiesOnTheScreenAndStarts) {
  for (const ScreenSize& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    DOKA::CMainMenuDlg* menu = OpenOn(size);
    ASSERT_NE(menu, nullptr);
    CFreeBuildDlg* d = CFreeBuildDlg::Open(menu);
    ASSERT_NE(d, nullptr);
    ExpectOnScreen(d);
    for (s32 id : {CFreeBuildDlg::kStart, CFreeBuildDlg::kBack}) {
      const CWindow* button = d->FindChild(id);
      ASSERT_NE(button, nullptr) << id;
      EXPECT_TRUE(Shown(button)) << id;
    }
    Send(d, DOKA::kMsgCommand, CFreeBuildDlg::kStart);
    EXPECT_TRUE(ZUN::GameRun::GetRequests().changeWorld);
    EXPECT_EQ(ZUN::GameRun::GetRequests().worldPath, "Missions/Valley/");
  }
}

// The width of a text in the font of a text control, as the control lays it out.
s32 TextWidth(DOKA::CUITextW* t, const std::u16string& text) {
  return ZUNTest::LaidOutWidth(t->GetFont(), text);
}

std::u16string Wide(const std::string& utf8) {
  std::u16string wide;
  for (const char* c = utf8.c_str(); *c;) {
    KOB::u32 u = KOB::u8(*c++);
    const int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
    u &= more ? 0x3Fu >> more : 0x7Fu;
    for (int i = 0; i < more && *c; ++i) u = u << 6 | (KOB::u8(*c++) & 0x3Fu);
    wide += char16_t(u);
  }
  return wide;
}

std::string Utf8(char16_t c) {
  if (c < 0x80) return std::string(1, char(c));
  if (c < 0x800) return {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  return {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
}

char16_t WidestLetter(DOKA::CUITextW* t) { return ZUNTest::WidestNameLetter(t->GetFont()); }

// The longest name the player box takes (22 characters, each the widest letter of the font) and
// the long name of a report, drawn with the sample page fonts, fit whole wherever a score of that
// player shows them on the challenge screens: the score dialog, the map's score tip and the
// details' score rows, at every size.
TEST_F(ScreenSizes, TheLongestPlayerNameFitsEveryScoreThatShowsIt) {
  ZUNTest::PutSampleFonts(*mem);
  ZUNTest::GlyphCacheScope glyphs;
  ASSERT_NE(OpenOn(kSizes[0]), nullptr);
  CChallengeMapDlgNew* first = CChallengeMapDlgNew::Open(DOKA::CMainMenuDlg::Get());
  ASSERT_NE(first, nullptr);
  auto* label = dynamic_cast<DOKA::CUITextW*>(first->GetRollover()->FindChild(8705));
  ASSERT_NE(label, nullptr);
  std::string longest;
  for (int i = 0; i < 22; ++i) longest += Utf8(WidestLetter(label));
  first->Close(0);
  const std::string report =
      "Max \xD0\x9C\xD1\x8E\xD0\xBB\xD0\xBB\xD0\xB5\xD1\x80 "
      "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1 "
      "\xE2\x82\xAC 12";
  for (const std::string& name : {longest, report}) {
    for (const ScreenSize& size : kSizes) {
      SCOPED_TRACE(name + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
      ASSERT_NE(OpenOn(size), nullptr);
      KOB::RCPtr<ChallengeMode::ChallengeZV> c = ChallengeMode::GenerateChallenge(3, 77);
      ASSERT_TRUE(c);
      c->playerName = name;
      c->score.total = name == longest ? 1000000 : 2000000;
      // False when the control shows another name.
      const auto fits = [&](CWindow* dialog, s32 id) -> bool {
        auto* t = dynamic_cast<DOKA::CUITextW*>(dialog->FindChild(id));
        if (!t) {
          ADD_FAILURE() << "no text " << id;
          return false;
        }
        char shown[256] = {};
        t->GetText(shown, sizeof shown);
        if (shown != name) return false;
        EXPECT_LE(TextWidth(t, Wide(shown)), t->Bounds().Width()) << id;
        EXPECT_TRUE(Rect::IsInside(t->Bounds(), dialog->Bounds())) << id;
        return true;
      };
      CChallengeMapScoreDlgNew* d = CChallengeMapScoreDlgNew::Open(ZUN::GetDesktop(), c);
      ASSERT_NE(d, nullptr);
      bool found = false;
      for (s32 k = 0; k < 5; ++k)
        found = fits(d, CChallengeMapScoreDlgNew::kLocalValue + 16 * k + 1) || found;
      EXPECT_TRUE(found) << "the score dialog";
      d->Close(0);
      CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(DOKA::CMainMenuDlg::Get());
      ASSERT_NE(map, nullptr);
      map->GetRollover()->Fill(3);
      // The tip shows the best score: the long names' are laid down in order of their totals.
      EXPECT_TRUE(fits(map->GetRollover(), 8705)) << "the score tip";
      Send(map, DOKA::kMsgCommand, 8192 + 3);
      CChallengeDetailsDlg* details = Details(map);
      ASSERT_NE(details, nullptr);
      found = false;
      for (s32 k = 1; k < 7; ++k) found = fits(details, 8689 + 16 * k) || found;
      EXPECT_TRUE(found) << "the details";
    }
  }
}

// The interface's picture as the desktop last painted it.
DOKA::CBitmap* BackBuffer() {
  DOKA::XJTerminal* terminal = ZUN::GetTerminal();
  return terminal && terminal->GetXJOSWindow() ? terminal->GetXJOSWindow()->GetBackBuffer() : nullptr;
}

constexpr std::uint32_t kLeftOver = 0xFF3366CCu;  // what an earlier screen drew, opaque

// Paints the whole picture as an earlier screen left it.
void PaintLeftOver(DOKA::CBitmap* picture) {
  for (s32 y = 0; y < picture->GetHeight(); ++y) {
    KOB::u8* row = picture->GetPixelAddress(0, y);
    for (s32 x = 0; x < picture->GetWidth(); ++x) std::memcpy(row + 4 * x, &kLeftOver, 4);
  }
}

// The pixels that do not cover what lies under the interface, and those left from before.
std::string Uncovered(DOKA::CBitmap* picture) {
  int seeThrough = 0, leftOver = 0;
  for (s32 y = 0; y < picture->GetHeight(); ++y) {
    const KOB::u8* row = picture->GetPixelAddress(0, y);
    for (s32 x = 0; x < picture->GetWidth(); ++x) {
      std::uint32_t p = 0;
      std::memcpy(&p, row + 4 * x, 4);
      seeThrough += p >> 24 != 0xFF;
      leftOver += p == kLeftOver;
    }
  }
  if (!seeThrough && !leftOver) return "";
  return std::to_string(seeThrough) + " see-through, " + std::to_string(leftOver) + " left over";
}

// A line run from the console: it leaves the log shown to show its output.
void RunConsoleLine(const char* line) {
  ZUN::GameConsole::Show(true);
  DOKA::ShowConsoleInput(line);
  DOKA::CUITextW* input = DOKA::GetConsole()->GetInput();
  ASSERT_NE(input, nullptr);
  input->OnKey(DOKA::kMsgKeyDown, 13, 0);
  for (int i = 0; i < 4; ++i) ZUN::InGameUI::ProcessMessages();
  ASSERT_FALSE(ZUN::GameConsole::IsShown());
  ASSERT_TRUE(DOKA::GetConsoleLog()->HasStyle(DOKA::kStyleVisible));
}

// Every screen of its own covers the whole window at every size, however small its pictures:
// opened over what an earlier screen drew, it paints over all of it, and the main menu does the
// same when the screen closes or after the loading screen. Each is entered with the console's log
// left shown by a line run from it, and the screen with the console open as well: the main menu
// and every screen hide both, except that developer mode keeps the log up (the score dialog hides
// it there too), and then it lies beneath the main menu and the screen: no see-through band and
// nothing of the log over their buttons, the picture as it is without the log.
TEST_F(ScreenSizes, EveryScreenOfItsOwnCoversTheWholeWindow) {
  for (const char* layout :
       {"Loading.ini", "Credits.ini", "Campaign.ini", "Console.ini", "ConsoleLog.ini"})
    mem->Put(std::string("data/doka/") + layout, ZUNTest::ReadSample(std::string("Data/doka/") + layout));
  // The loading screen's pictures, smaller than any screen.
  mem->Put("Data/doka/Images/loading_back.bmp", ZUNTest::Bmp(320, 240, 60));
  mem->Put("Data/doka/Images/loading_turn.bmp", ZUNTest::Bmp(160, 32, 100));
  mem->Put("Data/doka/Images/loading_panel.bmp", ZUNTest::Bmp(200, 100, 140));
  const struct {
    const char* name;
    std::function<CWindow*(DOKA::CMainMenuDlg*)> open;
    std::function<void(CWindow*)> close;
    bool keepsDeveloperLog;
  } kScreens[] = {
      {"loading screen",
       [](DOKA::CMainMenuDlg*) {
         DOKA::CLoadingDlg::Open();
         return static_cast<CWindow*>(DOKA::CLoadingDlg::Get());
       },
       [](CWindow*) { DOKA::CLoadingDlg::Close(); }, true},
      {"campaign map",
       [](DOKA::CMainMenuDlg*) { return static_cast<CWindow*>(DOKA::CCampaignDlg::OpenOverGame()); },
       [](CWindow*) { DOKA::CCampaignDlg::CloseOverGame(); }, true},
      {"challenge map", [](DOKA::CMainMenuDlg* m) { return CChallengeMapDlgNew::Open(m); },
       [](CWindow* w) { static_cast<CChallengeMapDlgNew*>(w)->Close(0); }, true},
      {"challenge score",
       [](DOKA::CMainMenuDlg*) {
         KOB::RCPtr<ChallengeMode::ChallengeZV> c = ChallengeMode::GenerateChallenge(3, 77);
         return CChallengeMapScoreDlgNew::Open(ZUN::GetDesktop(), c);
       },
       [](CWindow* w) { static_cast<CChallengeMapScoreDlgNew*>(w)->Close(0); }, false},
      {"free build", [](DOKA::CMainMenuDlg* m) { return CFreeBuildDlg::Open(m); },
       [](CWindow* w) { static_cast<CFreeBuildDlg*>(w)->Close(0); }, true},
      {"credits",
       [](DOKA::CMainMenuDlg*) {
         DOKA::CMainMenuDlg::OpenCredits();
         return static_cast<CWindow*>(DOKA::CMainMenuDlg::GetCredits());
       },
       [](CWindow*) { DOKA::CMainMenuDlg::CloseSubDialog(); }, true},
  };
  const auto paint = [] {
    for (int i = 0; i < 4; ++i) ZUN::InGameUI::ProcessMessages();
  };
  // The console's state: the input line shown, and the log.
  // The picture as the log hidden leaves it; the log is shown again.
  const auto withoutLog = [&paint](DOKA::CBitmap* picture) {
    const auto pixels = [picture] {
      std::vector<KOB::u8> all;
      for (s32 y = 0; y < picture->GetHeight(); ++y) {
        const KOB::u8* row = picture->GetPixelAddress(0, y);
        all.insert(all.end(), row, row + 4 * picture->GetWidth());
      }
      return all;
    };
    const std::vector<KOB::u8> before = pixels();
    DOKA::ShowConsoleLog(false);
    paint();
    const bool same = pixels() == before;
    DOKA::ShowConsoleLog(true);
    paint();
    return same;
  };
  const auto console = [] {
    return std::string(ZUN::GameConsole::IsShown() ? "console" : "no console") +
           (DOKA::GetConsoleLog()->HasStyle(DOKA::kStyleVisible) ? ", log" : ", no log");
  };
  std::vector<ScreenSize> sizes(std::begin(kSizes), std::end(kSizes));
  sizes.push_back({1920, 1080});
  for (const bool developer : {false, true}) {
    ZUN::SetDeveloperMode(developer);
    for (const ScreenSize& size : sizes) {
      for (const auto& screen : kScreens) {
        SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(size.w) + "x" +
                     std::to_string(size.h) + (developer ? " in developer mode" : ""));
        ui.reset();
        ui = std::make_unique<ZUNTest::NullInterface>(size.w, size.h);
        ZUN::GameRun::ResetRequests();
        ASSERT_TRUE(ZUN::GameConsole::Start());
        RunConsoleLine("print(\"hi\")");
        DOKA::CMainMenuDlg::Open();
        DOKA::CMainMenuDlg* menu = DOKA::CMainMenuDlg::Get();
        ASSERT_NE(menu, nullptr);
        paint();
        DOKA::CBitmap* picture = BackBuffer();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->GetWidth(), size.w);
        EXPECT_EQ(console(), developer ? "no console, log" : "no console, no log")
            << "the main menu";
        EXPECT_EQ(Uncovered(picture), "") << "the main menu";
        if (developer) {
          EXPECT_TRUE(withoutLog(picture)) << "the log over the main menu";
        }
        // The console opened again over the menu (a line that will open the screen, say).
        ZUN::GameConsole::Show(true);
        paint();
        PaintLeftOver(picture);
        CWindow* w = screen.open(menu);
        ASSERT_NE(w, nullptr);
        paint();
        EXPECT_EQ(console(),
                  developer && screen.keepsDeveloperLog ? "no console, log" : "no console, no log")
            << "the screen";
        EXPECT_EQ(Uncovered(picture), "") << "the screen";
        if (developer && screen.keepsDeveloperLog) {
          EXPECT_TRUE(withoutLog(picture)) << "the log over the screen";
        }
        screen.close(w);
        paint();
        EXPECT_EQ(Uncovered(picture), "") << "the main menu after it";
        ZUN::GameConsole::Stop();
      }
    }
  }
}

}  // namespace

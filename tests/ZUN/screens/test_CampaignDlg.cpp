// The campaign screen on the memory terminal over a small campaign made in memory: which realms
// get an icon and in which row, the icons' places and pictures, clicks on available, visited and
// selected towns, the start button handing the mission to the game state, the selection kept
// across a Refresh, the active bonuses, the missing map, the paused game, the ways out of the
// screen and where they lead, the pictures that do not load; the shipped layout placed for screens
// of other sizes; and its look at a small size and at 800 x 600 as golden images.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/CampaignDlg.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/MissionIntro.h"
#include "../../DOKA/MemDesktop.h"
#include "PageFonts.h"
#include "support/Golden.h"
#include "support/MemFS.h"

namespace {

using DOKA::CCampaignDlg;
using DOKA::Rect;
using DOKA::s16;
using DOKA::s32;
using DOKA::u32;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 32-bit TGA as the tools write them (rows stored bottom first), each pixel from f(x, y) with
// y counted from the top, as 0xRRGGBB.
template <class F>
std::string Tga(int width, int height, F f) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = char(width & 0xff), t[13] = char(width >> 8);
  t[14] = char(height & 0xff), t[15] = char(height >> 8);
  t[16] = 32;
  t[17] = 0x08;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const u32 c = f(x, y);
      t += {char(c & 0xff), char((c >> 8) & 0xff), char((c >> 16) & 0xff), char(255)};
    }
  return t;
}

// Town icons of three 24 x 12 rows: gold (selected), green (available), grey (visited); the
// default town a blue-roofed one of 30 x 15 rows.
std::string TownIcon(int w, int h, u32 roof) {
  return Tga(w, h * 3, [=](int x, int y) -> u32 {
    const int row = y / h;
    if (x < 3 || x >= w - 3 || y % h < 2 || y % h >= h - 2) return row == 0 ? 0xE0C040 : row == 1 ? 0x40A040 : 0x909090;
    return (y % h) < h / 2 ? roof : 0xD8C8A8;
  });
}

std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

// The intro's host, reduced to what the start button reaches: the mission asked for.
class IntroProbe : public ZUN::IntroHost {
 public:
  bool FindMission(s32 id, ZUN::IntroMission&) override {
    asked.push_back(id);
    return false;
  }
  void PlayMovie(const char*) override {}
  void ShowBriefing(const ZUN::IntroMission&, s32, void (*)()) override {}
  void ClearBriefing() override {}
  void LockCamera(bool) override {}
  bool HasPictureLayer() override { return false; }
  void SetPicture(const DOKA::CBitmap&, int) override {}
  void SetPictureAlpha(int) override {}
  void ReleasePicture() override {}
  void ShowPictureLayer(bool) override {}
  std::vector<s32> asked;
};

constexpr char kRealms[] =
    "<realms><realm name='Valley' dir='Valley' desc='A river valley'/>"
    "<realm name='Ford' dir='Ford' desc='A ford below a hill'/>"
    "<realm name='Hill' dir='Hill' desc='An old hill fort'/>"
    "<realm name='Marsh' dir='Marsh' desc='A marsh'/>"
    "<realm name='Broken' dir='Broken' desc='A town with a broken picture'/>"
    "<realm name='Overview' dir='Overview' desc='The whole land'/></realms>";
// Valley has two active missions, Ford one, Hill one that is over, Marsh one never available;
// Lost plays on a realm the world does not have; Choose, on a realm the map does not show, is
// the step that only leads to the map.
constexpr char kMissions[] =
    "<missions>"
    "<mission id='Ending'><realm id='Hill'/><prerequisite id='Nowhere'/><name>Ending</name></mission>"
    "<mission id='Founding'><realm id='Valley'/><name>The founding</name><descr>:Found a village.</descr></mission>"
    "<mission id='Second'><realm id='Valley'/><name>Second</name></mission>"
    "<mission id='Harvest'><realm id='Ford'/><name>The harvest</name><descr>:Bring it in.</descr></mission>"
    "<mission id='Never'><realm id='Marsh'/><prerequisite id='Nowhere'/></mission>"
    "<mission id='Lost'><realm id='Nowhere'/></mission>"
    "<mission id='Cracked'><realm id='Broken'/></mission>"
    "<mission id='Choose'><realm id='Overview'/></mission>"
    "</missions>";
constexpr char kMaps[] =
    "<maps><map id='Land' image='map.tga' title='The river land'>"
    "<realm id='Marsh' image='town.tga' pos='300,40'/>"
    "<realm id='Valley' image='town.tga' pos='40,60'/>"
    "<realm id='Ford' pos='150,90'/>"
    "<realm id='Hill' image='town.tga' pos='60,200'/>"
    "<realm id='Nowhere' image='town.tga' pos='10,10'/>"
    "<realm id='Broken' image='broken.tga' pos='200,200'/>"
    "</map><map id='Empty' image='map.tga' title='Nothing here'/><default map='Land'/></maps>";

struct CampaignScreen : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterObjectNatives, ZUN::Campaign::RegisterScriptFunctions,
                  ZUN::Bonuses::RegisterScriptFunctions, ZUN::InGameUI::RegisterNatives};
    ScriptFixture::SetUp();
    mem = new KOBTest::MemFS;
    std::string layout = ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/Campaign.ini");
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"W", "400"}, {"H", "300"}, {"PanelW", "140"}, {"ButtonW", "54"}, {"ButtonH", "24"}}) {
      const std::size_t at = layout.find("\n" + key + "=");
      ASSERT_NE(at, std::string::npos) << key;
      layout.replace(at + 1, layout.find('\n', at + 1) - at - 1, key + "=" + value);
    }
    mem->Put("data/doka/Campaign.ini", layout);
    mem->Put("data/doka/GalleryStyles.ini", ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/GalleryStyles.ini"));
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"}) mem->Put(std::string("ui/doka/Fonts/") + name + ".apf", font);
    mem->Put("W/map.tga", Tga(400, 300, [](int x, int y) -> u32 {
               return std::abs(x - 180 - y / 3) < 8 ? 0x4068A0 : u32(0x60 + y / 8) << 8 | u32(0x40 + x / 10) << 16 | 0x30;
             }));
    mem->Put("W/town.tga", TownIcon(24, 12, 0xB04830));
    mem->Put("W/broken.tga", "not a picture");
    mem->Put("ui/doka/assets/GMSIconTown.tga", TownIcon(30, 15, 0x3050A0));
    mem->Put("W/realms.xml", kRealms);
    for (const char* realm : {"Valley", "Ford", "Hill", "Marsh", "Broken", "Overview"}) mem->Put(std::string("W/") + realm + "/realm.gen", "");
    mem->Put("W/missions.xml", kMissions);
    mem->Put("W/maps.xml", kMaps);
    mem->Put("W/bonuses.xml",
             "<bonuses><bonus id='Quick' name='Quick hands' desc='d' script=':void main(object this) {}'/>"
             "<bonus id='Full' name='Full granary' desc='d' script=':void main(object this) {}'/></bonuses>");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
    savedFlags = KOB::Debug::g_CatDebug.flags;
    KOB::Debug::g_CatDebug.flags |= 1;
    g_Lines.clear();
    KOB::Debug::SetEchoFunctions(nullptr, Capture);

    ZUN::GameState::Data().realms.Clear();
    ZUN::GameState::Data().realms.Reset();
    ASSERT_TRUE(ZUN::GameState::Data().realms.Load("W/realms.xml"));
    ZUN::Campaign::Clear();
    ZUN::Campaign::Reset();
    ASSERT_TRUE(ZUN::Campaign::LoadMissions("W/missions.xml"));
    ZUN::Campaign::FindMission(KOB::Atom("Ending"))->wasAvailable = true;
    ZUN::UICampaign::Clear();
    ASSERT_TRUE(ZUN::UICampaign::LoadMaps("W/"));
    ZUN::Bonuses::Clear();
    ZUN::Bonuses::SetApplyState();
    ZUN::Bonuses::LoadBonuses("W/bonuses.xml");
    ASSERT_EQ(ZUN::Bonuses::GetBonuses().size(), 2u);

    TAZ::CreateThreadManagers();
    session = std::make_unique<ZUN::ZUNGameSession>();
    ZUN::GameState::Data().session = session.get();
    ZUN::MissionIntro::SetHost(&intro);
  }
  void TearDown() override {
    md.reset();
    ZUN::GameRun::ResetRequests();
    ZUN::MissionIntro::Reset();
    ZUN::MissionIntro::SetHost(nullptr);
    ZUN::GameState::Data().session = nullptr;
    session.reset();
    TAZ::DestroyThreadManagers();
    ZUN::Bonuses::Clear();
    ZUN::UICampaign::Clear();
    ZUN::Campaign::Clear();
    ZUN::GameState::Data().realms.Clear();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::Debug::g_CatDebug.flags = savedFlags;
    DOKA::SetResourceLoader(nullptr);
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }

  CCampaignDlg* Open() {
    CCampaignDlg* dlg = CCampaignDlg::Open(md->desktop);
    EXPECT_EQ(dlg->GetLoadResult(), nullptr);
    EXPECT_EQ(dlg->Show(), nullptr);
    dlg->Refresh();
    return dlg;
  }
  static void Click(CCampaignDlg* dlg, s32 id) {
    dlg->SendMessage(dlg, DOKA::kMsgCommand, DOKA::MessageParam(u32(id)), 0, 0);
  }
  static std::string Text(CCampaignDlg* dlg, s32 id) {
    auto* text = dlg->GetControl<DOKA::CUITextEx>(id);
    std::string out;
    if (text)
      for (const char16_t* c = text->GetTextW(); *c; ++c) out += char(*c);
    return out;
  }
  static bool StartEnabled(CCampaignDlg* dlg) {
    return !dlg->FindChild(CCampaignDlg::kIdStart)->HasStyle(DOKA::kStyleDisabled);
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : g_Lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  KOBTest::Picture Screen() {
    md->desktop->AddDirtyRect(md->desktop->Bounds(), nullptr, false);
    md->Pass();
    const DOKA::CBitmap* screen = md->os->GetScreen();
    KOBTest::Picture p;
    p.width = screen->GetWidth();
    p.height = screen->GetHeight();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const u32 v = screen->GetPixel(x, y);
        p.bgra.insert(p.bgra.end(), {DOKA::u8(v), DOKA::u8(v >> 8), DOKA::u8(v >> 16), 255});
      }
    return p;
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
  // The interface's pictures are 32-bit with alpha: the screen has their format.
  std::unique_ptr<DokaTest::MemDesktop> md = std::make_unique<DokaTest::MemDesktop>(400, 300, DOKA::A8R8G8B8);
  std::unique_ptr<ZUN::ZUNGameSession> session;
  IntroProbe intro;
  KOB::u32 savedFlags = 0;
};

TEST_F(CampaignScreen, TownsGetIconsByTheStateOfTheirMissionsInTheOrderOfTheMap) {
  std::unique_ptr<CCampaignDlg> dlg(Open());
  // Marsh never had a mission available, Nowhere is no realm of the world, Broken's picture does
  // not load: Valley, Ford and Hill remain, in the map's order.
  ASSERT_EQ(dlg->GetIconCount(), 3);
  const struct {
    const char* realm;
    const char* mission;
    s32 status, row;
    Rect rect;
    s32 cellWidth;
  } icons[] = {
      {"Valley", "Founding", CCampaignDlg::kAvailable, CCampaignDlg::kRowAvailable, Rect{40, 60, 63, 71}, 24},
      {"Ford", "Harvest", CCampaignDlg::kAvailable, CCampaignDlg::kRowAvailable, Rect{150, 90, 179, 104}, 30},
      {"Hill", nullptr, CCampaignDlg::kVisited, CCampaignDlg::kRowVisited, Rect{60, 200, 83, 211}, 24},
  };
  for (s32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(icons[i].realm);
    DOKA::CUIButton* icon = dlg->GetIcon(i);
    EXPECT_EQ(icon->GetId(), CCampaignDlg::kIdFirstIcon + i);
    EXPECT_EQ(icon->GetParent(), dlg.get());
    EXPECT_EQ(std::string(dlg->GetIconRealm(i)->id.GetText()), icons[i].realm);
    EXPECT_EQ(dlg->GetIconMission(i) ? std::string(dlg->GetIconMission(i)->id.GetText()) : "",
              icons[i].mission ? icons[i].mission : "");
    EXPECT_EQ(dlg->GetIconStatus(i), icons[i].status);
    EXPECT_EQ(icon->GetRow(), icons[i].row);
    EXPECT_EQ(icon->GetRowCount(), 3);
    EXPECT_EQ(icon->Bounds(), icons[i].rect);
    ASSERT_NE(icon->GetImage(), nullptr);
    EXPECT_EQ(icon->GetImage()->GetWidth(), icons[i].cellWidth);
    EXPECT_TRUE(icon->HasStyle(DOKA::kStyleVisible));
    EXPECT_EQ(std::string(icon->GetHelpText(DOKA::Point{})), dlg->GetIconRealm(i)->description);
  }
  EXPECT_TRUE(Logged("Can't load realm image: W/broken.tga"));
  EXPECT_EQ(dlg->GetSelected(), -1);
  EXPECT_FALSE(StartEnabled(dlg.get()));
  EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdInfo).find("Please, select your next assignment"), std::string::npos);
  EXPECT_EQ(Text(dlg.get(), CCampaignDlg::kIdTownTitle), "");
  EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdMapTitle).find("The river land"), std::string::npos);
  EXPECT_EQ(dlg->GetMapPath(), "W/map.tga");
  auto* map = dlg->GetControl<DOKA::CUIButton>(CCampaignDlg::kIdMap);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->GetImage(), nullptr);
  EXPECT_EQ(map->GetImage()->GetWidth(), 400);

  // The icons sit at their places from the screen's own corner.
  dlg->SetRect(Rect{10, 20, 409, 319}, true, true);
  dlg->Refresh();
  EXPECT_EQ(dlg->GetIcon(0)->Bounds(), (Rect{50, 80, 73, 91}));
}

TEST_F(CampaignScreen, ClicksSelectAvailableTownsOnlyAndStartHandsTheMissionToTheGameState) {
  std::unique_ptr<CCampaignDlg> dlg(Open());
  const struct {
    const char* what;
    s32 id;
    s32 selected;
    std::vector<s32> rows;
    bool start;
    const char* info;   // part of the information text
    const char* title;  // part of the town title; "" for empty
  } steps[] = {
      {"a visited town", 8194, -1, {1, 1, 2}, false, "Please, select", ""},
      {"an available town", 8192, 0, {0, 1, 2}, true, "The founding", "A river valley"},
      {"the same town again", 8192, 0, {0, 1, 2}, true, "Found a village.", "A river valley"},
      {"another town", 8193, 1, {1, 0, 2}, true, "Bring it in.", "A ford below a hill"},
      {"no such icon", 8195, 1, {1, 0, 2}, true, "The harvest", "A ford below a hill"},
      {"the idle button", CCampaignDlg::kIdIdle, 1, {1, 0, 2}, true, "The harvest", "A ford"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    Click(dlg.get(), s.id);
    EXPECT_EQ(dlg->GetSelected(), s.selected);
    for (s32 i = 0; i < 3; ++i) EXPECT_EQ(dlg->GetIcon(i)->GetRow(), s.rows[size_t(i)]) << i;
    EXPECT_EQ(StartEnabled(dlg.get()), s.start);
    EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdInfo).find(s.info), std::string::npos) << Text(dlg.get(), CCampaignDlg::kIdInfo);
    if (*s.title) {
      EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdTownTitle).find(s.title), std::string::npos);
    } else {
      EXPECT_EQ(Text(dlg.get(), CCampaignDlg::kIdTownTitle), "");
    }
  }
  EXPECT_TRUE(intro.asked.empty());
  // Start: the intro of the selected town's mission (its place in the mission list); the screen
  // stays open.
  Click(dlg.get(), CCampaignDlg::kIdStart);
  EXPECT_EQ(intro.asked, std::vector<s32>{3});
  EXPECT_EQ(md->desktop->GetFirstChild(), dlg.get());
}

TEST_F(CampaignScreen, RefreshKeepsAnAvailableSelectionAndFollowsTheCampaignAndTheBonuses) {
  std::unique_ptr<CCampaignDlg> dlg(Open());
  Click(dlg.get(), 8193);
  ZUN::Bonuses::SetBonusState(KOB::Atom("Full"), true);
  ZUN::Bonuses::SetBonusState(KOB::Atom("Quick"), true);
  dlg->Refresh();
  EXPECT_EQ(dlg->GetSelected(), 1);
  EXPECT_EQ(dlg->GetIcon(1)->GetRow(), CCampaignDlg::kRowSelected);
  EXPECT_TRUE(StartEnabled(dlg.get()));
  // The bonuses in list order, after the mission.
  const std::string info = Text(dlg.get(), CCampaignDlg::kIdInfo);
  const std::size_t harvest = info.find("Bring it in."), title = info.find("Current Bonuses:"),
                    quick = info.find("Quick hands"), full = info.find("Full granary");
  ASSERT_NE(title, std::string::npos) << info;
  EXPECT_LT(harvest, title);
  EXPECT_LT(title, quick);
  EXPECT_LT(quick, full);
  ASSERT_NE(full, std::string::npos);

  // The harvest done: Ford is visited now, the selection goes, start is off; Valley's first
  // active mission is still the founding.
  ZUN::Mission* harvestMission = ZUN::Campaign::FindMission(KOB::Atom("Harvest"));
  harvestMission->availability = ZUN::Mission::mInactive;
  harvestMission->wasAvailable = true;
  dlg->Refresh();
  EXPECT_EQ(dlg->GetSelected(), -1);
  EXPECT_EQ(dlg->GetIconStatus(1), CCampaignDlg::kVisited);
  EXPECT_EQ(dlg->GetIcon(1)->GetRow(), CCampaignDlg::kRowVisited);
  EXPECT_EQ(std::string(dlg->GetIconMission(0)->id.GetText()), "Founding");
  EXPECT_FALSE(StartEnabled(dlg.get()));
  Click(dlg.get(), CCampaignDlg::kIdStart);
  EXPECT_TRUE(intro.asked.empty());

  // No mission active anywhere: the text says so.
  for (const char* id : {"Founding", "Second", "Cracked", "Lost"})
    ZUN::Campaign::FindMission(KOB::Atom(id))->availability = ZUN::Mission::mInactive;
  dlg->Refresh();
  EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdInfo).find("There are no active missions"), std::string::npos);

  // Without an active map (a world that has none): no icons; the panel says there is nothing to
  // choose under the title a map without one gets.
  ZUN::UICampaign::Clear();
  for (const char* id : {"Founding", "Second", "Cracked", "Lost"})
    ZUN::Campaign::FindMission(KOB::Atom(id))->availability = ZUN::Mission::mActive;
  dlg->Refresh();
  EXPECT_EQ(dlg->GetIconCount(), 0);
  EXPECT_EQ(dlg->GetSelected(), -1);
  EXPECT_FALSE(StartEnabled(dlg.get()));
  EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdInfo).find("There are no active missions"), std::string::npos)
      << Text(dlg.get(), CCampaignDlg::kIdInfo);
  EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdInfo).find("Current Bonuses:"), std::string::npos);
  EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdMapTitle).find("Global Map"), std::string::npos);
  Click(dlg.get(), CCampaignDlg::kIdStart);
  Click(dlg.get(), 8192);
  EXPECT_TRUE(intro.asked.empty());
}

// The pause key (the script function TogglePause) does nothing while the screen is open: the game
// stays held however often it is pressed, and closing resumes only what the screen paused.
TEST_F(CampaignScreen, TheScreenPausesARunningGameAndResumesOnlyWhatItPaused) {
  const auto pressPause = [] {
    EXPECT_EQ(TAZSC::Test::RunIntBody("", "TogglePause(); return 0;", {}), 0);
  };
  const struct {
    bool pausedBefore;
    int pausePresses;  // while the screen is open
    bool pausedAfter;
  } cases[] = {
      {false, 0, false}, {true, 0, true}, {false, 1, false}, {false, 2, false}, {true, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pausePresses) +
                 (c.pausedBefore ? " presses, paused before" : " presses"));
    session->SetPaused(c.pausedBefore);
    CCampaignDlg* dlg = Open();
    EXPECT_TRUE(session->IsPaused());
    EXPECT_TRUE(CCampaignDlg::HoldsGame());
    EXPECT_EQ(dlg->HasPausedGame(), !c.pausedBefore);
    for (int press = 0; press < c.pausePresses; ++press) {
      pressPause();
      EXPECT_TRUE(session->IsPaused()) << "press " << press + 1;
    }
    delete dlg;
    EXPECT_FALSE(CCampaignDlg::HoldsGame());
    EXPECT_EQ(session->IsPaused(), c.pausedAfter);
  }
  // Without the screen the key pauses and resumes.
  session->SetPaused(false);
  pressPause();
  EXPECT_TRUE(session->IsPaused());
  pressPause();
  EXPECT_FALSE(session->IsPaused());
  // A layout that does not load leaves the game as it is.
  session->SetPaused(false);
  mem->Put("data/doka/Campaign.ini", "");
  std::unique_ptr<CCampaignDlg> broken(CCampaignDlg::Open(md->desktop));
  EXPECT_NE(broken->GetLoadResult(), nullptr);
  EXPECT_FALSE(session->IsPaused());
  EXPECT_FALSE(CCampaignDlg::HoldsGame());
}

// Escape, a right click anywhere on the screen (its controls pass it on) and the close button
// each leave the screen: it is gone and the game is paused exactly when it was before.
TEST_F(CampaignScreen, EscapeARightClickAndTheCloseButtonLeaveItAndTheGameGoesOnAsItWas) {
  const struct {
    const char* what;
    void (*leave)(CCampaignDlg*);
  } ways[] = {
      {"Escape",
       [](CCampaignDlg* d) {
         EXPECT_EQ(d->OnTerminalKey(KOB::Terminal::KeyEvent{KOB::Terminal::KEY_DOWN, 27, 0}), 0);
       }},
      {"a right click on the map",
       [](CCampaignDlg* d) { d->FindChild(CCampaignDlg::kIdMap)->OnMouse(DOKA::kMsgRightDown, DOKA::Point{100, 100}); }},
      {"a right click on a town", [](CCampaignDlg* d) { d->GetIcon(0)->OnMouse(DOKA::kMsgRightDown, DOKA::Point{45, 65}); }},
      {"a right click on the screen itself",
       [](CCampaignDlg* d) { d->OnMouse(DOKA::kMsgRightDown, DOKA::Point{300, 200}); }},
      {"the close button", [](CCampaignDlg* d) { Click(d, CCampaignDlg::kIdClose); }},
  };
  for (const auto& way : ways)
    for (const bool pausedBefore : {false, true}) {
      SCOPED_TRACE(std::string(way.what) + (pausedBefore ? ", paused before" : ", running before"));
      session->SetPaused(pausedBefore);
      CCampaignDlg* dlg = Open();
      ASSERT_EQ(dlg->GetIconCount(), 3);
      // The layout's Esc button is the close button, shown and enabled.
      EXPECT_EQ(dlg->GetEscId(), CCampaignDlg::kIdClose);
      DOKA::CUIButton* close = dlg->GetControl<DOKA::CUIButton>(CCampaignDlg::kIdClose);
      ASSERT_NE(close, nullptr);
      EXPECT_TRUE(close->HasStyle(DOKA::kStyleVisible));
      EXPECT_FALSE(close->HasStyle(DOKA::kStyleDisabled));
      way.leave(dlg);
      md->Pass();
      if (DOKA::CWindow* left = md->desktop->GetFirstChild()) {
        ADD_FAILURE() << "the screen is still open";
        delete left;
      }
      EXPECT_EQ(session->IsPaused(), pausedBefore);
      EXPECT_FALSE(ZUN::GameRun::GetRequests().changeWorld);
    }
  // Other keys and key-ups stay with the game.
  std::unique_ptr<CCampaignDlg> dlg(Open());
  EXPECT_EQ(dlg->OnTerminalKey(KOB::Terminal::KeyEvent{KOB::Terminal::KEY_DOWN, 'A', 0}), 1);
  EXPECT_EQ(dlg->OnTerminalKey(KOB::Terminal::KeyEvent{KOB::Terminal::KEY_UP, 27, 0}), 1);
}

// Leaving goes back to the game under the screen, except when the screen was opened over the
// first mission of the main menu's mission collection or campaign map world (the step that only
// leads to the map): that goes to the main menu, whatever the map and the realms say. A mission
// whose realm the map lacks is not dropped.
TEST_F(CampaignScreen, LeavingGoesToTheMainMenuOnlyFromTheStepThatLeadsToTheMap) {
  mem->Put("W/other-realms.xml", "<realms><realm name='Overview' dir='Overview' desc='The whole land'/></realms>");
  const auto noMap = [] { ZUN::UICampaign::Clear(); };
  const struct {
    const char* what;
    const char* world;    // the running world's folder
    const char* mission;  // the current mission; null: free play
    void (*change)();     // what else differs from the fixture's world
    bool mainMenu;
  } cases[] = {
      {"free play", "W/", nullptr, [] {}, false},
      {"a mission on the map", "W/", "Founding", [] {}, false},
      {"a mission on a town without an icon", "W/", "Never", [] {}, false},
      {"a campaign mission whose realm the map lacks", "Missions/Campaign/", "Choose", [] {},
       false},
      // The fixture's first mission, Ending, plays on a town of the map.
      {"the mission collection's first step", "Missions/Collection/", "Ending", [] {}, true},
      {"the campaign map's first step", "missions/campaignmap", "Ending", [] {}, true},
      {"a mission chosen in the collection", "Missions/Collection/", "Founding", [] {}, false},
      {"a later mission of the collection whose realm the map lacks", "Missions/Collection/",
       "Choose", [] {}, false},
      {"free play in the collection's world", "Missions/Collection/", nullptr, [] {}, false},
      {"the first mission of another world", "Missions/Campaign/", "Ending", [] {}, false},
      {"no map", "W/", "Choose", noMap, false},
      {"the collection's first step without a map", "Missions/Collection/", "Ending", noMap, true},
      {"the map of an earlier world", "W/", "Choose",
       [] {
         ZUN::GameState::Data().realms.Clear();
         ZUN::GameState::Data().realms.Reset();
         ASSERT_TRUE(ZUN::GameState::Data().realms.Load("W/other-realms.xml"));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ZUN::GameState::Data().world = c.world;
    if (c.mission)
      ZUN::Campaign::SetCurrentMission(KOB::Atom(c.mission));
    else
      ZUN::Campaign::ClearCurrentMission();
    ZUN::GameRun::ResetRequests();
    session->SetPaused(false);
    CCampaignDlg* dlg = Open();
    EXPECT_EQ(dlg->LeadsToMainMenu(), c.mainMenu);
    Click(dlg, CCampaignDlg::kIdClose);
    EXPECT_EQ(md->desktop->GetFirstChild(), nullptr);
    EXPECT_FALSE(session->IsPaused());
    const ZUN::GameRun::Requests& r = ZUN::GameRun::GetRequests();
    EXPECT_EQ(r.changeWorld, c.mainMenu);
    EXPECT_EQ(r.mainMenu, c.mainMenu);
    if (c.mainMenu) {
      EXPECT_EQ(r.worldPath, "Missions/MainMenu/");
    }
  }
  ZUN::Campaign::ClearCurrentMission();
  ZUN::GameState::Data().world.clear();
}

TEST_F(CampaignScreen, AMapPictureThatDoesNotLoadIsLoggedAndTheTownsAreStillShown) {
  mem->Put("W/map.tga", "not a picture");
  std::unique_ptr<CCampaignDlg> dlg(Open());
  EXPECT_TRUE(Logged("Can't load map image: W/map.tga"));
  EXPECT_EQ(dlg->GetControl<DOKA::CUIButton>(CCampaignDlg::kIdMap)->GetImage(), nullptr);
  EXPECT_EQ(dlg->GetIconCount(), 3);
  // The same map again is not loaded again.
  g_Lines.clear();
  dlg->Refresh();
  EXPECT_FALSE(Logged("Can't load map image"));
}

TEST_F(CampaignScreen, TheScreenWithASelectedTownMatchesItsGolden) {
  ZUNTest::PutSampleFonts(*mem);
  ZUNTest::GlyphCacheScope glyphs;
  ZUN::Bonuses::SetBonusState(KOB::Atom("Quick"), true);
  std::unique_ptr<CCampaignDlg> dlg(Open());
  Click(dlg.get(), 8192);
  EXPECT_TRUE(KOBTest::MatchesGolden("campaign-screen-400x300.png", Screen(), 8, 0.01));
}

// The shipped layout over a 1024 x 768 map whose towns lie where the sample maps put theirs (the
// rightmost reaching x = 735, the lowest y = 517), each town a 96 x 48 icon, on screens of the
// sizes a player may have: the screen's controls and every town lie on the screen, the towns
// clear of the panel, and the pointer chooses a town and starts its mission.
struct CampaignScreenSized : CampaignScreen {
  void SetUp() override {
    CampaignScreen::SetUp();
    mem->Put("data/doka/Campaign.ini",
             ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/Campaign.ini"));
    mem->Put("W/map.tga", Tga(1024, 768, [](int x, int y) -> u32 {
               return std::abs(x - 420 - y / 4) < 14
                          ? 0x40689C
                          : u32(0x80 + y / 12) << 8 | u32(0x60 + x / 16) << 16 | 0x50;
             }));
    mem->Put("W/town.tga", TownIcon(96, 48, 0xB04830));
    // The sample collection's longest town title and mission text; an old mission makes a
    // visited town.
    mem->Put(
        "W/realms.xml",
        "<realms><realm name='Crossroads' dir='Crossroads' desc='Two roads crossing on a plain'/>"
        "<realm name='Springs' dir='Springs' desc='A hillside above a stream'/>"
        "<realm name='Hill' dir='Hill' desc='An old hill fort'/></realms>");
    for (const char* realm : {"Crossroads", "Springs"})
      mem->Put(std::string("W/") + realm + "/realm.gen", "");
    mem->Put(
        "W/missions.xml",
        "<missions><mission id='Crossroads'><realm id='Crossroads'/><name>The crossroads</name>"
        "<descr>:Build three houses where two roads cross.</descr></mission>"
        "<mission id='Springs'><realm id='Springs'/><name>The springs</name>"
        "<descr>:Build two wells on the hillside.</descr></mission>"
        "<mission id='Old'><realm id='Hill'/><prerequisite id='Nowhere'/></mission></missions>");
    mem->Put("W/maps.xml",
             "<maps><map id='Land' image='map.tga' title='The mission collection'>"
             "<realm id='Crossroads' image='town.tga' pos='360,470'/>"
             "<realm id='Springs' image='town.tga' pos='640,300'/>"
             "<realm id='Hill' image='town.tga' pos='300,420'/></map></maps>");
    ZUN::GameState::Data().realms.Clear();
    ZUN::GameState::Data().realms.Reset();
    ASSERT_TRUE(ZUN::GameState::Data().realms.Load("W/realms.xml"));
    ZUN::Campaign::Clear();
    ZUN::Campaign::Reset();
    ASSERT_TRUE(ZUN::Campaign::LoadMissions("W/missions.xml"));
    ZUN::Campaign::FindMission(KOB::Atom("Old"))->wasAvailable = true;
    ZUN::UICampaign::Clear();
    ASSERT_TRUE(ZUN::UICampaign::LoadMaps("W/"));
  }
  // The screen as it opens over the game: on the desktop, given the desktop's rectangle, then
  // refreshed.
  CCampaignDlg* OpenOn(int width, int height) {
    md = std::make_unique<DokaTest::MemDesktop>(width, height, DOKA::A8R8G8B8);
    CCampaignDlg* dlg = CCampaignDlg::Open(md->desktop);
    EXPECT_EQ(dlg->GetLoadResult(), nullptr);
    EXPECT_EQ(dlg->Show(), nullptr);
    dlg->SetRect(md->desktop->Bounds(), true, true);
    dlg->Refresh();
    return dlg;
  }
  void ClickAt(const Rect& r) {
    const s16 x = s16((r.left + r.right) / 2), y = s16((r.top + r.bottom) / 2);
    md->os->FeedMouse(DOKA::kMsgMouseMove, x, y);
    md->Pass();
    md->os->FeedMouse(DOKA::kMsgLeftDown, x, y);
    md->Pass();
    md->os->FeedMouse(DOKA::kMsgLeftUp, x, y);
    md->Pass();
  }
};

TEST_F(CampaignScreenSized, EveryControlLiesOnTheScreenAndWorksAtEachSize) {
  const struct {
    int w, h;
  } sizes[] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 720}, {1280, 1024}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    intro.asked.clear();
    std::unique_ptr<CCampaignDlg> dlg(OpenOn(size.w, size.h));
    const Rect screen = md->desktop->Bounds();
    ASSERT_EQ(screen, (Rect{0, 0, s16(size.w - 1), s16(size.h - 1)}));
    ASSERT_EQ(dlg->GetIconCount(), 3);
    EXPECT_EQ(dlg->GetIconStatus(2), CCampaignDlg::kVisited);
    for (s32 id : {CCampaignDlg::kIdTownTitle, CCampaignDlg::kIdInfo, CCampaignDlg::kIdStart,
                   CCampaignDlg::kIdClose, CCampaignDlg::kIdMapTitle}) {
      const DOKA::CWindow* control = dlg->FindChild(id);
      ASSERT_NE(control, nullptr) << id;
      EXPECT_TRUE(Rect::IsInside(control->Bounds(), screen)) << id;
    }
    const DOKA::CWindow* panel = dlg->FindChild(CCampaignDlg::kIdPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(Rect::IsInside(panel->Bounds(), screen));
    for (s32 id : {CCampaignDlg::kIdTownTitle, CCampaignDlg::kIdInfo, CCampaignDlg::kIdStart,
                   CCampaignDlg::kIdClose})
      EXPECT_TRUE(Rect::IsInside(dlg->FindChild(id)->Bounds(), panel->Bounds())) << id;
    // The panel keeps to the right edge; the information text has room for a few lines.
    EXPECT_EQ(panel->Bounds().right, size.w - 1 - 16);
    EXPECT_GE(dlg->FindChild(CCampaignDlg::kIdInfo)->Bounds().Height(), 300);
    // The towns keep their places on the map picture, all of them on the screen beside the panel.
    const Rect map = dlg->FindChild(CCampaignDlg::kIdMap)->Bounds();
    EXPECT_EQ(map.Width(), 1024);
    const s32 townX[] = {360, 640, 300}, townY[] = {470, 300, 420};
    for (s32 i = 0; i < 3; ++i) {
      const Rect icon = dlg->GetIcon(i)->Bounds();
      EXPECT_EQ(icon.left - map.left, townX[i]) << i;
      EXPECT_EQ(icon.top - map.top, townY[i]) << i;
      EXPECT_TRUE(Rect::IsInside(icon, screen)) << i;
      EXPECT_FALSE(Rect::Overlap(icon, panel->Bounds())) << i;
    }
    // On the layout's own size the picture fills the screen as before.
    if (size.w == 1024 && size.h == 768) {
      EXPECT_EQ(map, screen);
    }

    // The pointer: the springs' town, then Start.
    ClickAt(dlg->GetIcon(1)->Bounds());
    EXPECT_EQ(dlg->GetSelected(), 1);
    EXPECT_NE(Text(dlg.get(), CCampaignDlg::kIdTownTitle).find("A hillside above a stream"),
              std::string::npos);
    EXPECT_TRUE(StartEnabled(dlg.get()));
    ClickAt(dlg->FindChild(CCampaignDlg::kIdStart)->Bounds());
    EXPECT_EQ(intro.asked, std::vector<s32>{1});
    dlg.reset();
  }
}

// At 800 x 600 with the sample page fonts and the longest town title of the samples, a town
// chosen and a bonus active, at half size.
TEST_F(CampaignScreenSized, At800x600MatchesItsGolden) {
  ZUNTest::PutSampleFonts(*mem);
  ZUNTest::GlyphCacheScope glyphs;
  ZUN::Bonuses::SetBonusState(KOB::Atom("Quick"), true);
  std::unique_ptr<CCampaignDlg> dlg(OpenOn(800, 600));
  Click(dlg.get(), 8192);
  EXPECT_TRUE(KOBTest::MatchesGolden("campaign-screen-800x600-400x300.png",
                                     KOBTest::HalfSize(Screen()), 8, 0.01));
}

}  // namespace

// The in-game interface over a desktop in memory with the sample layout: its controls and texts,
// the minimap kept clear of the large information panel, the two economy windows, the game-over
// window, the screenshot notice on the terminal's clock, choose-target mode taking the mouse, and
// a missing layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiRect.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInt.h"
#include "../NullInterface.h"
#include "../../DOKA/MemDesktop.h"
#include "NotificationFixture.h"
#include "support/MemFS.h"

namespace {

using DOKA::CInGameInterfaceDlg;
using DOKA::Rect;
using Dlg = CInGameInterfaceDlg;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample layout with a page font of the tests in place of the one the data build makes.
struct Layout {
  explicit Layout(bool withLayout = true) {
    mem = new KOBTest::MemFS;
    if (withLayout)
      mem->Put("data/doka/InGameInterface.ini",
               ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/InGameInterface.ini"));
    mem->Put("ui/doka/Fonts/Sans16b.apf", ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    // The minimap panel the interface makes with itself, the trade-routes and information panels.
    for (const char* name : {"minimap.ini", "GalleryStyles.ini", "TradeRoutes.ini", "mainmenu_zv.ini", "InfoPanel.ini",
                             "MissionDescr.ini", "MessageStyles.ini"})
      mem->Put(std::string("data/doka/") + name, ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name));
    for (const char* name : {"Sans14.apf", "Sans14b.apf"})
      mem->Put(std::string("ui/doka/Fonts/") + name, ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
  }
  ~Layout() {
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
};

// [InGameInterface] of the configuration for the length of a test.
struct Config {
  Config(int hideMinimap, int hideInfoPanels) {
    KOB::CreateIni(ZUN::Config);
    ZUN::Config->SetInt("InGameInterface", "HideMinimap", hideMinimap);
    ZUN::Config->SetInt("InGameInterface", "HideInfoPanels", hideInfoPanels);
  }
  ~Config() { ZUN::Config = KOB::RCPtr<KOB::IIni>(); }
};


struct Interface {
  DokaTest::MemDesktop screen{1024, 768};
  Dlg* dlg;
  Interface() : dlg(new Dlg(screen.desktop)) {
    dlg->SetRect(Rect{0, 0, 1023, 767}, true, true);
  }
  Rect Place(int id) { return dlg->GetControl<DOKA::CUIControl>(id)->Bounds(); }
  Rect Of(Dlg::Panel panel) { return dlg->GetPanel(panel)->Bounds(); }
  static Rect Centred(Rect r, const Rect& on) {
    Rect::CenterOn(r, on);
    return r;
  }
  void Command(int id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(id);
    dlg->HandleMessage(&m);
  }
};

TEST(InGameInterface, TheLayoutHasEveryControlWithItsTextsAndThePausedLabelHidden) {
  Layout layout;
  Interface ui;
  ASSERT_EQ(ui.dlg->GetLoadResult(), nullptr);
  EXPECT_TRUE(ui.dlg->IsReady());
  for (int id = Dlg::kIdMainMenu; id <= Dlg::kIdRomeApproval; ++id) {
    DOKA::CUIButton* button = ui.dlg->GetControl<DOKA::CUIButton>(id);
    ASSERT_NE(button, nullptr) << id;
    // The Rome approval button is also the approval meter: ten levels of two rows.
    EXPECT_EQ(button->GetRowCount(), id == Dlg::kIdRomeApproval ? 20 : 2) << id;
    EXPECT_STREQ(button->GetSound(), "click") << id;
  }
  for (int id : {4110, 4113, 4114, 4115, 4119, 4120, 4121, 4122, 4123, 4124, 4125, 4126, 4127,
                 4128, 4129, 4130, 4131, 4132, 4133}) {
    DOKA::CUIControl* control = ui.dlg->GetControl<DOKA::CUIControl>(id);
    ASSERT_NE(control, nullptr) << id;
    // Placeholders and the plate never take the mouse.
    EXPECT_TRUE(control->HasStyle(DOKA::kStyleInactive)) << id;
  }
  // The help texts come from the game after the layout loaded (the layout carries none).
  const struct {
    int id;
    const char* text;
  } help[] = {{4097, "Main menu"},  {4098, "Take a picture"},   {4100, "Quest"},
              {4101, "Global map"}, {4102, "Toggle speed"},     {4103, "Economy Overview"},
              {4104, "Settlement Overview"}, {4105, "Rome Approval"}};
  for (const auto& h : help)
    EXPECT_STREQ(ui.dlg->GetControl<DOKA::CUIControl>(h.id)->GetHelpText({}), h.text) << h.id;
  // The row keeps its place at the bottom-right corner of the larger screen.
  EXPECT_EQ(ui.Place(Dlg::kIdRomeApproval), (Rect{980, 724, 1015, 759}));
  EXPECT_FALSE(ui.dlg->IsPausedShown());
  ui.dlg->ShowPaused(true);
  EXPECT_TRUE(ui.dlg->IsPausedShown());
  EXPECT_TRUE(ui.dlg->GetControl<DOKA::CUIControl>(Dlg::kIdPausedFrame)->HasStyle(DOKA::kStyleVisible));
  ui.dlg->ShowPaused(false);
  EXPECT_FALSE(ui.dlg->IsPausedShown());
  EXPECT_FALSE(ui.dlg->GetControl<DOKA::CUIControl>(Dlg::kIdPausedFrame)->HasStyle(DOKA::kStyleVisible));
}

// The help texts follow a change of language when the interface translates them again.
TEST(InGameInterface, HelpTextsFollowTheLanguageOnRefresh) {
  Layout layout;
  for (const char* name : {"game.trans.xml", "ChallengeMaps.trans.xml"})
    layout.mem->Put(std::string("CurrentLanguage/") + name,
                    ReadFile(std::string(ZUN_TEST_DATA) + "/trans/" + name));
  Interface ui;
  ASSERT_TRUE(ui.dlg->IsReady());
  DOKA::CUIControl* speed = ui.dlg->GetControl<DOKA::CUIControl>(Dlg::kIdSpeed);
  EXPECT_STREQ(speed->GetHelpText({}), "Toggle speed");
  KOB::LoadTranslationTables();
  ui.dlg->RefreshTexts();
  EXPECT_STREQ(speed->GetHelpText({}), "Tempo umschalten");
  // Texts without a translation keep their own.
  EXPECT_STREQ(ui.dlg->GetControl<DOKA::CUIControl>(Dlg::kIdMainMenu)->GetHelpText({}), "Main menu");
  KOB::UnloadTranslationTables();
  ui.dlg->RefreshTexts();
  EXPECT_STREQ(speed->GetHelpText({}), "Toggle speed");
}

TEST(InGameInterface, TheLargeInformationPanelHidesTheMinimapUnlessThePlayerDid) {
  enum Step { kLarge, kSmall, kHide, kShowMinimap, kHideMinimap };
  const struct Case {
    const char* what;
    int hideMinimap, hideInfoPanels;
    std::vector<Step> steps;
    bool minimap, panel;
  } cases[] = {
      {"nothing open", 0, 0, {}, true, false},
      {"large panel", 0, 0, {kLarge}, false, true},
      {"large panel hidden again", 0, 0, {kLarge, kHide}, true, false},
      {"large then small", 0, 0, {kLarge, kSmall}, true, true},
      {"small panel", 0, 0, {kSmall}, true, true},
      {"minimap turned off, large hidden", 1, 0, {kLarge, kHide}, false, false},
      {"minimap turned off, small", 1, 0, {kSmall}, false, true},
      {"minimap turned on under a large panel", 0, 0, {kHideMinimap, kLarge, kShowMinimap}, false, true},
      {"minimap turned on after it", 0, 0, {kHideMinimap, kLarge, kHide, kShowMinimap}, true, false},
      {"information panels off", 0, 1, {kLarge}, true, false},
      {"information panels off, minimap off", 1, 1, {kLarge}, false, false},
  };
  Layout layout;
  for (const Case& c : cases) {
    Config config(c.hideMinimap, c.hideInfoPanels);
    Interface ui;
    ASSERT_TRUE(ui.dlg->IsReady());
    for (Step s : c.steps) {
      switch (s) {
        case kLarge: ui.dlg->ShowInfoText("caption", "text", "", true); break;
        case kSmall: ui.dlg->ShowInfoText("caption", "text", "", false); break;
        case kHide: ui.dlg->HideInfoPanel(); break;
        case kShowMinimap: ui.dlg->ShowMinimap(true); break;
        case kHideMinimap: ui.dlg->ShowMinimap(false); break;
      }
    }
    EXPECT_EQ(ui.dlg->IsMinimapShown(), c.minimap) << c.what;
    EXPECT_EQ(ui.dlg->IsInfoPanelOpen(), c.panel) << c.what;
    EXPECT_EQ(ui.Of(Dlg::kMinimap), ui.Place(Dlg::kIdPlaceMinimap)) << c.what;
    if (c.panel) {
      // Left, top and right of its placeholder, its own height.
      const Rect p = ui.Place(ui.dlg->IsInfoPanelLarge() ? Dlg::kIdPlaceInfoLarge : Dlg::kIdPlaceInfoSmall);
      const Rect r = ui.Of(Dlg::kInfoPanel);
      EXPECT_EQ((Rect{r.left, r.top, r.right, 0}), (Rect{p.left, p.top, p.right, 0})) << c.what;
      EXPECT_GT(r.Height(), 0) << c.what;
    }
  }
  // Hiding the interface hides the minimap and closes the panel; showing it brings the minimap.
  Interface ui;
  ui.dlg->ShowInfoText("caption", "text", "", false);
  ui.dlg->Show(false);
  EXPECT_FALSE(ui.dlg->IsMinimapShown());
  EXPECT_FALSE(ui.dlg->IsInfoPanelOpen());
  ui.dlg->Show(true);
  EXPECT_TRUE(ui.dlg->IsMinimapShown());
}

// On screens of the sizes a player may have, the row of buttons and every placeholder lie on the
// screen, and the places of what stays up while the game runs (the notifications, the minimap,
// both information panels, the notification line and the small windows on the right) lie clear
// of the row of buttons; the small information panel with the construction tool's text, the
// longest the sample gives it, lies on the screen and clear of the row too.
TEST(InGameInterface, EveryPlaceLiesOnTheScreenAndClearOfTheButtonsAtEachSize) {
  Layout layout;
  const struct { int w, h; } sizes[] = {{800, 600}, {1024, 600}, {1024, 768}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    DokaTest::MemDesktop screen(size.w, size.h);
    Dlg* dlg = new Dlg(screen.desktop);
    ASSERT_TRUE(dlg->IsReady());
    const Rect all{0, 0, KOB::s16(size.w - 1), KOB::s16(size.h - 1)};
    dlg->SetRect(all, true, true);
    const auto place = [&](int id) { return dlg->GetControl<DOKA::CUIControl>(id)->Bounds(); };
    for (int id = Dlg::kIdMainMenu; id <= Dlg::kIdPlaceEconomyMin; ++id)
      if (dlg->GetControl<DOKA::CUIControl>(id)) {
        EXPECT_TRUE(Rect::IsInside(place(id), all)) << id;
      }
    for (int id : {Dlg::kIdPlaceNotifications, Dlg::kIdPlaceMinimap, Dlg::kIdPlaceInfoLarge,
                   Dlg::kIdPlaceInfoSmall, Dlg::kIdPlaceMessage, Dlg::kIdPlaceRomeApproval,
                   Dlg::kIdPlaceEconomyMin})
      for (int button = Dlg::kIdMainMenu; button <= Dlg::kIdRomeApproval; ++button)
        EXPECT_FALSE(Rect::Overlap(place(id), place(button))) << id << " over " << button;

    dlg->ShowInfoText("House",
                      "Treasury: 1500 denarii\nLeft click builds, E, Q or the wheel turn, right "
                      "click or Escape put the tool away.",
                      "", false);
    ASSERT_TRUE(dlg->IsInfoPanelOpen());
    const Rect panel = dlg->GetPanel(Dlg::kInfoPanel)->Bounds();
    EXPECT_TRUE(Rect::IsInside(panel, all));
    for (int button = Dlg::kIdMainMenu; button <= Dlg::kIdRomeApproval; ++button)
      EXPECT_FALSE(Rect::Overlap(panel, place(button))) << button;
    delete dlg;
  }
}

TEST(InGameInterface, EconomyOpensSmallOrFullOnItsPlaceholderAndTheButtonFollows) {
  Layout layout;
  for (const char* economy : {"Economy.ini", "EconomyMin.ini"})
    layout.mem->Put(std::string("data/doka/") + economy,
                    ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + economy));
  for (const char* font : {"Sans14.apf", "Sans14b.apf"})
    layout.mem->Put(std::string("ui/doka/Fonts/") + font,
                    ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
  Interface ui;
  // Minimizing with nothing open changes nothing.
  ui.dlg->SetEconomyMinimized(true);
  EXPECT_FALSE(ui.dlg->IsEconomyMinimized());
  EXPECT_FALSE(ui.dlg->IsEconomyOpen());
  ui.Command(Dlg::kIdEconomy);
  ASSERT_NE(ui.dlg->GetPanel(Dlg::kEconomy), nullptr);
  EXPECT_EQ(ui.Of(Dlg::kEconomy), Interface::Centred(ui.Of(Dlg::kEconomy), ui.Place(Dlg::kIdPlaceEconomy)));
  EXPECT_EQ(ui.dlg->GetButtonRow(Dlg::kIdEconomy), 1);
  // Showing again leaves the open window.
  DOKA::CWindow* full = ui.dlg->GetPanel(Dlg::kEconomy);
  ui.dlg->ShowEconomy(true);
  EXPECT_EQ(ui.dlg->GetPanel(Dlg::kEconomy), full);
  // Minimized in one step: the full window goes, the small one opens on its own place.
  ui.dlg->SetEconomyMinimized(true);
  EXPECT_EQ(ui.dlg->GetPanel(Dlg::kEconomy), nullptr);
  ASSERT_NE(ui.dlg->GetPanel(Dlg::kEconomyMin), nullptr);
  EXPECT_EQ(ui.Of(Dlg::kEconomyMin),
            Interface::Centred(ui.Of(Dlg::kEconomyMin), ui.Place(Dlg::kIdPlaceEconomyMin)));
  EXPECT_EQ(ui.dlg->GetButtonRow(Dlg::kIdEconomy), 1);
  // The button closes the small window too, and the next opening is small again.
  ui.Command(Dlg::kIdEconomy);
  EXPECT_FALSE(ui.dlg->IsEconomyOpen());
  EXPECT_EQ(ui.dlg->GetButtonRow(Dlg::kIdEconomy), 0);
  ui.Command(Dlg::kIdEconomy);
  EXPECT_NE(ui.dlg->GetPanel(Dlg::kEconomyMin), nullptr);
  ui.dlg->SetEconomyMinimized(false);
  EXPECT_NE(ui.dlg->GetPanel(Dlg::kEconomy), nullptr);
  EXPECT_EQ(ui.dlg->GetPanel(Dlg::kEconomyMin), nullptr);
}

// A dragged message window or trade-routes panel reopens at the same offset from its place; a
// change of screen size forgets the offsets.
TEST(InGameInterface, DraggedWindowsReopenAtTheirOffsetUntilTheScreenChanges) {
  Layout layout;
  NotifyTest::PutLayouts(*layout.mem);
  NotifyTest::FakeHost notes;
  for (KOB::s32 h : {7, 8, 9}) notes.Add(h);
  Interface ui;
  const Rect message = ui.Place(Dlg::kIdPlaceMessage);
  const Rect routes = ui.Place(Dlg::kIdPlaceTradeRoutes);
  auto topLeft = [&](Dlg::Panel panel) {
    const Rect r = ui.Of(panel);
    return std::vector<int>{r.left, r.top};
  };
  ui.dlg->OpenNotificationMessage(7);
  EXPECT_TRUE(ui.dlg->IsNotificationMessageOf(7));
  EXPECT_FALSE(ui.dlg->IsNotificationMessageOf(8));
  const Rect reference = Interface::Centred(ui.Of(Dlg::kNotificationMessage), message);
  EXPECT_EQ(topLeft(Dlg::kNotificationMessage), (std::vector<int>{reference.left, message.top}));
  ui.dlg->ShowTradeRoutes(3);
  EXPECT_EQ(topLeft(Dlg::kTradeRoutes), (std::vector<int>{routes.left, routes.top}));
  // The player drags both; closed and opened again they come back where they were left.
  for (Dlg::Panel p : {Dlg::kNotificationMessage, Dlg::kTradeRoutes}) {
    const Rect r = ui.Of(p);
    ui.dlg->GetPanel(p)->SetRect(Rect{DOKA::s16(r.left + 30), DOKA::s16(r.top - 10), DOKA::s16(r.right + 30),
                                      DOKA::s16(r.bottom - 10)}, true, true);
  }
  ui.dlg->CloseNotificationMessage();
  ui.dlg->CloseTradeRoutes();
  EXPECT_FALSE(ui.dlg->IsNotificationMessageOpen());
  EXPECT_FALSE(ui.dlg->IsNotificationMessageOf(7));
  ui.dlg->OpenNotificationMessage(8);
  ui.dlg->ViewTradeRoutes(4);
  EXPECT_EQ(topLeft(Dlg::kNotificationMessage), (std::vector<int>{reference.left + 30, message.top - 10}));
  EXPECT_EQ(topLeft(Dlg::kTradeRoutes), (std::vector<int>{routes.left + 30, routes.top - 10}));
  // A new screen size puts them back on their places and forgets the offsets.
  ui.dlg->SetRect(Rect{0, 0, 799, 599}, true, true);
  const Rect message800 = ui.Place(Dlg::kIdPlaceMessage);
  const Rect routes800 = ui.Place(Dlg::kIdPlaceTradeRoutes);
  EXPECT_EQ(topLeft(Dlg::kTradeRoutes), (std::vector<int>{routes800.left, routes800.top}));
  EXPECT_EQ(ui.Of(Dlg::kNotificationMessage).top, message800.top);
  ui.dlg->CloseNotificationMessage();
  ui.dlg->CloseTradeRoutes();
  ui.dlg->OpenNotificationMessage(9);
  ui.dlg->ShowTradeRoutes(5);
  EXPECT_EQ(topLeft(Dlg::kNotificationMessage),
            (std::vector<int>{Interface::Centred(ui.Of(Dlg::kNotificationMessage), message800).left, message800.top}));
  EXPECT_EQ(topLeft(Dlg::kTradeRoutes), (std::vector<int>{routes800.left, routes800.top}));
  // The offsets outlive the interface window; leave none behind for the other tests.
  ui.dlg->SetRect(Rect{0, 0, 1023, 767}, true, true);
}

// In free play the quest button gives way to the Rome approval button, and the quest toggle opens
// the approval window; in a campaign mission the quest button shows and toggles the quest window.
TEST(InGameInterface, ModeButtonsFollowFreePlayOrTheCampaign) {
  Layout layout;
  NotifyTest::PutLayouts(*layout.mem);
  Interface ui;
  auto visible = [&](int id) { return ui.dlg->GetControl<DOKA::CUIControl>(id)->HasStyle(DOKA::kStyleVisible); };
  ui.dlg->UpdateModeButtons();
  EXPECT_FALSE(visible(Dlg::kIdQuest));
  EXPECT_TRUE(visible(Dlg::kIdRomeApproval));
  EXPECT_TRUE(visible(Dlg::kIdGlobalMap));
  EXPECT_FALSE(ui.dlg->IsQuestButtonAvailable());
  ui.dlg->ToggleQuestWindow();
  EXPECT_TRUE(ui.dlg->IsRomeApprovalOpen());
  EXPECT_EQ(ui.Of(Dlg::kRomeApproval), Interface::Centred(ui.Of(Dlg::kRomeApproval), ui.Place(Dlg::kIdPlaceRomeApproval)));
  ui.dlg->ToggleQuestWindow();
  EXPECT_FALSE(ui.dlg->IsRomeApprovalOpen());

  ZUN::CampaignMission mission;
  mission.id = KOB::Atom("m1");
  ZUN::Campaign::SetCurrentMission(&mission);
  ui.dlg->UpdateModeButtons();
  EXPECT_TRUE(visible(Dlg::kIdQuest));
  EXPECT_FALSE(visible(Dlg::kIdRomeApproval));
  EXPECT_TRUE(ui.dlg->IsQuestButtonAvailable());
  ui.Command(Dlg::kIdQuest);
  EXPECT_TRUE(ui.dlg->IsQuestWindowOpen());
  // The window fills the placeholder, shrunk evenly around its short text.
  const Rect quest = ui.Of(Dlg::kQuest), place = ui.Place(Dlg::kIdPlaceQuest);
  EXPECT_EQ(quest.left, place.left);
  EXPECT_EQ(quest.right, place.right);
  EXPECT_LE(std::abs((quest.top - place.top) - (place.bottom - quest.bottom)), 1);
  EXPECT_EQ(ui.dlg->GetButtonRow(Dlg::kIdQuest), 1);
  ui.dlg->ToggleQuestWindow();
  EXPECT_FALSE(ui.dlg->IsQuestWindowOpen());
  EXPECT_EQ(ui.dlg->GetButtonRow(Dlg::kIdQuest), 0);
  ZUN::Campaign::ClearCurrentMission();
}

TEST(InGameInterface, GameOverTwiceKeepsOneWindowAndCentresItAgain) {
  Layout layout;
  Interface ui;
  const Rect place = ui.Place(Dlg::kIdPlaceGameOver);
  ui.dlg->ShowGameOver(true);
  DOKA::CWindow* first = ui.dlg->GetPanel(Dlg::kGameOver);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ui.Of(Dlg::kGameOver), Interface::Centred(ui.Of(Dlg::kGameOver), place));
  first->SetRect(Rect{0, 0, 239, 159}, true, true);
  ui.dlg->ShowGameOver(true);
  EXPECT_EQ(ui.dlg->GetPanel(Dlg::kGameOver), first);
  EXPECT_EQ(ui.Of(Dlg::kGameOver), Interface::Centred(ui.Of(Dlg::kGameOver), place));
  int children = 0;
  for (DOKA::CWindow* c = ui.dlg->GetFirstChild(); c; c = c->GetNextSibling())
    children += dynamic_cast<DOKA::CPanelStandIn*>(c) != nullptr ||
                dynamic_cast<DOKA::GameOverDlg*>(c) != nullptr;
  EXPECT_EQ(children, 1);  // one game-over window
  ui.dlg->ShowGameOver(false);
  ui.dlg->ShowGameOver(false);
  EXPECT_FALSE(ui.dlg->IsGameOverOpen());
}

TEST(InGameInterface, TheScreenshotNoticeFollowsTheFirstScreenshotsClock) {
  Layout layout;
  Interface ui;
  ui.screen.terminal->SetTime(1000);
  ui.dlg->NotifyScreenshot();
  // Time after the first screenshot, a second screenshot at that time, and the notice then.
  const struct {
    unsigned at;
    bool screenshot;
    bool open;
  } steps[] = {{49, false, false}, {50, false, true}, {1000, true, true}, {1050, false, true},
               {1999, false, true}, {2000, false, false}, {2999, false, false}, {3000, false, false}};
  DOKA::CWindow* notice = nullptr;
  for (const auto& s : steps) {
    ui.screen.terminal->SetTime(1000 + s.at);
    if (s.screenshot) ui.dlg->NotifyScreenshot();
    ui.screen.Pass();
    EXPECT_EQ(ui.dlg->GetPanel(Dlg::kScreenshotNotice) != nullptr, s.open) << s.at;
    if (s.open && !notice) notice = ui.dlg->GetPanel(Dlg::kScreenshotNotice);
    // One notice, centred on the interface.
    if (s.open) {
      EXPECT_EQ(ui.dlg->GetPanel(Dlg::kScreenshotNotice), notice) << s.at;
      EXPECT_EQ(ui.Of(Dlg::kScreenshotNotice),
                Interface::Centred(ui.Of(Dlg::kScreenshotNotice), ui.dlg->Bounds()));
    }
  }
}

struct FakeMode : ZUN::ChooseTargetMode {
  std::vector<std::string>* log;
  KOB::s32 verdict = 0;
  explicit FakeMode(std::vector<std::string>* l) : log(l) {}
  ~FakeMode() override { log->push_back("gone"); }
  KOB::s32 Verify(DOKA::Point p) override {
    log->push_back("verify " + std::to_string(p.x));
    return verdict;
  }
  void Execute() override { log->push_back("execute"); }
  void Cancel() override { log->push_back("cancel"); }
  KOB::s32 OnKey(const KOB::Terminal::KeyEvent&) override { return 1; }
};

TEST(InGameInterface, ChooseTargetModeTakesEveryClickUntilItEnds) {
  Layout layout;
  Interface ui;
  const DOKA::Point bare{500, 300};
  EXPECT_FALSE(ui.dlg->HitTest(bare));
  std::vector<std::string> log;
  auto mode = std::make_unique<FakeMode>(&log);
  FakeMode* m = mode.get();
  ui.dlg->StartChooseTarget(std::move(mode));
  EXPECT_TRUE(ui.dlg->HitTest(bare));
  ui.dlg->OnMouse(DOKA::kMsgMouseMove, bare);
  ui.dlg->OnMouse(DOKA::kMsgLeftDown, bare);  // not a target: the mode goes on
  EXPECT_TRUE(ui.dlg->IsChoosingTarget());
  m->verdict = 2;
  ui.dlg->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{7, 0});
  EXPECT_FALSE(ui.dlg->IsChoosingTarget());
  EXPECT_EQ(log, (std::vector<std::string>{"verify 500", "verify 500", "verify 7", "execute", "gone"}));
  EXPECT_FALSE(ui.dlg->HitTest(bare));
  // A new mode cancels the running one; a right click asks the mode to cancel, and the mode ends
  // only when its cancel takes it out (this one's does not).
  log.clear();
  ui.dlg->StartChooseTarget(std::make_unique<FakeMode>(&log));
  ui.dlg->StartChooseTarget(std::make_unique<FakeMode>(&log));
  ui.dlg->OnMouse(DOKA::kMsgRightDown, bare);
  EXPECT_TRUE(ui.dlg->IsChoosingTarget());
  EXPECT_EQ(log, (std::vector<std::string>{"cancel", "gone", "cancel"}));
  // The interface takes it out itself, as a new mode would (before the log goes).
  ui.dlg->CancelChooseTarget();
  EXPECT_FALSE(ui.dlg->IsChoosingTarget());
  EXPECT_EQ(log.back(), "gone");
}

TEST(InGameInterface, WithoutItsLayoutItIsNotReadyAndEveryOperationStillWorks) {
  Layout layout(false);
  Interface ui;
  EXPECT_EQ(ui.dlg->GetLoadResult(), DOKA::NOTFOUND);
  EXPECT_FALSE(ui.dlg->IsReady());
  EXPECT_EQ(ui.dlg->GetPanel(Dlg::kMinimap), nullptr);
  ui.dlg->ShowPaused(true);
  EXPECT_FALSE(ui.dlg->IsPausedShown());
  ui.dlg->ShowObjectInfo(1, true);
  ui.dlg->ShowEconomy(true);
  ui.dlg->ShowGameOver(true);
  ui.dlg->ShowMinimap(false);
  ui.dlg->UpdateModeButtons();
  // Panels without placeholders stay where they were made: the game-over window without its
  // layout is empty.
  ASSERT_NE(ui.dlg->GetPanel(Dlg::kGameOver), nullptr);
  EXPECT_EQ(ui.Of(Dlg::kGameOver), Rect{});
  EXPECT_FALSE(ui.dlg->IsQuestButtonAvailable());
  EXPECT_EQ(ui.dlg->GetButtonRow(Dlg::kIdEconomy), -1);
}

// The interface buttons whose action is their layout's script run it on the game's interface
// host: the Global map button shows the campaign map.
int g_MapShown = 0;
KOB::s32 CountMapShown(TAZSC::CInterpreter&) {
  ++g_MapShown;
  return TAZSC::kNativeDone;
}
void RegisterCountMapShown() { TAZSC::RegisterNative(CountMapShown, "void CampaignShowMap()"); }

struct ScriptedButtons : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars.push_back(RegisterCountMapShown);
    ScriptFixture::SetUp();
    g_MapShown = 0;
  }
  void TearDown() override {
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }
};

TEST_F(ScriptedButtons, TheGlobalMapButtonShowsTheCampaignMap) {
  Layout layout;
  const char* script = "Data/Scripts/Functions/Buttons/GlobalMap.vqs";
  layout.mem->Put(script, ReadFile(std::string(ZUN_SAMPLE_DATA) + "/" + script));
  ZUNTest::NullInterface ui(1024, 768);
  Dlg* dlg = ZUN::InGameUI::GetInGameInterface();
  ASSERT_NE(dlg, nullptr);
  auto* button = dlg->GetControl<DOKA::CUIButton>(Dlg::kIdGlobalMap);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->GetScript(), nullptr);
  DOKA::CMessage m;
  m.code = DOKA::kMsgCommand;
  m.param1 = DOKA::MessageParam(KOB::u32(Dlg::kIdGlobalMap));
  dlg->HandleMessage(&m);
  EXPECT_EQ(g_MapShown, 1);
}

// The goals window of a challenge runs its progress script.
struct WindowKeys : ScriptedButtons {};

// Every window of the in-game interface that has a close button closes by Escape, which the
// interface's key listener gives to the topmost window that uses it before the game sees it, and
// by a right click on the window: the goals window of free building and of a challenge, the two
// economy windows, the settlement overview, both views of the trade routes, the Rome approval
// window and the notification message.
TEST_F(WindowKeys, EscapeAndARightClickCloseEveryWindowWithACloseButton) {
  Layout layout;
  NotifyTest::PutLayouts(*layout.mem);
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZUN_SAMPLE_DATA) + "/Data/doka"))
    if (entry.path().extension() == ".ini")
      layout.mem->Put("data/doka/" + entry.path().filename().string(),
                      ReadFile(entry.path().string()));
  NotifyTest::FakeHost notes;
  notes.Add(7);
  ZUNTest::NullInterface screen(1024, 768);
  Dlg* dlg = ZUN::InGameUI::GetInGameInterface();
  ASSERT_NE(dlg, nullptr);
  dlg->Show(true);
  DOKA::DOKATerminalTarget keys;
  KOB::RCPtr<ZUN::ChallengeMode::ChallengeZV> challenge(new ZUN::ChallengeMode::ChallengeZV);
  challenge->world = KOB::Atom("Frontier");
  challenge->realm = KOB::Atom("Ridge");
  struct Case {
    const char* what;
    Dlg::Panel panel;
    std::function<void()> open;
  } const cases[] = {
      {"free building's goals", Dlg::kGoals, [&] { dlg->ShowGoalsWindow(true); }},
      {"the challenge's goals", Dlg::kGoals,
       [&] {
         ZUN::GameState::SetCurrentChallenge(challenge);
         dlg->ShowGoalsWindow(true);
         ZUN::GameState::SetCurrentChallenge(nullptr);
       }},
      {"economy", Dlg::kEconomy, [&] { dlg->ShowEconomy(true); }},
      {"small economy", Dlg::kEconomyMin,
       [&] {
         dlg->ShowEconomy(true);
         dlg->SetEconomyMinimized(true);
       }},
      {"settlement", Dlg::kSettlement, [&] { dlg->ShowSettlement(true); }},
      {"trade routes", Dlg::kTradeRoutes, [&] { dlg->ShowTradeRoutes(3); }},
      {"a town hall's trade routes", Dlg::kTradeRoutes, [&] { dlg->ViewTradeRoutes(4); }},
      {"Rome approval", Dlg::kRomeApproval, [&] { dlg->ShowRomeApproval(true); }},
      {"notification message", Dlg::kNotificationMessage, [&] { dlg->OpenNotificationMessage(7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* how : {"Escape", "a right click"}) {
      SCOPED_TRACE(how);
      c.open();
      DOKA::CWindow* window = dlg->GetPanel(c.panel);
      ASSERT_NE(window, nullptr);
      if (*how == 'E') {
        EXPECT_EQ(keys.OnKey({KOB::Terminal::KEY_DOWN, 27, 27}), 0) << "the game does not see it";
      } else {
        const Rect r = window->Bounds();
        window->OnMouse(DOKA::kMsgRightDown,
                        DOKA::Point{DOKA::s16((r.left + r.right) / 2), DOKA::s16(r.top + 4)});
      }
      ZUN::InGameUI::ProcessMessages();
      EXPECT_EQ(dlg->GetPanel(c.panel), nullptr);
      EXPECT_EQ(dlg->GetPanel(Dlg::kMainMenu), nullptr) << "no game menu over it";
    }
  }
  EXPECT_EQ(keys.OnKey({KOB::Terminal::KEY_DOWN, 27, 27}), 1)
      << "with no window open the game has Escape";
}

}  // namespace

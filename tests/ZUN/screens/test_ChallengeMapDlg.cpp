// The challenge map, its rollover and the details dialog over the sample layouts: town buttons
// placed from the icon file names (the button stem taken literally), the rollover following the
// pointer, the details generating the same challenge each time and starting it with the checked
// properties, and the count-up of the best scores on an injected clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "ZUN/modes/HighScore.h"
#include "ZUN/screens/ChallengeMapDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "ChallengeScreens.h"

namespace {

using DOKA::CChallengeDetailsDlg;
using DOKA::CChallengeMapDlgNew;
using ZUN::ChallengeMode;

// The trailing slash matters, since icon names are appended directly. The same string is the
// prefix by which two tests pick out the icon files to remove.
const char* kIcons = "ui/doka/assets/Challenge/TownIcons/English/";

// Runs each test over the in-memory game files in mem, with four town icons in place and the main
// menu already open, so that a test can open the map from the menu at once.
class ChallengeMap : public ZUNTest::ChallengeScreens {
 protected:
  // The base comes first because it sets the stage that mem and the menu need. Each icon is 96 x
  // 96 pixels and its name ends in the x and y of its town, so "town_ridge260x230.tga" stands for
  // x 260, y 230.
  void SetUp() override {
    ChallengeScreens::SetUp();
    for (const char* icon : {"town_ridge260x230.tga", "town_marsh560x390.tga",
                             "town_coast330x500.tga", "town_mesa720x270.tga"})
      mem->Put(std::string(kIcons) + icon, ZUNTest::Tga(96, 96, 200));
    DOKA::CMainMenuDlg::Open();
    menu = DOKA::CMainMenuDlg::Get();
    ASSERT_NE(menu, nullptr);
  }
  // The clock is static and outlives the dialog, and the count-up test gives it a lambda that
  // refers to a local variable. Clearing it here keeps a later test from calling into a stack
  // frame that is gone.
  void TearDown() override {
    CChallengeDetailsDlg::SetClock(nullptr);
    ChallengeScreens::TearDown();
  }
  // Realms 0 .. n-1 of the sample's properties with the given button stems.
  void Realms(const std::vector<std::pair<int, std::string>>& realms) {
    // The sample is cut in two places: everything before its first realm and everything from its
    // first rank on is kept, and the realms between are replaced. This relies on the ranks
    // following the realms in the sample.
    std::string doc = ZUNTest::ReadSample("Data/challenges.xml");
    const size_t first = doc.find("<realm ");
    const size_t end = doc.find("<rank ");
    std::string body;
    for (const auto& [id, stem] : realms)
      body += "<realm map=\"Frontier:Ridge\" id=\"" + std::to_string(id) +
              "\"><description text=\"d\"/><button file=\"" + stem +
              "\"/><goal id=\"goal1\"/><restriction id=\"restriction1\"/>"
              "<restriction id=\"restriction2\"/><bonus id=\"bonus1\"/><bonus id=\"bonus2\"/>"
              "<bonus id=\"bonus3\"/></realm>";
    // The changed document takes the sample's place in mem and is loaded at once, so a map opened
    // afterwards is built from the new realms. A map already open is not rebuilt here.
    mem->Put("data/challenges.xml", doc.substr(0, first) + body + doc.substr(end));
    ASSERT_TRUE(ChallengeMode::LoadChallenges());
  }
  // The button of realm n has the id 8192 + n. Sixteen ids are probed and those without a window
  // are left out, so comparing the whole result also catches a button that should not be there.
  std::map<KOB::s32, DOKA::Rect> TownButtons(CChallengeMapDlgNew* map) {
    std::map<KOB::s32, DOKA::Rect> out;
    for (KOB::s32 id = 8192; id < 8192 + 16; ++id)
      if (DOKA::CWindow* w = map->FindChild(id)) out[id] = w->Bounds();
    return out;
  }
  // Looks among the map's direct children. Null means that no details are open, which the tests
  // also use to see that they have closed.
  static CChallengeDetailsDlg* Details(CChallengeMapDlgNew* map) {
    for (DOKA::CWindow* c = map->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = DOKA::QueryClass<CChallengeDetailsDlg>(c)) return d;
    return nullptr;
  }
  // Stores a local score for a realm. The generated challenge supplies the rest of the record; its
  // total and player name are then set to the values the test looks for. Call it before the window
  // that shows the score is opened.
  void AddLocal(KOB::s32 realm, KOB::s32 total, const char* name) {
    KOB::RCPtr<ChallengeMode::ChallengeZV> c = ChallengeMode::GenerateChallenge(realm, total);
    ASSERT_TRUE(c);
    c->score.total = total;
    c->playerName = name;
    ChallengeMode::AddLocalHighScore(c);
  }

  // The parent of the map in most tests. Starting a challenge closes this menu, so a test that
  // goes on afterwards must fetch the new one.
  DOKA::CMainMenuDlg* menu = nullptr;
};

// Compares the complete set of buttons, so a missing, extra or shifted one fails.
TEST_F(ChallengeMap, TownButtonsComeFromTheIconNames) {
  CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
  ASSERT_NE(map, nullptr);
  const DOKA::CWindow* area = map->FindChild(CChallengeMapDlgNew::kMapArea);
  ASSERT_NE(area, nullptr);
  // The shift between the numbers in an icon name and the button's place: how far the map area's
  // corner lies beyond 32 pixels across and 96 down from the map's own corner. With a dx of 80,
  // the ridge's 260 gives a left edge of 340.
  const int dx = area->Bounds().left - map->Bounds().left - 32;
  const int dy = area->Bounds().top - map->Bounds().top - 96;
  // Edges are inclusive: a picture 96 pixels wide ends at left + 95. The height is 48, so the
  // bottom is top + 47, because the picture holds two rows one above the other and the button
  // shows one of them.
  const std::map<KOB::s32, DOKA::Rect> expected = {
      {8192, {short(260 + dx), short(230 + dy), short(260 + dx + 95), short(230 + dy + 47)}},
      {8193, {short(560 + dx), short(390 + dy), short(560 + dx + 95), short(390 + dy + 47)}},
      {8194, {short(330 + dx), short(500 + dy), short(330 + dx + 95), short(500 + dy + 47)}},
      {8195, {short(720 + dx), short(270 + dy), short(720 + dx + 95), short(270 + dy + 47)}},
  };
  EXPECT_EQ(TownButtons(map), expected);
  // Row 1 is the normal look of a town and row 0 the highlighted one, as the rollover test shows.
  EXPECT_EQ(DOKA::QueryClass<DOKA::CUIButton>(map->FindChild(8192))->GetRow(), 1);
  EXPECT_TRUE(DOKA::CMainMenuDlg::IsOpen()) << "the menu stays open under the map";
}

TEST_F(ChallengeMap, TheWebButtonNeedsTheOnlineService) {
  namespace HS = ZUN::HighScore;
  // The service is shared by the whole program, so the one found here is put back at the end for
  // the tests that follow.
  const HS::Service saved = HS::GetService();
  struct Case {
    const char* what;
    const char* scheme;
    const char* host;
    bool enabled;
  };
  // Both parts count: an empty host turns the button off in spite of a web scheme, and a scheme
  // other than http or https does so in spite of a host.
  const Case cases[] = {
      {"no host: online scores off", "https", "", false},
      {"a web host", "https", "scores.example", true},
      {"plain http", "http", "scores.example", true},
      {"no web address", "ftp", "scores.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HS::Service service;
    service.scheme = c.scheme;
    service.host = c.host;
    // Set before the map is opened, and each case opens a map of its own, so the button's state is
    // that of a freshly built map.
    HS::SetService(service);
    CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
    ASSERT_NE(map, nullptr);
    const DOKA::CWindow* web = map->FindChild(CChallengeMapDlgNew::kWebPage);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(!web->HasStyle(DOKA::kStyleDisabled), c.enabled);
    map->Close(0);
  }
  HS::SetService(saved);
}

// Each case swaps in its own icons and realms, then compares button ids and positions, or expects
// that the map refuses to open.
TEST_F(ChallengeMap, RealmsAndIconFiles) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> realms;
    std::vector<std::string> icons;
    bool opens;
    std::map<KOB::s32, int> left;  // button id -> x of its icon name
  };
  // In the first case realms 4 and 5 have icons but get no button, since the row of ids breaks off
  // at 3. In the second, "a+b" read as a pattern would match "aab70x10.tga" and give 70 instead of
  // 80. In the third, the button itself stands at 32767, the largest 16-bit coordinate, so taking
  // off the shift of 80 leaves 32687.
  const Case cases[] = {
      {"realm 3 missing: buttons up to realm 2",
       {{0, "ta"}, {1, "tb"}, {2, "tc"}, {4, "td"}, {5, "te"}},
       {"ta10x10.tga", "tb20x10.tga", "tc30x10.tga", "td40x10.tga", "te50x10.tga"},
       true,
       {{8192, 10}, {8193, 20}, {8194, 30}}},
      {"a stem with pattern characters is taken literally",
       {{0, "a+b"}, {1, "tb"}, {2, "tc"}, {3, "td"}},
       {"aab70x10.tga", "a+b80x10.tga", "tb20x10.tga", "tc30x10.tga", "td40x10.tga"},
       true,
       {{8192, 80}, {8193, 20}, {8194, 30}, {8195, 40}}},
      {"a position past the screen's coordinates is clamped",
       {{0, "ta"}, {1, "tb"}, {2, "tc"}, {3, "td"}},
       {"ta99999999999x10.tga", "tb20x10.tga", "tc30x10.tga", "td40x10.tga"},
       true,
       // The map area's corner lies 80 pixels right of the map's 32-pixel margin.
       {{8192, 32767 - 80}, {8193, 20}, {8194, 30}, {8195, 40}}},
      {"a realm without an icon: no map",
       {{0, "ta"}, {1, "tb"}, {2, "tc"}, {3, "td"}},
       {"ta10x10.tga", "tb20x10.tga", "td40x10.tga"},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the icons of SetUp and of the case before. A match at position 0 means the path
    // starts with the folder, and erase hands back the next entry, so the loop never steps from a
    // removed one.
    for (auto it = mem->files.begin(); it != mem->files.end();)
      it = it->first.rfind(kIcons, 0) == 0 ? mem->files.erase(it) : std::next(it);
    for (const std::string& icon : c.icons) mem->Put(kIcons + icon, ZUNTest::Tga(32, 16, 100));
    Realms(c.realms);
    CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
    EXPECT_EQ(map != nullptr, c.opens);
    // A map that did not open leaves nothing to measure or close.
    if (!map) continue;
    const DOKA::CWindow* area = map->FindChild(CChallengeMapDlgNew::kMapArea);
    const int dx = area->Bounds().left - map->Bounds().left - 32;
    std::map<KOB::s32, int> left;
    for (const auto& [id, r] : TownButtons(map)) {
      // Taking off the shift turns the button's place back into the x of its icon name, which is
      // what the table lists.
      left[id] = r.left - dx;
      EXPECT_EQ(r.Height(), 8) << "half the picture's height";
    }
    EXPECT_EQ(left, c.left);
    map->Close(0);
  }
}

TEST_F(ChallengeMap, TheRolloverFollowsThePointer) {
  // Realm 1 is the marsh, button 8193. The ridge keeps no score, which the second half of the test
  // needs.
  AddLocal(1, 5000, "Marcus");
  CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
  ASSERT_NE(map, nullptr);
  DOKA::CHighscoreRolloverDlg* rollover = map->GetRollover();
  ASSERT_NE(rollover, nullptr);
  EXPECT_FALSE(rollover->HasStyle(DOKA::kStyleVisible));
  auto* marsh = DOKA::QueryClass<DOKA::CUIButton>(map->FindChild(8193));
  auto* ridge = DOKA::QueryClass<DOKA::CUIButton>(map->FindChild(8192));
  const auto centre = [](DOKA::CWindow* w) {
    return DOKA::Point{short((w->Bounds().left + w->Bounds().right) / 2),
                       short((w->Bounds().top + w->Bounds().bottom) / 2)};
  };
  // The map is given the message a town button would pass up to it, with the pointer at the middle
  // of that town.
  map->OnMouse(DOKA::kMsgMouseEnter | DOKA::kMsgFromChild, centre(marsh));
  EXPECT_EQ(CChallengeMapDlgNew::GetHighlighted(), 8193);
  EXPECT_EQ(marsh->GetRow(), 0);
  EXPECT_TRUE(rollover->HasStyle(DOKA::kStyleVisible));
  // The bottom edge belongs to the button, so + 1 is the first row of pixels below it.
  EXPECT_EQ(rollover->Bounds().top, marsh->Bounds().bottom + 1);
  // The three texts are the best local total, its player and the rank that total earns.
  EXPECT_EQ(Text(rollover, 8704), "5000");
  EXPECT_EQ(Text(rollover, 8705), "Marcus");
  EXPECT_EQ(Text(rollover, 8706), "Governor");

  // Straight onto another town: the first one goes back to its normal row.
  map->OnMouse(DOKA::kMsgMouseEnter | DOKA::kMsgFromChild, centre(ridge));
  EXPECT_EQ(marsh->GetRow(), 1);
  EXPECT_EQ(ridge->GetRow(), 0);
  EXPECT_FALSE(Visible(rollover, 8704)) << "no local score on the ridge";

  // The point lies away from every town. A highlighted id of 0 means none, and both the button's
  // row and the rollover must follow.
  map->OnMouse(DOKA::kMsgMouseLeave | DOKA::kMsgFromChild, DOKA::Point{2, 2});
  EXPECT_EQ(CChallengeMapDlgNew::GetHighlighted(), 0);
  EXPECT_EQ(ridge->GetRow(), 1);
  EXPECT_FALSE(rollover->HasStyle(DOKA::kStyleVisible));
}

// The rollover of a town stays inside the map area the towns are placed on (and so inside the
// window drawn around it) and on the screen: centred under its town where it fits, moved in to 10
// pixels from a side it would cross, above the town where the area ends below it. The first
// three are the sample's leftmost, rightmost and lowest towns; the last has the map on a screen
// of 800 x 600, which cuts the area.
TEST_F(ChallengeMap, TheRolloverStaysInsideTheMap) {
  // Which of the three horizontal placements a case expects; the vertical one is given by below.
  enum Across { kCentred, kAtLeft, kAtRight };
  const struct {
    const char* what;
    const char* icon;
    Across across;
    bool below;
    bool smallScreen = false;
  } cases[] = {
      {"the leftmost town", "town_ridge260x230.tga", kCentred, true},
      {"the rightmost town", "town_mesa720x270.tga", kAtRight, true},
      {"the lowest town", "town_coast330x500.tga", kCentred, false},
      {"a town at the map's left side", "town_edge32x200.tga", kAtLeft, true},
      {"a town at the map's foot", "town_foot400x560.tga", kCentred, false},
      {"a town near the right of an 800 x 600 screen", "town_marsh560x390.tga", kAtRight, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto it = mem->files.begin(); it != mem->files.end();)
      it = it->first.rfind(kIcons, 0) == 0 ? mem->files.erase(it) : std::next(it);
    // The town of the case is realm 0; three small ones in the map's corner make up the number.
    mem->Put(std::string(kIcons) + c.icon, ZUNTest::Tga(96, 96, 200));
    for (const char* other : {"tb40x100.tga", "tc80x100.tga", "td120x100.tga"})
      mem->Put(std::string(kIcons) + other, ZUNTest::Tga(32, 16, 100));
    const std::string icon = c.icon;
    // The button stem is the icon name up to its first digit, so "town_edge32x200.tga" gives
    // "town_edge".
    Realms(
        {{0, icon.substr(0, icon.find_first_of("0123456789"))}, {1, "tb"}, {2, "tc"}, {3, "td"}});
    CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
    ASSERT_NE(map, nullptr);
    // The map is shrunk after it has opened, to inclusive edges of 0 to 799 and 0 to 599.
    if (c.smallScreen) map->SetRect(DOKA::Rect{0, 0, 799, 599}, false, false);
    DOKA::Rect area = map->FindChild(CChallengeMapDlgNew::kMapArea)->Bounds();
    // The rollover must keep to the part of the area that the map still shows. On the small screen
    // the right limit becomes 799, so the marsh's rollover has to end at 789.
    area.right = std::min(area.right, map->Bounds().right);
    DOKA::CWindow* town = map->FindChild(8192);
    ASSERT_NE(town, nullptr);
    const DOKA::Rect b = town->Bounds();
    map->OnMouse(DOKA::kMsgMouseEnter | DOKA::kMsgFromChild,
                 DOKA::Point{short((b.left + b.right) / 2), short((b.top + b.bottom) / 2)});
    const DOKA::CWindow* rollover = map->GetRollover();
    ASSERT_TRUE(rollover->HasStyle(DOKA::kStyleVisible));
    const DOKA::Rect r = rollover->Bounds();
    EXPECT_TRUE(DOKA::Rect::IsInside(r, area))
        << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    switch (c.across) {
      case kCentred:
        // With inclusive edges left + right + 1 is twice the middle: a town from 340 to 435 has
        // its middle at 388, and half the rollover's width is taken off that.
        EXPECT_EQ(r.left, (b.left + b.right + 1) / 2 - r.Width() / 2);
        break;
      case kAtLeft:
        EXPECT_EQ(r.left, area.left + 10);
        break;
      case kAtRight:
        EXPECT_EQ(r.right, area.right - 10);
        break;
    }
    if (c.below) {
      EXPECT_EQ(r.top, b.bottom + 1);
    } else {
      // Above the town the exact gap is left open; the rollover just must not touch the button.
      EXPECT_LT(r.bottom, b.top);
    }
    map->Close(0);
  }
}

TEST_F(ChallengeMap, DetailsShowTheSameChallengeAndStartItWithTheCheckedProperties) {
  // The checks are in the order of the dialog's boxes, while the lists hold indices into what the
  // challenge offers: checks[3] is the second bonus, hence index 1 in bonuses.
  struct Case {
    const char* what;
    bool checks[4];  // restriction 1, 2, bonus 1, 2
    std::vector<int> restrictions, bonuses;  // indices of the offered ones
  } const cases[] = {
      {"nothing checked", {false, false, false, false}, {}, {}},
      {"both restrictions and the second bonus", {true, true, false, true}, {0, 1}, {1}},
  };
  std::string firstId;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the start prepared by the first case would still be there and could pass for
    // the second one's.
    ZUN::GameRun::ResetRequests();
    // The first case's start closed the menu, so the second needs a new one, and the map is opened
    // from Get() because the fixture's pointer belongs to the old menu.
    if (!DOKA::CMainMenuDlg::IsOpen()) DOKA::CMainMenuDlg::Open();
    CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(DOKA::CMainMenuDlg::Get());
    ASSERT_NE(map, nullptr);
    Send(map, DOKA::kMsgCommand, 8195);
    CChallengeDetailsDlg* d = Details(map);
    ASSERT_NE(d, nullptr);
    // Kept beyond the dialog, which the start closes, so that its chosen lists can be read
    // afterwards.
    auto challenge = d->GetChallenge();
    ASSERT_TRUE(challenge);
    if (firstId.empty()) firstId = challenge->id;
    EXPECT_EQ(challenge->id, firstId) << "the same seed gives the same challenge";
    for (int i = 0; i < 4; ++i) {
      // The boxes have every second id: 8196 and 8198 for the restrictions, 8200 and 8202 for the
      // bonuses. Row 0 is unchecked and row 1 checked.
      auto* b = DOKA::QueryClass<DOKA::CUIButton>(d->FindChild(8196 + 2 * i));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->GetRow(), 0);
      if (c.checks[i]) b->SetRow(1, false);
    }
    Send(d, DOKA::kMsgCommand, CChallengeDetailsDlg::kStart);
    const ZUN::GameRun::Requests& r = ZUN::GameRun::GetRequests();
    ASSERT_TRUE(r.startPrepared);
    // Compares the objects themselves: the game must get the very challenge the dialog showed, not
    // one generated again.
    EXPECT_EQ(r.prepared.Get(), challenge.Get());
    std::vector<KOB::Atom> restrictions, bonuses;
    // The chosen properties are expected in the order they are offered, and as empty lists when
    // nothing was checked.
    for (int i : c.restrictions) restrictions.push_back(challenge->restrictions[size_t(i)]);
    for (int i : c.bonuses) bonuses.push_back(challenge->bonuses[size_t(i)]);
    EXPECT_EQ(challenge->chosenRestrictions, restrictions);
    EXPECT_EQ(challenge->chosenBonuses, bonuses);
    EXPECT_EQ(Count<CChallengeMapDlgNew>(), 0);
    EXPECT_FALSE(DOKA::CMainMenuDlg::IsOpen()) << "start closes details, map and menu";
  }
}

TEST_F(ChallengeMap, TheBestScoresCountUpOnTheClock) {
  AddLocal(0, 5000, "Marcus");
  AddLocal(0, 3000, "Livia");
  KOB::u32 now = 1000;
  // Set before the details open, so that their count starts from 1000 on this clock; the test then
  // moves time by changing now.
  CChallengeDetailsDlg::SetClock([&now] { return now; });
  CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
  ASSERT_NE(map, nullptr);
  Send(map, DOKA::kMsgCommand, 8192);
  CChallengeDetailsDlg* d = Details(map);
  ASSERT_NE(d, nullptr);
  // Rows are 16 ids apart. Within a row the id itself is the value, + 1 the player's name and + 2
  // the rank.
  const KOB::s32 row1 = 8688 + 16, row2 = 8688 + 32, row3 = 8688 + 48;
  // The higher total stands first.
  EXPECT_EQ(Text(d, row1 + 1), "Marcus");
  EXPECT_EQ(Text(d, row2 + 1), "Livia");
  struct Step {
    KOB::u32 at;  // ms after the start
    const char* v1;
    const char* rank1;
    const char* v2;
    const char* rank2;
  } const steps[] = {
      // Each step shows the value reached at the step before, then moves on.
      {0, "0", "", "0", ""},
      {750, "0", "", "0", ""},
      {1000, "2500", "", "2500", "Settler"},
      {1200, "3333", "", "3000", "Settler"},
      {1500, "5000", "Governor", "3000", "Settler"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    now = 1000 + s.at;
    // The first step sends nothing and so checks what the dialog shows right after opening.
    if (s.at) Send(d, CChallengeDetailsDlg::kMsgAnimate);
    EXPECT_EQ(Text(d, row1), s.v1);
    EXPECT_EQ(Text(d, row1 + 2), s.rank1);
    EXPECT_EQ(Text(d, row2), s.v2);
    EXPECT_EQ(Text(d, row2 + 2), s.rank2);
  }
  EXPECT_EQ(Text(d, row3), "") << "rows without a score show nothing";
  EXPECT_EQ(Text(d, 8688), "") << "no online list";
}

// The details lie over the map without cutting through a line of its text: each of the map's
// texts is wholly outside the details or wholly under them.
TEST_F(ChallengeMap, TheDetailsLeaveTheMapsTextsWhole) {
  CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
  ASSERT_NE(map, nullptr);
  Send(map, DOKA::kMsgCommand, 8195);
  CChallengeDetailsDlg* d = Details(map);
  ASSERT_NE(d, nullptr);
  const DOKA::Rect& over = d->Bounds();
  int texts = 0;
  for (DOKA::CWindow* c = map->GetFirstChild(); c; c = c->GetNextSibling()) {
    // The details are a child of the map too; asking for text windows leaves them out, and hidden
    // texts cannot be cut.
    if (!DOKA::QueryClass<DOKA::CUITextW>(c) || !c->HasStyle(DOKA::kStyleVisible)) continue;
    ++texts;
    const DOKA::Rect& r = c->Bounds();
    // Edges are inclusive, so sharing a single row or column of pixels already counts as overlap:
    // with the details starting at 300, a text must end at 299 or higher up to be apart.
    const bool apart = r.bottom < over.top || r.top > over.bottom || r.right < over.left ||
                       r.left > over.right;
    const bool under = r.top >= over.top && r.bottom <= over.bottom && r.left >= over.left &&
                       r.right <= over.right;
    EXPECT_TRUE(apart || under) << "text from " << r.top << " to " << r.bottom
                                << ", details from " << over.top;
  }
  // Keeps the test from passing merely because no text was found.
  EXPECT_GT(texts, 0);
}

// Keys reach the map and its details as the interface's key listener hands them out: Escape and
// a right click on the details step back to the map alone, which still opens details; Return on
// the details starts the challenge; Escape on the map goes back to the main menu; a right click
// on the map does nothing (its pointer handler replaces the base's).
TEST_F(ChallengeMap, EscapeAndARightClickOnTheDetailsStepBackOneLevelAndReturnStarts) {
  DOKA::DOKATerminalTarget keys;
  // 27 and 13 are the character codes of Escape and Return.
  const KOB::Terminal::KeyEvent escape{KOB::Terminal::KEY_DOWN, 27, 27};
  const KOB::Terminal::KeyEvent enter{KOB::Terminal::KEY_DOWN, 13, 13};
  const auto centre = [](DOKA::CWindow* w) {
    const DOKA::Rect r = w->Bounds();
    return DOKA::Point{DOKA::s16((r.left + r.right) / 2), DOKA::s16((r.top + r.bottom) / 2)};
  };
  // Searches the current menu's children each time, so a closed map shows up as null and no old
  // pointer has to be followed.
  const auto mapOf = [this]() -> CChallengeMapDlgNew* {
    for (DOKA::CWindow* c = menu->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* m = DOKA::QueryClass<CChallengeMapDlgNew>(c)) return m;
    return nullptr;
  };
  CChallengeMapDlgNew* map = CChallengeMapDlgNew::Open(menu);
  ASSERT_NE(map, nullptr);
  // The two ways back from the details. Escape goes through the key listener, which has to find
  // the right window itself, while the click is handed to the details directly.
  struct Step {
    const char* what;
    std::function<void(CChallengeDetailsDlg*)> act;
  } const steps[] = {
      {"Escape", [&](CChallengeDetailsDlg*) { EXPECT_EQ(keys.OnKey(escape), 0); }},
      {"a right click",
       [&](CChallengeDetailsDlg* d) { d->OnMouse(DOKA::kMsgRightDown, centre(d)); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // On the second pass this also proves that the map left behind by Escape still opens details.
    Send(map, DOKA::kMsgCommand, 8193);
    CChallengeDetailsDlg* d = Details(map);
    ASSERT_NE(d, nullptr);
    step.act(d);
    // Closing takes effect through the interface's messages, so they are worked off before the
    // windows are looked at.
    ZUN::InGameUI::ProcessMessages();
    EXPECT_EQ(Details(map), nullptr) << "the details closed";
    ASSERT_EQ(mapOf(), map) << "the map stays";
    EXPECT_TRUE(DOKA::CMainMenuDlg::IsOpen());
    EXPECT_FALSE(ZUN::GameRun::GetRequests().startPrepared);
  }
  map->OnMouse(DOKA::kMsgRightDown, centre(map));
  ZUN::InGameUI::ProcessMessages();
  EXPECT_EQ(mapOf(), map) << "a right click on the map does nothing";
  // Return on the details presses Start.
  Send(map, DOKA::kMsgCommand, 8192);
  CChallengeDetailsDlg* d = Details(map);
  ASSERT_NE(d, nullptr);
  // Fetched before the key is sent, because the start closes the details.
  const auto challenge = d->GetChallenge();
  EXPECT_EQ(keys.OnKey(enter), 0);
  ZUN::InGameUI::ProcessMessages();
  ASSERT_TRUE(ZUN::GameRun::GetRequests().startPrepared);
  EXPECT_EQ(ZUN::GameRun::GetRequests().prepared.Get(), challenge.Get());
  EXPECT_FALSE(DOKA::CMainMenuDlg::IsOpen()) << "start closes details, map and menu";
  // Escape on the map alone goes back to the main menu.
  ZUN::GameRun::ResetRequests();
  DOKA::CMainMenuDlg::Open();
  // The start closed the earlier menu. mapOf reads this member, so it must point to the new menu
  // before the search is used again.
  menu = DOKA::CMainMenuDlg::Get();
  ASSERT_NE(CChallengeMapDlgNew::Open(menu), nullptr);
  EXPECT_EQ(keys.OnKey(enter), 0) << "the menu takes every key";
  ZUN::InGameUI::ProcessMessages();
  EXPECT_NE(mapOf(), nullptr) << "the map names no Enter button";
  EXPECT_EQ(keys.OnKey(escape), 0);
  ZUN::InGameUI::ProcessMessages();
  // The map is gone while its parent menu remains, so Escape went back by one level and no
  // further.
  EXPECT_EQ(mapOf(), nullptr);
  EXPECT_TRUE(DOKA::CMainMenuDlg::IsOpen());
}

}  // namespace

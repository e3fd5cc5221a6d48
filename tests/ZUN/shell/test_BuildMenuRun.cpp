// The Build level of the action menu over the sample world: the menu-item classes load with their
// keywords, positions and icons, the game's root menu leads to the groups and each group to its
// items, and the verifiers enable an item while the treasury pays for it and disable it after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KOB/crMain.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInt.h"
#include "DOKA/uiTextW.h"
#include "ZUN/screens/EconomyDlg.h"
#include "ZUN/shell/Game.h"
#include "GameStartUp.h"

namespace {

struct BuildMenuRun : GameStartUp {
  void SetUp() override {
    GameStartUp::SetUp();
    UseNullDevice();
    KOB::SetCommandLine("-world Sample");
    ZUN::TheGame = &game;
    ASSERT_TRUE(game.Init());
    ASSERT_TRUE(game.PrecacheMainMenu());
    ASSERT_TRUE(game.StartRun());
    realm = TAZ::GetCurrentSession()->GetRealm();
    ASSERT_NE(realm, nullptr);
  }
  void TearDown() override {
    game.Done();
    ZUN::TheGame = nullptr;
    KOB::SetCommandLine("");
    GameStartUp::TearDown();
  }
  // Spends all but `left` denarii of the treasury.
  void Leave(KOB::s32 left) {
    KOB::s32 start = 0;
    ASSERT_TRUE(TAZ::LookupConstInt(KOB::Atom("StartingDenarii"), start));
    realm->GetClassInstance().SetMemberInt(KOB::Atom("spent"), start - left);
  }
  // The description of each position's item at the executor's level ("" where none is).
  static std::map<KOB::s32, std::string> Level(TAZ::IMenuExec& exec) {
    std::map<KOB::s32, std::string> out;
    for (KOB::s32 p = 0; p < 8; ++p)
      if (const char* text = exec.GetItemText(p)) out[p] = text;
    return out;
  }

  ZUN::Game game;
  TAZ::Realm* realm = nullptr;
};

enum : KOB::s32 { NW, N, NE, W, E, SW, S, SE };

TEST_F(BuildMenuRun, ItemClassesLoadWithTheirPlacesAndIcons) {
  struct Case {
    const char* cls;
    const char* keywords;
    const char* next;
    KOB::s32 position;
    const char* icon;
  } cases[] = {
      {"Build.mi", "game, editor", "build", N, "build"},
      {"BuildHouses.mi", "build", "buildhouses", N, "houses"},
      {"BuildPublic.mi", "build", "buildpublic", E, "public"},
      {"BuildRoads.mi", "build", "buildroads", S, "roads"},
      {"BuildWater.mi", "build", "buildwater", W, "water"},
      {"BuildNature.mi", "build", "buildnature", NW, "nature"},
      {"BuildHouse.mi", "buildhouses", "", N, "house"},
      {"BuildTemple.mi", "buildpublic", "", N, "temple"},
      {"BuildForum.mi", "buildpublic", "", E, "forum"},
      {"BuildMonument.mi", "buildpublic", "", W, "monument"},
      {"BuildCapitol.mi", "buildpublic", "", S, "capitol"},
      {"BuildDirtRoad.mi", "buildroads", "", W, "dirtroad"},
      {"BuildPavedRoad.mi", "buildroads", "", N, "pavedroad"},
      {"DeleteRoad.mi", "buildroads", "", E, "deleteroad"},
      {"BuildWell.mi", "buildwater", "", N, "well"},
      {"BuildAqueduct.mi", "well", "", N, "aqueduct"},
      {"PlantTrees.mi", "buildnature", "", N, "plant"},
      {"PlaceDecorations.mi", "buildnature", "", E, "decoration"},
  };
  TAZ::CMenuManager* manager = TAZ::GetMenuManager();
  ASSERT_NE(manager, nullptr);
  for (const Case& c : cases) {
    const TAZ::MenuItem* item = manager->FindItem(c.cls);
    ASSERT_NE(item, nullptr) << c.cls;
    EXPECT_EQ(item->GetKeywordsText(), c.keywords) << c.cls;
    EXPECT_EQ(item->GetNextKeywords(), c.next) << c.cls;
    EXPECT_EQ(item->GetPosition(), c.position) << c.cls;
    EXPECT_EQ(item->GetIcon(), std::string("Icons/menu/small/") + c.icon + ".tga") << c.cls;
    // An item either opens a level or does something.
    EXPECT_NE(item->GetNextKeywords().empty(), item->GetAction().empty()) << c.cls;
  }
}

// The verifiers by treasury: an item is enabled with its cost in its description while the
// treasury holds the cost, disabled with the sum it needs below it; the tools that cost nothing
// stay enabled.
TEST_F(BuildMenuRun, VerifiersAnswerByTheTreasury) {
  struct Case {
    const char* cls;
    KOB::s32 left;
    KOB::s32 state;
    const char* description;
  } cases[] = {
      {"BuildHouse.mi", 2000, TAZ::kMiEnabled, "House, 40 denarii"},
      {"BuildHouse.mi", 40, TAZ::kMiEnabled, "House, 40 denarii"},
      {"BuildHouse.mi", 39, TAZ::kMiDisabled, "Not enough denarii: 40 needed"},
      {"BuildTemple.mi", 300, TAZ::kMiEnabled, "Temple, 300 denarii"},
      {"BuildTemple.mi", 299, TAZ::kMiDisabled, "Not enough denarii: 300 needed"},
      {"BuildForum.mi", 400, TAZ::kMiEnabled, "Forum, 400 denarii"},
      {"BuildMonument.mi", 149, TAZ::kMiDisabled, "Not enough denarii: 150 needed"},
      {"BuildCapitol.mi", 899, TAZ::kMiDisabled, "Not enough denarii: 900 needed"},
      {"BuildCapitol.mi", 900, TAZ::kMiEnabled, "Capitol, 900 denarii"},
      {"BuildWell.mi", 30, TAZ::kMiEnabled, "Well, 30 denarii"},
      {"BuildWell.mi", 29, TAZ::kMiDisabled, "Not enough denarii: 30 needed"},
      {"BuildPavedRoad.mi", 1, TAZ::kMiEnabled, "Paved road"},
      {"BuildPavedRoad.mi", 0, TAZ::kMiDisabled, "Not enough denarii"},
      {"BuildDirtRoad.mi", 0, TAZ::kMiEnabled, "Dirt road"},
      {"DeleteRoad.mi", 0, TAZ::kMiEnabled, "Remove roads"},
      {"PlantTrees.mi", 0, TAZ::kMiEnabled, "Plant trees"},
      {"PlaceDecorations.mi", 0, TAZ::kMiEnabled, "Decorations"},
      // A group is shown while one of its items is.
      {"BuildHouses.mi", 0, TAZ::kMiEnabled, "Houses"},
  };
  TAZ::CMenuManager* manager = TAZ::GetMenuManager();
  ASSERT_NE(manager, nullptr);
  for (const Case& c : cases) {
    Leave(c.left);
    TAZ::MenuItem* item = manager->FindItem(c.cls);
    ASSERT_NE(item, nullptr) << c.cls;
    EXPECT_EQ(item->Verify(0, KOB::Point(50000, 50000, 0)), c.state) << c.cls << " " << c.left;
    EXPECT_EQ(item->GetDescription(), c.description) << c.cls << " " << c.left;
  }
}

// The pie menu's way down: the game's root, its Build item, the groups, a group's buildings.
TEST_F(BuildMenuRun, RootLeadsToTheGroupsAndTheGroupsToTheirItems) {
  TAZ::CMenuExec exec;
  ASSERT_EQ(exec.Open(0, KOB::Point(50000, 50000, 0)), 1);
  EXPECT_EQ(Level(exec)[N], "Build");
  ASSERT_EQ(exec.SelectItem(N), 1);
  EXPECT_EQ(Level(exec), (std::map<KOB::s32, std::string>{
                             {NW, "Trees and decorations"}, {N, "Houses"}, {W, "Water"}, {E, "Public buildings"}, {S, "Roads"}}));
  // Resting on a group shows its items as sub-items, verified as the pie menu refreshes them.
  exec.GetIndexByPosition(E);
  exec.Refresh();
  std::vector<std::string> sub;
  for (KOB::s32 q = 0; q < 8; ++q)
    if (const char* text = exec.GetSubItemText(q)) sub.push_back(text);
  EXPECT_EQ(sub, (std::vector<std::string>{"Temple, 300 denarii", "Monument, 150 denarii",
                                            "Forum, 400 denarii", "Capitol, 900 denarii"}));
  ASSERT_EQ(exec.SelectItem(S), 1);
  EXPECT_EQ(Level(exec),
            (std::map<KOB::s32, std::string>{{N, "Paved road"}, {W, "Dirt road"}, {E, "Remove roads"}}));
  // The centre goes back one level.
  ASSERT_EQ(exec.SelectItem(-1), 1);
  EXPECT_EQ(Level(exec)[N], "Houses");
  // Choosing an item that only acts closes the menu.
  ASSERT_EQ(exec.SelectItem(N), 1);
  EXPECT_EQ(exec.SelectItem(N), 2);
  EXPECT_FALSE(exec.IsOpen());
}

// Whatever the treasury pays for shows in the Denarii row's "Used" of the economy's goods page: a
// building, a well and an aqueduct's new well through the placing script, a paved road through
// the road check.
TEST_F(BuildMenuRun, EveryPaymentOfTheTreasuryShowsAsDenariiUsed) {
  struct Case {
    const char* what;
    const char* cls;  // placed through the placing script; none: a paved road
    KOB::s32 x;
  } cases[] = {
      {"a house", "House", 30000},
      {"a well", "AqueductWell", 36000},
      {"an aqueduct's new well", "AqueductWellBase", 42000},
      {"a paved road", nullptr, 0},
  };
  const auto used = [] {
    const DOKA::EconomyRows rows = DOKA::EconomyRows::Read(1);
    KOB::s32 v = 0;
    EXPECT_TRUE(DOKA::EconomyRows::At(rows.columns[2], 5, v));
    return v;
  };
  const auto spent = [this] { return realm->GetClassInstance().GetMemberInt(KOB::Atom("spent")); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KOB::s32 usedBefore = used(), spentBefore = spent();
    if (c.cls) {
      const KOB::u8* code = TAZSC::ScriptCache::Get(KOB::Atom("Data/Scripts/Functions/PlaceBuilding.vqs"), false);
      ASSERT_NE(code, nullptr);
      TAZSC::ArgPacker args;
      args.Object(realm->GetHandle()).Int(0).String(TAZSC::ScriptString::New(c.cls)).Point(c.x, 40000, 0).Int(0).Int(100);
      EXPECT_TRUE(TAZSC::RunScript(code, args)) << TAZSC::GetLastRunError();
    } else {
      // A dirt road laid after the paved-road entry, then the road check over it.
      realm->GetClassInstance().SetMemberInt(KOB::Atom("road_class"), 1);
      realm->GetTerrain()->SetRoadSegment(KOB::Point(30000, 60000), KOB::Point(31000, 60000), 150, 0);
      const KOB::u8* code =
          TAZSC::ScriptCache::Get(KOB::Atom("Data/Scripts/Functions/ValidateRoadsInRect.vqs"), false);
      ASSERT_NE(code, nullptr);
      const KOB::s32 box[6] = {29800, 59800, KOB::kNoHeight, 31200, 60200, KOB::kNoHeight};
      TAZSC::ArgPacker args;
      args.Box(box).Int(50);
      EXPECT_TRUE(TAZSC::RunScript(code, args)) << TAZSC::GetLastRunError();
    }
    const KOB::s32 paid = spent() - spentBefore;
    EXPECT_GT(paid, 0);
    EXPECT_EQ(used() - usedBefore, paid);
  }
}

}  // namespace

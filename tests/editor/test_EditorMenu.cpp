// The pie menu's editor level: the sample menu classes under the keyword "editor" and their
// sub-levels, each item at its own place, and each action choosing its brush through the editor
// state as the menu runs it.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "EditorFixture.h"
#include "TAZ/geMenuExec.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scValue.h"

namespace {

using namespace EDITTest;

struct EditorMenu : EditorFixture {
  void SetUp() override {
    // The menu's script constants (miEnabled, ...) for the Build item's verifier.
    moreRegistrars = {TAZ::RegisterMenuNatives};
    // The editor's items with the root items and the Build item the editor's root level shares.
    const std::filesystem::path folder = std::filesystem::path(ZUN_TEST_DATA) / "../../data/Data/classes/menu";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Edit", 0) == 0 || name == "Root.mi.sc.xml" || name == "Build.mi.sc.xml")
        moreClasses.emplace_back("menu/" + name, SampleFile(("Data/classes/menu/" + name).c_str()));
    }
    EditorFixture::SetUp();
    TAZ::CreateMenuManager();
  }
  void TearDown() override {
    TAZ::DestroyMenuManager();
    EditorFixture::TearDown();
  }
  std::vector<TAZ::MenuItem*> Items(const char* keyword) {
    std::vector<TAZ::MenuItem*> out;
    TAZ::GetMenuManager()->GetItemsForKeywords(keyword, out);
    return out;
  }
  // Runs the item's action as the menu does: wrapped with the editor-state object.
  void Choose(TAZ::MenuItem* item) {
    const auto* script = TAZSC::ScriptCache::GetByString(item->GetAction().c_str(), false);
    ASSERT_NE(script, nullptr) << item->GetAction();
    TAZSC::ArgPacker args;
    args.Object(0).Point(0, 0, KOB::kNoHeight).String(TAZSC::ScriptString::New(""));
    TAZSC::ScriptCall call;
    EXPECT_EQ(call.Run(script, args), nullptr) << item->GetAction();
  }
};

EDIT::BrushIndex Index(const std::string& brushType) {
  for (int i = 0; i < EDIT::kBrushCount; ++i)
    if (brushType == EDIT::kBrushTypeNames[i]) return EDIT::BrushIndex(i);
  return EDIT::kBrushCount;
}

constexpr const char* kPositions[] = {"NW", "N", "NE", "W", "E", "SW", "S", "SE"};

// Whether the place b is a's own or one of its two neighbours round the circle.
bool Beside(s32 a, s32 b) {
  static constexpr int kRound[8] = {0, 1, 2, 4, 7, 6, 5, 3};  // NW N NE E SE S SW W
  int ia = 0, ib = 0;
  for (int i = 0; i < 8; ++i) {
    if (kRound[i] == a) ia = i;
    if (kRound[i] == b) ib = i;
  }
  const int d = (ia - ib + 8) % 8;
  return d <= 1 || d == 7;
}

TEST_F(EditorMenu, EveryItemOfTheEditorLevelsChoosesItsBrush) {
  struct Case {
    const char* item;
    const char* level;     // the keyword the item is listed under
    const char* position;
    const char* text;
    const char* brush;     // the brush type its action chooses
    int heightSign;        // 1 or -1: the sign of the height change afterwards; 0 unchanged
    int flat, steep, road; // the terrain and road types afterwards; -9 unchanged
  };
  const Case cases[] = {
      {"EditSelect.mi", "editor", "S", "Select objects", "ebtObjects", 0, -9, -9, -9},
      {"EditRaise.mi", "editheight", "N", "Raise ground", "ebtTerrainChangeHeight", 1, -9, -9, -9},
      {"EditLower.mi", "editheight", "W", "Lower ground", "ebtTerrainChangeHeight", -1, -9, -9, -9},
      {"EditSmooth.mi", "editheight", "NW", "Smooth ground", "ebtTerrainSmoothHeight", 0, -9, -9, -9},
      {"EditFlatten.mi", "editor", "SE", "Flatten ground", "ebtTerrainSetHeight", 0, -9, -9, -9},
      {"EditAddWater.mi", "editwater", "N", "Add water", "ebtAddWater", 0, -9, -9, -9},
      {"EditRemoveWater.mi", "editwater", "E", "Remove water", "ebtRemoveWater", 0, -9, -9, -9},
      {"EditGrass.mi", "editterrain", "NW", "Grass", "ebtTerrainType", 0, 0, 0, -9},
      {"EditRock.mi", "editterrain", "SW", "Rock", "ebtTerrainType", 0, 1, 1, -9},
      {"EditDirtRoad.mi", "editroad", "NE", "Dirt road", "ebtRoadType", 0, -9, -9, 0},
      {"EditPavedRoad.mi", "editroad", "E", "Paved road", "ebtRoadType", 0, -9, -9, 1},
      {"EditClearRoads.mi", "editroad", "SE", "Clear roads", "ebtRoadType", 0, -9, -9, -1},
      {"EditPlaceOne.mi", "editobjects", "W", "Place one object", "ebtPlaceSingleObject", 0, -9, -9, -9},
      {"EditScatter.mi", "editobjects", "SW", "Scatter objects", "ebtPlaceObjects", 0, -9, -9, -9},
      {"EditDelete.mi", "editobjects", "S", "Delete objects", "ebtDeleteObjects", 0, -9, -9, -9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TAZ::MenuItem* item = TAZ::GetMenuManager()->FindItem(c.item);
    ASSERT_NE(item, nullptr);
    const std::vector<TAZ::MenuItem*> listed = Items(c.level);
    EXPECT_NE(std::find(listed.begin(), listed.end(), item), listed.end());
    EXPECT_STREQ(kPositions[item->GetPosition()], c.position);
    EXPECT_EQ(item->GetDescription(), c.text);
    EXPECT_TRUE(item->GetNextKeywords().empty());

    // Editing on with the opposite of every value the item sets.
    EDIT::EditorStateConfig& s = editor->GetState();
    s.Active = true;
    s.Mode = Const("emBrush");
    s.BrushType = Const(std::string(c.brush) == "ebtAddWater" ? "ebtRemoveWater" : "ebtAddWater");
    s.BrushHeightChange = c.heightSign > 0 ? -300 : 300;
    s.BrushVerticalTerrainType = s.BrushHorizontalTerrainType = 5;
    s.BrushRoadType = 7;
    editor->SelectBrush();
    Choose(item);
    EXPECT_EQ(s.BrushType, Const(c.brush));
    if (c.heightSign) {
      EXPECT_EQ(s.BrushHeightChange, 300 * c.heightSign);
    }
    if (c.flat != -9) {
      EXPECT_EQ(s.BrushVerticalTerrainType, c.flat);
    }
    if (c.steep != -9) {
      EXPECT_EQ(s.BrushHorizontalTerrainType, c.steep);
    }
    if (c.road != -9) {
      EXPECT_EQ(s.BrushRoadType, c.road);
    }
    EXPECT_EQ(editor->GetCurrentBrush().Get(), editor->GetBrush(Index(c.brush)));
  }
}

// The groups of the editor's top level open the levels of the table above; no two items of a
// level share a place (the first would hide the second), the Build item of both menus included;
// and a group's items lie on its outer side, where their small icons beside the group's do not
// overlap the neighbouring items of the level (one place either side of the group's own).
TEST_F(EditorMenu, TheLevelsOpenFromTheEditorRootWithEachPlaceOnce) {
  const std::map<std::string, std::string> groups = {{"EditHeight.mi", "editheight"},
                                                     {"EditWater.mi", "editwater"},
                                                     {"EditTerrain.mi", "editterrain"},
                                                     {"EditRoads.mi", "editroad"},
                                                     {"EditObjects.mi", "editobjects"}};
  TAZ::MenuItem* root = TAZ::GetMenuManager()->FindItem("Editor.mi");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetNextKeywords(), "editor");
  const std::vector<TAZ::MenuItem*> top = Items("editor");
  for (const auto& [name, level] : groups) {
    SCOPED_TRACE(name);
    TAZ::MenuItem* group = TAZ::GetMenuManager()->FindItem(name.c_str());
    ASSERT_NE(group, nullptr);
    EXPECT_NE(std::find(top.begin(), top.end(), group), top.end());
    EXPECT_EQ(group->GetNextKeywords(), level);
    EXPECT_FALSE(Items(level.c_str()).empty());
  }
  for (const auto& [name, level] : groups) {
    SCOPED_TRACE(level);
    const s32 at = TAZ::GetMenuManager()->FindItem(name.c_str())->GetPosition();
    for (TAZ::MenuItem* item : Items(level.c_str()))
      EXPECT_TRUE(Beside(at, item->GetPosition())) << item->GetClass()->GetName();
  }
  for (const char* level : {"editor", "editheight", "editwater", "editterrain", "editroad", "editobjects"}) {
    SCOPED_TRACE(level);
    std::set<s32> taken;
    for (TAZ::MenuItem* item : Items(level))
      EXPECT_TRUE(taken.insert(item->GetPosition()).second) << item->GetClass()->GetName();
  }
}

}  // namespace

// The editor's input: the stroke life cycle with the camera lock, the wheel, the mode gate, a
// second press during a stroke, editing switched off mid-stroke, Escape; brush selection and the
// status lines it writes; the lazy creation of the brushes.
#include "EditorFixture.h"

namespace {

using namespace EDITTest;
using KOB::Terminal::KEY_DOWN;
using KOB::Terminal::MOUSE_LDOWN;
using KOB::Terminal::MOUSE_LUP;
using KOB::Terminal::MOUSE_MOVE;
using KOB::Terminal::MOUSE_RDOWN;
using KOB::Terminal::MOUSE_WHEEL;
using Log = std::vector<std::string>;

TEST_F(EditorFixture, TheSampleBrushTypesAreElevenDistinctConstants) {
  std::vector<s32> values;
  for (const char* name : EDIT::kBrushTypeNames) values.push_back(Const(name));
  std::sort(values.begin(), values.end());
  EXPECT_EQ(std::unique(values.begin(), values.end()), values.end());
  EXPECT_NE(Const("emBrush"), 0);
}

TEST_F(EditorFixture, BrushesAreMadeOnlyOnceEditingIsOnAndAttachedToTheRealm) {
  editor->SelectBrush();
  EXPECT_FALSE(editor->BrushesCreated());
  EXPECT_EQ(editor->GetCurrentBrush(), nullptr);
  Edit("ebtTerrainChangeHeight");
  ASSERT_TRUE(editor->BrushesCreated());
  const Log calls = Calls();
  ASSERT_EQ(calls.size(), 11u);
  EXPECT_EQ(calls.front(), "ebtTerrainType attach");
  EXPECT_EQ(calls.back(), "ebtPlaceSingleObject attach");
  EXPECT_EQ(editor->GetCurrentBrush().Get(), editor->GetBrush(EDIT::kChangeHeight));
  // A new realm: a new, empty undo queue and the brushes attached again.
  editor->GetUndoQueue()->Push(new MarkOp);
  editor->SetRealm(realm.get());
  EXPECT_EQ(Undoable(), 0u);
  EXPECT_EQ(Calls().size(), 11u);
  editor->SetRealm(nullptr);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(EditorFixture, AStrokeLocksTheCameraAndEndsWithAnUndoEntry) {
  Edit("ebtTerrainChangeHeight");
  Calls();
  world->cursor = {1200, 1600, KOB::kNoHeight};
  EXPECT_EQ(Mouse(MOUSE_MOVE), 1) << "moves without a stroke pass on";
  EXPECT_EQ(Mouse(MOUSE_WHEEL, 120), 0);
  EXPECT_EQ(Mouse(MOUSE_LDOWN), 0);
  EXPECT_TRUE(world->camera.IsLocked());
  EXPECT_TRUE(editor->IsStrokeOpen());
  EXPECT_EQ(editor->GetStrokeStart().x, 1200);
  world->cursor = {1400, 1700, KOB::kNoHeight};
  EXPECT_EQ(Mouse(MOUSE_MOVE), 0);
  EXPECT_EQ(Mouse(MOUSE_WHEEL, -120), 1) << "the wheel goes to the camera during a stroke";
  EXPECT_EQ(Mouse(MOUSE_RDOWN), 1);
  EXPECT_EQ(Mouse(MOUSE_LUP), 0);
  EXPECT_FALSE(world->camera.IsLocked());
  EXPECT_FALSE(editor->IsStrokeOpen());
  EXPECT_EQ(editor->GetStrokeStart().x, -1);
  EXPECT_EQ(Mouse(MOUSE_LUP), 1) << "a release without a stroke passes on";
  EXPECT_EQ(Calls(), (Log{"ebtTerrainChangeHeight cycle 120", "ebtTerrainChangeHeight begin 1200,1600",
                           "ebtTerrainChangeHeight move 1400,1700",
                           "ebtTerrainChangeHeight end 1400,1700"}));
  EXPECT_EQ(Undoable(), 1u);
}

// Mouse events reach the camera unless editing is on in brush mode with a brush; keys are not
// gated by the mode.
TEST_F(EditorFixture, OutsideBrushModeTheMouseGoesOnButEscapeStillSelects) {
  Edit("ebtAddWater");
  editor->GetState().Mode = Const("emBrush") + 1;
  Calls();
  for (s32 kind : {MOUSE_MOVE, MOUSE_WHEEL, MOUSE_LDOWN, MOUSE_LUP}) EXPECT_EQ(Mouse(kind, 120), 1) << kind;
  EXPECT_FALSE(world->camera.IsLocked());
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Key(KEY_DOWN, 'A'), 1);
  EXPECT_EQ(Key(KEY_DOWN, 27), 0);
  EXPECT_EQ(editor->GetState().BrushType, Const("ebtObjects"));
  EXPECT_EQ(editor->GetCurrentBrush().Get(), editor->GetBrush(EDIT::kSelectObjects));
  EXPECT_EQ(*editor->GetStatusText(2), "Select objects");
  // With the selection brush current the keys are its own: it handles none yet.
  EXPECT_EQ(Key(KEY_DOWN, 27), 1);

  editor->GetState().Active = false;
  EXPECT_EQ(Key(KEY_DOWN, 27), 1);
  editor->GetState().Mode = Const("emBrush");
  EXPECT_EQ(Mouse(MOUSE_LDOWN), 1);
}

// A press while a stroke is open (its release went elsewhere) ends that stroke with its undo
// entry before the new one begins; one release then frees the camera.
TEST_F(EditorFixture, ASecondPressEndsTheOpenStrokeFirst) {
  Edit("ebtTerrainChangeHeight");
  Calls();
  EXPECT_EQ(Mouse(MOUSE_LDOWN), 0);
  world->cursor = {2000, 2000, KOB::kNoHeight};
  EXPECT_EQ(Mouse(MOUSE_LDOWN), 0);
  EXPECT_EQ(Undoable(), 1u);
  EXPECT_TRUE(world->camera.IsLocked());
  EXPECT_EQ(editor->GetStrokeStart().x, 2000);
  EXPECT_EQ(Mouse(MOUSE_LUP), 0);
  EXPECT_FALSE(world->camera.IsLocked());
  EXPECT_EQ(Undoable(), 2u);
  EXPECT_EQ(Calls(), (Log{"ebtTerrainChangeHeight begin 800,800", "ebtTerrainChangeHeight end 2000,2000",
                           "ebtTerrainChangeHeight begin 2000,2000", "ebtTerrainChangeHeight end 2000,2000"}));
}

// Editing switched off while the button is held ends the stroke (with its entry) and frees the
// camera, whether through the state object or otherwise.
TEST_F(EditorFixture, EditingSwitchedOffMidStrokeEndsItAndUnlocksTheCamera) {
  Edit("ebtTerrainChangeHeight");
  Calls();
  TAZ::GameObject* object = EDIT::GetEditorStateObject();
  ASSERT_NE(object, nullptr);
  editor->WriteStateToObject(object);
  ASSERT_EQ(Mouse(MOUSE_LDOWN), 0);
  object->GetClassInstance().SetMemberInt(KOB::Atom("Active"), 0);
  editor->ReadStateFromObject(object);
  EXPECT_FALSE(editor->IsStrokeOpen());
  EXPECT_FALSE(world->camera.IsLocked());
  EXPECT_FALSE(editor->IsActive());
  EXPECT_EQ(Undoable(), 1u);
  EXPECT_EQ(Mouse(MOUSE_LUP), 1);

  editor->GetState().Active = true;
  ASSERT_EQ(Mouse(MOUSE_LDOWN), 0);
  editor->GetState().Active = false;
  EXPECT_EQ(Mouse(MOUSE_MOVE), 1);
  EXPECT_FALSE(editor->IsStrokeOpen());
  EXPECT_FALSE(world->camera.IsLocked());
  EXPECT_EQ(Undoable(), 2u);
}

// The status lines each brush type writes; StatusIcon2 relative to "ui/editor/status/".
TEST_F(EditorFixture, EachBrushTypeWritesItsStatus) {
  const struct {
    const char* type;
    s32 heightChange;
    const char* icon2;
    const char* text2;
    const char* text3;
  } cases[] = {
      {"ebtTerrainSetHeight", 0, "set height.tga", "Height", "Brush Size 1600; Strength 30"},
      {"ebtTerrainChangeHeight", 200, "change height up.tga", "Height change", "Brush Size 1600; Height change 200"},
      {"ebtTerrainChangeHeight", -200, "change height down.tga", "Height change",
       "Brush Size 1600; Height change -200"},
      {"ebtTerrainSmoothHeight", 0, "smooth terrain.tga", "Smooth", "Brush Size 1600; Strength 30"},
      {"ebtAddWater", 0, "add water.tga", "Add water", ""},
      {"ebtRemoveWater", 0, "remove water.tga", "Remove water", ""},
      {"ebtObjects", 0, "select objects.tga", "Select objects", ""},
      {"ebtDeleteObjects", 0, "delete objects.tga", "Delete [Pine, Cypress]", "Brush Size 1600"},
      {"ebtPlaceObjects", 0, "place objects.tga", "Place [Pine, Cypress]", "Brush Size 1600; Density 400"},
      {"ebtPlaceSingleObject", 0, "place single object.tga", "Place Single Object", ""},
  };
  for (const auto& c : cases) {
    EDIT::EditorStateConfig& s = editor->GetState();
    s.BrushStrength = 30;
    s.BrushHeightChange = c.heightChange;
    s.BrushObjectsDensity = 400;
    s.ObjClassList = "Pine, Cypress";
    s.StatusIcon1 = "left over";
    Edit(c.type);
    EXPECT_EQ(s.StatusIcon2, std::string("ui/editor/status/") + c.icon2) << c.type;
    EXPECT_EQ(s.StatusIcon1, "") << c.type;
    ASSERT_NE(editor->GetStatusText(1), nullptr);
    EXPECT_EQ(*editor->GetStatusText(1), "") << c.type;
    EXPECT_EQ(*editor->GetStatusText(2), c.text2) << c.type;
    EXPECT_EQ(*editor->GetStatusText(3), c.text3) << c.type;
  }
}

TEST_F(EditorFixture, AnUnknownBrushTypeSelectsTheSelectionBrushWithAnEmptyLine) {
  Edit("ebtAddWater");
  EDIT::EditorStateConfig& s = editor->GetState();
  s.BrushType = 12345;
  editor->SelectBrush();
  EXPECT_EQ(editor->GetCurrentBrush().Get(), editor->GetBrush(EDIT::kSelectObjects));
  EXPECT_EQ(*editor->GetStatusText(2), "");
  EXPECT_EQ(s.StatusIcon2, "ui/editor/status/add water.tga") << "the icon stays";
}

// Road and terrain indices come from scripts: out of the table they give empty names and icons.
TEST_F(EditorFixture, RoadAndTerrainTypesOutsideTheTablesShowNoName) {
  Edit("ebtRoadType");
  editor->SetRoadType(-1);
  EXPECT_EQ(*editor->GetStatusText(2), "Clear roads");
  EXPECT_EQ(editor->GetState().StatusIcon2, "ui/editor/status/road type.tga");
  editor->SetRoadType(1000000);
  EXPECT_EQ(*editor->GetStatusText(2), "Road:");
  EXPECT_EQ(editor->GetState().StatusIcon2, "ui/editor/status/road type.tga") << "no entry: unchanged";
  Edit("ebtTerrainType");
  editor->SetTerrainType(-7, true);
  editor->SetTerrainType(1 << 30, false);
  EXPECT_EQ(*editor->GetStatusText(2), "Terrain:");
  EXPECT_EQ(*editor->GetStatusText(1), "Terrain:");
  EXPECT_EQ(editor->GetState().BrushHorizontalTerrainType, -7);
}

// A class list longer than the status buffer is cut, not overrun.
TEST_F(EditorFixture, ALongClassListIsCutToTheStatusBuffer) {
  editor->GetState().ObjClassList = std::string(2000, 'x');
  Edit("ebtDeleteObjects");
  EXPECT_EQ(editor->GetStatusText(2)->size(), 511u);
  EXPECT_EQ(editor->GetStatusText(2)->substr(0, 8), "Delete [");
}

TEST_F(EditorFixture, PickingACellWithoutRoadClearsRoads) {
  Edit("ebtRoadType");
  editor->GetState().BrushRoadType = 0;
  editor->PickRoadTerrain();
  EXPECT_EQ(editor->GetState().BrushRoadType, -1);
  EXPECT_EQ(*editor->GetStatusText(2), "Clear roads");
  // Off the map the cell at the clamped corner is read.
  world->cursor = {KOB::kNoHeight, -5, KOB::kNoHeight};
  editor->PickRoadTerrain();
  EXPECT_EQ(editor->GetState().BrushVerticalTerrainType, 0);
}

}  // namespace

// The road builder and remover driven by the window's mouse and key events, with the pointer's
// terrain point cast onto a flat realm; the pass grid is checked cell by cell.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "../ConstructionFixture.h"
#include "KOB/crTerminal.h"
#include "XJ/xjTerrainCursor.h"
#include "platform/plEventInject.h"
#include "ZUN/rules/RoadTools.h"

namespace ZUNTest {
namespace {

using KOB::Terminal::SendKey;
using KOB::Terminal::SendMouse;
using ZUN::RoadConstructor;
using ZUN::RoadDestructor;
using KOB::u8;

constexpr const char* kRoadConstants =
    "RoadWidth = 201\nRoadWidthClearObjects = 150\nRoadMaxSegment = 2000\nRoadMinSegment = 300\n"
    "RoadClearWidth = 300\n";

struct RoadFixture : ConstructionFixture {
  void SetUp() override {
    ConstructionFixture::SetUp();
    SetConstants(std::string(kConstants) + kRoadConstants);
    cursor.SetMap(realm.get());
    ZUN::SetGameTerrainCursor(&cursor);
    RoadConstructor::Create();
    RoadDestructor::Create();
    RoadConstructor::Register();
    RoadDestructor::Register();
  }
  void TearDown() override {
    RoadConstructor::Destroy();
    RoadDestructor::Destroy();
    ZUN::SetGameTerrainCursor(nullptr);
    ConstructionFixture::TearDown();
  }

  // The pointer over the ground at (x, y): a ray cast straight down, as the view casts it.
  Point PointAt(s32 x, s32 y) {
    cursor.CastRay({x * 0.01f, y * 0.01f, 200.0f}, {0, 0, -1});
    const Point p = cursor.GetPosition();
    EXPECT_LE(std::abs(p.x - x), 2) << x;
    EXPECT_LE(std::abs(p.y - y), 2) << y;
    return p;
  }
  int Click(s32 x, s32 y) {
    PointAt(x, y);
    return SendMouse(KOB::Terminal::MOUSE_LDOWN, 10, 10, 0);
  }
  int Move(s32 x, s32 y) {
    PointAt(x, y);
    return SendMouse(KOB::Terminal::MOUSE_MOVE, 10, 10, 0);
  }
  int KeyDown(int vk) { return SendKey(KOB::Terminal::KEY_DOWN, vk, 0); }

  u8 Pass(s32 i, s32 j) const { return terrain->PassCell(i, j); }
  u8 Preview(s32 i, s32 j) const {
    const u8 b = terrain->GetRoadPreview()[std::size_t(j) * (terrain->GetPassSize() / 2) + i / 2];
    return (i & 1) ? u8(b >> 4) : u8(b & 15);
  }
  // Cells whose road bit is set in the pass grid (or the preview layer).
  std::vector<std::pair<s32, s32>> RoadCells(bool preview) const {
    std::vector<std::pair<s32, s32>> out;
    for (s32 j = 0; j < terrain->GetPassSize(); ++j)
      for (s32 i = 0; i < terrain->GetPassSize(); ++i)
        if ((preview ? Preview(i, j) : Pass(i, j)) & TAZ::PASS_ROAD) out.emplace_back(i, j);
    return out;
  }
  // The cells a segment of half width 100 paints, on a copy of the terrain.
  std::vector<std::pair<s32, s32>> Expected(const std::vector<std::pair<Point, Point>>& segments) {
    TAZ::Terrain t;
    t.Allocate(kSamples);
    for (const auto& s : segments) t.SetRoadSegment(s.first, s.second, 100, 0);
    std::vector<std::pair<s32, s32>> out;
    for (s32 j = 0; j < t.GetPassSize(); ++j)
      for (s32 i = 0; i < t.GetPassSize(); ++i)
        if (t.PassCell(i, j) & TAZ::PASS_ROAD) out.emplace_back(i, j);
    return out;
  }

  XJ::TerrainCursor cursor;
};

TEST_F(RoadFixture, SegmentEndsSnapToTheAngleStepAndTheLongestSegment) {
  struct Case {
    Point from, to;
    s32 maximum;
    Point expected;
  } cases[] = {
      {{1000, 1000}, {1500, 1000}, 2000, {1500, 1000}},    // short and straight: as clicked
      {{1000, 1000}, {9000, 1000}, 2000, {3000, 1000}},    // far: cut to the longest segment
      {{1000, 1000}, {1500, 1040}, 2000, {1501, 1000}},    // 4.6 degrees rounds to 0
      {{1000, 1000}, {1400, 1380}, 2000, {1389, 1389}},    // 43.5 degrees rounds to 45
      {{1000, 1000}, {1000, 500}, 2000, {1000, 500}},      // straight down
      {{1000, 1000}, {1000, 1000}, 2000, {1000, 1000}},    // no length at all
      // Points far out of range: their distance overflows no square.
      {{-2147483647, 0}, {2147483647, 0}, 2000, {-2147481647, 0}},
      {{2147483000, 5}, {-2147483000, 5}, 2000, {2147481000, 5}},
  };
  for (const Case& c : cases) {
    const Point got = ZUN::SnapRoadPoint(c.from, c.to, c.maximum);
    EXPECT_EQ(got.x, c.expected.x) << c.to.x << "," << c.to.y;
    EXPECT_EQ(got.y, c.expected.y) << c.to.x << "," << c.to.y;
  }
  // A coarser step from the constant table.
  SetConstants(std::string(kConstants) + "RotationAngle = 90\n");
  const Point got = ZUN::SnapRoadPoint({1000, 1000}, {1400, 1380}, 2000);
  EXPECT_EQ(got.x, 1000 + 551);
  EXPECT_EQ(got.y, 1000);
  // A zero step keeps the direction rather than dividing by zero.
  SetConstants(std::string(kConstants) + "RotationAngle = 0\n");
  const Point kept = ZUN::SnapRoadPoint({0, 0}, {300, 400}, 2000);
  EXPECT_NEAR(kept.x, 300, 1);
  EXPECT_NEAR(kept.y, 400, 1);
}

TEST_F(RoadFixture, ClickedSegmentsBecomeRoadOnRightClick) {
  RoadConstructor* tool = RoadConstructor::Get();
  ASSERT_NE(tool, nullptr);
  // Unarmed, the tool passes every event on.
  EXPECT_EQ(Click(2000, 2000), 1);
  EXPECT_TRUE(RoadCells(false).empty());

  tool->Activate();
  EXPECT_EQ(tool->GetState(), RoadConstructor::kArmed);
  EXPECT_TRUE(terrain->GetPreviewFlag());
  EXPECT_STREQ(tool->GetCursorImage(), "UI/road.tga");
  const Point a = PointAt(2000, 2000);
  EXPECT_EQ(Click(2000, 2000), 0);
  EXPECT_EQ(tool->GetState(), RoadConstructor::kDrawing);
  // The far click is cut to 2000 units straight east.
  EXPECT_EQ(Click(9000, 2000), 0);
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  const Point b = tool->GetPoints()[1];
  EXPECT_EQ(b.x, a.x + 2000);
  EXPECT_EQ(b.y, a.y);
  // Only the preview shows it so far; a mouse move is passed on.
  EXPECT_TRUE(RoadCells(false).empty());
  EXPECT_FALSE(RoadCells(true).empty());
  EXPECT_EQ(Move(4000, 3000), 1);

  EXPECT_EQ(SendMouse(KOB::Terminal::MOUSE_RDOWN, 10, 10, 0), 0);
  EXPECT_EQ(tool->GetState(), RoadConstructor::kInactive);
  EXPECT_FALSE(terrain->GetPreviewFlag());
  EXPECT_STREQ(tool->GetCursorImage(), "UI/cursor.tga");
  EXPECT_TRUE(tool->GetPoints().empty());
  EXPECT_TRUE(RoadCells(true).empty());
  // The road is what was clicked, never the rubber band to the pointer.
  const auto cells = RoadCells(false);
  EXPECT_EQ(cells, Expected({{a, b}}));
  // Cell by cell along the middle: road at the ends and between, none past them.
  const s32 row = (a.y + 24) / 50;
  EXPECT_TRUE(Pass(40, row) & TAZ::PASS_ROAD);
  EXPECT_TRUE(Pass(60, row) & TAZ::PASS_ROAD);
  EXPECT_TRUE(Pass(80, row) & TAZ::PASS_ROAD);
  EXPECT_FALSE(Pass(84, row) & TAZ::PASS_ROAD);
  EXPECT_FALSE(Pass(60, row + 4) & TAZ::PASS_ROAD);
  EXPECT_EQ(Pass(60, row) & TAZ::PASS_CLASS, 0);
}

// Every sample text that tells the player how to lay a road tells the way the tool lays one:
// left clicks at the points, then a right click. A press, a drag and a release, which one tip
// once told, lays nothing.
TEST_F(RoadFixture, EveryTextOnLayingRoadsTellsTheWayTheToolLaysThem) {
  const auto read = [](const std::string& name) {
    std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Text {
    const char* file;
    const char* starts;  // where the text begins in the file
  } texts[] = {
      {"Data/tips.xml", "[[9302]["},
      {"Missions/Tutorial/tutorial.vqs", "[[9963]["},
      {"Missions/Tutorial/tutorial.vqs", "\"Settlers come and go along roads."},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(std::string(t.file) + " " + t.starts);
    const std::string file = read(t.file);
    const std::size_t at = file.find(t.starts);
    ASSERT_NE(at, std::string::npos);
    std::string text = file.substr(at, file.find_first_of("]\n", at + std::strlen(t.starts)) - at);
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(text.find("left-click"), std::string::npos) << text;
    EXPECT_NE(text.find("right-click"), std::string::npos) << text;
    EXPECT_LT(text.find("left-click"), text.find("right-click")) << text;
    for (const char* never : {"drag", "releas", "press"}) {
      EXPECT_EQ(text.find(never), std::string::npos) << never << ": " << text;
    }
  }

  RoadConstructor* tool = RoadConstructor::Get();
  ASSERT_NE(tool, nullptr);
  // A press, a drag and a release, then a right click: no road.
  tool->Activate();
  Click(2000, 2000);
  Move(3500, 2000);
  SendMouse(KOB::Terminal::MOUSE_LUP, 10, 10, 0);
  SendMouse(KOB::Terminal::MOUSE_RDOWN, 10, 10, 0);
  EXPECT_TRUE(RoadCells(false).empty());
  // Left clicks where the road begins and at its bend, then a right click: the road.
  tool->Activate();
  Click(2000, 2000);
  Click(3500, 2000);
  Click(3500, 3500);
  SendMouse(KOB::Terminal::MOUSE_RDOWN, 10, 10, 0);
  EXPECT_TRUE(Pass(55, 40) & TAZ::PASS_ROAD);
  EXPECT_TRUE(Pass(70, 55) & TAZ::PASS_ROAD);
}

TEST_F(RoadFixture, RoadIsRefusedOverWaterAndBuildings) {
  // A pond across the road's line: the lattice samples there stand under 500 units of water.
  for (s32 j = 3; j <= 7; ++j)
    for (s32 i = 8; i <= 9; ++i) W(i, j) = 1500;
  terrain->RecomputePassability(terrain->WholeMap());
  TAZ::GameObject* house = Place("House", {5000, 2000});
  ASSERT_NE(house, nullptr);
  house->ApplySurfaces(TAZ::GameObject::kAllSurfaces);
  const s32 row = 40;  // y = 2000
  ASSERT_TRUE(Pass(66, row) & TAZ::PASS_BLOCKED);
  ASSERT_TRUE(Pass(100, row) & TAZ::PASS_BLOCKED);

  RoadConstructor* tool = RoadConstructor::Get();
  tool->Activate();
  Click(2000, 2000);
  Click(4000, 2000);
  Click(6000, 2000);
  KeyDown('A');  // any other key builds what was placed
  EXPECT_EQ(tool->GetState(), RoadConstructor::kInactive);
  for (s32 i = 40; i <= 120; ++i) {
    if (Pass(i, row) & TAZ::PASS_BLOCKED) {
      EXPECT_FALSE(Pass(i, row) & TAZ::PASS_ROAD) << "blocked cell " << i;
    }
  }
  EXPECT_TRUE(Pass(50, row) & TAZ::PASS_ROAD);
  EXPECT_TRUE(Pass(110, row) & TAZ::PASS_ROAD);
  // A building forbids removal: it is neither hidden nor deleted.
  EXPECT_EQ(TAZ::GameObject::FromHandle(house->GetHandle()), house);
  EXPECT_TRUE(house->GetMapFlags() & 8);
}

TEST_F(RoadFixture, RubberBandHidesRemovableObjectsAndBuildingDeletesThem) {
  TAZ::GameObject* ruin = Place("Ruin", {3000, 2900});
  TAZ::GameObject* bush = Place("Bush", {3000, 2100});
  ASSERT_NE(ruin, nullptr);
  const s32 ruinHandle = ruin->GetHandle();
  RoadConstructor* tool = RoadConstructor::Get();
  tool->Activate();
  Click(2000, 3000);
  // The rubber band towards the pointer runs past the ruin: it is hidden.
  Move(4000, 3000);
  EXPECT_FALSE(ruin->GetMapFlags() & 8);
  EXPECT_EQ(tool->GetHiddenObjects().Size(), 1u);
  // Moving away shows it again; the bush (no removal code) is never touched.
  Move(2000, 5000);
  EXPECT_TRUE(ruin->GetMapFlags() & 8);
  EXPECT_TRUE(bush->GetMapFlags() & 8);
  // A pointer off the map leaves the rubber band as it was.
  cursor.CastRay({-5.0f, -5.0f, 200.0f}, {0, 0, -1});
  SendMouse(KOB::Terminal::MOUSE_MOVE, 0, 0, 0);
  EXPECT_TRUE(ruin->GetMapFlags() & 8);
  Click(4000, 3000);
  EXPECT_FALSE(ruin->GetMapFlags() & 8);
  // Escape builds and is consumed.
  EXPECT_EQ(KeyDown(27), 0);
  EXPECT_EQ(TAZ::GameObject::FromHandle(ruinHandle), nullptr);
  EXPECT_EQ(TAZ::GameObject::FromHandle(bush->GetHandle()), bush);
  EXPECT_TRUE(Pass(60, 60) & TAZ::PASS_ROAD);
}

TEST_F(RoadFixture, DeleteKeyStepsBackAndClickingBackReplacesTheLastPoint) {
  RoadConstructor* tool = RoadConstructor::Get();
  tool->Activate();
  Click(2000, 2000);
  Click(4000, 2000);
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  // Back along the last segment, 1000 from the first point (over the minimum): replaced.
  Click(3000, 2000);
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  EXPECT_NEAR(tool->GetPoints()[1].x, 3000, 2);
  // Back to 200 from the first point (under the minimum): only removed.
  Click(2200, 2000);
  EXPECT_EQ(tool->GetPoints().size(), 1u);
  // A turn that runs back over the previous point removes the last point.
  Click(2000, 4000);
  Click(2000, 1000);
  EXPECT_EQ(tool->GetPoints().size(), 1u);

  Click(2000, 4000);
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  EXPECT_EQ(KeyDown(0x2E), 0);  // Delete
  EXPECT_EQ(tool->GetState(), RoadConstructor::kDrawing);
  EXPECT_EQ(KeyDown(0x6E), 0);  // the numeric pad's decimal key
  EXPECT_EQ(tool->GetState(), RoadConstructor::kArmed);
  EXPECT_TRUE(tool->GetPoints().empty());
  EXPECT_TRUE(RoadCells(true).empty());
  EXPECT_EQ(KeyDown(0x2E), 0);
  EXPECT_EQ(tool->GetState(), RoadConstructor::kInactive);
  EXPECT_TRUE(RoadCells(false).empty());
  // Inactive again: keys pass on.
  EXPECT_EQ(KeyDown(0x2E), 1);
}

TEST_F(RoadFixture, OtherKeysBuildAndPassOn) {
  RoadConstructor* tool = RoadConstructor::Get();
  tool->Activate();
  Click(2000, 2000);
  Click(2000, 3000);
  EXPECT_EQ(KeyDown('B'), 1);
  EXPECT_EQ(tool->GetState(), RoadConstructor::kInactive);
  EXPECT_TRUE(Pass(40, 50) & TAZ::PASS_ROAD);
  // Key releases and characters are not key downs: they change nothing.
  tool->Activate();
  EXPECT_EQ(SendKey(KOB::Terminal::KEY_UP, 'B', 0), 1);
  EXPECT_EQ(SendKey(KOB::Terminal::KEY_CHAR, -1, 'b'), 1);
  EXPECT_EQ(tool->GetState(), RoadConstructor::kArmed);
  RoadConstructor::CancelActive();
  EXPECT_EQ(tool->GetState(), RoadConstructor::kInactive);
}

TEST_F(RoadFixture, ValidationScriptRunsWithTheChangedBox) {
  mem->Put("Data/Scripts/Functions/ValidateRoadsInRect.vqs",
           "void ValidateRoadsInRect(box b, int cell)\n{\n  int unused;\n  unused = cell;\n}\n");
  RoadConstructor* tool = RoadConstructor::Get();
  tool->Activate();
  Click(2000, 2000);
  Click(3000, 2000);
  const KOB::Box box = tool->GetChangedBox();
  // The brush box (half width 100) around both points.
  EXPECT_NEAR(box.min.x, 1900, 2);
  EXPECT_NEAR(box.max.x, 3100, 2);
  EXPECT_NEAR(box.min.y, 1900, 2);
  EXPECT_NEAR(box.max.y, 2100, 2);
  const KOB::u32 compiled = TAZSC::ScriptCache::GetCompileCount();
  SendMouse(KOB::Terminal::MOUSE_RDOWN, 0, 0, 0);
  EXPECT_GT(TAZSC::ScriptCache::GetCompileCount(), compiled);
  EXPECT_TRUE(tool->GetChangedBox().IsEmpty());
}

// Arming either tool and every way of putting it away runs the selection-change script once.
TEST_F(RoadFixture, ToolsRunTheSelectionChangeScript) {
  SelectionChangeRuns runs(*mem);
  RoadConstructor* builder = RoadConstructor::Get();
  RoadDestructor* remover = RoadDestructor::Get();
  const struct {
    const char* name;
    bool stepBack;  // Delete the placed point first: back to armed, not ended
    std::function<void()> end;
  } builderEnds[] = {
      {"right button", false, [&] { SendMouse(KOB::Terminal::MOUSE_RDOWN, 10, 10, 0); }},
      {"Delete with no point", true, [&] { KeyDown(0x2E); }},
      {"another key", false, [&] { KeyDown('B'); }},
      {"cancelled", false, [] { RoadConstructor::CancelActive(); }},
  };
  for (const auto& c : builderEnds) {
    builder->Activate();
    EXPECT_EQ(runs.Take(), 1) << "armed, " << c.name;
    Click(2000, 2000);
    if (c.stepBack) KeyDown(0x2E);
    EXPECT_EQ(runs.Take(), 0) << c.name;
    c.end();
    EXPECT_EQ(builder->GetState(), RoadConstructor::kInactive) << c.name;
    EXPECT_EQ(runs.Take(), 1) << c.name;
  }
  // Activating an armed tool, or ending an inactive one, runs nothing.
  builder->Activate();
  builder->Activate();
  EXPECT_EQ(runs.Take(), 1);
  RoadConstructor::CancelActive();
  RoadConstructor::CancelActive();
  EXPECT_EQ(runs.Take(), 1);

  const struct {
    const char* name;
    std::function<void()> end;
  } removerEnds[] = {
      {"right button", [&] { SendMouse(KOB::Terminal::MOUSE_RDOWN, 10, 10, 0); }},
      {"Escape", [&] { KeyDown(27); }},
      {"another key while dragging", [&] {
         Click(2000, 2000);
         KeyDown('C');
       }},
      {"cancelled", [] { RoadDestructor::CancelActive(); }},
  };
  for (const auto& c : removerEnds) {
    remover->Activate();
    EXPECT_EQ(runs.Take(), 1) << "armed, " << c.name;
    c.end();
    EXPECT_EQ(remover->GetState(), RoadDestructor::kInactive) << c.name;
    EXPECT_EQ(runs.Take(), 1) << c.name;
  }
}

TEST_F(RoadFixture, RemoverClearsADiscOnClickAndTheDragPath) {
  // A road along y = 3000 from x = 1000 to 9000.
  terrain->SetRoadSegment({1000, 3000}, {9000, 3000}, 150, 2);
  TAZ::GameObject* ruin = Place("Ruin", {6000, 3050});
  TAZ::GameObject* far = Place("Ruin", {6000, 4000});
  const s32 ruinHandle = ruin->GetHandle();
  RoadDestructor* tool = RoadDestructor::Get();
  EXPECT_EQ(Click(2000, 3000), 1);  // unarmed
  EXPECT_TRUE(Pass(40, 60) & TAZ::PASS_ROAD);

  tool->Activate();
  EXPECT_STREQ(tool->GetCursorImage(), "UI/road.tga");
  // The first click clears a disc of half width 150 without moving.
  EXPECT_EQ(Click(2000, 3000), 0);
  EXPECT_EQ(tool->GetState(), RoadDestructor::kDragging);
  EXPECT_EQ(Pass(40, 60), 0);
  EXPECT_EQ(Pass(42, 60), 0);
  EXPECT_TRUE(Pass(46, 60) & TAZ::PASS_ROAD);
  EXPECT_EQ(Pass(46, 60) & TAZ::PASS_CLASS, 2);
  // Dragging clears the path and deletes removable objects along it, never others.
  // Cells the ruin blocked while the road was cleared keep their road.
  EXPECT_EQ(Move(7000, 3000), 0);
  for (s32 i = 40; i <= 140; ++i)
    if (i < 116 || i > 124) {
      EXPECT_EQ(Pass(i, 60), 0) << i;
    }
  EXPECT_TRUE(Pass(160, 60) & TAZ::PASS_ROAD);
  EXPECT_EQ(TAZ::GameObject::FromHandle(ruinHandle), nullptr);
  EXPECT_EQ(TAZ::GameObject::FromHandle(far->GetHandle()), far);
  EXPECT_EQ(SendMouse(KOB::Terminal::MOUSE_LUP, 0, 0, 0), 0);
  EXPECT_EQ(tool->GetState(), RoadDestructor::kArmed);
  // Moves without the button pass on and clear nothing.
  EXPECT_EQ(Move(8500, 3000), 1);
  EXPECT_TRUE(Pass(170, 60) & TAZ::PASS_ROAD);
  EXPECT_EQ(SendMouse(KOB::Terminal::MOUSE_RDOWN, 0, 0, 0), 0);
  EXPECT_EQ(tool->GetState(), RoadDestructor::kInactive);
  EXPECT_STREQ(tool->GetCursorImage(), "UI/cursor.tga");
  // Any key ends the armed remover; Escape is consumed, others pass on.
  tool->Activate();
  EXPECT_EQ(KeyDown(27), 0);
  tool->Activate();
  EXPECT_EQ(KeyDown('C'), 1);
  EXPECT_EQ(tool->GetState(), RoadDestructor::kInactive);
}

TEST_F(RoadFixture, RemoverIgnoresAPointerOffTheMap) {
  terrain->SetRoadSegment({1000, 3000}, {9000, 3000}, 150, 0);
  const auto before = RoadCells(false);
  RoadDestructor* tool = RoadDestructor::Get();
  tool->Activate();
  cursor.CastRay({-5.0f, -5.0f, 200.0f}, {0, 0, -1});
  EXPECT_EQ(SendMouse(KOB::Terminal::MOUSE_LDOWN, 0, 0, 0), 0);
  EXPECT_EQ(tool->GetState(), RoadDestructor::kArmed);
  Click(2000, 3000);
  cursor.CastRay({-5.0f, -5.0f, 200.0f}, {0, 0, -1});
  SendMouse(KOB::Terminal::MOUSE_MOVE, 0, 0, 0);
  // Only the click's disc went: the off-map point drew no line to a far corner.
  const auto after = RoadCells(false);
  EXPECT_LT(after.size(), before.size());
  EXPECT_GT(after.size(), before.size() - 40);
}

// The window's own events (SDL's, through the terminal's translation) build and edit a road: the
// left button, the Delete and numeric-pad decimal keys and Escape arrive with the codes the tool
// reads.
TEST_F(RoadFixture, WindowEventsBuildARoad) {
  // A new window starts with no listeners: the tools join it as the game joins them.
  ASSERT_TRUE(KOB::RenderWindow::Init("roads", 64, 48, 0, 0));
  RoadConstructor::Register();
  RoadDestructor::Register();
  KOB::Terminal::PumpMessages();
  KOB::Terminal::SetActive(true);
  namespace In = Platform::Inject;
  RoadConstructor* tool = RoadConstructor::Get();
  tool->Activate();
  const auto press = [&](s32 x, s32 y) {
    PointAt(x, y);
    ASSERT_TRUE(In::Button(0, true, 10, 10));
    ASSERT_TRUE(In::Button(0, false, 10, 10));
    KOB::Terminal::PumpMessages();
  };
  const auto key = [](const char* name) {
    ASSERT_TRUE(In::Key(name, true));
    ASSERT_TRUE(In::Key(name, false));
    KOB::Terminal::PumpMessages();
  };
  press(2000, 2000);
  press(4000, 2000);
  press(4000, 4000);
  ASSERT_EQ(tool->GetPoints().size(), 3u);
  key("Delete");
  EXPECT_EQ(tool->GetPoints().size(), 2u);
  key("Keypad .");
  EXPECT_EQ(tool->GetPoints().size(), 1u);
  press(2000, 3000);
  key("Escape");
  EXPECT_EQ(tool->GetState(), RoadConstructor::kInactive);
  EXPECT_TRUE(Pass(40, 50) & TAZ::PASS_ROAD);
  EXPECT_FALSE(Pass(60, 40) & TAZ::PASS_ROAD);  // the deleted segment east was never built
  KOB::Terminal::Done();
}

// ---- joining a point to the road network ----

struct RoadSearchFixture : ConstructionFixture {
  void Road(s32 i, s32 j, u8 v) { terrain->SetPassCell(i, j, v); }
  static Point Cell(s32 i, s32 j) { return {i * 50, j * 50}; }
  std::vector<std::pair<s32, s32>> Painted(u8 bits) const {
    std::vector<std::pair<s32, s32>> out;
    for (s32 j = 0; j < terrain->GetPassSize(); ++j)
      for (s32 i = 0; i < terrain->GetPassSize(); ++i)
        if (terrain->PassCell(i, j) == bits) out.emplace_back(i, j);
    return out;
  }
};

TEST_F(RoadSearchFixture, WidthOnePaintsTheShortestLine) {
  Road(20, 10, 4 | 2);
  terrain->ClearDirtyRoads();
  EXPECT_TRUE(ZUN::RoadToRoad(10 * 50, 10 * 50, 1000, 1, 1));
  // Straight east from the start cell; the road cell itself keeps its own value.
  std::vector<std::pair<s32, s32>> line;
  for (s32 i = 10; i < 20; ++i) line.emplace_back(i, 10);
  EXPECT_EQ(Painted(4 | 1), line);
  EXPECT_EQ(terrain->PassCell(20, 10), 4 | 2);
  KOB::Box dirty;
  terrain->GetDirtyRoads(dirty);
  EXPECT_FALSE(dirty.IsEmpty());
}

TEST_F(RoadSearchFixture, DiagonalPathAndOringIntoRoadCells) {
  Road(15, 15, 4);
  Road(12, 12, 4 | 1);  // a road of class 1 on the way is reached first
  EXPECT_TRUE(ZUN::RoadToRoad(10 * 50, 10 * 50, 1000, 2, 1));
  EXPECT_EQ(terrain->PassCell(10, 10), 4 | 2);
  EXPECT_EQ(terrain->PassCell(11, 11), 4 | 2);
  EXPECT_EQ(terrain->PassCell(12, 12), 4 | 1);
  EXPECT_EQ(terrain->PassCell(13, 13), 0);
}

TEST_F(RoadSearchFixture, WidthTwoPaintsNeighboursStrictlyInsideTheWindow) {
  // Window 600 around (10, 10): cells 2..18 in x and y (the road at (18, 10) on its border).
  Road(18, 10, 4);
  // Painting ORs: a blocked cell beside the path takes the road bits and stays blocked.
  Road(14, 11, 8);
  EXPECT_TRUE(ZUN::RoadToRoad(10 * 50, 10 * 50, 400, 1, 2));
  for (s32 i = 10; i < 18; ++i) {
    EXPECT_EQ(terrain->PassCell(i, 10), 5) << i;
    EXPECT_EQ(terrain->PassCell(i, 9), 5) << i;
    EXPECT_EQ(terrain->PassCell(i, 11), i == 14 ? 8 | 5 : 5) << i;
  }
  EXPECT_EQ(terrain->PassCell(9, 10), 5);
  EXPECT_EQ(terrain->PassCell(8, 10), 0);
  // Window x from 2 to 18: the neighbour (18, 9) lies on the border and stays bare.
  EXPECT_EQ(terrain->PassCell(18, 9), 0);
  EXPECT_EQ(terrain->PassCell(18, 11), 0);
}

TEST_F(RoadSearchFixture, OnlyAWidthAboveOneWidens) {
  struct Case {
    s32 width;
    bool widened;
  } const cases[] = {{2, true}, {3, true}, {1, false}, {0, false}, {-1, false}, {s32(0x80000000u), false}};
  for (const Case& c : cases) {
    for (s32 j = 0; j < terrain->GetPassSize(); ++j)
      for (s32 i = 0; i < terrain->GetPassSize(); ++i) Road(i, j, 0);
    Road(18, 10, 4);
    EXPECT_TRUE(ZUN::RoadToRoad(10 * 50, 10 * 50, 400, 1, c.width)) << c.width;
    EXPECT_EQ(terrain->PassCell(12, 10), 5) << c.width;
    EXPECT_EQ(terrain->PassCell(12, 9), c.widened ? 5 : 0) << c.width;
    EXPECT_EQ(terrain->PassCell(12, 11), c.widened ? 5 : 0) << c.width;
  }
}

TEST_F(RoadSearchFixture, Refusals) {
  Road(10, 10, 4);
  Road(30, 30, 8);
  Road(40, 40, 0);
  Road(45, 40, 4);
  // Already on a road: true, nothing painted.
  EXPECT_TRUE(ZUN::RoadToRoad(10 * 50, 10 * 50, 1000, 3, 2));
  EXPECT_EQ(terrain->PassCell(10, 10), 4);
  // A blocked start, a start off the grid, and no road in reach.
  EXPECT_FALSE(ZUN::RoadToRoad(30 * 50, 30 * 50, 1000, 0, 1));
  EXPECT_FALSE(ZUN::RoadToRoad(-100, 500, 1000, 0, 1));
  EXPECT_FALSE(ZUN::RoadToRoad(500, 256 * 50, 1000, 0, 1));
  EXPECT_FALSE(ZUN::RoadToRoad(0x7FFFFF00, 500, 1000, 0, 1));
  // Radius 0 searches the start cell alone; a negative radius finds nothing.
  EXPECT_FALSE(ZUN::RoadToRoad(40 * 50, 40 * 50, 0, 0, 1));
  EXPECT_FALSE(ZUN::RoadToRoad(40 * 50, 40 * 50, -1000, 0, 1));
  EXPECT_TRUE(ZUN::RoadToRoad(40 * 50, 40 * 50, 300, 0, 1));
  // Blocked cells are walls: a road behind a closed ring is out of reach.
  for (s32 i = 58; i <= 62; ++i) {
    Road(i, 58, 8);
    Road(i, 62, 8);
    Road(58, i, 8);
    Road(62, i, 8);
  }
  Road(70, 60, 4);
  EXPECT_FALSE(ZUN::RoadToRoad(60 * 50, 60 * 50, 1000, 0, 1));
  EXPECT_EQ(terrain->PassCell(60, 60), 0);
}

// With particle objects, so the tools show their markers.
struct RoadMarkerFixture : RoadFixture {
  void PutExtraFiles() override { mem->Put("classes/ParSystem.sc.xml", "<class/>"); }
};

// The builder's hidden objects, what the remover drags over and the remover's marker go through
// the one destruction rule: one that engine code holds (running its scripts) is deleted when it
// is let go, not under the hold.
TEST_F(RoadMarkerFixture, ObjectsHeldByEngineCodeGoWhenLetGo) {
  terrain->SetRoadSegment({1000, 7000}, {9000, 7000}, 150, 2);
  TAZ::GameObject* hidden = Place("Ruin", {3000, 2900});
  TAZ::GameObject* dragged = Place("Ruin", {6000, 7050});
  RoadConstructor* builder = RoadConstructor::Get();
  RoadDestructor* remover = RoadDestructor::Get();
  builder->Activate();
  Click(2000, 3000);
  Move(4000, 3000);
  Click(4000, 3000);
  ASSERT_EQ(builder->GetHiddenObjects().Size(), 1u);
  ExpectDestroyedWhenLetGo(hidden, [&] { KeyDown(27); }, "hidden by the rubber band, built over");

  remover->Activate();
  Click(2000, 7000);
  ExpectDestroyedWhenLetGo(dragged, [&] { Move(7000, 7000); }, "dragged over by the remover");
  SendMouse(KOB::Terminal::MOUSE_LUP, 0, 0, 0);
  ExpectDestroyedWhenLetGo(remover->GetMarker(), [&] { KeyDown(27); }, "the remover's marker");
}

}  // namespace
}  // namespace ZUNTest

// The terrain-type and road-type brushes through whole strokes on a 17-sample realm (32 type
// cells and 128 road cells a side), their undo operations, the type cycling and the natives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "EditFixture.h"
#include "EditorFixture.h"
#include "KOB/crTerminal.h"
#include "KOB/fsWin.h"
#include "TAZ/geConst.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZSC/scValueNatives.h"
#include "editor/TypeBrushes.h"
#include "platform/plEventInject.h"

namespace EDITTest {
namespace {

using Op = KOB::RCPtr<EDIT::IEditOp>;

// The texture table with two terrain types and `roads` road records.
void LoadTextures(KOBTest::MemFS& mem, int roads) {
  std::string xml = R"(<terraintextures><terrain idx="0" name="Grass" texture="terrain/grass.dds"/>
      <terrain idx="1" name="Rock" texture="terrain/rock.dds" vertical="1"/>)";
  for (int i = 0; i < roads; ++i)
    xml += "<road idx=\"" + std::to_string(i) + "\" name=\"Road" + std::to_string(i) +
           "\" texture=\"roads/r" + std::to_string(i) + ".dds\"/>";
  xml += "</terraintextures>";
  mem.Put("terrain.xml", xml);
  TAZ::TerrainTextures::Clear();
  TAZ::TerrainTextures::Load("terrain.xml");
}

struct TypeBrushTest : EditFixture {
  void SetUp() override {
    EditFixture::SetUp();
    LoadTextures(*mem, 2);
  }
  void TearDown() override {
    TAZ::TerrainTextures::Clear();
    EditFixture::TearDown();
  }
  Op Click(EDIT::IEditBrush& brush, Point p) {
    Op op;
    brush.BeginStroke(p);
    brush.EndStroke(p, op);
    return op;
  }
  u8 Shown(s32 c, s32 r) const { return terrain->GetTypes()[c + r * terrain->GetTypeSize()]; }
  u8 Base(s32 c, s32 r) const { return terrain->GetBaseTypes()[c + r * terrain->GetTypeSize()]; }
  std::vector<u8> Grid(const u8* g, u32 bytes) const { return {g, g + bytes}; }
  std::vector<u8> ShownGrid() const { return Grid(terrain->GetTypes(), terrain->TypeBytes()); }
  std::vector<u8> BaseGrid() const { return Grid(terrain->GetBaseTypes(), terrain->TypeBytes()); }
  std::vector<u8> Roads() const { return Grid(terrain->GetPassGrid(), terrain->PassBytes()); }
  u8 Cell(s32 c, s32 r) const { return terrain->PassCell(c, r); }
  // A ramp of `rise` height units a lattice sample along x (or along y).
  void Ramp(s32 rise, bool alongY) {
    for (s32 r = 0; r < kSamples; ++r)
      for (s32 c = 0; c < kSamples; ++c) H(c, r) = u16(1000 + rise * (alongY ? r : c));
  }
};

// ---- terrain types ----

// The steep type goes where the ground normal's |z| is at most the threshold: a rise of 100 a
// sample gives |z| = 0.970, a rise of 400 gives 0.707, flat ground 1.
TEST_F(TypeBrushTest, SlopeChoosesBetweenTheFlatAndTheSteepType) {
  struct Case {
    s32 rise;
    bool alongY;
    float threshold;
    u8 expected;
  };
  const Case cases[] = {
      {0, false, 0.9f, 4},    {0, false, 0.999f, 4}, {100, false, 0.9f, 4},
      {100, false, 0.98f, 9}, {100, true, 0.98f, 9}, {400, false, 0.7f, 4},
      {400, true, 0.75f, 9},  {400, false, 0.0f, 4}, {4000, false, 0.0f, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "rise " << k.rise << (k.alongY ? " along y" : "")
                                    << ", threshold " << k.threshold);
    terrain->SetNewRealmTerrain(1000, 0);
    Ramp(k.rise, k.alongY);
    EDIT::TerrainTypeBrush brush;
    brush.Attach(terrain);
    brush.SetThreshold(k.threshold);
    host.params.size = 8000;
    host.params.flatType = 4;
    host.params.steepType = 9;
    Click(brush, {3200, 3200});
    // Inner cells, whose four neighbours 50 units away lie on the ramp.
    for (s32 r = 2; r < 30; r += 3)
      for (s32 c = 2; c < 30; c += 3) {
        ASSERT_EQ(Shown(c, r), k.expected) << c << "," << r;
        ASSERT_EQ(Base(c, r), k.expected) << c << "," << r;
      }
  }
}

// Only the cells whose corner lies within the radius of the stroke are painted, in both grids;
// the operation puts both back on undo and paints both again on redo.
TEST_F(TypeBrushTest, UndoAndRedoRestoreBothTypeGrids) {
  EDIT::TerrainTypeBrush brush;
  brush.Attach(terrain);
  host.params.size = 400;
  host.params.flatType = 3;
  host.params.steepType = 7;
  const std::vector<u8> shownBefore = ShownGrid(), baseBefore = BaseGrid();
  Op op;
  brush.BeginStroke({1000, 1000});
  brush.ContinueStroke({1600, 1000});
  brush.EndStroke({2200, 1000}, op);
  EXPECT_EQ(Shown(5, 5), 3);
  EXPECT_EQ(Shown(11, 5), 3);
  EXPECT_EQ(Shown(13, 5), 3) << "400 units past the end: on the radius";
  EXPECT_EQ(Shown(14, 5), 0);
  EXPECT_EQ(Shown(5, 7), 3) << "400 units off the segment: on the radius";
  EXPECT_EQ(Shown(5, 8), 0);
  const std::vector<u8> shownPainted = ShownGrid(), basePainted = BaseGrid();
  EXPECT_EQ(shownPainted, basePainted);
  ASSERT_TRUE(op);
  Box dirty;
  terrain->GetDirtyTypes(dirty);
  EXPECT_FALSE(dirty.IsEmpty());

  host.queue.Push(op);
  host.queue.Undo();
  EXPECT_EQ(ShownGrid(), shownBefore);
  EXPECT_EQ(BaseGrid(), baseBefore) << "the grid a saved realm stores is put back too";
  host.queue.Redo();
  EXPECT_EQ(ShownGrid(), shownPainted);
  EXPECT_EQ(BaseGrid(), basePainted);
}

// Without a point under the cursor nothing is painted; the snapshot is taken all the same.
TEST_F(TypeBrushTest, StrokesOffTheTerrainPaintNothing) {
  EDIT::TerrainTypeBrush brush;
  brush.Attach(terrain);
  host.params.size = 1000;
  host.params.flatType = 2;
  const std::vector<u8> before = ShownGrid();
  Op op;
  brush.BeginStroke({EDIT::kNoPoint, 0});
  brush.ContinueStroke({EDIT::kNoPoint, 0});
  brush.EndStroke({EDIT::kNoPoint, 0}, op);
  EXPECT_EQ(ShownGrid(), before);
  if (op) op->Undo(realm.get());
  EXPECT_EQ(ShownGrid(), before);
}

struct ConstantTest : TypeBrushTest {
  void TearDown() override {
    TAZ::ClearConstants();
    TypeBrushTest::TearDown();
  }
  void Define(const std::string& line) {
    TAZ::ClearConstants();
    KOB::RCPtr<KOB::IIni> ini = Ini("[Terrain]\n" + line + "\n");
    TAZ::ReadConstantsSection(ini.Get(), "Terrain");
    TAZ::RegisterConstants();
  }
};

// The threshold is read once, when the brush is made: a decimal number after blanks, with
// anything behind it ignored; 0 without one.
TEST_F(ConstantTest, TheSlopeThresholdComesFromItsConstant) {
  struct Case {
    const char* line;
    float threshold;
  };
  const Case cases[] = {{"VerticalTextureZThreshold = 0.7", 0.7f},
                        {"VerticalTextureZThreshold =   0.85 steep", 0.85f},
                        {"VerticalTextureZThreshold = 1", 1.0f},
                        {"VerticalTextureZThreshold = steep", 0.0f},
                        {"Other = 0.5", 0.0f}};
  for (const Case& k : cases) {
    Define(k.line);
    EDIT::TerrainTypeBrush brush;
    EXPECT_FLOAT_EQ(brush.GetThreshold(), k.threshold) << k.line;
    Define("VerticalTextureZThreshold = 0.2");
    EXPECT_FLOAT_EQ(brush.GetThreshold(), k.threshold) << "kept from its making";
  }
}

// Previous wraps below 0 to the last type; next wraps past the last to 0, and the steep type
// also from below 0. Each step starts from the type the editor state holds.
TEST_F(TypeBrushTest, TerrainTypesCycleThroughTheRecords) {
  struct Case {
    bool steep;
    s32 from;
    bool next;
    s32 to;
  };
  const Case cases[] = {
      {false, 0, false, 1},        {false, 1, true, 0},
      {false, 0, true, 1},         {true, 1, false, 0},
      {true, -5, true, 0},         {false, -5, true, -4},
      {true, 0x7FFFFFFF, true, 0}, {false, s32(0x80000000), false, 1},
  };
  EDIT::TerrainTypeBrush brush;
  brush.Attach(terrain);
  EXPECT_EQ(brush.GetLastTypeIndex(), 1);
  for (const Case& k : cases) {
    (k.steep ? host.params.steepType : host.params.flatType) = k.from;
    brush.StepType(k.steep, k.next);
    EXPECT_EQ(k.steep ? brush.GetSteepType() : brush.GetFlatType(), k.to)
        << (k.steep ? "steep " : "flat ") << k.from << (k.next ? " next" : " previous");
  }
}

// ---- roads ----

// The stroke box's lower edge y1 = click + radius: a row is covered while it lies within the
// radius (row 50, y 2,500, from y1 = 2,500 to 2,700) and painted once y1 lies inside it, also
// for row 50 whose index is a multiple of 50. An edge exactly on a row's start leaves the row
// out, as the operation's rectangle does.
TEST_F(TypeBrushTest, RoadRowsAroundTwoThousandFiveHundred) {
  struct Case {
    s32 y1;
    bool row49, row50, row51;
  };
  const Case cases[] = {
      {2449, false, false, false}, {2450, false, false, false}, {2499, true, false, false},
      {2500, true, false, false},  {2510, true, true, false},   {2549, true, true, false},
      {2550, true, true, false},   {2551, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "y1 " << k.y1);
    terrain->SetNewRealmTerrain(1000, 0);
    EDIT::RoadTypeBrush brush;
    brush.Attach(terrain);
    host.params.size = 100;
    host.params.roadType = 1;
    Click(brush, {1000, k.y1 - 100});
    EXPECT_EQ(Cell(20, 49), k.row49 ? 5 : 0);
    EXPECT_EQ(Cell(20, 50), k.row50 ? 5 : 0);
    EXPECT_EQ(Cell(20, 51), k.row51 ? 5 : 0);
  }
}

// A road index takes two bits: records 0 to 3 are painted with the road bit, later ones are
// refused (no cell changes, no operation) rather than painted as the record their low bits name.
TEST_F(TypeBrushTest, RoadRecordsPastIndexThreeAreRefused) {
  LoadTextures(*mem, 6);
  struct Case {
    s32 type;
    u8 cell;
  };
  const Case cases[] = {{0, 4}, {1, 5}, {3, 7}, {4, 0}, {5, 0}, {255, 0}, {-2, 0}};
  for (const Case& k : cases) {
    terrain->SetNewRealmTerrain(1000, 0);
    EDIT::RoadTypeBrush brush;
    brush.Attach(terrain);
    EXPECT_EQ(brush.GetLastRoadIndex(), 3);
    host.params.size = 200;
    host.params.roadType = k.type;
    const Op op = Click(brush, {3000, 3000});
    EXPECT_EQ(Cell(60, 60), k.cell) << k.type;
    EXPECT_EQ(bool(op), k.cell != 0) << k.type;
  }
}

// Painting and clearing change every covered cell and only those, also when the other cell of
// its byte is not covered; both leave a cell's blocked bit to the re-application of passability.
TEST_F(TypeBrushTest, ClearingEmptiesEachCoveredCellAlone) {
  EDIT::RoadTypeBrush brush;
  brush.Attach(terrain);
  for (s32 c = 18; c <= 23; ++c) terrain->SetPassCell(c, 20, u8(TAZ::PASS_ROAD | 2));
  host.params.size = 30;
  host.params.roadType = 1;
  Click(brush, {1210, 1010});  // cell 24 alone
  EXPECT_EQ(Cell(24, 20), TAZ::PASS_ROAD | 1);
  EXPECT_EQ(Cell(25, 20), 0);
  host.params.roadType = -1;
  const std::vector<u8> before = Roads();
  const Op op = Click(brush, {1060, 1010});  // cell 21, the odd half of byte 10
  EXPECT_EQ(Cell(21, 20), 0);
  EXPECT_EQ(Cell(20, 20), TAZ::PASS_ROAD | 2) << "the byte's other cell";
  EXPECT_EQ(Cell(22, 20), TAZ::PASS_ROAD | 2);
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Roads(), before);
}

// Previous from -1 goes to the last road index, next from it to -1; without road records the
// type stays -1; a type past the records steps back to the last one.
TEST_F(TypeBrushTest, RoadTypesCycleThroughMinusOne) {
  struct Case {
    int records;
    s32 from;
    s32 step;
    s32 to;
  };
  const Case cases[] = {
      {2, -1, -1, 1}, {2, 1, 1, -1},   {2, -1, 1, 0},          {2, 0, -1, -1},
      {2, 0, 3, 1},   {0, -1, -1, -1}, {0, -1, 1, -1},         {6, 3, 1, -1},
      {6, -1, -1, 3}, {2, 7, -1, 1},   {2, 0x7FFFFFFF, 1, -1},
  };
  for (const Case& k : cases) {
    LoadTextures(*mem, k.records);
    EDIT::RoadTypeBrush brush;
    brush.Attach(terrain);
    host.params.roadType = k.from;
    brush.Cycle(k.step);
    EXPECT_EQ(brush.GetRoadType(), k.to)
        << k.records << " records, from " << k.from << " by " << k.step;
  }
}

// A drag paints from each point to the next; a release off the terrain keeps no end.
TEST_F(TypeBrushTest, RoadDragPaintsAlongTheMouseAndUndoes) {
  EDIT::RoadTypeBrush brush;
  brush.Attach(terrain);
  host.params.size = 50;
  host.params.roadType = 0;
  const std::vector<u8> before = Roads();
  Op op;
  brush.BeginStroke({1000, 1000});
  brush.ContinueStroke({2000, 1000});
  brush.ContinueStroke({2000, 2000});
  brush.EndStroke({2000, 2000}, op);
  for (s32 c = 20; c <= 40; ++c) EXPECT_EQ(Cell(c, 20), 4) << c;
  for (s32 r = 20; r <= 40; ++r) EXPECT_EQ(Cell(40, r), 4) << r;
  EXPECT_EQ(Cell(30, 30), 0);
  EXPECT_EQ(brush.GetLastEnd(), Point(2000, 2000));
  const std::vector<u8> painted = Roads();
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Roads(), before);
  op->Apply(realm.get());
  EXPECT_EQ(Roads(), painted);
  brush.BeginStroke({3000, 3000});
  brush.EndStroke({EDIT::kNoPoint, 0}, op);
  EXPECT_TRUE(EDIT::IsNoPoint(brush.GetLastEnd()));
}

// Shift held through the main window's key events (SDL's off-screen driver).
struct ShiftTest : TypeBrushTest {
  void SetUp() override {
    TypeBrushTest::SetUp();
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(KOB::RenderWindow::Init("type brushes", 64, 48, 0, 0));
    KOB::Terminal::PumpMessages();
    KOB::Terminal::SetActive(true);
  }
  void TearDown() override {
    KOB::Terminal::Done();
    TypeBrushTest::TearDown();
  }
  void Shift(bool down) {
    ASSERT_TRUE(Platform::Inject::Key("Left Shift", down, down ? Platform::Inject::kShift : 0));
    KOB::Terminal::PumpMessages();
  }
  // The road cells of a row that carry the road bit.
  std::vector<s32> RoadColumns(s32 row) const {
    std::vector<s32> out;
    for (s32 c = 0; c < terrain->GetPassSize(); ++c)
      if (Cell(c, row) & TAZ::PASS_ROAD) out.push_back(c);
    return out;
  }
  static std::vector<s32> Range(s32 a, s32 b) {
    std::vector<s32> out;
    for (s32 c = a; c <= b; ++c) out.push_back(c);
    return out;
  }
};

// A Shift-click after a stroke draws a straight road from that stroke's end to the click; the
// whole line is one undo step.
TEST_F(ShiftTest, AShiftClickDrawsALineFromThePreviousEnd) {
  EDIT::RoadTypeBrush brush;
  brush.Attach(terrain);
  host.params.size = 100;
  host.params.roadType = 2;
  Click(brush, {1000, 1000});
  EXPECT_EQ(RoadColumns(20), Range(18, 22));
  const std::vector<u8> before = Roads();
  Shift(true);
  const Op op = Click(brush, {4000, 1000});
  Shift(false);
  EXPECT_TRUE(brush.IsLineMode());
  // Corners within 100 units of the line from (1000, 1000) to (4000, 1000).
  EXPECT_EQ(RoadColumns(18), Range(20, 80));
  EXPECT_EQ(RoadColumns(20), Range(18, 82));
  EXPECT_EQ(RoadColumns(21), Range(19, 81));
  EXPECT_EQ(RoadColumns(22), std::vector<s32>{}) << "the box's edge";
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Roads(), before);
}

// Before any stroke has ended on this terrain a Shift-click is an ordinary stroke, and so it is
// after a stroke that ended off the terrain (a walk from there would run about 2^31 units).
TEST_F(ShiftTest, WithoutAnEndOnTheTerrainAShiftClickIsAnOrdinaryStroke) {
  EDIT::RoadTypeBrush brush;
  brush.Attach(terrain);
  host.params.size = 100;
  host.params.roadType = 0;
  Shift(true);
  Click(brush, {2000, 1000});
  EXPECT_FALSE(brush.IsLineMode());
  EXPECT_EQ(RoadColumns(20), Range(38, 42));
  Op op;
  brush.BeginStroke({3000, 1000});
  brush.EndStroke({EDIT::kNoPoint, 0}, op);
  Click(brush, {5000, 1000});
  Shift(false);
  EXPECT_FALSE(brush.IsLineMode());
  EXPECT_EQ(RoadColumns(20),
            (std::vector<s32>{38, 39, 40, 41, 42, 58, 59, 60, 61, 62, 98, 99, 100, 101, 102}));
}

// A radius below 2 makes a half-radius step of 0: the walk still goes a unit a step and ends.
// (With radius 0 the box has no height and paints no row.)
TEST_F(ShiftTest, ALineWithASmallRadiusEnds) {
  for (const s32 size : {1, 0}) {
    terrain->SetNewRealmTerrain(1000, 0);
    EDIT::RoadTypeBrush brush;
    brush.Attach(terrain);
    host.params.size = size;
    host.params.roadType = 1;
    Click(brush, {1000, 1500});
    Shift(true);
    Click(brush, {1400, 1500});
    Shift(false);
    EXPECT_TRUE(brush.IsLineMode());
    EXPECT_EQ(RoadColumns(30), size ? Range(20, 28) : std::vector<s32>{}) << size;
  }
}

// The wheel with Shift held steps the steep type, without it the flat one.
TEST_F(ShiftTest, ShiftChoosesTheSteepTypeForTheWheel) {
  EDIT::TerrainTypeBrush brush;
  brush.Attach(terrain);
  host.params.flatType = 0;
  host.params.steepType = 0;
  brush.Cycle(1);
  EXPECT_EQ(brush.GetFlatType(), 1);
  EXPECT_EQ(brush.GetSteepType(), 0);
  Shift(true);
  brush.Cycle(-1);
  Shift(false);
  EXPECT_EQ(brush.GetSteepType(), 1);
}

// Whatever the stroke, its operation covers every cell it painted: undo gives back the grids
// byte for byte. Points and radii fall on cell edges often (multiples of 50), where the painted
// cells and the operation's rectangle meet.
TEST_F(TypeBrushTest, UndoGivesBackEveryPaintedCell) {
  std::mt19937 rng(55);
  auto coordinate = [&] {
    const s32 cell = s32(rng() % 129) * 50;  // drawn before the offset on every compiler
    return cell + ((rng() & 1) ? 0 : s32(rng() % 50));
  };
  Ramp(300, true);
  // The strokes recompute passability around their boxes: settled once beforehand.
  terrain->RecomputePassability(terrain->WholeMap());
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const s32 size = s32(rng() % 9) * 50;
    host.params.size = size + ((rng() & 3) ? 0 : 25);
    host.params.roadType = s32(rng() % 3) - 1;
    host.params.flatType = s32(rng() % 5);
    host.params.steepType = 7;
    EDIT::RoadTypeBrush road;
    EDIT::TerrainTypeBrush types;
    types.SetThreshold(0.9f);
    for (EDIT::IEditBrush* brush :
         {static_cast<EDIT::IEditBrush*>(&road), static_cast<EDIT::IEditBrush*>(&types)}) {
      brush->Attach(terrain);
      const std::vector<u8> roads = Roads(), shown = ShownGrid(), base = BaseGrid();
      Op op;
      brush->BeginStroke({coordinate(), coordinate()});
      brush->ContinueStroke({coordinate(), coordinate()});
      brush->EndStroke({coordinate(), coordinate()}, op);
      const std::vector<u8> roadsAfter = Roads(), shownAfter = ShownGrid(), baseAfter = BaseGrid();
      // Passability stays what the ground makes it, also where a clearing drag passed early.
      terrain->RecomputePassability(terrain->WholeMap());
      ASSERT_EQ(Roads(), roadsAfter);
      ASSERT_TRUE(op);
      op->Undo(realm.get());
      ASSERT_EQ(Roads(), roads);
      ASSERT_EQ(ShownGrid(), shown);
      ASSERT_EQ(BaseGrid(), base);
      op->Apply(realm.get());
      ASSERT_EQ(Roads(), roadsAfter);
      ASSERT_EQ(ShownGrid(), shownAfter);
      ASSERT_EQ(BaseGrid(), baseAfter);
    }
  }
}

// The sample texture table has one steep type, and every terrain and road record an icon that
// the editor's icon sources make: "UI/editor/DIR/NAME.dds" from edtype_DIR_NAME.png.
TEST(TypeBrushSample, EveryTypeHasAnIconSourceAndOneIsSteep) {
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data/");
  KOB::FS::SetRoot(fs);
  TAZ::TerrainTextures::Load("Data/terrain.xml");
  KOB::FS::ClearRoot();
  auto source = [](std::string icon) {
    EXPECT_EQ(icon.substr(0, 10), "UI/editor/") << icon;
    icon = icon.substr(10, icon.size() - 14);
    std::replace(icon.begin(), icon.end(), '/', '_');
    return std::string(ZUN_TEST_DATA "/../../tools/texconv/sources/edtype_") + icon + ".png";
  };
  int steep = 0;
  ASSERT_GE(TAZ::TerrainTextures::GetTerrainCount(), 2);
  for (int i = 0; i < TAZ::TerrainTextures::GetTerrainCount(); ++i) {
    steep += TAZ::TerrainTextures::IsTerrainVertical(i);
    EXPECT_TRUE(std::filesystem::exists(source(TAZ::TerrainTextures::GetTerrainIcon(i))))
        << TAZ::TerrainTextures::GetTerrainIcon(i);
  }
  EXPECT_EQ(steep, 1);
  ASSERT_GE(TAZ::TerrainTextures::GetRoadCount(), 1);
  EXPECT_LE(TAZ::TerrainTextures::GetRoadCount(), EDIT::RoadTypeBrush::kMaxRoadIndex + 1);
  for (int i = 0; i < TAZ::TerrainTextures::GetRoadCount(); ++i)
    EXPECT_TRUE(std::filesystem::exists(source(TAZ::TerrainTextures::GetRoadIcon(i))))
        << TAZ::TerrainTextures::GetRoadIcon(i);
  EXPECT_TRUE(
      std::filesystem::exists(ZUN_TEST_DATA "/../../tools/texconv/sources/edtype_vertical.png"));
  TAZ::TerrainTextures::Clear();
}

// ---- through the editor ----

// The editor with the real type brushes in place of the recording ones.
struct TypeWorld : TestWorld {
  KOB::RCPtr<EDIT::IEditBrush> CreateBrush(EDIT::BrushIndex i) override {
    if (i == EDIT::kTerrainType) return EDIT::CreateTerrainTypeBrush();
    if (i == EDIT::kRoadType) return EDIT::CreateRoadTypeBrush();
    return TestWorld::CreateBrush(i);
  }
};

struct TypeEditorTest : EditorFixture {
  void SetUp() override {
    EditorFixture::SetUp();
    delete static_cast<KOB::Terminal::Target*>(editor);
    auto w = std::make_unique<TypeWorld>();
    w->realm = realm.get();
    w->log = &log;
    world = w.get();
    editor = new EDIT::Editor(std::move(w));
    LoadTextures(*mem, 2);
  }
  void TearDown() override {
    TAZ::TerrainTextures::Clear();
    EditorFixture::TearDown();
  }
  s32 Run(const std::string& body) { return TAZSC::Test::RunIntBody("", body, {}); }
};

// The natives step the current brush's types and write the state back into the object; with
// another brush current they only write the state back.
TEST_F(TypeEditorTest, NativesStepTheCurrentBrushAndWriteTheStateBack) {
  Edit("ebtRoadType");
  editor->GetState().BrushRoadType = -1;
  EXPECT_EQ(Run("object e; e = GetEditorState(); e.SetPrevRoadType(); return e.BrushRoadType;"), 1);
  EXPECT_EQ(*editor->GetStatusText(2), "Road:Road1");
  EXPECT_EQ(Run("object e; e = GetEditorState(); e.SetNextRoadType(); return e.BrushRoadType;"),
            -1);
  EXPECT_EQ(*editor->GetStatusText(2), "Clear roads");
  EXPECT_EQ(Run("object e; e = GetEditorState(); e.SetNextTerrainType(true); return "
                "e.BrushHorizontalTerrainType;"),
            0)
      << "not the current brush";

  Edit("ebtTerrainType");
  EXPECT_EQ(Run("object e; e = GetEditorState(); e.SetNextTerrainType(true); return "
                "e.BrushHorizontalTerrainType;"),
            1);
  EXPECT_EQ(*editor->GetStatusText(2), "Terrain:Rock");
  EXPECT_EQ(Run("object e; e = GetEditorState(); e.SetPrevTerrainType(false); return "
                "e.BrushVerticalTerrainType;"),
            1);
  EXPECT_EQ(*editor->GetStatusText(1), "Terrain:Rock");
  EXPECT_EQ(
      Run("object e; e = GetEditorState(); e.SetNextTerrainType(false); e.MirrorVertHorzTerrain(); "
          "return e.BrushHorizontalTerrainType * 10 + e.BrushVerticalTerrainType;"),
      0);
  EXPECT_EQ(*editor->GetStatusText(2), "Terrain:Grass");
  // Not a live object: the error names the native, nothing changes.
  static std::vector<std::string> errors;
  errors.clear();
  TAZSC::SetScriptErrorReporter([](const char* text) { errors.push_back(text); });
  EXPECT_EQ(Run("object o; o.SetNextTerrainType(true); o.SetPrevRoadType(); "
                "o.MirrorVertHorzTerrain(); return 1;"),
            1);
  TAZSC::SetScriptErrorReporter(nullptr);
  EXPECT_EQ(errors,
            (std::vector<std::string>{"Invalid object in function object::SetNextTerrainType",
                                      "Invalid object in function object::SetPrevRoadType",
                                      "Invalid object in function object::MirrorVertHorzTerrain"}));
  EXPECT_EQ(editor->GetState().BrushHorizontalTerrainType, 0);
  EXPECT_EQ(editor->GetState().BrushRoadType, -1);
}

// The wheel over the road brush steps from the type the state shows, also when a pick changed
// the state after the brush's last step.
TEST_F(TypeEditorTest, TheWheelStepsFromTheTypeTheStateShows) {
  Edit("ebtRoadType");
  editor->GetState().BrushRoadType = 0;
  ASSERT_EQ(Mouse(KOB::Terminal::MOUSE_WHEEL, 120), 0);
  EXPECT_EQ(editor->GetState().BrushRoadType, 1);
  EXPECT_EQ(*editor->GetStatusText(2), "Road:Road1");
  realm->GetTerrain()->SetPassCell(16, 16, TAZ::PASS_ROAD | 0);
  world->cursor = {800, 800, KOB::kNoHeight};
  editor->PickRoadTerrain();
  ASSERT_EQ(editor->GetState().BrushRoadType, 0);
  ASSERT_EQ(Mouse(KOB::Terminal::MOUSE_WHEEL, 120), 0);
  EXPECT_EQ(editor->GetState().BrushRoadType, 1);
}

// A stroke through the editor paints the cells and leaves one undo entry restoring both grids.
TEST_F(TypeEditorTest, AStrokeThroughTheEditorIsUndone) {
  Edit("ebtTerrainType");
  editor->GetState().BrushSize = 300;
  editor->GetState().BrushVerticalTerrainType = 1;
  TAZ::Terrain* t = realm->GetTerrain();
  world->cursor = {1000, 1000, KOB::kNoHeight};
  ASSERT_EQ(Mouse(KOB::Terminal::MOUSE_LDOWN), 0);
  ASSERT_EQ(Mouse(KOB::Terminal::MOUSE_LUP), 0);
  EXPECT_EQ(t->GetTypes()[5 + 5 * 32], 1);
  EXPECT_EQ(t->GetBaseTypes()[5 + 5 * 32], 1);
  EXPECT_EQ(Undoable(), 1u);
  editor->GetUndoQueue()->Undo();
  EXPECT_EQ(t->GetTypes()[5 + 5 * 32], 0);
  EXPECT_EQ(t->GetBaseTypes()[5 + 5 * 32], 0);
}

}  // namespace
}  // namespace EDITTest

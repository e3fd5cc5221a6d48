// The terrain operations' rectangles: lattice samples, type cells ending on a 200-unit edge,
// road cells to whole bytes, clipping to the map; and the bytes written back by undo and redo.
#include <gtest/gtest.h>

#include <numeric>

#include "EditFixture.h"
#include "editor/TerrainOps.h"

namespace EDITTest {
namespace {

// Samples are 400 units apart with one on each edge (6400 / 400 + 1 = 17), type cells 200 units
// wide and road cells 50.
constexpr s32 kW = 6400;  // the fixture's world: 17 samples, 32 type cells, 128 road cells

// The unit of the bounds follows the function under test: lattice samples, type cells, or for
// roads bytes across and cells down.
struct RectCase {
  const char* name;
  Box box;
  s32 c0, c1, r0, r1;  // [c0, c1) x [r0, r1); all 0 when empty
};

void Check(const EDIT::GridRect& got, const RectCase& c) {
  SCOPED_TRACE(c.name);
  // A non-empty half-open rectangle on the map has c1 of at least 1, so 0 can mark the empty case;
  // the exact bounds of an empty result are not compared.
  if (c.c1 == 0) {
    EXPECT_TRUE(got.IsEmpty());
    return;
  }
  EXPECT_EQ(got.c0, c.c0);
  EXPECT_EQ(got.c1, c.c1);
  EXPECT_EQ(got.r0, c.r0);
  EXPECT_EQ(got.r1, c.r1);
}

// Both box edges are inclusive here: x 500 to 1300 gives 500 / 400 = 1 and 1300 / 400 = 3, so
// samples 1 to 3 and c1 = 4. A zero-width box still names one sample.
TEST(TerrainRects, Heights) {
  const RectCase cases[] = {
      {"one cell", {{0, 0}, {400, 400}}, 0, 2, 0, 2},
      {"inside", {{500, 900}, {1300, 1300}}, 1, 4, 2, 4},
      {"zero width", {{800, 800}, {800, 800}}, 2, 3, 2, 3},
      {"clipped", {{-5000, -1}, {9000, 401}}, 0, 17, 0, 2},
      {"off the map", {{kW + 10, 0}, {kW + 900, 400}}, 0, 0, 0, 0},
      {"far edge", {{kW, kW}, {kW, kW}}, 16, 17, 16, 17},
  };
  for (const RectCase& c : cases) Check(EDIT::HeightRect(c.box, kW), c);
  EXPECT_EQ(EDIT::HeightRect({{0, 0}, {1, 1}}, kW).stride, 17);
}

// The end rounds up instead: x1 = 400 gives c1 = 2, x1 = 401 gives 3. A box without width is
// widened to the one cell it starts in.
TEST(TerrainRects, TypeCellsEndOnMultiplesOf200) {
  const RectCase cases[] = {
      // x1 on a cell edge leaves out the cell starting there.
      {"edge", {{0, 0}, {400, 200}}, 0, 2, 0, 1},
      {"past the edge", {{0, 0}, {401, 201}}, 0, 3, 0, 2},
      {"zero width on an edge", {{400, 400}, {400, 400}}, 2, 3, 2, 3},
      {"clipped", {{-300, -300}, {kW + 300, 100}}, 0, 32, 0, 1},
      // Zero width on the far edge: the cell past the grid is not named.
      {"far edge", {{kW, kW}, {kW, kW}}, 0, 0, 0, 0},
  };
  for (const RectCase& c : cases) Check(EDIT::TypeRect(c.box, kW), c);
}

// Two road cells share a byte, so columns are halved outwards while rows stay cells: x 250 to 300
// is cell 5 alone, yet byte 2 is taken whole, with cell 4 in it.
TEST(TerrainRects, RoadCellsToWholeBytes) {
  const RectCase cases[] = {
      // Cells 4 to 8 (x 200 to 450) are in bytes 2 to 4.
      {"cells 4 to 8", {{200, 0}, {450, 50}}, 2, 5, 0, 1},
      {"odd start", {{250, 0}, {300, 60}}, 2, 3, 0, 2},
      {"zero width", {{100, 100}, {100, 100}}, 1, 2, 2, 3},
      {"clipped", {{-100, kW - 60}, {kW + 100, kW + 100}}, 0, 64, 126, 128},
  };
  for (const RectCase& c : cases) Check(EDIT::RoadRect(c.box, kW), c);
  EXPECT_EQ(EDIT::RoadRect({{0, 0}, {1, 1}}, kW).stride, 64);
}

struct TerrainOpTest : EditFixture {};

TEST_F(TerrainOpTest, HeightRectangleUndoAndRedo) {
  const std::vector<u16> oldH = Heights(), oldW = Water();
  std::vector<u16> newH = oldH, newW = oldW;
  // Running values give each sample its own number, so a row or column written to the wrong place
  // shows up.
  std::iota(newH.begin(), newH.end(), u16(2000));
  std::iota(newW.begin(), newW.end(), u16(5000));
  std::copy(newH.begin(), newH.end(), terrain->GetHeights());
  std::copy(newW.begin(), newW.end(), terrain->GetWater());
  // The terrain already holds the new values when the operation is made, so Undo is run first. The
  // arrays cover the whole map; the box picks columns 1 to 3 and rows 1 to 2.
  KOB::RCPtr<EDIT::IEditOp> op =
      EDIT::MakeHeightEditOp(oldH.data(), oldW.data(), newH.data(), newW.data(), {{400, 400}, {1200, 800}}, kW);
  // Cleared so that the dirty box read below comes from Undo alone.
  terrain->ClearDirtyHeights();
  op->Undo(realm.get());
  for (s32 r = 0; r < 17; ++r)
    for (s32 c = 0; c < 17; ++c) {
      const bool in = c >= 1 && c <= 3 && r >= 1 && r <= 2;
      const size_t i = size_t(c + r * 17);
      EXPECT_EQ(H(c, r), in ? oldH[i] : newH[i]) << c << "," << r;
      EXPECT_EQ(Wt(c, r), in ? oldW[i] : newW[i]) << c << "," << r;
    }
  Box dirty;
  terrain->GetDirtyHeights(dirty);
  EXPECT_EQ(dirty.min, Point(400, 400));
  op->Apply(realm.get());
  EXPECT_EQ(Heights(), newH);
  EXPECT_EQ(Water(), newW);
  // A null realm, or an empty rectangle, does nothing.
  op->Undo(nullptr);
  // x starts at 6401, past the last sample at 6400. The terrain holds the new values, so an Undo
  // that wrote old ones would be seen.
  KOB::RCPtr<EDIT::IEditOp> empty = EDIT::MakeHeightEditOp(oldH.data(), oldW.data(), newH.data(),
                                                           newW.data(), {{kW + 1, 0}, {kW + 5, 5}}, kW);
  empty->Undo(realm.get());
  EXPECT_EQ(Heights(), newH);
}

TEST_F(TerrainOpTest, TypeAndRoadRectanglesWriteTheirBytes) {
  const size_t tb = terrain->TypeBytes(), pb = terrain->PassBytes();
  std::vector<u8> oldT(terrain->GetTypes(), terrain->GetTypes() + tb), newT(tb, 7);
  std::vector<u8> oldB(terrain->GetBaseTypes(), terrain->GetBaseTypes() + tb), newB(tb, 9);
  std::vector<u8> oldR(terrain->GetPassGrid(), terrain->GetPassGrid() + pb), newR(pb, 0x44);
  KOB::RCPtr<EDIT::IEditOp> types =
      EDIT::MakeTypeEditOp(oldT.data(), newT.data(), oldB.data(), newB.data(), {{0, 0}, {400, 200}}, kW);
  // This box is column 0 of row 1, index 32 in the grids. Each type operation writes both the
  // shown and the base grid.
  KOB::RCPtr<EDIT::IEditOp> bases =
      EDIT::MakeTypeEditOp(oldT.data(), newT.data(), oldB.data(), newB.data(), {{0, 200}, {200, 400}}, kW);
  KOB::RCPtr<EDIT::IEditOp> roads = EDIT::MakeRoadEditOp(oldR.data(), newR.data(), {{200, 0}, {450, 50}}, kW);
  terrain->ClearDirtyRoads();
  types->Apply(realm.get());
  bases->Apply(realm.get());
  roads->Apply(realm.get());
  const u8* t = terrain->GetTypes();
  EXPECT_EQ(t[0], 7);
  EXPECT_EQ(t[1], 7);
  EXPECT_EQ(t[2], oldT[2]);   // the cell starting at x1 = 400
  EXPECT_EQ(t[32], 7);        // row 1 from the second operation
  EXPECT_EQ(terrain->GetBaseTypes()[32], 9);
  EXPECT_EQ(terrain->GetBaseTypes()[0], 9);
  EXPECT_EQ(terrain->GetBaseTypes()[2], oldB[2]);
  const u8* p = terrain->GetPassGrid();
  // Bytes 1 and 5 border the written bytes 2 to 4.
  EXPECT_EQ(p[1], oldR[1]);
  EXPECT_EQ(p[2], 0x44);
  EXPECT_EQ(p[4], 0x44);
  EXPECT_EQ(p[5], oldR[5]);
  EXPECT_EQ(p[64 + 2], oldR[64 + 2]);  // row 1 untouched
  Box dirty;
  terrain->GetDirtyRoads(dirty);
  EXPECT_EQ(dirty.min, Point(200, 0));
  // The two type rectangles do not overlap, so each undo restores its own cells and the whole
  // grids must match again.
  roads->Undo(realm.get());
  bases->Undo(realm.get());
  types->Undo(realm.get());
  EXPECT_EQ(std::vector<u8>(terrain->GetTypes(), terrain->GetTypes() + tb), oldT);
  EXPECT_EQ(std::vector<u8>(terrain->GetBaseTypes(), terrain->GetBaseTypes() + tb), oldB);
  EXPECT_EQ(std::vector<u8>(terrain->GetPassGrid(), terrain->GetPassGrid() + pb), oldR);
}

TEST_F(TerrainOpTest, ATerrainOfAnotherSizeIsLeftAlone) {
  const std::vector<u16> oldH = Heights(), newH(oldH.size(), 3000);
  KOB::RCPtr<EDIT::IEditOp> op =
      EDIT::MakeHeightEditOp(oldH.data(), oldH.data(), newH.data(), newH.data(), {{0, 0}, {kW, kW}}, kW);
  // The operation was made for 17 samples a side; its last row would start at index 16 * 17 = 272,
  // far past the 81 samples of this terrain.
  MakeRealm(9, 1000);
  op->Apply(realm.get());
  EXPECT_EQ(Heights(), std::vector<u16>(81, 1000));
}

}  // namespace
}  // namespace EDITTest

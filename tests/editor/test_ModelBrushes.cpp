// The change-height, add-water and delete-objects brushes through whole strokes, with the
// operations they hand back undone and redone.
#include <gtest/gtest.h>

#include "EditFixture.h"
#include "editor/EditBrush.h"
#include "editor/EditWater.h"
#include "editor/ModelBrushes.h"

namespace EDITTest {
namespace {

struct BrushTest : EditFixture {
  void Fill(s32 c0, s32 r0, s32 c1, s32 r1, u16 h) {
    for (s32 r = r0; r <= r1; ++r)
      for (s32 c = c0; c <= c1; ++c) H(c, r) = h;
  }
  KOB::RCPtr<EDIT::IEditOp> Click(EDIT::IEditBrush& brush, Point p) {
    KOB::RCPtr<EDIT::IEditOp> op;
    brush.BeginStroke(p);
    brush.EndStroke(p, op);
    return op;
  }
};

TEST_F(BrushTest, ChangeHeightClickRaisesByTheWeights) {
  KOB::RCPtr<EDIT::IEditBrush> brush = EDIT::CreateChangeHeightBrush();
  brush->Attach(terrain);
  host.params.size = 800;
  host.params.strength = 50;
  host.params.heightChange = 200;
  const std::vector<u16> before = Heights();
  KOB::RCPtr<EDIT::IEditOp> op = Click(*brush, {3200, 3200});
  // Two steps at the point: the inner samples get weight 1, the diagonal ones the ramp twice
  // (2 x 0.5 x 0.5875), samples 800 away nothing.
  EXPECT_EQ(H(8, 8), 1200);
  EXPECT_EQ(H(7, 8), 1200);
  EXPECT_EQ(H(9, 9), 1000 + s32(0.5875f * 200.0f));
  EXPECT_EQ(H(10, 8), 1000);
  EXPECT_EQ(Water(), std::vector<u16>(17 * 17, 0));
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Heights(), before);
  op->Apply(realm.get());
  EXPECT_EQ(H(8, 8), 1200);
  // The change is marked for the renderer and the pass grid.
  Box dirty;
  terrain->GetDirtyHeights(dirty);
  EXPECT_FALSE(dirty.IsEmpty());
}

TEST_F(BrushTest, ChangeHeightClampsAndStrengthZeroChangesNothing) {
  KOB::RCPtr<EDIT::IEditBrush> brush = EDIT::CreateChangeHeightBrush();
  brush->Attach(terrain);
  host.params.size = 400;
  host.params.strength = 0;
  host.params.heightChange = 500;
  const std::vector<u16> before = Heights();
  Click(*brush, {3200, 3200});
  EXPECT_EQ(Heights(), before);
  host.params.strength = 100;
  host.params.heightChange = 70000;
  Click(*brush, {3200, 3200});
  EXPECT_EQ(H(8, 8), 64999);
  host.params.heightChange = -70000;
  Click(*brush, {3200, 3200});
  EXPECT_EQ(H(8, 8), 0);
}

TEST_F(BrushTest, ChangeHeightDragStartsEachSegmentTwoPointsBack) {
  KOB::RCPtr<EDIT::IEditBrush> brush = EDIT::CreateChangeHeightBrush();
  brush->Attach(terrain);
  // Inner = outer = 0: only the samples on the segment (the segments are chosen so that the
  // distance's fixed-point projection lands on them exactly).
  host.params.size = 0;
  host.params.strength = 100;
  host.params.heightChange = 100;
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->BeginStroke({800, 800});
  EXPECT_EQ(H(2, 2), 1100);
  brush->ContinueStroke({1600, 800});
  EXPECT_EQ(H(3, 2), 1100);
  brush->ContinueStroke({1600, 2400});
  // The third segment starts at the press, (800, 800), not at (1600, 800).
  EXPECT_EQ(H(3, 4), 1100);
  EXPECT_EQ(H(4, 4), 1000);
  brush->ContinueStroke({4800, 2400});
  // The fourth from (1600, 800), two points back.
  EXPECT_EQ(H(8, 4), 1100);
  EXPECT_EQ(H(8, 6), 1000);
  brush->EndStroke({4800, 2400}, op);
  // The last from (1600, 2400) along row 6.
  EXPECT_EQ(H(8, 6), 1100);
  EXPECT_EQ(H(4, 4), 1000);
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Heights(), std::vector<u16>(17 * 17, 1000));
}

TEST_F(BrushTest, StrokeWithoutAPointChangesNothingAndUndoesToThePress) {
  KOB::RCPtr<EDIT::IEditBrush> brush = EDIT::CreateChangeHeightBrush();
  brush->Attach(terrain);
  host.params = {400, 100, 300};
  const std::vector<u16> before = Heights();
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->BeginStroke({EDIT::kNoPoint, 0});
  brush->ContinueStroke({EDIT::kNoPoint, 0});
  brush->EndStroke({EDIT::kNoPoint, 0}, op);
  EXPECT_EQ(Heights(), before);
  // Detached brushes do nothing at all.
  brush->Detach();
  KOB::RCPtr<EDIT::IEditOp> none;
  brush->BeginStroke({800, 800});
  brush->EndStroke({800, 800}, none);
  EXPECT_FALSE(none);
}

TEST_F(BrushTest, LoweringDrainsABasinThatOpensUp) {
  // A pit at (8, 8) holding water; lowering the ground east of it opens the basin.
  Fill(0, 0, 16, 16, 1000);
  H(8, 8) = 500;
  Box box;
  EDIT::FloodWater(terrain, {3200, 3200}, 17 * 17, 800, box);
  KOB::RCPtr<EDIT::IEditBrush> brush = EDIT::CreateChangeHeightBrush();
  brush->Attach(terrain);
  host.params = {1200, 100, -600};
  const std::vector<u16> water = Water();
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->BeginStroke({4400, 3200});
  brush->ContinueStroke({6400, 3200});
  brush->EndStroke({6400, 3200}, op);
  for (u16 w : Water()) EXPECT_EQ(w, 0);
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Water(), water);
  EXPECT_EQ(H(12, 8), 1000);
}

TEST_F(BrushTest, AddWaterFloodsBelowTheClickedHeight) {
  Fill(0, 0, 16, 16, 2000);
  Fill(2, 2, 4, 4, 500);
  KOB::RCPtr<EDIT::IEditBrush> brush = EDIT::CreateAddWaterBrush();
  brush->Attach(terrain);
  // Half way between sample (1, 3) at 2000 and (2, 3) at 500: level 1250.
  Click(*brush, {600, 1200});
  EXPECT_EQ(Wt(3, 3), 1250);
  EXPECT_EQ(Wt(1, 3), 1250);  // shore
  EXPECT_EQ(Wt(0, 3), 0);
  // A second stroke higher up the slope replaces the water at the new level.
  Click(*brush, {500, 1200});
  EXPECT_EQ(Wt(3, 3), 1625);
  EXPECT_EQ(Wt(5, 3), 1625);
}

TEST_F(BrushTest, AddWaterUndoCoversEveryBasinOfTheStroke) {
  Fill(0, 0, 16, 16, 2000);
  Fill(2, 2, 4, 4, 500);
  Fill(10, 10, 12, 12, 500);
  KOB::RCPtr<EDIT::IEditBrush> brush = EDIT::CreateAddWaterBrush();
  brush->Attach(terrain);
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->BeginStroke({600, 1200});
  brush->ContinueStroke({3800, 4400});
  brush->EndStroke({3800, 4400}, op);
  EXPECT_EQ(Wt(3, 3), 1250);
  EXPECT_EQ(Wt(11, 11), 1250);
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Water(), std::vector<u16>(17 * 17, 0));
  op->Apply(realm.get());
  EXPECT_EQ(Wt(3, 3), 1250);
  EXPECT_EQ(Wt(11, 11), 1250);
}

struct DeleteBrushTest : BrushTest {
  void SetUp() override {
    BrushTest::SetUp();
    brush = EDIT::CreateDeleteObjectsBrush();
    brush->Attach(terrain);
    host.params.size = 300;
    host.params.classList = "Tree";
  }
  void TearDown() override {
    brush.Reset();  // its object list is a script cell
    BrushTest::TearDown();
  }
  KOB::RCPtr<EDIT::IEditBrush> brush;
};

TEST_F(DeleteBrushTest, DeletesTheListedClassesWhoseCellCornerIsSwept) {
  TAZ::GameObject* onPath = Make("Tree", {1500, 1050});
  TAZ::GameObject* oak = Make("Oak", {1800, 1250});      // a kind of tree; corner 200 away
  TAZ::GameObject* cornerOut = Make("Tree", {790, 790});  // 297 away, its corner 424
  TAZ::GameObject* beyond = Make("Tree", {1500, 1420});   // corner (1500, 1400): 400 away
  TAZ::GameObject* rock = Make("Rock", {1500, 1050});
  const s32 keep[] = {cornerOut->GetHandle(), beyond->GetHandle(), rock->GetHandle()};
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->BeginStroke({1000, 1000});
  brush->ContinueStroke({2000, 1000});
  // Swept objects vanish from view during the stroke.
  EXPECT_EQ(onPath->GetMapFlags() & 0x8, 0u);
  EXPECT_EQ(oak->GetMapFlags() & 0x8, 0u);
  EXPECT_NE(cornerOut->GetMapFlags() & 0x8, 0u);
  brush->ContinueStroke({1000, 1000});  // a second pass collects nothing twice
  EXPECT_EQ(static_cast<EDIT::DeleteObjectsBrush&>(*brush).GetCollected().Size(), 2u);
  brush->EndStroke({1000, 1000}, op);
  EXPECT_EQ(static_cast<EDIT::DeleteObjectsBrush&>(*brush).GetCollected().Size(), 0u);
  EXPECT_EQ(Objects("Tree").size(), 2u);
  EXPECT_EQ(Objects("Oak").size(), 0u);
  for (s32 h : keep) EXPECT_NE(TAZ::GameObject::FromHandle(h), nullptr);
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Objects("Tree").size(), 3u);
  ASSERT_EQ(Objects("Oak").size(), 1u);
  EXPECT_EQ(Objects("Oak")[0]->GetPos(), Point(1800, 1250));
  EXPECT_NE(Objects("Oak")[0]->GetMapFlags() & 0x20, 0u);
  op->Apply(realm.get());
  EXPECT_EQ(Objects("Tree").size(), 2u);
  EXPECT_EQ(Objects("Oak").size(), 0u);
}

TEST_F(DeleteBrushTest, AnUnknownClassListCollectsNothing) {
  Make("Tree", {1500, 1050});
  host.params.classList = "Nothing, Else";
  KOB::RCPtr<EDIT::IEditOp> op = Click(*brush, {1500, 1000});
  EXPECT_EQ(Objects("Tree").size(), 1u);
}

}  // namespace
}  // namespace EDITTest

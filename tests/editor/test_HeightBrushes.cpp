// The set-height, smoothing and remove-water brushes through whole strokes, shore protection,
// and the height operation's undo and redo restoring the pass grid.
#include <gtest/gtest.h>

#include <cstring>

#include "EditFixture.h"
#include "KOB/crTerminal.h"
#include "editor/EditBrush.h"
#include "editor/EditWater.h"
#include "editor/HeightBrushes.h"
#include "editor/ModelBrushes.h"
#include "platform/plWindow.h"

namespace EDITTest {
namespace {

constexpr s32 kN = EditFixture::kSamples;

struct HeightBrushTest : EditFixture {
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
  KOB::RCPtr<EDIT::IEditBrush> Attached(KOB::RCPtr<EDIT::IEditBrush> brush) {
    brush->Attach(terrain);
    return brush;
  }
  std::vector<u8> Pass() const {
    const u8* p = terrain->GetPassGrid();
    return {p, p + terrain->PassBytes()};
  }
};

// Holds a Shift key down through the terminal, as the window's key events report it.
struct HeldShift {
  explicit HeldShift(int side) : side(side) { Send(Platform::WindowEvent::kKeyDown); }
  ~HeldShift() { Send(Platform::WindowEvent::kKeyUp); }
  void Send(Platform::WindowEvent::Type type) const {
    Platform::WindowEvent e;
    e.type = type;
    e.vk = 0x10;
    e.sideVk = side;
    KOB::Terminal::WindowProc(e);
  }
  int side;
};

// ---- set height ----

TEST_F(HeightBrushTest, SetHeightClickMovesByStrengthTimesOneTenThousandth) {
  // The click lands on a sample at 3000 among ground at 1000; size 800: the four edge
  // neighbours are in the inner circle, the diagonal ones on the ramp (f = 0.5875).
  struct Case {
    s32 strength;
    s32 inner, diagonal;  // expected heights, within 1 (the weights are floats)
  };
  const Case cases[] = {
      {0, 1000, 1000},       // weight 0: nothing moves
      {-100, 1000, 1000},    // a negative strength is clamped to weight 0
      {100, 1020, 1011},     // 1% of the way
      {5000, 2000, 1587},    // half way; the ramp 0.5 x 0.5875
      {10000, 3000, 2175},   // the whole way
      {25000, 3000, 3000},   // saturated in one step
  };
  KOB::RCPtr<EDIT::IEditBrush> brush = Attached(EDIT::CreateSetHeightBrush());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    Fill(0, 0, kN - 1, kN - 1, 1000);
    H(8, 8) = 3000;
    host.params.size = 800;
    host.params.strength = c.strength;
    const std::vector<u16> before = Heights();
    brush->BeginStroke({3200, 3200});
    EXPECT_EQ(Heights(), before) << "the press changes nothing";
    EXPECT_EQ(static_cast<EDIT::SetHeightBrush&>(*brush).GetTarget(), 3000);
    KOB::RCPtr<EDIT::IEditOp> op;
    brush->EndStroke({3200, 3200}, op);
    EXPECT_NEAR(H(7, 8), c.inner, 1);
    EXPECT_NEAR(H(8, 9), c.inner, 1);
    EXPECT_NEAR(H(9, 9), c.diagonal, 1);
    EXPECT_EQ(H(10, 8), 1000);  // 800 away: beyond the ramp
    EXPECT_EQ(H(8, 8), 3000);
    ASSERT_TRUE(op);
    const std::vector<u16> after = Heights();
    op->Undo(realm.get());
    EXPECT_EQ(Heights(), before);
    op->Apply(realm.get());
    EXPECT_EQ(Heights(), after);
  }
}

TEST_F(HeightBrushTest, SetHeightPassesSaturateAtTheTarget) {
  // Strength 3000 adds 0.3 of the way a step; each ContinueStroke at the press point is one
  // more step (plus the one EndStroke runs).
  struct Case {
    int moves;
    s32 inner;  // within 1 until saturated, then exact
    bool exact;
  };
  const Case cases[] = {{0, 1600, false}, {1, 2200, false}, {2, 2800, false},
                        {3, 3000, true},  {9, 3000, true}};
  KOB::RCPtr<EDIT::IEditBrush> brush = Attached(EDIT::CreateSetHeightBrush());
  host.params.size = 800;
  host.params.strength = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    Fill(0, 0, kN - 1, kN - 1, 1000);
    H(8, 8) = 3000;
    KOB::RCPtr<EDIT::IEditOp> op;
    brush->BeginStroke({3200, 3200});
    for (int i = 0; i < c.moves; ++i) brush->ContinueStroke({3200, 3200});
    brush->EndStroke({3200, 3200}, op);
    if (c.exact)
      EXPECT_EQ(H(8, 7), c.inner);
    else
      EXPECT_NEAR(H(8, 7), c.inner, 1);
    // The weights only grow, and every step recomputes from the snapshot: no stacking.
    const float w = static_cast<EDIT::SetHeightBrush&>(*brush).GetWeights()[8 + 7 * kN];
    EXPECT_LE(w, 1.0f);
  }
}

TEST_F(HeightBrushTest, SetHeightThirdMoveDrawsFromTheFirstMovesPoint) {
  // Size 0 and full strength: exactly the samples on each segment reach the target, 2000 (the
  // press point's height). The segments land on samples exactly.
  struct Step {
    Point p;
    std::vector<std::pair<s32, s32>> reached;    // at the target after the step
    std::vector<std::pair<s32, s32>> untouched;  // still 1000
  };
  const Step steps[] = {
      {{1600, 800}, {{2, 2}, {3, 2}}, {{3, 4}}},            // move 1: from the press
      {{1600, 2400}, {{3, 4}, {4, 6}}, {{4, 4}}},           // move 2: from the press too
      {{4800, 2400}, {{6, 3}, {8, 4}}, {{8, 6}, {4, 4}}},   // move 3: from move 1's point
  };
  Fill(0, 0, kN - 1, kN - 1, 1000);
  H(2, 2) = 2000;
  host.params.size = 0;
  host.params.strength = 10000;
  KOB::RCPtr<EDIT::IEditBrush> brush = Attached(EDIT::CreateSetHeightBrush());
  brush->BeginStroke({800, 800});
  for (const Step& s : steps) {
    SCOPED_TRACE(s.p.x);
    brush->ContinueStroke(s.p);
    for (auto [c, r] : s.reached) EXPECT_EQ(H(c, r), 2000) << c << "," << r;
    for (auto [c, r] : s.untouched) EXPECT_EQ(H(c, r), 1000) << c << "," << r;
  }
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->EndStroke({4800, 2400}, op);  // from move 2's point, along row 6
  EXPECT_EQ(H(8, 6), 2000);
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(H(8, 4), 1000);
  EXPECT_EQ(H(2, 2), 2000);
}

TEST_F(HeightBrushTest, SetHeightLowersIntoAPondAndRelevelsIt) {
  // A pond at level 800 over a pit at 500; pulling its rim down to the pit's height opens the
  // basin, so the refill passes its cap and the pond is left dry. Undo brings it back.
  Fill(0, 0, kN - 1, kN - 1, 1000);
  H(8, 8) = 500;
  H(12, 8) = 500;
  Box box;
  EDIT::FloodWater(terrain, {3200, 3200}, kN * kN, 800, box);
  const std::vector<u16> water = Water();
  host.params = {2000, 10000};
  KOB::RCPtr<EDIT::IEditBrush> brush = Attached(EDIT::CreateSetHeightBrush());
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->BeginStroke({4800, 3200});
  brush->ContinueStroke({6400, 3200});
  brush->EndStroke({6400, 3200}, op);
  EXPECT_EQ(H(13, 8), 500);
  for (u16 w : Water()) EXPECT_EQ(w, 0);
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Water(), water);
  EXPECT_EQ(H(13, 8), 1000);
}

TEST_F(HeightBrushTest, HeightsAboveTheLimitBecome64999WhenRewritten) {
  Fill(0, 0, kN - 1, kN - 1, 65535);
  H(8, 8) = 65000;
  host.params = {800, 10000};
  KOB::RCPtr<EDIT::IEditBrush> brush = Attached(EDIT::CreateSetHeightBrush());
  Click(*brush, {3200, 3200});
  EXPECT_EQ(H(8, 8), 64999);
  EXPECT_EQ(H(9, 8), 64999);
  EXPECT_EQ(H(11, 8), 65535);  // outside the brush: not rewritten
}

// ---- smoothing ----

TEST(SmoothedGrid, WindowsStayWithinTheirRow) {
  // Ground at 1024 (a power of two: the weighted mean of equal heights comes out exact) with a
  // high band at one side; column 0 of a row must not see the end of the row above, nor the
  // last column the start of the row below.
  constexpr s32 n = 17;
  struct Case {
    const char* name;
    s32 bandFrom, bandTo;  // columns at 8192
    s32 c, r;
    s32 expected;
  };
  const Case cases[] = {
      {"column 0 beside a band at the right", n - 3, n - 1, 0, 5, 1024},
      {"column 0 of row 0", n - 3, n - 1, 0, 0, 1024},
      {"last column beside a band at the left", 0, 2, n - 1, 5, 1024},
      {"last column of the last row", 0, 2, n - 1, n - 1, 1024},
      {"inside, away from the band", n - 3, n - 1, 8, 8, 1024},
      {"next to the band", n - 3, n - 1, n - 4, 5, 3585},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u16> h(n * n, 1024), out(n * n);
    for (s32 r = 0; r < n; ++r)
      for (s32 x = c.bandFrom; x <= c.bandTo; ++x) h[std::size_t(x + r * n)] = 8192;
    EDIT::SmoothHeightBrush::ComputeSmoothed(h.data(), n, out.data());
    EXPECT_EQ(out[std::size_t(c.c + c.r * n)], c.expected);
  }
}

TEST(SmoothedGrid, KernelWeightsOfASingleSpike) {
  // One sample of 1024 among zeros: the window's weights sum to 12.27904.
  constexpr s32 n = 17;
  std::vector<u16> h(n * n, 0), out(n * n);
  h[8 + 8 * n] = 1024;
  EDIT::SmoothHeightBrush::ComputeSmoothed(h.data(), n, out.data());
  const struct {
    s32 c, r, expected;
  } cases[] = {{8, 8, 83}, {9, 8, 64}, {9, 9, 50}, {11, 8, 8}, {11, 11, 0}, {12, 8, 0}};
  for (const auto& c : cases) EXPECT_EQ(out[std::size_t(c.c + c.r * n)], c.expected) << c.c << "," << c.r;
}

TEST_F(HeightBrushTest, SmoothingPullsTowardTheSmoothedGridAndUndoes) {
  Fill(0, 0, kN - 1, kN - 1, 1024);
  Fill(8, 0, 8, kN - 1, 8192);  // a ridge along column 8
  std::vector<u16> smoothed(kN * kN);
  EDIT::SmoothHeightBrush::ComputeSmoothed(terrain->GetHeights(), kN, smoothed.data());
  const std::vector<u16> before = Heights();
  host.params = {800, 10000};
  KOB::RCPtr<EDIT::IEditBrush> brush = Attached(EDIT::CreateSmoothHeightBrush());
  KOB::RCPtr<EDIT::IEditOp> op = Click(*brush, {3200, 3200});
  // Inner samples reach the smoothed height; outside the stroke the ground stays.
  EXPECT_EQ(H(8, 8), smoothed[8 + 8 * kN]);
  EXPECT_EQ(H(9, 8), smoothed[9 + 8 * kN]);
  EXPECT_LT(H(8, 8), 8192);
  EXPECT_EQ(H(8, 12), 8192);
  ASSERT_TRUE(op);
  op->Undo(realm.get());
  EXPECT_EQ(Heights(), before);
}

TEST_F(HeightBrushTest, NearWaterNeedsWaterAboveTheGround) {
  struct Case {
    const char* name;
    s32 c, r;       // the sample set
    u16 h, w;       // its ground and water
    bool near;      // whether (8, 8) is near water
  };
  const Case cases[] = {
      {"dry ground at height 0", 9, 9, 0, 0, false},
      {"water above the ground, 3 away", 11, 8, 500, 800, true},
      {"water above the ground, a corner 3 away", 5, 5, 500, 800, true},
      {"water above the ground, 4 away", 12, 8, 500, 800, false},
      {"a shore sample: water below the ground", 9, 8, 900, 800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u16> h(kN * kN, 1000), w(kN * kN, 0);
    h[std::size_t(c.c + c.r * kN)] = c.h;
    w[std::size_t(c.c + c.r * kN)] = c.w;
    EXPECT_EQ(EDIT::SmoothHeightBrush::IsNearWater(h.data(), w.data(), kN, 8, 8), c.near);
  }
}

TEST_F(HeightBrushTest, ShiftProtectsTheShoreThroughTheRelevelling) {
  // A pond in a pit at (4, 8) and a ridge along column 6 next to it; smoothing over the ridge
  // with Shift held leaves every sample within three of the pond as it was, although each step
  // drains the pond while the ground is rewritten.
  Fill(0, 0, kN - 1, kN - 1, 1000);
  Fill(6, 0, 6, kN - 1, 4000);
  H(4, 8) = 500;
  Box box;
  EDIT::FloodWater(terrain, {1600, 3200}, kN * kN, 800, box);
  const std::vector<u16> before = Heights(), water = Water();
  host.params = {1600, 10000};
  KOB::RCPtr<EDIT::IEditBrush> brush = Attached(EDIT::CreateSmoothHeightBrush());
  {
    HeldShift shift(0xA1);  // either Shift key
    brush->BeginStroke({2400, 3200});
  }
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->ContinueStroke({2400, 4000});
  brush->EndStroke({2400, 4000}, op);
  EXPECT_TRUE(static_cast<EDIT::SmoothHeightBrush&>(*brush).GetProtectShore());
  EXPECT_EQ(H(6, 8), 4000);   // 2 from the pond
  EXPECT_EQ(H(6, 11), 4000);  // 3 rows below
  EXPECT_LT(H(6, 12), 4000);  // 4 rows below: smoothed
  EXPECT_EQ(Water(), water);  // the pond is refilled where it was
  // Without Shift the same stroke smooths the ridge beside the pond.
  op->Undo(realm.get());
  EXPECT_EQ(Heights(), before);
  Click(*brush, {2400, 3200});
  EXPECT_FALSE(static_cast<EDIT::SmoothHeightBrush&>(*brush).GetProtectShore());
  EXPECT_LT(H(6, 8), 4000);
}

// ---- remove water ----

TEST_F(HeightBrushTest, RemoveWaterDrainsTheBodyUnderThePress) {
  Fill(0, 0, kN - 1, kN - 1, 2000);
  Fill(2, 2, 4, 4, 500);
  Fill(10, 10, 12, 12, 500);
  Box box;
  EDIT::FloodWater(terrain, {1200, 1200}, kN * kN, 1500, box);
  EDIT::FloodWater(terrain, {4400, 4400}, kN * kN, 1500, box);
  const std::vector<u16> full = Water();
  KOB::RCPtr<EDIT::IEditBrush> brush = Attached(EDIT::CreateRemoveWaterBrush());
  struct Case {
    const char* name;
    Point press, drag;
    bool firstDry, secondDry;
  };
  const Case cases[] = {
      {"a press in the first pond; the drag into the second drains nothing more", {1200, 1200},
       {4400, 4400}, true, false},
      {"a press on its shore", {400, 1200}, {400, 1200}, true, false},
      {"a press on dry ground", {3200, 3200}, {4400, 4400}, false, false},
      {"no point", {EDIT::kNoPoint, 0}, {4400, 4400}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(terrain->GetWater(), full.data(), full.size() * sizeof(u16));
    KOB::RCPtr<EDIT::IEditOp> op;
    brush->BeginStroke(c.press);
    brush->ContinueStroke(c.drag);
    brush->EndStroke(c.drag, op);
    EXPECT_EQ(Wt(3, 3) == 0, c.firstDry);
    EXPECT_EQ(Wt(1, 3) == 0, c.firstDry);
    EXPECT_EQ(Wt(11, 11) == 0, c.secondDry);
    ASSERT_TRUE(op);
    const std::vector<u16> after = Water();
    op->Undo(realm.get());
    EXPECT_EQ(Water(), full);
    op->Apply(realm.get());
    EXPECT_EQ(Water(), after);
  }
}

// ---- the height operation ----

TEST_F(HeightBrushTest, HeightUndoAndRedoRecomputeThePassGrid) {
  // Slopes above 400 per sample block; the change-height, set-height and remove-water strokes'
  // operations each put the pass grid back as it was when undone and as the stroke left it
  // when redone.
  TAZ::SetRuleConstantLookup([](const char* name, s32& v) {
    v = std::strcmp(name, "MaxPassableTerrainSlope") == 0 ? 45 : 30;
    return true;
  });
  struct Case {
    const char* name;
    KOB::RCPtr<EDIT::IEditBrush> (*make)();
    EDIT::BrushParams params;
    Point p;
  };
  const Case cases[] = {
      {"change height", EDIT::CreateChangeHeightBrush, {800, 100, 3000}, {3200, 3200}},
      {"set height", EDIT::CreateSetHeightBrush, {1200, 10000}, {2000, 2000}},
      {"remove water", EDIT::CreateRemoveWaterBrush, {}, {1600, 3200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(0, 0, kN - 1, kN - 1, 1000);
    Fill(5, 5, 5, 5, 4000);  // a peak the set-height press stands on
    std::fill_n(terrain->GetWater(), kN * kN, u16(0));
    H(4, 8) = 500;  // a deep pond: blocked by its depth
    Box box;
    EDIT::FloodWater(terrain, {1600, 3200}, kN * kN, 1000, box);
    terrain->RecomputePassability(terrain->WholeMap());
    const std::vector<u8> before = Pass();
    host.params = c.params;
    KOB::RCPtr<EDIT::IEditBrush> brush = Attached(c.make());
    KOB::RCPtr<EDIT::IEditOp> op = Click(*brush, c.p);
    const std::vector<u8> after = Pass();
    EXPECT_NE(after, before);
    ASSERT_TRUE(op);
    op->Undo(realm.get());
    EXPECT_EQ(Pass(), before);
    op->Apply(realm.get());
    EXPECT_EQ(Pass(), after);
  }
  TAZ::SetRuleConstantLookup(nullptr);
}

}  // namespace
}  // namespace EDITTest

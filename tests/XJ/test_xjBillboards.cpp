// Impostor quads: the vertex packing, the held tint, fade value, patch span and atlas index, and
// the per-patch runs built from the objects a map reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "XJ/xjBillboards.h"
#include "BillboardTestMap.h"

using namespace XJ;

namespace {

TEST(BillboardPacking, QuadCornersFollowTheVertexTable) {
  BillboardSource s;
  s.x = 100;
  s.y = -200;
  s.z = 300;
  s.radius = 64;
  s.angle = 20.0f * 0.017453292f;
  s.index = 3;
  s.color = 0xFF808080;
  s.fade = 40000;
  BillboardVertex v[4];
  MakeBillboardQuad(s, v);
  // 20 degrees plus the half step: cos and sin of 42.5 degrees in 1/8192.
  const int c = 6039, sn = 5534;
  struct Row {
    int z, w, u, v;
  } const rows[4] = {{236, -64, 4096, 1024}, {236, 64, 4608, 1024}, {362, -64, 4096, 520}, {362, 64, 4608, 520}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].pos[0], 100);
    EXPECT_EQ(v[i].pos[1], -200);
    EXPECT_EQ(v[i].pos[2], rows[i].z);
    EXPECT_EQ(v[i].pos[3], rows[i].w);
    EXPECT_EQ(v[i].tex[0], rows[i].u);
    EXPECT_EQ(v[i].tex[1], rows[i].v);
    EXPECT_NEAR(v[i].tex[2], c, 1);
    EXPECT_NEAR(v[i].tex[3], sn, 1);
    EXPECT_EQ(v[i].color, 0xFF808080u);
    EXPECT_EQ(std::uint16_t(v[i].fade[0]), 40000u);
  }
}

TEST(BillboardPacking, AtlasViewportsAndIndexBases) {
  struct Case {
    int index, view, x, y;
  } const cases[] = {{0, 0, 0, 0}, {0, 7, 448, 0}, {1, 0, 512, 0}, {5, 3, 704, 128}, {31, 7, 960, 960}};
  for (const Case& c : cases) {
    int x = -1, y = -1;
    BillboardViewport(c.index, c.view, x, y);
    EXPECT_EQ(x, c.x) << c.index << "/" << c.view;
    EXPECT_EQ(y, c.y) << c.index << "/" << c.view;
    EXPECT_LE(y + kBillboardCell, kBillboardAtlasSize);
  }
}

// Each byte times 1.28; a full byte would carry a ninth bit into the next channel.
TEST(BillboardPacking, TintChannelsAreHeldToAByte) {
  struct Case {
    std::uint32_t argb, packed;
  } const cases[] = {
      {0xFF646464, 0xFF808080},  // the default modifier
      {0x00000000, 0xFF000000},
      {0xFFC80000, 0xFF0000FF},  // red 200 -> 256 held to 255, in the low byte
      {0xFF00C800, 0xFF00FF00},
      {0xFF0000C8, 0xFFFF0000},
      {0xFFFFFFFF, 0xFFFFFFFF},
      {0x80326496, 0xFFC08040},  // 50, 100, 150 -> 64, 128, 192; alpha ignored
  };
  for (const Case& c : cases) EXPECT_EQ(PackBillboardColor(c.argb), c.packed) << std::hex << c.argb;
}

// The squared distance in renderer units as 16 bits: 256 squared would wrap to 0.
TEST(BillboardPacking, FadeValueIsHeldTo16Bits) {
  struct Case {
    int distance;
    std::uint16_t value;
  } const cases[] = {{0, 0}, {20000, 40000}, {25500, 65025}, {25600, 65535}, {30000, 65535}, {2000000000, 65535}};
  for (const Case& c : cases) EXPECT_EQ(BillboardFadeValue(c.distance), c.value) << c.distance;
}

// The moved box can reach past the map (objects placed at its edge, a box grown by a radius).
TEST(BillboardPatches, MovedBoxesGiveSpansInsideTheGrid) {
  const int b = 6400;
  struct Case {
    KOB::Box box;
    bool any;
    int c0, c1, r0, r1;
  } const cases[] = {
      {{{0, 0, 0}, {102400, 102400, 0}}, true, 0, 15, 0, 15},
      {{{6400, 12800, 0}, {6401, 12801, 0}}, true, 1, 1, 2, 2},
      {{{-5000, -1, 0}, {200000, 7000, 0}}, true, 0, 15, 0, 1},
      {{{100000, 100000, 0}, {300000, 300000, 0}}, true, 15, 15, 15, 15},
      {{{200000, 0, 0}, {300000, 100, 0}}, false, 0, 0, 0, 0},
      {{{-9000, -9000, 0}, {-100, -100, 0}}, false, 0, 0, 0, 0},
      {{{500, 500, 0}, {500, 500, 0}}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PatchSpan s;
    const bool any = BillboardPatchSpan(c.box, b, s);
    SCOPED_TRACE(c.box.min.x);
    ASSERT_EQ(any, c.any);
    if (!any) continue;
    EXPECT_EQ(s.c0, c.c0);
    EXPECT_EQ(s.c1, c.c1);
    EXPECT_EQ(s.r0, c.r0);
    EXPECT_EQ(s.r1, c.r1);
  }
  PatchSpan s;
  EXPECT_FALSE(BillboardPatchSpan({{0, 0, 0}, {10, 10, 0}}, 0, s));
}

// Animated classes take no row; the atlas ends after 32 classes and later ones get none.
TEST(BillboardIndices, SkippedAndExcessClassesGetNoIndex) {
  std::vector<std::string> names;
  for (int i = 0; i < 35; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "C%d", i);
    names.emplace_back(name);
  }
  const auto drawable = [](const std::string& n) { return n != "C1"; };
  const std::vector<int> got = AssignBillboardIndices(names, drawable);
  ASSERT_EQ(got.size(), names.size());
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], -1);
  EXPECT_EQ(got[2], 1);
  EXPECT_EQ(got[32], 31);
  EXPECT_EQ(got[33], -1);
  EXPECT_EQ(got[34], -1);
}

class BillboardPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XJTest::LoadSampleEntities();
    tree = TAZ::FindEntity("Tree");
    ASSERT_NE(tree, nullptr);
    tree->SetBillboardMap(5);
  }
  void TearDown() override {
    objects.clear();
    TAZ::DestroyEntities();
    KOB::FS::ClearRoot();
  }
  TAZ::GameObject* Place(const KOB::Point& at, TAZ::Entity* entity) {
    auto o = std::make_unique<TAZ::GameObject>();
    o->SetState(TAZ::GetIdleStateIndex());
    if (entity) o->SetEntity(entity);
    o->SetPos(at);
    map.objects.push_back(o.get());
    objects.push_back(std::move(o));
    return objects.back().get();
  }
  TAZ::Entity* tree = nullptr;
  XJTest::ListMap map;
  std::vector<std::unique_ptr<TAZ::GameObject>> objects;
};

TEST_F(BillboardPatchTest, APatchHoldsAQuadPerDrawableObject) {
  Billboards bb;
  bb.Init(&map, 102400, nullptr);
  Place({6400 + 1000, 2000, 50}, tree);
  Place({6400 + 3000, 4000, 0}, nullptr);  // no entity: skipped
  TAZ::GameObject* scaled = Place({6400 + 5000, 6000, 0}, tree);
  scaled->SetScale(200);
  Place({100, 100, 0}, tree);  // another patch
  bb.BuildPatch(1, 0);
  const Billboards::Cell& cell = bb.GetCell(1, 0);
  ASSERT_EQ(cell.count, 2u);
  ASSERT_GE(bb.GetVertices().size(), cell.start + 8);
  const BillboardVertex* v = &bb.GetVertices()[cell.start];
  // Tree sphere (0, 0, 160) radius 170; positions relative to the patch corner.
  EXPECT_EQ(v[0].pos[0], 1000);
  EXPECT_EQ(v[0].pos[1], 2000);
  EXPECT_EQ(v[0].pos[2], 50 + 160 - 170);
  EXPECT_EQ(v[1].pos[3], 170);
  EXPECT_EQ(v[0].tex[0], 4096);  // index 5: second column, third row
  EXPECT_EQ(v[0].tex[1], 1024 + 512);
  EXPECT_EQ(v[0].color, 0xFF808080u);
  EXPECT_EQ(v[4].pos[0], 5000);
  EXPECT_EQ(v[4].pos[2], 320 - 340);
  EXPECT_EQ(v[5].pos[3], 340);
  // Rebuilding frees the old run first; an emptied patch holds nothing.
  bb.BuildPatch(1, 0);
  EXPECT_EQ(bb.GetCell(1, 0).count, 2u);
  map.objects.clear();
  bb.BuildPatch(1, 0);
  EXPECT_EQ(bb.GetCell(1, 0).count, 0u);
  bb.BuildPatch(16, 0);
  bb.BuildPatch(0, -1);
}

TEST_F(BillboardPatchTest, UpdateRebuildsOnlyThePatchesTheMovedBoxTouches) {
  Billboards bb;
  bb.Init(&map, 102400, nullptr);
  Place({100, 100, 0}, tree);
  Place({102000, 102000, 0}, tree);
  map.moved = {{-3000, -3000, 0}, {200, 200, 0}};
  map.hasMoved = true;
  bb.Update();
  EXPECT_EQ(bb.GetCell(0, 0).count, 1u);
  EXPECT_EQ(bb.GetCell(15, 15).count, 0u);
  ASSERT_EQ(map.asked.size(), 1u);
  // A box past the far corner rebuilds the last patch only.
  map.asked.clear();
  map.moved = {{101000, 101000, 0}, {150000, 150000, 0}};
  map.hasMoved = true;
  bb.Update();
  EXPECT_EQ(bb.GetCell(15, 15).count, 1u);
  EXPECT_EQ(map.asked.size(), 1u);
  bb.Update();  // nothing moved since
  EXPECT_EQ(map.asked.size(), 1u);
}

TEST_F(BillboardPatchTest, ManyObjectsGrowTheSharedBuffer) {
  Billboards bb;
  bb.Init(&map, 102400, nullptr);
  for (int i = 0; i < 3000; ++i) Place({i % 6000, (i / 60) * 100, 0}, tree);
  bb.BuildPatch(0, 0);
  EXPECT_EQ(bb.GetCell(0, 0).count, 3000u);
  EXPECT_GE(bb.GetCapacity(), 12000u);
  EXPECT_GE(bb.GetVertices().size(), bb.GetCapacity());
}

TEST(Billboards, OffWithoutAMap) {
  Billboards bb;
  bb.Init(nullptr, 102400, nullptr);
  EXPECT_FALSE(bb.IsOn());
  bb.Update();
  bb.BuildPatch(0, 0);
  bb.Render({});
  EXPECT_EQ(bb.GetCell(0, 0).count, 0u);
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "TAZ/geTerrain.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTerrainRenderer.h"
#include "XJ/xjTexture.h"

using namespace XJ;

namespace {

// 65 samples: 4 x 4 patches of 64 renderer units, a map 256 units across.
std::unique_ptr<TAZ::Terrain> MakeTerrain(int samples = 65, int height = 1000) {
  auto t = std::make_unique<TAZ::Terrain>();
  t->Allocate(samples);
  std::fill(t->GetHeights(), t->GetHeights() + samples * samples, KOB::u16(height));
  return t;
}

// Planes keeping x0 <= x <= x1, y0 <= y <= y1 and z <= zTop (renderer units).
Frustum BoxFrustum(float x0, float x1, float y0, float y1, float zTop = 1e6f) {
  Frustum f;
  f.planes[0] = {1, 0, 0, -x0};
  f.planes[1] = {-1, 0, 0, x1};
  f.planes[2] = {0, 1, 0, -y0};
  f.planes[3] = {0, -1, 0, y1};
  f.planes[4] = {0, 0, -1, zTop};
  f.count = 5;
  f.valid = true;
  return f;
}

using PatchSet = std::set<std::pair<int, int>>;

PatchSet Visible(const Terrain::PatchGrid& g) {
  PatchSet s;
  for (const auto& p : g.Listed())
    if (p.visible) s.insert({p.x, p.y});
  return s;
}

}  // namespace

TEST(TerrainCull, QuadtreeShape) {
  auto data = MakeTerrain(257);
  Terrain::PatchGrid grid(data.get());
  EXPECT_EQ(grid.PatchesPerSide(), 16);
  EXPECT_EQ(grid.NodeCount(), 341);
  EXPECT_EQ(grid.LevelCount(), 5);
  EXPECT_EQ(grid.LeafIndex(0, 0), 85);
  EXPECT_FLOAT_EQ(grid.NodeRange(0).min, 10.0f);
  EXPECT_FLOAT_EQ(grid.NodeRange(0).max, 10.0f);
}

TEST(TerrainCull, VisibleAndListedPatchesFollowTheFrustum) {
  struct Case {
    const char* what;
    Frustum frustum;
    PatchSet visible;
    size_t listed;
  };
  const std::vector<Case> cases = {
      {"whole map", BoxFrustum(-1, 300, -1, 300), {}, 16},
      {"corner patch lists a 2x2 block", BoxFrustum(1, 20, 1, 20), {{0, 0}}, 4},
      {"edge patch lists a 2x3 block", BoxFrustum(70, 120, 1, 20), {{1, 0}}, 6},
      {"inner patch lists a 3x3 block", BoxFrustum(70, 120, 70, 120), {{1, 1}}, 9},
      {"off the map", BoxFrustum(300, 400, 300, 400), {}, 0},
      {"ground above the top plane", BoxFrustum(-1, 300, -1, 300, 5.0f), {}, 0},
  };
  auto data = MakeTerrain();
  Terrain::PatchGrid grid(data.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grid.BeginCull(0, 0, 0);
    grid.Walk(c.frustum);
    EXPECT_EQ(grid.Listed().size(), c.listed);
    if (c.listed == 16) {
      EXPECT_EQ(Visible(grid).size(), 16u);
    } else {
      EXPECT_EQ(Visible(grid), c.visible);
    }
  }
}

TEST(TerrainCull, PlaneMasksNearFlagsAndListOrder) {
  auto data = MakeTerrain();
  Terrain::PatchGrid grid(data.get());
  // Patches (0,0) and (1,0) in view: (1,0) is first listed as a neighbour and keeps its place.
  grid.BeginCull(10, 10, 40);
  grid.Walk(BoxFrustum(1, 100, 1, 20));
  const auto& l = grid.Listed();
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(std::make_pair(l[1].x, l[1].y), std::make_pair(1, 0));
  EXPECT_TRUE(l[0].visible);
  EXPECT_TRUE(l[1].visible);
  EXPECT_TRUE(l[0].nearEye);   // the eye stands on it
  EXPECT_FALSE(l[1].nearEye);  // 54 units from its square
  // Patch (0,0) crosses the planes x >= 1 and y >= 1 and y <= 20 only.
  EXPECT_EQ(l[0].planeMask, 0b1101u);
  for (size_t i = 2; i < l.size(); ++i) {
    EXPECT_FALSE(l[i].visible);
    EXPECT_EQ(l[i].planeMask, Terrain::kAllPlanes);
  }
  EXPECT_TRUE(grid.IsListed(2, 1));
  EXPECT_FALSE(grid.IsListed(3, 0));
  EXPECT_FALSE(grid.IsListed(-1, 0));
}

TEST(TerrainCull, RendererListTakesVisiblePatchesOnlyWithTheFlag) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  const Frustum f = BoxFrustum(70, 120, 70, 120);
  terrain.Cull(f, 0, 0, 0, 0, 3);
  EXPECT_TRUE(terrain.GetRenderer().GetPatchList().empty());
  EXPECT_TRUE(terrain.IsPatchListed(2, 2));
  terrain.Cull(f, 90, 90, 0, 10, 7);
  ASSERT_EQ(terrain.GetRenderer().GetPatchList().size(), 1u);
  EXPECT_TRUE(terrain.GetRenderer().GetPatchList()[0].nearEye);
  terrain.EndFrame();
  EXPECT_TRUE(terrain.GetRenderer().GetPatchList().empty());
  EXPECT_EQ(terrain.GetRenderer().GetListedTotal(), 1u);
  EXPECT_EQ(terrain.GetRenderer().GetNearTotal(), 1u);
}

TEST(TerrainCull, CameraFrustumSeesThePatchBelowIt) {
  auto data = MakeTerrain(257, 0);
  Terrain::PatchGrid grid(data.get());
  Camera cam;
  cam.fovY = cam.fovX = 0.2f;
  cam.farZ = 200.0f;
  cam.frame.LookAt({96, 96, 150}, {96, 96, 0}, {0, 1, 0});
  Frustum f;
  f.BuildFromCamera(cam);
  grid.BeginCull(96, 96, 0);
  grid.Walk(f);
  // The view spans about x, y in 66..126: patch (1, 1) alone, its ring listed as neighbours.
  EXPECT_EQ(Visible(grid), (PatchSet{{1, 1}}));
  EXPECT_EQ(grid.Listed().size(), 9u);
}

TEST(TerrainChanges, AnEditRefreshesExactlyTheTouchedPatches) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  terrain.PollChanges();
  auto builds = [&] {
    std::vector<std::uint32_t> b;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) b.push_back(terrain.GetRenderer().PatchBuilds(x, y));
    return b;
  };
  const auto before = builds();
  // Inside patch (1, 2) only.
  data->SetHeightCircle({6400 + 3200, 12800 + 3200}, 400, 1200, 3000);
  terrain.PollChanges();
  auto after = builds();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[size_t(i)] - before[size_t(i)], i == 2 * 4 + 1 ? 1u : 0u) << i;
  // Across the corner shared by patches (1,1), (2,1), (1,2), (2,2).
  data->SetHeightCircle({12800, 12800}, 0, 800, 500);
  terrain.PollChanges();
  const auto third = builds();
  for (int i = 0; i < 16; ++i) {
    const bool touched = i == 5 || i == 6 || i == 9 || i == 10;
    EXPECT_EQ(third[size_t(i)] - after[size_t(i)], touched ? 1u : 0u) << i;
  }
  // Nothing changed: nothing rebuilt.
  terrain.PollChanges();
  EXPECT_EQ(builds(), third);
  // The rebuilt patches match a renderer built afresh.
  TerrainRenderer fresh(data.get());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int k = 0; k < TerrainRenderer::kVertsPerPatch; ++k)
        ASSERT_EQ(fresh.GroundColours(x, y)[k], terrain.GetRenderer().GroundColours(x, y)[k]);
}

TEST(TerrainChanges, RaisingWidensTheRangeAndLoweringNeverNarrowsIt) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  const auto& grid = terrain.GetPatchGrid();
  const int leaf = grid.LeafIndex(1, 2);
  data->SetHeightCircle({9600, 16000}, 400, 1200, 3000);
  terrain.PollChanges();
  EXPECT_FLOAT_EQ(grid.NodeRange(leaf).max, 30.0f);
  EXPECT_FLOAT_EQ(grid.NodeRange(0).max, 30.0f);
  EXPECT_FLOAT_EQ(grid.NodeRange(grid.LeafIndex(0, 0)).max, 10.0f);
  data->SetHeightCircle({9600, 16000}, 400, 1200, 100);
  terrain.PollChanges();
  EXPECT_FLOAT_EQ(grid.NodeRange(leaf).max, 30.0f);
  EXPECT_FLOAT_EQ(grid.NodeRange(leaf).min, 1.0f);
}

TEST(TerrainChanges, RoadAndTypeBoxesReachTheOverviewBox) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  terrain.PollChanges();
  EXPECT_TRUE(terrain.GetOverviewBox().IsEmpty());
  data->InvalidateRoads({{100, 200}, {300, 400}});
  data->InvalidateTypes({{1000, 50}, {2000, 60}});
  terrain.PollChanges();
  const KOB::Box& b = terrain.GetOverviewBox();
  EXPECT_EQ(b.min.x, 100);
  EXPECT_EQ(b.min.y, 50);
  EXPECT_EQ(b.max.x, 2000);
  EXPECT_EQ(b.max.y, 400);
  KOB::Box left;
  data->GetDirtyRoads(left);
  EXPECT_TRUE(left.IsEmpty());
}

TEST(TerrainNormals, TexelsOfCellsTable) {
  struct Case {
    int h00, h10, h01, h11;
    bool water;
    std::uint32_t texel;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, 0x008080FF},      // flat
      {0, 400, 0, 400, false, 0x00B980F1},  // rising along x
      {0, 0, 400, 400, false, 0x0080B9F1},  // rising along y
      {400, 0, 400, 0, false, 0x004680F1},  // falling along x
      {0, 400, 0, 400, true, 0x008080FF},   // under water: flat
  };
  for (const Case& c : cases)
    EXPECT_EQ(TerrainNormalTexel(c.h00, c.h10, c.h01, c.h11, c.water), c.texel)
        << c.h00 << " " << c.h10 << " " << c.h01 << " " << c.h11;
}

TEST(TerrainNormals, BoxesPastTheMapAreClippedBeforeTheTexelsAreWritten) {
  auto data = MakeTerrain(65, 0);
  // A ramp along x, steep enough to give every texel the rising normal.
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 65; ++x) data->GetHeights()[y * 65 + x] = KOB::u16(400 * (x + 1));
  Terrain terrain(data.get());
  const int S = data->GetWorldSize();
  struct Case {
    KOB::Box box;
    int rows;
  };
  const Case cases[] = {
      {{{S - 400, S - 400}, {S + 5000, S + 5000}}, 1},  // the last texel and beyond
      {{{-5000, -5000}, {400, 400}}, 1},                // before the first texel
      {{{-1, -1}, {S + 1, S + 1}}, 64},                 // the whole map and a rim
      {{{S + 10, 0}, {S + 20, S}}, 0},                  // wholly off the map
  };
  for (const Case& c : cases) {
    const auto before = terrain.GetNormalUpdates();
    terrain.UpdateNormalTexture(c.box);
    EXPECT_EQ(int(terrain.GetNormalUpdates() - before), c.rows);
  }
  for (std::uint32_t t : terrain.GetNormalTexels()) ASSERT_EQ(t, 0x00B980F1u);
  // The texture image follows later updates: blue, green, red bytes of a texel.
  KOB::RCPtr<Texture> tex = terrain.GetNormalTexture();
  ASSERT_TRUE(tex && tex->image);
  EXPECT_EQ(tex->width, 64);
  const int version = tex->image->version;
  for (int x = 0; x < 65; ++x) data->GetHeights()[x] = 0;  // the first row flattens
  data->GetWater()[0] = 0;
  terrain.UpdateNormalTexture({{0, 0}, {400, 400}});
  EXPECT_GT(tex->image->version, version);
  const auto& bytes = tex->image->image.images[0].data;
  EXPECT_EQ(bytes[0], terrain.GetNormalTexels()[0] & 0xFF);
  EXPECT_EQ(bytes[2], terrain.GetNormalTexels()[0] >> 16 & 0xFF);
  EXPECT_NE(terrain.GetNormalTexels()[0], 0x00B980F1u);
}

TEST(TerrainRendererData, GroundAndWaterColours) {
  EXPECT_EQ(TerrainGroundColour(0x1234, 0, 0, 0, 0), 0x347F7F12u);
  // Falling 200 to the right: gx = 2, l = sqrt(8).
  EXPECT_EQ(TerrainGroundColour(0x0100, 200, 0, 0, 0), 0x00D97F01u);
  // The map's edge vertex is its own neighbour.
  auto data = MakeTerrain(65, 0x0203);
  data->GetHeights()[1] = 0x0303;
  data->GetWater()[0] = 0;
  std::fill(data->GetWater(), data->GetWater() + 65 * 65, KOB::u16(0x0203 + 500));
  TerrainRenderer r(data.get());
  EXPECT_EQ(r.GroundColours(0, 0)[0], TerrainGroundColour(0x0203, 0x0203, 0x0303, 0x0203, 0x0203));
  // A uniform lake 500 deep far from the edit: depth 500 in red and green.
  const std::uint32_t w = r.WaterColours(2, 2)[8 * 17 + 8];
  EXPECT_EQ(w >> 24, (0x0203u + 500) & 0xFF);
  EXPECT_EQ(w & 0xFF, (0x0203u + 500) >> 8);
  EXPECT_EQ((w >> 16 & 0xFF) | (w >> 8 & 0xFF) << 8, 500u);
}

TEST(TerrainRendererData, WaterTrianglesCoverWetVertices) {
  auto data = MakeTerrain(65, 1000);
  TerrainRenderer dry(data.get());
  EXPECT_TRUE(dry.WaterIndices(1, 1).empty());
  // One wet vertex inside patch (1, 1): the six triangles around it.
  data->GetWater()[(16 + 5) * 65 + 16 + 7] = 2000;
  TerrainRenderer one(data.get());
  const auto& idx = one.WaterIndices(1, 1);
  ASSERT_EQ(idx.size(), 18u);
  for (size_t i = 0; i < idx.size(); i += 3) {
    const bool hasWet = idx[i] == 5 * 17 + 7 || idx[i + 1] == 5 * 17 + 7 || idx[i + 2] == 5 * 17 + 7;
    EXPECT_TRUE(hasWet);
  }
  EXPECT_TRUE(one.WaterIndices(0, 0).empty());
}

TEST(TerrainBaked, DistanceClassesAndBlendTerms) {
  struct Case {
    float d, start, end, far;
    BakedClass cls;
  };
  const Case cases[] = {
      {10, 0, 100, 1000, BakedClass::Skip},    // within the patch radius of the eye
      {50, 0, 100, 1000, BakedClass::Blend},
      {100, 200, 300, 1000, BakedClass::Skip},
      {200, 200, 300, 1000, BakedClass::Blend},
      {400, 200, 300, 1000, BakedClass::Baked},
      {1200, 200, 300, 1000, BakedClass::BakedFar},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyBakedPatch(c.d * c.d, c.start, c.end, c.far), c.cls) << c.d;
  const BakedBlend b = ComputeBakedBlend(200, 300);
  EXPECT_FLOAT_EQ(b.scale, 0.01f);
  EXPECT_FLOAT_EQ(b.offset, -2.0f);
  for (const auto& [s, e] : {std::pair{150.0f, 150.0f}, std::pair{0.0f, 0.0f}, std::pair{300.0f, 200.0f}}) {
    const BakedBlend z = ComputeBakedBlend(s, e);
    EXPECT_TRUE(std::isfinite(z.scale) && std::isfinite(z.offset));
    EXPECT_NEAR(s * z.scale + z.offset, 0.0f, 1e-4f);  // weight 0 at the start of the zone
  }
}

TEST(TerrainWater, ReflectionFollowsTheSkyAndCrossFades) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  std::vector<std::string> asked;
  const auto get = [&](const std::string& n) {
    asked.push_back(n);
    KOB::RCPtr<Texture> t(new Texture);
    t->name = n;
    return t;
  };
  TerrainRenderer& r = terrain.GetRenderer();
  terrain.SetSkyWater("sky/day", 0, 0, get);
  terrain.SetSkyWater("sky/dusk", 1000, 2000, get);
  EXPECT_EQ(asked, (std::vector<std::string>{"sky/day.water.dds", "sky/dusk.water.dds"}));
  Texture *current = nullptr, *previous = nullptr;
  struct Step {
    int now;
    float oldWeight, newWeight;
  };
  // A time before the start (an image drawn at another clock) weighs as the start.
  const Step steps[] = {{0, 1.0f, 0.0f},      {1500, 1.0f, 0.0f},  {2000, 1.0f, 0.0f},
                        {2250, 0.75f, 0.25f}, {2500, 0.5f, 0.5f}, {2999, 0.001f, 0.999f}};
  for (const Step& s : steps) {
    EXPECT_NEAR(r.GetWaterTextures(s.now, current, previous), s.newWeight, 1e-3f) << s.now;
    EXPECT_EQ(current->name, "sky/dusk.water.dds");
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->name, "sky/day.water.dds");
    EXPECT_NEAR(r.AdvanceWaterFade(s.now), s.oldWeight, 1e-3f) << s.now;
  }
  // The end of the fade releases the old image.
  EXPECT_EQ(r.AdvanceWaterFade(3000), 0.0f);
  EXPECT_FALSE(r.GetPreviousWaterTexture());
  EXPECT_EQ(r.GetWaterTextures(3000, current, previous), 0.0f);
  EXPECT_EQ(previous, nullptr);
  // Without a fade the old image goes at once.
  terrain.SetSkyWater("sky/night", 0, 4000, get);
  EXPECT_FALSE(r.GetPreviousWaterTexture());
  EXPECT_EQ(r.GetWaterTexture()->name, "sky/night.water.dds");
}

namespace {

class GridObj : public IRenderObj {
 public:
  explicit GridObj(Vec3 p) { Place(p); }
  void Place(Vec3 p) {
    GetFrame().SetPosition(p);
    UpdateWorldBounds();
  }
  void SetMesh(IMesh*) override {}
  void SetAnimation(IRenderAnim*) override {}
  void SetShader(Shader*) override {}
  void SetMaterial(Material*) override {}
  void SetInstShParamsCallback(IInstShParamsCallback*) override {}
  void AddToQueue(IRenderQueue&) override {}
  void SetTime(std::int32_t) override {}
  bool GetStateFlag() const override { return false; }
  Sphere GetBoundingSphere() const override { return {0, 0, 0, 1}; }
  Box GetBoundingBox() const override { return {}; }
  float GetFinalOpacity() const override { return 1; }
  int GetClassId() const override { return 0; }
};

}  // namespace

TEST(TerrainObjects, CellListsKeepTheirIndicesInStep) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  GridObj a({10, 10, 0}), b({20, 20, 0}), c({30, 30, 0}), far({200, 130, 0}), off({-50, 900, 0});
  for (GridObj* o : {&a, &b, &c, &far, &off}) terrain.AddRenderObj(o);
  terrain.AddRenderObj(&a);  // already there: not added twice
  EXPECT_EQ(terrain.GetCellObjects(0, 0), (std::vector<IRenderObj*>{&a, &b, &c}));
  // The word: row in bits 0-7, column in bits 8-15, list position in bits 16-31.
  EXPECT_EQ(b.GetGridIndex(), 0x00010000);
  EXPECT_EQ(c.GetGridIndex(), 0x00020000);
  EXPECT_EQ(far.GetGridIndex(), 0x00000302);
  EXPECT_EQ(off.GetGridIndex(), 0x00000003);  // clamped to the map
  EXPECT_EQ(Terrain::GridIndex(255, 255, 65533), int(0xFFFDFFFFu));
  // Removing the first moves the last into its place.
  terrain.RemoveRenderObj(&a);
  EXPECT_EQ(a.GetGridIndex(), -1);
  EXPECT_EQ(terrain.GetCellObjects(0, 0), (std::vector<IRenderObj*>{&c, &b}));
  EXPECT_EQ(c.GetGridIndex(), 0);
  terrain.RemoveRenderObj(&a);  // not held: nothing
  // Moving to another cell leaves the old one first.
  b.Place({70, 10, 0});
  terrain.AddRenderObj(&b);
  EXPECT_EQ(terrain.GetCellObjects(0, 0), (std::vector<IRenderObj*>{&c}));
  EXPECT_EQ(terrain.GetCellObjects(1, 0), (std::vector<IRenderObj*>{&b}));
  EXPECT_EQ(b.GetGridIndex(), 0x00000100);
}

TEST(TerrainObjects, ListedPatchesHandTheirObjectsOnWithTheirMasks) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  GridObj inView({90, 90, 10}), beside({150, 90, 10}), away({240, 240, 10});
  for (GridObj* o : {&inView, &beside, &away}) terrain.AddRenderObj(o);
  std::vector<std::uint32_t> masks;
  std::vector<IRenderObj*> queued;
  Terrain::ObjectSink sink;
  sink.cullMask = [&](std::uint32_t m) { masks.push_back(m); };
  sink.renderObject = [&](IRenderObj* o, std::uint32_t flags) {
    EXPECT_EQ(flags, 3u);
    queued.push_back(o);
  };
  terrain.SetObjectSink(sink);
  RenderConfig& cfg = RenderConfig::Get();
  const bool saved = cfg.MapRenderObjects;
  cfg.MapRenderObjects = false;
  terrain.Cull(BoxFrustum(70, 120, 70, 120), 0, 0, 0, 0, 3);
  EXPECT_TRUE(queued.empty());
  cfg.MapRenderObjects = true;
  terrain.Cull(BoxFrustum(70, 120, 70, 120), 0, 0, 0, 0, 3);
  cfg.MapRenderObjects = saved;
  // Patch (1, 1) and its neighbour (2, 1) hand on their objects; (3, 3) is not listed.
  EXPECT_EQ(queued, (std::vector<IRenderObj*>{&inView, &beside}));
  ASSERT_EQ(masks.size(), 9u);
  // The 3 x 3 block in row order: the visible patch fifth, crossing the four side planes.
  for (size_t i = 0; i < masks.size(); ++i) EXPECT_EQ(masks[i], i == 4 ? 0b1111u : Terrain::kAllPlanes) << i;
  EXPECT_TRUE(terrain.GetRenderer().GetPatchList().empty());  // flags without 4
}

TEST(TerrainSplat, OneCellOfASecondTypeGivesTheseBlocks) {
  auto data = MakeTerrain();  // 128 x 128 type cells, 32 per patch
  data->GetTypes()[40 * 128 + 40] = 1;
  TerrainRenderer r(data.get(), 2);
  // Block (10, 10) of layer 1 holds texels 40..43: 15 at the cell, 3 beside it, 1 on the
  // diagonal, in 4-bit alpha, low nibble first; the colour half stays zero.
  const std::uint8_t expected[16] = {0x3F, 0x00, 0x13, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto& blocks = r.GetSplatBlocks(1);
  ASSERT_EQ(blocks.size(), 32u * 32u * 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(blocks[(10 * 32 + 10) * 16 + i], expected[i]) << i;
  // The block to the upper left holds the corner neighbour (39, 39) in its last texel.
  EXPECT_EQ(blocks[(9 * 32 + 9) * 16 + 7], 0x10);
  struct Case {
    int layer, x, y, weight;
  };
  const Case cases[] = {{1, 40, 40, 15}, {1, 39, 40, 3}, {1, 41, 41, 1}, {1, 42, 40, 0},
                        {0, 40, 40, 15}, {0, 0, 0, 15},  {0, 127, 127, 15}};
  for (const Case& c : cases) EXPECT_EQ(r.GetSplatWeight(c.layer, c.x, c.y), c.weight) << c.x << "," << c.y;
  // Layer 1 covers the 2 x 2 quads around the cell in patch (1, 1) and nothing elsewhere; layer 0
  // draws whole patches.
  EXPECT_EQ(r.LayerIndices(1, 1, 1).size(), 4u * 6u);
  EXPECT_TRUE(r.LayerIndices(0, 0, 1).empty());
  EXPECT_TRUE(r.LayerIndices(1, 1, 0).empty());
}

// Raised ground and water change the shore the minimap shows: height edits reach the overview box.
TEST(TerrainChanges, HeightEditsReachTheOverviewBox) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  terrain.PollChanges();
  terrain.ClearOverviewBox();
  data->SetHeightCircle({9600, 16000}, 400, 1200, 100);
  terrain.PollChanges();
  const KOB::Box& b = terrain.GetOverviewBox();
  ASSERT_FALSE(b.IsEmpty());
  EXPECT_LE(b.min.x, 9600 - 400);
  EXPECT_GE(b.max.x, 9600 + 400);
  EXPECT_LE(b.min.y, 16000 - 400);
  EXPECT_GE(b.max.y, 16000 + 400);
}

TEST(TerrainSplat, TypeEditsRebuildTheTouchedPatchesAndTypesBeyondTheTableAreSkipped) {
  auto data = MakeTerrain();
  Terrain terrain(data.get(), nullptr, 2);
  terrain.PollChanges();
  TerrainRenderer& r = terrain.GetRenderer();
  EXPECT_TRUE(r.LayerIndices(2, 2, 1).empty());
  data->SetTypeCircle({16000, 16000}, 300, 1);
  terrain.PollChanges();
  EXPECT_FALSE(r.LayerIndices(2, 2, 1).empty());
  EXPECT_GT(r.GetSplatWeight(1, 80, 80), 0);
  EXPECT_FALSE(terrain.GetOverviewBox().IsEmpty());
  // Type 7 has no layer: no weight anywhere, no crash.
  data->GetTypes()[5 * 128 + 5] = 7;
  TerrainRenderer fresh(data.get(), 2);
  EXPECT_EQ(fresh.GetSplatWeight(0, 5, 5), 15);  // its neighbours' grass still covers it
  EXPECT_EQ(fresh.GetSplatWeight(1, 5, 5), 0);
}

TEST(TerrainRoads, ASingleRoadCellGivesBordersAndAHalo) {
  auto data = MakeTerrain();  // 512 pass cells, 128 per patch
  auto setCell = [&](int cx, int cy, int v) {
    KOB::u8& b = data->GetPassGrid()[size_t(cy) * 256 + size_t(cx / 2)];
    b = (cx & 1) ? KOB::u8((b & 0x0F) | v << 4) : KOB::u8((b & 0xF0) | v);
  };
  setCell(200, 200, 4);  // a class-0 road in patch (1, 1)
  const RoadArrays a = ComputeRoadArrays(*data, 1, 1);
  EXPECT_EQ(a.mask, 1u);
  EXPECT_EQ(a.x0, 127);
  EXPECT_EQ(a.width, 130);
  struct Case {
    int array, dx, dy, value;
  };
  const Case cases[] = {{0, 0, 0, 255}, {0, 1, 0, 31}, {0, 0, -1, 31}, {0, 1, 1, 21}, {0, -1, 1, 21},
                        {0, 2, 0, 0},   {2, 0, 0, 0},  {2, 1, 0, 255}, {2, -1, -1, 255}, {2, 2, 0, 0},
                        {1, 1, 0, 0},   {3, 1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(a.At(c.array, 200 + c.dx, 200 + c.dy), c.value) << c.array << " " << c.dx << "," << c.dy;
  // Quantised into the patch's maps; patches without roads have none.
  TerrainRenderer r(data.get(), 1);
  EXPECT_EQ(r.GetRoadMask(1, 1), 1u);
  EXPECT_EQ(r.GetRoadWeight(1, 1, 0, 200 - 128, 200 - 128), 15);
  EXPECT_EQ(r.GetRoadWeight(1, 1, 0, 201 - 128, 200 - 128), 1);
  EXPECT_EQ(r.GetRoadWeight(1, 1, 2, 201 - 128, 201 - 128), 15);
  EXPECT_FALSE(r.HasRoadMaps(0, 0));
  // A road at a patch edge reaches the neighbour's rim: its halo is in the neighbour's map too.
  setCell(255, 100, 5);  // class 1, last column of patch (1, 0)
  TerrainRenderer edge(data.get(), 1);
  EXPECT_EQ(edge.GetRoadMask(1, 0), 2u);
  EXPECT_EQ(edge.GetRoadMask(2, 0), 2u);  // the road lies on its rim
  EXPECT_EQ(ComputeRoadArrays(*data, 2, 0).At(1, 256, 100), 31);
}

// Road passes draw only the quads whose bilinear reads reach a texel with weight: 8 texels a quad
// here, and a read inside quad q reaches texels 8 q - 1 to 8 q + 8. A road cell gives weight to
// itself and its eight neighbours in its road map and to those neighbours in its border map.
TEST(TerrainRoads, RoadPassesListOnlyTheQuadsTheirWeightReaches) {
  struct Case {
    int texel;          // the road cell's texel in patch (1, 1), the same in x and y
    std::vector<int> quads;  // the quads of each axis listed for its road and border maps
  };
  const Case cases[] = {
      {76, {9}},     // weight on 75..77: inside quad 9's reach only
      {70, {8, 9}},   // weight on 69..71: quad 9's reads reach back to 71
      {81, {9, 10}},  // weight on 80..82: quad 9's reads reach on to 80
      {68, {8}},     // weight on 67..69
      {0, {0}},      // the patch's first texels: the map ends at the patch's edge
  };
  for (const Case& c : cases) {
    auto data = MakeTerrain();  // 512 pass cells, 128 per patch
    const int cell = 128 + c.texel;
    KOB::u8& b = data->GetPassGrid()[size_t(cell) * 256 + size_t(cell / 2)];
    b = (cell & 1) ? KOB::u8((b & 0x0F) | 4 << 4) : KOB::u8((b & 0xF0) | 4);
    TerrainRenderer r(data.get(), 1);
    const auto quads = [&](int map) {
      std::set<std::pair<int, int>> out;
      const std::vector<std::uint16_t> indices = r.RoadIndices(1, 1, map);
      for (size_t i = 0; i + 6 <= indices.size(); i += 6) out.emplace(indices[i + 1] % 17, indices[i + 1] / 17);
      return out;
    };
    const auto expected = [](const std::vector<int>& axis) {
      std::set<std::pair<int, int>> out;
      for (int y : axis)
        for (int x : axis) out.emplace(x, y);
      return out;
    };
    EXPECT_TRUE(r.RoadListed(1, 1, 0)) << c.texel;
    EXPECT_EQ(quads(0), expected(c.quads)) << c.texel;
    EXPECT_EQ(quads(2), expected(c.quads)) << c.texel;
    // The other road class has no weight here: listed, with nothing to draw.
    EXPECT_TRUE(r.RoadListed(1, 1, 1)) << c.texel;
    EXPECT_TRUE(r.RoadIndices(1, 1, 1).empty()) << c.texel;
  }
}

TEST(TerrainRoads, RemovingTheLastRoadReleasesTheMaps) {
  auto data = MakeTerrain();
  Terrain terrain(data.get(), nullptr, 1);
  data->SetRoadCircle({9600, 9600}, 200, 0);
  terrain.PollChanges();
  TerrainRenderer& r = terrain.GetRenderer();
  EXPECT_EQ(r.GetRoadMask(1, 1), 1u);
  EXPECT_TRUE(r.HasRoadMaps(1, 1));
  std::fill(data->GetPassGrid(), data->GetPassGrid() + 256 * 512, KOB::u8(0));
  data->InvalidateRoads({{6400, 6400}, {12800, 12800}});
  terrain.PollChanges();
  EXPECT_EQ(r.GetRoadMask(1, 1), 0u);
  EXPECT_FALSE(r.HasRoadMaps(1, 1));
}

// A world's grids are loaded before its renderer is made, which marks them changed: the renderer
// builds the roads from them once, and the first poll must not build them again.
TEST(TerrainRoads, RoadsMarkedBeforeTheRendererAreBuiltOnce) {
  auto data = MakeTerrain();
  data->SetRoadCircle({9600, 9600}, 200, 0);
  data->SetTypeCircle({16000, 16000}, 300, 1);
  Terrain terrain(data.get(), nullptr, 2);
  terrain.PollChanges();
  TerrainRenderer& r = terrain.GetRenderer();
  EXPECT_EQ(r.GetRoadMask(1, 1), 1u);
  EXPECT_GT(r.GetSplatWeight(1, 80, 80), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r.RoadBuilds(x, y), 1u) << x << "," << y;
  // A later change still reaches the patches it touches, and only those.
  data->SetRoadCircle({9600, 9600}, 100, 1);
  terrain.PollChanges();
  EXPECT_EQ(r.RoadBuilds(1, 1), 2u);
  EXPECT_EQ(r.RoadBuilds(3, 3), 1u);
  EXPECT_EQ(r.GetRoadMask(1, 1), 3u);
}

TEST(TerrainCull, SortedPatchesRunFrontToBack) {
  auto data = MakeTerrain();
  Terrain terrain(data.get());
  TerrainRenderer& r = terrain.GetRenderer();
  terrain.Cull(BoxFrustum(-1, 300, -1, 300), 250, 10, 0, 0, 7);
  ASSERT_EQ(r.GetPatchList().size(), 16u);
  r.SortPatches(250, 10);
  const auto& l = r.GetPatchList();
  EXPECT_EQ(std::make_pair(l[0].x, l[0].y), std::make_pair(3, 0));
  EXPECT_EQ(std::make_pair(l[15].x, l[15].y), std::make_pair(0, 3));
  for (size_t i = 1; i < l.size(); ++i) {
    const auto d = [](const TerrainRenderer::PatchItem& p) {
      return (64 * p.x - 250) * (64 * p.x - 250) + (64 * p.y - 10) * (64 * p.y - 10);
    };
    EXPECT_LE(d(l[i - 1]), d(l[i]));
  }
}

TEST(TerrainCull, SizesThePatchesCannotTileAreRefused) {
  struct Case {
    int samples;
    bool drawable;
  };
  const Case cases[] = {{17, true}, {33, true}, {65, true}, {257, true}, {1025, true},
                        {2, false}, {16, false}, {49, false}, {50, false}, {97, false}, {258, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Terrain::IsDrawableSize(c.samples), c.drawable) << c.samples;
    auto data = std::make_unique<TAZ::Terrain>();
    data->Allocate(c.samples);
    if (c.drawable) continue;
    EXPECT_THROW(Terrain t(data.get()), Terrain::ExBadSize) << c.samples;
  }
}

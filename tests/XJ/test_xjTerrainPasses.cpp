// The terrain's passes on the null back end: which pass draws which patch from which list under
// the terrain switches, the pass selector, normal maps, steep layers, the distance limit and the
// baked distance classes; the shared index lists and their device copies; the overview and baked
// images drawn from the change boxes into render targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTerrainRenderer.h"
#include "XJ/xjTexture.h"
#include "support/MemFS.h"

using namespace XJ;
using Platform::Gfx::NullDevice;
using Draw = TerrainRenderer::DrawRecord;
using DrawList = TerrainRenderer::DrawList;

namespace {

KOB::RCPtr<Texture> Named(const std::string& name) {
  KOB::RCPtr<Texture> t(new Texture);
  t->name = name;
  return t;
}

// 4 x 4 patches at height 1000: rock (layer 1) only inside patch (1, 1), a road only inside patch
// (2, 2), a pond only inside patch (0, 3).
std::unique_ptr<TAZ::Terrain> SampleTerrain() {
  auto t = std::make_unique<TAZ::Terrain>();
  t->Allocate(65);
  std::fill(t->GetHeights(), t->GetHeights() + 65 * 65, KOB::u16(1000));
  const int types = t->GetTypeSize();
  const int per = types / 4;
  for (int y = per + 8; y < 2 * per - 8; ++y)
    for (int x = per + 8; x < 2 * per - 8; ++x) t->GetTypes()[y * types + x] = 1;
  t->SetRoadSegment({14000, 16000}, {18000, 16000}, 300, 0);
  for (int y = 52; y <= 60; ++y)
    for (int x = 3; x <= 11; ++x) {
      t->GetHeights()[y * 65 + x] = 300;
      t->GetWater()[y * 65 + x] = 900;
    }
  return t;
}

std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TerrainPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new KOBTest::MemFS;
    for (const char* name : {"shaders/terrain.fx", "shaders/common.fxh", "shaders/shadow.fxh"}) fs->Put(name, DataFile(name));
    fs->Put("Data/terrain.xml", DataFile("Data/terrain.xml"));
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
    RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    device = std::make_unique<RenderDevice>();
    ASSERT_TRUE(device->Init(64, 48, 0, 0));
    ShaderContext c;
    c.device = null;
    c.globals = &globals;
    SetShaderContext(c);
    shaders = std::make_unique<ShaderCache>();
    effect = shaders->GetShader("terrain.fx");
    ASSERT_TRUE(effect);
    RenderConfig& cfg = RenderConfig::Get();
    cfg = RenderConfig();
    cfg.TerrainTexture = cfg.TerrainRoadBase = cfg.TerrainRoadBorder = true;
    cfg.BakedBlendStart = 100;
    cfg.BakedBlendEnd = 150;
    cfg.DistanceModifier = 1.0f;
    data = SampleTerrain();
    terrain = std::make_unique<Terrain>(data.get(), nullptr, 2);
    TerrainRenderer& r = terrain->GetRenderer();
    r.SetLayerTexture(0, Named("grass"), 4);
    r.SetLayerTexture(1, Named("rock"), 4);
    r.SetRoadTextures(0, Named("road"), 4, Named("border"), 2);
    r.SetRoadTextures(1, Named("paved"), 4, Named("paved border"), 2);
    r.SetWaterTexture(Named("water"));
  }
  void TearDown() override {
    terrain.reset();
    effect = nullptr;
    shaders.reset();
    SetShaderContext(ShaderContext());
    RenderConfig::Get() = RenderConfig();
    TAZ::TerrainTextures::Clear();
    device.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    ReleaseDeviceTextures();
    KOB::FS::ClearRoot();
  }
  TerrainRenderer& R() { return terrain->GetRenderer(); }
  // Lists every patch (near when within nearDistance of the eye), draws, and returns the draws.
  std::vector<Draw> Frame(float eyeX, float eyeY, bool fullDetail = false, bool image = false,
                          float nearDistance = 0) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        R().AddPatch(x, y, std::hypot(64.0f * x + 32 - eyeX, 64.0f * y + 32 - eyeY) < nearDistance);
    R().SetEye(eyeX, eyeY);
    R().Render(null, effect.Get(), fullDetail, image);
    std::vector<Draw> out = R().GetDraws();
    R().EndFrame();
    return out;
  }
  static std::map<int, int> PassCounts(const std::vector<Draw>& draws) {
    std::map<int, int> m;
    for (const Draw& d : draws) ++m[d.pass];
    return m;
  }

  KOB::RCPtr<KOBTest::MemFS> fs;
  std::unique_ptr<RenderDevice> device;
  NullDevice* null = nullptr;
  ShaderGlobals globals;
  std::unique_ptr<ShaderCache> shaders;
  KOB::RCPtr<Shader> effect;
  std::unique_ptr<TAZ::Terrain> data;
  std::unique_ptr<Terrain> terrain;
};

TEST(TerrainPassSelection, LayerPassesAndTheSelector) {
  struct Case {
    int layer;
    bool normalMapped, vertical, lowGpu;
    int pass;
  } cases[] = {
      {0, false, false, false, 0}, {0, true, false, false, 9},  {0, false, true, false, 0},
      {1, false, false, false, 1}, {1, true, false, false, 10}, {1, false, true, false, 12},
      {1, false, true, true, 1},   {3, true, true, false, 10},  {2, true, true, true, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectLayerPass(c.layer, c.normalMapped, c.vertical, c.lowGpu), c.pass)
        << c.layer << c.normalMapped << c.vertical << c.lowGpu;
  // Two layers: a cycle of 7; items 0 and 1 the layers, 2 the road base, 3 the border.
  const char* expected[] = {"1111", "1000", "0100", "0010", "0001", "0000", "0000", "1111", "1000"};
  for (int counter = 0; counter < 9; ++counter) {
    std::string got;
    for (int item = 0; item < 4; ++item) got += TerrainPassAllowed(counter, 2, item) ? '1' : '0';
    EXPECT_EQ(got, expected[counter]) << counter;
  }
  EXPECT_TRUE(TerrainPassAllowed(0x7FFFFFFF - 0x7FFFFFFF % 7, 2, 3));
}

TEST_F(TerrainPassTest, SwitchesChooseThePassesAndPatches) {
  struct Case {
    const char* name;
    std::function<void(RenderConfig&, TerrainRenderer&)> setup;
    std::map<int, int> passes;
  } cases[] = {
      {"all", [](RenderConfig&, TerrainRenderer&) {}, {{0, 16}, {1, 1}, {2, 2}}},
      {"no texture", [](RenderConfig& c, TerrainRenderer&) { c.TerrainTexture = false; }, {{2, 2}}},
      {"no road base", [](RenderConfig& c, TerrainRenderer&) { c.TerrainRoadBase = false; }, {{0, 16}, {1, 1}, {2, 1}}},
      {"no roads",
       [](RenderConfig& c, TerrainRenderer&) { c.TerrainRoadBase = c.TerrainRoadBorder = false; },
       {{0, 16}, {1, 1}}},
      {"selector 1", [](RenderConfig& c, TerrainRenderer&) { c.terrainPass = 1; }, {{0, 16}}},
      {"selector 2", [](RenderConfig& c, TerrainRenderer&) { c.terrainPass = 2; }, {{1, 1}}},
      {"selector 3", [](RenderConfig& c, TerrainRenderer&) { c.terrainPass = 3; }, {{2, 1}}},
      {"selector 4", [](RenderConfig& c, TerrainRenderer&) { c.terrainPass = 4; }, {{2, 1}}},
      {"selector 5", [](RenderConfig& c, TerrainRenderer&) { c.terrainPass = 5; }, {}},
      {"selector 7", [](RenderConfig& c, TerrainRenderer&) { c.terrainPass = 7; }, {{0, 16}, {1, 1}, {2, 2}}},
      {"normal maps",
       [](RenderConfig&, TerrainRenderer& r) {
         r.SetLayerNormalMaps(0, Named("d"), Named("n"), 4);
         r.SetLayerNormalMaps(1, Named("d"), Named("n"), 4);
       },
       {{9, 16}, {10, 1}, {2, 2}}},
      {"steep rock",
       [](RenderConfig&, TerrainRenderer&) { TAZ::TerrainTextures::Load("Data/terrain.xml"); },
       {{0, 16}, {12, 1}, {2, 2}}},
      {"steep rock, low GPU",
       [](RenderConfig&, TerrainRenderer&) {
         TAZ::TerrainTextures::Load("Data/terrain.xml");
         GetShaderContext().renderPath = "GPU_DX7";
       },
       {{0, 16}, {1, 1}, {2, 2}}},
      {"cloud shadows",
       [](RenderConfig& c, TerrainRenderer& r) {
         c.TerrainCloudsShadow = true;
         r.GetCloudEntry().plain = Named("clouds");
       },
       {{0, 16}, {1, 1}, {2, 2}, {4, 16}}},
      {"cloud shadows without an image",
       [](RenderConfig& c, TerrainRenderer&) { c.TerrainCloudsShadow = true; },
       {{0, 16}, {1, 1}, {2, 2}}},
      {"cloud shadows, low GPU",
       [](RenderConfig& c, TerrainRenderer& r) {
         c.TerrainCloudsShadow = true;
         r.GetCloudEntry().plain = Named("clouds");
         GetShaderContext().renderPath = "GPU_DX7";
       },
       {{0, 16}, {1, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.setup(RenderConfig::Get(), R());
    EXPECT_EQ(PassCounts(Frame(32, 32)), c.passes) << c.name;
  }
}

TEST_F(TerrainPassTest, LayersDrawTheirOwnRangesAndRoadsTheirPatch) {
  for (const Draw& d : Frame(32, 32)) {
    if (d.pass == 0) {
      EXPECT_EQ(d.list, DrawList::Patch);
    }
    if (d.pass == 1) {
      EXPECT_EQ(d.list, DrawList::Layer);
      EXPECT_EQ(std::make_pair(d.x, d.y), std::make_pair(1, 1));
      EXPECT_EQ(d.primCount, R().LayerRange(1, 1, 1).count / 3);
    }
    if (d.pass == 2) {
      EXPECT_EQ(std::make_pair(d.x, d.y), std::make_pair(2, 2));
    }
  }
  // Images draw their clouds with pass 14.
  RenderConfig::Get().TerrainCloudsShadow = true;
  R().GetCloudEntry().plain = Named("clouds");
  EXPECT_EQ(PassCounts(Frame(32, 32, true, true))[14], 16);
}

TEST_F(TerrainPassTest, DisabledDiffuseMapsBindTheWhiteImage) {
  R().SetWhiteTexture(Named("white"));
  // The last entry bound is road kind 1's border (loaded, though no patch has that road).
  Frame(32, 32);
  EXPECT_EQ(effect->GetTextureSource("DiffuseMap").texture->name, "paved border");
  RenderConfig::Get().DisableDiffuseMaps = true;
  Frame(32, 32);
  EXPECT_EQ(effect->GetTextureSource("DiffuseMap").texture->name, "white");
}

TEST_F(TerrainPassTest, DistanceLimitAndBakedClasses) {
  RenderConfig& cfg = RenderConfig::Get();
  cfg.UseBakedTerrain = true;
  cfg.BakedBlendStart = 50;
  cfg.BakedBlendEnd = 60;
  R().SetFogEnd(100);
  // Eye over patch (0, 0): centres at 0, 64 (2), 90.5, 128 (2), 143 (2), 181, 192 (2), 202 (2),
  // 231 (2), 271. Detail within 105.25; baked from 4.75, fully baked past 105.25, far past 190.5.
  struct Case {
    bool lod, fullDetail, baked;
    std::map<int, int> passes;
    int lodDraws;
  } cases[] = {
      {false, false, true, {{0, 4}, {1, 1}, {8, 8}, {15, 7}}, 0},
      {true, false, true, {{0, 4}, {1, 1}, {8, 8}, {15, 7}}, 12},
      {true, true, true, {{0, 16}, {1, 1}, {2, 2}}, 0},
      {true, false, false, {{0, 16}, {1, 1}, {2, 2}}, 0},
  };
  for (const Case& c : cases) {
    cfg.TerrainLod = c.lod;
    cfg.UseBakedTerrain = c.baked;
    const auto before = R().GetBakedTotal();
    const std::vector<Draw> draws = Frame(32, 32, c.fullDetail);
    EXPECT_EQ(PassCounts(draws), c.passes) << c.lod << c.fullDetail << c.baked;
    int lod = 0;
    for (const Draw& d : draws) lod += d.list == DrawList::Lod;
    EXPECT_EQ(lod, c.lodDraws);
    const auto& p = c.passes;
    EXPECT_EQ(R().GetBakedTotal() - before, std::uint64_t((p.count(8) ? p.at(8) : 0) + (p.count(15) ? p.at(15) : 0)));
  }
  // The blend zone: the three patches around the eye's own, drawn from the whole patch.
  cfg.TerrainLod = true;
  cfg.UseBakedTerrain = true;
  std::vector<std::pair<int, int>> blend;
  for (const Draw& d : Frame(32, 32))
    if (d.pass == 8 && d.list == DrawList::Patch) blend.emplace_back(d.x, d.y);
  EXPECT_EQ(blend, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {1, 1}}));
  // A blend start of 0 still leaves out the eye's own patch.
  cfg.BakedBlendStart = 0;
  for (const Draw& d : Frame(32, 32))
    if (d.pass == 8 || d.pass == 15) {
      EXPECT_NE(std::make_pair(d.x, d.y), std::make_pair(0, 0));
    }
}

TEST_F(TerrainPassTest, ShadowCastersAreTheNearPatches) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) R().AddPatch(x, y, x < 2 && y < 1);
  R().RenderShadowCasters(null, effect.Get(), Platform::Gfx::CULL_CW);
  ASSERT_EQ(R().GetDraws().size(), 2u);
  for (const Draw& d : R().GetDraws()) EXPECT_EQ(d.pass, TerrainRenderer::kPassShadowCaster);
  EXPECT_EQ(null->GetState(Platform::Gfx::ST_CULL), Platform::Gfx::CULL_CW);
  R().EndFrame();
  RenderConfig::Get().TerrainTexture = false;
  R().AddPatch(0, 0, true);
  R().RenderShadowCasters(null, effect.Get(), Platform::Gfx::CULL_CW);
  EXPECT_TRUE(R().GetDraws().empty());
  R().EndFrame();
}

TEST_F(TerrainPassTest, WaterDrawsOnlyWetPatchesFromTheSharedList) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) R().AddPatch(x, y, false);
  R().RenderWater(null, effect.Get(), 0);
  ASSERT_EQ(R().GetDraws().size(), 1u);
  const Draw d = R().GetDraws()[0];
  EXPECT_EQ(d.pass, TerrainRenderer::kPassWater);
  EXPECT_EQ(std::make_pair(d.x, d.y), std::make_pair(0, 3));
  EXPECT_EQ(d.list, DrawList::Water);
  R().EndFrame();
  // A dry map has no water list and draws nothing.
  auto dry = std::make_unique<TAZ::Terrain>();
  dry->Allocate(65);
  Terrain dryTerrain(dry.get(), nullptr, 2);
  EXPECT_EQ(dryTerrain.GetRenderer().GetWaterList().GetTotal(), 0u);
  dryTerrain.GetRenderer().AddPatch(0, 3, false);
  dryTerrain.GetRenderer().RenderWater(null, effect.Get(), 0);
  EXPECT_TRUE(dryTerrain.GetRenderer().GetDraws().empty());
}

TEST_F(TerrainPassTest, WaterBumpImagesByCardClass) {
  struct Case {
    const char* gpu;
    std::int32_t now;
    const char* bound;     // parameter holding a bump image
    const char* expected;  // its name; null: nothing bound
    size_t loads;
  } cases[] = {
      {"GPU_DX9", 0, "WaterBump", "textures/water/waterbump.dds", 1},
      {"GPU_DX7", 0, "WaterBump", nullptr, 1},
      {"GPU_DX81", 64 * 5 + 10, "WaterBump_ps11", "Textures/water/ps11waterbump/frame05.dds", 64},
      {"GPU_DX81", 64 * 70, "WaterBump_ps11", "Textures/water/ps11waterbump/frame06.dds", 64},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    GetShaderContext().renderPath = c.gpu;
    std::vector<std::string> loads;
    R().UpdateTextures([&](const std::string& name) {
      loads.push_back(name);
      return Named(name);
    });
    loads.clear();
    for (int i = 0; i < 2; ++i) {
      R().AddPatch(0, 3, false);
      R().RenderWater(null, effect.Get(), c.now);
      R().EndFrame();
    }
    EXPECT_EQ(loads.size(), c.loads) << c.gpu;  // loaded once
    const Texture* t = effect->GetTextureSource(c.bound).texture;
    if (c.expected) {
      ASSERT_TRUE(t) << c.gpu;
      EXPECT_EQ(t->name, c.expected);
    } else {
      EXPECT_FALSE(t) << c.gpu;
    }
  }
}

TEST(TerrainIndexList, AllocateReleaseReuseAndExhaustion) {
  // op 'a': allocate n, expecting success and first (-1: any); 'r': release at n.
  struct Step {
    char op;
    std::uint32_t n;
    bool ok;
    std::int64_t first;
    std::uint32_t total;
  };
  struct Case {
    const char* name;
    std::uint32_t limit;
    std::vector<Step> steps;
  } cases[] = {
      {"first grows by a step", 0x7FFFFFFF, {{'a', 100, true, 0, 10240}, {'a', 10140, true, 100, 10240}}},
      {"large request grows by itself",
       0x7FFFFFFF,
       {{'a', 100, true, 0, 10240}, {'a', 20000, true, -1, 30240}, {'a', 10, true, -1, 30240}}},
      {"freed space is reused first-fit",
       0x7FFFFFFF,
       {{'a', 100, true, 0, 10240}, {'a', 200, true, 100, 10240}, {'r', 0, true, 0, 10240},
        {'a', 60, true, 0, 10240}, {'a', 40, true, 60, 10240}, {'a', 1, true, 300, 10240}}},
      {"zero indices are no allocation", 0x7FFFFFFF, {{'a', 0, false, 0, 0}}},
      {"the last step stops at the limit",
       12000,
       {{'a', 10000, true, 0, 10240}, {'a', 1000, true, 10000, 12000}, {'a', 1001, false, 0, 12000},
        {'a', 1000, true, 11000, 12000}, {'a', 1, false, 0, 12000}, {'r', 0, true, 0, 12000},
        {'a', 1000, true, 0, 12000}}},
      {"a request beyond the limit fails", 5000, {{'a', 6000, false, 0, 0}, {'a', 4000, true, 0, 5000}}},
  };
  for (const Case& c : cases) {
    SharedIndexList list(c.limit);
    std::vector<std::uint32_t> live;
    for (const Step& s : c.steps) {
      if (s.op == 'r') {
        list.Release(s.n);
        live.erase(std::find(live.begin(), live.end(), s.n));
        continue;
      }
      std::uint32_t first = 0xDEAD;
      const bool ok = list.Allocate(s.n, first);
      if (ok) live.push_back(first);
      EXPECT_EQ(ok, s.ok) << c.name << " " << s.n;
      if (s.ok && s.first >= 0) {
        EXPECT_EQ(first, std::uint32_t(s.first)) << c.name << " " << s.n;
      }
      EXPECT_EQ(list.GetTotal(), s.total) << c.name << " " << s.n;
      EXPECT_EQ(list.GetCopy().size(), list.GetTotal()) << c.name;
    }
    for (std::uint32_t first : live) list.Release(first);
    EXPECT_EQ(list.GetUsedCount(), 0) << c.name;
  }
}

TEST_F(TerrainPassTest, EditsReuseTheSharedListsAndTheDeviceCopyFollows) {
  TerrainRenderer& r = R();
  const std::uint32_t waterTotal = r.GetWaterList().GetTotal(), layerTotal = r.GetLayerList().GetTotal();
  EXPECT_EQ(r.GetWaterList().GetUsedCount(), 1);
  EXPECT_EQ(r.GetLayerList().GetUsedCount(), 1);
  // Flooding and drying a patch, painting and clearing rock, many times over: the lists reuse
  // their space.
  for (int i = 0; i < 20; ++i) {
    data->SetWaterCircle({6400 * 2 + 3200, 6400 * 2 + 3200}, 0, 1500, i % 2 ? 0 : 2000);
    data->SetTypeCircle({6400 * 3 + 3200, 3200}, 1500, i % 2 ? 0 : 1);
    terrain->PollChanges();
  }
  EXPECT_EQ(r.GetWaterList().GetTotal(), waterTotal);
  EXPECT_EQ(r.GetLayerList().GetTotal(), layerTotal);
  EXPECT_EQ(r.GetWaterList().GetUsedCount(), 1);
  EXPECT_EQ(r.GetLayerList().GetUsedCount(), 1);
  // The device's copy of the layer list equals the system copy after each edit.
  const auto layerBuffer = [&]() -> const std::vector<std::uint8_t>* {
    null->ClearLog();
    Frame(32, 32, true);
    for (const auto& d : null->GetStreamDraws())
      if (d.startIndex != 0 || d.primCount != 512) return null->BufferBytes(d.indexBuffer);
    return nullptr;
  };
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::uint8_t>* bytes = layerBuffer();
    ASSERT_TRUE(bytes);
    const auto& copy = r.GetLayerList().GetCopy();
    ASSERT_EQ(bytes->size(), copy.size() * 2);
    EXPECT_EQ(std::memcmp(bytes->data(), copy.data(), bytes->size()), 0) << i;
    data->SetTypeCircle({3200 + 6400 * i, 6400 * 3 + 3200}, 1000, 1);
    terrain->PollChanges();
  }
}

TEST_F(TerrainPassTest, BuffersThatCannotBeMadeDrawNothingUntilTheyCan) {
  null->FailBufferCreation(true);
  EXPECT_TRUE(Frame(32, 32).empty());
  null->FailBufferCreation(false);
  EXPECT_EQ(PassCounts(Frame(32, 32))[0], 16);
}

TEST(TerrainLodList, CoversThePatchOnceWithTheStripsWinding) {
  const std::vector<std::uint16_t> lod = BuildLodIndices();
  ASSERT_EQ(lod.size(), 570u);
  double area = 0;
  for (size_t i = 0; i < lod.size(); i += 3) {
    for (size_t k = 0; k < 3; ++k) ASSERT_LT(lod[i + k], 289);
    const auto c = [&](size_t k) { return std::make_pair(lod[i + k] % 17, lod[i + k] / 17); };
    const auto [x0, y0] = c(0);
    const auto [x1, y1] = c(1);
    const auto [x2, y2] = c(2);
    const double cross = double(x1 - x0) * (y2 - y0) - double(y1 - y0) * (x2 - x0);
    // The patch list's (bl, tl, br): (0,1) (0,0) (1,1) has a positive cross product.
    EXPECT_GT(cross, 0) << "triangle " << i / 3;
    area += std::abs(cross) / 2;
  }
  EXPECT_EQ(area, 256.0);
}

TEST(TerrainSmartBlur, RampsAlongRoadEdges) {
  // A road along row 1 from column 0 to 5 of an 8 x 4 region, with a corner cell at (0, 2).
  const int w = 8, h = 4;
  std::vector<std::uint8_t> m(size_t(w * h), 0);
  for (int x = 0; x <= 5; ++x) m[size_t(1 * w + x)] = 1;
  m[size_t(2 * w + 0)] = 1;
  std::vector<std::uint16_t> v(m.size(), 0);
  SmartBlurRoads(m, v, w, h);
  // Row 2 runs beside the road from column 1 (after the corner cell) to 5: 191 falling to 0 from
  // the left; from the right the run starts at nothing (column 6 of row 2 follows no road).
  const std::vector<std::uint16_t> row2 = {0, 191, 143, 95, 47, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint16_t>(v.begin() + 2 * w, v.begin() + 3 * w), row2);
  // Row 1 itself: the cell after the road's end lies beside no road in rows 0 or 2.
  EXPECT_EQ(v[size_t(1 * w + 6)], 0);
  // Columns: column 1 below the road runs one cell (too short); nothing from columns.
  EXPECT_EQ(v[size_t(0 * w + 3)], 0);
  // A road cell keeps its value.
  EXPECT_EQ(v[size_t(1 * w + 2)], 0);
}

TEST_F(TerrainPassTest, OverviewAndBakedImagesFollowTheChangeBoxes) {
  Terrain::ImageContext images;
  images.device = device.get();
  images.globals = &globals;
  images.effect = effect.Get();
  RenderConfig& cfg = RenderConfig::Get();
  TerrainRenderer& r = R();
  const auto drawn = [&] {
    const auto before = r.GetListedTotal();
    terrain->PollChanges(images);
    return int(r.GetListedTotal() - before);
  };
  // The first poll draws the whole map into a new 256 x 256 overview; then nothing.
  EXPECT_EQ(drawn(), 16);
  ASSERT_GT(terrain->GetOverviewTarget(), 0);
  int w = 0, h = 0;
  device->GetRenderTargetSize(terrain->GetOverviewTarget(), w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(256, 256));
  EXPECT_TRUE(device->IsRenderTargetFilled(terrain->GetOverviewTarget()));
  EXPECT_EQ(drawn(), 0);
  EXPECT_EQ(terrain->GetBakedTarget(), -1);
  // Heights (and with them the water's shore) redraw the overview's patch under them.
  data->SetHeightCircle({3200, 3200}, 0, 1000, 1500);
  EXPECT_EQ(drawn(), 1);
  // A road inside patch (3, 0) redraws that patch only.
  data->SetRoadCircle({6400 * 3 + 3200, 3200}, 300, 1);
  EXPECT_EQ(drawn(), 1);
  // Turning the baked image on makes a 512 image drawn whole, twice (it is not marked filled
  // when made), then only for changes, in both images.
  cfg.UseBakedTerrain = true;
  EXPECT_EQ(drawn(), 16);
  ASSERT_GT(terrain->GetBakedTarget(), 0);
  device->GetRenderTargetSize(terrain->GetBakedTarget(), w, h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(drawn(), 16);
  EXPECT_EQ(drawn(), 0);
  data->SetTypeCircle({3200, 6400 + 3200}, 1000, 1);
  EXPECT_EQ(drawn(), 2);
  // A new size takes effect when the image is next redrawn.
  cfg.BakedSize = 256;
  EXPECT_EQ(drawn(), 0);
  data->SetTypeCircle({3200, 6400 + 3200}, 1000, 0);
  drawn();
  device->GetRenderTargetSize(terrain->GetBakedTarget(), w, h);
  EXPECT_EQ(w, 256);
  // A device reset empties both: they are drawn whole again.
  drawn();
  ASSERT_TRUE(device->Reset());
  EXPECT_EQ(drawn(), 32);
  // The camera matrices of the frame survive the images.
  Matrix view = Matrix::Identity();
  view.m[3][0] = 7;
  globals.SetMatrix(ShaderGlobals::View, view);
  data->SetTypeCircle({3200, 3200}, 1000, 1);
  EXPECT_EQ(drawn(), 2);
  EXPECT_EQ(globals.GetMatrix(ShaderGlobals::View).m[3][0], 7);
  EXPECT_TRUE(terrain->SaveBakedTerrain("baked.png"));
  EXPECT_FALSE(fs->Text("baked.png").empty());
}

TEST_F(TerrainPassTest, EffectVariantFollowsTheShadowStateAndWaterSetting) {
  struct Case {
    bool shadow, onWater;
    const char* name;
  } const cases[] = {
      {false, false, "terrain.fx"},
      {false, true, "terrain.fx"},
      {true, false, "terrain.fx|SHADOW"},
      {true, true, "terrain.fx|SHADOW_ON_WATER|SHADOW"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerrainRenderer::ShaderName(c.shadow, c.onWater), c.name) << c.name;
}

TEST_F(TerrainPassTest, EffectIsFetchedAgainOnlyWhenItsVariantOrTheCacheChanges) {
  RenderConfig& cfg = RenderConfig::Get();
  // Each step: the shadow map's state and the setting, then the name and fetch count expected.
  struct Step {
    bool shadow, onWater;
    const char* name;
    int loads;
  } const steps[] = {
      {true, false, "terrain.fx|SHADOW", 1},
      {true, false, "terrain.fx|SHADOW", 1},
      {true, true, "terrain.fx|SHADOW_ON_WATER|SHADOW", 2},
      {true, true, "terrain.fx|SHADOW_ON_WATER|SHADOW", 2},
      {true, false, "terrain.fx|SHADOW", 3},
      // Shadows switched off with the setting unchanged: the plain effect, not the one reading a
      // shadow map no longer drawn.
      {false, false, "terrain.fx", 4},
      {false, true, "terrain.fx", 5},
      {true, true, "terrain.fx|SHADOW_ON_WATER|SHADOW", 6},
  };
  for (const Step& s : steps) {
    cfg.ShadowOnWater = s.onWater;
    Shader* shader = R().LoadShader(*shaders, s.shadow);
    ASSERT_TRUE(shader) << s.name;
    EXPECT_EQ(shader->name, std::string("shaders/") + s.name);
    EXPECT_EQ(R().GetShaderName(), s.name);
    EXPECT_EQ(R().GetShaderLoads(), s.loads) << s.name;
  }
  // Reloading the cache's shaders fetches the effect again under the same name.
  shaders->ReloadAll();
  R().LoadShader(*shaders, true);
  EXPECT_EQ(R().GetShaderLoads(), 7);
  EXPECT_EQ(R().GetShaderName(), "terrain.fx|SHADOW_ON_WATER|SHADOW");
  R().LoadShader(*shaders, true);
  EXPECT_EQ(R().GetShaderLoads(), 7);
}

}  // namespace

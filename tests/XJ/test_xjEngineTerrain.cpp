// The engine's terrain and sky on the null device: the frame culls and lists the terrain,
// polls its edits, draws the sky by name and falls back to the plain background without one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geTerrain.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjFrameHooks.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjSky.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTerrainRenderer.h"

using namespace XJ;
using Platform::Gfx::NullDevice;

namespace {

class EngineTerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOB::RCPtr<KOB::IFileSystem> root;
    const std::string folder = std::string(ZUN_TEST_DATA) + "/../../data";
    KOB::CreateNativeFS(root, folder.c_str());
    KOB::FS::SetRoot(root);
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    VideoSettings video;
    video.width = 64;
    video.height = 32;
    const std::string text = "[RenderConfig]\nTerrainTexture=1\n";
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Init(video, ini.Get()));
    camera.aspect = 2.0f;
    camera.farZ = 1000.0f;
    camera.frame.LookAt({128, -60, 150}, {128, 128, 0}, {0, 0, 1});
    engine->SetCamera(&camera);
    data = std::make_unique<TAZ::Terrain>();
    data->Allocate(65);
  }
  void TearDown() override {
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    KOB::FS::ClearRoot();
  }
  void GameFrame() {
    engine->PrepareFrame(1000);
    engine->RenderScene();
    engine->FinishFrame();
    engine->EndFrame();
  }

  Camera camera;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<TAZ::Terrain> data;
  NullDevice* null = nullptr;
};

TEST_F(EngineTerrainTest, FramesListPatchesAndFollowEdits) {
  engine->SetTerrain(data.get());
  engine->SetSkybox("terrain/sky/mountain/morning", 0);
  ASSERT_TRUE(engine->GetTerrain());
  // The first frame also draws the overview image.
  GameFrame();
  TerrainRenderer& r = engine->GetTerrain()->GetRenderer();
  const auto listedBefore = r.GetListedTotal();
  null->ClearLog();
  GameFrame();
  size_t patchDraws = 0;
  for (const auto& d : null->GetStreamDraws()) patchDraws += d.primCount == 512 && d.vertexCount == 289;
  EXPECT_GT(r.GetListedTotal(), listedBefore);
  EXPECT_EQ(patchDraws, r.GetListedTotal() - listedBefore);
  EXPECT_TRUE(r.GetPatchList().empty());  // the frame's list is emptied at its end
  EXPECT_TRUE(r.GetWaterTexture());
  EXPECT_EQ(r.GetWaterTexture()->name.find("morning.water"), std::string("terrain/sky/mountain/").size());
  const auto before = r.PatchBuilds(2, 2);
  data->SetHeightCircle({16000, 16000}, 0, 1000, 2000);
  GameFrame();
  EXPECT_EQ(r.PatchBuilds(2, 2), before + 1);
  EXPECT_EQ(r.PatchBuilds(0, 0), 1u);
  engine->SetTerrain(nullptr);
  EXPECT_FALSE(engine->GetTerrain());
  // A grid the patches cannot tile is refused with a log line; frames go on without terrain.
  TAZ::Terrain odd;
  odd.Allocate(50);
  engine->SetTerrain(&odd);
  EXPECT_FALSE(engine->GetTerrain());
  GameFrame();
}

// The queued hooks run once the terrain's cull has listed its visible patches (and queued their
// objects), before anything is drawn.
TEST_F(EngineTerrainTest, SceneQueuedHooksSeeTheCulledPatches) {
  engine->SetTerrain(data.get());
  ASSERT_TRUE(engine->GetTerrain());
  struct Hook : IFrameHooks {
    explicit Hook(Engine& e, NullDevice*& d) : engine(e), device(d) {}
    void OnSceneBegin() override { atBegin = engine.GetTerrain()->GetRenderer().GetPatchList().size(); }
    void OnSceneQueued() override {
      atQueued = engine.GetTerrain()->GetRenderer().GetPatchList().size();
      drawsAtQueued = device->GetStreamDraws().size();
    }
    Engine& engine;
    NullDevice*& device;
    std::size_t atBegin = 99, atQueued = 0, drawsAtQueued = 99;
  } hook(*engine, null);
  GameFrame();
  null->ClearLog();
  GameFrame();
  EXPECT_EQ(hook.atBegin, 0u);
  EXPECT_GT(hook.atQueued, 0u);
  EXPECT_EQ(hook.drawsAtQueued, 0u);  // no patch drawn yet
}

TEST_F(EngineTerrainTest, TheSkyDrawsItsSidesOrThePlainBackground) {
  null->ClearLog();
  GameFrame();
  EXPECT_EQ(null->GetDraws().size(), 1u);  // the background quad
  engine->SetSkybox("terrain/sky/mountain/morning", 0);
  ASSERT_TRUE(engine->GetSky());
  EXPECT_EQ(engine->GetSky()->GetName(), "terrain/sky/mountain/morning");
  EXPECT_TRUE(engine->GetSky()->Current().top);
  null->ClearLog();
  GameFrame();
  // Two caps and four sides instead of the background quad.
  EXPECT_EQ(null->GetDraws().size(), 0u);
  std::vector<unsigned> prims;
  for (const auto& d : null->GetStreamDraws()) prims.push_back(d.primCount);
  EXPECT_EQ(prims, (std::vector<unsigned>{2, 2, 20, 20, 20, 20}));
}

// The frame draws the terrain with the variant of its shadow state: the water setting counts
// only while the shadow map is on, and each change fetches the effect once.
TEST_F(EngineTerrainTest, FramesDrawTheTerrainVariantOfTheShadowSettings) {
  engine->SetTerrain(data.get());
  ASSERT_TRUE(engine->GetTerrain());
  ASSERT_TRUE(engine->GetShadowmap());
  RenderConfig& cfg = RenderConfig::Get();
  const RenderConfig saved = cfg;
  struct Step {
    bool shadows, onWater;
    const char* name;
    int loads;
  } const steps[] = {
      {false, false, "terrain.fx", 1},
      {false, true, "terrain.fx", 2},
      {true, true, "terrain.fx|SHADOW_ON_WATER|SHADOW", 3},
      {true, true, "terrain.fx|SHADOW_ON_WATER|SHADOW", 3},
      {true, false, "terrain.fx|SHADOW", 4},
      {false, false, "terrain.fx", 5},
  };
  const TerrainRenderer& r = engine->GetTerrain()->GetRenderer();
  for (const Step& s : steps) {
    cfg.Shadowmap = s.shadows;
    cfg.ShadowOnWater = s.onWater;
    GameFrame();
    EXPECT_EQ(r.GetShaderName(), s.name);
    EXPECT_EQ(r.GetShaderLoads(), s.loads) << s.name;
  }
  cfg = saved;
}

}  // namespace

// Whole engine frames of the sample-like world at 1024 x 768 on OpenGL off screen (llvmpipe;
// LP_NUM_THREADS in the label), 1,000 sample houses on a 257-sample terrain seen from the
// strategy camera's height: shadows off, projected shadows (kind 0) and depth-texture shadows
// (kind 1) with a 1024 map, in the same run. Each frame is read back so that it is finished.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

constexpr int kWidth = 1024, kHeight = 768;

std::string Threads() {
  const char* t = std::getenv("LP_NUM_THREADS");
  return std::string("LP_NUM_THREADS=") + (t ? t : "default");
}

// The world of one benchmark: entities, engine, realm with terrain and map, houses.
struct World {
  Gfx::NullDevice* null = nullptr;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<TAZ::Realm> realm;
  std::vector<std::unique_ptr<TAZ::GameObject>> houses;
  TAZ::SceneParams scene;
  Camera camera;

  bool Start(benchmark::State& state, bool gl, int count, bool instancing, int shadows) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_DATA_DIR);
    KOB::FS::SetRoot(fs);
    TAZ::TerrainTextures::Clear();
    TAZ::TerrainTextures::Load("data/terrain.xml");
    TAZ::g_CatEntity.enabled = false;
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    TAZ::FindEntity("House")->SetInstanceCount(instancing ? 8 : 1);
    Engine::SetOpenWindow(false);
    if (gl)
      RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
        return Gfx::CreateOffscreenDevice(w, h, error);
      });
    else
      RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
        auto d = std::make_unique<Gfx::NullDevice>(w, h);
        null = d.get();
        return std::unique_ptr<Gfx::IDevice>(std::move(d));
      });
    const std::string text = std::string(
                                 "[RenderConfig]\nObjectCull=1\nObjectBlending=1\nMapObjects=1\nMapRenderObjects=1\n"
                                 "TerrainTexture=1\nTerrainRoadBase=1\nTerrainRoadBorder=1\nFarZ=1000\nFogStart=400\n"
                                 "FogEnd=900\nFovAngle=90\nNearZ=1\nSunColor=255,244,214\nSkyColor=118,152,201\n"
                                 "FogColor=170,180,196\nSunWidthAngle=135\nSunHeightAngle=50\n"
                                 "Skybox=terrain/sky/mountain/morning\nMaxInstanceCap=") +
                             (instancing ? "8" : "1") + "\nShadowmap=" + (shadows > 0 ? "1" : "0") +
                             "\nShadowmapSize=1024\nShadowRange=120\nShadowmapDepth=" + (shadows > 1 ? "1" : "0") + "\n";
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    VideoSettings video;
    video.width = kWidth;
    video.height = kHeight;
    engine = std::make_unique<Engine>();
    try {
      engine->Init(video, ini.Get());
    } catch (const KOB::Exception&) {
      state.SkipWithError("no OpenGL 3.3 context");
      return false;
    }
    RenderConfig::Get().FillSceneParams(scene);
    engine->SetSceneParams(&scene);
    camera.frame.LookAt({512, 380, 70}, {512, 512, 10}, {0, 0, 1});
    engine->SetCamera(&camera);
    realm = std::make_unique<TAZ::Realm>("bench/");
    auto terrain = std::make_unique<TAZ::Terrain>();
    terrain->Allocate(257);
    for (int i = 0; i < 257 * 257; ++i) terrain->GetHeights()[i] = 1000;
    terrain->SetRoadSegment({6000, 51200}, {96000, 51200}, 150, 1);
    realm->SetTerrain(std::move(terrain));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({102400, 102400, 0})));
    // A square of houses 600 world units apart round the middle, nearest rows in view.
    int side = 1;
    while (side * side < count) ++side;
    for (int i = 0; i < count; ++i) {
      auto o = std::make_unique<TAZ::GameObject>();
      o->SetRealm(realm.get());
      o->SetState(TAZ::GetIdleStateIndex());
      o->SetEntity(TAZ::FindEntity("House"));
      o->SetPos({51200 + (i % side - side / 2) * 600, 52000 + (i / side) * 600, 1000});
      houses.push_back(std::move(o));
    }
    engine->SetTerrain(realm->GetTerrain(), realm->GetMap());
    engine->SetSkybox(scene.skyName.c_str(), 0);
    for (int i = 0; i < 3; ++i) Frame(gl);  // visuals made as objects first come into view
    static const char* const kShadows[] = {"no shadows ", "projected shadows ", "depth shadows "};
    state.SetLabel(std::string(kShadows[shadows]) + (gl ? "OpenGL " + Threads() : "null"));
    return true;
  }
  void Frame(bool gl) {
    if (null) null->ClearLog();
    engine->PrepareFrame(0);
    engine->RenderScene();
    engine->FinishFrame();
    engine->EndFrame();
    if (gl) {
      std::vector<std::uint8_t> px;
      int w = 0, h = 0;
      engine->GetDevice()->GetGfx()->ReadPixels(0, px, w, h);  // waits for the frame
    }
  }
  ~World() {
    houses.clear();
    if (engine) engine->SetTerrain(nullptr);
    engine.reset();
    realm.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    TAZ::DestroyEntities();
    TAZ::TerrainTextures::Clear();
    KOB::FS::ClearRoot();
  }
};

void BM_ShadowFrameOpenGL(benchmark::State& state) {
  World world;
  if (!world.Start(state, true, 1000, true, int(state.range(0)))) return;
  for (auto _ : state) world.Frame(true);
}
BENCHMARK(BM_ShadowFrameOpenGL)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

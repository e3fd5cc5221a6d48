// The world of the engine frame benchmarks: the terrain table and entities of a data folder, the
// engine at 1024 x 768 on OpenGL off screen or the null device, and a realm of a flat 257-sample
// terrain with its map, seen from the strategy camera's height; the benchmark adds its objects.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "platform/plGfx.h"

namespace ZUNBench {

inline constexpr int kFrameWidth = 1024, kFrameHeight = 768;

// The llvmpipe thread count of a label.
inline std::string Threads() {
  const char* t = std::getenv("LP_NUM_THREADS");
  return std::string("LP_NUM_THREADS=") + (t ? t : "default");
}

// The render configuration the worlds share; a benchmark appends its own lines.
inline const char kFrameRenderConfig[] =
    "[RenderConfig]\nObjectCull=1\nObjectBlending=1\nMapRenderObjects=1\n"
    "TerrainTexture=1\nTerrainRoadBase=1\nTerrainRoadBorder=1\nFarZ=1000\nFogStart=400\n"
    "FogEnd=900\nFovAngle=90\nNearZ=1\nSunColor=255,244,214\nSkyColor=118,152,201\n"
    "FogColor=170,180,196\nSunWidthAngle=135\nSunHeightAngle=50\n"
    "Skybox=terrain/sky/mountain/morning\n";

struct EngineWorld {
  Platform::Gfx::NullDevice* null = nullptr;
  std::unique_ptr<XJ::Engine> engine;
  std::unique_ptr<TAZ::Realm> realm;
  std::vector<std::unique_ptr<TAZ::GameObject>> objects;
  TAZ::SceneParams scene;
  XJ::Camera camera;
  bool gl = true;
  bool classes = false;    // the class and handle managers were made
  bool impostors = false;  // the engine's impostors are taken down first

  // The data folder root as the file system's root, its terrain table and entities loaded.
  void LoadData(const char* root) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, root);
    KOB::FS::SetRoot(fs);
    TAZ::TerrainTextures::Clear();
    TAZ::TerrainTextures::Load("data/terrain.xml");
    TAZ::g_CatEntity.enabled = false;
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
  }
  // The classes of a folder below the root, with the managers they need.
  void LoadClasses(const char* folder) {
    TAZ::CreateHandleManager(65536, 16384);
    TAZ::CreateClassManager();
    classes = true;
    TAZ::LoadClasses(folder, nullptr);
  }
  // The engine on OpenGL off screen (opengl) or the null device, with kFrameRenderConfig and the
  // lines given; false, with the benchmark skipped, without an OpenGL context.
  bool StartEngine(benchmark::State& state, bool opengl, const std::string& config) {
    gl = opengl;
    XJ::Engine::SetOpenWindow(false);
    if (gl)
      XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
        return Platform::Gfx::CreateOffscreenDevice(w, h, error);
      });
    else
      XJ::RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
        auto d = std::make_unique<Platform::Gfx::NullDevice>(w, h);
        null = d.get();
        return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
      });
    const std::string text = kFrameRenderConfig + config;
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    XJ::VideoSettings video;
    video.width = kFrameWidth;
    video.height = kFrameHeight;
    engine = std::make_unique<XJ::Engine>();
    try {
      engine->Init(video, ini.Get());
    } catch (const KOB::Exception&) {
      state.SkipWithError("no OpenGL 3.3 context");
      return false;
    }
    return true;
  }
  // The scene parameters of the configuration, the camera, and the realm's flat terrain (with a
  // road across it where asked) and map.
  void MakeRealm(bool road) {
    XJ::RenderConfig::Get().FillSceneParams(scene);
    engine->SetSceneParams(&scene);
    camera.frame.LookAt({512, 380, 70}, {512, 512, 10}, {0, 0, 1});
    engine->SetCamera(&camera);
    realm = std::make_unique<TAZ::Realm>("bench/");
    auto terrain = std::make_unique<TAZ::Terrain>();
    terrain->Allocate(257);
    for (int i = 0; i < 257 * 257; ++i) terrain->GetHeights()[i] = 1000;
    if (road) terrain->SetRoadSegment({6000, 51200}, {96000, 51200}, 150, 1);
    realm->SetTerrain(std::move(terrain));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({102400, 102400, 0})));
  }
  // The realm's terrain and the sky handed to the engine.
  void Show() {
    engine->SetTerrain(realm->GetTerrain(), realm->GetMap());
    engine->SetSkybox(scene.skyName.c_str(), 0);
  }
  // One frame; on OpenGL read back so that it is finished.
  void Frame() {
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
  ~EngineWorld() {
    objects.clear();
    if (engine) {
      if (impostors) engine->DoneBillboards();
      engine->SetTerrain(nullptr);
    }
    engine.reset();
    realm.reset();
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    XJ::Engine::SetOpenWindow(true);
    if (classes) {
      TAZ::DestroyClassManager();
      TAZ::DestroyHandleManager();
    }
    TAZ::DestroyEntities();
    TAZ::TerrainTextures::Clear();
    KOB::FS::ClearRoot();
  }
};

// A square of count houses 600 world units apart round the middle, nearest rows in view.
inline void PlaceHouses(EngineWorld& world, int count) {
  int side = 1;
  while (side * side < count) ++side;
  for (int i = 0; i < count; ++i) {
    auto o = std::make_unique<TAZ::GameObject>();
    o->SetRealm(world.realm.get());
    o->SetState(TAZ::GetIdleStateIndex());
    o->SetEntity(TAZ::FindEntity("House"));
    o->SetPos({51200 + (i % side - side / 2) * 600, 52000 + (i / side) * 600, 1000});
    world.objects.push_back(std::move(o));
  }
}

}  // namespace ZUNBench

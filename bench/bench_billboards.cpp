// Trees on OpenGL off screen (llvmpipe; LP_NUM_THREADS in the label) at 1024 x 768: 5,000
// sample trees on a 257-sample terrain seen from the strategy camera's height, drawn as their
// meshes and as impostors from the atlas the engine generates at the start of the run, with the
// bare terrain beside them (the part of the frame both share). Each frame is read back so that
// it is finished.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

using namespace XJ;
namespace Gfx = Platform::Gfx;
namespace fsys = std::filesystem;

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kTrees = 5000;

std::string Threads() {
  const char* t = std::getenv("LP_NUM_THREADS");
  return std::string("LP_NUM_THREADS=") + (t ? t : "default");
}

// A scratch copy of the sample data with one tree class marked for impostors; the atlas and its
// table land in it once generated. Removed when the program ends.
struct Folder {
  fsys::path root;
  bool atlas = false;
  Folder() {
    root = fsys::temp_directory_path() / ("zun-bench-billboards-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    fsys::copy(ZUN_DATA_DIR, root, fsys::copy_options::recursive);
    fsys::create_directories(root / "benchclasses");
    std::ofstream(root / "benchclasses" / "Pine.sc.xml")
        << "<class><static_str id=\"entity\" value=\"Tree\"/><static_int id=\"use_billboards\" value=\"1\"/></class>";
  }
  ~Folder() { fsys::remove_all(root); }
};
Folder& Data() {
  static Folder folder;
  return folder;
}

enum Mode { kBare, kMeshes, kImpostors };

struct World {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<TAZ::Realm> realm;
  std::vector<std::unique_ptr<TAZ::GameObject>> trees;
  TAZ::SceneParams scene;
  Camera camera;

  bool Start(benchmark::State& state, Mode mode) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Folder& data = Data();
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, data.root.string().c_str());
    KOB::FS::SetRoot(fs);
    TAZ::TerrainTextures::Clear();
    TAZ::TerrainTextures::Load("data/terrain.xml");
    TAZ::g_CatEntity.enabled = false;
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    TAZ::CreateHandleManager(65536, 16384);
    TAZ::CreateClassManager();
    TAZ::LoadClasses("benchclasses", nullptr);
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
      return Gfx::CreateOffscreenDevice(w, h, error);
    });
    // Meshes through the terrain's map objects, impostors through the billboard patches.
    const std::string text = std::string(
                                 "[RenderConfig]\nObjectCull=1\nObjectBlending=1\nMapRenderObjects=1\n"
                                 "TerrainTexture=1\nTerrainRoadBase=1\nTerrainRoadBorder=1\nFarZ=1000\nFogStart=400\n"
                                 "FogEnd=900\nFovAngle=90\nNearZ=1\nSunColor=255,244,214\nSkyColor=118,152,201\n"
                                 "FogColor=170,180,196\nSunWidthAngle=135\nSunHeightAngle=50\n"
                                 "Skybox=terrain/sky/mountain/morning\nMaxInstanceCap=8\nShadowmap=0\n"
                                 "FadeDistanceModifier=100\nMapObjects=") +
                             (mode == kMeshes ? "1" : "0") + "\nObjectBillboards=" + (mode == kImpostors ? "1" : "0") +
                             "\n";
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
    if (mode == kImpostors && !data.atlas) {
      if (!engine->GenerateBillboards()) {
        state.SkipWithError("the impostor atlas was not generated");
        return false;
      }
      fsys::create_directories(data.root / "textures");
      for (const char* name : {"billboards.tga", "billboards.ini"})
        fsys::copy_file(data.root / "Write" / "textures" / name, data.root / "textures" / name,
                        fsys::copy_options::overwrite_existing);
      data.atlas = true;
    }
    RenderConfig::Get().FillSceneParams(scene);
    engine->SetSceneParams(&scene);
    camera.frame.LookAt({512, 380, 70}, {512, 512, 10}, {0, 0, 1});
    engine->SetCamera(&camera);
    realm = std::make_unique<TAZ::Realm>("bench/");
    auto terrain = std::make_unique<TAZ::Terrain>();
    terrain->Allocate(257);
    for (int i = 0; i < 257 * 257; ++i) terrain->GetHeights()[i] = 1000;
    realm->SetTerrain(std::move(terrain));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({102400, 102400, 0})));
    // A square of trees 300 world units apart in front of the camera, from 40 to 250 units away, each
    // turned its own way.
    if (mode != kBare) {
      int side = 1;
      while (side * side < kTrees) ++side;
      for (int i = 0; i < kTrees; ++i) {
        auto o = std::make_unique<TAZ::GameObject>(realm.get(), "Pine");
        o->SetPos({51200 + (i % side - side / 2) * 300, 42000 + (i / side) * 300, 1000});
        o->SetOrientation(i * 37 % 360, 0, 0);
        trees.push_back(std::move(o));
      }
    }
    engine->SetTerrain(realm->GetTerrain(), realm->GetMap());
    engine->SetSkybox(scene.skyName.c_str(), 0);
    if (mode == kImpostors && !engine->InitBillboards(realm->GetMap(), realm->GetTerrain()->GetWorldSize())) {
      state.SkipWithError("the impostors did not start");
      return false;
    }
    for (int i = 0; i < 3; ++i) Frame();  // visuals and impostor patches made on first sight
    static const char* const kModes[] = {"bare terrain ", "5000 tree meshes ", "5000 tree impostors "};
    state.SetLabel(kModes[mode] + Threads());
    return true;
  }
  void Frame() {
    engine->PrepareFrame(0);
    engine->RenderScene();
    engine->FinishFrame();
    engine->EndFrame();
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    engine->GetDevice()->GetGfx()->ReadPixels(0, px, w, h);  // waits for the frame
  }
  ~World() {
    trees.clear();
    if (engine) {
      engine->DoneBillboards();
      engine->SetTerrain(nullptr);
    }
    engine.reset();
    realm.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    TAZ::DestroyClassManager();
    TAZ::DestroyHandleManager();
    TAZ::DestroyEntities();
    TAZ::TerrainTextures::Clear();
    KOB::FS::ClearRoot();
  }
};

void BM_FarTreesFrameOpenGL(benchmark::State& state) {
  World world;
  if (!world.Start(state, Mode(state.range(0)))) return;
  for (auto _ : state) world.Frame();
}
BENCHMARK(BM_FarTreesFrameOpenGL)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

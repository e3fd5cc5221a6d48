// Game objects of the sample house drawn through their render objects, a frame at a time: the
// per-object follow-up, queueing and drawing of 100 and 1,000 houses with instancing on (eight
// copies a draw) and off, on the null back end and on OpenGL (llvmpipe, LP_NUM_THREADS in the
// label). Draw calls per frame are counted from the queue (draws issued, merged ones excluded).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjEntity.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTexture.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// Reads the variable for the label only and sets nothing; an unset one shows as "default".
std::string Threads() {
  const char* t = std::getenv("LP_NUM_THREADS");
  return std::string("LP_NUM_THREADS=") + (t ? t : "default");
}

// Each run builds the whole scene itself, from file system to materials, and takes it down again,
// because much of it hangs on process-wide state that the next run sets anew. Only the loop over
// the state is timed.
void BM_GameRenderObjFrame(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool instancing = state.range(1) != 0;
  const bool gl = state.range(2) != 0;
  std::unique_ptr<Gfx::IDevice> device;
  if (gl) {
    // The offscreen driver is chosen only when the environment names neither a display nor a
    // driver, so a caller's own choice stands.
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    device = Gfx::CreateOffscreenDevice(320, 240, error);
    // Leaving here needs no teardown: none of the global state below has been set yet.
    if (!device) {
      state.SkipWithError(("no OpenGL context: " + error).c_str());
      return;
    }
  } else {
    device = std::make_unique<Gfx::NullDevice>(320, 240);
  }
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_DATA_DIR);
  KOB::FS::SetRoot(fs);
  TAZ::TerrainTextures::Clear();
  TAZ::TerrainTextures::Load("Data/terrain.xml");
  TAZ::g_CatEntity.enabled = false;
  TAZ::EntityFileMap files;
  TAZ::ScanGameEntityFiles(files);
  TAZ::LoadEntities(std::move(files));
  // The render settings are shared by all runs in the process, so the single case has to write 1
  // or it would inherit the 8 of an instanced run.
  RenderConfig::Get().MaxInstanceCap = instancing ? 8 : 1;
  TAZ::FindEntity("House")->SetInstanceCount(instancing ? 8 : 1);

  VertexBuffer::SetDevice(device.get());
  KOB::RCPtr<VertexBuffer> vb;
  StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 20, 1, BUF_STATIC);
  auto vertexPool = std::make_unique<VertexBufferList>(vb);
  KOB::RCPtr<IndexBuffer> ib;
  StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 18, BUF_STATIC);
  auto indexPool = std::make_unique<IndexBufferList>(ib);
  StaticMeshFactory::Init(device.get(), vertexPool.get(), indexPool.get());
  ShaderGlobals globals;
  ShaderContext c;
  c.device = device.get();
  c.globals = &globals;
  SetShaderContext(c);
  auto textures = std::make_unique<TextureCache>();
  auto shaders = std::make_unique<ShaderCache>();
  SetMaterialCaches(textures.get(), shaders.get());
  auto materials = std::make_unique<MaterialCache>();
  InitEntityRenderData(materials.get(), false);
  Camera camera;
  camera.frame.LookAt({0, -40, 40}, {0, 0, 0}, {0, 0, 1});
  globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
  // The aspect ratio repeats the 320 x 240 size given to either device; change them together.
  globals.SetMatrix(ShaderGlobals::Projection, MatrixPerspectiveFovLH(1.0f, 320.0f / 240.0f, 0.5f, 500.0f));
  {
    // Render objects keep bare pointers to the game objects, so both lists live in this inner
    // scope and are gone before the shared data below is released.
    std::vector<std::unique_ptr<TAZ::GameObject>> objects;
    std::vector<std::unique_ptr<GameRenderObj>> renders;
    // The grid is centred on the origin at 500 units a step. With 100 houses, i = 99 gives column
    // 9 and row 9, so (2000, 2000); with 1,000 the side of 32 gives 31 full rows and a last one of
    // 8.
    const int side = count <= 100 ? 10 : 32;
    for (int i = 0; i < count; ++i) {
      auto o = std::make_unique<TAZ::GameObject>();
      o->SetState(TAZ::GetIdleStateIndex());
      o->SetEntity(TAZ::FindEntity("House"));
      o->SetPos({(i % side - side / 2) * 500, (i / side - side / 2) * 500, 0});
      renders.push_back(std::make_unique<GameRenderObj>(o.get(), 0));
      renders.back()->SetFlags(0);
      // Moving the owner leaves the object at the same address, so the pointer its render object
      // took stays valid.
      objects.push_back(std::move(o));
    }
    RenderQueue queue(device.get(), false);
    std::uint64_t draws = 0, frames = 0;
    for (auto _ : state) {
      device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF6080C0, 1.0f);
      // Taken before drawing so that only this frame's merged draws are subtracted: 100 queued
      // operations of which 87 were merged count as 13 draws.
      const std::uint64_t savedBefore = queue.GetSavedDraws();
      for (auto& r : renders) {
        r->Update();
        r->AddToQueue(queue);
      }
      // The count must be read before the queue is cleared.
      const int ops = queue.GetCount();
      queue.RenderOpaque(false);
      draws += std::uint64_t(ops) - (queue.GetSavedDraws() - savedBefore);
      ++frames;
      queue.Clear();
      // The read-back lies inside the timed loop, so OpenGL times include it.
      if (gl) {
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        device->ReadPixels(0, px, w, h);  // waits for the frame
      } else {
        // Emptied every frame so that the log does not grow with the number of iterations. The
        // cast holds because this branch runs only when the null device was made above.
        static_cast<Gfx::NullDevice*>(device.get())->ClearLog();
      }
    }
    state.counters["draws_per_frame"] = frames ? double(draws) / double(frames) : 0;
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(std::string(instancing ? "instanced " : "single ") + (gl ? "OpenGL " + Threads() : "null"));
    // Dropped while the queue and the game objects they point to still exist.
    renders.clear();
  }
  // Teardown runs roughly against the order of setup: users go before what they use, and global
  // pointers are cleared before the locals behind them die.
  ReleaseAllEntityRenderData();
  materials.reset();
  SetMaterialCaches(nullptr, nullptr);
  shaders.reset();
  textures.reset();
  // The context holds the addresses of the local globals and of the device, both of which end with
  // this function.
  SetShaderContext(ShaderContext());
  // Uploaded images belong to the device that goes with the scene.
  ReleaseDeviceTextures();
  StaticMeshFactory::Shutdown();
  // The pools were built on these buffers, so they go first.
  indexPool.reset();
  vertexPool.reset();
  ib = nullptr;
  vb = nullptr;
  VertexBuffer::SetDevice(nullptr);
  TAZ::DestroyEntities();
  TAZ::TerrainTextures::Clear();
  KOB::FS::ClearRoot();
}
// The lists map to house count, instancing and OpenGL in that order, eight runs in all. Wall time
// is used because the software rasteriser works in threads of its own, which the main thread's
// processor time would miss.
BENCHMARK(BM_GameRenderObjFrame)
    ->ArgsProduct({{100, 1000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// A full redraw of the minimap's objects layer (the forced one after a panel change or a device
// reset) with 5,000 marked objects spread over a 102,400-unit realm. On OpenGL (llvmpipe;
// LP_NUM_THREADS in the label) off screen, the target read back each time so that the drawing is
// finished; on the null back end the time is the renderer's own work (enumeration, vertices).
// The bench has no data folder: the error image stands in for the mark image (one small texture
// either way).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjMinimap.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;
namespace MM = XJ::Minimap;

namespace {

constexpr int kMapSize = 102400;

std::string Threads() {
  const char* t = std::getenv("LP_NUM_THREADS");
  return std::string("LP_NUM_THREADS=") + (t ? t : "default");
}

// The objects in a list; a box search walks them all, as a sparse map's cells would.
struct ListMap : TAZ::IMap {
  std::vector<TAZ::GameObject*> objects;
  void Persist(KOB::IPersistStream*) override {}
  TAZ::u32 GetClassId() override { return 0; }
  void Enumerate(const TAZ::IMapArea*, TAZ::IMapEnum*) override {}
  void EnumerateCircle(TAZ::s32, TAZ::s32, TAZ::s32, TAZ::s32, TAZ::IMapEnum*) override {}
  void EnumerateBox(TAZ::s32 x1, TAZ::s32 y1, TAZ::s32, TAZ::s32 x2, TAZ::s32 y2, TAZ::s32,
                    TAZ::IMapEnum* e) override {
    for (TAZ::GameObject* o : objects) {
      const KOB::Point p = o->GetPos();
      if (p.x >= x1 && p.x < x2 && p.y >= y1 && p.y < y2 && (o->GetMapFlags() & e->GetRequiredFlags())) e->Visit(o);
    }
  }
  void EnumerateAll(TAZ::IMapEnum*) override {}
  void EnumerateDetached(TAZ::IMapEnum*) override {}
  void Move(TAZ::IMapObject*, const KOB::Point&) override {}
  void Detach(TAZ::IMapObject*) override {}
  void Unregister(TAZ::IMapObject*) override {}
  void AddFlags(TAZ::IMapObject*, TAZ::u32) override {}
  void RemoveFlags(TAZ::IMapObject*, TAZ::u32) override {}
  bool TakeDirtyBox(KOB::Box&) override { return false; }
  bool TakeMovedBox(KOB::Box&) override { return false; }
  void AddMovedPoint(const KOB::Point&) override {}
};

ListMap* g_Map = nullptr;
std::int32_t g_Now = 0;

bool ReadWorld(MM::World& out) {
  out.now = g_Now;
  out.map = g_Map;
  out.mapBox = KOB::Box(KOB::Point(0, 0, KOB::kNoHeight), KOB::Point(kMapSize, kMapSize, KOB::kNoHeight));
  return true;
}

void FullRedraw(benchmark::State& state, bool gl) {
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (gl) {
    std::string error;
    if (!Gfx::CreateOffscreenDevice(8, 8, error)) {
      state.SkipWithError(("no OpenGL 3.3 context: " + error).c_str());
      return;
    }
  }
  // One marked class in a folder of its own.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zun-bench-minimap-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "classes");
  std::ofstream(folder / "classes" / "House.sc.xml")
      << "<class><static_int id=\"minimap_size\" value=\"1200\"/>"
         "<static_int id=\"minimap_color\" value=\"-5207452\"/></class>";
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, folder.string().c_str());
  KOB::FS::SetRoot(fs);
  TAZ::CreateClassManager();
  TAZ::LoadClasses("classes", nullptr);
  {
    ListMap map;
    std::vector<std::unique_ptr<TAZ::GameObject>> houses;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return int(seed >> 8) % kMapSize;
    };
    for (int i = 0; i < 5000; ++i) {
      houses.push_back(std::make_unique<TAZ::GameObject>(nullptr, "House"));
      const int x = next(), y = next();
      houses.back()->SetPos(KOB::Point(x, y, 0));
      map.objects.push_back(houses.back().get());
    }
    g_Map = &map;
    MM::SetWorldSource(ReadWorld);
    Engine::SetOpenWindow(false);
    Gfx::NullDevice* null = nullptr;
    RenderDevice::SetDeviceFactory([gl, &null](int w, int h, std::uint32_t, std::string& e) {
      if (gl) return Gfx::CreateOffscreenDevice(w, h, e);
      null = new Gfx::NullDevice(w, h);
      return std::unique_ptr<Gfx::IDevice>(null);
    });
    VideoSettings video;
    video.width = 320;
    video.height = 240;
    auto engine = std::make_unique<Engine>();
    engine->Init(video, nullptr);
    RenderDevice* device = engine->GetDevice();
    Image pixels;
    for (auto _ : state) {
      g_Now += 1000;
      MM::Render(true);
      if (gl) device->ReadRenderTarget(MM::GetTarget(), pixels);
      benchmark::ClobberMemory();
      // The null back end keeps a record of every draw: emptied outside the timing.
      if (null) {
        state.PauseTiming();
        null->ClearLog();
        state.ResumeTiming();
      }
    }
    state.counters["marks"] = 5000;
    state.SetLabel(gl ? "OpenGL 256 x 256, " + Threads() : "null back end");
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    MM::SetWorldSource(nullptr);
    g_Map = nullptr;
  }
  TAZ::DestroyClassManager();
  KOB::FS::ClearRoot();
  std::filesystem::remove_all(folder);
}

void BM_MinimapFullRedrawNull(benchmark::State& state) { FullRedraw(state, false); }
void BM_MinimapFullRedrawGL(benchmark::State& state) { FullRedraw(state, true); }

BENCHMARK(BM_MinimapFullRedrawNull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinimapFullRedrawGL)->Unit(benchmark::kMillisecond);

}  // namespace

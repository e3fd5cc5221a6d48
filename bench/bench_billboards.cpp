// Trees on OpenGL off screen (llvmpipe; LP_NUM_THREADS in the label) at 1024 x 768: 5,000
// sample trees on a 257-sample terrain seen from the strategy camera's height, drawn as their
// meshes and as impostors from the atlas the engine generates at the start of the run, with the
// bare terrain beside them (the part of the frame both share). Each frame is read back so that
// it is finished.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EngineWorld.h"

namespace fsys = std::filesystem;

namespace {

constexpr int kTrees = 5000;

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

// The world of one benchmark: the entities and tree classes of the scratch folder, the engine with
// the objects drawn as meshes or as impostors (the atlas generated on the first use), the realm,
// and the trees unless bare.
struct World : ZUNBench::EngineWorld {
  bool Start(benchmark::State& state, Mode mode) {
    Folder& data = Data();
    LoadData(data.root.string().c_str());
    LoadClasses("benchclasses");
    impostors = true;
    // Meshes through the terrain's map objects, impostors through the billboard patches.
    const std::string config = std::string("MaxInstanceCap=8\nShadowmap=0\nFadeDistanceModifier=100\nMapObjects=") +
                               (mode == kMeshes ? "1" : "0") + "\nObjectBillboards=" +
                               (mode == kImpostors ? "1" : "0") + "\n";
    if (!StartEngine(state, true, config)) return false;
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
    MakeRealm(false);
    // A square of trees 300 world units apart in front of the camera, from 40 to 250 units away, each
    // turned its own way.
    if (mode != kBare) {
      int side = 1;
      while (side * side < kTrees) ++side;
      for (int i = 0; i < kTrees; ++i) {
        auto o = std::make_unique<TAZ::GameObject>(realm.get(), "Pine");
        o->SetPos({51200 + (i % side - side / 2) * 300, 42000 + (i / side) * 300, 1000});
        o->SetOrientation(i * 37 % 360, 0, 0);
        objects.push_back(std::move(o));
      }
    }
    Show();
    if (mode == kImpostors && !engine->InitBillboards(realm->GetMap(), realm->GetTerrain()->GetWorldSize())) {
      state.SkipWithError("the impostors did not start");
      return false;
    }
    for (int i = 0; i < 3; ++i) Frame();  // visuals and impostor patches made on first sight
    static const char* const kModes[] = {"bare terrain ", "5000 tree meshes ", "5000 tree impostors "};
    state.SetLabel(kModes[mode] + ZUNBench::Threads());
    return true;
  }
};

void BM_FarTreesFrameOpenGL(benchmark::State& state) {
  World world;
  if (!world.Start(state, Mode(state.range(0)))) return;
  for (auto _ : state) world.Frame();
}
BENCHMARK(BM_FarTreesFrameOpenGL)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

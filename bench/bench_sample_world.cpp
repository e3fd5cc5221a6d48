// The sample world with 1,000 walkers: one session pass (1000 game ms, so every walker takes a
// step along its path and writes nothing), and saving and loading the whole session. Runs in a
// prepared program folder (scripts/run.sh makes build/game): ZUN_BENCH_GAME names it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geQuery.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/pfMove.h"
#include "TAZ/pfPathfinder.h"
#include "TAZ/scEnv.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "SampleWalkers.h"

namespace {

class WorldSession : public TAZ::GameSession {
 public:
  TAZ::Realm* CreateRealm(const char* folder) override {
    auto* realm = new TAZ::Realm(folder);
    realm->LoadFolder(realm->GetFolder().c_str());
    return realm;
  }
};

void Quiet(const char*, std::size_t) {}

constexpr TAZSC::Registrar kNatives[] = {
    TAZ::RegisterClassNatives,   TAZ::RegisterObjListNatives,  TAZ::RegisterObjectNatives,
    TAZ::RegisterQueryNatives,   TAZ::RegisterRealmNatives,    TAZSC::RegisterScriptEnvNatives,
    TAZ::RegisterSessionNatives, TAZ::RegisterConstantNatives, TAZ::RegisterMovementNatives};

// The world, its walkers placed round the four houses and walking; false when the folder is not
// there.
struct World {
  WorldSession* session = nullptr;
  bool Start(benchmark::State& state) {
    const std::string game = ZUNBench::PreparedGameFolder();
    if (game.empty()) {
      state.SkipWithError("ZUN_BENCH_GAME names no prepared program folder (run scripts/run.sh)");
      return false;
    }
    std::filesystem::current_path(game);
    KOB::RCPtr<KOB::IFileSystem> root;
    KOB::CreateNativeFS(root);
    KOB::FS::SetRoot(root);
    TAZ::CreateHandleManager(65536, 16384);
    TAZ::CreateClassManager();
    TAZSC::InitScriptSystem(kNatives, std::size(kNatives));
    TAZSC::SetConsoleWriter(Quiet);
    TAZ::LoadConstants();
    TAZ::RegisterConstants();
    TAZ::LoadClasses("data/classes", nullptr);
    TAZ::RegisterMapFactory();
    TAZ::RegisterSceneParamsFactory();
    TAZ::RegisterPathfindingFactories();
    TAZ::TerrainTextures::Load("data/terrain.xml");
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    TAZ::InitAsyncRandom();
    TAZ::CreateThreadManagers();
    session = new WorldSession;
    session->GetRandom()->Seed(1234);
    session->Start("Missions/Sample/Sample/", 0);
    session->SetOverrideTimeStep(1000);
    TAZSC::RunScriptFile(
        ZUNBench::PlaceWalkersScript(ZUNBench::kWalkers - ZUNBench::kSampleWalkers).c_str());
    return true;
  }
  ~World() {
    if (session) session->Close();
    delete session;
    TAZ::DestroyThreadManagers();
    TAZ::DoneAsyncRandom();
    TAZ::DestroyEntities();
    TAZ::DestroyClassManager();
    TAZSC::SetConsoleWriter(nullptr);
    TAZSC::ShutdownScriptSystem();
    TAZ::DestroyHandleManager();
    KOB::FS::ClearRoot();
  }
};

void BM_SessionPass1000Walkers(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  TAZ::s32 now = 0;
  for (auto _ : state) world.session->Update(now += 1000);
  state.counters["objects"] = double(world.session->GetRealm()->GetObjectCount());
}
BENCHMARK(BM_SessionPass1000Walkers)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoadSampleWorld(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  for (int i = 0; i < 5; ++i) world.session->Update(i * 1000);
  for (auto _ : state) {
    if (!world.session->Save("bench.sav") || !world.session->Load("bench.sav")) {
      state.SkipWithError("save or load failed");
      break;
    }
  }
  state.counters["bytes"] = double(std::filesystem::file_size("bench.sav"));
  std::filesystem::remove("bench.sav");
}
BENCHMARK(BM_SaveAndLoadSampleWorld)->Unit(benchmark::kMillisecond);

}  // namespace

// Saving and loading the sample world with 1,000 walkers as a slot file of the save set (the
// session as the slot's "savegame.rlm" member beside the description and texts, written beside the
// old slot and renamed over it), against the session's own single-file save and load as the peer.
// Runs in a prepared program folder (scripts/run.sh makes build/game): ZUN_BENCH_GAME names it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsUtil.h"
#include "ZUN/shell/SaveGame.h"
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
    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native);
    KOB::RCPtr<KOB::IDispatchFS> dispatch;
    KOB::CreateDispatchFS(dispatch);
    dispatch->Mount(native, "");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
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

namespace SG = ZUN::SaveGame;

// One slot: the save set's members that do not need a running game state, and the session.
bool WriteSlot(TAZ::GameSession& session, const char* path) {
  if (!SG::OpenSlot(path, true)) return false;
  const std::string at = std::string(SG::kMount) + "/";
  bool ok = SG::WriteBonusStates((at + "bonuses.state").c_str()) &&
            session.Save((at + "savegame.rlm").c_str()) &&
            KOB::FS::WriteTextFile((at + "fbtitle.txt").c_str(), "") &&
            KOB::FS::WriteTextFile((at + "fbmessage.txt").c_str(), "");
  ok = SG::CloseSlot() && ok;
  if (!ok || !SG::CommitSlot(path)) {
    SG::DiscardSlot(path);
    return false;
  }
  return true;
}

bool ReadSlot(TAZ::GameSession& session, const char* path) {
  if (!SG::OpenSlot(path, false)) return false;
  const std::string at = std::string(SG::kMount) + "/";
  const bool ok = SG::ReadBonusStates((at + "bonuses.state").c_str()) &&
                  session.Load((at + "savegame.rlm").c_str());
  return SG::CloseSlot() && ok;
}

void BM_SaveSlotSampleWorld(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  for (int i = 0; i < 5; ++i) world.session->Update(i * 1000);
  for (auto _ : state)
    if (!WriteSlot(*world.session, "bench-slot.sav")) {
      state.SkipWithError("the slot cannot be written");
      break;
    }
  state.counters["bytes"] = double(std::filesystem::file_size("bench-slot.sav"));
  std::filesystem::remove("bench-slot.sav");
}
BENCHMARK(BM_SaveSlotSampleWorld)->Unit(benchmark::kMillisecond);

void BM_LoadSlotSampleWorld(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  for (int i = 0; i < 5; ++i) world.session->Update(i * 1000);
  if (!WriteSlot(*world.session, "bench-slot.sav")) return state.SkipWithError("no slot");
  for (auto _ : state)
    if (!ReadSlot(*world.session, "bench-slot.sav")) {
      state.SkipWithError("the slot cannot be read");
      break;
    }
  std::filesystem::remove("bench-slot.sav");
}
BENCHMARK(BM_LoadSlotSampleWorld)->Unit(benchmark::kMillisecond);

// The peer: the session's own file, written beside the old one and renamed over it.
void BM_SaveSessionFileSampleWorld(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  for (int i = 0; i < 5; ++i) world.session->Update(i * 1000);
  for (auto _ : state)
    if (!world.session->Save("bench-session.sav")) {
      state.SkipWithError("the session cannot be saved");
      break;
    }
  state.counters["bytes"] = double(std::filesystem::file_size("bench-session.sav"));
  std::filesystem::remove("bench-session.sav");
}
BENCHMARK(BM_SaveSessionFileSampleWorld)->Unit(benchmark::kMillisecond);

void BM_LoadSessionFileSampleWorld(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  for (int i = 0; i < 5; ++i) world.session->Update(i * 1000);
  if (!world.session->Save("bench-session.sav")) return state.SkipWithError("no save");
  for (auto _ : state)
    if (!world.session->Load("bench-session.sav")) {
      state.SkipWithError("the session cannot be loaded");
      break;
    }
  std::filesystem::remove("bench-session.sav");
}
BENCHMARK(BM_LoadSessionFileSampleWorld)->Unit(benchmark::kMillisecond);

}  // namespace

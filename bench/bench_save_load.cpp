// Saving and loading the sample world with 1,000 walkers as a slot file of the save set (the
// session as the slot's "savegame.rlm" member beside the description and texts, written beside the
// old slot and renamed over it), against the session's own single-file save and load as the peer.
// Runs in a copy of the build's game folder (the target game_folder).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "SampleGame.h"
#include "TAZ/geGameSession.h"
#include "ZUN/shell/SaveGame.h"

namespace {

// The game started on the sample world (null device, no window), its walkers placed round the
// four houses and walking.
struct World {
  ZUNBench::RunningGame run;
  TAZ::GameSession* session = nullptr;
  bool Start(benchmark::State& state) {
    if (!run.Start(state, ZUNBench::Device::kNull, ZUNBench::kWalkers - ZUNBench::kSampleWalkers,
                   1000))
      return false;
    session = TAZ::GetCurrentSession();
    return true;
  }
  // The size of a file written through the "write/" alias.
  double Size(const char* name) const { return double(std::filesystem::file_size(run.root / name)); }
};

// Through the "write/" alias: the program folder's copy.
constexpr char kSlot[] = "AppData/bench-slot.sav";
constexpr char kSessionFile[] = "AppData/bench-session.sav";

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
    if (!WriteSlot(*world.session, kSlot)) {
      state.SkipWithError("the slot cannot be written");
      break;
    }
  state.counters["bytes"] = double(world.Size("bench-slot.sav"));
}
BENCHMARK(BM_SaveSlotSampleWorld)->Unit(benchmark::kMillisecond);

void BM_LoadSlotSampleWorld(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  for (int i = 0; i < 5; ++i) world.session->Update(i * 1000);
  if (!WriteSlot(*world.session, kSlot)) return state.SkipWithError("no slot");
  for (auto _ : state)
    if (!ReadSlot(*world.session, kSlot) || ZUNBench::Walking() != ZUNBench::kWalkers) {
      state.SkipWithError("the slot cannot be read");
      break;
    }
}
BENCHMARK(BM_LoadSlotSampleWorld)->Unit(benchmark::kMillisecond);

// The peer: the session's own file, written beside the old one and renamed over it.
void BM_SaveSessionFileSampleWorld(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  for (int i = 0; i < 5; ++i) world.session->Update(i * 1000);
  for (auto _ : state)
    if (!world.session->Save(kSessionFile)) {
      state.SkipWithError("the session cannot be saved");
      break;
    }
  state.counters["bytes"] = double(world.Size("bench-session.sav"));
}
BENCHMARK(BM_SaveSessionFileSampleWorld)->Unit(benchmark::kMillisecond);

void BM_LoadSessionFileSampleWorld(benchmark::State& state) {
  World world;
  if (!world.Start(state)) return;
  for (int i = 0; i < 5; ++i) world.session->Update(i * 1000);
  if (!world.session->Save(kSessionFile)) return state.SkipWithError("no save");
  for (auto _ : state)
    if (!world.session->Load(kSessionFile) || ZUNBench::Walking() != ZUNBench::kWalkers) {
      state.SkipWithError("the session cannot be loaded");
      break;
    }
}
BENCHMARK(BM_LoadSessionFileSampleWorld)->Unit(benchmark::kMillisecond);

}  // namespace

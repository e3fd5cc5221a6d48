// The scatter brush on a 25,600-unit realm: a click of radius 5,000 at a spacing of 100 lays a
// lattice of 101 x 101 = 10,201 points and puts about 7,850 trees of two classes (scale and grey
// deviation, blocking surfaces) down; and one further step of the same stroke over them, which
// finds, hides and keeps them all again. Absolute figures: no other scatter exists to compare.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "editor/EditHost.h"
#include "editor/PlaceBrushes.h"
#include "ScratchWorld.h"

namespace {

namespace fsys = std::filesystem;
using KOB::Point;
using KOB::s32;

s32 FixedSeed() { return 1234; }

struct Host : EDIT::IEditHost {
  bool IsEditing() override { return true; }
  EDIT::BrushParams GetBrushParams() override { return params; }
  TAZ::ObjList* GetSelection() override { return nullptr; }
  EDIT::UndoQueue* GetUndoQueue() override { return nullptr; }
  KOB::RCPtr<EDIT::IEditOp>& GetBeforeOperation() override { return before; }
  TAZ::Realm* GetRealm() override { return realm; }
  EDIT::BrushParams params;
  KOB::RCPtr<EDIT::IEditOp> before;
  TAZ::Realm* realm = nullptr;
};

struct World : ZUNBench::ScratchWorld {
  std::unique_ptr<TAZ::Realm> realm;
  Host host;

  World()
      : ScratchWorld("zun-bench-editor-place",
                     {{"classes/Pine.sc.xml",
                       "<class><static_str id=\"entity\" value=\"tree\"/><static_int id=\"scale_dev\" value=\"20\"/>"
                       "<static_int id=\"color_dev\" value=\"40\"/></class>"},
                      {"classes/Cypress.sc.xml",
                       "<class><static_str id=\"entity\" value=\"tree\"/><static_int id=\"scale_dev\" value=\"30\"/>"
                       "<static_int id=\"color_dev\" value=\"20\"/></class>"},
                      {TAZ::kErrorEntityPath, "<entity><state id=\"idle\"/></entity>"},
                      {"Data/Entities/tree.ent.xml",
                       "<entity><state id=\"idle\"><surf type=\"blockpass\" points=\"-20,-20;20,-20;20,20\"/>"
                       "<surf type=\"blockpass\" points=\"-20,-20;20,20;-20,20\"/></state></entity>"}}) {
    realm = std::make_unique<TAZ::Realm>("w/");
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(65);
    t->SetNewRealmTerrain(1000, 0);
    const s32 w = t->GetWorldSize();
    terrain = t.get();
    realm->SetTerrain(std::move(t));
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({w, w, 0})));
    host.realm = realm.get();
    host.params.size = 5000;
    host.params.objectsDensity = 100;
    host.params.classList = "Pine, Cypress";
    EDIT::SetEditHost(&host);
    EDIT::PlaceObjectsBrush::SetSeedSource(FixedSeed);
  }
  ~World() { EDIT::SetEditHost(nullptr); }
  TAZ::Terrain* terrain = nullptr;
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

constexpr Point kClick{12800, 12800};

// Button down, up: the lattice scattered, the trees made, their surfaces stamped, the operation
// described. Undoing it (untimed) clears the ground for the next round.
void BM_ScatterClick10k(benchmark::State& state) {
  World& w = TheWorld();
  KOB::RCPtr<EDIT::PlaceObjectsBrush> brush = new EDIT::PlaceObjectsBrush;
  brush->Attach(w.terrain);
  std::size_t placed = 0;
  for (auto _ : state) {
    KOB::RCPtr<EDIT::IEditOp> op;
    brush->BeginStroke(kClick);
    brush->EndStroke(kClick, op);
    state.PauseTiming();
    placed = brush->GetPlaced().Size();
    op->Undo(w.realm.get());
    state.ResumeTiming();
  }
  state.counters["lattice"] = 101 * 101;
  state.counters["placed"] = double(placed);
}
BENCHMARK(BM_ScatterClick10k)->Unit(benchmark::kMillisecond);

// One more step of an open stroke at the same point: every tree found again, hidden and kept.
void BM_ScatterStepOverItsTrees10k(benchmark::State& state) {
  World& w = TheWorld();
  KOB::RCPtr<EDIT::PlaceObjectsBrush> brush = new EDIT::PlaceObjectsBrush;
  brush->Attach(w.terrain);
  brush->BeginStroke(kClick);
  for (auto _ : state) brush->ContinueStroke(kClick);
  state.counters["placed"] = double(brush->GetPlaced().Size());
  KOB::RCPtr<EDIT::IEditOp> op;
  brush->EndStroke(kClick, op);
  op->Undo(w.realm.get());
}
BENCHMARK(BM_ScatterStepOverItsTrees10k)->Unit(benchmark::kMillisecond);

}  // namespace

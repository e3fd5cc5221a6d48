// Game objects on a realm's map: MoveTo and SetState on 5,000 placed houses, and saving and
// loading 10,000 objects with the map that holds them. The peer is the bare persistence stream:
// the same number of records of four integers and a reference each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "ScratchWorld.h"

namespace {

namespace fsys = std::filesystem;
using TAZ::s32;
using TAZ::u32;

// A folder with a house class and entity (two states that differ in their road surface), the
// object classes in memory, and a realm with a 16,000 x 16,000 map.
struct World : ZUNBench::ScratchWorld {
  // Owned here as a raw pointer: NewRealm and the destructor delete it, and BM_Load10000Objects
  // swaps in the realm it has read. It is null between that benchmark's delete and the load, which
  // a delete can take.
  TAZ::Realm* realm = nullptr;

  World()
      : ScratchWorld("zun-bench-objects",
                     {{"classes/House.sc.xml",
                       "<class><static_str id=\"entity\" value=\"house\"/>"
                       "<static_int id=\"SyncHandle\" value=\"1\"/><member_int id=\"hp\"/></class>"},
                      {TAZ::kErrorEntityPath, "<entity><state id=\"idle\"/></entity>"},
                      {"Data/Entities/house.ent.xml",
                       "<entity><state id=\"idle\"><surf type=\"blockpass\" points=\"0,0;100,0;100,100\"/>"
                       "</state><state id=\"build\"><surf type=\"blockpass\" points=\"0,0;100,0;100,100\"/>"
                       "<surf type=\"road\" points=\"0,-50;100,-50;100,0\"/></state></entity>"}}) {
    // Reading a saved world makes its realm, map and houses anew through these factories, so they
    // are registered before a benchmark can load anything.
    TAZ::RegisterRealmFactory();
    TAZ::RegisterMapFactory();
    TAZ::RegisterGameObjectFactory();
    NewRealm();
  }
  ~World() { delete realm; }
  // Gives a benchmark an empty realm and map. The old realm is deleted first, so pointers to it or
  // to its map are stale after the call; the first call finds null and deletes nothing.
  void NewRealm() {
    delete realm;
    realm = new TAZ::Realm("w/");
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({16000, 16000, 0})));
  }
  // n houses placed on a grid over the whole map.
  std::vector<TAZ::GameObject*> Place(int n) {
    std::vector<TAZ::GameObject*> objects;
    for (int i = 0; i < n; ++i) {
      auto* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm, "House"));
      // The remainders keep the houses on the map, and since 131 and 257 share no factor with
      // 16,000, no two of up to 16,000 houses get the same x or the same y. House 130 stands at
      // 17030 % 16000 = 1030 and 33410 % 16000 = 1410.
      o->SetPos({(i * 131) % 16000, (i * 257) % 16000, 0});
      objects.push_back(o);
    }
    return objects;
  }
};

// Built on first use and shared by the realm benchmarks. It is not deleted, so what one benchmark
// leaves in it is met by the next; that is why each starts and ends with NewRealm.
World& TheWorld() {
  static World* world = new World;
  return *world;
}

void BM_MoveTo5000Placed(benchmark::State& state) {
  World& w = TheWorld();
  w.NewRealm();
  std::vector<TAZ::GameObject*> objects = w.Place(5000);
  s32 t = 0;
  for (auto _ : state) {
    t += 100;
    // Every pass shifts each house by 100 in x and 300 in y from its last place, wrapping at the
    // map's edge. In the first pass house 0 goes to (100, 300) and house 4999 to (14969, 5043).
    // The sums are unsigned, so the remainder cannot be negative.
    for (std::size_t i = 0; i < objects.size(); ++i)
      objects[i]->MoveTo({s32((i * 131 + u32(t)) % 16000), s32((i * 257 + u32(t) * 3) % 16000), 0},
                         t, 1000);
  }
  // One iteration moves all 5,000 houses; counting items gives the rate for single moves.
  state.SetItemsProcessed(state.iterations() * s32(objects.size()));
  w.NewRealm();
}
BENCHMARK(BM_MoveTo5000Placed)->Unit(benchmark::kMicrosecond);

void BM_SetState5000Placed(benchmark::State& state) {
  World& w = TheWorld();
  w.NewRealm();
  std::vector<TAZ::GameObject*> objects = w.Place(5000);
  // Looked up by name before the loop, so that the timing holds only the SetState calls.
  const s32 states[2] = {TAZ::GetStateIndex("idle"), TAZ::GetStateIndex("build")};
  int n = 0;
  for (auto _ : state) {
    ++n;
    // n is raised first, so the first pass sets "build" and the second "idle". From the second
    // pass on, every call is a real change of state, which adds or drops the road surface.
    for (TAZ::GameObject* o : objects) o->SetState(states[n & 1]);
  }
  state.SetItemsProcessed(state.iterations() * s32(objects.size()));
  w.NewRealm();
}
BENCHMARK(BM_SetState5000Placed)->Unit(benchmark::kMicrosecond);

using Bytes = std::vector<KOB::u8>;

// Writes the handle manager, then the realm, then the map. BM_Load10000Objects reads them back in
// this same order, so a change here needs the same change there.
Bytes SaveWorld(World& w) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(1 << 20);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
  TAZ::g_HandleManager->Persist(s.Get());
  s->PersistPtr(static_cast<KOB::IPersistent*>(w.realm));
  s->PersistPtr(static_cast<KOB::IPersistent*>(w.realm->GetMap()));
  // The stream is closed before the block's size is taken, so that the copy covers the finished
  // stream.
  s->Close();
  Bytes bytes(block->GetSize());
  block->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

void BM_Save10000Objects(benchmark::State& state) {
  World& w = TheWorld();
  w.NewRealm();
  w.Place(10000);
  std::size_t size = 0;
  // The time covers all of SaveWorld, with the making of the block and the copy into the vector.
  for (auto _ : state) size = SaveWorld(w).size();
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["bytes"] = double(size);
  w.NewRealm();
}
BENCHMARK(BM_Save10000Objects)->Unit(benchmark::kMillisecond);

void BM_Load10000Objects(benchmark::State& state) {
  World& w = TheWorld();
  w.NewRealm();
  w.Place(10000);
  const Bytes saved = SaveWorld(w);
  for (auto _ : state) {
    state.PauseTiming();
    // Clearing away the previous world is not timed. The realm goes while its handle manager is
    // still in place; then a new manager is made for the saved handles to be read into.
    delete w.realm;
    w.realm = nullptr;
    TAZ::CreateHandleManager(1 << 16, 1 << 15);
    state.ResumeTiming();
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                             KOB::CreateStaticMemBlock(saved.data(), u32(saved.size())));
    TAZ::g_HandleManager->Persist(s.Get());
    w.realm = s->PersistPtr<TAZ::Realm>(nullptr);
    // The map was saved as a pointer of its own, so it is handed to the loaded realm here. The
    // realm is kept in the world, for the next pass or the last NewRealm to delete.
    w.realm->SetMap(std::unique_ptr<TAZ::IMap>(s->PersistPtr<TAZ::IMap>(nullptr)));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  w.NewRealm();
}
BENCHMARK(BM_Load10000Objects)->Unit(benchmark::kMillisecond);

// The peer: 10,000 plain records through the same streams.
struct Record : KOB::IPersistent {
  s32 a = 0, b = 0, c = 0, d = 0;
  Record* next = nullptr;
  // One method serves both directions: the integers are passed by address, to be written or filled
  // in, and next takes the pointer that the stream returns.
  void Persist(KOB::IPersistStream* s) override {
    s->Label("Record");
    s->PersistS32(&a);
    s->PersistS32(&b);
    s->PersistS32(&c);
    s->PersistS32(&d);
    next = s->PersistPtr(next);
  }
  // Must stay equal to the id registered in BM_Load10000PlainRecords, or the records cannot be
  // made again on loading.
  u32 GetClassId() override { return 0x72656332; }  // 'rec2'
};

std::vector<std::unique_ptr<Record>> MakeRecords() {
  std::vector<std::unique_ptr<Record>> records(10000);
  // Each refers to the one before it, written by then: a back reference, as objects to their
  // realm and map.
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i] = std::make_unique<Record>();
    records[i]->a = s32(i);
    records[i]->next = i ? records[i - 1].get() : nullptr;
  }
  return records;
}

Bytes SaveRecords(const std::vector<std::unique_ptr<Record>>& records) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(1 << 20);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
  // Saved from the first to the last, which keeps each next a reference to a record already in the
  // stream.
  for (auto& r : records) s->PersistPtr(static_cast<KOB::IPersistent*>(r.get()));
  s->Close();
  Bytes bytes(block->GetSize());
  block->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

void BM_Save10000PlainRecords(benchmark::State& state) {
  const std::vector<std::unique_ptr<Record>> records = MakeRecords();
  for (auto _ : state) {
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(1 << 20);
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
    for (auto& r : records) s->PersistPtr(static_cast<KOB::IPersistent*>(r.get()));
    s->Close();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Save10000PlainRecords)->Unit(benchmark::kMillisecond);

void BM_Load10000PlainRecords(benchmark::State& state) {
  // The library may call this function several times with different iteration counts; the static
  // makes the registration happen once.
  static const bool registered = [] {
    KOB::CPersistFactory::Instance()->RegisterPlain(0x72656332, [] {
      return static_cast<KOB::IPersistent*>(new Record);
    });
    return true;
  }();
  (void)registered;
  const Bytes saved = SaveRecords(MakeRecords());
  std::vector<std::unique_ptr<Record>> loaded;
  loaded.reserve(10000);
  for (auto _ : state) {
    state.PauseTiming();
    // Freeing the previous pass's records stays outside the timing. Each record is owned by the
    // vector alone, as next is a plain pointer.
    loaded.clear();
    state.ResumeTiming();
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                             KOB::CreateStaticMemBlock(saved.data(), u32(saved.size())));
    for (int i = 0; i < 10000; ++i) loaded.emplace_back(s->PersistPtr<Record>(nullptr));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Load10000PlainRecords)->Unit(benchmark::kMillisecond);

}  // namespace

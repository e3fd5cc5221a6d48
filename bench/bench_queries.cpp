// Whole-map queries for one class over 10,000 and 50,000 objects: through the realm's per-class
// list beside the same query walking the map grid (a two-name class text, which takes no list).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geQuery.h"
#include "TAZ/geRealm.h"

namespace {

namespace fsys = std::filesystem;
using KOB::Point;
using TAZ::s32;
using TAZ::u32;

// The map's side of one object, kept apart from the GameObject it points to. The map keeps its
// slot number in here through SetMapSlotIndex, and World keeps pos in step with each move.
struct Placed : TAZ::IMapObject {
  TAZ::GameObject* object = nullptr;
  Point pos = TAZ::kOffMapPoint;
  s32 slot = -1;
  Point GetPos() const override { return pos; }
  u32 GetMapFlags() const override { return 0x20008; }
  s32 GetMapSlotIndex() const override { return slot; }
  void SetMapSlotIndex(s32 i) override { slot = i; }
  TAZ::GameObject* AsGameObject() override { return object; }
};

// A realm of 160,000 units a side with n objects spread over it, one in ten a "Villa" (which
// keeps a list), the rest "Hut".
struct World {
  explicit World(int n) {
    const fsys::path root = fsys::temp_directory_path() / "zun-bench-queries";
    fsys::create_directories(root / "classes");
    std::ofstream(root / "classes" / "Hut.sc.xml") << "<class/>";
    std::ofstream(root / "classes" / "Villa.sc.xml")
        << "<class><static_int id=\"keep_global_list\" value=\"1\"/></class>";
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, root.c_str());
    KOB::FS::SetRoot(fs);
    TAZ::CreateHandleManager(n + 4096, 1024);
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    realm = std::make_unique<TAZ::Realm>("bench");
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(160000, 160000, KOB::kNoHeight))));
    // Sized in full before the loop, since the map is handed the address of each element and a
    // later growth of the vector would move them.
    placed.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      Placed& p = placed[std::size_t(i)];
      p.object = new TAZ::GameObject;
      p.object->GetClassInstance().Init(KOB::Atom(i % 10 == 0 ? "Villa" : "Hut"));
      // The products need 64 bits: 49,999 * 104729 is 5,236,345,271. The remainder plus 500 keeps
      // both coordinates within 500 to 159,499, inside the map; i = 1 lands on (8419, 105229).
      const Point at(s32((KOB::s64(i) * 7919) % 159000 + 500), s32((KOB::s64(i) * 104729) % 159000 + 500), 0);
      // GetPos still answers with the old position during the move; pos takes the new one only
      // afterwards.
      realm->GetMap()->Move(&p, at);
      p.pos = at;
      p.object->SetPos(at);
      realm->AddToClassLists(p.object);
    }
  }
  // Each object leaves the map and the class lists before it is deleted, and the realm goes before
  // the class and handle managers its objects were made under.
  ~World() {
    for (Placed& p : placed) {
      realm->GetMap()->Detach(&p);
      p.pos = TAZ::kOffMapPoint;
      realm->GetMap()->Unregister(&p);
      realm->RemoveFromClassLists(p.object);
      delete p.object;
    }
    realm.reset();
    TAZ::DestroyClassManager();
    TAZ::DestroyHandleManager();
    KOB::FS::ClearRoot();
  }
  std::unique_ptr<TAZ::Realm> realm;
  std::vector<Placed> placed;
};

// The world is built before the timed loop. It holds 1,000 Villas for 10,000 objects and 5,000 for
// 50,000, which is the number to hold the "found" counter against.
void RunQuery(benchmark::State& state, const char* classText) {
  World world(int(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    TAZ::CQuery q;
    found = q.Run(world.realm.get(), classText, -1, nullptr).Size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = double(found);
}

void BM_QueryClassList(benchmark::State& state) { RunQuery(state, "Villa"); }
void BM_QueryMapWalk(benchmark::State& state) { RunQuery(state, "Villa, Villa"); }

BENCHMARK(BM_QueryClassList)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryMapWalk)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

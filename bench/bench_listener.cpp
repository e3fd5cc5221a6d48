// The sound listener's update over a map of sounding objects (the map query, the channel slots
// and the starts), against the bare map query of the same circle.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/sndSystem.h"
#include "TAZ/geListener.h"
#include "TAZ/geMap.h"

using namespace KOB;
using namespace TAZ::Listener;

namespace {

// A back end that plays nothing but keeps which channels are busy.
class QuietLib : public ISoundLib {
 public:
  // A started channel stays busy until Stop, since no sound here ends by itself. The channel must
  // be below the count given to Init, as the index is not checked.
  int Play(int channel, const char*, int, u32) override {
    busy[std::size_t(channel)] = true;
    return SOUND_OK;
  }
  bool IsPlaying(int channel) override { return busy[std::size_t(channel)]; }
  void Stop(int channel) override { busy[std::size_t(channel)] = false; }
  void SetPaused(int, bool) override {}
  int GetMaxChannels() override { return int(busy.size()); }
  int GetVolume(int) override { return 50; }
  void SetVolume(int, int) override {}
  int GetLengthMs(const char*) override { return 0; }
  void SetPosition(int, float, float, float) override {}
  void SetListener(float, float, float, float, float, float) override {}
  // Sizes the table that GetMaxChannels reports; before this call there are no channels and no
  // valid index.
  bool Init(int channels, void**) override {
    busy.assign(std::size_t(channels), false);
    return true;
  }
  void Update() override {}
  bool SupportsReverb() override { return false; }
  bool IsReverbEnabled() override { return false; }
  void EnableReverb(bool) override {}
  void SetMasterVolume(int) override {}
  int GetMasterVolume() override { return 100; }
  void MuteAll() override {}
  void UnmuteAll() override {}
  void SetRolloffFactor(float) override {}
  void SetDistanceFactor(float) override {}
  void SetMinMaxDistance(int, float, float) override {}
  void SetMinMaxDistanceAll(float, float) override {}
  std::vector<bool> busy;
};

// A map object that stores its own slot index for the map, with -1 until the map sets one. The
// sound and start time are read back through MapWorld::GetSound.
struct Obj : TAZ::IMapObject {
  KOB::Point GetPos() const override { return pos; }
  u32 GetMapFlags() const override { return 8; }
  s32 GetMapSlotIndex() const override { return slot; }
  void SetMapSlotIndex(s32 i) override { slot = i; }
  KOB::Point pos{-1, -1, -1};  // off the map
  s32 slot = -1, handle = 0, start = 0;
  Atom sound;
};

// The listener's view of the game, answered from a real CMap and fixed values, so that the clock
// is the only thing that changes between updates.
class MapWorld : public IWorld {
 public:
  explicit MapWorld(int count) : map(KOB::Point(64000, 64000, 0)) {
    // A square of objects around the listener, 400 units apart; every fourth one sounds.
    int side = 1;
    while (side * side < count) ++side;
    // For 1000 objects side is 32, as 31 * 31 = 961 is too few. Object 33 then stands in column 1,
    // row 1, at 32000 + 400 - 6400 = 26000 on both axes.
    for (int i = 0; i < count; ++i) {
      auto o = std::make_unique<Obj>();
      o->handle = 0x100 * (i + 1);
      // Both sides in use, 32 and 100, divide by 4, so the sounding objects form straight columns
      // 1600 units apart. StartSound defines "well" but no "silence".
      o->sound = Atom(i % 4 == 0 ? "well" : "silence");
      // Move comes before pos is set, so during the call GetPos still gives the position off the
      // map, as for an object being placed for the first time.
      map.Move(o.get(), KOB::Point(32000 + (i % side) * 400 - side * 200,
                                   32000 + (i / side) * 400 - side * 200, 0));
      o->pos = KOB::Point(32000 + (i % side) * 400 - side * 200,
                          32000 + (i / side) * 400 - side * 200, 0);
      byHandle[o->handle] = o.get();
      objects.push_back(std::move(o));
    }
  }
  ~MapWorld() override {
    // The members are destroyed in reverse order, objects before map, so without this loop the map
    // would be left holding pointers to freed objects.
    for (auto& o : objects) map.Unregister(o.get());
  }
  bool HasSession() override { return true; }
  s32 GetRealTime() override { return now; }
  bool IsPaused() override { return false; }
  s32 GetTimeFactor() override { return 1000; }
  bool IsWindowActive() override { return true; }
  // The camera is in renderer units, 100 map units each: 320 is 32000 on the map, the middle of
  // the square. It looks along x and down at 45 degrees.
  bool GetCamera(float p[3], float d[3]) override {
    p[0] = 320, p[1] = 320, p[2] = 30;
    d[0] = 1, d[1] = 0, d[2] = -1;
    return true;
  }
  u16 GetGroundHeight(const KOB::Point&) override { return 0; }
  void EnumerateCircle(const KOB::Point& c, s32 r, TAZ::IMapEnum* e) override {
    map.EnumerateCircle(c.x, c.y, c.z, r, e);
  }
  // A constant in place of a random number keeps the runs repeatable.
  s32 SyncRandom(s32) override { return 0; }
  TAZ::IMapObject* FindObject(s32 h) override {
    auto it = byHandle.find(h);
    return it == byHandle.end() ? nullptr : it->second;
  }
  // The cast relies on the constructor putting nothing but Obj into the map.
  s32 GetHandle(TAZ::IMapObject* o) override { return static_cast<Obj*>(o)->handle; }
  void GetSound(TAZ::IMapObject* o, Atom& name, s32& start) override {
    name = static_cast<Obj*>(o)->sound;
    start = static_cast<Obj*>(o)->start;
  }
  // Changes to an object's sound are dropped, so GetSound gives the same answer at every update.
  void SetSoundAt(TAZ::IMapObject*, const Atom&, s32) override {}
  void StopSound(TAZ::IMapObject*) override {}
  KOB::Point GetVisualPos(TAZ::IMapObject* o) override { return o->GetPos(); }
  s32 GetTime(TAZ::IMapObject*) override { return now; }
  Atom GetEntitySound(TAZ::IMapObject*) override { return Atom::Empty(); }
  void GetAttachments(TAZ::IMapObject*, std::vector<TAZ::IMapObject*>&) override {}

  TAZ::CMap map;
  std::vector<std::unique_ptr<Obj>> objects;
  // Plain pointers into objects, which owns them.
  std::map<s32, TAZ::IMapObject*> byHandle;
  // The one clock behind GetRealTime and GetTime, in milliseconds; the benchmark moves it on by
  // hand.
  s32 now = 1000;
};

void StartSound() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_listener";
  std::filesystem::create_directories(folder / "defs");
  std::ofstream(folder / "sound.xml")
      << "<sound-conf max_channels=\"32\" enable=\"1\" rolloff_factor=\"1\">"
         "<type id=\"world\" channels=\"24\" volume=\"70\" enable=\"1\" positional=\"1\"/>"
         "<sounds path=\"defs\"/></sound-conf>";
  std::ofstream(folder / "defs" / "well.xml")
      << "<sound type=\"world\"><sample file=\"w.wav\" frequency=\"1\"/></sound>";
  RCPtr<IFileSystem> fs;
  CreateNativeFS(fs, folder.string().c_str());
  // The root must be set before Init, which is given sound.xml as a name relative to it.
  FS::SetRoot(fs);
  Sound::Init(std::make_unique<QuietLib>(), "sound.xml", nullptr);
}

// One listener update (every 40 ms) with N objects within a radius of 60 renderer units.
void BM_ListenerUpdate(benchmark::State& state) {
  // The sound system is set up before the listener is made, and world is declared before listener
  // so that it outlives it.
  StartSound();
  MapWorld world(int(state.range(0)));
  SoundListener listener(world);
  listener.SetHeightRadius(0, 60, 100, 60);
  for (auto _ : state) {
    world.now += 40;
    listener.Update();
  }
  // Items are all objects on the map, not just those in the circle. At 400 units apart a radius of
  // 6000 holds about 700 objects for either N, of which a quarter sound, far more than the 24
  // channels of the "world" type.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  int playing = 0;
  for (const auto& slot : listener.GetSlots()) playing += slot.playing;
  state.counters["playing"] = playing;
  state.counters["refused"] = listener.GetStats().refused[Atom("world")];
  // Undoes StartSound, so that the run with the next N can set everything up again.
  Sound::Shutdown();
  FS::ClearRoot();
}
BENCHMARK(BM_ListenerUpdate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The bare map query of the same circle with a visitor that only counts: what the listener adds
// on top of finding its objects.
void BM_MapQueryOnly(benchmark::State& state) {
  // Visits every object offered and never ends the query early, so n is the full count for the
  // circle.
  struct Count : TAZ::IMapEnum {
    int Visit(TAZ::IMapObject*) override {
      ++n;
      return kGoOn;
    }
    u32 GetAcceptedFlags() override { return kAcceptedFlags; }
    int n = 0;
  };
  MapWorld world(int(state.range(0)));
  for (auto _ : state) {
    Count c;
    // The listener's circle in map units: the camera's 320 * 100 as centre and 60 * 100 as radius.
    // No sound system is needed here.
    world.map.EnumerateCircle(32000, 32000, 0, 6000, &c);
    benchmark::DoNotOptimize(c.n);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapQueryOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

// Persistence streams: save and load speed for 10,000 small records, with cereal's binary archive
// saving and loading the same records (its shared pointers tracked as ours are) as the peer.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <chrono>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/psPersistStream.h"

using namespace KOB;

namespace {

// Compares saving and loading of small linked records through the persistence stream and through
// cereal, then stresses the stream with a long chain. Records are built in memory, written as a
// count followed by pointers, and read back through a factory that creates objects by class id.
// Loaded records belong to g_Loaded, since the stream hands out raw pointers; the load benchmarks
// clear it before each round. The chain benchmarks also compare wall time with the CPU time of the
// process.
constexpr u32 kRecordId = 0x72656364;  // 'recd'

struct Record : IPersistent {
  u32 id = 0;
  s32 x = 0, y = 0;
  u16 flags = 0;
  bool alive = true;
  std::string name;
  // Does not own the record it points to: the vector that built the records does, or g_Loaded
  // after a load.
  Record* parent = nullptr;
  // One method serves both directions, as the stream gets the address of each field and either
  // reads or writes it. The order of the calls is therefore the format. The pointer comes back as
  // a return value, which on loading is the record read.
  void Persist(IPersistStream* s) override {
    s->Label("Record");
    s->PersistU32(&id);
    s->PersistS32(&x);
    s->PersistS32(&y);
    s->PersistU16(&flags);
    s->PersistBool(&alive);
    PersistString(s, name);
    parent = s->PersistPtr(parent);
  }
  u32 GetClassId() override { return kRecordId; }
};

std::vector<std::unique_ptr<Record>> g_Loaded;

// 10,000 records; every record but the first refers to an earlier one (written as a repeat).
std::vector<std::unique_ptr<Record>> MakeRecords() {
  std::vector<std::unique_ptr<Record>> records;
  for (u32 i = 0; i < 10000; ++i) {
    auto r = std::make_unique<Record>();
    r->id = i;
    r->x = s32(i * 37);
    r->y = -s32(i);
    r->flags = u16(i);
    r->name = "record" + std::to_string(i);
    // Half the index is always an earlier record, so it exists already: record 1 points to 0 and
    // record 9999 to 4999.
    r->parent = i ? records[i / 2].get() : nullptr;
    records.push_back(std::move(r));
  }
  return records;
}

void SaveAll(const std::vector<std::unique_ptr<Record>>& records, RCPtr<IBlock> block) {
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  // A local copy is needed because the stream takes an address. The count goes first, so that the
  // loader knows how many pointers to read.
  s32 count = s32(records.size());
  s->PersistS32(&count);
  for (auto& r : records) s->PersistPtr(r.get());
  s->Close();
}

void BM_PersistSave(benchmark::State& state) {
  auto records = MakeRecords();
  u32 bytes = 0;
  for (auto _ : state) {
    RCPtr<IBlock> block = CreateMemBlock(65536);
    SaveAll(records, block);
    // Read after SaveAll has closed the stream, so the size covers the finished output.
    bytes = block->GetSize();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_PersistSave)->Unit(benchmark::kMillisecond);

void BM_PersistLoad(benchmark::State& state) {
  // Has to be registered under the id that GetClassId returns before anything is loaded. The new
  // record is stored in g_Loaded first and its raw pointer is passed on, so it has an owner from
  // the start.
  CPersistFactory::Instance()->RegisterPlain(
      kRecordId, [] { return g_Loaded.emplace_back(new Record).get(); });
  RCPtr<IBlock> block = CreateMemBlock(65536);
  SaveAll(MakeRecords(), block);
  for (auto _ : state) {
    // Runs on the clock, so from the second iteration on, freeing the 10,000 records of the round
    // before is part of the load time. Reserving ahead keeps the vector from growing during the
    // load.
    g_Loaded.clear();
    g_Loaded.reserve(10000);
    RCPtr<IPersistStream> s;
    Persist::OpenStream(s, Persist::MODE_READ, block);
    s32 count = 0;
    s->PersistS32(&count);
    // The returned pointer can be dropped, because the factory has already put the record into
    // g_Loaded.
    for (s32 i = 0; i < count; ++i) s->PersistPtr<Record>(nullptr);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * block->GetSize());
}
BENCHMARK(BM_PersistLoad)->Unit(benchmark::kMillisecond);

// The peer: the same fields, each parent written as a reference to a record saved before.
struct CerealRecord {
  u32 id = 0;
  s32 x = 0, y = 0;
  u16 flags = 0;
  bool alive = true;
  std::string name;
  std::shared_ptr<CerealRecord> parent;
  template <class Archive>
  void serialize(Archive& a) {
    // As in Record, one list of fields serves saving and loading. cereal writes the contents of a
    // shared pointer the first time it meets it and just an id afterwards, which matches the
    // repeats of the stream.
    a(id, x, y, flags, alive, name, parent);
  }
};

std::vector<std::shared_ptr<CerealRecord>> MakeCerealRecords() {
  std::vector<std::shared_ptr<CerealRecord>> out;
  for (const auto& r : MakeRecords()) {
    auto c = std::make_shared<CerealRecord>();
    c->id = r->id;
    c->x = r->x;
    c->y = r->y;
    c->flags = r->flags;
    c->alive = r->alive;
    c->name = r->name;
    // The id equals the index in MakeRecords, so this rebuilds the same links between the copies;
    // id 0 has no parent.
    c->parent = r->id ? out[r->id / 2] : nullptr;
    out.push_back(std::move(c));
  }
  return out;
}

std::string CerealSave(const std::vector<std::shared_ptr<CerealRecord>>& records) {
  std::ostringstream os(std::ios::binary);
  {
    cereal::BinaryOutputArchive archive(os);
    archive(records);
  }
  // Taking the string from an rvalue stream lets the library move the buffer out instead of
  // copying it.
  return std::move(os).str();
}

// Reads the caller's bytes in place.
struct ViewBuf : std::streambuf {
  // The string must outlive the buffer and stay unchanged. The cast is there because setg wants a
  // non-const pointer; the bytes are read, not written, and the end of the string reads as end of
  // file.
  ViewBuf(const std::string& bytes) {
    char* p = const_cast<char*>(bytes.data());
    setg(p, p, p + bytes.size());
  }
};

void BM_CerealSave(benchmark::State& state) {
  auto records = MakeCerealRecords();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = CerealSave(records).size();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CerealSave)->Unit(benchmark::kMillisecond);

void BM_CerealLoad(benchmark::State& state) {
  const std::string bytes = CerealSave(MakeCerealRecords());
  for (auto _ : state) {
    ViewBuf buf(bytes);
    std::istream is(&buf);
    cereal::BinaryInputArchive archive(is);
    std::vector<std::shared_ptr<CerealRecord>> loaded;
    archive(loaded);
    // Compares pointers, not values: the last record must share the very object at index 4999,
    // which shows that links were restored as links and not as copies.
    if (loaded.size() != 10000 || loaded.back()->parent != loaded[9999 / 2]) {
      state.SkipWithError("the records did not load");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_CerealLoad)->Unit(benchmark::kMillisecond);

// 100,000 records, each holding the next. Saved from the head they nest 100,000 deep, and the
// recursion continues on stacks of its own; saved from the tail (argument 0), each record is a new
// object whose next is a repeat: the same bytes' worth of work without the nesting.
// Time is wall time, CPU time the whole process's (the nested work runs on stacks of its own);
// wall_per_cpu is their ratio.
constexpr u32 kChain = 100000;

// Counts the CPU time of all threads of the process, so work done away from the calling thread is
// included.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Wall and process CPU time over the timed part of a run.
struct WallAndCpu {
  double wall = 0, cpu = 0;
  std::chrono::steady_clock::time_point wallStart;
  double cpuStart = 0;
  void Start() {
    wallStart = std::chrono::steady_clock::now();
    cpuStart = ProcessSeconds();
  }
  void Stop() {
    cpu += ProcessSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  }
  void Report(benchmark::State& state) const {
    state.counters["wall_per_cpu"] = cpu > 0 ? wall / cpu : 0;
  }
};

std::vector<std::unique_ptr<Record>> MakeChain() {
  std::vector<std::unique_ptr<Record>> records(kChain);
  // Built from the tail, so that the next record exists when its address is taken. The test
  // decrements before the body runs, so the unsigned index goes from 99999 down to 0 without
  // wrapping inside the loop.
  for (u32 i = kChain; i-- > 0;) {
    records[i] = std::make_unique<Record>();
    records[i]->id = i;
    records[i]->name = "link";
    records[i]->parent = i + 1 < kChain ? records[i + 1].get() : nullptr;
  }
  return records;
}

void SaveChain(const std::vector<std::unique_ptr<Record>>& records, bool nested,
               RCPtr<IBlock> block) {
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  // Nested, the head alone is written and the rest follows through Record::Persist, so the count
  // is 1. The loader needs no flag: it reads as many pointers as the count says and still gets the
  // whole chain.
  s32 count = nested ? 1 : s32(records.size());
  s->PersistS32(&count);
  if (nested)
    s->PersistPtr(records.front().get());
  else
    for (u32 i = kChain; i-- > 0;) s->PersistPtr(records[i].get());
  s->Close();
}

void BM_PersistChainSave(benchmark::State& state) {
  auto records = MakeChain();
  WallAndCpu times;
  for (auto _ : state) {
    times.Start();
    SaveChain(records, state.range(0) != 0, CreateMemBlock(1 << 20));
    times.Stop();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kChain);
  times.Report(state);
}
BENCHMARK(BM_PersistChainSave)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_PersistChainLoad(benchmark::State& state) {
  CPersistFactory::Instance()->RegisterPlain(
      kRecordId, [] { return g_Loaded.emplace_back(new Record).get(); });
  RCPtr<IBlock> block = CreateMemBlock(1 << 20);
  SaveChain(MakeChain(), state.range(0) != 0, block);
  WallAndCpu times;
  for (auto _ : state) {
    // Unlike in BM_PersistLoad, freeing the 100,000 records of the round before stays off the
    // clock.
    state.PauseTiming();
    g_Loaded.clear();
    g_Loaded.reserve(kChain);
    state.ResumeTiming();
    times.Start();
    RCPtr<IPersistStream> s;
    Persist::OpenStream(s, Persist::MODE_READ, block);
    s32 count = 0;
    s->PersistS32(&count);
    for (s32 i = 0; i < count; ++i) s->PersistPtr<Record>(nullptr);
    times.Stop();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kChain);
  times.Report(state);
}
BENCHMARK(BM_PersistChainLoad)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// String-map lookups and an int-array sort in the script language and in Lua 5.4, measured in one
// run so their ratio can be read directly; and the map's keyed lookup against a scan of its keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "KOB/crDebug.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

using namespace TAZSC;

namespace {

// 1,000 keys entered, then 20,000 lookups that each build their key.
const char* const kMapMain = R"(int main() {
  stringmap m;
  int i, j, n;
  for (i = 0; i < 1000; i += 1) m["key" + i] = "v";
  for (j = 0; j < 20; j += 1)
    for (i = 0; i < 1000; i += 1)
      if (m.exists("key" + i)) n += 1;
  return n;
})";
const char* const kMapLua = R"(
local m, n = {}, 0
for i = 0, 999 do m["key" .. i] = "v" end
for j = 0, 19 do
  for i = 0, 999 do
    if m["key" .. i] ~= nil then n = n + 1 end
  end
end
return n)";

// Insertion sort of 3,000 pseudo-random numbers: about 2.25 million element reads and writes.
const char* const kSortMain = R"(int main() {
  intarray a;
  int n = 3000, i, j, v, seed = 12345;
  for (i = 0; i < n; i += 1) {
    seed = (seed * 1103515245 + 12345) & 2147483647;
    a[i] = seed % 100000;
  }
  for (i = 1; i < n; i += 1) {
    v = a[i];
    j = i - 1;
    while (j >= 0 && a[j] > v) {
      a[j + 1] = a[j];
      j -= 1;
    }
    a[j + 1] = v;
  }
  return a[0];
})";
const char* const kSortLua = R"(
local a, n, seed = {}, 3000, 12345
for i = 0, n - 1 do
  seed = (seed * 1103515245 + 12345) & 2147483647
  a[i] = seed % 100000
end
for i = 1, n - 1 do
  local v, j = a[i], i - 1
  while j >= 0 and a[j] > v do
    a[j + 1] = a[j]
    j = j - 1
  end
  a[j + 1] = v
end
return a[0])";

struct ScriptSystem {
  ScriptSystem() {
    KOB::Debug::SetOutputDebugString(false);
    TAZ::CreateHandleManager(1 << 14, 1 << 13);
    InitScriptSystem(nullptr, 0);
  }
  ~ScriptSystem() {
    ShutdownScriptSystem();
    TAZ::DestroyHandleManager();
  }
};

ScriptSystem& System() {
  static ScriptSystem s;
  return s;
}

void RunScript(benchmark::State& state, const char* source, s32 expected) {
  System();
  std::vector<u8> block = CompileScriptSource("bench.vqs", source, nullptr);
  if (block.empty()) {
    state.SkipWithError("script does not compile");
    return;
  }
  s32 result = 0;
  for (auto _ : state) {
    CInterpreter* in = CInterpreter::Create();
    in->Call(block.data());
    in->Execute(kNestedBudget);
    if (in->GetRunState() != kRunFinished) state.SkipWithError("script did not finish");
    in->GetValue(0, &result);
    in->Destroy();
  }
  if (expected >= 0 && result != expected) state.SkipWithError("wrong result");
}

void RunLua(benchmark::State& state, const char* source, s32 expected) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, source) != LUA_OK) {
    state.SkipWithError("Lua chunk does not load");
    lua_close(L);
    return;
  }
  lua_Integer result = 0;
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) state.SkipWithError("Lua chunk failed");
    result = lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  lua_close(L);
  if (expected >= 0 && result != expected) state.SkipWithError("wrong result");
}

void BM_Script_MapLookup(benchmark::State& s) { RunScript(s, kMapMain, 20000); }
void BM_Lua_MapLookup(benchmark::State& s) { RunLua(s, kMapLua, 20000); }
void BM_Script_InsertionSort3K(benchmark::State& s) { RunScript(s, kSortMain, -1); }
void BM_Lua_InsertionSort3K(benchmark::State& s) { RunLua(s, kSortLua, -1); }

BENCHMARK(BM_Script_MapLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_MapLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_InsertionSort3K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_InsertionSort3K)->Unit(benchmark::kMillisecond);

// The map's lookup by its key order against the scan of every key in order, over the same keys.
s32 ScanFind(const CKQSCStrMap& m, const char* key) {
  for (const auto& [k, index] : m.Keys())
    if (std::strcmp(ScriptString::TextOf(k.Get()), key) == 0) return index;
  return -1;
}

template <bool Keyed>
void MapFind(benchmark::State& state) {
  System();
  const int n = int(state.range(0));
  CKQSCStrMap m;
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) {
    keys.push_back("key" + std::to_string(i * 7919 % n));
    ScriptString* k = ScriptString::New(keys.back().c_str());
    m.IndexOf(k);
    ScriptString::Release(k);
  }
  for (const std::string& k : keys)
    if (m.Find(k.c_str()) != ScanFind(m, k.c_str())) state.SkipWithError("lookups disagree");
  s64 sum = 0;
  for (auto _ : state)
    for (const std::string& k : keys) sum += Keyed ? m.Find(k.c_str()) : ScanFind(m, k.c_str());
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(MapFind<true>)->Name("BM_StrMapFind_Keyed")->Arg(16)->Arg(1000);
BENCHMARK(MapFind<false>)->Name("BM_StrMapFind_Scan")->Arg(16)->Arg(1000);

// Prints "name: ours / Lua = ratio" for each pair after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      std::string name = r.benchmark_name();
      double t = r.GetAdjustedRealTime();
      if (name.rfind("BM_Script_", 0) == 0) m_Ours[name.substr(10)] = t;
      if (name.rfind("BM_Lua_", 0) == 0) m_Lua[name.substr(7)] = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : m_Ours)
      if (auto it = m_Lua.find(name); it != m_Lua.end() && it->second > 0)
        std::printf("ratio %-18s ours / Lua = %.2f\n", name.c_str(), ours / it->second);
  }

 private:
  std::map<std::string, double> m_Ours, m_Lua;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

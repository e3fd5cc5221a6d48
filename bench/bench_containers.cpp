// String-map lookups and an int-array sort in the script language and in Lua 5.4, measured in one
// run so their ratio can be read directly; and the map's keyed lookup against a scan of its keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "benchLua.h"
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

BenchLua::ScriptSystem& System() {
  static BenchLua::ScriptSystem s;
  return s;
}

void RunScript(benchmark::State& state, const char* source, s32 expected) {
  System();
  s32 result = BenchLua::RunScript(state, source);
  if (expected >= 0 && result != expected) state.SkipWithError("wrong result");
}

void RunLua(benchmark::State& state, const char* source, s32 expected) {
  lua_Integer result = BenchLua::RunLua(state, source);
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

}  // namespace

int main(int argc, char** argv) { return BenchLua::Main(argc, argv); }

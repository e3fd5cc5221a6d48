// The same small programs in the script language, in Lua 5.4 and in LuaJIT's interpreter (luajit
// -joff, where installed), measured in one run so their ratios can be read directly: recursive
// fib(27) (a function-library function), a 10-million-step integer loop, a string built piece by
// piece, and a sort of 10,000 integers written in the language itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "benchLua.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geHandle.h"
#include "TAZ/geScriptParser.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

using namespace TAZSC;

namespace {

const char* const kFibScript = R"(int fib(int n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
})";
const char* const kFibMain = "int main() { return fib(27); }";
const char* const kFibLua = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
return fib(27))";

const char* const kLoopMain = R"(int main() {
  int i, s;
  for (i = 0; i < 10000000; i += 1) s += i;
  return s;
})";
const char* const kLoopLua = R"(
local s = 0
for i = 0, 9999999 do s = s + i end
return s)";

const char* const kStringMain = R"(int main() {
  int i;
  string s;
  for (i = 0; i < 20000; i += 1) s += "ab";
  return 0;
})";
const char* const kStringLua = R"(
local s = ""
for i = 0, 19999 do s = s .. "ab" end
return 0)";

// Shell sort of pseudo-random numbers from a linear congruential generator.
const char* const kSortMain = R"(int main() {
  intarray a;
  int n = 10000, i, j, gap, v, seed = 12345;
  for (i = 0; i < n; i += 1) {
    seed = (seed * 1103515245 + 12345) & 2147483647;
    a[i] = seed % 100000;
  }
  gap = n / 2;
  while (gap > 0) {
    for (i = gap; i < n; i += 1) {
      v = a[i];
      j = i;
      while (j >= gap && a[j - gap] > v) {
        a[j] = a[j - gap];
        j -= gap;
      }
      a[j] = v;
    }
    gap = gap / 2;
  }
  return a[0];
})";
const char* const kSortLua = R"(
local a, n, seed = {}, 10000, 12345
for i = 0, n - 1 do
  seed = (seed * 1103515245 + 12345) & 2147483647
  a[i] = seed % 100000
end
local gap = n // 2
while gap > 0 do
  for i = gap, n - 1 do
    local v, j = a[i], i
    while j >= gap and a[j - gap] > v do
      a[j] = a[j - gap]
      j = j - gap
    end
    a[j] = v
  end
  gap = gap // 2
end
return a[0])";
// The same sort in the Lua that LuaJIT reads: without integers, "&" or "//", the generator's
// product is taken modulo 2^31 in two parts that a double holds exactly
// (1103515245 = 16838 * 65536 + 20077).
const char* const kSortLuaJIT = R"(
local a, n, seed = {}, 10000, 12345
for i = 0, n - 1 do
  seed = ((seed * 16838) % 32768 * 65536 + seed * 20077 + 12345) % 2147483648
  a[i] = seed % 100000
end
local gap = math.floor(n / 2)
while gap > 0 do
  for i = gap, n - 1 do
    local v, j = a[i], i
    while j >= gap and a[j - gap] > v do
      a[j] = a[j - gap]
      j = j - gap
    end
    a[j] = v
  end
  gap = math.floor(gap / 2)
end
return a[0])";

// fib comes from a function library, loaded as the game loads its libraries at start-up.
struct ScriptSystem {
  ScriptSystem() {
    KOB::Debug::SetOutputDebugString(false);
    TAZ::CreateHandleManager(1 << 14, 1 << 13);
    InitScriptSystem(nullptr, 0);
    folder = std::filesystem::temp_directory_path() /
             ("zun-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder / "Data/Scripts/Functions");
    std::ofstream(folder / "Data/Scripts/Functions/fib.vqs") << kFibScript;
    KOB::RCPtr<KOB::IFileSystem> root;
    KOB::CreateNativeFS(root, folder.string().c_str());
    KOB::FS::SetRoot(root);
    TAZ::CParser parser;
    parser.Start();
    while (!parser.IsDone()) parser.Step();
  }
  ~ScriptSystem() {
    ShutdownScriptSystem();
    KOB::FS::ClearRoot();
    std::filesystem::remove_all(folder);
    TAZ::DestroyHandleManager();
  }
  std::filesystem::path folder;
};

ScriptSystem& System() {
  static ScriptSystem s;
  return s;
}

// Lua 5.4's result of the program, its low 32 bits (the script's ints wrap); false when it fails.
bool LuaResult(const char* luaSource, s32& result) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const bool ran = luaL_dostring(L, luaSource) == LUA_OK;
  result = ran ? s32(u32(lua_tointeger(L, -1))) : 0;
  lua_close(L);
  return ran;
}

// The script's result must be Lua's on the same program, so a faster run that computes something
// else does not count.
void RunScript(benchmark::State& state, const char* source, const char* luaSource) {
  System();
  const s32 result = BenchLua::RunScript(state, source);
  s32 expected;
  if (!LuaResult(luaSource, expected) || result != expected)
    state.SkipWithError("the script's result differs from Lua's");
}

void RunLua(benchmark::State& state, const char* source) {
  benchmark::DoNotOptimize(BenchLua::RunLua(state, source));
}

void BM_Script_Fib27(benchmark::State& s) { RunScript(s, kFibMain, kFibLua); }
void BM_Lua_Fib27(benchmark::State& s) { RunLua(s, kFibLua); }
void BM_Script_Loop10M(benchmark::State& s) { RunScript(s, kLoopMain, kLoopLua); }
void BM_Lua_Loop10M(benchmark::State& s) { RunLua(s, kLoopLua); }
void BM_Script_StringBuild(benchmark::State& s) { RunScript(s, kStringMain, kStringLua); }
void BM_Lua_StringBuild(benchmark::State& s) { RunLua(s, kStringLua); }
void BM_Script_Sort10K(benchmark::State& s) { RunScript(s, kSortMain, kSortLua); }
void BM_Lua_Sort10K(benchmark::State& s) { RunLua(s, kSortLua); }

BENCHMARK(BM_Script_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Loop10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Loop10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_StringBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_StringBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Sort10K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Sort10K)->Unit(benchmark::kMillisecond);

#ifdef ZUN_LUAJIT
// LuaJIT's result must be Lua 5.4's too.
void RunLuaJIT(benchmark::State& state, const char* source, const char* luaSource) {
  const double result = BenchLua::RunLuaJIT(state, source);
  s32 expected;
  if (!LuaResult(luaSource, expected) || s32(u32(u64(s64(result)))) != expected)
    state.SkipWithError("LuaJIT's result differs from Lua's");
}

void BM_LuaJIT_Fib27(benchmark::State& s) { RunLuaJIT(s, kFibLua, kFibLua); }
void BM_LuaJIT_Loop10M(benchmark::State& s) { RunLuaJIT(s, kLoopLua, kLoopLua); }
void BM_LuaJIT_StringBuild(benchmark::State& s) { RunLuaJIT(s, kStringLua, kStringLua); }
void BM_LuaJIT_Sort10K(benchmark::State& s) { RunLuaJIT(s, kSortLuaJIT, kSortLua); }
BENCHMARK(BM_LuaJIT_Fib27)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaJIT_Loop10M)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaJIT_StringBuild)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaJIT_Sort10K)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) { return BenchLua::Main(argc, argv); }

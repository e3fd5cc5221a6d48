// The script language beside Lua 5.4 in one benchmark run: a script system for the run, loops that
// run a compiled script or a Lua chunk once per iteration, and a reporter that prints the ratio of
// each "BM_Script_X" to its "BM_Lua_X" (and to "BM_LuaJIT_X", LuaJIT's interpreter, where built)
// after the table.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "KOB/crDebug.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

namespace BenchLua {

struct ScriptSystem {
  ScriptSystem() {
    KOB::Debug::SetOutputDebugString(false);
    TAZ::CreateHandleManager(1 << 14, 1 << 13);
    TAZSC::InitScriptSystem(nullptr, 0);
  }
  ~ScriptSystem() {
    TAZSC::ShutdownScriptSystem();
    TAZ::DestroyHandleManager();
  }
};

// Compiles "int main()" source and runs it once per iteration on a fresh interpreter; the last
// result. The script system must exist.
inline TAZSC::s32 RunScript(benchmark::State& state, const char* source) {
  using namespace TAZSC;
  std::vector<u8> block = CompileScriptSource("bench.vqs", source, nullptr);
  if (block.empty()) {
    state.SkipWithError("script does not compile");
    return 0;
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
  return result;
}

// Runs the chunk once per iteration; its last integer result.
inline lua_Integer RunLua(benchmark::State& state, const char* source) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, source) != LUA_OK) {
    state.SkipWithError("Lua chunk does not load");
    lua_close(L);
    return 0;
  }
  lua_Integer result = 0;
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) state.SkipWithError("Lua chunk failed");
    result = lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  lua_close(L);
  return result;
}

#ifdef ZUN_LUAJIT
// Runs the chunk with LuaJIT's interpreter ("luajit -joff", a program of its own: its lua_* symbols
// would clash with Lua 5.4's in one binary) once per iteration, each run timed by the program
// itself around the call alone and reported as the iteration's manual time; the last result (as
// a double, LuaJIT's number). The benchmark must use manual time.
inline double RunLuaJIT(benchmark::State& state, const char* source) {
  // Loads the chunk once and calls it as often as asked, printing each call's monotonic-clock
  // time and result.
  static const char* const kHarness = R"(
local ffi = require("ffi")
ffi.cdef[[
typedef struct { long sec; long nsec; } bench_timespec;
int clock_gettime(int clock, bench_timespec* ts);
]]
local ts = ffi.new("bench_timespec")
local function now()
  ffi.C.clock_gettime(1, ts)
  return tonumber(ts.sec) + tonumber(ts.nsec) * 1e-9
end
local f = assert(loadfile(arg[1]))
for k = 1, tonumber(arg[2]) do
  local t0 = now()
  local r = f()
  local t = now() - t0
  io.write(string.format("%.9f %.0f\n", t, tonumber(r) or 0))
  io.flush()
end)";
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("zun-luajit-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  std::ofstream(dir / "harness.lua") << kHarness;
  std::ofstream(dir / "chunk.lua") << source;
  const std::string command = std::string(ZUN_LUAJIT) + " -joff " + (dir / "harness.lua").string() +
                              " " + (dir / "chunk.lua").string() + " " +
                              std::to_string(state.max_iterations) + " 2>/dev/null";
  FILE* program = popen(command.c_str(), "r");
  double result = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (!program || std::fscanf(program, "%lf %lf", &seconds, &result) != 2) {
      state.SkipWithError("luajit did not run the chunk");
      break;
    }
    state.SetIterationTime(seconds);
  }
  if (program) pclose(program);
  fs::remove_all(dir);
  return result;
}
#endif

// Prints "ratio NAME ours / Lua = R" for each pair after the table, and ours / LuaJIT's interpreter
// where it ran.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      std::string name = r.benchmark_name();
      double t = r.GetAdjustedRealTime();
      if (name.rfind("BM_Script_", 0) == 0) m_Ours[name.substr(10)] = t;
      if (name.rfind("BM_Lua_", 0) == 0) m_Lua[name.substr(7)] = t;
      if (name.rfind("BM_LuaJIT_", 0) == 0) m_LuaJIT[name.substr(10, name.find('/') - 10)] = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : m_Ours) {
      auto lua = m_Lua.find(name);
      auto jit = m_LuaJIT.find(name);
      const bool hasLua = lua != m_Lua.end() && lua->second > 0;
      const bool hasJit = jit != m_LuaJIT.end() && jit->second > 0;
      if (hasLua) std::printf("ratio %-18s ours / Lua = %.2f", name.c_str(), ours / lua->second);
      if (hasLua && hasJit) std::printf(", ours / LuaJIT -joff = %.2f", ours / jit->second);
      if (!hasLua && hasJit)
        std::printf("ratio %-18s ours / LuaJIT -joff = %.2f", name.c_str(), ours / jit->second);
      if (hasLua || hasJit) std::printf("\n");
    }
  }

 private:
  std::map<std::string, double> m_Ours, m_Lua, m_LuaJIT;
};

// The benchmark program's main: the usual run, with the ratios at the end.
inline int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace BenchLua

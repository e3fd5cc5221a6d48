// The script language beside Lua 5.4 in one benchmark run: a script system for the run, loops that
// run a compiled script or a Lua chunk once per iteration, and a reporter that prints the ratio of
// each "BM_Script_X" to its "BM_Lua_X" after the table.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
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

// Prints "ratio NAME ours / Lua = R" for each pair after the table.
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

// The benchmark program's main: the usual run, with the ratios at the end.
inline int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace BenchLua

// Building a long text in the script language and in Lua 5.4, measured in one run: 20,000 pieces
// of two characters joined by repeated concatenation (s = s + piece, a new string each time), by
// appending in place (s += piece, the script language only), and by a string builder (the script
// natives; in Lua the table.concat idiom that serves the same purpose).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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

using namespace TAZSC;

namespace {

// Every program returns the length of the text, 40,000.
const char* const kConcatMain = R"(int main() {
  int i;
  string s;
  for (i = 0; i < 20000; i += 1) s = s + "ab";
  return strlen(s);
})";
const char* const kConcatLua = R"(
local s = ""
for i = 1, 20000 do s = s .. "ab" end
return #s)";

const char* const kAppendMain = R"(int main() {
  int i;
  string s;
  for (i = 0; i < 20000; i += 1) s += "ab";
  return strlen(s);
})";

const char* const kBuilderMain = R"(int main() {
  int i, id;
  string s;
  id = StringBuilderCreate();
  for (i = 0; i < 20000; i += 1) StringBuilderAppend(id, "ab");
  s = StringBuilderGet(id);
  StringBuilderRelease(id);
  return strlen(s);
})";
const char* const kBuilderLua = R"(
local t = {}
for i = 1, 20000 do t[#t + 1] = "ab" end
return #table.concat(t))";

constexpr s32 kLength = 40000;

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

void RunScript(benchmark::State& state, const char* source) {
  static ScriptSystem s_System;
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
  if (result != kLength) state.SkipWithError("wrong length");
  state.SetBytesProcessed(state.iterations() * kLength);
}

void RunLua(benchmark::State& state, const char* source) {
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
  if (result != kLength) state.SkipWithError("wrong length");
  state.SetBytesProcessed(state.iterations() * kLength);
}

void BM_Script_Concat(benchmark::State& s) { RunScript(s, kConcatMain); }
void BM_Lua_Concat(benchmark::State& s) { RunLua(s, kConcatLua); }
void BM_Script_Append(benchmark::State& s) { RunScript(s, kAppendMain); }
void BM_Script_Builder(benchmark::State& s) { RunScript(s, kBuilderMain); }
void BM_Lua_Builder(benchmark::State& s) { RunLua(s, kBuilderLua); }

BENCHMARK(BM_Script_Concat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Concat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Append)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Builder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Builder)->Unit(benchmark::kMillisecond);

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
        std::printf("ratio %-12s ours / Lua = %.2f\n", name.c_str(), ours / it->second);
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

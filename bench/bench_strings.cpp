// Building a long text in the script language and in Lua 5.4, measured in one run: 20,000 pieces
// of two characters joined by repeated concatenation (s = s + piece, a new string each time), by
// appending in place (s += piece, the script language only), and by a string builder (the script
// natives; in Lua the table.concat idiom that serves the same purpose).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "benchLua.h"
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

void RunScript(benchmark::State& state, const char* source) {
  static BenchLua::ScriptSystem s_System;
  if (BenchLua::RunScript(state, source) != kLength) state.SkipWithError("wrong length");
  state.SetBytesProcessed(state.iterations() * kLength);
}

void RunLua(benchmark::State& state, const char* source) {
  if (BenchLua::RunLua(state, source) != kLength) state.SkipWithError("wrong length");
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

}  // namespace

int main(int argc, char** argv) { return BenchLua::Main(argc, argv); }

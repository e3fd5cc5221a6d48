// Loading and saving the code of running scripts, beside Lua 5.4 loading and dumping the same
// functions as binary chunks: ten functions of the same source shape, each read and written out
// again per iteration. The store also writes and reads one suspended interpreter per function and
// verifies every block on loading (native remapping, jumps, frame offsets); Lua's binary chunks
// are loaded without such checks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scBytecodePersist.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "benchLua.h"

using namespace TAZSC;

namespace {

constexpr int kFunctions = 10;

// Function k: a loop of arithmetic and text, suspended in its Sleep when saved.
std::string ScriptSource(int k) {
  return "int main() { int i; int sum; string s; for (i = 0; i < " + std::to_string(100 + k) +
         "; i += 1) { sum += i * " + std::to_string(k + 2) +
         "; if (sum % 7 == 3) s += \"x\"; else s = s + \"y\"; } Sleep(5); "
         "while (sum > 1000) sum = sum / 2; return sum + strlen(s); }";
}
std::string LuaSource(int k) {
  return "return function() local sum, s = 0, '' for i = 0, " + std::to_string(99 + k) +
         " do sum = sum + i * " + std::to_string(k + 2) +
         " if sum % 7 == 3 then s = s .. 'x' else s = s .. 'y' end end "
         "coroutine.yield() while sum > 1000 do sum = sum // 2 end return sum + #s end";
}

using Bytes = std::vector<u8>;

// Writes the handle manager and the store with the interpreters under the keys "f0".."f9".
KOB::RCPtr<KOB::IBlock> SaveStore(const std::vector<CInterpreter*>& list) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(4096);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
  TAZ::g_HandleManager->Persist(s.Get());
  BeginPersistBytecode(s.Get());
  for (std::size_t k = 0; k < list.size(); ++k) {
    std::string key = std::string("f").append(std::to_string(k));
    GetBytecodeStore()->AddInterpreter(key, list[k]);
  }
  PersistBytecode(s.Get());
  s->Close();
  return block;
}

// Per iteration: the saved store loaded into fresh interpreters, which are saved again.
void BM_Script_CodeRoundTrip(benchmark::State& state) {
  // A small handle manager: its free lists are saved with the interpreters' records.
  struct System {
    System() {
      KOB::Debug::SetOutputDebugString(false);
      TAZ::CreateHandleManager(256, 128);
      InitScriptSystem(nullptr, 0);
    }
    ~System() {
      ShutdownScriptSystem();
      TAZ::DestroyHandleManager();
    }
  } system;
  std::vector<Bytes> blocks;
  std::vector<CInterpreter*> running;
  for (int k = 0; k < kFunctions; ++k) {
    std::string source = ScriptSource(k);
    blocks.push_back(CompileScriptSource("bench.vqs", source.c_str(), nullptr));
    if (blocks.back().empty()) return state.SkipWithError("script does not compile");
    CInterpreter* in = CInterpreter::Create();
    in->Call(blocks.back().data());
    in->Execute(kNestedBudget);
    if (in->GetRunState() != kRunSuspended) return state.SkipWithError("script did not suspend");
    running.push_back(in);
  }
  KOB::RCPtr<KOB::IBlock> saved = SaveStore(running);
  for (CInterpreter* in : running) in->Destroy();
  std::size_t bytes = saved->GetSize();
  for (auto _ : state) {
    std::vector<CInterpreter*> loaded;
    try {
      KOB::RCPtr<KOB::IPersistStream> s;
      KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ, saved);
      TAZ::g_HandleManager->Persist(s.Get());
      BeginPersistBytecode(s.Get());
      for (int k = 0; k < kFunctions; ++k) {
        loaded.push_back(CInterpreter::Create());
        GetBytecodeStore()->QueueRestore(std::string("f").append(std::to_string(k)), loaded.back());
      }
      PersistBytecode(s.Get());
    } catch (const KOB::Exception&) {
      state.SkipWithError("the store did not load");
    }
    if (SaveStore(loaded)->GetSize() != bytes) state.SkipWithError("saved again differently");
    for (CInterpreter* in : loaded) in->Destroy();
    ClearBytecodeStore();
  }
  state.counters["bytes"] = double(bytes);
}

void BM_Lua_CodeRoundTrip(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::vector<int> functions;
  for (int k = 0; k < kFunctions; ++k) {
    std::string source = LuaSource(k);
    if (luaL_dostring(L, source.c_str()) != LUA_OK) {
      lua_close(L);
      return state.SkipWithError("Lua chunk does not load");
    }
    functions.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  auto writer = [](lua_State*, const void* p, size_t n, void* out) {
    auto* bytes = static_cast<std::string*>(out);
    bytes->append(static_cast<const char*>(p), n);
    return 0;
  };
  std::size_t bytes = 0;
  // Per iteration: the dumped chunks loaded, and the loaded functions dumped again.
  std::vector<std::string> dumps(kFunctions);
  for (int k = 0; k < kFunctions; ++k) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, functions[std::size_t(k)]);
    lua_dump(L, writer, &dumps[std::size_t(k)], 0);
    lua_pop(L, 1);
    bytes += dumps[std::size_t(k)].size();
  }
  for (auto _ : state) {
    for (const std::string& d : dumps) {
      if (luaL_loadbuffer(L, d.data(), d.size(), "f") != LUA_OK)
        state.SkipWithError("dump did not load");
      std::string again;
      lua_dump(L, writer, &again, 0);
      if (again.size() != d.size()) state.SkipWithError("dumped again differently");
      lua_pop(L, 1);
    }
  }
  state.counters["bytes"] = double(bytes);
  for (int f : functions) luaL_unref(L, LUA_REGISTRYINDEX, f);
  lua_close(L);
}

BENCHMARK(BM_Script_CodeRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lua_CodeRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return BenchLua::Main(argc, argv); }

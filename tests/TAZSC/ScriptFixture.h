// A fresh script system and handle manager per test, and helpers to assemble and run functions.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TAZ/geHandle.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scCode.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

namespace TAZSC::Test {

struct ScriptFixture : ::testing::Test {
  void SetUp() override {
    TAZ::CreateHandleManager(4096, 2048);
    refsBefore = GetCellRefCount();
    ASSERT_EQ(InitScriptSystem(registrars.data(), u32(registrars.size())), nullptr);
    c = GetNativeRegistry().GetCompiler();
  }
  void TearDown() override {
    ShutdownScriptSystem();
    // Every string, array and map made by a test is gone again.
    EXPECT_EQ(GetCellRefCount(), refsBefore);
    TAZ::DestroyHandleManager();
  }
  // The native number of the function of that name whose parameters match.
  u16 Native(const char* name, std::initializer_list<u16> params) const {
    for (const FunctionEntry& e : c->m_Functions)
      if (e.name == name && e.paramCount == params.size() &&
          std::equal(params.begin(), params.end(), e.params))
        return e.native;
    ADD_FAILURE() << "no native " << name;
    return 0;
  }
  static u16 Slot(u16 type, u32 slot) { return u16(kTypeCallbackSlots * type + slot); }

  std::vector<Registrar> registrars;
  Compiler* c = nullptr;
  u32 refsBefore = 0;
};

// An interpreter that is destroyed with the scope.
struct RunScope {
  explicit RunScope(const std::vector<u8>& block, const ArgPacker& args = ArgPacker())
      : code(block) {
    in = CInterpreter::Create();
    error = in->Call(code.data(), args.Data(), args.Size());
  }
  ~RunScope() { in->Destroy(); }
  s32 IntResult() {
    s32 v = 0;
    EXPECT_EQ(in->GetValue(0, &v), nullptr);
    return v;
  }
  std::vector<u8> code;
  CInterpreter* in;
  const char* error;
};

// Compiles "int f(params) {body}", runs it to its end with args and returns its result;
// -12345, with a test failure, when it does not compile or does not finish within the budget.
inline s32 RunIntBody(const std::string& params, const std::string& body, const ArgPacker& args,
                      u32 budget = 1000000) {
  const std::string source = "int f(" + params + ") {" + body + "}";
  std::vector<u8> block = CompileScriptSource("test.vqs", source.c_str(), nullptr);
  EXPECT_FALSE(block.empty()) << body;
  if (block.empty()) return -12345;
  CInterpreter* in = CInterpreter::Create();
  EXPECT_EQ(in->Call(block.data(), args.Data(), args.Size()), nullptr);
  in->Execute(budget);
  EXPECT_EQ(in->GetRunState(), kRunFinished) << body;
  s32 v = -12345;
  if (in->GetRunState() == kRunFinished) {
    EXPECT_EQ(in->GetValue(0, &v), nullptr);
  }
  in->Destroy();
  return v;
}

inline CodeHeader Header(u16 ret, std::initializer_list<u16> params, u32 dataSize) {
  CodeHeader h;
  h.ret = ret;
  u32 bytes = 0;
  Compiler* c = GetNativeRegistry().GetCompiler();
  bytes += c->SizeOf(ret & 0x1FF);
  for (u16 p : params) {
    h.params[h.paramCount++] = p;
    bytes += c->SizeOf(p & 0x1FF);
  }
  h.paramBytes = bytes;
  h.dataSize = dataSize;
  return h;
}

}  // namespace TAZSC::Test

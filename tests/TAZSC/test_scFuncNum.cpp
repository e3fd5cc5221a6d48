// Natives on numbers, text, points and boxes where scripts alone cannot reach the case: null
// strings, receivers outside the frame, installed random sources, exceptions inside natives.
#include <new>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "ScriptFixture.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncNum.h"
#include "TAZSC/scTrace.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

std::vector<std::string> g_Log;
void Capture(const char* line) { g_Log.push_back(line); }

// Natives whose work throws: the shared guard must stop the exception at the native.
s32 ThrowsSystem(CInterpreter& in) {
  in.PushInt(Args::Guard(in, "ThrowsSystem", s32(-1), []() -> s32 { KOB_THROW(KOB::Exception); }));
  return kNativeDone;
}
s32 ThrowsMemory(CInterpreter& in) {
  Args::StrArg text(in);
  ScriptString* s = Args::Guard(in, "ThrowsMemory", static_cast<ScriptString*>(nullptr),
                                []() -> ScriptString* { throw std::bad_alloc(); });
  Args::PushOwned(in, s);
  return kNativeDone;
}
int g_MarkerCalls = 0;
s32 Marker(CInterpreter&) {
  ++g_MarkerCalls;
  return kNativeDone;
}
void ThrowingNatives() {
  RegisterNative(ThrowsSystem, "int ThrowsSystem()");
  RegisterNative(ThrowsMemory, "string ThrowsMemory(string s)");
  // Five in a row, so one has a number that a type id's discard slot would name.
  for (const char* p : {"void M0()", "void M1()", "void M2()", "void M3()", "void M4()"})
    RegisterNative(Marker, p);
}

struct NativesTest : ScriptFixture {
  void SetUp() override {
    registrars = {ThrowingNatives};
    ScriptFixture::SetUp();
    g_Log.clear();
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    SetRandomSources(nullptr, nullptr);
    ScriptFixture::TearDown();
  }
  std::vector<u8> Compile(const std::string& source) {
    std::vector<u8> block = CompileScriptSource("test.vqs", source.c_str(), nullptr);
    EXPECT_FALSE(block.empty()) << source;
    return block;
  }
  // Runs a finished function and gives its int result.
  s32 Run(const std::vector<u8>& block, const ArgPacker& args = ArgPacker()) {
    RunScope run(block, args);
    EXPECT_EQ(run.error, nullptr);
    run.in->Execute(100000);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    return run.IntResult();
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : g_Log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(NativesTest, NullStringsReadAsTheEmptyText) {
  const struct {
    const char* expr;
    s32 result;
  } cases[] = {
      {"IsNull(s)", 1},
      {"s.empty()", 1},
      {"strlen(s)", 0},
      {"s == \"\"", 1},
      {"strcmp(s, \"\")", 0},
      {"strcmp(s, \"a\")", -1},
      {"StrStr(s, \"\")", 1},
      {"StrStr(\"abc\", s)", 1},
      {"StrStr(s, \"a\")", 0},
      {"FindChrPos(s, 0)", 0},
      {"FindChrPos(s, 97)", -1},
      {"GetChr(s, 0)", 0},
      {"strlen(StrMid(s, 0, 5))", 0},
      {"str2int(s)", 0},
      {"strlen(GetFromStr(s, \"a\"))", 0},
      {"strlen(GetFromStrToEOL(\"a 1\", s))", 0},
      {"strlen(s + \"x\")", 1},
  };
  for (const auto& k : cases) {
    std::vector<u8> block = Compile(std::string("int f(string s) { return ") + k.expr + "; }");
    if (block.empty()) continue;
    ArgPacker args;
    args.String(nullptr);
    EXPECT_EQ(Run(block, args), k.result) << k.expr;
  }
  EXPECT_TRUE(g_Log.empty()) << g_Log.front();
}

TEST_F(NativesTest, BoxReceiverOutsideTheFrameIsReportedAndGivesZero) {
  std::vector<u8> block = Compile("int f(box *b) { return b.sizex() + 1; }");
  ASSERT_FALSE(block.empty());
  ArgPacker null;
  null.Pointer(Descriptor{});
  EXPECT_EQ(Run(block, null), 1);
  EXPECT_TRUE(Logged("Invalid descriptor in box::sizex"));

  // A descriptor of the running frame whose 24 bytes would run past the frame's end.
  g_Log.clear();
  RunScope run(block, null);
  ASSERT_EQ(run.error, nullptr);
  Descriptor past{run.in->GetDataHandle(), s32(run.in->DataSize()) - 8};
  std::memcpy(run.in->DataStart() + 4, &past, sizeof past);
  run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.IntResult(), 1);
  EXPECT_TRUE(Logged("Invalid descriptor in box::sizex"));
}

TEST_F(NativesTest, RandomNativesDrawFromTheInstalledSourcesWithinRange) {
  SetRandomSources([](s32 n) { return n - 1; }, [](s32 n) { return n + 5; });
  EXPECT_EQ(Run(Compile("int f() { return SyncRand(10); }")), 9);
  // A source that answers out of range gives 0 rather than an unexpected number.
  EXPECT_EQ(Run(Compile("int f() { return AsyncRand(10); }")), 0);
  // n <= 0 never draws.
  SetRandomSources(
      [](s32) -> s32 {
        ADD_FAILURE() << "drew";
        return 0;
      },
      nullptr);
  EXPECT_EQ(Run(Compile("int f() { return SyncRand(0) + SyncRand(0 - 3); }")), 0);
}

TEST_F(NativesTest, ExceptionsStopAtTheNativeWithTheNeutralResult) {
  std::vector<u8> block = Compile(
      "int f() { string s; s = ThrowsMemory(\"in\"); return ThrowsSystem() * 10 + strlen(s); }");
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(Run(block), -10);
  EXPECT_TRUE(Logged("Exception in ThrowsSystem (test_scFuncNum.cpp:"));
  EXPECT_TRUE(Logged("Exception in ThrowsMemory: std::bad_alloc"));
}

TEST_F(NativesTest, UnwindingNeverCallsAnOrdinaryNativeForACorruptTypeId) {
  u16 marker = 0;
  for (const char* name : {"M0", "M1", "M2", "M3", "M4"})
    if (u16 n = Native(name, {}); n % kTypeCallbackSlots == kSlotDiscard) marker = n;
  ASSERT_NE(marker, 0);
  const u16 type = u16(marker / kTypeCallbackSlots);
  ASSERT_LT(type, 256);
  std::vector<u8> block = Compile("int f() { return 1 + 2 + 3; }");
  ASSERT_FALSE(block.empty());
  g_MarkerCalls = 0;
  {
    RunScope run(block);
    ASSERT_EQ(run.error, nullptr);
    // A managed cell whose chain link names that type id, as a corrupt saved frame can.
    ASSERT_TRUE(run.in->PushManaged(0, type));
  }
  EXPECT_EQ(g_MarkerCalls, 0);
}

TEST_F(NativesTest, MonitorFunctionKeepsBothNamesUntilStopped) {
  Run(Compile("int f() { MonitorFunction(\"Go\"); return 0; }"));
  EXPECT_TRUE(IsMonitored("Go"));
  EXPECT_TRUE(IsMonitored("object::Go"));
  Run(Compile("int f() { MonitorStop(); return 0; }"));
  EXPECT_FALSE(IsMonitored("Go"));
  EXPECT_FALSE(IsMonitored("object::Go"));
}

}  // namespace

// The view's script natives without a running view: the cursor point reads as none and the
// cursor objects as null; keeping the visual of a stale object reports it under the native's
// message name and consumes the argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "TAZ/geClass.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCmp.h"
#include "ZUN/rules/GameSc.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

// A file-level list, because the echo hook is a plain function pointer and cannot carry the
// fixture. It outlives each test, so SetUp empties it before installing the hook.
std::vector<std::string> g_Errors;
void CaptureError(const char* line) { g_Errors.push_back(line); }

struct ViewNativesTest : ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives, TAZ::RegisterObjectNatives,
                  ZUN::RegisterViewNatives};
    ScriptFixture::SetUp();
    g_Errors.clear();
    KOB::Debug::SetEchoFunctions(nullptr, CaptureError);
  }
  void TearDown() override {
    // The hook is removed before the base fixture is torn down, so later output no longer lands in
    // g_Errors.
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    ScriptFixture::TearDown();
  }
  s32 Run(const char* source) {
    std::vector<u8> block = CompileScriptSource("test.vqs", source, nullptr);
    EXPECT_FALSE(block.empty()) << source;
    // EXPECT_FALSE records the failure but carries on, and ASSERT cannot be used in a function
    // that returns a value, so the empty block is turned away by hand.
    if (block.empty()) return -1;
    RunScope run(block);
    EXPECT_EQ(run.error, nullptr);
    run.in->Execute(100000);
    // Checked before the result is read, because a script that stopped early would have no
    // meaningful return value.
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    return run.IntResult();
  }
  // Matches a substring, so a captured line may carry more text around the expected message.
  bool Logged(const std::string& text) const {
    for (const std::string& e : g_Errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ViewNativesTest, WithoutAViewTheCursorPointsAtNothing) {
  struct Case {
    const char* source;
    s32 expect;
  } const cases[] = {
      {"int f() { point p; p = GetTerrainCursor(); return p.x(); }", 0x7FFFFFFF},
      {"int f() { point p; p = GetTerrainCursor(); return p.z(); }", 0x7FFFFFFF},
      {"int f() { object o; o = GetTerrainCursorObj(); return ObjToInt(o); }", 0},
      {"int f() { object o; o = GetTerrainCursorObjSel(); return ObjToInt(o); }", 0},
  };
  // The cursor point is tested through its x and z, each expected to be the largest s32, while the
  // objects go through ObjToInt so that null reads as 0.
  for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.expect) << c.source;
}

TEST_F(ViewNativesTest, KeepingTheVisualOfAStaleObjectIsReported) {
  struct Case {
    const char* call;
    const char* message;
  } const cases[] = {{"KeepRenderObject", "Invalid object in function object::KeepRenderObj"},
                     {"KeepRenderObjectAnimated", "Invalid object in function object::KeepRenderObjAnimated"}};
  for (const Case& c : cases) {
    // Emptied for each case, so that a line logged by the previous call cannot satisfy this one.
    g_Errors.clear();
    // The object o is declared but never assigned, which makes it the invalid one. Getting 7 back
    // shows that the script runs on past the reported call and still returns its own value.
    const std::string source = std::string("int f() { object o; o.") + c.call + "(); return 7; }";
    EXPECT_EQ(Run(source.c_str()), 7) << source;
    EXPECT_TRUE(Logged(c.message)) << c.call;
  }
}

}  // namespace

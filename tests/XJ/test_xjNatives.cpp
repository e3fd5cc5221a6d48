// The renderer's natives called from compiled scripts.
#include <gtest/gtest.h>

#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCmp.h"
#include "XJ/xjNatives.h"
#include "XJ/xjRenderConfig.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

// Compiles short script sources, runs them in the interpreter and checks what the renderer's
// natives did. SetUp names the natives' registrar before the base fixture starts, then creates the
// render configuration and clears its named switches, so that none carries over between tests. A
// test passes source text to Run and reads the outcome from the returned int or directly from
// RenderConfig, the state shared by scripts and C++.
struct RenderNativesTest : ScriptFixture {
  void SetUp() override {
    registrars = {XJ::RegisterRenderNatives};
    ScriptFixture::SetUp();
    XJ::RenderConfig::Create(nullptr);
    XJ::RenderConfig::ClearBools();
  }
  void TearDown() override {
    XJ::RenderConfig::Destroy();
    ScriptFixture::TearDown();
  }
  s32 Run(const char* source) {
    std::vector<u8> block = CompileScriptSource("test.vqs", source, nullptr);
    EXPECT_FALSE(block.empty()) << source;
    // The expectation above does not leave the function, so an empty block must return here before
    // it is run; -1 matches no result the tests expect.
    if (block.empty()) return -1;
    RunScope run(block);
    EXPECT_EQ(run.error, nullptr);
    run.in->Execute(100000);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    return run.IntResult();
  }
};

TEST_F(RenderNativesTest, NamedSwitches) {
  EXPECT_EQ(Run("int f() { SetBool(\"a\", true); ToggleBool(\"b\"); ToggleBool(\"a\");"
                " if (GetBool(\"b\") && !GetBool(\"a\")) return 1; return 0; }"),
            1);
  // A switch flipped by the script shows up in the table C++ reads.
  EXPECT_TRUE(XJ::RenderConfig::GetBool("b"));
}

TEST_F(RenderNativesTest, SunHeightStaysWithinItsLimitsAndSwitchesFlip) {
  XJ::RenderConfig& c = XJ::RenderConfig::Get();
  c.SunHeightAngle = 169.5f;
  Run("int f() { IncAngleSunHeight(); IncAngleSunHeight(); return 0; }");
  // The result must equal the limit itself, so a step that overshot it would fail.
  EXPECT_FLOAT_EQ(c.SunHeightAngle, c.SunMaxHeightAngle);
  c.SunHeightAngle = 10.5f;
  Run("int f() { DecAngleSunHeight(); DecAngleSunHeight(); return 0; }");
  EXPECT_FLOAT_EQ(c.SunHeightAngle, c.SunMinHeightAngle);
  Run("int f() { ToggleWireframe(); LoopTerrainPass(); LoopTerrainPass(); return 0; }");
  EXPECT_TRUE(c.Wireframe);
  EXPECT_EQ(c.terrainPass, 2);
  // Without an engine the screenshot and device natives do nothing.
  EXPECT_EQ(Run("int f() { BeginUpsampledScreenshot(2); AddUpsampledScreenshotSample(0, 1);"
                " EndUpsampledScreenshot(\"x.tga\"); SetMipmapLodBias(-500); return 7; }"),
            7);
}

TEST_F(RenderNativesTest, CursorAndAtlasNativesWithoutAnEngineDoNothing) {
  EXPECT_EQ(Run("int f() { PreloadAtlasses(); SetMouseCursor(\"ui/waitcursor.tga\"); return 3; }"), 3);
}

}  // namespace

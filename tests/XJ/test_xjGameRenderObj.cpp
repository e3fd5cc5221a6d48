// The game render object's arithmetic: animation time over long states, colour factors, the
// blend factor of a fade, the water-bump frame, the shader the render flags choose and the
// water cross-fade share; and the variant names of entity shaders rebuilt again and again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "XJ/xjEntity.h"
#include "XJ/xjGameRenderObj.h"

using namespace XJ;

TEST(GameRenderObj, AnimationTimeKeepsRunningInLongStates) {
  struct Case {
    std::int32_t speed, time, start, expected;
  } cases[] = {
      {50, 2000, 1000, 500},
      {100, 1000, 1000, 0},
      {100, 5000, 0, 5000},
      // Seven hours in one state at speed 100: a 32-bit product would have wrapped long ago.
      {100, 7 * 3600 * 1000, 0, 7 * 3600 * 1000},
      {200, 6 * 3600 * 1000, 1000, 2 * (6 * 3600 * 1000 - 1000)},
      // Beyond 32 bits the result wraps, as the mesh clocks do.
      {300, 2000000000, 0, 1705032704},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnimationTime(c.speed, c.time, c.start), c.expected) << c.speed << " " << c.time;
  // Successive frames hours into a state still advance.
  const std::int32_t t0 = 6 * 3600 * 1000 + 123;
  EXPECT_GT(AnimationTime(250, t0 + 40, 0), AnimationTime(250, t0, 0));
}

TEST(GameRenderObj, ColorFactorsFromModifier) {
  struct Case {
    std::uint32_t argb;
    float r, g, b;
  } cases[] = {{0xFF646464, 1, 1, 1}, {0xFF32C800, 0.5f, 2.0f, 0}, {0x00000000, 0, 0, 0}, {0xFFFFFFFF, 2.55f, 2.55f, 2.55f}};
  for (const Case& c : cases) {
    const Vec4 v = ColorModifierFactors(c.argb);
    EXPECT_FLOAT_EQ(v.x, c.r);
    EXPECT_FLOAT_EQ(v.y, c.g);
    EXPECT_FLOAT_EQ(v.z, c.b);
    EXPECT_EQ(v.w, 0.0f);
  }
}

TEST(GameRenderObj, BlendFactorAndWaterBumpFrame) {
  EXPECT_EQ(OpacityBlendFactor(0.5f), 0x7F7F7Fu);
  EXPECT_EQ(OpacityBlendFactor(0.0f), 0u);
  EXPECT_EQ(OpacityBlendFactor(0.999f), 0xFFFFFFu);
  EXPECT_EQ(WaterBumpFrame(4095), 63);
  EXPECT_EQ(WaterBumpFrame(4096), 0);
  EXPECT_EQ(WaterBumpFrame(64), 1);
  EXPECT_EQ(WaterBumpFrame(-1), 0);
  EXPECT_EQ(WaterBumpFrame(-65), 63);
}

TEST(GameRenderObj, RenderFlagsChooseMaterialShader) {
  struct Case {
    std::uint32_t flags;
    int shader;
  } cases[] = {{0, 1}, {RF_SHADOW_EXTRA, 0}, {RF_PRESET1, 3}, {RF_PRESET1 | RF_SHADOW_EXTRA, 2},
               {RF_PRESET2, 4}, {RF_PRESET2 | RF_PRESET1 | RF_SHADOW_EXTRA, 4}, {RF_RECEIVE_SHADOW, 1}};
  for (const Case& c : cases) EXPECT_EQ(ChooseMaterialShader(c.flags), c.shader) << c.flags;
}

TEST(GameRenderObj, WaterCrossFadeShareRisesFromStartToEnd) {
  struct Case {
    std::int64_t now, start, end;
    float blend;
  } cases[] = {{1000, 1000, 3000, 0}, {2000, 1000, 3000, 0.5f}, {3000, 1000, 3000, 1},
               {500, 1000, 3000, 0},  {9000, 1000, 3000, 1},    {5, 0, 0, 1}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(WaterFadeBlend(c.now, c.start, c.end), c.blend) << c.now;
}

TEST(EntityRenderData, VariantSuffixByInstancesAndWind) {
  struct Case {
    int count;
    bool idle;
    int cap;
    bool wind;
    const char* suffix;
  } cases[] = {
      {1, true, 8, false, ""},          {2, true, 8, false, "|INST4"}, {3, true, 8, false, "|INST4"},
      {4, true, 8, false, "|INST4"},    {5, true, 8, false, "|INST8"}, {8, true, 8, false, "|INST8"},
      {8, false, 8, false, ""},         {8, true, 1, false, ""},       {8, true, 0, true, "|TREEWIND"},
      {3, true, 2, true, "|INST4|TREEWIND"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShaderVariantSuffix(c.count, c.idle, c.cap, c.wind), c.suffix) << c.count;
}

TEST(EntityRenderData, VariantNamesDoNotPileUpWhenRebuilt) {
  const std::string base = "shaders/Static.fx";
  std::string name;
  for (int i = 0; i < 5; ++i) name = ShaderVariantName(base, 8, "|INST8|TREEWIND");
  EXPECT_EQ(name, "Static.fx|INST8|TREEWIND");
  EXPECT_EQ(ShaderVariantName(base, 8, ""), "Static.fx");
  // A name shorter than the prefix is kept whole rather than cut out of range.
  EXPECT_EQ(ShaderVariantName("a.fx", 8, "|INST4"), "a.fx|INST4");
}

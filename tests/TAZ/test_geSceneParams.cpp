// Scene parameters: timed ramps, defaults and the saved record.
#include <gtest/gtest.h>

#include <memory>

#include "TAZ/geSceneParams.h"
#include "support/PersistBytes.h"

namespace {

using TAZ::SceneParams;
using TAZ::TimedInt;

TEST(TimedIntTest, RampTable) {
  struct Case {
    TimedInt ramp;
    KOB::s32 time, expected;
  } cases[] = {
      {{10, 90, 100, 100}, 5000, 10},      // start equals end: always from
      {{0, 100, 1000, 2000}, 500, 0},      // before the start
      {{0, 100, 1000, 2000}, 1500, 50},    // half way
      {{0, 100, 1000, 2000}, 9999, 100},   // after the end
      {{100, 0, 0, 3}, 1, 67},             // truncation toward zero: 100 - 33.3
      {{-100, 100, 0, 3}, 1, -34},
      {{0, 2000000000, 0, 2000000000}, 1999999999, 1999999999},  // 64-bit product
  };
  for (const Case& c : cases) EXPECT_EQ(c.ramp.ValueAt(c.time), c.expected) << c.time;
}

TEST(SceneParamsTest, DefaultsOfANewRealmAndOfLoading) {
  SceneParams p;
  EXPECT_EQ(p.values[SceneParams::FogStart].ValueAt(0), 50);
  EXPECT_EQ(p.values[SceneParams::FogEnd].ValueAt(0), 200);
  EXPECT_EQ(p.values[SceneParams::FarPlane].ValueAt(0), 500);
  EXPECT_EQ(p.values[SceneParams::ShadowDarkness].ValueAt(0), 50);
  EXPECT_EQ(p.values[SceneParams::SunDirection].ValueAt(0), 0);
  EXPECT_EQ(p.values[SceneParams::SunHeight].ValueAt(0), 70000);
  EXPECT_EQ(p.colors[SceneParams::SkyColorUnits].ValueAt(0), 0xFFFFFFFFu);
  EXPECT_FALSE(p.filled);
  std::unique_ptr<SceneParams> l(SceneParams::SceneParamsForLoad());
  EXPECT_EQ(l->values[SceneParams::FogEnd].ValueAt(0), 0);
  EXPECT_EQ(l->colors[SceneParams::FogColor].ValueAt(0), 0xFFFFFFFFu);
  EXPECT_TRUE(l->skyName.empty());
  EXPECT_EQ(TAZ::TimedColor::Constant(0x80102030).ValueAt(0), 0x80102030u);
}

TEST(SceneParamsTest, SavedRecordByHandAndRoundTrip) {
  SceneParams p;
  p.values[SceneParams::FogStart] = {10, 20, 1000, 3000};  // in the middle of a transition
  p.colors[SceneParams::SunColor].channel[1] = {0, 255, 5, 6};
  p.skyName = "sky1";
  const KOBTest::Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { p.Persist(s); });
  EXPECT_TRUE(p.filled);
  ASSERT_EQ(saved.size(), 40u * 4 + 80u * 4 + 4 + 4);
  KOBTest::Bytes expected = KOBTest::Cat({KOBTest::Le32(10), KOBTest::Le32(20),
                                          KOBTest::Le32(1000), KOBTest::Le32(3000)});
  const KOB::s32 rest[9][4] = {{200, 200, 0, 0}, {500, 500, 0, 0}, {50, 50, 0, 0}, {0, 0, 0, 0},
                               {70000, 70000, 0, 0}, {}, {}, {}, {}};
  for (const auto& r : rest)
    for (KOB::s32 v : r) expected = KOBTest::Cat({expected, KOBTest::Le32(v)});
  for (int c = 0; c < 5; ++c)
    for (int ch = 0; ch < 4; ++ch) {
      const bool ramp = c == 1 && ch == 1;
      for (KOB::s32 v : {ramp ? 0 : 255, 255, ramp ? 5 : 0, ramp ? 6 : 0})
        expected = KOBTest::Cat({expected, KOBTest::Le32(v)});
    }
  expected = KOBTest::Cat({expected, KOBTest::Le32(4), KOBTest::Bytes{'s', 'k', 'y', '1'}});
  EXPECT_EQ(saved, expected);
  std::unique_ptr<SceneParams> l(SceneParams::SceneParamsForLoad());
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { l->Persist(s); }));
  EXPECT_TRUE(l->filled);
  EXPECT_EQ(l->values[SceneParams::FogStart].ValueAt(2000), 15);
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { l->Persist(s); }), saved);
  // A record cut short is refused.
  EXPECT_ANY_THROW(KOBTest::Load(KOBTest::Bytes(saved.begin(), saved.end() - 2),
                                 [&](KOB::IPersistStream* s) { l->Persist(s); }));
}

}  // namespace

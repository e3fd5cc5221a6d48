// Scene parameters: defaults of a new realm and of loading, and the saved record.
#include <gtest/gtest.h>

#include <memory>

#include "TAZ/geSceneParams.h"
#include "support/PersistBytes.h"

namespace {

using TAZ::SceneParams;
using TAZ::TimedInt;

// A TimedInt lists from, to, startTime and endTime. The offset added to from is truncated, not the
// finished value: in the second case -100 * 1 / 3 gives -33, hence 67, where cutting 66.7 would
// give 66. The third case checks a rising ramp: 200 / 3 gives 66, hence -34.
TEST(SceneParamsRamps, TruncateTowardZeroAndIgnoreToWhenStartIsEnd) {
  struct Case {
    TimedInt ramp;
    KOB::s32 time, expected;
  } cases[] = {
      {{10, 90, 100, 100}, 5000, 10},  // start equals end: always from
      {{100, 0, 0, 3}, 1, 67},         // 100 - 33.3
      {{-100, 100, 0, 3}, 1, -34},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ramp.ValueAt(c.time), c.expected) << c.time;
}

// Set(value, now, time) restarts the ramp at now from the value it showed at that moment, so
// interrupting a transition causes no jump. Half way from 0 to 100 the new ramp starts at 50 and
// runs from 500 to 1500. With time 0 both ends take the new value.
TEST(SceneParamsRamps, TransitionsStartFromTheValueReached) {
  struct Case {
    TimedInt ramp;
    KOB::s32 value, now, time;
    TimedInt expected;
  } cases[] = {
      {{0, 0, 0, 0}, 50, 100, 0, {50, 50, 100, 100}},          // time 0: at once
      {{0, 100, 0, 1000}, 0, 500, 1000, {50, 0, 500, 1500}},   // from the value reached
      {{0, 100, 0, 1000}, 7, 2000, 0, {7, 7, 2000, 2000}},
      // The end wraps with game time.
      {{1, 1, 0, 0}, 9, 0x7FFFFF00, 0x200, {1, 9, 0x7FFFFF00, KOB::s32(0x80000100u)}},
  };
  for (Case& c : cases) {
    c.ramp.Set(c.value, c.now, c.time);
    EXPECT_EQ(c.ramp.from, c.expected.from) << c.value;
    EXPECT_EQ(c.ramp.to, c.expected.to) << c.value;
    EXPECT_EQ(c.ramp.startTime, c.expected.startTime) << c.value;
    EXPECT_EQ(c.ramp.endTime, c.expected.endTime) << c.value;
  }
  TAZ::TimedColor color;
  color.SetConstant(0xFF000000);
  // All four bytes differ, so a channel put in the wrong place would change the result.
  color.Set(0x00FF8001, 0, 0);
  EXPECT_EQ(color.ValueAt(0), 0x00FF8001u);
}

TEST(SceneParamsTest, DefaultsOfANewRealmAndOfLoading) {
  SceneParams p;
  p.SetNewRealmDefaults();
  EXPECT_EQ(p.fogStart.ValueAt(0), 50);
  EXPECT_EQ(p.fogEnd.ValueAt(0), 200);
  EXPECT_EQ(p.farPlane.ValueAt(0), 500);
  EXPECT_EQ(p.shadowDarkness.ValueAt(0), 50);
  EXPECT_EQ(p.sunWidthAngle.ValueAt(0), 0);
  EXPECT_EQ(p.sunHeightAngle.ValueAt(0), 70000);
  EXPECT_EQ(p.postprocParams[3].ValueAt(0), 0);
  EXPECT_EQ(p.skyColorUnits.ValueAt(0), 0xFFFFFFFFu);
  EXPECT_FALSE(p.set);
  // An object made for loading starts from other values: its fogEnd is 0, not the 200 of a new
  // realm.
  std::unique_ptr<KOB::IPersistent> made(SceneParams::Create());
  auto* l = static_cast<SceneParams*>(made.get());
  EXPECT_EQ(l->fogEnd.ValueAt(0), 0);
  EXPECT_EQ(l->fogColor.ValueAt(0), 0xFFFFFFFFu);
  EXPECT_TRUE(l->skyName.empty());
  EXPECT_FALSE(l->set);
}

TEST(SceneParamsTest, SavedRecordByHandAndRoundTrip) {
  SceneParams p;
  p.SetNewRealmDefaults();
  p.fogStart = {10, 20, 1000, 3000};  // in the middle of a transition
  p.sunColor.green = {0, 255, 5, 6};
  p.skyName = "sky1";
  const KOBTest::Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { p.Persist(s); });
  // Persist raises the flag on the object being saved too, not just on one being loaded.
  EXPECT_TRUE(p.set);
  // Ten ramps of four 32-bit values, five colours of four channels with four values each, then the
  // length of skyName and its four characters: 160 + 320 + 4 + 4 = 488 bytes.
  ASSERT_EQ(saved.size(), 40u * 4 + 80u * 4 + 4 + 4);
  KOBTest::Bytes expected = KOBTest::Cat({KOBTest::Le32(10), KOBTest::Le32(20),
                                          KOBTest::Le32(1000), KOBTest::Le32(3000)});
  const KOB::s32 rest[9][4] = {{200, 200, 0, 0}, {500, 500, 0, 0}, {50, 50, 0, 0}, {0, 0, 0, 0},
                               {70000, 70000, 0, 0}, {}, {}, {}, {}};
  for (const auto& r : rest)
    for (KOB::s32 v : r) expected = KOBTest::Cat({expected, KOBTest::Le32(v)});
  for (int c = 0; c < 5; ++c)
    for (int ch = 0; ch < 4; ++ch) {
      const bool ramp = c == 1 && ch == 1;  // the sun colour's green channel
      for (KOB::s32 v : {ramp ? 0 : 255, 255, ramp ? 5 : 0, ramp ? 6 : 0})
        expected = KOBTest::Cat({expected, KOBTest::Le32(v)});
    }
  expected = KOBTest::Cat({expected, KOBTest::Le32(4), KOBTest::Bytes{'s', 'k', 'y', '1'}});
  EXPECT_EQ(saved, expected);
  std::unique_ptr<KOB::IPersistent> made(SceneParams::Create());
  auto* l = static_cast<SceneParams*>(made.get());
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { l->Persist(s); }));
  EXPECT_TRUE(l->set);
  // Half way from 1000 to 3000, so 10 + 10 * 1000 / 2000 = 15: the transition resumes from the
  // saved times.
  EXPECT_EQ(l->fogStart.ValueAt(2000), 15);
  EXPECT_EQ(KOBTest::Save([&](KOB::IPersistStream* s) { l->Persist(s); }), saved);
  // A record cut short is refused.
  EXPECT_ANY_THROW(KOBTest::Load(KOBTest::Bytes(saved.begin(), saved.end() - 2),
                                 [&](KOB::IPersistStream* s) { l->Persist(s); }));
}

}  // namespace

// The particle step: ageing and removal, Stop, Thin, the pre-warm catch-up, emission per tick by
// detail level, time windows, life states and rebuilding from another system.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <numeric>
#include <vector>

#include "TAZ/geRandom.h"
#include "XJ/xjParticleBehaviors.h"
#include "XJ/xjParticles.h"

using namespace XJ::Particles;

namespace {

// Steps particle systems by hand with Update(tick, milliseconds), 125 ms to a tick, and checks
// counts, ages and positions afterwards. The systems are built in code, either with MakeEmitter or
// by placing particles from Aged straight into GetParticles, so no files are involved. g_Now is
// the clock the library sees, and it matters where an instance's age follows from its creation
// time. Clock, detail level and batch test are process-wide, so the fixture or the test itself
// sets them back.
int g_Now = 0;

struct ParticleSim : ::testing::Test {
  void SetUp() override {
    TAZ::InitAsyncRandom();
    g_Now = 0;
    SetClockSource([] { return g_Now; });
    SetDetail(100);
  }
  void TearDown() override {
    SetClockSource(nullptr);
    SetDetail(100);
    TAZ::DoneAsyncRandom();
  }
};

// An emitter of rate per second, lifetime in ticks (min = max) and a live cap.
PlainEmitter* MakeEmitter(float rate, int lifetimeTicks, int maxLive = 100000) {
  auto* e = new PlainEmitter;
  e->rate = rate;
  e->lifetimeMin = e->lifetimeMax = lifetimeTicks;
  e->maxLiveCount = maxLive;
  // No loader runs here, so Prepare is called by hand once the fields are set.
  e->Prepare();
  return e;
}

Particle Aged(int lifetime, int age, float x = 0) {
  Particle p;
  p.lifetime = lifetime;
  p.age = age;
  // Each particle carries two states, and a step reads one and writes the other, so the position
  // goes into both.
  p.state[0].position.x = p.state[1].position.x = x;
  return p;
}

// A particle is removed when a step finds its age already past its lifetime. At age 3 it is not
// yet past 3 and becomes 4; the fifth step finds 4 and removes it. The cap of 1 keeps other
// particles out of the count.
TEST_F(ParticleSim, ALifetimeOf3LastsFiveSteps) {
  RenderObj s;
  s.AddBehavior(MakeEmitter(8, 3, 1));
  std::vector<int> ages, counts;
  for (int tick = 0; tick < 6; ++tick) {
    s.Update(tick, 125 * (tick + 1));
    counts.push_back(s.GetParticleCount());
    ages.push_back(s.GetParticleCount() ? s.GetParticles()[0].age : -1);
    if (tick == 4) break;
  }
  EXPECT_EQ(ages, (std::vector<int>{1, 2, 3, 4, -1}));
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 0}));
}

TEST_F(ParticleSim, AgeingMovesBothWaysAndRemovalTakesTheLast) {
  RenderObj s;
  auto& ps = s.GetParticles();
  // Age 5 is past lifetime 1, so slot 0 is freed. The other two have lifetime 0, which means
  // endless.
  ps = {Aged(1, 5, 1), Aged(0, 0, 2), Aged(0, 0, 3)};
  ps[1].state[0].velocity = {8, 0, 0};
  ps[1].state[0].angularSpeed = 16;
  s.Update(0, 125);
  ASSERT_EQ(s.GetParticleCount(), 2);
  // The former last one moved into slot 0 and was aged there.
  EXPECT_EQ(ps[0].state[1].position.x, 3.0f);
  EXPECT_EQ(ps[0].age, 1);
  EXPECT_EQ(ps[1].state[1].position.x, 3.0f);  // 2 + 8 x 0.125
  // Both particles end at x = 3, so the angle, 16 x 0.125 = 2, shows which one this is.
  EXPECT_EQ(ps[1].state[1].angle, 2.0f);
  EXPECT_EQ(s.GetStateIndex(), 1);
}

TEST_F(ParticleSim, StopEndsEndlessParticlesAndShortensLongOnes) {
  struct Case {
    int lifetime, age;
    bool shorten;
    int lifetimeAfter, ageAfter;
  };
  const Case cases[] = {{40, 5, true, 40, 28}, {40, 5, false, 40, 5}, {12, 0, true, 12, 0},
                        {40, 30, true, 40, 30}, {0, 7, false, 1, 1}, {0, 7, true, 1, 1}};
  // Shortening leaves at most 12 ticks to live, by raising the age: 40 - 12 = 28. Particles with
  // 12 or fewer left keep their age. An endless particle gets lifetime 1 and age 1 either way, and
  // so lasts one more step.
  for (const Case& k : cases) {
    RenderObj s;
    s.GetParticles() = {Aged(k.lifetime, k.age)};
    s.Stop(k.shorten);
    EXPECT_EQ(s.GetParticles()[0].lifetime, k.lifetimeAfter) << k.lifetime << " " << k.age;
    EXPECT_EQ(s.GetParticles()[0].age, k.ageAfter) << k.lifetime << " " << k.age;
  }
  RenderObj s;
  s.GetParticles() = {Aged(0, 100)};
  s.Stop(false);
  s.Update(0, 125);
  EXPECT_EQ(s.GetParticleCount(), 1);
  s.Update(1, 250);
  EXPECT_EQ(s.GetParticleCount(), 0);
}

TEST_F(ParticleSim, ThinKeepsAboutAOfEveryB) {
  struct Case {
    int keep, outOf, count;
    std::vector<float> kept;
  };
  const Case cases[] = {{1, 2, 6, {1, 3, 5}}, {2, 3, 6, {1, 2, 4, 5}}, {2, 2, 3, {0, 1, 2}}, {3, 2, 2, {0, 1}}};
  // In each group of outOf particles the first outOf - keep are dropped, so 2 of 3 loses indices 0
  // and 3. A keep equal to or above outOf removes nothing.
  for (const Case& k : cases) {
    RenderObj s;
    for (int i = 0; i < k.count; ++i) s.GetParticles().push_back(Aged(0, 0, float(i)));
    s.Thin(k.keep, k.outOf);
    std::vector<float> xs;
    for (const Particle& p : s.GetParticles()) xs.push_back(p.state[0].position.x);
    EXPECT_EQ(xs, k.kept) << k.keep << "/" << k.outOf;
  }
}

TEST_F(ParticleSim, ANewInstanceCatchesUpOverItsHistory) {
  struct Case {
    int lifetimeTicks;  // 0: endless
    int createdAgo;     // ms; -1: creation time never set
    int particles;      // after the first real step
  };
  // The last: ten-minute particles of an effect made an hour ago catch up ten minutes.
  const Case cases[] = {{24, 1000, 9}, {24, 100, 1}, {0, -1, 25}, {8, 5000, 9}, {4800, 3600000, 4801}};
  // At one particle per tick, 1000 ms of history gives 8 and the real step a ninth, while 100 ms
  // is less than a tick and gives none. Without a creation time the history is 24 ticks. 5000 ms
  // is 40 ticks, but with a lifetime of 8 the count still ends at 9.
  for (const Case& k : cases) {
    RenderObj proto;
    proto.AddBehavior(MakeEmitter(8, k.lifetimeTicks));
    std::unique_ptr<IRenderObj> s(proto.Clone());
    g_Now = 100000;
    if (k.createdAgo >= 0) s->SetCreationTime(g_Now - k.createdAgo);
    s->Update(50, 100125);
    EXPECT_EQ(s->GetParticleCount(), k.particles) << k.lifetimeTicks << " " << k.createdAgo;
    EXPECT_EQ(static_cast<RenderObj&>(*s).GetStartTick(), 0);
    EXPECT_EQ(static_cast<RenderObj&>(*s).GetElapsed(), 50);
  }
}

// Particles emitted in each of 8 ticks of one second.
std::vector<int> EmittedPerTick(PlainEmitter* e) {
  RenderObj s;
  s.AddBehavior(e);
  std::vector<int> out;
  int before = 0;
  for (int tick = 0; tick < 8; ++tick) {
    s.Update(tick, 125 * (tick + 1));
    // The difference equals the emission as long as no particle dies within the 8 steps, so
    // callers need lifetimes of at least 8 ticks, or endless ones.
    out.push_back(e->liveCount - before);
    before = e->liveCount;
  }
  return out;
}

TEST_F(ParticleSim, EmissionPerTickFollowsRateAndDetail) {
  SetDetail(100);
  // 4 a second is half a particle per tick; the fraction carries over, so one comes out on every
  // second tick.
  EXPECT_EQ(EmittedPerTick(MakeEmitter(4, 8)), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
  struct Case {
    float rate;
    int lifetime, detail, perSecond;
  };
  const Case cases[] = {{100, 16, 50, 50}, {100, 16, 1, 6}, {100, 0, 1, 100}, {100, 16, 100, 100}, {1, 16, 1, 1}};
  // Detail 50 halves the rate of 100, but detail 1 still leaves 6 a second, and a rate of 1 still
  // gives 1. Endless particles are not scaled down.
  for (const Case& k : cases) {
    SetDetail(k.detail);
    const std::vector<int> n = EmittedPerTick(MakeEmitter(k.rate, k.lifetime));
    EXPECT_EQ(std::accumulate(n.begin(), n.end(), 0), k.perSecond) << k.rate << " " << k.detail;
  }
  SetDetail(100);
  EXPECT_EQ(EmittedPerTick(MakeEmitter(100, 16, 0)), std::vector<int>(8, 0));  // no cap: nothing
  std::vector<int> capped = EmittedPerTick(MakeEmitter(100, 16, 30));
  EXPECT_EQ(std::accumulate(capped.begin(), capped.end(), 0), 30);
  // A cap past what the renderer can draw is held to that: a flood of endless particles stops there.
  std::vector<int> flood = EmittedPerTick(MakeEmitter(4000000, 0, INT_MAX));
  EXPECT_EQ(std::accumulate(flood.begin(), flood.end(), 0), kMaxLiveParticles);
}

TEST_F(ParticleSim, TimeWindowsInTicks) {
  Gravity g;
  g.timeStart = 8;
  g.timePeriod = 16;
  std::vector<int> active;
  for (int t = 0; t < 34; ++t)
    if (g.IsActive(t)) active.push_back(t);
  // In each 16-tick period the window opens at tick 8 and, with no stop set, lasts to the period's
  // end.
  EXPECT_EQ(active, (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31}));
  g = Gravity{};
  g.timeStop = 0;
  EXPECT_FALSE(g.IsActive(0));
  EXPECT_FALSE(g.IsActive(100));
  g.timeStop = -1;
  EXPECT_TRUE(g.IsActive(100));
}

TEST_F(ParticleSim, LifeStates) {
  {
    RenderObj s;
    s.AddBehavior(MakeEmitter(8, 2));
    s.Update(0, 125);
    // The state is 2 while the system emits, 1 once it is stopped with particles left, and 0 when
    // those are gone.
    EXPECT_EQ(s.GetLifeState(), 2);
    s.Stop(false);
    EXPECT_EQ(s.GetLifeState(), 1);
    for (int t = 1; t < 5; ++t) s.Update(t, 125 * (t + 1));
    EXPECT_EQ(s.GetLifeState(), 0);
  }
  {
    RenderObj s;
    PlainEmitter* e = MakeEmitter(8, 2);
    e->timePeriod = 16;
    s.AddBehavior(e);
    EXPECT_EQ(s.GetLifeState(), 0);  // a period without stop counts as ended
    e->timeStop = 4;
    EXPECT_EQ(s.GetLifeState(), 1);
  }
}

TEST_F(ParticleSim, ResetFromAnotherShapeRebuilds) {
  RenderObj a, b;
  a.AddBehavior(MakeEmitter(8, 0));
  a.AddBehavior(new Gravity);
  b.AddBehavior(MakeEmitter(8, 0));
  // Both systems have two behaviours; another type in second place is enough to count as another
  // shape.
  b.AddBehavior(new Friction);
  a.Update(0, 125);
  ASSERT_EQ(a.GetParticleCount(), 1);
  a.ResetFrom(&b);
  EXPECT_EQ(a.GetChangeState(), 5);
  EXPECT_EQ(a.GetParticleCount(), 0);
  EXPECT_STREQ(a.GetBehavior(1)->GetName(), "friction");
  // The rebuilt behaviour must point back at a, not at the system it was taken from.
  EXPECT_EQ(a.GetBehavior(1)->owner, &a);
}

TEST_F(ParticleSim, EmittersWithoutSettingsAndBatchesByTest) {
  RenderObj s;
  for (int i = 0; i < 3; ++i) s.AddBehavior(MakeEmitter(1, 1));
  s.AddBehavior(new Gravity);
  SetBatchTest(nullptr);
  s.AssignBatches();
  EXPECT_EQ(s.GetBatchCount(), 3);
  // The test function decides whether emitters may share a batch; with none set, each gets its
  // own. Gravity emits nothing and has batch -1.
  SetBatchTest([](Behavior*, Behavior*) { return true; });
  s.AssignBatches();
  EXPECT_EQ(s.GetBatchCount(), 1);
  EXPECT_EQ(s.GetBehaviorBatch(2), 0);
  EXPECT_EQ(s.GetBehaviorBatch(3), -1);
  SetBatchTest(nullptr);
}

}  // namespace

// Behaviour values worked out by hand: forces, size, colour, fading, rotation, texture frames,
// placement, renaming, emanating and the global emitter.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TAZ/geRandom.h"
#include "XJ/xjParticleBehaviors.h"
#include "XJ/xjParticles.h"

using namespace XJ;
using namespace XJ::Particles;

namespace {

// Steps particle behaviours singly or inside a small RenderObj and compares the particles with
// fixed values. In the direct tests InitParticle sets up state 0 and UpdateParticle writes state
// 1; a test of several steps copies state 1 back itself, while a RenderObj manages its states in
// Update. Where Prepare is called it follows the settings, because it derives working values from
// them, and it is repeated when they change. The fixture seeds the random generator and stops the
// clock, so results repeat.
struct ParticleBehaviors : ::testing::Test {
  void SetUp() override {
    TAZ::InitAsyncRandom();
    TAZ::GetAsyncRandom()->Seed(7);
    SetClockSource([] { return 0; });
  }
  void TearDown() override {
    SetClockSource(nullptr);
    TAZ::DoneAsyncRandom();
  }
};

// A particle of the given lifetime and age in state 0; the behaviour writes state 1.
Particle Life(int lifetime, int age) {
  Particle p;
  p.lifetime = lifetime;
  p.age = age;
  p.bins = 1;
  return p;
}

TEST_F(ParticleBehaviors, GravityAddsItsStepUpToTheLimit) {
  struct Case {
    float acceleration, maxVelocity, startZ;
    std::vector<float> z;  // the z velocity after each step
  };
  // A step lasts 1/8 second, so an acceleration of 8 adds 1 to the velocity until the limit of 2
  // is reached. The direction set below has length 2, but only its heading counts; otherwise the
  // first step would add 2.
  const Case cases[] = {{8, 2, 0, {1, 2, 2, 2}}, {-8, 2, 0, {0, 0, 0, 0}}, {-8, 2, -2.5f, {-3.5f, -4.5f, -5.5f, -6.5f}}};
  for (const Case& k : cases) {
    Gravity g;
    g.direction = {0, 0, 2};
    g.acceleration = k.acceleration;
    g.maxVelocity = k.maxVelocity;
    g.Prepare();
    Particle p = Life(0, 0);
    p.state[0].velocity.z = k.startZ;
    std::vector<float> z;
    for (int step = 0; step < 4; ++step) {
      // State 1 starts as a copy because the behaviour adds to the velocity already there; copying
      // it back afterwards makes it the start of the next step.
      p.state[1] = p.state[0];
      g.UpdateParticle(p, 0, nullptr);
      p.state[0] = p.state[1];
      z.push_back(p.state[0].velocity.z);
    }
    EXPECT_EQ(z, k.z) << k.acceleration;
  }
}

TEST_F(ParticleBehaviors, ResizeAlongTheLife) {
  struct Case {
    float start, mid, midPos, end;
    int lifetime, age;
    float size;
  };
  // A middle position of -1 leaves the middle size out: 1 + (3 - 1) x 4 / 8 = 2. With the middle
  // at half of 10 steps, age 3 gives 1 + 4 x 3 / 5 = 3.4 and age 7 gives 5 - 4 x 2 / 5 = 3.4. The
  // last case has lifetime 0, an endless particle, whose size stays as it was.
  const Case cases[] = {{1, 0, -1, 3, 8, 4, 2.0f}, {1, 5, 0.5f, 1, 10, 3, 3.4f}, {1, 5, 0.5f, 1, 10, 5, 5.0f},
                        {1, 5, 0.5f, 1, 10, 7, 3.4f}, {1, 5, 0.5f, 9, 1, 1, 9.0f}, {2, 0, -1, 0, 0, 3, 7.0f}};
  for (const Case& k : cases) {
    Resize r;
    r.startSizeMin = r.startSizeMax = k.start;
    r.midSize = k.mid;
    r.midPos = k.midPos;
    r.endSize = k.end;
    r.Prepare();
    Particle p = Life(k.lifetime, k.age);
    ParticleArray none;
    r.InitParticle(p, 0, none, nullptr);
    p.state[1].size = 7;  // unchanged when the life is endless
    r.UpdateParticle(p, 0, nullptr);
    EXPECT_FLOAT_EQ(p.state[1].size, k.size) << k.lifetime << " " << k.age;
  }
}

TEST_F(ParticleBehaviors, ColorizeOverTheLife) {
  Colorize c;
  c.startMin = c.startMax = 0xFF000000u;
  c.endColor = 0xFFFF0000u;
  c.midColor = 0xFF00C800u;
  // Type 1 runs straight from start to end and ignores the middle colour; type 2, set further
  // down, passes through it.
  c.colorType = 1;
  c.midPos = 0.5f;
  c.Prepare();
  Particle p = Life(4, 2);
  ParticleArray none;
  c.InitParticle(p, 0, none, nullptr);
  p.state[1].color = 0x80FFFFFFu;
  c.UpdateParticle(p, 0, nullptr);
  EXPECT_EQ(p.state[1].color, 0x807F0000u);  // 255 x 1024 / 2048, alpha kept
  c.colorType = 2;
  c.Prepare();
  // With a life of 4 the middle falls at age 2. Age 1 is half-way to it, 200 / 2 = 100 or 0x64 of
  // green, and age 3 is half-way from it to the end colour. The alpha of 0x80 belongs to the
  // particle and is never replaced.
  const struct {
    int age;
    std::uint32_t color;
  } mid[] = {{2, 0x8000C800u}, {3, 0x807F6400u}, {4, 0x80FF0000u}, {1, 0x80006400u}};
  for (const auto& k : mid) {
    p.age = k.age;
    c.UpdateParticle(p, 0, nullptr);
    EXPECT_EQ(p.state[1].color, k.color) << k.age;
  }
  // The mid position is held inside the life: at 0 and 1 no half is empty.
  for (float m : {0.0f, 1.0f, 7.0f, -3.0f}) {
    c.midPos = m;
    c.Prepare();
    // These are the lengths of the two halves in steps, so each must be at least 1 to be divided
    // by.
    EXPECT_GE(c.mid, 1);
    EXPECT_GE(c.rest, 1);
    c.UpdateParticle(p, 0, nullptr);
  }
}

TEST_F(ParticleBehaviors, FadeInOutAlphas) {
  FadeInOut f;
  f.fadeInTime = f.fadeOutTime = 0.25f;
  f.fadeInAlpha = f.fadeOutAlpha = 255;
  f.Prepare();
  Particle p = Life(8, 0);
  p.state[0].color = 0xFF102030u;
  ParticleArray none;
  f.InitParticle(p, 0, none, nullptr);
  // A new particle starts fully transparent, with its colour bits kept.
  EXPECT_EQ(p.state[0].color, 0x00102030u);
  // A quarter of 8 steps is 2 for each fade: age 1 gives 255 / 2 = 127, age 2 the full 255, and
  // the fall mirrors it at ages 7 and 8. Entry 0 only lets the age serve as index.
  const int expected[] = {0, 127, 255, 255, 255, 255, 255, 127, 0};
  for (int age = 1; age <= 8; ++age) {
    p.age = age;
    f.UpdateParticle(p, 0, nullptr);
    EXPECT_EQ(int(p.state[1].color >> 24), expected[age]) << age;
  }
}

TEST_F(ParticleBehaviors, RotateTurnsFasterFromStartToEnd) {
  Rotate r;
  r.startMin = r.startMax = 10;
  r.Prepare();
  Particle p = Life(8, 0);
  ParticleArray none;
  r.InitParticle(p, 0, none, nullptr);
  // 10 turns a minute are 10 x 360 / 60 = 60 degrees a second.
  EXPECT_FLOAT_EQ(p.state[0].angularSpeed, 60.0f);
  std::vector<float> speeds;
  for (int step = 0; step < 8; ++step) {
    p.state[1] = p.state[0];
    r.UpdateParticle(p, 0, nullptr);
    p.state[0] = p.state[1];
    speeds.push_back(p.state[0].angularSpeed);
  }
  // The speed climbs from 60 to 120 over the life, 60 / 8 = 7.5 in each of the 8 steps.
  EXPECT_FLOAT_EQ(speeds[0], 67.5f);
  EXPECT_FLOAT_EQ(speeds[7], 120.0f);
}

// A system whose emitter 0 has the grid, with a texture behaviour.
struct Grid {
  RenderObj system;
  // Handed to the system in the constructor and not deleted here; the pointer is kept only to
  // reach the settings.
  PlainEmitter* emitter = new PlainEmitter;
  Grid(int columns, int rows) {
    emitter->settings.frameColumns = columns;
    emitter->settings.frameRows = rows;
    system.AddBehavior(emitter);
  }
};

TEST_F(ParticleBehaviors, TextureAnimationChangesWithItsRate) {
  struct Case {
    int fps;
    int changes;  // over 8 steps of a 4 x 4 cycling grid
  };
  // At 8 steps a second, 8 frames a second change the picture at every step, 4 at every second
  // step and 0 not at all. The 16 frames are more than the 8 steps, so the cycle never returns to
  // its start.
  for (const Case& k : {Case{8, 8}, Case{4, 4}, Case{0, 0}}) {
    Grid g(4, 4);
    TextureAnimate a;
    a.mode = 1;
    a.fps = k.fps;
    Particle p = Life(100, 0);
    int changes = 0;
    int last = 0;
    for (int age = 1; age <= 8; ++age) {
      p.age = age;
      a.UpdateParticle(p, 0, &g.system);
      const int f = p.frameRow * 4 + p.frameColumn;
      changes += f != last;
      last = f;
    }
    EXPECT_EQ(changes, k.changes) << k.fps;
  }
}

TEST_F(ParticleBehaviors, PickFramePingPongOverTwoByTwo) {
  Grid g(2, 2);
  TexturePickFrame t;
  t.mode = 2;
  t.Prepare();
  t.owner = &g.system;
  std::vector<int> frames;
  ParticleArray none;
  for (int i = 0; i < 10; ++i) {
    Particle p = Life(1, 0);
    t.InitParticle(p, 0, none, nullptr);
    frames.push_back(p.frameRow * 2 + p.frameColumn);
  }
  // The behaviour counts on from particle to particle. Both ends of the swing are shown twice, so
  // the pattern over 4 frames repeats after 8 particles.
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0, 1}));
}

TEST_F(ParticleBehaviors, AGridWithoutColumnsOrRowsIsOneFrame) {
  for (int mode = 0; mode < 4; ++mode) {
    // Zero columns and negative rows must both act as 1, in each mode, or the frame arithmetic
    // would divide by zero or leave the grid.
    Grid g(0, -3);
    TexturePickFrame t;
    t.mode = mode;
    t.owner = &g.system;
    TextureAnimate a;
    a.mode = mode;
    a.fps = 8;
    ParticleArray none;
    Particle p = Life(10, 3);
    t.InitParticle(p, 0, none, nullptr);
    a.UpdateParticle(p, 0, &g.system);
    EXPECT_EQ(p.frameColumn, 0) << mode;
    EXPECT_EQ(p.frameRow, 0) << mode;
  }
}

TEST_F(ParticleBehaviors, CircleRegularPlacesRoundTheSegments) {
  DisplacerCircleRegular d;
  d.radius = 2;
  d.segments = 4;
  d.Prepare();
  ParticleArray none;
  // Four segments put 90 degrees between particles, and the fifth particle lands on the first
  // place again.
  const Vec3 expected[] = {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}, {2, 0, 0}};
  for (const Vec3& e : expected) {
    Particle p = Life(1, 0);
    d.InitParticle(p, 0, none, nullptr);
    EXPECT_NEAR(p.state[0].position.x, e.x, 1e-5f);
    EXPECT_NEAR(p.state[0].position.y, e.y, 1e-5f);
  }
}

TEST_F(ParticleBehaviors, RenameFiresOnceAtItsFraction) {
  RenderObj s;
  auto* r = new Rename;
  r->fraction = 0.5f;
  r->addBins = 2;
  r->bins = 1;
  r->Prepare();
  s.AddBehavior(r);
  Particle p = Life(10, 0);
  std::vector<int> fired;
  for (int age = 1; age <= 10; ++age) {
    p.age = age;
    // The bins are reset before every step, so a second firing would show up as another entry.
    // Firing adds bin 2 to bin 1, which gives 3, and is due at 0.5 x 10 = age 5.
    p.bins = 1;
    r->UpdateParticle(p, 0, &s);
    if (p.bins == 3) fired.push_back(age);
  }
  EXPECT_EQ(fired, std::vector<int>{5});
}

TEST_F(ParticleBehaviors, EmanateWithoutATargetKillsTheNewParticle) {
  RenderObj s;
  PlainEmitter* e = new PlainEmitter;
  e->rate = 8;
  e->maxLiveCount = 10;
  e->lifetimeMin = e->lifetimeMax = 5;
  e->bins = 1;
  e->Prepare();
  auto* m = new Emanate;
  m->bins = 1;
  m->targetBins = 4;
  s.AddBehavior(e);
  s.AddBehavior(m);
  // 8 particles a second make one in this step. Nothing has bin 4, so it has no particle to start
  // from and is dropped, and the emitter's live count must fall back as well, or lost particles
  // would use up its maximum.
  s.Update(0, 125);
  EXPECT_EQ(s.GetParticleCount(), 0);
  EXPECT_EQ(e->liveCount, 0);
}

TEST_F(ParticleBehaviors, AGlobalEmitterStartsAtItsTransformedPosition) {
  RenderObj s;
  PlainEmitter* e = new PlainEmitter;
  e->rate = 8;
  e->maxLiveCount = 10;
  e->position = {1, 0, 0};
  e->settings.global = true;
  e->Prepare();
  s.AddBehavior(e);
  s.SetTransform(MatrixTranslation(10, 20, 30));
  s.Update(0, 125);
  ASSERT_EQ(s.GetParticleCount(), 1);
  const Vec3 p = s.GetParticles()[0].state[s.GetStateIndex()].position;
  // The emitter's own x of 1 is moved by the transform's 10.
  EXPECT_FLOAT_EQ(p.x, 11);
  EXPECT_FLOAT_EQ(p.z, 30);
  // A global particle is transformed once, at birth, so moving the system later must leave it at
  // 11.
  s.SetTransform(MatrixTranslation(0, 0, 0));
  s.Update(1, 250);
  // The state index is asked for again because an update can change which state is current.
  EXPECT_FLOAT_EQ(s.GetParticles()[0].state[s.GetStateIndex()].position.x, 11);
}

TEST_F(ParticleBehaviors, FaceAlongConstDirAlignsEmittersOfItsBins) {
  RenderObj s;
  PlainEmitter* a = new PlainEmitter;
  PlainEmitter* b = new PlainEmitter;
  a->bins = 1;
  b->bins = 2;
  auto* f = new FaceAlongConstDir;
  f->bins = 1;
  f->direction = {0, 0, 4};
  f->Prepare();
  s.AddBehavior(a);
  s.AddBehavior(b);
  s.AddBehavior(f);
  // Called directly since no update runs here. It matches bins, so the emitter with bin 1 is
  // aligned and the one with bin 2 is left alone; the direction of length 4 arrives with length 1.
  s.LinkBehaviors();
  EXPECT_TRUE(a->settings.alignToDirection);
  EXPECT_FLOAT_EQ(a->settings.direction.z, 1);
  EXPECT_FALSE(b->settings.alignToDirection);
}

TEST_F(ParticleBehaviors, WindIsBoundedAndPlain) {
  const Vec3 w = WindAt(0, 0, 0);
  EXPECT_EQ(w.z, 0);
  for (int t = 0; t < 20000; t += 1000) {
    const Vec3 v = WindAt(512, -300, t);
    // The small addition allows for float rounding at the bound of 0.1.
    EXPECT_LE(std::fabs(v.x), 0.1f + 1e-6f);
    EXPECT_LE(std::fabs(v.y), 0.1f + 1e-6f);
  }
}

}  // namespace

// The engine on the null device: video settings, the clock, the order of a frame's calls, scene
// parameters, queueing rules and frame hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "TAZ/geRandom.h"
#include "TAZ/geSceneParams.h"
#include "XJ/xjEngine.h"
#include "XJ/xjFrameHooks.h"
#include "XJ/xjLog.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjParticles.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderQueue.h"
#include "support/MemFS.h"

using namespace XJ;
using Platform::Gfx::NullDevice;

namespace {

// The result is counted, so a temporary such as Ini(...).Get() passed straight into a call stays
// alive until that full expression ends; keep the pointer in a variable if it is needed for
// longer.
KOB::RCPtr<KOB::IIni> Ini(const std::string& text) {
  KOB::RCPtr<KOB::IIni> ini;
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
  return ini;
}

// An engine over a null device of 64 x 32 pixels; the device is kept for its record.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }
  // The device factory and the open-window switch are static and outlive the fixture. The factory
  // captures this, so it has to be cleared before the fixture goes away, or a later test could
  // call into a dead object.
  void TearDown() override {
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
  }
  // Replaces the engine with one built from the given [RenderConfig] keys, so a test can call it
  // again after SetUp. The old engine goes first, and the factory and window switch are set before
  // Init, which is where the device gets made. The camera belongs to the fixture and is handed to
  // each new engine.
  void Start(const std::string& renderConfig) {
    engine.reset();
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      // The raw pointer has to be read before the move below empties d. From then on the caller of
      // the factory owns the device and null merely observes it.
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    VideoSettings video;
    video.width = 64;
    video.height = 32;
    KOB::RCPtr<KOB::IIni> ini = Ini("[RenderConfig]\n" + renderConfig);
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Init(video, ini.Get()));
    engine->SetCamera(&camera);
  }
  // One in-game frame in the order the engine expects. Tests that queue objects themselves spell
  // out PrepareFrame and RenderScene instead, because the queueing has to happen between the two.
  void GameFrame() {
    engine->PrepareFrame(0);
    engine->RenderScene();
    engine->FinishFrame();
    engine->EndFrame();
  }
  // The log without state and transform lines: the frame's structure.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    // rfind(prefix, 0) looks for the prefix at position 0 only and gives 0 on a match, which
    // counts as false. A line is therefore kept only when it starts with none of the three
    // prefixes.
    for (const std::string& l : null->GetLog())
      if (l.rfind("SetState", 0) && l.rfind("SetTransform", 0) && l.rfind("ApplyStates", 0)) out.push_back(l);
    return out;
  }

  // Declared before engine, so it is destroyed after it: the engine is given this object's
  // address, not ownership.
  Camera camera;
  std::unique_ptr<Engine> engine;
  // Not owned. It changes with every Start and dangles once the engine's device is gone, so read
  // the log before resetting the engine.
  NullDevice* null = nullptr;
};

// Each row gives only a few keys, so it also pins down the defaults: without DepthBits the device
// flags contain 2, as with 24 bits, and only DepthBits=16 gives 1. ColorBits matters in fullscreen
// only: 16 changes the window flags from 5 to 3 there, but leaves them 0 in a window.
TEST(VideoSettings, ReadFromTheEngineSection) {
  struct Case {
    const char* keys;
    std::uint32_t windowFlags, deviceFlags, width, height;
  } cases[] = {
      {"IsFullscreen=0\nColorBits=16", 0, 2, 0, 0},
      {"IsFullscreen=1", 5, 0x400 | 0x8 | 2, 0, 0},
      {"IsFullscreen=1\nColorBits=16", 3, 0x400 | 0x4 | 2, 0, 0},
      {"DepthBits=16", 0, 1, 0, 0},
      {"DepthBits=24", 0, 2, 0, 0},
      {"VSync=1\nRefRast=1", 0, 0x200 | 0x100 | 2, 0, 0},
      {"Width=1024\nHeight=768", 0, 2, 1024, 768},
  };
  for (const Case& c : cases) {
    VideoSettings v;
    // A stale width shows that a missing Width key writes 0 rather than leaving the old value in
    // place.
    v.width = 99;
    ReadVideoSettings(Ini(std::string("[Engine]\n") + c.keys).Get(), "Engine", v);
    EXPECT_EQ(v.windowFlags, c.windowFlags) << c.keys;
    EXPECT_EQ(v.deviceFlags, c.deviceFlags) << c.keys;
    EXPECT_EQ(v.width, c.width) << c.keys;
    EXPECT_EQ(v.height, c.height) << c.keys;
  }
  VideoSettings v;
  ReadVideoSettings(Ini("[Engine]\nCaption=Hello\nFrequency=75").Get(), "Engine", v);
  EXPECT_STREQ(v.caption, "Hello");
  EXPECT_EQ(v.frequency, 75u);
}

// A gap of up to 2000 ms is counted and a longer one adds nothing, yet it still moves the
// reference point. So 7500, which is 5000 ms after 2500, gives a delta of 0, and 7501 then gives
// 1. 9501 is exactly 2000 ms later and counts; 11502 is 2001 ms later and is dropped.
TEST(RenderClock, CountsWholeMillisecondsAndSkipsLongGaps) {
  RenderClock c;
  c.Reset(1000);
  struct Step {
    std::uint32_t now;
    std::int64_t total;
    std::int32_t delta;
  } steps[] = {{2500, 1500, 1500}, {7500, 1500, 0}, {7501, 1501, 1}, {9501, 3501, 2000},
               {11502, 3501, 0}};
  for (const Step& s : steps) {
    c.Tick(s.now);
    EXPECT_EQ(c.GetTotalMs(), s.total) << s.now;
    EXPECT_EQ(c.GetDeltaMs(), s.delta) << s.now;
  }
  // Across the wrap of the 32-bit tick counter, and after days of running, no resolution is lost.
  c.Reset(0xFFFFFF00u);
  // The start lies 256 ms before the wrap, so the very first step of 1000 ms crosses zero.
  // Unsigned subtraction still yields 1000 for each step, and 1000 steps make the 1000000 ms
  // expected below.
  for (int i = 0; i < 1000; ++i) c.Tick(0xFFFFFF00u + std::uint32_t(i + 1) * 1000u);
  EXPECT_EQ(c.GetTotalMs(), 1000000);
  EXPECT_FLOAT_EQ(c.GetDeltaSeconds(), 1.0f);
}

TEST_F(EngineTest, GameFrameClearsOnlyDepthDrawsTheSkyAndPresents) {
  // Drops the calls logged while the engine started, so that only the frame's own calls are
  // compared.
  null->ClearLog();
  GameFrame();
  const std::vector<std::string> expected = {"Clear 2 00000000 1", "Draw 5 2", "Present"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(engine->GetFrameCount(), 1u);
  // BeginScene's states: no culling, depth writes, less-or-equal.
  using namespace Platform::Gfx;
  // A recorded draw keeps the states it was made with. That is why depth writing can be 0 here
  // while the device itself is back at 1 by the end of the frame.
  const auto& sky = null->GetDraws().at(0);
  EXPECT_EQ(sky.states.values[ST_ZWRITE], 0u);  // the sky leaves depth alone
  EXPECT_EQ(null->GetState(ST_CULL), u32(CULL_NONE));
  EXPECT_EQ(null->GetState(ST_ZWRITE), 1u);
  EXPECT_EQ(null->GetState(ST_ZFUNC), u32(CMP_LESSEQUAL));
}

// A menu frame has its own opening call and does not go through PrepareFrame or RenderScene, so no
// sky is drawn. The clear flags are 3, colour and depth, where the game frame uses 2, depth alone.
TEST_F(EngineTest, MenuFrameClearsColourAndDepthToBlack) {
  null->ClearLog();
  engine->BeginMenuFrame();
  engine->RenderOverlay();
  engine->EndFrame();
  const std::vector<std::string> expected = {"Clear 3 00000000 1", "Present"};
  EXPECT_EQ(Calls(), expected);
}

TEST_F(EngineTest, SceneParamsReachTheFrameGlobalsTheClearColourAndTheCamera) {
  Start("DistanceModifier=50\nFovAngle=90\nNearZ=2");
  TAZ::SceneParams p;
  // Distances are divided by 100 and then scaled by DistanceModifier in percent: 2000 / 100 * 0.5
  // = 10, 40000 becomes 200 and 100000 becomes 500. Shadow darkness is a percentage, so 25 becomes
  // 0.25.
  p.fogStart.SetConstant(2000);
  p.fogEnd.SetConstant(40000);
  p.farPlane.SetConstant(100000);
  p.shadowDarkness.SetConstant(25);
  p.fogColor.SetConstant(0xFF336699);
  p.sunColor.SetConstant(0xFFFFFFFF);
  p.skyColor.SetConstant(0xFF000000);
  p.sunBackColor.SetConstant(0xFF808080);
  p.sunWidthAngle.SetConstant(90000);
  p.sunHeightAngle.SetConstant(0);
  engine->SetSceneParams(&p);
  null->ClearLog();
  GameFrame();
  const FrameGlobals& g = engine->GetGlobals();
  EXPECT_FLOAT_EQ(g.FogStart, 10.0f);
  EXPECT_FLOAT_EQ(g.FogEnd, 200.0f);
  EXPECT_FLOAT_EQ(g.FarZ, 500.0f);
  EXPECT_FLOAT_EQ(g.ShadowDarkness, 0.25f);
  // The sun colour is doubled, so a full channel of 255 becomes 2.0. The back colour is not: 0x80
  // stays 128 / 255.
  EXPECT_FLOAT_EQ(g.SunRealColor.x, 2.0f);
  EXPECT_NEAR(g.SunRealBackColor.x, 128 / 255.0f, 1e-6f);
  EXPECT_NEAR(g.SunDirWorld.x, 0, 1e-6f);
  EXPECT_NEAR(g.SunDirWorld.y, 1, 1e-6f);
  EXPECT_EQ(engine->GetDevice()->GetClearColor(), 0xFF336699u);
  EXPECT_FLOAT_EQ(camera.farZ, 500.0f);
  EXPECT_FLOAT_EQ(camera.nearZ, 2.0f);
  // The aspect is 64 / 32 = 2. FovAngle is the horizontal angle, so the vertical one comes from
  // tan(45 degrees) / 2 = 0.5, which gives 2 * atan(0.5), about 53 degrees.
  EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
  EXPECT_NEAR(camera.fovY, 2 * std::atan(0.5f), 1e-6f);
  // The wind at animation time 0.
  EXPECT_FLOAT_EQ(g.SceneWindSinCos.x, 0);
  EXPECT_FLOAT_EQ(g.SceneWindSinCos.y, 1 / 4096.0f);
  // MaxFarZ overrides the world's far plane.
  RenderConfig::Get().MaxFarZ = true;
  // The globals are worked out anew with each frame, so the changed setting shows only after
  // another one.
  GameFrame();
  EXPECT_FLOAT_EQ(engine->GetGlobals().FarZ, 1447.936f);
}

// A render object for the queueing rules: records the queues it is put into.
class TestObj : public IRenderObj {
 public:
  // The position is set before the world bounds are updated, so that the bounds belong to the
  // place the test case asks for.
  explicit TestObj(Vec3 p, float r = 1) : radius(r) {
    GetFrame().SetPosition(p);
    UpdateWorldBounds();
  }
  void SetMesh(IMesh*) override {}
  void SetAnimation(IRenderAnim*) override {}
  void SetShader(Shader*) override {}
  void SetMaterial(Material*) override {}
  void SetInstShParamsCallback(IInstShParamsCallback*) override {}
  // Notes the queue's address and puts nothing into the queue itself. Tests therefore ask InQueue
  // where an object went, not the queue.
  void AddToQueue(IRenderQueue& q) override { queues.push_back(&q); }
  void SetTime(std::int32_t) override {}
  bool GetStateFlag() const override { return false; }
  Sphere GetBoundingSphere() const override { return {0, 0, 0, radius}; }
  Box GetBoundingBox() const override { return {}; }
  // Returns the opacity the engine has set on the object, which is how the fade test reads the
  // computed value back.
  float GetFinalOpacity() const override { return GetOpacity(); }
  int GetClassId() const override { return 0; }
  void Update() override {
    ++updates;
    IRenderObj::Update();
  }
  // Counts calls instead of posing anything, so a test can check that the work is not done twice
  // for one object.
  void UpdateSkeleton() override { ++skeletons; }
  float radius;
  int updates = 0, skeletons = 0;
  std::vector<IRenderQueue*> queues;
};

bool InQueue(IRenderQueue& q, TestObj* o) {
  return std::find(o->queues.begin(), o->queues.end(), &q) != o->queues.end();
}

// In the test mask 1 asks for the view, 2 for the shadow and 3 for both. The result speaks for the
// view alone: "almost gone casts" and "shadow only" reach the shadow queue and still return false.
// At opacity 0.005 an object is too faint to be drawn but still casts, while at 0 it does neither.
TEST_F(EngineTest, QueueingByOpacityCullingAndShadowRange) {
  // Camera at the origin looking along +x (z up); objects 10 units ahead.
  camera.frame.LookAt({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  struct Case {
    const char* name;
    const char* config;
    Vec3 pos;
    float opacity;
    std::uint32_t test;
    bool scene, blend, shadow, result;
  } cases[] = {
      {"opaque", "ObjectCull=1", {10, 0, 0}, 1.0f, 3, true, false, false, true},
      {"half", "ObjectCull=1", {10, 0, 0}, 0.5f, 3, false, true, false, true},
      {"almost gone", "ObjectCull=1", {10, 0, 0}, 0.005f, 3, false, false, false, false},
      {"almost gone casts", "ObjectCull=1\nShadowmap=1", {10, 0, 0}, 0.005f, 3, false, false, true, false},
      {"gone", "ObjectCull=1\nShadowmap=1", {10, 0, 0}, 0.0f, 3, false, false, false, false},
      {"behind", "ObjectCull=1", {-10, 0, 0}, 1.0f, 1, false, false, false, false},
      {"behind, no culling", "ObjectCull=0", {-10, 0, 0}, 1.0f, 1, true, false, false, true},
      {"shadow only", "ObjectCull=1\nShadowmap=1", {10, 0, 0}, 1.0f, 2, false, false, true, false},
      {"beyond shadow range", "ObjectCull=1\nShadowmap=1", {500, 0, 0}, 1.0f, 3, true, false, false, true},
  };
  for (const Case& c : cases) {
    // The culling and shadow keys are given to the engine at Init, so each case needs an engine of
    // its own.
    Start(c.config);
    camera.frame.LookAt({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    engine->PrepareFrame(0);
    TestObj o(c.pos);
    const bool r = engine->QueueRenderObject(&o, 0, 0, c.opacity, nullptr, c.test);
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_EQ(InQueue(engine->GetSceneQueue(), &o), c.scene) << c.name;
    EXPECT_EQ(InQueue(engine->GetBlendQueue(), &o), c.blend) << c.name;
    EXPECT_EQ(InQueue(engine->GetShadowQueue(), &o), c.shadow) << c.name;
    EXPECT_LE(o.skeletons, 1) << c.name;  // shared between the shadow and the view step
    engine->RenderScene();
    EXPECT_EQ(engine->GetSceneQueue().GetCount() + engine->GetShadowQueue().GetCount() +
                  engine->GetBlendQueue().GetCount(), 0) << c.name;
  }
}

// The low bits are worked out again at each queueing while 0x100 survives: 0x103 becomes 0x104.
// Map 0x4 alone yields 0x1, but a preset of 0x2 takes its place, so the third row ends with 0x2 |
// 0x4.
TEST_F(EngineTest, RenderFlagsKeepOtherBitsAndTakeThePreset) {
  Start("Shadowmap=1");
  camera.frame.LookAt({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  engine->PrepareFrame(0);
  struct Case {
    std::uint32_t before, map, preset, expect;
  } cases[] = {
      {0x100 | 0x1 | 0x2, 0, 0, 0x100 | 0x4},
      {0, 0x4, 0, 0x1 | 0x4},
      {0, 0x4, 0x2, 0x2 | 0x4},
      {0, 0x20000, 0, 0x4 | 0x10},
  };
  for (const Case& c : cases) {
    TestObj o({10, 0, 0});
    o.SetFlags(c.before);
    engine->QueueRenderObject(&o, c.map, c.preset, 1.0f, nullptr, 1);
    EXPECT_EQ(o.GetFlags(), c.expect) << std::hex << c.before << " " << c.map << " " << c.preset;
  }
}

// Opacity falls linearly between the two distances and is held at 1 before and 0 beyond them. At
// 20 units it is (30 - 20) / (30 - 10) = 0.5. A modifier of 100 leaves the range as it is.
TEST_F(EngineTest, DistanceFadeOfAClass) {
  Start("ObjectBlending=1\nFadeDistanceModifier=100");
  camera.frame.LookAt({0, 0, 0}, {1, 0, 0}, {0, 0, 1});  // level view: k = 1
  engine->PrepareFrame(0);
  const FadeRange fade{1000, 3000};  // world units: 10 to 30 renderer units
  struct Case {
    float x, expect;
  } cases[] = {{5, 1.0f}, {10, 1.0f}, {20, 0.5f}, {30, 0.0f}, {40, 0.0f}};
  for (const Case& c : cases) {
    TestObj o({c.x, 0, 0});
    engine->QueueRenderObject(&o, 0, 0, 1.0f, &fade, 1);
    EXPECT_NEAR(o.GetFinalOpacity(), c.expect, 1e-4f) << c.x;
  }
  // No fade range: nothing fades.
  TestObj far({1000, 0, 0});
  // Taken literally, a range ending at 0 would hide everything beyond it; the object at 1000 units
  // shows that {0, 0} switches fading off instead.
  const FadeRange none{0, 0};
  engine->QueueRenderObject(&far, 0, 0, 1.0f, &none, 1);
  EXPECT_FLOAT_EQ(far.GetFinalOpacity(), 1.0f);
}

// Constructing a hook puts it on the list and destroying it takes it off, so its scope decides
// which passes call it. The log is held by reference and must outlive the hook.
class Hook : public IFrameHooks {
 public:
  explicit Hook(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void OnSceneBegin() override { log.push_back(name + " begin"); }
  void OnSceneQueued() override {
    log.push_back(name + " queued");
    // The new hook registers itself while the list is being walked. Its own spawn is false, so the
    // chain stops after one, and being owned by this hook it leaves the list with it at the
    // latest.
    if (spawn) late = std::make_unique<Hook>(log, name + "'");
  }
  std::vector<std::string>& log;
  std::string name;
  bool spawn = false;
  std::unique_ptr<Hook> late;
};

TEST_F(EngineTest, FrameHooksRunInOrderAroundTheQueueing) {
  std::vector<std::string> log;
  {
    Hook a(log, "a"), b(log, "b");
    engine->PrepareFrame(0);
    engine->RenderScene();
    const std::vector<std::string> expected = {"a begin", "b begin", "a queued", "b queued"};
    EXPECT_EQ(log, expected);
  }
  log.clear();
  // Both hooks left the list at the end of the block above, so a further pass must log nothing.
  engine->RenderScene();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(FrameHooks::GetCount(), 0);
}

// A system placed on its own is drawn every frame until it ends, then dropped; the particle
// renderer has prepared the frame's batches by the time the queued hooks run.
TEST_F(EngineTest, PlacedParticleSystemsAreDrawnUntilTheyEndBeforeTheQueuedHooks) {
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  // 40 a second for one second, each living half a second.
  fs->Put("Particles/spark.par.xml",
          "<my:particle-system><my:behavior my:type=\"emitter\"><my:shader my:value=\"add\"/>"
          "<my:texture my:value=\"fx/spark.dds\"/><my:max-live-count my:value=\"100\"/>"
          "<my:parts-per-sec my:value=\"40\"/><my:lifetime my:min=\"0.5\" my:max=\"0.5\"/>"
          "<my:size my:min=\"1\" my:max=\"1\"/><my:alpha my:min=\"255\" my:max=\"255\"/>"
          "<my:time-stop my:value=\"1\"/></my:behavior></my:particle-system>");
  // The effect files are the real ones from the data folder, copied into the memory file system.
  // They are read in binary mode so that their bytes stay unchanged.
  for (const char* name : {"shaders/ParticleFC.fx", "shaders/ParticleFN.fx", "shaders/common.fxh"}) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    fs->Put(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  // The file system root and the random source have to be ready before Start, because the particle
  // renderer already exists when Start returns. The end of the test takes them down in reverse,
  // engine first.
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  TAZ::InitAsyncRandom();
  Start("RenderParticles=1\nMaxParticles=1000\n");
  ParRenderer* particles = ParRenderer::Get();
  ASSERT_TRUE(particles);
  // Looks at the renderer from inside the queued pass, since the values after the frame would not
  // prove the order. The starting values 99 and -2 match no expected result, so a hook that is
  // never called fails the test.
  struct Seen : IFrameHooks {
    void OnSceneQueued() override {
      const ParRenderer* r = ParRenderer::Get();
      pending = r->GetPendingCount();
      filled = r->GetPlaced().empty() ? -1 : r->GetPlaced()[0]->GetFilledTime();
    }
    std::size_t pending = 99;
    std::int32_t filled = -2;
  } seen;
  camera.frame.LookAt({0, 0, 0}, {0, 10, 0}, {0, 0, 1});
  ASSERT_TRUE(Particles::PlaceSystem(KOB::Atom("particles/spark"), 0, 10, 0));
  int frames = 0, drawnFrames = 0;
  // The limit of 40 only keeps a system that never ends from looping forever. Normally the break
  // below leaves the loop, well before 20 frames.
  for (int tick = 1; tick <= 40 && frames < 40; ++tick, ++frames) {
    Particles::UpdateAll(tick * Particles::kTickMs);
    null->ClearLog();
    GameFrame();
    // Has to come before the checks: in the frame that drops the system the list may already be
    // empty, and the hook would then report -1.
    if (particles->GetPlaced().empty()) break;
    EXPECT_EQ(seen.pending, 0u) << tick;
    EXPECT_EQ(seen.filled, tick * Particles::kTickMs) << tick;
    bool drawn = false;
    // A frame counts once however many batches it draws, and batches without primitives do not
    // count.
    for (const auto& d : null->GetStreamDraws()) drawn |= d.primCount > 0;
    drawnFrames += drawn;
  }
  // Drawn while it had particles; gone soon after its emitter stopped and the last one died.
  EXPECT_GE(drawnFrames, 8);
  EXPECT_TRUE(particles->GetPlaced().empty());
  EXPECT_LT(frames, 20);
  EXPECT_EQ(Particles::GetInstanceCount(), 0);
  // Leaving the world drops the placed systems, drawn or not yet.
  ASSERT_TRUE(Particles::PlaceSystem(KOB::Atom("particles/spark"), 0, 10, 0));
  GameFrame();
  // Placed after the last frame, so this is the system that has not been drawn yet when the world
  // is left.
  ASSERT_TRUE(Particles::PlaceSystem(KOB::Atom("particles/spark"), 0, 20, 0));
  EXPECT_EQ(Particles::GetInstanceCount(), 2);
  engine->SetTerrain(nullptr);
  EXPECT_TRUE(particles->GetPlaced().empty());
  EXPECT_EQ(Particles::GetInstanceCount(), 0);
  engine.reset();
  TAZ::DoneAsyncRandom();
  KOB::FS::ClearRoot();
}

TEST(FrameHooks, AHookMadeDuringAPassIsCalledByThatPassOnly) {
  std::vector<std::string> log;
  Hook a(log, "a");
  a.spawn = true;
  FrameHooks::CallSceneQueued();
  // The new hook joined the list during the queued pass and was called by it.
  const std::vector<std::string> expected = {"a queued", "a' queued"};
  EXPECT_EQ(log, expected);
  a.spawn = false;
  // Destroying the spawned hook takes it off the list, which leaves a alone, still in scope.
  a.late.reset();
  EXPECT_EQ(FrameHooks::GetCount(), 1);
}

}  // namespace

namespace {

// This test does not use the fixture, so it sets the static factory and window switch itself and
// has to put both back at the end.
TEST(EngineStart, ADeviceThatCannotBeMadeEndsTheProgramWithADriverMessage) {
  Engine::SetOpenWindow(false);
  // A factory reports failure with an empty pointer and leaves the reason in error.
  RenderDevice::SetDeviceFactory([](int, int, std::uint32_t, std::string& error) {
    error = "no context";
    return std::unique_ptr<Platform::Gfx::IDevice>();
  });
  VideoSettings v;
  Engine engine;
  try {
    engine.Init(v, nullptr);
    // Reached only if Init returns normally; a failed start has to throw, so returning is itself a
    // failure.
    ADD_FAILURE() << "Init returned";
  } catch (const KOB::ExCritical& e) {
    EXPECT_NE(e.GetMessage().find("TAZ_1651"), std::string::npos) << e.GetMessage();
    EXPECT_NE(e.GetMessage().find("OpenGL 3.3"), std::string::npos) << e.GetMessage();
  }
  RenderDevice::SetDeviceFactory(nullptr);
  Engine::SetOpenWindow(true);
}

TEST(EngineStart, FatalGraphicsErrorsEndWithTheNeutralText) {
  try {
    FatalGfxError(0x502, "glDrawArrays failed");
    ADD_FAILURE() << "returned";
  } catch (const KOB::ExCritical& e) {
    // Compares the whole message, so neither the error code nor the name of the failed call may be
    // added to it.
    EXPECT_EQ(e.GetMessage(), kFatalGfxText);
  }
}

}  // namespace

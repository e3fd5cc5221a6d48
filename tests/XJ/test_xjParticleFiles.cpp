// Particle system files and the manager: the value kinds, partial systems after errors, names,
// instances and their registry, and reloading.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "TAZ/geRandom.h"
#include "XJ/xjParticleBehaviors.h"
#include "XJ/xjParticles.h"
#include "support/MemFS.h"

using namespace XJ::Particles;

namespace {

// Builds small particle-system documents as strings, loads them from text or through an in-memory
// file system, and compares the resulting behaviours with what the XML said. Doc and Emitter
// compose the text, Load turns it into a system the test owns, and As picks one behaviour by index
// and type. Tests of named systems put files under Particles first, call Init to register them,
// and then create, step or reload instances. The fixture sets up process-wide state (log capture,
// clock, random source, file root) that TearDown takes down again.
std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.emplace_back(line); }

bool Logged(const std::string& text) {
  for (const std::string& l : g_Lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// A document of behaviours: each entry is the inside of the root element.
std::string Doc(const std::string& inside) {
  return "<my:particle-system>" + inside + "</my:particle-system>";
}

// The cap of 100 is written out because max-live-count defaults to 0, and an emitter with that cap
// emits nothing. The extra parameters go inside the behaviour element.
std::string Emitter(const std::string& params = "") {
  return "<my:behavior my:type=\"emitter\"><my:max-live-count my:value=\"100\"/>" + params + "</my:behavior>";
}

struct ParticleFiles : ::testing::Test {
  void SetUp() override {
    g_Lines.clear();
    // The category is shared by the whole process, so its flags are saved before bit 0 is set.
    saved = KOB::Debug::g_CatDebug.flags;
    KOB::Debug::g_CatDebug.flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
    fs = new KOBTest::MemFS;
    // The root gets its own reference to the same object, while fs keeps the concrete type so that
    // tests can Put files later.
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
    TAZ::InitAsyncRandom();
    SetClockSource([] { return 0; });
  }
  void TearDown() override {
    Done();
    SetClockSource(nullptr);
    TAZ::DoneAsyncRandom();
    KOB::FS::ClearRoot();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::Debug::g_CatDebug.flags = saved;
  }
  // The path needs no file behind it: the text is passed in, and the path turns up in logged
  // messages.
  std::unique_ptr<IRenderObj> Load(const std::string& text, const char* path = "test.par.xml") {
    return std::unique_ptr<IRenderObj>(LoadSystemFromText(text, path));
  }
  int saved = 0;
  KOB::RCPtr<KOBTest::MemFS> fs;
};

// Gives null when the behaviour at that index has another type, so an ASSERT_TRUE on the result
// stops a test before it reads fields through it.
template <class T>
T* As(IRenderObj& s, int index) {
  return dynamic_cast<T*>(s.GetBehavior(index));
}

TEST_F(ParticleFiles, ValueKindsReadAsStored) {
  auto s = Load(Doc(Emitter(
      "<my:lifetime my:min=\"1.5\" my:max=\"2\"/>"
      "<my:time-stop my:value=\"-1\"/><my:time-start my:value=\"0,25\"/><my:time-period my:value=\"-0.2\"/>"
      "<my:pos my:x=\"1\" my:y=\"-2.5\"/>"
      "<my:alpha my:min=\"300\"/>"
      "<my:texture my:value=\"fx/smoke.dds\"/>"
      "<my:shader my:value=\"add\"/><my:shader my:value=\"Add\"/>"
      "<my:global my:value=\"2\"/>"
      "<my:bins my:value=\"abIz b\"/>"
      "<my:tex-frames-x/>") +
      "<my:behavior my:type=\"colorize\"><my:bins my:value=\"a\"/>"
      "<my:start-color-min my:r=\"300\" my:g=\"-1\" my:b=\"16\"/><my:color-type my:value=\"2\"/></my:behavior>"
      "<my:behavior my:type=\"colorize-hsb\"><my:start-color-min my:r=\"100\" my:g=\"50\" my:b=\"0\"/></my:behavior>"
      "<my:behavior my:type=\"texture-animation\"><my:texture-anim my:value=\"pingpong\"/></my:behavior>"
      "<my:behavior my:type=\"texture-pick-frame\"><my:texture-anim my:value=\"Cycle\"/></my:behavior>"
      "<my:behavior my:type=\"gravity\"><my:global my:value=\"7\"/></my:behavior>"));
  ASSERT_EQ(s->GetBehaviorCount(), 6);
  auto* e = As<PlainEmitter>(*s, 0);
  ASSERT_TRUE(e);
  // Seconds become ticks at 8 a second: 1.5 gives 12 and 2 gives 16.
  EXPECT_EQ(e->lifetimeMin, 12);
  EXPECT_EQ(e->lifetimeMax, 16);
  EXPECT_EQ(e->timeStop, -1);
  EXPECT_EQ(e->timeStart, 2);     // a comma is the decimal point
  EXPECT_EQ(e->timePeriod, -1);   // -1.6 truncated toward zero
  EXPECT_FLOAT_EQ(e->position.y, -2.5f);
  EXPECT_FLOAT_EQ(e->position.z, 0.0f);  // a missing attribute reads as 0
  EXPECT_EQ(e->alphaMin, 255);    // clamped by Prepare
  EXPECT_EQ(e->settings.texture, "fx/smoke.dds");
  EXPECT_EQ(e->settings.blendMode, 1);  // "Add" is no mode: the earlier value stays
  EXPECT_FALSE(e->settings.global);     // true exactly for 1
  EXPECT_EQ(e->bins, 0x103u);           // a, b, i; other characters ignored
  // The element is present but has no value, which reads as 0; leaving the element out would give
  // the default of 1.
  EXPECT_EQ(e->settings.frameColumns, 0);
  auto* c = As<Colorize>(*s, 1);
  ASSERT_TRUE(c);
  // 300 is 0x12C and keeps 0x2C, -1 keeps 0xFF and 16 is 0x10, all under an alpha of 0xFF.
  EXPECT_EQ(c->startMin, 0xFF2CFF10u);  // low 8 bits of each channel
  EXPECT_EQ(c->type, 2);
  EXPECT_EQ(c->startMax, 0u);  // no element: the default
  // These channels are percentages scaled to 10 bits: 100 gives 1023, and 50 gives 511.5, cut to
  // 511.
  EXPECT_EQ(As<ColorizeHsb>(*s, 2)->startMin, (1023u << 20) | (511u << 10));
  EXPECT_EQ(As<TextureAnimate>(*s, 3)->mode, 2);
  EXPECT_EQ(As<TexturePickFrame>(*s, 4)->mode, 0);  // case-sensitive
  EXPECT_FALSE(As<Gravity>(*s, 5)->transformToWorld);
}

// -1 second stays -1 instead of becoming -8, because -1 as a stop time means no end. The other
// values are multiplied by 8 and cut toward zero, so -0.2 gives -1.6 and then -1. The last case
// rounds to 268435456 as a float; times 8 that is 2^31, one past INT_MAX, so it is held there.
TEST_F(ParticleFiles, TimesAreHeldToTheIntRangeBeforeTheyBecomeTicks) {
  struct Case {
    float seconds;
    std::int32_t ticks;
  };
  const Case cases[] = {{-1.0f, -1}, {0.125f, 1}, {-0.2f, -1}, {1e10f, INT_MAX}, {-1e10f, INT_MIN},
                        {268435455.0f, INT_MAX}};
  for (const Case& k : cases) EXPECT_EQ(Read::TimeTicks(k.seconds), k.ticks) << k.seconds;
}

TEST_F(ParticleFiles, AnUnknownTypeLeavesThePartialSystemAndIsLogged) {
  const std::string second[] = {"<my:behavior my:type=\"sparkle\"/>", "<my:behavior/>"};
  for (const std::string& bad : second) {
    g_Lines.clear();
    // Reading ends at the bad element: the emitter before it stays and the gravity after it is not
    // added, which leaves 1 behaviour. A missing type is treated like an unknown one.
    auto s = Load(Doc(Emitter() + bad + "<my:behavior my:type=\"gravity\"/>"), "fx/broken.par.xml");
    EXPECT_EQ(s->GetBehaviorCount(), 1) << bad;
    EXPECT_EQ(s->GetBatchCount(), 1);
    EXPECT_TRUE(Logged("fx/broken.par.xml(0)")) << bad;
    EXPECT_TRUE(Logged("Invalid behavior")) << bad;
  }
  g_Lines.clear();
  // The gravity element is never closed, so this is an XML error rather than a bad type, yet the
  // emitter read before it is still kept.
  auto s = Load(Doc(Emitter() + "<my:behavior my:type=\"gravity\">"), "fx/cut.par.xml");
  EXPECT_EQ(s->GetBehaviorCount(), 1);
  EXPECT_TRUE(Logged("Error parsing xml file: fx/cut.par.xml"));
}

TEST_F(ParticleFiles, BehaviourElementsAndDefaults) {
  // Attributes on the behaviour element itself do nothing; an element without parameters keeps
  // every default; parameters without a stated default start at 0.
  auto s = Load(Doc("<my:behavior my:type=\"emitter\" my:max-live-count=\"9\" my:parts-per-sec=\"4\"/>"
                    "<my:behavior my:type=\"gravity\"/><my:behavior my:type=\"fade-in-out\"/>"
                    "<my:behavior my:type=\"tornado\"/><my:behavior my:type=\"rename\"/>"));
  ASSERT_EQ(s->GetBehaviorCount(), 5);
  auto* e = As<PlainEmitter>(*s, 0);
  EXPECT_EQ(e->maxLiveCount, 0);
  EXPECT_EQ(e->rate, 0.0f);
  EXPECT_EQ(e->timeStop, -1);
  EXPECT_EQ(e->settings.frameColumns, 1);
  auto* g = As<Gravity>(*s, 1);
  EXPECT_EQ(g->acceleration, 0.0f);
  EXPECT_EQ(g->maxVelocity, 0.0f);
  EXPECT_EQ(g->direction.x + g->direction.y + g->direction.z, 0.0f);
  EXPECT_TRUE(g->transformToWorld);
  auto* f = As<FadeInOut>(*s, 2);
  EXPECT_EQ(f->alphaIn, 0);
  EXPECT_EQ(f->in, 1);
  auto* t = As<Tornado>(*s, 3);
  EXPECT_EQ(t->rpm, 0.0f);
  for (float v : t->steps[20].m[0]) EXPECT_TRUE(v == v);  // no NaN from a zero axis
  EXPECT_EQ(As<Rename>(*s, 4)->fraction, 0.0f);
}

TEST_F(ParticleFiles, BehavioursPast80AreRefusedAndLogged) {
  std::string inside = Emitter();
  // One emitter and 85 friction behaviours make 86, so the last 6 are refused.
  for (int k = 0; k < 85; ++k) inside += "<my:behavior my:type=\"friction\"/>";
  auto s = Load(Doc(inside));
  EXPECT_EQ(s->GetBehaviorCount(), kMaxBehaviors);
  EXPECT_TRUE(Logged("Particle system holds 80 behaviors - behavior friction refused"));
}

TEST_F(ParticleFiles, AllTypesAreRegistered) {
  const std::vector<std::string> names = GetBehaviorNames();
  EXPECT_EQ(names.size(), 32u);
  for (const std::string& n : names) {
    std::unique_ptr<Behavior> b(CreateBehavior(n.c_str()));
    EXPECT_EQ(n, b->GetName());
  }
  EXPECT_THROW(CreateBehavior("displacer"), ExInvalidBehavior);
  EXPECT_THROW(CreateBehavior(nullptr), ExInvalidBehavior);
}

TEST_F(ParticleFiles, SystemsAreFoundByTheirLowerCaseNames) {
  fs->Put("Particles/Fire/Torch.par.xml", Doc(Emitter()));
  fs->Put("Particles/smoke.par.xml", Doc(Emitter()));
  fs->Put("Particles/notes.xml", Doc(Emitter()));
  Init("Particles");
  EXPECT_TRUE(HasSystem(KOB::Atom("particles/fire/torch")));
  EXPECT_TRUE(HasSystem(KOB::Atom("particles/smoke")));
  // The lookup is exact: it neither lowers the case nor strips the extension, and a folder is no
  // system. notes.xml lacks the .par.xml ending, so Init passed over it.
  for (const char* none : {"Particles/Fire/Torch", "particles/fire/torch.par.xml", "particles/notes",
                           "particles/fire"}) {
    EXPECT_FALSE(HasSystem(KOB::Atom(none))) << none;
    EXPECT_EQ(CreateSystem(KOB::Atom(none)), nullptr) << none;
  }
}

TEST_F(ParticleFiles, InstancesAreRegisteredSteppedAndForgotten) {
  fs->Put("Particles/a.par.xml", Doc(Emitter("<my:parts-per-sec my:value=\"8\"/>")));
  Init("Particles");
  // This update comes before the instances exist, which is why they start at tick 1 and not at 0.
  UpdateAll(125);
  std::unique_ptr<IRenderObj> a(CreateSystem(KOB::Atom("particles/a")));
  std::unique_ptr<IRenderObj> b(CreateSystem(KOB::Atom("particles/a")));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(static_cast<RenderObj&>(*a).GetStartTick(), 1);
  EXPECT_EQ(static_cast<RenderObj&>(*b).GetStartTick(), 1);
  EXPECT_EQ(GetInstanceCount(), 2);
  UpdateAll(250);
  EXPECT_EQ(a->GetParticleCount(), 1);
  EXPECT_EQ(a->GetUpdateTime(), 250);
  EXPECT_EQ(GetTickCounter(), 2);
  b.reset();
  EXPECT_EQ(GetInstanceCount(), 1);
  // Clear empties the registry without deleting the instances: a still belongs to its unique_ptr
  // and can be read afterwards.
  Clear();
  UpdateAll(375);
  EXPECT_EQ(a->GetParticleCount(), 1);  // no longer stepped
  a.reset();                            // harmless after Clear
  EXPECT_EQ(GetInstanceCount(), 0);
}

TEST_F(ParticleFiles, ReloadKeepsInstancesAndTheirParticlesWhileTheShapeStays) {
  fs->Put("Particles/a.par.xml", Doc(Emitter("<my:parts-per-sec my:value=\"8\"/>")));
  Init("Particles");
  std::unique_ptr<IRenderObj> a(CreateSystem(KOB::Atom("particles/a")));
  UpdateAll(125);
  ASSERT_EQ(a->GetParticleCount(), 1);
  fs->Put("Particles/a.par.xml", Doc(Emitter("<my:parts-per-sec my:value=\"16\"/>")));
  ReloadAll();
  // State 4 follows a reload with the same list of behaviours, where new parameters come in and
  // particles stay. State 5, below, follows a changed list, where the system is rebuilt and its
  // particles are dropped.
  EXPECT_EQ(a->GetChangeState(), 4);
  EXPECT_EQ(a->GetParticleCount(), 1);
  EXPECT_EQ(As<PlainEmitter>(*a, 0)->rate, 16.0f);
  EXPECT_EQ(As<PlainEmitter>(*a, 0)->liveCount, 1);  // a count of particles, not a parameter
  a->AcknowledgeChange();
  fs->Put("Particles/a.par.xml", Doc(Emitter() + "<my:behavior my:type=\"gravity\"/>"));
  ReloadAll();
  EXPECT_EQ(a->GetChangeState(), 5);
  EXPECT_EQ(a->GetParticleCount(), 0);
  EXPECT_EQ(a->GetBehaviorCount(), 2);
}

TEST_F(ParticleFiles, AFailedReloadKeepsThePrototypeAndIsLogged) {
  fs->Put("Particles/Fire.par.xml", Doc(Emitter() + "<my:behavior my:type=\"gravity\"/>"));
  Init("Particles");
  std::unique_ptr<IRenderObj> a(CreateSystem(KOB::Atom("particles/fire")));
  // Loaded directly, such text would leave a partial system with 1 behaviour. A reload must throw
  // that away and keep the old prototype, so both the old and a new instance still have 2.
  fs->Put("Particles/Fire.par.xml", Doc(Emitter() + "<my:behavior my:type=\"gravity\">"));
  g_Lines.clear();
  EXPECT_NO_THROW(ReloadAll());
  EXPECT_TRUE(Logged("Reloading of particle system Particles/Fire.par.xml failed"));
  EXPECT_EQ(a->GetBehaviorCount(), 2);
  EXPECT_EQ(a->GetChangeState(), 4);
  std::unique_ptr<IRenderObj> b(CreateSystem(KOB::Atom("particles/fire")));
  EXPECT_EQ(b->GetBehaviorCount(), 2);
}

}  // namespace

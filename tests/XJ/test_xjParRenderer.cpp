// The particle render object and renderer on the null device: batches over atlases, thinning to
// the particle limit, the box margin, the packed corner words, the tween, the limit's bound and
// the depth sort.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "KOB/fs.h"
#include "TAZ/geRandom.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjParticleBehaviors.h"
#include "XJ/xjParticles.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTexture.h"
#include "platform/plGfx.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// An uncompressed 32-bit TGA of one colour, rows top to bottom.
std::string Tga(int w, int h, std::uint32_t argb) {
  std::string t(18, '\0');
  t[2] = 2;
  // Width and height are 16-bit fields with the low byte first: a width of 4 is stored as 4, 0.
  t[12] = char(w), t[13] = char(w >> 8), t[14] = char(h), t[15] = char(h >> 8);
  t[16] = 32;
  // Bit 5 puts the origin at the top left and the low four bits declare 8 bits of alpha.
  t[17] = 0x28;
  // Writing the low byte first turns an ARGB word into the B, G, R, A order the format uses.
  for (int i = 0; i < w * h; ++i)
    t += {char(argb), char(argb >> 8), char(argb >> 16), char(argb >> 24)};
  return t;
}

// The text in more goes in verbatim ahead of the closing tag, so extra settings belong to this
// same emitter.
std::string Emitter(const char* texture, const char* blend, const std::string& more = "") {
  return std::string("<my:behavior my:type=\"emitter\"><my:texture my:value=\"") + texture +
         "\"/><my:shader my:value=\"" + blend + "\"/>" + more + "</my:behavior>";
}

std::string Doc(const std::string& inside) { return "<my:particle-system>" + inside + "</my:particle-system>"; }

// Read by the animation clock set in SetUp. It lives at namespace scope so that a lambda without
// captures can reach it.
std::int32_t g_Anim = 0;

struct ParRendererTest : ::testing::Test {
  void SetUp() override {
    fs = new KOBTest::MemFS;
    fs->Put("fx/atlas.tga", Tga(4, 4, 0xFFFFFFFF));
    fs->Put("fx/other.tga", Tga(2, 2, 0xFF808080));
    // fx/a.dds and fx/b.dds have no file here; the atlas entries added below map them into
    // fx/atlas.tga. The systems differ in texture and blend mode, the two things that decide
    // whether emitters can share a batch.
    fs->Put("Particles/one.par.xml", Doc(Emitter("fx/a.dds", "blend") + Emitter("fx/b.dds", "blend")));
    fs->Put("Particles/two.par.xml", Doc(Emitter("fx/a.dds", "add") + Emitter("fx/other.tga", "add")));
    fs->Put("Particles/modes.par.xml", Doc(Emitter("fx/a.dds", "add") + Emitter("fx/b.dds", "blend")));
    fs->Put("Particles/plain.par.xml", Doc(Emitter("fx/other.tga", "add")));
    // The effect sources come from the data directory on disk and are copied in, because the root
    // set below is the memory file system.
    for (const char* name : {"shaders/ParticleFC.fx", "shaders/ParticleFN.fx", "shaders/common.fxh"}) {
      std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
      ASSERT_TRUE(in) << name;
      fs->Put(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
    TAZ::InitAsyncRandom();
    device = std::make_unique<Gfx::NullDevice>(64, 48);
    ShaderContext context;
    context.device = device.get();
    context.globals = &globals;
    // The context holds plain pointers to the device and to the fixture's globals. It is set
    // before the shader cache is built, and TearDown empties it before the device goes.
    SetShaderContext(context);
    shaders = std::make_unique<ShaderCache>();
    VertexBuffer::SetDevice(device.get());
    textures = std::make_unique<TextureCache>();
    // Read as left, top, right, bottom, these are the left and the right half of the atlas.
    const float a[4] = {0, 0, 0.5f, 1}, b[4] = {0.5f, 0, 1, 1};
    textures->AddAtlasEntry("fx/a.dds", "fx/atlas.tga", a);
    textures->AddAtlasEntry("fx/b.dds", "fx/atlas.tga", b);
    // The configuration is global, so a copy is kept here and written back in TearDown.
    saved = RenderConfig::Get();
    RenderConfig::Get().MaxParticles = 2000;
    RenderConfig::Get().RenderParticles = true;
    Particles::SetClockSource([] { return 0; });
    ParRenderer::SetAnimClock([] { return int(g_Anim); });
    // The renderer must exist before systems are loaded, since it supplies the test that lets
    // emitters share a batch.
    renderer = std::make_unique<ParRenderer>(device.get(), textures.get(), shaders.get());
    Particles::Init("Particles");
  }
  void TearDown() override {
    // Particles and renderer go first, then the caches and the remaining textures, and the device
    // only after everything that was created on it.
    Particles::Done();
    renderer.reset();
    ParRenderer::SetAnimClock(nullptr);
    Particles::SetClockSource(nullptr);
    RenderConfig::Get() = saved;
    shaders.reset();
    SetShaderContext(ShaderContext());
    textures.reset();
    ReleaseDeviceTextures();
    ReleaseErrorTexture();
    VertexBuffer::SetDevice(nullptr);
    device.reset();
    TAZ::DoneAsyncRandom();
    KOB::FS::ClearRoot();
  }
  // The object's system with count particles of the size at the origin, stepped once.
  std::unique_ptr<ParRenderObj> Make(const char* name, int count, float size = 1) {
    auto o = std::make_unique<ParRenderObj>(KOB::Atom(name), 0);
    Particles::ParticleArray& ps = o->GetSystem()->GetParticles();
    // The particles are pushed straight into the array, so the test chooses their number and not
    // the emitter's rate.
    for (int i = 0; i < count; ++i) {
      Particles::Particle p;
      p.state[0].size = size;
      p.state[0].color = 0xFF204060u;
      ps.push_back(p);
    }
    // The second argument is the time of the step; the thinning test reads this 125 back as the
    // filled time.
    o->GetSystem()->Update(0, 125);
    return o;
  }
  KOB::RCPtr<KOBTest::MemFS> fs;
  std::unique_ptr<Gfx::NullDevice> device;
  std::unique_ptr<TextureCache> textures;
  ShaderGlobals globals;
  std::unique_ptr<ShaderCache> shaders;
  std::unique_ptr<ParRenderer> renderer;
  RenderConfig saved;
};

TEST_F(ParRendererTest, EmittersOfOneAtlasShareABatch) {
  struct Case {
    const char* name;
    int batches;
  };
  // The first system has two textures of one atlas and one blend mode, so one batch. The second
  // mixes an atlas with a separate texture, and the third uses one atlas with two blend modes, so
  // both need two.
  for (const Case& k : {Case{"particles/one", 1}, Case{"particles/two", 2}, Case{"particles/modes", 2}}) {
    ParRenderObj o(KOB::Atom(k.name), 0);
    EXPECT_EQ(o.GetSystem()->GetBatchCount(), k.batches) << k.name;
    // A batch has a pair of ops, so one batch gives 2 and two give 4. In the thinning test the
    // first op of the pair holds the particles and the second stays empty.
    EXPECT_EQ(int(o.GetOps().size()), 2 * k.batches) << k.name;
  }
  // Without the renderer's test every emitter draws apart.
  renderer.reset();
  Particles::ReloadAll();
  // Loaded again with the renderer gone, the file that gave one batch above now gives one for each
  // of its two emitters.
  std::unique_ptr<Particles::IRenderObj> s(Particles::LoadSystem("Particles/one.par.xml"));
  EXPECT_EQ(s->GetBatchCount(), 2);
}

TEST_F(ParRendererTest, PendingSystemsAreThinnedToTheLimit) {
  auto a = Make("particles/plain", 3000);
  auto b = Make("particles/plain", 1000);
  RenderQueue queue(device.get(), false);
  a->AddToQueue(queue);
  a->AddToQueue(queue);  // listed twice: thinned and filled once
  b->AddToQueue(queue);
  // The list holds 3000 + 1000 = 4000 particles against a limit of 2000, so each system keeps 2000
  // / 4000 of its own: 1500 and 500. Counting the repeated object twice would make the sum 7000
  // and leave both with too few.
  renderer->RenderPending();
  EXPECT_EQ(a->GetSystem()->GetParticleCount(), 1500);
  EXPECT_EQ(b->GetSystem()->GetParticleCount(), 500);
  EXPECT_EQ(a->GetFilledTime(), 125);
  // Ops without particles are not queued: one camera-facing op each, a's twice.
  EXPECT_EQ(queue.GetCount(), 3);
  EXPECT_EQ(a->GetOps()[0]->count, 1500);
  EXPECT_EQ(a->GetOps()[1]->count, 0);
}

TEST_F(ParRendererTest, BoxMarginAndPackedVertices) {
  auto o = Make("particles/plain", 1, 2.0f);
  RenderQueue queue(device.get(), false);
  o->AddToQueue(queue);
  renderer->RenderPending();
  const Box b = o->GetBoundingBox();
  // The only particle sits at the origin, so the whole 2.5 is margin added for its size of 2.
  EXPECT_FLOAT_EQ(b.min.x, -2.5f);
  EXPECT_FLOAT_EQ(b.max.z, 2.5f);
  const auto& op = *o->GetOps()[0];
  ASSERT_TRUE(op.range);
  const auto* bytes = device->BufferBytes(op.range->d3dBuffer->id);
  ASSERT_TRUE(bytes);
  // The null device keeps buffer contents, which lets the test read the packed vertices back. The
  // op's range starts at baseOffset inside its buffer.
  const std::uint8_t* v = bytes->data() + op.range->baseOffset;
  std::int16_t w[4];
  std::uint32_t color, code;
  struct Corner {
    std::int16_t u, v;
    std::uint32_t code;
  };
  // The whole 2 x 2 texture: u and v in 1/5000.
  const Corner corners[4] = {{0, 5000, 0xFF000000u}, {5000, 5000, 0xFFFF0000u}, {5000, 0, 0xFFFFFF00u}, {0, 0, 0xFF00FF00u}};
  // The fields are read at fixed byte offsets: four 16-bit words at 0, the colour at 16, four more
  // words at 20 and the corner code at 28. Among the checked fields only u, v and the code differ
  // between the four corners of a particle.
  for (int k = 0; k < 4; ++k, v += kParticleVertexBytes) {
    std::memcpy(w, v, 8);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[3], 1000);  // c: size x 500
    std::memcpy(&color, v + 16, 4);
    EXPECT_EQ(color, 0xFF204060u);
    std::memcpy(w, v + 20, 8);
    EXPECT_EQ(w[0], corners[k].u) << k;
    EXPECT_EQ(w[1], corners[k].v) << k;
    // At angle 0 the cosine word is 2 x 500 = 1000 and the sine word below is 0.
    EXPECT_EQ(w[2], 1000);
    EXPECT_EQ(w[3], 0);
    std::memcpy(&code, v + 28, 4);
    EXPECT_EQ(code, corners[k].code) << k;
  }
}

TEST_F(ParRendererTest, CornerWordsAreWholeDegreesHeldTo16Bits) {
  struct Case {
    float angle, size;
    std::int16_t c, s;
  };
  // The words are cosine and sine times size times 500, with the angle first cut towards zero to
  // whole degrees: 0.7 counts as 0, -90.9 as -90 and 720.5 as 720. A size of 100 would give 50000
  // or -50000, which is held to the 16-bit ends instead of wrapping.
  const Case cases[] = {{0.7f, 1, 500, 0},    {90, 2, 0, 1000},        {-90.9f, 2, 0, -1000},
                        {0, 100, 32767, 0},   {180, 100, -32768, 0},   {720.5f, 1, 500, 0}};
  for (const Case& k : cases) {
    std::int16_t c = 0, s = 0;
    ParticleCornerWords(k.angle, k.size, c, s);
    EXPECT_EQ(c, k.c) << k.angle << " " << k.size;
    EXPECT_EQ(s, k.s) << k.angle << " " << k.size;
  }
  // Results are held to the 16-bit range: 3, above the centre 1, gives the maximum and -9, far
  // below it, the minimum. An extent of 0 gives 0 and not a division by zero.
  EXPECT_EQ(QuantiseCoordinate(3, 1, 2), 32767);
  EXPECT_EQ(QuantiseCoordinate(-9, 1, 2), -32768);
  EXPECT_EQ(QuantiseCoordinate(1, 1, 0), 0);
}

TEST_F(ParRendererTest, TweenBetweenTwoSteps) {
  struct Case {
    std::int32_t now, previous, filled;
    float tween;
  };
  // The tween is (now - previous) / (filled - previous) held to 0 and 1: 62 / 125 = 0.496 and 63 /
  // 125 = 0.504. When both steps have the same time there is no interval to divide by, and the
  // result is 1 whatever the clock says.
  const Case cases[] = {{1062, 1000, 1125, 0.496f}, {1000 + 125 / 2, 1000, 1125, 0.496f},
                        {1125 - 62, 1000, 1125, 0.504f}, {2000, 1000, 1125, 1.0f},
                        {900, 1000, 1125, 0.0f},      {1000, 1000, 1000, 1.0f}, {5, 1000, 1000, 1.0f}};
  for (const Case& k : cases) EXPECT_NEAR(ParticleTween(k.now, k.previous, k.filled), k.tween, 1e-3f) << k.now;
  EXPECT_FLOAT_EQ(ParticleTween(1050, 1000, 1100), 0.5f);
}

TEST_F(ParRendererTest, TheLimitStaysWithinSixteenBitIndices) {
  struct Case {
    int maxParticles, limit;
  };
  // A particle takes four vertices, so 16-bit indices reach 65536 / 4 = 16384 particles. 20000 is
  // cut to that and -5 is raised to 0.
  for (const Case& k : {Case{20000, kMaxParticleLimit}, Case{16384, 16384}, Case{0, 0}, Case{-5, 0}, Case{7, 7}}) {
    RenderConfig::Get().MaxParticles = k.maxParticles;
    renderer->BuildSharedBuffers();
    EXPECT_EQ(renderer->GetLimit(), k.limit) << k.maxParticles;
    EXPECT_EQ(renderer->GetStack() != nullptr, k.limit > 0);
  }
  // The loop ended with a limit of 7, so the buffers are built again at the largest size before
  // the last quad is read.
  RenderConfig::Get().MaxParticles = 20000;
  renderer->BuildSharedBuffers();
  IndexBuffer* ib = renderer->GetIndexBuffer();
  ASSERT_TRUE(ib);
  const auto* bytes = device->BufferBytes(ib->d3dBuffer->id);
  ASSERT_TRUE(bytes);
  std::uint16_t last[6];
  // A particle has six indices of two bytes; this skips all but the last six. The first of them is
  // 4 x 16383 = 65532 and the final one is the highest value 16 bits can hold.
  std::memcpy(last, bytes->data() + ib->baseOffset + (6 * kMaxParticleLimit - 6) * 2, sizeof last);
  EXPECT_EQ(last[0], 65532);
  EXPECT_EQ(last[5], 65535);
}

TEST_F(ParRendererTest, OnlyBlendedSystemsAreDepthSorted) {
  EXPECT_FALSE(ParRenderObj(KOB::Atom("particles/plain"), 0).IsDepthSorted());
  // This system mixes an additive and a blended emitter: one blended emitter is enough to require
  // sorting.
  EXPECT_TRUE(ParRenderObj(KOB::Atom("particles/modes"), 0).IsDepthSorted());
  auto o = Make("particles/one", 3);
  Particles::ParticleArray& ps = o->GetSystem()->GetParticles();
  ps[0].state[0].position.z = 1, ps[1].state[0].position.z = 5, ps[2].state[0].position.z = 3;
  // With this plane the distance of a particle is its z, so the depths 1, 5 and 3 must come out
  // farthest first, as particles 1, 2, 0.
  renderer->SetNearPlane({0, 0, 1, 0});
  std::vector<std::pair<float, int>> order;
  o->SortParticles(order);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].second, 1);
  EXPECT_EQ(order[2].second, 0);
}

TEST_F(ParRendererTest, StoppedEffectsEndAndObjectsLeaveThePendingList) {
  auto o = Make("particles/plain", 2);
  EXPECT_EQ(o->GetLifeState(), 2);
  o->Stop(false);
  EXPECT_EQ(o->GetLifeState(), 1);
  RenderQueue queue(device.get(), false);
  o->GetSystem()->Update(1, 250);
  o->AddToQueue(queue);
  // Deleting an object that is already listed must take it off the list, or RenderPending would
  // follow a dangling pointer.
  o.reset();
  renderer->RenderPending();  // the deleted object is no longer listed
  EXPECT_EQ(queue.GetCount(), 0);
}

}  // namespace

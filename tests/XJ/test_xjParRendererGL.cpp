// Particles drawn by OpenGL off screen with the two particle effects: a sorted, blended puff
// system and an additive one on a 2 x 2 frame grid (one with facing particles), stepped at a
// fixed seed and drawn half-way between two steps, against a golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "KOB/fs.h"
#include "TAZ/geRandom.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjParticles.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTexture.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// A 32-bit TGA whose pixels come from f (x, y) as ARGB, rows top to bottom.
template <class F>
std::string Tga(int w, int h, F f) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = char(w), t[13] = char(w >> 8), t[14] = char(h), t[15] = char(h >> 8);
  t[16] = 32;
  t[17] = 0x28;
  // Rows are written from y = 0 down, matching the top-left origin set in the header, so y grows
  // downwards for f.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = f(x, y);
      t += {char(c), char(c >> 8), char(c >> 16), char(c >> 24)};
    }
  return t;
}

// A round spot whose alpha falls in a straight line from the centre to 0 at the middle of each
// edge. For size 16 the centre is 7.5: pixel (7, 7) is 0.707 away, d is 0.094 and alpha 230. In
// the corners d is about 1.41, and the fmax keeps the alpha from going negative. The top byte of
// rgb must be 0, because the alpha is OR-ed into it.
std::uint32_t Soft(int x, int y, int size, std::uint32_t rgb) {
  const float c = (size - 1) * 0.5f;
  const float d = std::hypot(x - c, y - c) / c;
  const int a = int(255 * std::fmax(0.0f, 1.0f - d));
  return std::uint32_t(a) << 24 | rgb;
}

// Every behaviour carries bin a, which ties the spray, the resizing and the colours to the one
// emitter. At 8 particles a second, 1.5 seconds of steps give about 12 puffs, none of them old
// enough to die. The blend mode is what makes this system depth sorted.
const char* kPuff =
    "<my:particle-system>"
    "<my:behavior my:type=\"emitter\"><my:bins my:value=\"a\"/><my:texture my:value=\"fx/puff.tga\"/>"
    "<my:shader my:value=\"blend\"/><my:parts-per-sec my:value=\"8\"/><my:max-live-count my:value=\"30\"/>"
    "<my:lifetime my:min=\"2\" my:max=\"2\"/><my:size my:min=\"0.6\" my:max=\"0.9\"/>"
    "<my:alpha my:min=\"200\" my:max=\"255\"/></my:behavior>"
    "<my:behavior my:type=\"random-speed-spray\"><my:bins my:value=\"a\"/>"
    "<my:direction my:x=\"0\" my:y=\"1\" my:z=\"0\"/><my:spray-angle my:value=\"40\"/>"
    "<my:velocity my:min=\"0.8\" my:max=\"1.2\"/></my:behavior>"
    "<my:behavior my:type=\"resize\"><my:bins my:value=\"a\"/><my:start-size my:min=\"0.6\" my:max=\"0.9\"/>"
    "<my:mid-spos my:value=\"-1\"/><my:end-size my:value=\"1.6\"/></my:behavior>"
    "<my:behavior my:type=\"colorize\"><my:bins my:value=\"a\"/>"
    "<my:start-color-min my:r=\"90\" my:g=\"90\" my:b=\"100\"/><my:start-color-max my:r=\"140\" my:g=\"140\" my:b=\"150\"/>"
    "</my:behavior></my:particle-system>";

// Bin a holds the rising flames and bin b the few that face a fixed direction; behaviours marked
// ab act on both. The emitters share texture, grid and blend mode, yet the facing particles need
// an op of their own. Over 1.5 seconds bin b would emit about 6 particles, so its live count of 4
// limits it.
const char* kFlame =
    "<my:particle-system>"
    "<my:behavior my:type=\"emitter\"><my:bins my:value=\"a\"/><my:texture my:value=\"fx/flame.tga\"/>"
    "<my:shader my:value=\"add\"/><my:tex-frames-x my:value=\"2\"/><my:tex-frames-y my:value=\"2\"/>"
    "<my:parts-per-sec my:value=\"16\"/><my:max-live-count my:value=\"30\"/>"
    "<my:lifetime my:min=\"1\" my:max=\"1.5\"/><my:size my:min=\"0.5\" my:max=\"0.7\"/>"
    "<my:alpha my:min=\"255\" my:max=\"255\"/></my:behavior>"
    "<my:behavior my:type=\"emitter\"><my:bins my:value=\"b\"/><my:texture my:value=\"fx/flame.tga\"/>"
    "<my:shader my:value=\"add\"/><my:tex-frames-x my:value=\"2\"/><my:tex-frames-y my:value=\"2\"/>"
    "<my:parts-per-sec my:value=\"4\"/><my:max-live-count my:value=\"4\"/>"
    "<my:lifetime my:min=\"2\" my:max=\"2\"/><my:size my:min=\"0.8\" my:max=\"0.8\"/>"
    "<my:alpha my:min=\"255\" my:max=\"255\"/></my:behavior>"
    "<my:behavior my:type=\"texture-pick-frame\"><my:bins my:value=\"ab\"/><my:texture-anim my:value=\"cycle\"/></my:behavior>"
    "<my:behavior my:type=\"displacer-circle\"><my:bins my:value=\"ab\"/><my:normal my:x=\"0\" my:y=\"0\" my:z=\"1\"/>"
    "<my:radius my:value=\"0.3\"/></my:behavior>"
    "<my:behavior my:type=\"random-speed-spray\"><my:bins my:value=\"a\"/>"
    "<my:direction my:x=\"0\" my:y=\"1\" my:z=\"0\"/><my:spray-angle my:value=\"20\"/>"
    "<my:velocity my:min=\"1\" my:max=\"1.4\"/></my:behavior>"
    "<my:behavior my:type=\"face-direction\"><my:bins my:value=\"b\"/><my:direction my:x=\"0\" my:y=\"1\" my:z=\"-1\"/></my:behavior>"
    "<my:behavior my:type=\"rotate\"><my:bins my:value=\"b\"/><my:start-rpm my:min=\"20\" my:max=\"20\"/></my:behavior>"
    "<my:behavior my:type=\"fade-in-out\"><my:bins my:value=\"ab\"/><my:fade-in-time my:value=\"0.1\"/>"
    "<my:fade-out-time my:value=\"0.5\"/><my:fade-in-alpha my:value=\"255\"/><my:fade-out-alpha my:value=\"200\"/>"
    "</my:behavior></my:particle-system>";

// The drawing clock in milliseconds, moved by the test separately from the simulation steps so
// that a frame can fall between two of them.
std::int32_t g_Anim = 0;

TEST(ParRendererGL, TwoSystemsHalfWayBetweenStepsMatchGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // The variable has to be set before the device is created. A driver chosen from outside is kept
  // unless it is the dummy one.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(160, 120, error);
  // A machine without a suitable context skips the test and does not fail it.
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  for (const char* name : {"shaders/ParticleFC.fx", "shaders/ParticleFN.fx", "shaders/common.fxh"}) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    fs->Put(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  fs->Put("fx/puff.tga", Tga(16, 16, [](int x, int y) { return Soft(x, y, 16, 0xFFFFFF); }));
  // Four frames: red, green, blue and white flames.
  fs->Put("fx/flame.tga", Tga(32, 32, [](int x, int y) {
            static const std::uint32_t rgb[4] = {0xFF4020, 0x40FF20, 0x3050FF, 0xFFFFFF};
            // The remainders draw one spot in each 16 x 16 quarter and the quotients choose its
            // colour: pixel (20, 5) is in column 1 of row 0, so it takes entry 1, green.
            return Soft(x % 16, y % 16, 16, rgb[(y / 16) * 2 + x / 16]);
          }));
  fs->Put("Particles/puff.par.xml", kPuff);
  fs->Put("Particles/flame.par.xml", kFlame);
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  TAZ::InitAsyncRandom();
  // The seed must be set before the first step, since the golden image depends on the same random
  // values in every run.
  TAZ::GetAsyncRandom()->Seed(2024);
  Particles::SetClockSource([] { return 0; });
  ParRenderer::SetAnimClock([] { return int(g_Anim); });
  const RenderConfig saved = RenderConfig::Get();
  RenderConfig::Get().MaxParticles = 1000;
  RenderConfig::Get().RenderParticles = true;
  VertexBuffer::SetDevice(device.get());
  {
    // The caches and globals live in this scope, so they are gone before the device textures are
    // released and the device pointer is cleared.
    ShaderGlobals globals;
    Camera camera;
    camera.frame.LookAt({0, -0.5f, -6}, {0, 1.2f, 0}, {0, 1, 0});
    globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
    globals.SetMatrix(ShaderGlobals::Projection, MatrixPerspectiveFovLH(1.0f, 160.0f / 120.0f, 0.5f, 100.0f));
    // Fog begins at 1000, far beyond the far plane at 100, so it does not tint the picture.
    globals.SetFloat(ShaderGlobals::FogStart, 1000);
    globals.SetFloat(ShaderGlobals::FogEnd, 2000);
    globals.SetColor(ShaderGlobals::FogColor, 0xFF000000);
    ShaderContext context;
    context.device = device.get();
    context.globals = &globals;
    SetShaderContext(context);
    TextureCache textures;
    ShaderCache shaders;
    Particles::Init("Particles");
    {
      // The renderer is made before the two objects so that its batch test applies when their
      // systems load. All three end with this block, ahead of Particles::Done.
      ParRenderer renderer(device.get(), &textures, &shaders);
      ParRenderObj puff(KOB::Atom("particles/puff"), 0), flame(KOB::Atom("particles/flame"), 0);
      puff.GetFrame().SetPosition({-1.2f, 0, 0});
      flame.GetFrame().SetPosition({1.2f, 0, 0});
      // Twelve steps of 125 ms, at times 125 to 1500.
      for (int tick = 0; tick < 12; ++tick) Particles::UpdateAll(125 * (tick + 1));
      // Guards against comparing a picture with hardly any particles in it.
      ASSERT_GT(puff.GetSystem()->GetParticleCount(), 10);
      ASSERT_GT(flame.GetSystem()->GetParticleCount(), 10);
      // 1438 lies 63 ms into the 125 ms between the last two steps, a tween of 0.504.
      g_Anim = 1500 - 62;  // half-way from the step of 1375 to that of 1500
      RenderQueue queue(device.get(), false);
      device->BindTarget(0);
      device->SetViewport(0, 0, 160, 120, 0, 1);
      device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF182030, 1.0f);
      for (ParRenderObj* o : {&puff, &flame}) {
        o->Update();
        o->OnSceneBegin();
        o->AddToQueue(queue);
      }
      // AddToQueue only lists the systems. This call fills their vertices and queues the ops that
      // have particles, so it must come before the queue is counted or drawn.
      renderer.RenderPending();
      EXPECT_EQ(queue.GetCount(), 3);  // the puffs, the flames, the facing flames
      queue.RenderTransparent();
      queue.Clear();
      KOBTest::Picture p;
      ASSERT_TRUE(device->ReadPixels(0, p.bgra, p.width, p.height));
      // Asked after the read, so that an error raised by either the drawing or the read is
      // noticed.
      EXPECT_EQ(device->TakeError(), 0u);
      EXPECT_TRUE(KOBTest::MatchesGolden("particles-two-systems-160x120.png", p));
    }
    Particles::Done();
    // The context points at the local globals and must be emptied before they leave scope.
    SetShaderContext(ShaderContext());
  }
  // These need the device, which lives until the function returns.
  ReleaseDeviceTextures();
  ReleaseErrorTexture();
  VertexBuffer::SetDevice(nullptr);
  RenderConfig::Get() = saved;
  ParRenderer::SetAnimClock(nullptr);
  Particles::SetClockSource(nullptr);
  TAZ::DoneAsyncRandom();
  KOB::FS::ClearRoot();
}

}  // namespace

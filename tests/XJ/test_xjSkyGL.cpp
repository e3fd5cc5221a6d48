// The sky drawn by OpenGL off screen with the sample sky effect: which image faces which way,
// the caps, the cross-fade, and a golden image of a view over the horizon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "KOB/fs.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjSky.h"
#include "XJ/xjTexture.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// Makes a 4 x 4 image of one colour, stored as B, G, R, A. The alpha of the argument is ignored
// and written as 255.
KOB::RCPtr<Texture> Solid(std::uint32_t argb, const std::string& name) {
  TexData data;
  data.width = data.height = 4;
  data.levels = 1;
  ImageLevel level;
  level.width = level.height = 4;
  for (int i = 0; i < 16; ++i)
    level.data.insert(level.data.end(), {std::uint8_t(argb), std::uint8_t(argb >> 8), std::uint8_t(argb >> 16), 255});
  data.images.push_back(level);
  KOB::RCPtr<Texture> t(new Texture);
  t->Set(name.c_str(), new TexImage(std::move(data)));
  return t;
}

// Compares the three colour bytes one at a time and leaves alpha out. The tolerance allows for
// rounding in the driver.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 4) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance) return false;
  return true;
}

TEST(SkyGL, ImagesFaceTheirSidesAndCrossFade) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // Must come before the device is created. An unset or dummy driver is replaced, while any other
  // choice from the environment is kept.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(64, 48, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  {
    // The real sample effect is copied into the memory file system, so the sky is drawn with the
    // shader as it stands on disk.
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/shaders/Skybox.fx", std::ios::binary);
    ASSERT_TRUE(in);
    fs->Put("shaders/Skybox.fx", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  {
    ShaderGlobals globals;
    ShaderContext c;
    c.device = device.get();
    c.globals = &globals;
    SetShaderContext(c);
    // The dusk set has a right image alone: its left side borrows that one, and its front and back
    // get the magenta error image. The fade below therefore looks at the right side.
    std::map<std::string, KOB::RCPtr<Texture>> images = {
        {"day.right.tga", Solid(0xFFC04040, "r")}, {"day.back.tga", Solid(0xFF40C040, "b")},
        {"day.left.tga", Solid(0xFF4040C0, "l")},  {"day.front.tga", Solid(0xFFC0C040, "f")},
        {"day.top.tga", Solid(0xFF60A0E0, "t")},   {"dusk.right.tga", Solid(0xFF000000, "k")},
    };
    ShaderCache shaders;
    SkyCylinder sky([&](const std::string& n) { return images.count(n) ? images[n] : nullptr; },
                    [&](const std::string& n) { return Solid(0xFFFF00FF, n); }, shaders.GetShader("Skybox.fx"));
    ASSERT_TRUE(sky.SetSky("day", 0, 0));
    Camera camera;
    camera.aspect = 64.0f / 48.0f;
    camera.fovY = 1.0f;
    camera.nearZ = 1.0f;
    camera.farZ = 1000.0f;
    const Vec4 fog{0.8f, 0.8f, 0.9f, 0.0f};
    const int viewport[4] = {0, 0, 64, 48};
    auto draw = [&](const Vec3& dir, std::int32_t now) {
      // The eye is far from the origin while the band has a radius of 20, so a view along an axis
      // shows the image only if the sky moves with the camera.
      camera.frame.LookAt({500, 500, 30}, Vec3{500, 500, 30} + dir, {0, 0, 1});
      device->BindTarget(0);
      device->SetViewport(0, 0, 64, 48, 0, 1);
      device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF000000, 1.0f);
      sky.Render(device.get(), camera, now, fog, viewport);
      KOBTest::Picture p;
      EXPECT_TRUE(device->ReadPixels(0, p.bgra, p.width, p.height));
      return p;
    };
    // The caps are viewed slightly off the vertical: a direction parallel to the up vector would
    // leave LookAt without a side axis.
    struct Case {
      Vec3 dir;
      std::uint32_t centre;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0xFFC04040},   // +x: right
        {{0, 1, 0}, 0xFF40C040},   // +y: back
        {{-1, 0, 0}, 0xFF4040C0},  // -x: left
        {{0, -1, 0}, 0xFFC0C040},  // -y: front
        {{0.01f, 0, 1}, 0xFF60A0E0},   // up: the top cap
        {{0.01f, 0, -1}, 0xFFC0C040},  // down: no bottom image, the front's edge texel
    };
    for (const Case& k : cases) {
      // The middle pixel of the 64 x 48 picture lies on the view direction, so it must show the
      // image that faces that way.
      const KOBTest::Picture p = draw(k.dir, 0);
      EXPECT_TRUE(Near(p.At(32, 24), k.centre)) << std::hex << p.At(32, 24) << " for " << k.centre;
    }
    EXPECT_EQ(device->TakeError(), 0u);
    // Looks between the right and back sides and a little upward, so the seam between two images
    // is in the picture as well.
    const KOBTest::Picture horizon = draw({1, 1, 0.3f}, 0);
    EXPECT_TRUE(KOBTest::MatchesGolden("sky-horizon-64x48.png", horizon));
    // Halfway through a fade to a black right side, the old sky still shows half.
    ASSERT_TRUE(sky.SetSky("dusk", 1000, 0));
    // At 500 of 1000 the red side is mixed evenly with black: 0xC0 becomes 0x60 and 0x40 becomes
    // 0x20. The wider tolerance covers the rounding of the blend.
    const KOBTest::Picture half = draw({1, 0, 0}, 500);
    EXPECT_TRUE(Near(half.At(32, 24), 0xFF602020, 6)) << std::hex << half.At(32, 24);
    // One step past the end the old sky is gone, so nothing of the red side may shine through.
    const KOBTest::Picture done = draw({1, 0, 0}, 1001);
    EXPECT_TRUE(Near(done.At(32, 24), 0xFF000000)) << std::hex << done.At(32, 24);
    // The sky's device data and the context go while the device and the globals still exist. The
    // textures' device copies follow after the scope has ended.
    sky.ReleaseDeviceData();
    SetShaderContext(ShaderContext());
  }
  ReleaseDeviceTextures();
  KOB::FS::ClearRoot();
}

}  // namespace

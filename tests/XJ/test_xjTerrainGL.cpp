// A small terrain with a rocky hill and a lake drawn by OpenGL off screen with the terrain effect:
// the packed height and normal colours, the patch world matrix, a second layer over its splat
// map, a road over its patches' road maps and the water triangles against
// a golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "KOB/fs.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTerrainRenderer.h"
#include "XJ/xjTexture.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

KOB::RCPtr<Texture> SolidTexture(std::uint32_t a, std::uint32_t b) {
  TexData data;
  data.width = data.height = 2;
  data.levels = 1;
  ImageLevel level;
  level.width = level.height = 2;
  for (std::uint32_t c : {a, b, b, a})
    level.data.insert(level.data.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 255});
  data.images.push_back(level);
  KOB::RCPtr<Texture> t(new Texture);
  t->Set("test", new TexImage(std::move(data)));
  return t;
}

// 4 x 4 patches: a hill in one corner, a basin holding a lake in the middle.
std::unique_ptr<TAZ::Terrain> LakeTerrain() {
  auto t = std::make_unique<TAZ::Terrain>();
  t->Allocate(65);
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 65; ++x) {
      const float lake = std::hypot(float(x - 34), float(y - 30));
      const float hill = std::hypot(float(x - 12), float(y - 52));
      float h = 1200.0f;
      if (lake < 14) h = 300.0f + lake * 64.0f;
      if (hill < 16) h += (16 - hill) * 300.0f;
      t->GetHeights()[y * 65 + x] = KOB::u16(h);
      t->GetWater()[y * 65 + x] = lake < 14 ? 900 : 0;
    }
  // Rock (type 1) on the hill's upper slopes.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (std::hypot(float(x) / 2 - 12, float(y) / 2 - 52) < 9) t->GetTypes()[y * 128 + x] = 1;
  // A road from the near edge past the lake.
  t->SetRoadSegment({20000, 0}, {20000, 25600}, 300, 0);
  return t;
}

TEST(TerrainGL, HillAndLakeMatchGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(64, 48, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  for (const char* name : {"shaders/terrain.fx", "shaders/common.fxh"}) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    fs->Put(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  {
    auto data = LakeTerrain();
    Terrain terrain(data.get(), nullptr, 2);
    ShaderGlobals globals;
    ShaderContext c;
    c.device = device.get();
    c.globals = &globals;
    SetShaderContext(c);
    Camera camera;
    camera.aspect = 64.0f / 48.0f;
    camera.fovY = 1.0f;
    camera.fovX = 2.0f * std::atan(std::tan(0.5f) * camera.aspect);
    camera.nearZ = 1.0f;
    camera.farZ = 1000.0f;
    camera.frame.LookAt({128, -60, 180}, {128, 120, 0}, {0, 0, 1});
    globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
    globals.SetMatrix(ShaderGlobals::Projection, camera.GetProjectionMatrix());
    globals.SetColor(ShaderGlobals::SunColor, 0xFFE0D0B0);
    globals.SetColor(ShaderGlobals::SunBackColor, 0xFF000000);
    globals.SetColor(ShaderGlobals::SkyColor, 0xFF304050);
    globals.SetVector(ShaderGlobals::SunDirWorld, {-0.5f, 0.3f, -0.8f, 0});
    {
      ShaderCache shaders;
      KOB::RCPtr<Shader> effect = shaders.GetShader("terrain.fx");
      ASSERT_TRUE(effect);
      RenderConfig& cfg = RenderConfig::Get();
      cfg.TerrainTexture = cfg.TerrainRoadBase = cfg.TerrainRoadBorder = true;
      TerrainRenderer& r = terrain.GetRenderer();
      r.SetLayerTexture(SolidTexture(0xFF6A9A40, 0xFF5A8A38), 4.0f);
      r.SetLayerTexture(1, SolidTexture(0xFF8A8A88, 0xFF7A7A78), 2.0f);
      r.SetWaterTexture(SolidTexture(0xFF3060C0, 0xFF4070D0));
      r.SetRoadTextures(0, SolidTexture(0xFFB09070, 0xFFA08060), 4.0f, SolidTexture(0xFF807050, 0xFF706040), 4.0f);
      Frustum frustum;
      frustum.BuildFromCamera(camera);
      terrain.Cull(frustum, 128, -60, 180, 0, 7);
      EXPECT_EQ(r.GetPatchList().size(), 16u);
      device->BindTarget(0);
      device->SetViewport(0, 0, 64, 48, 0, 1);
      device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF8090A0, 1.0f);
      device->TakeError();
      r.Render(device.get(), effect.Get());
      r.RenderWater(device.get(), effect.Get());
      terrain.EndFrame();
      EXPECT_EQ(device->TakeError(), 0u);
      KOBTest::Picture p;
      ASSERT_TRUE(device->ReadPixels(0, p.bgra, p.width, p.height));
      EXPECT_TRUE(KOBTest::MatchesGolden("terrain-lake-64x48.png", p));
      // Halfway through a cross-fade of the reflection the water draws with the fading pass.
      r.SetWaterTexture(SolidTexture(0xFFC06030, 0xFFC06030), 1000, 0);
      terrain.Cull(frustum, 128, -60, 180, 0, 7);
      r.RenderWater(device.get(), effect.Get(), 500);
      terrain.EndFrame();
      EXPECT_EQ(device->TakeError(), 0u);
      KOBTest::Picture faded;
      ASSERT_TRUE(device->ReadPixels(0, faded.bgra, faded.width, faded.height));
      EXPECT_NE(faded.bgra, p.bgra);
      EXPECT_TRUE(r.GetPreviousWaterTexture());
      r.ReleaseDeviceData();
      cfg = RenderConfig();
    }
    SetShaderContext(ShaderContext());
  }
  ReleaseDeviceTextures();
  KOB::FS::ClearRoot();
}

}  // namespace

// A small terrain with a rocky hill and a lake drawn by OpenGL off screen with the terrain effect:
// the packed height and normal colours, the patch world matrix, a second layer over its splat
// map, a road over its patches' road maps and the water triangles against a golden image; the
// overview and baked images, distant patches from the baked image, and normal-mapped layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "XJ/reRenderDevice.h"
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

// Builds a 2 x 2 checkerboard of the two colours. They are written as 0xAARRGGBB but stored blue
// first: 0xFF6A9A40 becomes the bytes 40, 9A, 6A, FF. The alpha passed in is ignored, because 255
// is always stored.
KOB::RCPtr<Texture> SolidTexture(std::uint32_t a, std::uint32_t b) {
  TexData data;
  data.width = data.height = 2;
  data.levels = 1;
  ImageLevel level;
  level.width = level.height = 2;
  // Row by row, so a lies on one diagonal and b on the other; both directions alternate.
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
  // 65 height samples a side give 64 cells, 16 to a patch. The type map is finer, 128 texels a
  // side, which is why its coordinates are halved before they are compared with sample positions.
  t->Allocate(65);
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 65; ++x) {
      // Distances in height samples. The two centres are about 31.1 apart and the radii add up to
      // 30, so hill and basin do not overlap and each formula below can ignore the other.
      const float lake = std::hypot(float(x - 34), float(y - 30));
      const float hill = std::hypot(float(x - 12), float(y - 52));
      float h = 1200.0f;
      // A cone rising from 300 at the centre to just under 1196 at the rim, which almost meets the
      // 1200 plain and leaves no visible cliff.
      if (lake < 14) h = 300.0f + lake * 64.0f;
      // The peak is 1200 + 16 * 300 = 6000, well inside the 16-bit range of a height.
      if (hill < 16) h += (16 - hill) * 300.0f;
      t->GetHeights()[y * 65 + x] = KOB::u16(h);
      // The basin floor passes 900 at a distance of about 9.4, so the shoreline falls inside the
      // basin although the water value is set out to 14. Zero means no water.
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

// Draws ground and water once and compares the result with the golden image, then draws only the
// water again in the middle of a texture fade and expects a different picture.
TEST(TerrainGL, HillAndLakeMatchGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // An unset or "dummy" driver is replaced before the context is created, while any other choice
  // is kept. The last argument has to be 1 because "dummy" is already in the environment.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(64, 48, error);
  // Skipping here leaves nothing to undo, since no global state has been set yet.
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  for (const char* name : {"shaders/terrain.fx", "shaders/common.fxh", "shaders/shadow.fxh"}) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    fs->Put(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  // The root is global to the process, so it is cleared again at the end of the test.
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  {
    // Declared before the terrain, which is given a bare pointer to it; locals are destroyed in
    // reverse order, so the data outlives its user.
    auto data = LakeTerrain();
    Terrain terrain(data.get(), nullptr, 2);
    ShaderGlobals globals;
    ShaderContext c;
    c.device = device.get();
    c.globals = &globals;
    // The context holds plain pointers to the device and to the local globals, so an empty one
    // replaces it before they go out of scope.
    SetShaderContext(c);
    Camera camera;
    camera.aspect = 64.0f / 48.0f;
    camera.fovY = 1.0f;
    // The horizontal angle follows from the vertical one through the tangent, not by plain
    // scaling: tan(0.5) * 4/3 is about 0.728, which gives about 1.26 radians.
    camera.fovX = 2.0f * std::atan(std::tan(0.5f) * camera.aspect);
    camera.nearZ = 1.0f;
    camera.farZ = 1000.0f;
    // The map spans 256 units, so the eye sits on its centre line, 60 units outside the near edge,
    // looking down and inwards.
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
      // A reference to shared settings: what is changed here would reach later tests if it were
      // not reset below.
      RenderConfig& cfg = RenderConfig::Get();
      cfg.TerrainTexture = cfg.TerrainRoadBase = cfg.TerrainRoadBorder = true;
      TerrainRenderer& r = terrain.GetRenderer();
      r.SetLayerTexture(SolidTexture(0xFF6A9A40, 0xFF5A8A38), 4.0f);
      r.SetLayerTexture(1, SolidTexture(0xFF8A8A88, 0xFF7A7A78), 2.0f);
      r.SetWaterTexture(SolidTexture(0xFF3060C0, 0xFF4070D0));
      r.SetRoadTextures(0, SolidTexture(0xFFB09070, 0xFFA08060), 4.0f, SolidTexture(0xFF807050, 0xFF706040), 4.0f);
      Frustum frustum;
      frustum.BuildFromCamera(camera);
      // Fills the patch list that both the ground and the water are drawn from, so it has to come
      // before them, and EndFrame after both.
      terrain.Cull(frustum, 128, -60, 180, 0, 7);
      // The whole 4 x 4 map is in view, so culling drops nothing.
      EXPECT_EQ(r.GetPatchList().size(), 16u);
      device->BindTarget(0);
      device->SetViewport(0, 0, 64, 48, 0, 1);
      device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF8090A0, 1.0f);
      // Discards errors left by the setup, so that the check after the frame reports only the
      // frame's own.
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
      // Time 500 of a fade that starts at 0 and lasts 1000. Nothing is cleared and the ground is
      // not redrawn, so a difference from the first picture comes from the water.
      r.RenderWater(device.get(), effect.Get(), 500);
      terrain.EndFrame();
      EXPECT_EQ(device->TakeError(), 0u);
      KOBTest::Picture faded;
      ASSERT_TRUE(device->ReadPixels(0, faded.bgra, faded.width, faded.height));
      EXPECT_NE(faded.bgra, p.bgra);
      // The old texture has to be kept until the fade is over, as both are blended until then.
      EXPECT_TRUE(r.GetPreviousWaterTexture());
      // Device objects are released while the device still exists.
      r.ReleaseDeviceData();
      cfg = RenderConfig();
    }
    SetShaderContext(ShaderContext());
  }
  ReleaseDeviceTextures();
  KOB::FS::ClearRoot();
}

}  // namespace

namespace {

// With the usual c * 2 - 1 decoding, C8 is about 0.57, 38 about -0.56 and 80 about 0, so the
// normals tilt roughly 45 degrees to either side along x.
KOB::RCPtr<Texture> BumpyNormals() {
  // Normals leaning left and right in alternate texels (x in red, y in green, z in blue).
  return SolidTexture(0xFFC880C8, 0xFF3880C8);
}

// The lake terrain through a render device: the overview and baked images drawn into their
// targets, a view whose distant patches come from the baked image, and normal-mapped layers.
TEST(TerrainGL, BakedImageAndNormalMapsMatchGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  // Only a probe: this temporary device is gone by the end of the condition, before the render
  // device creates its own.
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  // Makes RenderDevice::Init create a real off-screen OpenGL device. The setting is global and is
  // put back at the end.
  RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& err) {
    return Gfx::CreateOffscreenDevice(w, h, err);
  });
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  for (const char* name : {"shaders/terrain.fx", "shaders/common.fxh", "shaders/shadow.fxh"}) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    fs->Put(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  {
    // Declared first in the block so that it outlives the terrain and effect that use it, and is
    // destroyed before the factory is reset.
    RenderDevice device;
    ASSERT_TRUE(device.Init(64, 48, 0, 0));
    Gfx::IDevice* gfx = device.GetGfx();
    auto data = LakeTerrain();
    Terrain terrain(data.get(), nullptr, 2);
    ShaderGlobals globals;
    ShaderContext c;
    c.device = gfx;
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
      cfg.UseBakedTerrain = true;
      // Set before the first poll, because the baked image takes its size when it is made.
      cfg.BakedSize = 128;
      cfg.BakedBlendStart = 60;
      // A 64-unit patch reaches 45.25 from its centre, so it is fully baked once its centre is
      // beyond 90 + 45.25 = 135.25 from the eye. The first row's centres, about 97 and 133 away,
      // still get detail; the second row starts at about 159.
      cfg.BakedBlendEnd = 90;
      cfg.TerrainLod = true;
      TerrainRenderer& r = terrain.GetRenderer();
      r.SetLayerTexture(SolidTexture(0xFF6A9A40, 0xFF5A8A38), 4.0f);
      r.SetLayerTexture(1, SolidTexture(0xFF8A8A88, 0xFF7A7A78), 2.0f);
      r.SetWaterTexture(SolidTexture(0xFF3060C0, 0xFF4070D0));
      r.SetRoadTextures(0, SolidTexture(0xFFB09070, 0xFFA08060), 4.0f, SolidTexture(0xFF807050, 0xFF706040), 4.0f);
      r.SetFogEnd(200);
      Terrain::ImageContext images;
      images.device = &device;
      images.globals = &globals;
      images.effect = effect.Get();
      gfx->TakeError();
      terrain.PollChanges(images);
      // The baked image is not marked as filled when it is made, so a second poll draws it whole
      // again.
      terrain.PollChanges(images);
      // Target 0 is the back buffer and -1 means no image, so a real target is above 0.
      ASSERT_GT(terrain.GetOverviewTarget(), 0);
      ASSERT_GT(terrain.GetBakedTarget(), 0);
      EXPECT_EQ(gfx->TakeError(), 0u);
      // The overview, scaled down to the test size.
      RenderTargetDesc small;
      small.width = 64;
      small.height = 48;
      const int scaled = device.CreateRenderTarget(small);
      ASSERT_GT(scaled, 0);
      // The destination comes first. The square overview is squeezed to 4:3 here, so the golden
      // image is not in map proportions.
      device.CopyRenderTarget(scaled, terrain.GetOverviewTarget());
      Image overview;
      ASSERT_TRUE(device.ReadRenderTarget(scaled, overview));
      KOBTest::Picture p{overview.width, overview.height, overview.bgra};
      EXPECT_TRUE(KOBTest::MatchesGolden("terrain-overview-64x48.png", p));

      // The near rows drawn in detail, the rest from the baked image.
      const auto frame = [&] {
        Frustum frustum;
        frustum.BuildFromCamera(camera);
        terrain.Cull(frustum, 128, -60, 180, 0, 7);
        // Drawing the images may have left another target bound, and the pixels are read from
        // target 0.
        device.SetRenderTarget(0);
        gfx->SetViewport(0, 0, 64, 48, 0, 1);
        gfx->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF8090A0, 1.0f);
        terrain.Render(gfx, effect.Get());
        terrain.RenderWater(gfx, effect.Get(), 0);
        terrain.EndFrame();
        EXPECT_EQ(gfx->TakeError(), 0u);
        KOBTest::Picture out;
        // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this
        // lambda returns a picture.
        EXPECT_TRUE(gfx->ReadPixels(0, out.bgra, out.width, out.height));
        return out;
      };
      const std::uint64_t baked = r.GetBakedTotal();
      EXPECT_TRUE(KOBTest::MatchesGolden("terrain-baked-64x48.png", frame()));
      // The count is a running total, hence the comparison with the value before the frame. It
      // proves that baked patches were really drawn.
      EXPECT_GT(r.GetBakedTotal(), baked);

      // Every patch in detail with normal-mapped layers.
      cfg.UseBakedTerrain = false;
      // Taken with the same camera, colours and scales as the next frame, so the normal maps are
      // the only change between the two.
      const KOBTest::Picture plain = frame();
      r.SetLayerNormalMaps(0, SolidTexture(0xFF6A9A40, 0xFF5A8A38), BumpyNormals(), 4.0f);
      r.SetLayerNormalMaps(1, SolidTexture(0xFF8A8A88, 0xFF7A7A78), BumpyNormals(), 2.0f);
      const KOBTest::Picture bumped = frame();
      EXPECT_NE(bumped.bgra, plain.bgra);
      EXPECT_TRUE(KOBTest::MatchesGolden("terrain-normalmap-64x48.png", bumped));
      device.DeleteRenderTarget(scaled);
      r.ReleaseDeviceData();
      cfg = RenderConfig();
    }
    SetShaderContext(ShaderContext());
    // Inside the block, unlike in the first test, because here the device is destroyed where the
    // block ends.
    ReleaseDeviceTextures();
  }
  RenderDevice::SetDeviceFactory(nullptr);
  KOB::FS::ClearRoot();
}

// Compiled by OpenGL for each shadow-map kind: the water passes of the "SHADOW_ON_WATER" variant
// read the shadow map (an unread uniform is not active), those of the plain "SHADOW" variant do
// not; the ground passes read it in both, the casters and baked passes in neither.
TEST(TerrainGL, WaterReadsTheShadowMapOnlyInTheShadowOnWaterVariant) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(8, 8, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  for (const char* name : {"shaders/terrain.fx", "shaders/common.fxh", "shaders/shadow.fxh"}) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    fs->Put(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  // The text is held in memory from here on, so the file root can be cleared at once.
  const std::string source = ReadEffectSource("shaders/terrain.fx");
  KOB::FS::ClearRoot();
  struct Case {
    const char* name;
    int pass;
    bool readsShadow;
  } const cases[] = {
      {"terrain.fx|SHADOW", 0, true},
      {"terrain.fx|SHADOW", 6, false},
      {"terrain.fx|SHADOW", 13, false},
      {"terrain.fx|SHADOW_ON_WATER|SHADOW", 0, true},
      {"terrain.fx|SHADOW_ON_WATER|SHADOW", 10, true},
      {"terrain.fx|SHADOW_ON_WATER|SHADOW", 6, true},
      {"terrain.fx|SHADOW_ON_WATER|SHADOW", 13, true},
      {"terrain.fx|SHADOW_ON_WATER|SHADOW", 7, false},
      {"terrain.fx|SHADOW_ON_WATER|SHADOW", 8, false},
      {"terrain.fx|SHADOW_ON_WATER", 6, false},
  };
  for (const Case& c : cases)
    for (int kind = 0; kind < 3; ++kind) {
      // GLSL wants the version line ahead of everything else, so the defines are appended after
      // it.
      std::string common = "#version 330 core\n";
      for (const std::string& d : BuildShaderDefines(c.name, kind, "GPU_DX9")) common += "#define " + d + " 1\n";
      common += "#define PASS " + std::to_string(c.pass) + "\n";
      // One source serves both stages, selected by VERTEX or FRAGMENT. The #line directive
      // restarts the numbering, so compiler messages refer to lines of the effect source and not
      // of the added header.
      const std::string vs = common + "#define VERTEX 1\n#line 1\n" + source;
      const std::string fsText = common + "#define FRAGMENT 1\n#line 1\n" + source;
      std::vector<Gfx::ProgramUniform> uniforms;
      std::string err;
      const int program = device->CreateProgram(vs.c_str(), fsText.c_str(), uniforms, err);
      ASSERT_NE(program, 0) << c.name << " pass " << c.pass << " kind " << kind << ": " << err;
      bool readsShadow = false;
      // Accumulates over all uniforms, so a later one with another name does not undo a match.
      for (const Gfx::ProgramUniform& u : uniforms) readsShadow |= u.name == "ShadowMap";
      EXPECT_EQ(readsShadow, c.readsShadow) << c.name << " pass " << c.pass << " kind " << kind;
      device->DestroyProgram(program);
    }
}

}  // namespace

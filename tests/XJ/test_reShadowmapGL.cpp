// Sun shadows drawn by OpenGL off screen: two houses made by the mesh tool on a flat terrain,
// the shadow map fitted to the camera's ground and drawn with the sample effects, then the scene
// with the terrain and the houses receiving it; projected shadows (kind 0) and depth-texture
// shadows (kind 1) against golden images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "TAZ/geTerrain.h"
#include "XJ/reRenderDevice.h"
#include "XJ/reShadowmap.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTerrainRenderer.h"
#include "XJ/xjTexture.h"
#include "meshDesc.h"
#include "smshWriter.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

const char* kHouse =
    "material wall 0 0 1 1\n"
    "box wall min=-1,-1,0 max=1,1,1.2\n"
    "prism wall min=-1.2,-1.2,1.2 max=1.2,1.2,2 axis=x\n";

KOB::RCPtr<Texture> SolidTexture(std::uint32_t c) {
  TexData data;
  data.width = data.height = 2;
  data.levels = 1;
  ImageLevel level;
  level.width = level.height = 2;
  for (int i = 0; i < 4; ++i)
    level.data.insert(level.data.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 255});
  data.images.push_back(level);
  KOB::RCPtr<Texture> t(new Texture);
  t->Set("test", new TexImage(std::move(data)));
  return t;
}

std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A caster of the scene: a mesh tool description placed on the ground with a scale, turned about
// z by angle degrees the way the game turns an object's model.
struct Caster {
  std::string shapes;
  Vec3 place;
  float scale = 1;
  float angle = 0;
};

// The scene's casters by default: two houses.
std::vector<Caster> TwoHouses() { return {{kHouse, {122, 112, 0}, 3}, {kHouse, {137, 118, 0}, 3}}; }

// Draws the casters on flat ground at height 0 with shadows of the kind the depth switch selects
// into a 320 x 240 picture, seen from the eye looking at the target; the ground casts into depth
// shadows with fromTerrain.
void DrawShadowScene(bool depthShadows, int expectedKind, KOBTest::Picture& out, Vec3 eye = {128, 80, 40},
                     const std::vector<Caster>& casters = TwoHouses(), Vec3 target = {128, 125, 0},
                     bool fromTerrain = false) {
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  for (const char* name : {"shaders/terrain.fx", "shaders/common.fxh", "shaders/shadow.fxh", "shaders/Static.fx",
                           "shaders/StaticShadow.fx", "shaders/Basic.fx"})
    fs->Put(name, DataFile(name));
  for (std::size_t i = 0; i < casters.size(); ++i) {
    MeshTool::Model model;
    MeshTool::Error e;
    ASSERT_TRUE(MeshTool::ParseDescription(casters[i].shapes, "caster", model, e)) << e.message;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(MeshTool::WriteStaticMesh(model, {}, bytes, e)) << e.message;
    fs->Put("caster" + std::to_string(i) + ".smsh", std::string(bytes.begin(), bytes.end()));
  }
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));

  RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
    return Gfx::CreateOffscreenDevice(w, h, error);
  });
  {
    RenderDevice device;
    ASSERT_TRUE(device.Init(320, 240, 0, 0));
    Gfx::IDevice* gfx = device.GetGfx();
    VertexBuffer::SetDevice(gfx);
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 16, 1, BUF_STATIC);
    VertexBufferList vertexPool(vb);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 14, BUF_STATIC);
    IndexBufferList indexPool(ib);
    StaticMeshFactory::Init(gfx, &vertexPool, &indexPool);

    ShaderGlobals globals;
    ShaderContext c;
    c.device = gfx;
    c.globals = &globals;
    SetShaderContext(c);
    RenderConfig& cfg = RenderConfig::Get();
    cfg = RenderConfig();
    cfg.Shadowmap = true;
    cfg.ShadowmapSize = 512;
    cfg.ShadowmapDepth = depthShadows;
    cfg.ShadowRange = 20000;
    cfg.ShadowFromTerrain = fromTerrain;
    cfg.TerrainTexture = true;
    {
      Shadowmap map(&device, &globals, cfg);
      ASSERT_EQ(map.GetKind(), expectedKind);
      auto data = std::make_unique<TAZ::Terrain>();
      data->Allocate(65);
      for (int i = 0; i < 65 * 65; ++i) data->GetHeights()[i] = 0;
      Terrain terrain(data.get(), nullptr, 1);
      terrain.GetRenderer().SetLayerTexture(SolidTexture(0xFF70A050), 4.0f);

      Camera camera;
      camera.aspect = 320.0f / 240.0f;
      camera.fovY = 0.9f;
      camera.fovX = 2.0f * std::atan(std::tan(0.45f) * camera.aspect);
      camera.nearZ = 1.0f;
      camera.farZ = 1000.0f;
      camera.frame.LookAt(eye, target, {0, 0, 1});
      globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
      globals.SetMatrix(ShaderGlobals::Projection, camera.GetProjectionMatrix());
      globals.SetFloat(ShaderGlobals::FogStart, 1000);
      globals.SetFloat(ShaderGlobals::FogEnd, 2000);
      globals.SetFloat(ShaderGlobals::ShadowDarkness, 0.6f);
      globals.SetColor(ShaderGlobals::SunColor, 0xFFE0D0B0);
      globals.SetColor(ShaderGlobals::SunBackColor, 0xFF000000);
      globals.SetColor(ShaderGlobals::SkyColor, 0xFF304050);
      globals.SetColor(ShaderGlobals::SkyColorUnits, 0xFF304050);
      globals.SetVector(ShaderGlobals::SunDirWorld, {0.55f, 0.35f, -0.76f, 0});

      ShaderCache shaders;
      KOB::RCPtr<Shader> effect = shaders.GetShader("terrain.fx|SHADOW");
      KOB::RCPtr<Shader> shader = shaders.GetShader("Static.fx|SHADOW");
      ASSERT_TRUE(effect && shader);
      KOB::RCPtr<Shader> variant;
      ASSERT_TRUE(shader->GetShadowmapShader(variant));
      std::vector<KOB::RCPtr<IMesh>> meshes;
      std::vector<std::unique_ptr<IRenderObj>> houses;
      for (std::size_t i = 0; i < casters.size(); ++i) {
        meshes.push_back(GetStaticMesh(("caster" + std::to_string(i) + ".smsh").c_str(), 1));
        ASSERT_TRUE(meshes.back());
        houses.emplace_back(meshes.back()->CreateRenderObj());
        houses.back()->SetMesh(meshes.back().Get());
        houses.back()->SetShader(shader.Get());
        houses.back()->GetFrame().SetPosition(casters[i].place);
        houses.back()->GetFrame().SetScale(casters[i].scale);
        houses.back()->GetFrame().SetRotation(
            MatrixRotationZ(casters[i].angle * 3.14159265f / 180.0f));
        houses.back()->Update();
      }
      Frustum frustum;
      frustum.BuildFromCamera(camera);
      terrain.Cull(frustum, eye.x, eye.y, eye.z, 500, 7);

      gfx->TakeError();
      map.PrepareLight(camera, data.get());
      EXPECT_GE(map.GetPoints().size(), 4u);
      for (auto& h : houses) map.AddCasterBounds(*h, frustum);
      map.FitLightProjection();
      RenderQueue shadowQueue(gfx, true);
      for (auto& h : houses) h->AddToQueue(shadowQueue);
      map.Render(shadowQueue, camera, &terrain, effect.Get());
      EXPECT_EQ(device.GetCurrentRenderTarget(), 0);

      gfx->SetViewport(0, 0, 320, 240, 0, 1);
      gfx->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF8090A0, 1.0f);
      terrain.Render(gfx, effect.Get());
      RenderQueue scene(gfx, false);
      for (auto& h : houses) h->AddToQueue(scene);
      scene.RenderOpaque(false);
      terrain.EndFrame();
      EXPECT_EQ(gfx->TakeError(), 0u);
      ASSERT_TRUE(gfx->ReadPixels(0, out.bgra, out.width, out.height));
      shadowQueue.Clear();
      scene.Clear();
      houses.clear();
      meshes.clear();
      terrain.GetRenderer().ReleaseDeviceData();
    }
    cfg = RenderConfig();
    SetShaderContext(ShaderContext());
    StaticMeshFactory::Shutdown();
    ReleaseDeviceTextures();
    VertexBuffer::SetDevice(nullptr);
  }
  RenderDevice::SetDeviceFactory(nullptr);
  KOB::FS::ClearRoot();
}

// The ground beside the houses on their side away from the sun is darker than the open ground.
int DarkGroundPixels(const KOBTest::Picture& p) {
  int dark = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.At(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // Shadowed grass: green the strongest but well below the lit grass.
      if (g > r && g > b && g < 90) ++dark;
    }
  return dark;
}

TEST(ShadowmapGL, ProjectedAndDepthShadowsMatchGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  struct Case {
    bool depth;
    int kind;
    const char* golden;
  };
  for (const Case& c : {Case{false, 0, "shadow-kind0-320x240.png"}, Case{true, 1, "shadow-kind1-320x240.png"}}) {
    SCOPED_TRACE(c.golden);
    KOBTest::Picture p;
    DrawShadowScene(c.depth, c.kind, p);
    ASSERT_EQ(p.width, 320);
    EXPECT_GT(DarkGroundPixels(p), 300);
    EXPECT_TRUE(KOBTest::MatchesGolden(c.golden, p, 8, 0.01));
  }
  GetShaderContext().shadowKind = -1;
}

// Seen from low over the ground, where the map's texels are densest just ahead of the camera:
// the open ground between the camera and the houses stays lit with depth shadows.
TEST(ShadowmapGL, DepthShadowsLeaveTheGroundNearTheCameraLit) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOBTest::Picture p;
  DrawShadowScene(true, 1, p, {128, 70, 4});
  ASSERT_EQ(p.width, 320);
  EXPECT_TRUE(KOBTest::MatchesGolden("shadow-kind1-low-320x240.png", p, 8, 0.01));
  // The lower third of the picture (rows top first) is open ground in front of the houses.
  KOBTest::Picture near = p;
  near.height = p.height / 3;
  near.bgra.assign(p.bgra.end() - std::ptrdiff_t(near.width) * near.height * 4, p.bgra.end());
  EXPECT_EQ(DarkGroundPixels(near), 0);
  GetShaderContext().shadowKind = -1;
}

// A solid under the ground (a model's footing, or one sunk into a slope) casts no shadow on the
// ground above or beside it, with projected as with depth shadows.
TEST(ShadowmapGL, CastersBelowTheGroundCastNoShadow) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  const std::vector<Caster> buried = {
      {"material wall 0 0 1 1\nbox wall min=-1.5,-1.5,-10 max=1.5,1.5,-0.2\n", {128, 118, 0}, 1}};
  for (const bool depth : {false, true}) {
    SCOPED_TRACE(depth ? "depth" : "projected");
    KOBTest::Picture p;
    DrawShadowScene(depth, depth ? 1 : 0, p, {128, 80, 40}, buried);
    ASSERT_EQ(p.width, 320);
    EXPECT_EQ(DarkGroundPixels(p), 0);
  }
  GetShaderContext().shadowKind = -1;
}

// The ground drawn into the map does not shadow itself: open ground stays lit with projected
// shadows and with depth shadows that the terrain casts into.
TEST(ShadowmapGL, OpenGroundStaysLitWhenTheTerrainCasts) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  for (const bool depth : {false, true}) {
    SCOPED_TRACE(depth ? "depth" : "projected");
    for (const Vec3 eye : {Vec3{128, 80, 40}, Vec3{128, 70, 4}}) {
      KOBTest::Picture p;
      DrawShadowScene(depth, depth ? 1 : 0, p, eye, {}, {128, 125, 0}, true);
      ASSERT_EQ(p.width, 320);
      EXPECT_EQ(DarkGroundPixels(p), 0);
    }
  }
  GetShaderContext().shadowKind = -1;
}

// The sample well stands on the ground beside a house, its shadow cast the way the house's is.
TEST(ShadowmapGL, WellOnTheGroundMatchesGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  const std::vector<Caster> scene = {{DataFile("Data/Entities/aqueduct/aqueduct/well.shapes"), {126, 118, 0}, 2},
                                     {kHouse, {136, 122, 0}, 2}};
  KOBTest::Picture p;
  DrawShadowScene(false, 0, p, {124, 100, 14}, scene, {130, 120, 0});
  ASSERT_EQ(p.width, 320);
  EXPECT_GT(DarkGroundPixels(p), 300);
  EXPECT_TRUE(KOBTest::MatchesGolden("shadow-well-320x240.png", p, 8, 0.01));
  GetShaderContext().shadowKind = -1;
}

// A built aqueduct span of three segments seen from the side: each segment and its pier stand
// where the construction tool puts them for a span running east (x) from a well, turned to the
// direction plus 90 degrees, on flat ground; the troughs of water run along the span on the
// piers' tops, the new well at the far end on its base, which stands unturned as the tool was,
// and the span casts its shadow like the house beside.
TEST(ShadowmapGL, AqueductSpanFromTheSideMatchesGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  const std::string well = DataFile("Data/Entities/aqueduct/aqueduct/well.shapes");
  const std::string segment = DataFile("Data/Entities/aqueduct/aqueduct/segment.shapes");
  const std::string pier = DataFile("Data/Entities/aqueduct/aqueduct/pillar.shapes");
  const std::string base = DataFile("Data/Entities/aqueduct/aqueduct/wellbase.shapes");
  // Segment i at the well plus 10 * i + 5 along the span, the new well at 10 * (3 - 1) + 2 * 5.
  const float wellX = 112, y = 125, direction = 0, turned = direction + 90;
  std::vector<Caster> scene = {{well, {wellX, y, 0}, 1, 0},
                               {base, {wellX + 30, y, 0}, 1, 0},
                               {well, {wellX + 30, y, 0}, 1, turned},
                               {kHouse, {wellX + 8, y + 14, 0}, 2, 0}};
  for (int i = 0; i < 3; ++i) {
    const Vec3 at{wellX + 5 + 10 * float(i), y, 0};
    scene.push_back({segment, at, 1, turned});
    scene.push_back({pier, at, 1, turned});
  }
  KOBTest::Picture p;
  DrawShadowScene(false, 0, p, {127, 90, 8}, scene, {127, 125, 6});
  ASSERT_EQ(p.width, 320);
  EXPECT_GT(DarkGroundPixels(p), 300);
  EXPECT_TRUE(KOBTest::MatchesGolden("aqueduct-span-side-320x240.png", p, 8, 0.01));
  GetShaderContext().shadowKind = -1;
}

// Depth shadows keep the whole shadow of a small caster: a cypress or a man-sized post darkens
// nearly as much ground as with projected shadows, its shadow joined to its foot.
TEST(ShadowmapGL, DepthShadowsOfSmallCastersMatchTheProjectedKind) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  struct Case {
    const char* name;
    std::string shapes;
  };
  const Case cases[] = {
      {"cypress", DataFile("Data/Entities/nature/cypress/cypress.shapes")},
      {"post", "material wall 0 0 1 1\nbox wall min=-0.2,-0.12,0 max=0.2,0.12,1.8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Caster> scene = {{c.shapes, {128, 118, 0}, 1}};
    int dark[2] = {0, 0};
    for (const bool depth : {false, true}) {
      KOBTest::Picture p;
      DrawShadowScene(depth, depth ? 1 : 0, p, {132, 113, 8}, scene, {128.5f, 119, 0});
      ASSERT_EQ(p.width, 320);
      dark[depth] = DarkGroundPixels(p);
    }
    EXPECT_GT(dark[0], 150);
    EXPECT_GE(dark[1] * 100, dark[0] * 88) << dark[1] << " of " << dark[0];
  }
  GetShaderContext().shadowKind = -1;
}

}  // namespace

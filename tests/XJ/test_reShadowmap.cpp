// The shadow map on the null back end: the kind chosen from what the device offers and the
// settings it switches off, targets remade on changes and resets, the ground points gathered by
// terrain rays, caster bounds clipped by the frustum, and the trapezoid fit and its projective
// map on hand-made point sets, degenerate ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "TAZ/geTerrain.h"
#include "XJ/reRenderDevice.h"
#include "XJ/reShadowmap.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"

using namespace XJ;
using Platform::Gfx::NullDevice;

namespace {

class ShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    device = std::make_unique<RenderDevice>();
    ASSERT_TRUE(device->Init(64, 48, 0, 0));
    RenderConfig::Get() = RenderConfig();
    RenderConfig::ClearBools();
  }
  void TearDown() override {
    device.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    RenderConfig::Get() = RenderConfig();
    RenderConfig::ClearBools();
    GetShaderContext().shadowKind = -1;
  }
  // The "CreateTarget" lines of the log since the last ClearLog.
  std::vector<std::string> Creations() const {
    std::vector<std::string> out;
    for (const std::string& line : null->GetLog())
      if (line.rfind("CreateTarget", 0) == 0) out.push_back(line);
    return out;
  }
  std::unique_ptr<RenderDevice> device;
  NullDevice* null = nullptr;
  ShaderGlobals globals;
};

TEST_F(ShadowTest, KindFollowsWhatTheDeviceOffers) {
  struct Case {
    bool depth, forceFP, depthTextures, floatTargets;
    int kind;
    bool depthAfter, reload;
    const char* target;  // id, size, size, colour kind, depth kind
  };
  const Case cases[] = {
      {false, false, true, true, 0, false, false, "CreateTarget 1 256 256 1 1"},
      {true, false, true, true, 1, true, true, "CreateTarget 1 256 256 1 2"},
      {true, true, true, true, 2, true, true, "CreateTarget 1 256 256 1 1"},
      {true, false, false, true, 2, true, true, "CreateTarget 1 256 256 1 1"},
      // Neither depth textures nor float targets: projected shadows, the switch turned off.
      {true, false, false, false, 0, false, false, "CreateTarget 1 256 256 1 1"},
      {true, true, true, false, 0, false, false, "CreateTarget 1 256 256 1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << c.forceFP << c.depthTextures << c.floatTargets);
    null->SetDepthTextures(c.depthTextures);
    null->SetFloatTargets(c.floatTargets);
    RenderConfig& cfg = RenderConfig::Get();
    cfg = RenderConfig();
    cfg.ShadowmapSize = 256;
    cfg.ShadowmapDepth = c.depth;
    // Kind 1 and 2 turn the blur off; kind 0 keeps it only with its shader (none here).
    cfg.ShadowmapBlur = c.kind != 0;
    RenderConfig::SetBool("ForceFPSMap", c.forceFP);
    null->ClearLog();
    {
      Shadowmap map(device.get(), &globals, cfg);
      EXPECT_EQ(map.GetKind(), c.kind);
      EXPECT_EQ(cfg.ShadowmapDepth, c.depthAfter);
      EXPECT_FALSE(cfg.ShadowmapBlur);
      EXPECT_EQ(cfg.ReloadShaders, c.reload);
      EXPECT_EQ(GetShaderContext().shadowKind, c.kind);
      const std::vector<std::string> made = Creations();
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0], c.target);
      EXPECT_EQ(device->GetRenderTargetFormat(map.GetShadowTarget()),
                c.kind == 2 ? Platform::Gfx::FMT_R32F : Platform::Gfx::FMT_R5G6B5);
      EXPECT_EQ(globals.GetShadowMapTarget(), map.GetShadowTarget());
      EXPECT_EQ(globals.IsShadowMapDepth(), c.kind == 1);
      EXPECT_EQ(globals.GetShadowMapSize(), 256);
    }
    // The destructor unbinds the map and deletes its target.
    EXPECT_EQ(globals.GetShadowMapTarget(), -1);
    EXPECT_EQ(globals.GetShadowMapSize(), 0);
    EXPECT_EQ(null->GetLog().back(), "DestroyTarget 1");
  }
}

TEST_F(ShadowTest, TargetsAreRemadeOnSettingChangesAndResetsOnly) {
  RenderConfig& cfg = RenderConfig::Get();
  cfg.ShadowmapSize = 256;
  Shadowmap map(device.get(), &globals, cfg);
  ASSERT_EQ(map.GetKind(), 0);
  // Nothing changed: nothing made.
  null->ClearLog();
  map.ApplySettings(cfg);
  EXPECT_TRUE(Creations().empty());
  // Only the size: new targets, no shader reload.
  cfg.ShadowmapSize = 512;
  map.ApplySettings(cfg);
  EXPECT_EQ(Creations(), std::vector<std::string>{"CreateTarget 1 512 512 1 1"});
  EXPECT_FALSE(cfg.ReloadShaders);
  // The depth switch: the shaders are rebuilt with the new kind's define.
  cfg.ShadowmapDepth = true;
  null->ClearLog();
  map.ApplySettings(cfg);
  EXPECT_EQ(map.GetKind(), 1);
  EXPECT_TRUE(cfg.ReloadShaders);
  EXPECT_EQ(Creations(), std::vector<std::string>{"CreateTarget 1 512 512 1 2"});
  // A device reset remakes the targets on the next frame.
  cfg.ReloadShaders = false;
  ASSERT_TRUE(device->Reset());
  null->ClearLog();
  map.ApplySettings(cfg);
  EXPECT_EQ(Creations().size(), 1u);
  EXPECT_FALSE(cfg.ReloadShaders);
}

TEST_F(ShadowTest, MissingBlurShaderSwitchesTheBlurOffForGood) {
  RenderConfig& cfg = RenderConfig::Get();
  cfg.ShadowmapSize = 128;
  cfg.ShadowmapBlur = true;
  null->ClearLog();
  Shadowmap map(device.get(), &globals, cfg);
  EXPECT_EQ(map.GetKind(), 0);
  EXPECT_FALSE(map.GetBlur());
  EXPECT_FALSE(cfg.ShadowmapBlur);
  EXPECT_EQ(map.GetBlurTarget(), -1);
  // The blur target was made and deleted again.
  EXPECT_EQ(Creations().size(), 2u);
  EXPECT_EQ(null->GetLog().back(), "DestroyTarget 2");
}

TEST(ShadowClip, PolygonsAreClippedByTheInsideOfThePlane) {
  const Plane x0{1, 0, 0, 0};  // inside: x >= 0
  struct Case {
    std::vector<Vec3> in;
    std::size_t size;
    float minX;
  };
  const Case cases[] = {
      {{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, 4, 1},        // wholly inside
      {{{-2, 0, 0}, {-1, 0, 0}, {-1, 1, 0}, {-2, 1, 0}}, 0, 0},    // wholly outside
      {{{-1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}}, 4, 0},      // cut in half
      {{{-1, 0, 0}, {1, 0, 0}}, 0, 0},                             // too few points
  };
  for (const Case& c : cases) {
    std::vector<Vec3> p = c.in;
    EXPECT_EQ(ClipPolygon(p, x0), c.size > 0);
    ASSERT_EQ(p.size(), c.size);
    for (const Vec3& v : p) EXPECT_GE(v.x, c.minX - 1e-5f);
  }
}

// A camera looking along +y at the ground from a height, and the sun straight down: light-view x
// and y are world x and y up to a turn.
struct Ground {
  std::vector<Vec3> world;
  Ground(float nearHalf, float farHalf) {
    world = {{-nearHalf, 10, 0}, {-farHalf, 60, 0}, {nearHalf, 10, 0}, {farHalf, 60, 0}};
  }
};

TEST(ShadowFit, TrapezoidCoversThePointsWithTheirWidthRatio) {
  const Ground g(5, 30);
  std::vector<Vec3> points = g.world;
  points.push_back({0, 35, 0});
  points.push_back({-10, 20, 0});
  Vec3 quad[4];
  ASSERT_TRUE(FitShadowTrapezoid(points, points, {0, 0, 0}, quad));
  const float nearW = Length(quad[1] - quad[0]), farW = Length(quad[2] - quad[3]);
  EXPECT_GT(farW, nearW);
  EXPECT_NEAR(farW / nearW, ShadowTargetRatio(g.world.data()), 0.6f);
  // Every point lands inside the map.
  const Matrix m = ShadowQuadProjection(quad);
  for (const Vec3& p : points) {
    const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[3][0];
    const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[3][1];
    const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + m.m[3][3];
    ASSERT_GT(w, 0);
    EXPECT_LE(std::fabs(x / w), 1.001f) << p.x << " " << p.y;
    EXPECT_LE(std::fabs(y / w), 1.001f) << p.x << " " << p.y;
  }
}

TEST(ShadowFit, DegenerateSetsFallBackToTheUnitSquare) {
  const Vec3 unit[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  auto isUnit = [&](const Vec3 q[4]) {
    for (int i = 0; i < 4; ++i)
      if (q[i].x != unit[i].x || q[i].y != unit[i].y) return false;
    return true;
  };
  Vec3 quad[4];
  // Fewer than four points.
  std::vector<Vec3> three = {{0, 0, 0}, {1, 5, 0}, {2, 0, 0}};
  EXPECT_FALSE(FitShadowTrapezoid(three, three, {0, -5, 0}, quad));
  EXPECT_TRUE(isUnit(quad));
  // A seen ground of no near width has no target ratio: no division by zero, the unit square.
  const std::vector<Vec3> pinched = {{0, 10, 0}, {-30, 60, 0}, {0, 10, 0}, {30, 60, 0}, {0, 35, 0}};
  EXPECT_EQ(ShadowTargetRatio(pinched.data()), 0.0f);
  EXPECT_FALSE(FitShadowTrapezoid(pinched, pinched, {0, 0, 0}, quad));
  EXPECT_TRUE(isUnit(quad));
  const std::vector<Vec3> flat = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(ShadowTargetRatio(flat.data()), 0.0f);
}

TEST(ShadowFit, ProjectionOfAQuadWithThreeCollinearCornersIsTheUnitSquares) {
  const Vec3 unit[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const Matrix reference = ShadowQuadProjection(unit);
  // The unit square maps x, y from 0..1 to -1..1, light depths 3..800 to 0..1.
  const float expected[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.0f / 797, 0}, {-1, -1, -3.0f / 797, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(reference.m[r][c], expected[r][c], 1e-6f) << r << c;
  const Vec3 bad[][4] = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}},  // three corners on one line
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},  // a side of no length
      {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}},  // all on one line
  };
  for (const auto& q : bad) {
    const Matrix m = ShadowQuadProjection(q);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(std::isfinite(m.m[r][c]));
        EXPECT_NEAR(m.m[r][c], reference.m[r][c], 1e-6f) << r << c;
      }
  }
  // A proper trapezoid: its corners go to the corners of clip space.
  const Vec3 trap[4] = {{-1, 0, 0}, {1, 0, 0}, {3, 4, 0}, {-3, 4, 0}};
  const Matrix m = ShadowQuadProjection(trap);
  for (const Vec3& p : trap) {
    const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[3][0];
    const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[3][1];
    const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + m.m[3][3];
    EXPECT_NEAR(std::fabs(x / w), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(y / w), 1.0f, 1e-4f);
  }
}

// A flat terrain of 256 x 256 renderer units at height 0.
std::unique_ptr<TAZ::Terrain> FlatTerrain() {
  auto t = std::make_unique<TAZ::Terrain>();
  t->Allocate(65);
  for (int i = 0; i < 65 * 65; ++i) t->GetHeights()[i] = 0;
  return t;
}

Camera GroundCamera(const Vec3& eye, const Vec3& at) {
  Camera c;
  c.fovY = 0.8f;
  c.fovX = 1.0f;
  c.frame.LookAt(eye, at, {0, 0, 1});
  return c;
}

TEST_F(ShadowTest, GroundPointsComeFromTerrainRays) {
  auto terrain = FlatTerrain();
  RenderConfig& cfg = RenderConfig::Get();
  cfg.ShadowRange = 30000;
  Shadowmap map(device.get(), &globals, cfg);
  globals.SetVector(ShaderGlobals::SunDirWorld, {0.3f, 0.2f, -0.9f, 0});
  // Looking down at the ground well inside the range: every column hits at all three steps.
  const Camera camera = GroundCamera({128, 60, 40}, {128, 110, 0});
  RenderConfig::SetBool("NoAdditionalShadowPrecision", true);
  map.PrepareLight(camera, terrain.get());
  // The two edge columns and the two corner rays; 4 rays a column, 2 corners, plus 2.
  ASSERT_EQ(map.GetPoints().size(), 6u);
  EXPECT_EQ(map.GetRayCount(), 12);
  const std::vector<Vec3>& p = map.GetPoints();
  // Left and right of the camera's own right axis (the world is mirrored in it).
  auto side = [&](const Vec3& v) { return Dot(v - camera.frame.position, camera.frame.rotation[0]); };
  EXPECT_LT(side(p[0]), 0);  // left near
  EXPECT_LT(side(p[1]), 0);  // left far
  EXPECT_GT(side(p[2]), 0);  // right near
  EXPECT_GT(side(p[3]), 0);  // right far
  EXPECT_LT(p[0].y, p[1].y);
  EXPECT_LT(p[2].y, p[3].y);
  for (const Vec3& v : p) EXPECT_NEAR(v.z, 0, 0.5f);
  EXPECT_FLOAT_EQ(globals.GetFloat(ShaderGlobals::ShadowmapRange), 300.0f);

  // With the extra precision: three middle columns' pairs and three points along each edge.
  RenderConfig::SetBool("NoAdditionalShadowPrecision", false);
  map.PrepareLight(camera, terrain.get());
  EXPECT_EQ(map.GetPoints().size(), 4u + 6u + 6u + 2u);

  // A camera looking at the sky misses with its bottom rays: no ground points at all.
  const Camera up = GroundCamera({128, 60, 40}, {128, 110, 80});
  map.PrepareLight(up, terrain.get());
  EXPECT_TRUE(map.GetPoints().empty());
  map.FitLightProjection();
  const Vec3* q = map.GetQuad();
  EXPECT_EQ(q[2].x, 1.0f);
  EXPECT_EQ(q[2].y, 1.0f);

  char text[200];
  char* end = map.Report(text, text + sizeof text, 1.0f, 2);
  EXPECT_EQ(std::string(text, end).rfind("SwMap: ", 0), 0u) << text;
  EXPECT_EQ(map.GetRayCount(), 0);
}

TEST_F(ShadowTest, LightLooksAlongTheSunTowardsTheGroundAhead) {
  RenderConfig& cfg = RenderConfig::Get();
  cfg.ShadowRange = 10000;
  Shadowmap map(device.get(), &globals, cfg);
  globals.SetVector(ShaderGlobals::SunDirWorld, {0, 0.6f, -0.8f, 0});
  // Straight down: the horizontal forward is +y, the centre 30 units ahead of the eye.
  Camera down = GroundCamera({50, 50, 40}, {50, 50, 0});
  down.frame.LookAt({50, 50, 40}, {50, 50.0001f, 0}, {0, 1, 0});
  map.PrepareLight(down, nullptr);
  const Matrix& view = globals.GetMatrix(ShaderGlobals::LightView);
  const Vec3 centre = TransformPoint({50, 80, 40}, view);
  EXPECT_NEAR(centre.x, 0, 1e-3f);
  EXPECT_NEAR(centre.y, 0, 1e-3f);
  EXPECT_NEAR(centre.z, 140, 1e-3f);
  // Along the sun is straight ahead in light view.
  const Vec3 ahead = TransformPoint(Vec3{50, 80, 40} + Vec3{0, 6, -8}, view);
  EXPECT_NEAR(ahead.x, 0, 1e-3f);
  EXPECT_NEAR(ahead.y, 0, 1e-3f);
}

class BoxObj : public IRenderObj {
 public:
  explicit BoxObj(Vec3 p) { GetFrame().SetPosition(p); }
  void SetMesh(IMesh*) override {}
  void SetAnimation(IRenderAnim*) override {}
  void SetShader(Shader*) override {}
  void SetMaterial(Material*) override {}
  void SetInstShParamsCallback(IInstShParamsCallback*) override {}
  void AddToQueue(IRenderQueue&) override {}
  void SetTime(std::int32_t) override {}
  bool GetStateFlag() const override { return false; }
  Sphere GetBoundingSphere() const override { return {0, 0, 0, 2}; }
  Box GetBoundingBox() const override { return {{-1, -1, 0}, {1, 1, 2}}; }
  float GetFinalOpacity() const override { return 1; }
  int GetClassId() const override { return 0; }
};

TEST_F(ShadowTest, CasterBoundsAreTheTopFaceInsideTheView) {
  Shadowmap map(device.get(), &globals, RenderConfig::Get());
  const Camera camera = GroundCamera({0, -20, 10}, {0, 0, 0});
  Frustum frustum;
  frustum.BuildFromCamera(camera);
  struct Case {
    Vec3 at;
    std::size_t points;
  };
  const Case cases[] = {{{0, 0, 0}, 4}, {{0, -40, 0}, 0}, {{200, 0, 0}, 0}};
  for (const Case& c : cases) {
    map.GetPoints().clear();
    map.AddCasterBounds(BoxObj(c.at), frustum);
    EXPECT_EQ(map.GetPoints().size(), c.points) << c.at.x << " " << c.at.y;
    for (const Vec3& p : map.GetPoints()) EXPECT_FLOAT_EQ(p.z, 2.0f);
  }
}

// Depth is divided by w as x and y are: every light-view depth from 3 to 800 over the whole map
// stays within 0 to 1 (no far-clipped band near the camera, where the trapezoid's w is small), and
// the receivers' offset, ShadowBias / w, is the same distance along the light near and far.
TEST_F(ShadowTest, LightDepthAndBiasKeepTheirScaleAcrossTheMap) {
  RenderConfig& cfg = RenderConfig::Get();
  cfg.ShadowBias = 0.25f;
  Shadowmap map(device.get(), &globals, cfg);
  globals.SetMatrix(ShaderGlobals::LightView, Matrix::Identity());
  const Ground g(5, 30);
  for (const Vec3& p : g.world) map.GetPoints().push_back(p);
  map.GetPoints().push_back({0, 35, 0});
  map.FitLightProjection();
  const Matrix& m = globals.GetMatrix(ShaderGlobals::LightProjection);
  const Vec3* q = map.GetQuad();
  ASSERT_GT(Length(q[2] - q[3]), 1.5f * Length(q[1] - q[0]));  // a real trapezoid
  auto clip = [&](const Vec3& p) {
    return Vec4{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2],
                p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3]};
  };
  auto stored = [&](const Vec3& p) {
    const Vec4 c = clip(p);
    return c.z / c.w * 0.5f + 0.5f;
  };
  float deepest = 0;
  std::vector<float> biasUnits;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j) {
      // Points over the quad, corners and edges included.
      const float u = float(i) / 8, v = float(j) / 8;
      const Vec3 a = q[0] + (q[1] - q[0]) * u, b = q[3] + (q[2] - q[3]) * u;
      Vec3 p = a + (b - a) * v;
      for (float z : {3.0f, 3.5f, 100.0f, 800.0f}) {
        p.z = z;
        const Vec4 c = clip(p);
        ASSERT_GT(c.w, 0);
        const float depth = c.z / c.w;
        EXPECT_GE(depth, -1e-5f) << u << " " << v << " " << z;
        EXPECT_LE(depth, 1.0f + 1e-5f) << u << " " << v << " " << z;
        deepest = std::max(deepest, depth);
      }
      // The light-view distance that the receiver's offset stands for at this point.
      p.z = 100;
      const float offset = globals.GetFloat(ShaderGlobals::ShadowBias) / clip(p).w;
      const float perUnit = stored(p + Vec3{0, 0, 1}) - stored(p);
      biasUnits.push_back(offset / perUnit);
    }
  EXPECT_GT(deepest, 0.99f);  // the depth range is used, not squeezed
  for (float b : biasUnits) EXPECT_NEAR(b, kShadowBiasUnits + 0.25f, 0.01f);
}

// With "NewTerrainShadow" the points are the casters of the current frame only.
TEST_F(ShadowTest, NewTerrainShadowPointsAreThoseOfTheFrame) {
  Shadowmap map(device.get(), &globals, RenderConfig::Get());
  RenderConfig::SetBool("NewTerrainShadow", true);
  Camera camera = GroundCamera({0, -20, 10}, {0, 0, 0});
  Frustum frustum;
  frustum.BuildFromCamera(camera);
  for (int frame = 0; frame < 50; ++frame) {
    map.PrepareLight(camera, nullptr);
    map.AddCasterBounds(BoxObj({0, 0, 0}), frustum);
    map.FitLightProjection();
    ASSERT_EQ(map.GetPoints().size(), 4u) << frame;
  }
  // The casters of the next view alone decide where the light looks.
  camera = GroundCamera({0, 80, 10}, {0, 100, 0});
  frustum.BuildFromCamera(camera);
  map.PrepareLight(camera, nullptr);
  map.AddCasterBounds(BoxObj({0, 100, 0}), frustum);
  for (const Vec3& p : map.GetPoints()) EXPECT_GT(p.y, 95.0f);
}

// The engine's frame draws the shadow map while shadows are on, and fits the light's projection
// every frame.
TEST(ShadowFrame, TheEngineDrawsTheMapOnlyWhileShadowsAreOn) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    NullDevice* null = nullptr;
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([&null](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    const std::string text = std::string("[RenderConfig]\nShadowmapSize=64\nShadowmap=") + (on ? "1" : "0") + "\n";
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    {
      Engine engine;
      VideoSettings video;
      video.width = 64;
      video.height = 32;
      ASSERT_TRUE(engine.Init(video, ini.Get()));
      Camera camera;
      camera.frame.LookAt({10, 0, 20}, {10, 30, 0}, {0, 0, 1});
      engine.SetCamera(&camera);
      ASSERT_TRUE(engine.GetShadowmap());
      const int target = engine.GetShadowmap()->GetShadowTarget();
      EXPECT_GT(target, 0);
      EXPECT_EQ(engine.GetShaderGlobals()->GetShadowProjKind(), 1);
      null->ClearLog();
      engine.PrepareFrame(0);
      engine.RenderScene();
      engine.FinishFrame();
      engine.EndFrame();
      int shadowClears = 0;
      for (const std::string& line : null->GetLog()) shadowClears += line == "Clear 3 ffffffff 1";
      EXPECT_EQ(shadowClears, on ? 1 : 0);
      EXPECT_EQ(engine.GetDevice()->GetCurrentRenderTarget(), 0);
      // No ground points without a terrain: the unit square, fitted all the same.
      EXPECT_EQ(engine.GetShaderGlobals()->GetShadowProjKind(), 2);
    }
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    RenderConfig::ClearBools();
    GetShaderContext().shadowKind = -1;
  }
}

}  // namespace

// Marks on the ground: the brush grid and its marks, lines that follow the terrain, and a golden
// image of brush marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TAZ/geTerrain.h"
#include "XJ/xjCamera.h"
#include "XJ/xjDebugMarks.h"
#include "XJ/xjImm.h"
#include "support/Golden.h"

namespace DD = XJ::DebugDraw;
namespace Gfx = Platform::Gfx;

namespace {

// Heights and positions are whole units that are drawn at a hundredth of their size, so this
// ground appears at z = 10.
constexpr int kGround = 1000;

class DebugMarksTest : public ::testing::Test {
 protected:
  // Flat ground of 17 x 17 samples gives marks the same foot height wherever they stand.
  void SetUp() override {
    terrain.Allocate(17);
    std::fill(terrain.GetHeights(), terrain.GetHeights() + 17 * 17, KOB::u16(kGround));
    DD::SetGround(&terrain);
    XJ::Imm::SetDevice(&device);
  }
  void TearDown() override {
    DD::SetGround(nullptr);
    XJ::Imm::Shutdown();
    XJ::Imm::SetDevice(nullptr);
  }
  // Vertices of one logged draw, or an empty list if there were fewer draws, so that a test fails
  // on the size instead of reading past the log. Fetch them again after ClearLog.
  const std::vector<Gfx::Vertex>& Drawn(std::size_t i = 0) {
    static const std::vector<Gfx::Vertex> none;
    return i < device.GetDraws().size() ? device.GetDraws()[i].vertices : none;
  }

  TAZ::Terrain terrain;
  Gfx::NullDevice device{64, 64};
};

void ExpectAt(const Gfx::Vertex& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// A mark here is one line of two vertices, hence the halved sizes. Around (1000, 1000) with radius
// 300 and step 200, the coordinates 800, 1000 and 1200 are in reach; even the corners are just 283
// away, which makes nine marks.
TEST_F(DebugMarksTest, BrushGridIsAlignedAndStartsAtZeroPastTheLowEdge) {
  struct Case {
    int cx, cy, r, step;
    int marks;
    float firstX, firstY;
  } const cases[] = {
      {100, 100, 300, 200, 4, 0, 0},           // reaches past 0: grid from 0
      {1000, 1000, 300, 200, 9, 800, 800},     // grid from 600; nine points inside
      {1000, 1000, 300, 0, 0, 0, 0},           // step 0 counts as 1: many marks
      {1000, 1000, 300, -5, 0, 0, 0},          // and so does a negative step
      {1000, 1000, 0, 200, 0, 0, 0},           // no radius, no marks
  };
  for (const Case& c : cases) {
    device.ClearLog();
    DD::BrushMarks(c.r, c.cx, c.cy, c.step, {0xFF00FF00u, 1, 0, 1.0f, 0.0f, 1.0f});
    const auto& v = Drawn();
    // A step below 1 must not stall the loop or divide by zero. With step 1 the circle holds about
    // 3.1416 * 300 * 300 = 282743 points, just above the bound.
    if (c.step < 1) {
      // Every grid point of the circle: about pi r^2 of them.
      EXPECT_GT(v.size() / 2, 280000u) << c.step;
      continue;
    }
    EXPECT_EQ(int(v.size() / 2), c.marks) << c.cx << " " << c.r;
    if (!c.marks) continue;
    ExpectAt(v[0], c.firstX * 0.01f, c.firstY * 0.01f, kGround * 0.01f, "first mark's foot");
    EXPECT_EQ(v[0].color, 0xFF00FF00u);
  }
}

// The height 12345 of the given point must not matter: marks stand on the terrain. A cross has
// four vertices, so the centre's, the third one, starts at index 8.
TEST_F(DebugMarksTest, MarkStrengthAndCrossPlace) {
  // (200, 0) and (0, 200) lie on the circle: strength 0; (200, 200) is the centre: 300.
  DD::BrushMarksRed(KOB::Point(200, 200, 12345), 200, 200);
  auto v = Drawn();
  ASSERT_EQ(v.size(), 12u);  // three crosses, no lines
  EXPECT_EQ(v[0].color, 0xFFFF0000u);
  // Half the width of a cross: 0.2, so the first one reaches from 1.8 to 2.2 in x.
  const float half = 1.0f * 0.4f * 0.5f;
  ExpectAt(v[0], 2.0f - half, -half, 10.0f, "cross on the ground");
  ExpectAt(v[1], 2.0f + half, half, 10.0f, "cross on the ground");
  ExpectAt(v[8], 2.0f - half, 2.0f - half, 10.9f, "centre's cross at 0.3 of 300");

  struct Case {
    int sign;
    float crossZ;
  } const cases[] = {{-1, 10.0f + 9.0f}, {0, 10.0f}, {1, 10.0f}};
  for (const Case& c : cases) {
    device.ClearLog();
    // The six vertices are a line of two and then a cross of four. A negative sign lifts the cross
    // to the top of the line; otherwise it lies on the ground.
    DD::BrushMarks400Signed(KOB::Point(800, 800), 77, 1, c.sign);  // one mark: the centre
    v = Drawn();
    ASSERT_EQ(v.size(), 6u) << c.sign;
    ExpectAt(v[1], 8.0f, 8.0f, 10.0f + 9.0f, "line three times the strength");
    EXPECT_NEAR(v[2].z, c.crossZ, 1e-4f) << c.sign;
    EXPECT_NEAR(v[3].x - v[2].x, 3.0f * 0.4f, 1e-4f);
  }
}

// Lines float 80 units above the ground and are cut into parts of at most 200 units, each with two
// vertices of its own, so inner points appear twice.
TEST_F(DebugMarksTest, TerrainLinesFollowTheGround) {
  const float z = (kGround + 80) * 0.01f;
  // Upwards or downwards along y: the same vertices.
  for (const auto& ends : {std::pair{500, 100}, std::pair{100, 500}}) {
    device.ClearLog();
    DD::TerrainLine(KOB::Point(300, ends.first), KOB::Point(300, ends.second), 0xFF112233u);
    const auto& v = Drawn();
    ASSERT_EQ(v.size(), 4u);  // 100, 300, 500
    ExpectAt(v[0], 3.0f, 1.0f, z, "start");
    ExpectAt(v[1], 3.0f, 3.0f, z, "middle");
    ExpectAt(v[3], 3.0f, 5.0f, z, "end");
    EXPECT_EQ(v[0].color, 0xFF112233u);
  }

  device.ClearLog();
  // Equal ends have no direction or length to divide by, yet still give a segment.
  DD::TerrainLine(KOB::Point(700, 900), KOB::Point(700, 900), 0xFFFFFFFFu);
  ASSERT_EQ(Drawn().size(), 2u);  // one degenerate segment
  ExpectAt(Drawn()[1], 7.0f, 9.0f, z, "zero length");

  // Given right to left, drawn left to right: length 1118, six parts of 166.
  device.ClearLog();
  DD::TerrainLine(KOB::Point(1000, 500), KOB::Point(0, 0), 0xFFFFFFFFu);
  const auto& v = Drawn();
  // Whole-number steps of 1000 / 6 = 166 end at 996, so a seventh segment closes the gap to the
  // exact end: seven segments, 14 vertices.
  ASSERT_EQ(v.size(), 14u);  // 0, 166 ... 996, 1000
  ExpectAt(v[0], 0, 0, z, "left end");
  ExpectAt(v[1], 1.66f, 0.83f, z, "first step");
  ExpectAt(v[13], 10.0f, 5.0f, z, "right end exactly");

  device.ClearLog();
  DD::TerrainBox(KOB::Box(KOB::Point(0, 0), KOB::Point(400, 200)), 0xFFFFFFFFu);
  // One draw for each side of the box.
  ASSERT_EQ(device.GetDraws().size(), 4u);
  ExpectAt(Drawn(3).back(), 4.0f, 2.0f, z, "far corner");
}

TEST_F(DebugMarksTest, GroundComesFromTheTerrain) {
  // One changed sample shows that the height is read at the asked position: the corner drops to 0
  // while (800, 800) keeps its height.
  terrain.GetHeights()[0] = 0;  // the corner sample
  EXPECT_EQ(DD::GroundHeight(0, 0), 0);
  EXPECT_EQ(DD::GroundHeight(800, 800), kGround);
  DD::SetGround(nullptr);  // no session: flat at 0
  EXPECT_EQ(DD::GroundHeight(800, 800), 0);
}

TEST_F(DebugMarksTest, GoldenImage) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // Done before the device is created, since SDL reads the variable when its video starts.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto gl = Gfx::CreateOffscreenDevice(160, 120, error);
  if (!gl) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  XJ::Imm::SetDevice(gl.get());
  // A slope rising along x so that the marks follow it.
  KOB::u16* h = terrain.GetHeights();
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) h[y * 17 + x] = KOB::u16(x * 60);
  XJ::Camera camera;
  camera.aspect = 160.0f / 120.0f;
  camera.fovY = 1.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 200.0f;
  camera.frame.LookAt({20, -6, 30}, {20, 16, 0}, {0, 0, 1});
  const XJ::Matrix view = camera.GetViewMatrix(), projection = camera.GetProjectionMatrix();
  gl->BindTarget(0);
  gl->SetViewport(0, 0, 160, 120, 0, 1);
  gl->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF000000, 1.0f);
  // The marks come in world coordinates, so the device needs the camera's matrices before they are
  // drawn.
  gl->SetTransform(Gfx::TR_WORLD, XJ::Matrix::Identity().Data());
  gl->SetTransform(Gfx::TR_VIEW, view.Data());
  gl->SetTransform(Gfx::TR_PROJECTION, projection.Data());
  DD::BrushMarks200(KOB::Point(1000, 1200), 800);
  DD::BrushMarks400Signed(KOB::Point(3000, 1200), 0, 1300, -1);
  DD::BrushMarksRed(KOB::Point(2000, 2600), 600, 100);
  DD::TerrainBox(KOB::Box(KOB::Point(400, 400), KOB::Point(3600, 3400)), 0xFF40A0FFu);
  KOBTest::Picture p;
  ASSERT_TRUE(gl->ReadPixels(0, p.bgra, p.width, p.height));
  // The OpenGL device is a local of this test, so Imm must drop it here; TearDown then finds the
  // fixture's device again.
  XJ::Imm::Shutdown();
  XJ::Imm::SetDevice(&device);
  EXPECT_TRUE(KOBTest::MatchesGolden("debug_brush_marks.png", p));
}

}  // namespace

// Immediate mode on the null device: layouts, growth, primitive conversion, restored states and
// the debug shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "XJ/xjImm.h"

using namespace XJ;
using Platform::Gfx::NullDevice;
namespace Gfx = Platform::Gfx;

namespace {
// Imm holds its device outside the fixture, so SetUp binds it to this test's own device. TearDown
// shuts Imm down while that device is still bound, then clears the pointer before the member is
// destroyed.
class ImmTest : public ::testing::Test {
 protected:
  void SetUp() override { Imm::SetDevice(&device); }
  void TearDown() override {
    Imm::Shutdown();
    Imm::SetDevice(nullptr);
  }
  NullDevice device{64, 32};
};

TEST_F(ImmTest, ColourBeforeAnyBeginIsIgnored) {
  Imm::Color(0xFF00FF00u);  // no array yet
  Imm::Begin(Imm::LINELIST, Imm::L_COLOR);
  Imm::Vertex(0, 0, 0);
  Imm::Vertex(1, 0, 0);
  Imm::End();
  ASSERT_EQ(device.GetDraws().size(), 1u);
  // The early colour left no trace: the vertex has opaque white, the colour used when none was set
  // after Begin.
  EXPECT_EQ(device.GetDraws()[0].vertices[0].color, 0xFFFFFFFFu);
}

TEST_F(ImmTest, PrimitiveCountsAndLayouts) {
  // Strips, fans and points reach the device as lists, and leftover vertices are dropped: 5
  // line-list vertices give 2 lines, a strip of 5 gives 5 - 2 = 3 triangles, and each point
  // becomes one line.
  struct Case {
    int type, vertices;
    Gfx::Primitive prim;
    Gfx::u32 count;
  } cases[] = {
      {Imm::LINELIST, 5, Gfx::PRIM_LINELIST, 2},      {Imm::LINESTRIP, 4, Gfx::PRIM_LINELIST, 3},
      {Imm::TRIANGLELIST, 7, Gfx::PRIM_TRIANGLELIST, 2}, {Imm::TRIANGLESTRIP, 5, Gfx::PRIM_TRIANGLELIST, 3},
      {Imm::TRIANGLEFAN, 6, Gfx::PRIM_TRIANGLELIST, 4}, {Imm::POINTLIST, 3, Gfx::PRIM_LINELIST, 3},
  };
  for (const Case& c : cases) {
    device.ClearLog();
    Imm::Begin(c.type, Imm::L_COLOR | Imm::L_TEX0 | Imm::L_NORMAL);
    // Position 3, packed colour 1, texture coordinates 2 and normal 3 floats.
    EXPECT_EQ(Imm::GetVertexFloats(), 9);
    Imm::Color(0x80102030u);
    for (int i = 0; i < c.vertices; ++i) Imm::Vertex(float(i), 0, 0);
    Imm::End();
    ASSERT_EQ(device.GetDraws().size(), 1u) << c.type;
    EXPECT_EQ(device.GetDraws()[0].prim, c.prim);
    EXPECT_EQ(device.GetDraws()[0].primCount, c.count) << c.type;
    EXPECT_EQ(device.GetDraws()[0].vertices[0].color, 0x80102030u);
  }
  device.ClearLog();
  Imm::Begin(9, 0);
  Imm::Vertex(0, 0, 0);
  Imm::End();
  Imm::Begin(Imm::LINELIST, 0);
  Imm::End();  // nothing emitted
  EXPECT_TRUE(device.GetDraws().empty());
}

TEST_F(ImmTest, GrowsAndRestoresStates) {
  Imm::Begin(Imm::LINELIST, Imm::L_COLOR);
  device.SetState(Gfx::ST_ZFUNC, Gfx::CMP_NEVER);  // changed inside the primitive
  // Capacity counts floats: 32 vertices of 4 floats, position and colour. The 33rd vertex doubles
  // it, and the vertices already written must survive the move.
  EXPECT_EQ(Imm::GetCapacity(), 32 * 4);
  for (int i = 0; i < 34; ++i) Imm::Vertex(float(i), 0, 0);
  EXPECT_EQ(Imm::GetCapacity(), 64 * 4);
  Imm::End();
  ASSERT_EQ(device.GetDraws().size(), 1u);
  EXPECT_EQ(device.GetDraws()[0].vertices.size(), 34u);
  EXPECT_EQ(device.GetDraws()[0].vertices[0].x, 0.0f);
  // End puts back the states as they were at Begin, even one changed in between.
  EXPECT_EQ(device.GetState(Gfx::ST_ZFUNC), Gfx::DefaultStates().values[Gfx::ST_ZFUNC]);
}

TEST_F(ImmTest, ScreenSpaceAndShapes) {
  Imm::SetupScreenSpace();
  Imm::Begin(Imm::LINELIST, 0);
  Imm::Vertex2D(0, 0);
  Imm::Vertex2D(64, 32);
  Imm::End();
  // This refers into the device's log, so its checks must come before the next ClearLog. The
  // origin moves to the centre of the 64 x 32 target and y turns upwards: (0, 0) becomes (-32,
  // 16).
  const auto& v = device.GetDraws().back().vertices;
  EXPECT_EQ(v[0].x, -32.0f);
  EXPECT_EQ(v[0].y, 16.0f);
  EXPECT_EQ(v[1].y, -16.0f);

  device.ClearLog();
  DebugDraw::PointMarker(100, 200, 300);
  ASSERT_EQ(device.GetDraws().size(), 1u);
  EXPECT_EQ(device.GetDraws()[0].primCount, 192u);
  // World position (100, 200, 300) is (1, 2, 3) in renderer units, and each vertex lies 0.15 from
  // it.
  for (const auto& p : device.GetDraws()[0].vertices)
    EXPECT_NEAR(std::sqrt((p.x - 1) * (p.x - 1) + (p.y - 2) * (p.y - 2) + (p.z - 3) * (p.z - 3)), 0.15f, 1e-5);
  device.ClearLog();
  Box b;
  b.min = {0, 0, 0};
  b.max = {1, 2, 3};
  DebugDraw::Box(b, 0xFFFF0000u);
  ASSERT_EQ(device.GetDraws().size(), 1u);
  EXPECT_EQ(device.GetDraws()[0].primCount, 12u);
  Camera cam;
  cam.fovX = cam.fovY = 3.14159265f / 2;
  cam.nearZ = 1;
  cam.farZ = 10;
  device.ClearLog();
  DebugDraw::Frustum(cam, 0xFF00FF00u);
  float maxZ = 0;
  for (const auto& p : device.GetDraws()[0].vertices) maxZ = std::max(maxZ, p.z);
  // The camera keeps its default frame, so the far corners have z equal to farZ.
  EXPECT_NEAR(maxZ, 10.0f, 1e-4);
}

}  // namespace

// The graphics layer's OpenGL back end drawn off screen by llvmpipe at small sizes, against
// expected pixels and golden images; and the null back end's record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/plGfx.h"
#include "support/Golden.h"

using namespace Platform::Gfx;
using KOBTest::Picture;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Googletest builds a new fixture for each test, so each starts with a fresh device and may leave
// states, transforms and viewports changed. Within one test they carry over from one table row to
// the next, so a row has to set again what an earlier one altered.
class GLDeviceTest : public ::testing::Test {
 protected:
  // The pixel positions in the tests rest on this size: device x becomes column (x + 1) * 16, and
  // device y becomes row (1 - y) * 16.
  static constexpr int kSize = 32;
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    device = CreateOffscreenDevice(kSize, kSize, error);
    // A skip in SetUp keeps the test body from running, so the tests can use the device without
    // checking for null.
    if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << "): GL tests skipped";
  }
  // Target 0 is the back buffer. A failed read is recorded but does not end the test, so the
  // caller goes on with whatever the picture holds.
  Picture Read(int target = 0) {
    Picture p;
    EXPECT_TRUE(device->ReadPixels(target, p.bgra, p.width, p.height));
    return p;
  }
  // A quad over the rectangle of device coordinates (x0, y0)-(x1, y1), y up, at depth z, its
  // first triangle clockwise on screen (the front under the default culling).
  void Quad(float x0, float y0, float x1, float y1, float z, std::uint32_t argb) {
    // The strip's order is top left, bottom left, top right, bottom right; another order would
    // change the winding, and the default culling could then drop the quad.
    const Vertex v[4] = {{x0, y1, z, argb}, {x0, y0, z, argb}, {x1, y1, z, argb}, {x1, y0, z, argb}};
    device->Draw(PRIM_TRIANGLESTRIP, 2, v);
  }
  std::unique_ptr<IDevice> device;
};

TEST_F(GLDeviceTest, ClearFillsTheWholeTargetWithTheArgbColour) {
  device->SetViewport(0, 0, 8, 8, 0, 1);  // a clear ignores the viewport
  device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF336699, 1.0f);
  const Picture p = Read();
  ASSERT_EQ(p.width, kSize);
  // Steps of 7 sample positions 0 to 28 both ways, so most samples lie outside the 8 x 8 viewport.
  for (int y = 0; y < kSize; y += 7)
    for (int x = 0; x < kSize; x += 7) ASSERT_EQ(p.At(x, y), 0xFF336699u) << x << "," << y;
}

TEST_F(GLDeviceTest, TriangleMatchesGoldenImageWithTopRowsFirst) {
  device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF000000, 1.0f);
  // Without culling the winding of the three vertices does not matter.
  device->SetState(ST_CULL, CULL_NONE);
  // Red apex at the top, green bottom left, blue bottom right.
  const Vertex tri[3] = {{0, 0.8f, 0.5f, 0xFFFF0000}, {-0.8f, -0.8f, 0.5f, 0xFF00FF00},
                         {0.8f, -0.8f, 0.5f, 0xFF0000FF}};
  device->Draw(PRIM_TRIANGLELIST, 1, tri);
  const Picture p = Read();
  EXPECT_TRUE(KOBTest::MatchesGolden("gfx-triangle.png", p));
  // The apex is red and near the top row of the picture.
  EXPECT_GT((p.At(16, 6) >> 16) & 0xFF, 150u);
  EXPECT_EQ(p.At(16, 1) & 0xFFFFFF, 0u);
}

TEST_F(GLDeviceTest, CullingDropsTheNamedWindingAsSeenWithYDown) {
  struct Case {
    std::uint32_t cull;
    bool clockwiseDrawn, counterClockwiseDrawn;
  } cases[] = {{CULL_NONE, true, true}, {CULL_CCW, true, false}, {CULL_CW, false, true}};
  // Left triangle clockwise on screen (y down), right triangle counter-clockwise.
  const Vertex cw[3] = {{-0.9f, 0.5f, 0.5f, 0xFFFFFFFF}, {-0.9f, -0.5f, 0.5f, 0xFFFFFFFF},
                        {-0.1f, -0.5f, 0.5f, 0xFFFFFFFF}};
  // The two triangles run round in opposite directions, so each culling mode other than CULL_NONE
  // must drop exactly one of them.
  const Vertex ccw[3] = {{0.1f, 0.5f, 0.5f, 0xFFFFFFFF}, {0.9f, -0.5f, 0.5f, 0xFFFFFFFF},
                         {0.1f, -0.5f, 0.5f, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF000000, 1.0f);
    device->SetState(ST_CULL, c.cull);
    device->Draw(PRIM_TRIANGLELIST, 1, cw);
    device->Draw(PRIM_TRIANGLELIST, 1, ccw);
    const Picture p = Read();
    // Both sample points lie well inside their triangle, at about (-0.59, -0.28) and (0.28, -0.28)
    // in device coordinates, so edge rules play no part.
    EXPECT_EQ(p.At(6, 20) == 0xFFFFFFFF, c.clockwiseDrawn) << "cull " << c.cull;
    EXPECT_EQ(p.At(20, 20) == 0xFFFFFFFF, c.counterClockwiseDrawn) << "cull " << c.cull;
  }
}

TEST_F(GLDeviceTest, BlendingAndAlphaTest) {
  // Alpha 0x80 is 128/255. Source alpha thus leaves red at 255 - 128 = 0x7F and green at 0x80;
  // adding keeps both at 0xFF; the factor 0x40 scales green to 0x40 and BL_ZERO removes the red.
  // In the last row 0x80 is below the reference 0xC0, so the quad is discarded and the background
  // stays.
  struct Case {
    const char* name;
    std::uint32_t src, dst, factor;
    bool alphaTest;
    std::uint32_t expect;  // over a red background, drawing green with alpha 0x80
  } cases[] = {
      {"source alpha", BL_SRCALPHA, BL_INVSRCALPHA, 0, false, 0x7F8000},
      {"additive", BL_ONE, BL_ONE, 0, false, 0xFFFF00},
      {"blend factor", BL_BLENDFACTOR, BL_ZERO, 0xFF404040, false, 0x004000},
      {"alpha test discards", BL_ONE, BL_ZERO, 0, true, 0xFF0000},
  };
  for (const Case& c : cases) {
    device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFFFF0000, 1.0f);
    device->SetState(ST_BLEND, 1);
    device->SetState(ST_SRCBLEND, c.src);
    device->SetState(ST_DSTBLEND, c.dst);
    device->SetState(ST_BLENDFACTOR, c.factor);
    device->SetState(ST_ALPHATEST, c.alphaTest);
    device->SetState(ST_ALPHAFUNC, CMP_GREATEREQUAL);
    device->SetState(ST_ALPHAREF, 0xC0);
    Quad(-1, -1, 1, 1, 0.5f, 0x8000FF00);
    const std::uint32_t got = Read().At(16, 16) & 0xFFFFFF;
    // Each channel is compared on its own with a tolerance of 2, since blending may round either
    // way.
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.expect >> shift) & 0xFF), 2) << c.name;
  }
}

TEST_F(GLDeviceTest, DepthTestKeepsTheNearerSurfaceAndDepthRangeMapsIt) {
  // The first quad stores depth 0.2 and the second is drawn at 0.8. With CMP_LESSEQUAL it loses,
  // with CMP_ALWAYS it wins, and with the range 0..0 its depth becomes 0, which passes against
  // 0.2.
  struct Case {
    const char* name;
    std::uint32_t zfunc;
    float minZ, maxZ;  // viewport depth range of the second quad
    std::uint32_t expect;
  } cases[] = {
      {"nearer first wins", CMP_LESSEQUAL, 0, 1, 0xFF0000},
      {"always overwrites", CMP_ALWAYS, 0, 1, 0x00FF00},
      // Depth range 0..0 puts the far quad in front of everything.
      {"range pulls it to the front", CMP_LESSEQUAL, 0, 0, 0x00FF00},
  };
  for (const Case& c : cases) {
    // The row before may have left another depth test and range, so both are put back before the
    // first quad; otherwise it would not store 0.2.
    device->SetState(ST_ZFUNC, CMP_LESSEQUAL);
    device->SetViewport(0, 0, kSize, kSize, 0, 1);
    device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF000000, 1.0f);
    Quad(-1, -1, 1, 1, 0.2f, 0xFFFF0000);
    device->SetState(ST_ZFUNC, c.zfunc);
    device->SetViewport(0, 0, kSize, kSize, c.minZ, c.maxZ);
    Quad(-1, -1, 1, 1, 0.8f, 0xFF00FF00);
    EXPECT_EQ(Read().At(16, 16) & 0xFFFFFF, c.expect) << c.name;
  }
}

TEST_F(GLDeviceTest, ProjectionDepthZeroToOneIsKeptAndBeyondIsClipped) {
  device->SetTransform(TR_PROJECTION, kIdentity);
  // With the depth test passing everything, only clipping can keep a quad off the screen.
  device->SetState(ST_ZFUNC, CMP_ALWAYS);
  // OpenGL's own clip volume reaches down to -1, so -0.1 would be drawn there; here it must be
  // clipped, as 1.1 is beyond the far end.
  struct Case {
    float z;
    bool drawn;
  } cases[] = {{0.01f, true}, {0.99f, true}, {-0.1f, false}, {1.1f, false}};
  for (const Case& c : cases) {
    device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF000000, 1.0f);
    Quad(-1, -1, 1, 1, c.z, 0xFFFFFFFF);
    EXPECT_EQ(Read().At(16, 16) == 0xFFFFFFFF, c.drawn) << "z " << c.z;
  }
}

TEST_F(GLDeviceTest, RowMatricesTransformRowVectors) {
  // Translation in the fourth row moves the quad into the right half.
  const float move[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
  device->SetTransform(TR_WORLD, move);
  device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF000000, 1.0f);
  Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF);
  const Picture p = Read();
  EXPECT_EQ(p.At(8, 16), 0xFF000000u);
  EXPECT_EQ(p.At(24, 16), 0xFFFFFFFFu);
}

TEST_F(GLDeviceTest, ViewportHasItsOriginTopLeft) {
  device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF000000, 1.0f);
  // OpenGL counts viewport rows from the bottom, so an origin passed on unchanged would light (4,
  // 28) instead of (4, 4).
  device->SetViewport(0, 0, 16, 16, 0, 1);
  Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF);
  const Picture p = Read();
  EXPECT_EQ(p.At(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(p.At(4, 28), 0xFF000000u);
}

TEST_F(GLDeviceTest, RenderTargetReadsBackAndCopiesOntoTheBackBuffer) {
  TargetDesc desc;
  desc.width = 16;
  desc.height = 8;
  desc.kind = 1;
  desc.depthKind = 1;
  const int id = device->CreateTarget(desc);
  // Ids of created targets are above 0, because 0 stands for the back buffer.
  ASSERT_GT(id, 0);
  device->BindTarget(id);
  EXPECT_EQ(device->GetBoundTarget(), id);
  device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF0000FF, 1.0f);
  // On the 16 x 8 target this covers columns 0 to 7 and rows 0 to 3, so (2, 1) lies inside it and
  // (2, 6) below it.
  Quad(-1, 0, 0, 1, 0.5f, 0xFFFFFF00);  // the top-left quarter
  const Picture t = Read(id);
  ASSERT_EQ(t.width, 16);
  ASSERT_EQ(t.height, 8);
  EXPECT_TRUE(KOBTest::MatchesGolden("gfx-target-16x8.png", t));
  EXPECT_EQ(t.At(2, 1), 0xFFFFFF00u);
  EXPECT_EQ(t.At(2, 6), 0xFF0000FFu);
  device->BindTarget(0);
  device->CopyTarget(0, id, false);
  // The copy is stretched over the 32 x 32 back buffer, where the yellow quarter grows to 16 x 16.
  // Unscaled, it would end at row 3 and (4, 4) would be blue.
  EXPECT_EQ(Read().At(4, 4), 0xFFFFFF00u);
  device->DestroyTarget(id);
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  // Once destroyed, the id must no longer be readable.
  EXPECT_FALSE(device->ReadPixels(id, px, w, h));
}

TEST_F(GLDeviceTest, IndexedDrawWithAnIndexPastTheVerticesDrawsNothing) {
  device->SetState(ST_CULL, CULL_NONE);
  device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0xFF000000, 1.0f);
  const Vertex v[3] = {{-1, -1, 0.5f, 0xFFFFFFFF}, {-1, 1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}};
  // Three vertices allow the indices 0 to 2, so the 3 makes the device drop the whole draw.
  const std::uint16_t bad[3] = {0, 1, 3};
  device->DrawIndexed(PRIM_TRIANGLELIST, 3, 1, bad, v);
  EXPECT_EQ(Read().At(4, 28), 0xFF000000u);
  // The same triangle with valid indices covers the sampled pixel, which proves that the blank
  // result came from the bad index and not from culling or position.
  const std::uint16_t good[3] = {0, 1, 2};
  device->DrawIndexed(PRIM_TRIANGLELIST, 3, 1, good, v);
  EXPECT_EQ(Read().At(4, 28), 0xFFFFFFFFu);
}

TEST_F(GLDeviceTest, StateBlockRestoresEveryState) {
  StateBlock before;
  device->CaptureStates(before);
  device->SetState(ST_BLEND, 1);
  device->SetState(ST_ZFUNC, CMP_ALWAYS);
  device->SetState(ST_FILL, FILL_WIREFRAME);
  device->ApplyStates(before);
  // All states are compared, not just the three changed, so a restore that disturbs another state
  // fails too.
  for (int i = 0; i < ST_COUNT; ++i) EXPECT_EQ(device->GetState(State(i)), before.values[i]) << i;
}

TEST_F(GLDeviceTest, TargetsOfImpossibleSizesAreRefused) {
  // Zero, negative and oversized widths or heights give 0. That is also the back buffer's id, so a
  // caller has to test the result before binding it.
  for (auto [w, h] : {std::pair{0, 8}, {8, -1}, {100000, 8}}) {
    TargetDesc d;
    d.width = w;
    d.height = h;
    EXPECT_EQ(device->CreateTarget(d), 0) << w << "x" << h;
  }
  EXPECT_FALSE(device->ResizeBackBuffer(0, 10));
  int w = 0, h = 0;
  // A refused resize must leave the old size in place.
  device->GetBackBufferSize(w, h);
  EXPECT_EQ(w, kSize);
}

TEST(NullDevice, RecordsCallsStatesAndDrawnVertices) {
  NullDevice d(8, 4);
  // Drops whatever was logged before this point, so the expected list can be compared as a whole.
  d.ClearLog();
  d.SetState(ST_BLEND, 1);
  d.Clear(CLEAR_COLOR, 0xFF102030, 1.0f);
  const Vertex v[3] = {{0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 3}};
  const std::uint16_t idx[3] = {2, 1, 0};
  d.DrawIndexed(PRIM_TRIANGLELIST, 3, 1, idx, v);
  d.Present();
  // The entries hold the numeric values of the constants, so renumbering ST_BLEND, CLEAR_COLOR or
  // PRIM_TRIANGLELIST changes these texts. The clear colour is logged in hexadecimal.
  const std::vector<std::string> expected = {"SetState 4 1", "Clear 1 ff102030 1",
                                             "DrawIndexed 4 3 1", "Present"};
  EXPECT_EQ(d.GetLog(), expected);
  ASSERT_EQ(d.GetDraws().size(), 1u);
  // Vertices are recorded in index order: the first index is 2, and that vertex has colour 3. Each
  // draw also carries the states in force when it was made.
  EXPECT_EQ(d.GetDraws()[0].vertices[0].color, 3u);
  EXPECT_EQ(d.GetDraws()[0].states.values[ST_BLEND], 1u);
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(d.ReadPixels(0, px, w, h));
  EXPECT_EQ(w * h * 4, int(px.size()));
  // Reading pixels gives the last clear colour, 0xFF102030, as bytes with blue first and alpha
  // last.
  EXPECT_EQ(px[0], 0x30);
  EXPECT_EQ(px[3], 0xFF);
}

TEST(NullDevice, IndicesOutsideTheVerticesAreDroppedNotRead) {
  NullDevice d(4, 4);
  const Vertex v[2] = {{0, 0, 0, 1}, {1, 0, 0, 2}};
  const std::uint16_t idx[3] = {0, 1, 7};
  d.DrawIndexed(PRIM_TRIANGLELIST, 2, 1, idx, v);
  // Here just the index 7 is left out and the other two vertices are kept, unlike the OpenGL
  // device, which drops the whole draw.
  EXPECT_EQ(d.GetDraws()[0].vertices.size(), 2u);
}

// A rectangle written into an 8 x 6 texture of zeros, checked texel by texel: inside it the
// source's bytes (rows pitch apart), everywhere else the zeros; refused rectangles change nothing.
void CheckTextureUpdates(IDevice& device) {
  TextureDesc desc;
  desc.width = 8;
  desc.height = 6;
  desc.linear = false;
  const std::vector<std::uint8_t> zeros(8 * 6 * 4, 0);
  const std::uint8_t* level = zeros.data();
  const std::size_t size = zeros.size();
  const int id = device.CreateTextureLevels(desc, &level, &size);
  ASSERT_GT(id, 0);
  struct Case {
    const char* name;
    int x, y, width, height, pitch;
    bool accepted;
  };
  // A texel takes 4 bytes, so 3 texels packed need a pitch of 12, and a pitch of 4 is too short
  // for 2. A pitch of 10 is no multiple of 4 and still accepted. In the last row x + width does
  // not fit in an int, so a bounds check that adds them would overflow.
  const Case cases[] = {
      {"inside, rows packed", 1, 2, 3, 2, 12, true},
      {"inside, rows apart", 4, 0, 2, 3, 20, true},
      {"pitch not whole pixels", 0, 5, 2, 1, 10, true},
      {"whole texture", 0, 0, 8, 6, 32, true},
      {"past the right edge", 6, 0, 3, 1, 12, false},
      {"past the bottom", 0, 5, 1, 2, 4, false},
      {"negative corner", -1, 0, 2, 1, 8, false},
      {"empty", 0, 0, 0, 1, 4, false},
      {"pitch shorter than a row", 0, 0, 2, 2, 4, false},
      {"huge width", 1, 0, 0x7FFFFFFF, 1, 0x7FFFFFFF, false},
  };
  // Carried through all the cases: accepted rectangles pile up in it, and a refused one that wrote
  // anything would show as a difference.
  std::vector<std::uint8_t> expected = zeros;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refused cases get a fixed 64 bytes, as pitch times height would ask for about 2 GB in the
    // last one. The device therefore has to refuse before it reads the source.
    std::vector<std::uint8_t> source(std::size_t(c.accepted ? c.pitch * c.height : 64));
    // The largest source has 192 bytes and this pattern repeats only after 256, so all bytes in it
    // differ and a shifted row or wrong pitch shows up.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 7 + 1);
    EXPECT_EQ(device.UpdateTexture(id, c.x, c.y, c.width, c.height, source.data(), c.pitch), c.accepted);
    // For example, in "inside, rows apart" the second row starts at texture byte (1 * 8 + 4) * 4 =
    // 48 and comes from source byte 20.
    if (c.accepted)
      for (int row = 0; row < c.height; ++row)
        for (int b = 0; b < c.width * 4; ++b)
          expected[std::size_t(((c.y + row) * 8 + c.x) * 4 + b)] = source[std::size_t(row * c.pitch + b)];
    std::vector<std::uint8_t> texels;
    int w = 0, h = 0;
    ASSERT_TRUE(device.ReadTexture(id, 0, 0, texels, w, h));
    EXPECT_EQ(texels, expected);
  }
  EXPECT_FALSE(device.UpdateTexture(id + 100, 0, 0, 1, 1, zeros.data(), 4));
  EXPECT_FALSE(device.UpdateTexture(id, 0, 0, 1, 1, nullptr, 4));
  device.DestroyTexture(id);
}

TEST_F(GLDeviceTest, UpdateTextureWritesOnlyTheRectangle) { CheckTextureUpdates(*device); }

// Runs the same table as the OpenGL device, so both must accept and refuse the same rectangles.
// The 8 x 6 texture is larger than this 4 x 4 back buffer, which must not limit it.
TEST(NullDevice, UpdateTextureWritesOnlyTheRectangle) {
  NullDevice d(4, 4);
  CheckTextureUpdates(d);
}

}  // namespace

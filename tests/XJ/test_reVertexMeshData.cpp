// Vertex-animated mesh and animation files, the packed frame pairs and the frame choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimMeshFixtures.h"
#include "XJ/reVertexMeshData.h"

using namespace XJ;

using namespace AnimMeshFixtures;

namespace {

// Reads the fixture files through the mesh and animation readers, then packs frame pairs into one
// byte buffer and checks bytes at computed offsets. The packer takes both the animation and its
// mesh, so a test loads the mesh first and passes its vertex count, 3, to the animation reader.
// The last test needs no file: it turns times into a block and a tween. The small helpers put
// little-endian values together byte by byte, so the checks depend on neither alignment nor host
// byte order.
std::int16_t S16(const std::uint8_t* p) { return std::int16_t(p[0] | p[1] << 8); }
// The top byte is widened before its shift, because as a promoted int a value of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value;
// after a failed read the caller still gets the mesh as it stands.
VertexMeshFile TriMesh() {
  VertexMeshFile mesh;
  EXPECT_TRUE(ReadVertexMeshFile(*Stream(Fixture("tri.vmsh")), "tri.vmsh", mesh));
  return mesh;
}

}  // namespace

TEST(VertexMeshFile, RefusedAndCutShortFiles) {
  // A null report marks a file that must load. The last row gives an animation file to the mesh
  // reader, which has to stop at the header.
  const std::pair<const char*, const char*> meshes[] = {
      {"tri.vmsh", nullptr},
      {"vmsh-index-past-vertices.vmsh", "has index 3 beyond its vertices!"},
      {"vmsh-uv-past-16-bits.vmsh", "has vertex 2 beyond the packed range!"},
      {"vmsh-cut-in-indices.vmsh", "is shorter than its counts!"},
      {"tri-loop.vanm", "has bad header!"},
  };
  for (const auto& [name, report] : meshes)
    ExpectLoad(name, report, [](KOB::IReadStream& in, const char* n) {
      VertexMeshFile mesh;
      return ReadVertexMeshFile(in, n, mesh);
    });
  // The mesh file in the last row is reported as too short and not as a bad header, unlike the
  // opposite mix-up above.
  const std::pair<const char*, const char*> anims[] = {
      {"tri-loop.vanm", nullptr},
      {"tri-once.vanm", nullptr},
      {"vanm-no-frames.vanm", "has no frames!"},
      {"vanm-looping-one-frame.vanm", "has no frames!"},
      {"vanm-vertex-count-not-mesh.vanm", "has 4 vertices, its mesh 3!"},
      {"vanm-no-vertices.vanm", "has no vertices!"},
      {"vanm-frames-past-a-buffer.vanm", "has 2147483647 frames, more than a buffer holds!"},
      {"vanm-cut-in-frames.vanm", "is shorter than its counts!"},
      {"tri.vmsh", "is shorter than its counts!"},
  };
  for (const auto& [name, report] : anims)
    ExpectLoad(name, report, [](KOB::IReadStream& in, const char* n) {
      VertexAnimFile anim;
      // The 3 is the vertex count of the triangle mesh, and it is what the "its mesh 3" report
      // compares with.
      return ReadVertexAnimFile(in, n, 3, anim);
    });
}

TEST(VertexMeshFile, FixturesReadFieldByField) {
  const VertexMeshFile mesh = TriMesh();
  EXPECT_EQ(mesh.version, 1u);
  EXPECT_EQ(mesh.uvs, (std::vector<float>{0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{0, 1, 2}));
  VertexAnimFile anim;
  ASSERT_TRUE(ReadVertexAnimFile(*Stream(Fixture("tri-loop.vanm")), "a", 3, anim));
  EXPECT_TRUE(anim.Loops());
  EXPECT_EQ(anim.frameCount, 3u);
  // A looping file counts its closing frame but does not store it, as it equals the first: 3
  // counted, 2 stored.
  EXPECT_EQ(anim.StoredFrames(), 2u);
  EXPECT_EQ(anim.duration, 900u);
  EXPECT_EQ(anim.sphere.x, 0.5f);
  EXPECT_EQ(anim.sphere.radius, 1.0f);
  // Stored frames times vertices times six floats, so frame 1, vertex 2 starts at 18 + 12 = 30.
  ASSERT_EQ(anim.frames.size(), 2u * 3 * 6);
  EXPECT_EQ(anim.frames[6 * 3 + 6 * 2], 1.0f);  // frame 1, vertex 2: x = 0.5 x 2
  EXPECT_EQ(anim.frames[6 * 3 + 6 * 2 + 1], 0.25f);
}

TEST(VertexMeshFile, LoopingBlocksPairTheLastFrameWithTheFirst) {
  const VertexMeshFile mesh = TriMesh();
  VertexAnimFile anim;
  ASSERT_TRUE(ReadVertexAnimFile(*Stream(Fixture("tri-loop.vanm")), "a", 3, anim));
  // Two stored frames give two blocks, 0 to 1 and 1 back to 0.
  ASSERT_EQ(VertexAnimBlockCount(anim), 2u);
  std::vector<std::uint8_t> out(2 * 3 * kVertexAnimStride);
  PackVertexAnim(anim, mesh, out.data());
  // Block 1, vertex 2: frame 1 (y = 0.25) into frame 0 (y = 0).
  const std::uint8_t* v = out.data() + (3 + 2) * kVertexAnimStride;
  // Positions are scaled by 200 and texture coordinates by 5000, low byte first: 0.25 becomes 50,
  // and v = 1 becomes 5000, or 0x88, 0x13. A normal component of 1 packs to 0xFF and 0 to 0x7F,
  // with z in the lowest byte.
  const std::vector<std::uint8_t> expected = {
      200,  0,    50,   0,    0,    0,    1,    0,   // x 1.0, y 0.25 in frame 1; 1
      200,  0,    0,    0,    0,    0,    1,    0,   // frame 0
      0xFF, 0x7F, 0x7F, 0,    0xFF, 0x7F, 0x7F, 0,   // normal (0, 0, 1) in both
      0,    0,    0x88, 0x13, 1,    0,    1,    0};  // u 0, v 5000; 1, 1
  EXPECT_EQ(std::vector<std::uint8_t>(v, v + kVertexAnimStride), expected);
  // Block 0 pairs frame 0 with frame 1.
  EXPECT_EQ(S16(out.data() + 2 * kVertexAnimStride + 2), 0);
  // The second frame's position starts 8 bytes into the vertex, so its y is at 8 + 2.
  EXPECT_EQ(S16(out.data() + 2 * kVertexAnimStride + 10), 50);
  EXPECT_EQ(U32(out.data() + 16), 0x7F7FFFu);
}

TEST(VertexMeshFile, OneFramePairsItselfAndOnceDoesNotWrap) {
  const VertexMeshFile mesh = TriMesh();
  VertexAnimFile anim;
  ASSERT_TRUE(ReadVertexAnimFile(*Stream(Fixture("tri-once.vanm")), "a", 3, anim));
  EXPECT_EQ(VertexAnimBlockCount(anim), 1u);
  std::vector<std::uint8_t> out(3 * kVertexAnimStride);
  PackVertexAnim(anim, mesh, out.data());
  EXPECT_EQ(S16(out.data() + 2), 0);    // frame 0
  EXPECT_EQ(S16(out.data() + 10), 50);  // frame 1, not frame 0
  // Cut down to one frame by hand; the float array must shrink with the count, and resize keeps
  // frame 0.
  anim.frameCount = 1;
  anim.frames.resize(3 * 6);
  ASSERT_EQ(VertexAnimBlockCount(anim), 1u);
  PackVertexAnim(anim, mesh, out.data());
  // Vertex 2 has x = 1.0, packed as 200, in both halves, so the single frame is paired with
  // itself.
  EXPECT_EQ(S16(out.data() + 2 * kVertexAnimStride), 200);
  EXPECT_EQ(S16(out.data() + 2 * kVertexAnimStride + 8), 200);
}

TEST(VertexMeshFile, BlockAndTween) {
  struct Case {
    std::int32_t ms;
    std::uint32_t frames, duration;
    int block;
    float tween;
  };
  // block = t (F - 1) / D, P = D / (F - 1), tween = (t - block P) / P.
  const Case cases[] = {
      {0, 5, 1000, 0, 0.0f},
      {1000, 5, 1000, 0, 0.0f},  // t = D wraps to block 0
      {999, 5, 1000, 3, 0.996f},  // t = D - 1: the last block
      {-5, 5, 1000, 0, 0.0f},
      {999, 4, 1000, 2, 1.0f},  // P = 333: the block's last time is the next frame
      {666, 4, 1000, 1, 1.0f},
      {667, 4, 1000, 2, 0.003f},
      {500, 4, 1000, 1, 0.5015f},
      {1500, 4, 1000, 1, 0.5015f},
      {250, 1, 1000, 0, 0.0f},
      {250, 3, 0, 0, 0.0f},
      {0x7FFFFFFF, 3, 1000, 1, 0.294f},
      {99999999, 2, 100000000, 0, 1.0f},
      {10, 4, 11, 2, 1.0f},  // (10 - 6) / 3 would pass the next frame
      {1, 10, 2, 4, 0.0f},   // P = 0
  };
  for (const Case& c : cases) {
    // Starting values outside the valid results make an output left unwritten fail.
    int block = -1;
    float tween = -1;
    VertexAnimTime(c.ms, c.frames, c.duration, block, tween);
    EXPECT_EQ(block, c.block) << c.ms << " " << c.frames;
    EXPECT_NEAR(tween, c.tween, 1e-3f) << c.ms << " " << c.frames;
    // The tolerance above would accept 1.0005, so the limits are checked exactly. For {10, 4, 11},
    // P is 3 and block 2 starts at 6, giving 4 / 3 before the hold to 1.
    EXPECT_GE(tween, 0.0f);
    EXPECT_LE(tween, 1.0f);
  }
}

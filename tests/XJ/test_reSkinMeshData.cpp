// Skinned mesh and skeletal animation files, packed vertices, bone maps, frame times and poses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnimMeshFixtures.h"
#include "XJ/reSkinMeshData.h"

using namespace XJ;

using namespace AnimMeshFixtures;

namespace {

// These tests run the data layer without any device: reading files into plain structures, packing
// vertices, matching bones by name, turning a time into a frame and fraction, and building a
// palette. The steps feed each other, since the names that the reader keeps as written are lowered
// when a bone is made, the bone map pairs mesh bones with animation bones, and the pose uses that
// map to pick matrices from a flat frame array. Many tests are tables of cases with results worked
// out by hand.
Matrix3x4 Translation3x4(float x, float y, float z) {
  Matrix3x4 m = Matrix3x4::Identity();
  m.m[0][3] = x;
  m.m[1][3] = y;
  m.m[2][3] = z;
  return m;
}

// Compares all twelve elements with a small tolerance, because composed and inverted matrices
// carry rounding. A failure prints the row and column.
void ExpectNear(const Matrix3x4& a, const Matrix3x4& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << i << "," << j;
}

}  // namespace

TEST(SkinMeshFile, FixtureReadsFieldByField) {
  // The same triangle in three encodings, so one set of expectations serves them all, apart from
  // what version 1 does differently.
  for (const char* name : {"tri-1bone.skmsh", "tri-1bone-v1.skmsh", "tri-1bone-container.skmsh"}) {
    SCOPED_TRACE(name);
    SkinMeshFile mesh;
    ASSERT_TRUE(ReadSkinMeshFile(*Stream(Fixture(name)), name, mesh));
    const bool v1 = std::string(name).find("v1") != std::string::npos;
    EXPECT_EQ(mesh.version, v1 ? 1u : 2u);
    EXPECT_EQ(mesh.skinParam, 7u);
    EXPECT_EQ(mesh.form, 1);
    ASSERT_EQ(mesh.bones.size(), 1u);
    // The reader keeps the case of the file; lowering happens later, in SkinBoneName.
    EXPECT_EQ(mesh.bones[0].name, "Root_Bone");
    EXPECT_EQ(mesh.bones[0].parent, -1);
    // Version 1 gives no value for the bone, so it must read as 0 and not be left unset.
    EXPECT_EQ(mesh.bones[0].value, v1 ? 0.0f : 0.5f);
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertices[2].position[1], 1.5f);
    EXPECT_EQ(mesh.vertices[2].position[2], -0.25f);
    // The reader keeps even this tiny weight. It is dropped only when the vertex is packed.
    EXPECT_EQ(mesh.vertices[1].weights[0], 0.009f);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{0, 1, 2}));
  }
}

TEST(SkinMeshFile, PackedVerticesByteForByte) {
  for (const char* name : {"tri-1bone.skmsh", "tri-1bone-container.skmsh"}) {
    SCOPED_TRACE(name);
    SkinMeshFile mesh;
    ASSERT_TRUE(ReadSkinMeshFile(*Stream(Fixture(name)), name, mesh));
    std::vector<std::uint8_t> out(3 * SkinVertexStride(mesh.form));
    PackSkinVertices(mesh, out.data());
    // Each vertex takes 24 bytes: 8 of position, 4 of uv, 4 of normal, 4 of indices and 4 of
    // weights. Positions are scaled by 200 and uv by 5000, stored as 16-bit values with the low
    // byte first, so 1.5 gives 300 = 0x012C and -0.25 gives -50 = 0xFFCE. Normals map -1..1 to
    // 0..255 and are stored z first, which is why (0,0,1) begins with FF and (1,0,0) ends with it.
    const std::vector<std::uint8_t> expected = {
        // position 0,0,0,1 | uv 0,0 | normal (0,0,1) -> 7F7FFF | indices slot 1 | weight 255 in
        // slot 1
        0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0x7F, 0x7F, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0,
        // x 200 | u 5000 | weight 0.009 dropped: index 0, weight 0
        200, 0, 0, 0, 0, 0, 1, 0, 0x88, 0x13, 0, 0, 0xFF, 0x7F, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // y 300, z -50 | v 5000 | normal (1,0,0) -> FF7F7F | two influences of 127 in slots 1 and 2
        0, 0, 0x2C, 0x01, 0xCE, 0xFF, 1, 0, 0, 0, 0x88, 0x13, 0x7F, 0x7F, 0xFF, 0, 0, 0, 0, 0, 0,
        127, 127, 0};
    EXPECT_EQ(out, expected);
  }
}

TEST(SkinMeshFile, InfluenceSlots) {
  struct Case {
    std::uint8_t bones[4];
    float weights[4];
    std::uint32_t indices, packed;
  };
  // Influences 0, 1 and 2 go to bytes 1, 2 and 3, and influence 3 to byte 0. An index is three
  // times the bone number, one step for each row of a 3x4 matrix: bone 4 gives 12 = 0x0C. Weights
  // are scaled by 255 and cut, so 0.25 gives 63 = 0x3F. In the last case 0.009 x 255 would still
  // give 2, so its zero comes from a threshold and not from rounding.
  const Case cases[] = {
      {{1, 2, 3, 4},
       {0.25f, 0.25f, 0.25f, 0.25f},
       0x0906030Cu,
       0x3F3F3F3Fu},  // influence 3 in byte 0
      {{5, 0, 0, 7}, {0.5f, 0.0f, 0.0f, 0.5f}, 0x00000F15u, 0x00007F7Fu},
      {{9, 9, 9, 9},
       {0.009f, 0.0f, 0.0f, 1.0f},
       0x0000001Bu,
       0x000000FFu},  // the light one falls to 0
  };
  for (const Case& c : cases) {
    SkinFileVertex v;
    std::copy(std::begin(c.bones), std::end(c.bones), v.bones);
    std::copy(std::begin(c.weights), std::end(c.weights), v.weights);
    // Both start uninitialised, so PackSkinInfluences has to write every byte, including those of
    // slots that carry no weight.
    std::uint32_t indices, weights;
    PackSkinInfluences(v, indices, weights);
    EXPECT_EQ(indices, c.indices);
    EXPECT_EQ(weights, c.packed);
  }
}

TEST(SkinMeshFile, RefusedAndCutShortFiles) {
  // A null report marks a file that must load; otherwise the text is the expected part of the
  // message. Index 65538 has to be checked before it is narrowed: cut to 16 bits it would become
  // 2, a valid index in a mesh of three vertices.
  const std::pair<const char*, const char*> cases[] = {
      {"tri-1bone.skmsh", nullptr},
      {"tri-1bone-v1.skmsh", nullptr},
      {"skmsh-bad-magic.skmsh", "has bad header!"},
      {"skmsh-33-bones.skmsh", "has 33 bones (1 to 32 fit the palette)!"},
      {"skmsh-no-bones.skmsh", "has 0 bones"},
      {"skmsh-bone-byte-past-table.skmsh", "has bad bone bytes or weights at vertex 2!"},
      {"skmsh-weight-above-one.skmsh", "has bad bone bytes or weights at vertex 2!"},
      {"skmsh-parent-past-table.skmsh", "has a parent outside its bones!"},
      {"skmsh-index-past-vertices.skmsh", "has index 3 beyond its vertices!"},
      {"skmsh-position-past-16-bits.skmsh", "has vertex 2 beyond the packed range!"},
      {"skmsh-cut-in-vertices.skmsh", "is shorter than its counts!"},
      {"skmsh-cut-in-indices.skmsh", "is shorter than its counts!"},
      {"skmsh-huge-vertex-count.skmsh", "is shorter than its counts!"},
      {"tri-1bone-container.skmsh", nullptr},
      {"skmsh-container-wide-index.skmsh", "has index 65538 beyond its vertices!"},
      {"skmsh-container-no-bones.skmsh", "has 0 bones"},
  };
  for (const auto& [name, report] : cases)
    ExpectLoad(name, report, [](KOB::IReadStream& in, const char* n) {
      // A fresh structure for each load, so nothing read from one file can carry over to the next.
      SkinMeshFile mesh;
      return ReadSkinMeshFile(in, n, mesh);
    });
}

TEST(SkinAnimFile, RefusedAndCutShortFiles) {
  // A zero duration is accepted here, so the frame time code has to cope with it. A looping file
  // with one frame is refused just like one with none, and a mesh file fails on its header.
  const std::pair<const char*, const char*> cases[] = {
      {"two-frames.skanm", nullptr},
      {"loop-v1.skanm", nullptr},
      {"skanm-no-frames.skanm", "has no frames!"},
      {"skanm-zero-duration.skanm", nullptr},
      {"skanm-looping-one-frame.skanm", "has no frames!"},
      {"skanm-cut-in-frames.skanm", "is shorter than its counts!"},
      {"skanm-huge-frame-count.skanm", "more than a file holds!"},
      {"tri-1bone.skmsh", "has bad header!"},
  };
  for (const auto& [name, report] : cases)
    ExpectLoad(name, report, [](KOB::IReadStream& in, const char* n) {
      SkinAnimFile anim;
      return ReadSkinAnimFile(in, n, anim);
    });
}

TEST(SkinAnimFile, VersionThreeFixture) {
  SkinAnimFile anim;
  ASSERT_TRUE(ReadSkinAnimFile(*Stream(Fixture("two-frames.skanm")), "a", anim));
  EXPECT_EQ(anim.frameCount, 2u);
  EXPECT_EQ(anim.boneCount, 2u);
  EXPECT_EQ(anim.duration, 1000u);
  EXPECT_EQ(anim.sphere.radius, 2.0f);
  ASSERT_TRUE(anim.hasBoneTable);
  // Upper case survives reading, as it does for mesh bones.
  EXPECT_EQ(anim.bones[0].name, "ROOT_BONE");
  EXPECT_EQ(anim.bones[1].parent, 0);
  // The bone table holds 4x4 matrices with the translation in row 3, while the frames below are
  // already 3x4 with it in column 3.
  EXPECT_EQ(anim.bones[1].matrix.m[3][2], 1.0f);
  ASSERT_EQ(anim.frames.size(), 4u);
  // Frames are stored one after another with all their bones together, so frame f, bone b is at f
  // x boneCount + b, here 1 x 2 + 1 = 3.
  ExpectNear(anim.frames[3], Translation3x4(1, 0, 1));  // frame 1, bone 1
}

TEST(SkinAnimFile, NoDurationLoadsAndStaysOnTheFirstFrame) {
  SkinAnimFile anim;
  ASSERT_TRUE(ReadSkinAnimFile(*Stream(Fixture("skanm-zero-duration.skanm")), "a", anim));
  EXPECT_EQ(anim.duration, 0u);
  ASSERT_EQ(anim.frameCount, 2u);
  // Negative and very large times are included because no time may lead to a division by the zero
  // duration.
  for (std::int32_t ms : {0, 1, 500, -3, 0x7FFFFFFF}) {
    // Starting from -1 shows that both outputs are written even when there is nothing to play.
    int frame = -1;
    float fraction = -1;
    SkinFrameTime(ms, anim.frameCount, anim.duration, frame, fraction);
    EXPECT_EQ(frame, 0) << ms;
    EXPECT_EQ(fraction, 0.0f) << ms;
  }
}

TEST(SkinAnimFile, LoopingOldVersionRepeatsTheFirstFrame) {
  SkinAnimFile anim;
  ASSERT_TRUE(ReadSkinAnimFile(*Stream(Fixture("loop-v1.skanm")), "a", anim));
  // Without a bone table there are no names to match, so such an animation is mapped by index.
  EXPECT_FALSE(anim.hasBoneTable);
  ASSERT_EQ(anim.frames.size(), 3u);
  ExpectNear(anim.frames[1], Translation3x4(10, 0, 0));
  // The copy at the end lets the last step blend back into the start without a jump.
  ExpectNear(anim.frames[2], anim.frames[0]);
}

TEST(SkinBones, NamesAreLoweredAndCutAt63) {
  EXPECT_STREQ(SkinBoneName("Hand_R").GetText(), "hand_r");
  // Only the ASCII letters are lowered; the accented one is kept as it was.
  EXPECT_EQ(SkinBoneName("ÄBC"), KOB::Atom("Äbc"));
  EXPECT_EQ(std::string(SkinBoneName(std::string(70, 'A')).GetText()), std::string(63, 'a'));
  SkinFileBone file;
  file.matrix = MatrixTranslation(1, 2, 3);
  const SkinBone bone = MakeSkinBone(file);
  ExpectNear(bone.matrix, Translation3x4(1, 2, 3));
  ExpectNear(bone.inverse, Translation3x4(-1, -2, -3));
  // The identity is a defined fallback, so a matrix that cannot be inverted does not stop the bone
  // from being made.
  file.matrix = Matrix{};  // singular: the inverse stays identity
  ExpectNear(MakeSkinBone(file).inverse, Matrix3x4::Identity());
}

TEST(SkinBones, BoneMapByName) {
  // Names pass through SkinBoneName as they do for loaded bones, which is why Root and ROOT match
  // in the cases below.
  auto bones = [](std::initializer_list<const char*> names) {
    std::vector<SkinBone> out;
    for (const char* n : names) {
      SkinBone b;
      b.name = SkinBoneName(n);
      out.push_back(b);
    }
    return out;
  };
  struct Case {
    std::vector<SkinBone> mesh, anim;
    bool byIndex;
    bool ok;
    std::vector<int> animOf;  // the animation bone of each filled entry
  };
  // The map is filled in mesh bone order, and each entry holds the animation bone found for it. In
  // the first case Root is animation bone 1 and Arm is 0, hence {1, 0}. A missing bone leaves the
  // entries before it filled, while too few animation bones fail before any entry is written.
  const Case cases[] = {
      {bones({"Root", "Arm"}), bones({"arm", "ROOT", "leg"}), false, true, {1, 0}},
      {bones({"Root", "Arm"}),
       bones({"root", "root", "arm"}),
       false,
       true,
       {0, 2}},  // the first match
      {bones({"Root", "Arm"}),
       bones({"root", "leg", "x"}),
       false,
       false,
       {0}},                                                                 // stops at the miss
      {bones({"Root", "Arm"}), bones({"root"}), false, false, {}},           // too few bones
      {bones({"Root", "Arm"}), bones({"x", "y", "z"}), true, true, {0, 1}},  // no table: by index
      {bones({}), bones({}), false, true, {}},
  };
  for (const Case& c : cases) {
    BoneMapEntry map[kMaxSkinBones];
    int filled = -1;
    // A null animation table asks for mapping by index; the bone count is still passed, since it
    // has to cover the mesh.
    const bool ok =
        BuildBoneMap(c.mesh.data(), int(c.mesh.size()), c.byIndex ? nullptr : c.anim.data(),
                     int(c.anim.size()), map, filled);
    EXPECT_EQ(ok, c.ok);
    // This must stop the test on a mismatch, because the loop below reads as many expected values
    // as were filled.
    ASSERT_EQ(filled, int(c.animOf.size()));
    for (int i = 0; i < filled; ++i) {
      EXPECT_EQ(map[i].mesh, i);
      EXPECT_EQ(map[i].anim, c.animOf[i]);
    }
  }
}

TEST(SkinPose, FrameTimes) {
  struct Case {
    std::int32_t ms;
    std::uint32_t frames, duration;
    int frame;
    float fraction;
  };
  // The time is taken modulo the duration and multiplied by frames - 1: 250 x 10 / 1000 = 2.5 is
  // frame 2 and a half, and 2250 wraps to the same place. For 0x7FFFFFFF the remainder by 7 is 1,
  // and 1 x 999 / 7 = 142.714. Negative times give the start instead of wrapping backwards.
  const Case cases[] = {
      {0, 11, 1000, 0, 0.0f},
      {250, 11, 1000, 2, 0.5f},
      {1000, 11, 1000, 0, 0.0f},
      {-40, 11, 1000, 0, 0.0f},
      {2250, 11, 1000, 2, 0.5f},
      {999, 11, 1000, 9, 0.99f},
      {500, 1, 1000, 0, 0.0f},
      {500, 2, 0, 0, 0.0f},
      {0x7FFFFFFF, 1000, 7, 142, 0.7142857f},
      {99999999, 2, 100000000, 0, 1.0f},  // (D - 1) / D rounds to 1 in float
  };
  for (const Case& c : cases) {
    int frame = -1;
    float fraction = -1;
    SkinFrameTime(c.ms, c.frames, c.duration, frame, fraction);
    EXPECT_EQ(frame, c.frame) << c.ms;
    EXPECT_NEAR(fraction, c.fraction, 1e-3f) << c.ms;
    // The tolerance above would let exactly 1 pass, so this keeps the fraction strictly below it,
    // even where the float quotient rounds up.
    EXPECT_LT(fraction, 1.0f) << c.ms;
  }
}

TEST(SkinPose, ComposeAndLerp) {
  // Scale by 2 first, then move by (1, 2, 3): the point (1, 1, 1) lands on (3, 4, 5).
  Matrix3x4 scale = Matrix3x4::Identity();
  for (int i = 0; i < 3; ++i) scale.m[i][i] = 2;
  // The first argument is applied first. In the other order the point (1, 1, 1) would land on (4,
  // 6, 8).
  const Matrix3x4 both = MatrixCompose3x4(scale, Translation3x4(1, 2, 3));
  // The sum of row i is coordinate i of the transformed point (1, 1, 1), so the rows must give 3,
  // 4 and 5.
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(both.m[i][0] + both.m[i][1] + both.m[i][2] + both.m[i][3], 3.0f + i);
  // The same as the row-vector product: scale x translation.
  Matrix s = Matrix::Identity();
  s.m[0][0] = s.m[1][1] = s.m[2][2] = 2;
  ExpectNear(both, Matrix3x4::From4x4(s * MatrixTranslation(1, 2, 3)));
  // Translation first, then a quarter turn about z.
  ExpectNear(
      MatrixCompose3x4(Translation3x4(1, 0, 0), Matrix3x4::From4x4(MatrixRotationZ(1.5707963f))),
      Matrix3x4::From4x4(MatrixTranslation(1, 0, 0) * MatrixRotationZ(1.5707963f)));
  // A quarter of the way from zero to (4, -8, 2), element by element.
  ExpectNear(MatrixLerp3x4(Translation3x4(0, 0, 0), Translation3x4(4, -8, 2), 0.25f),
             Translation3x4(1, -2, 0.5f));
}

TEST(SkinPose, PaletteFromMappedBones) {
  // Mesh bone 0 binds at the origin, mesh bone 1 at x = 1 (its matrix moves x = 1 to 0).
  SkinBone meshBones[2];
  meshBones[1].matrix = Translation3x4(-1, 0, 0);
  // Animation bones in the other order; three frames: each moves up by the frame number.
  const std::uint32_t B = 2, F = 3;
  std::vector<Matrix3x4> frames;
  for (std::uint32_t f = 0; f < F; ++f) {
    frames.push_back(Translation3x4(1, 0, float(f)));  // animation bone 0 = mesh bone 1
    frames.push_back(Translation3x4(0, 0, float(f)));  // animation bone 1 = mesh bone 0
  }
  // Each pair is the animation bone, then the mesh bone. The last check relies on this: with one
  // entry in use, only palette[0] is written.
  const BoneMapEntry map[2] = {{1, 0}, {0, 1}};
  struct Case {
    int frame;
    float fraction;
    float z;
  };
  // Frame 1 with fraction 0.25 blends heights 1 and 2 to 1.25. Frame 2 is the last, so there is no
  // next frame to blend with and the height stays at 2 whatever the fraction.
  for (const Case& c :
       {Case{0, 0.0f, 0.0f}, Case{0, 0.5f, 0.5f}, Case{1, 0.25f, 1.25f}, Case{2, 0.5f, 2.0f}}) {
    Matrix3x4 palette[2] = {Matrix3x4::Identity(), Matrix3x4::Identity()};
    PoseSkinPalette(meshBones, frames.data(), F, B, c.frame, c.fraction, map, 2, palette);
    ExpectNear(palette[0], Translation3x4(0, 0, c.z));
    ExpectNear(palette[1], Translation3x4(0, 0, c.z));  // -1 then +1 along x cancel
  }
  // A one-frame animation poses with that frame.
  Matrix3x4 palette[2] = {Matrix3x4::Identity(), Matrix3x4::Identity()};
  // The fraction of 0.7 must be ignored, since blending would read past the single frame.
  PoseSkinPalette(meshBones, frames.data(), 1, B, 0, 0.7f, map, 2, palette);
  ExpectNear(palette[0], Matrix3x4::Identity());
  // Entries never mapped keep what they held.
  palette[1] = Translation3x4(9, 9, 9);
  // Mesh bone 1 is left out by passing a count of one, so its old palette entry has to survive.
  PoseSkinPalette(meshBones, frames.data(), F, B, 1, 0, map, 1, palette);
  ExpectNear(palette[1], Translation3x4(9, 9, 9));
}

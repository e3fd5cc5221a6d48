// The mesh tool's animated formats: the hand-made fixtures written back byte for byte, the
// writers' refusals, the walker's skeleton and cycles, the flag, and description errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AnimMeshFixtures.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "XJ/reSkinMesh.h"
#include "XJ/xjBuffers.h"
#include "animDesc.h"
#include "animWriters.h"

using namespace XJ;
using namespace AnimMeshFixtures;

// Drives the mesh tool's writers and description parser and checks their results with the engine's
// own readers. Fixtures are read, written again and compared as bytes; good data is then spoiled
// in one place at a time and must be refused with a message that names the fault. Descriptions of
// a walker and a flag are parsed into meshes and cycles, which are posed with the engine's palette
// code or sent through writer and reader. The last test loads a sample unit through the mesh
// factory, which needs the device, the buffer pools and the file system root set beforehand; these
// are cleared again before the test ends.
TEST(MeshToolAnimated, FixturesWriteBackByteForByte) {
  for (const char* name : {"tri-1bone.skmsh", "tri-1bone-v1.skmsh"}) {
    SCOPED_TRACE(name);
    const auto bytes = Fixture(name);
    SkinMeshFile mesh;
    ASSERT_TRUE(ReadSkinMeshFile(*Stream(bytes), name, mesh));
    std::vector<std::uint8_t> out;
    MeshTool::Error error;
    ASSERT_TRUE(MeshTool::WriteSkinMesh(mesh, out, error)) << error.message;
    // Whole vectors are compared, so a wrong length fails as well as a wrong byte. The struct is
    // all the writer gets, so whatever the fixture's bytes depend on must survive the reader.
    EXPECT_EQ(out, bytes);
  }
  for (const char* name : {"two-frames.skanm", "loop-v1.skanm"}) {
    SCOPED_TRACE(name);
    const auto bytes = Fixture(name);
    SkinAnimFile anim;
    ASSERT_TRUE(ReadSkinAnimFile(*Stream(bytes), name, anim));
    std::vector<std::uint8_t> out;
    MeshTool::Error error;
    ASSERT_TRUE(MeshTool::WriteSkinAnim(anim, out, error)) << error.message;
    EXPECT_EQ(out, bytes);
  }
  {
    const auto bytes = Fixture("tri.vmsh");
    VertexMeshFile mesh;
    ASSERT_TRUE(ReadVertexMeshFile(*Stream(bytes), "tri.vmsh", mesh));
    std::vector<std::uint8_t> out;
    MeshTool::Error error;
    ASSERT_TRUE(MeshTool::WriteVertexMesh(mesh, out, error)) << error.message;
    EXPECT_EQ(out, bytes);
  }
  for (const char* name : {"tri-loop.vanm", "tri-once.vanm"}) {
    SCOPED_TRACE(name);
    const auto bytes = Fixture(name);
    VertexAnimFile anim;
    // The caller supplies the vertex count, here the 3 of the triangle; the flag test below takes
    // it from the mesh it has just read.
    ASSERT_TRUE(ReadVertexAnimFile(*Stream(bytes), name, 3, anim));
    std::vector<std::uint8_t> out;
    MeshTool::Error error;
    ASSERT_TRUE(MeshTool::WriteVertexAnim(anim, out, error)) << error.message;
    EXPECT_EQ(out, bytes);
  }
}

TEST(MeshToolAnimated, WritersRefuseWhatTheLoaderRefuses) {
  SkinMeshFile good;
  ASSERT_TRUE(ReadSkinMeshFile(*Stream(Fixture("tri-1bone.skmsh")), "t", good));
  struct Case {
    const char* message;
    // Lambdas without captures convert to this plain function pointer, so a case can change the
    // mesh it is given but carries no state of its own.
    void (*spoil)(SkinMeshFile&);
  };
  // The fixture has three vertices and one bone, so index 3 and bone 1 are each the first value
  // out of range. Likewise 64 characters is one more than the 63 that a bone name may have.
  const Case cases[] = {
      {"does not fit 16 bits", [](SkinMeshFile& m) { m.vertices[2].position[1] = 170; }},
      {"texture coordinate 7.000000 does not fit",
       [](SkinMeshFile& m) { m.vertices[0].uv[0] = 7; }},
      {"vertex 1: weight 1.500000 lies outside 0 to 1",
       [](SkinMeshFile& m) { m.vertices[1].weights[0] = 1.5f; }},
      {"vertex 0: bone 1 is not a bone", [](SkinMeshFile& m) { m.vertices[0].bones[0] = 1; }},
      {"index 2: 3 is beyond the vertices", [](SkinMeshFile& m) { m.indices[2] = 3; }},
      {"has 33 bones", [](SkinMeshFile& m) { m.bones.resize(33); }},
      {"has 0 bones", [](SkinMeshFile& m) { m.bones.clear(); }},
      {"parent 4 is not a bone", [](SkinMeshFile& m) { m.bones[0].parent = 4; }},
      {"longer than 63 characters",
       [](SkinMeshFile& m) { m.bones[0].name = std::string(64, 'b'); }},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh copy. Faults would otherwise add up, and the message could belong
    // to an earlier case.
    SkinMeshFile mesh = good;
    c.spoil(mesh);
    std::vector<std::uint8_t> out;
    MeshTool::Error error;
    EXPECT_FALSE(MeshTool::WriteSkinMesh(mesh, out, error)) << c.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
  // A light influence may name any bone: the loader drops it.
  SkinMeshFile light = good;
  // The mesh has a single bone, so 9 names none. Above, bone 1 on vertex 0 is refused for the same
  // reason; the difference lies in the weight that the fixture gives the influence, which this
  // line leaves alone.
  light.vertices[1].bones[0] = 9;
  std::vector<std::uint8_t> out;
  MeshTool::Error error;
  EXPECT_TRUE(MeshTool::WriteSkinMesh(light, out, error)) << error.message;

  SkinAnimFile anim;
  ASSERT_TRUE(ReadSkinAnimFile(*Stream(Fixture("two-frames.skanm")), "a", anim));
  anim.duration = 0;
  EXPECT_FALSE(MeshTool::WriteSkinAnim(anim, out, error));
  EXPECT_EQ(error.message, "the animation has no duration");
  // A duration above 0 again, so that the next refusal can come from the matrices and not from the
  // check above.
  anim.duration = 5;
  // Two frames of two bones need 2 * 2 = 4 matrices; dropping one leaves the 3 that the message
  // reports.
  anim.frames.pop_back();
  EXPECT_FALSE(MeshTool::WriteSkinAnim(anim, out, error));
  EXPECT_NE(error.message.find("holds 3 matrices, not 2 frames of 2 bones"), std::string::npos)
      << error.message;

  VertexAnimFile va;
  ASSERT_TRUE(ReadVertexAnimFile(*Stream(Fixture("tri-loop.vanm")), "a", 3, va));
  // A vertex takes 6 floats and a frame 3 vertices, so frame 1, vertex 1 starts at (1 * 3 + 1) * 6
  // = 24, which is 6 * 4.
  va.frames[6 * 4] = 200;  // frame 1, vertex 1, x
  EXPECT_FALSE(MeshTool::WriteVertexAnim(va, out, error));
  EXPECT_NE(error.message.find("frame 1, vertex 1: position 200.000000 does not fit"),
            std::string::npos)
      << error.message;
}

namespace {

// Returns a value, so the check inside has to be an EXPECT: ASSERT works only in functions
// returning void. After a failed parse the caller still gets the model and must test hasWalker
// itself.
MeshTool::AnimatedModel Walker() {
  MeshTool::AnimatedModel model;
  MeshTool::Error error;
  EXPECT_TRUE(MeshTool::ParseAnimatedDescription(
      "material m 0 0 0.5 0.5\nwalker m height=1.8 idle=2000 walk=1000\n", "w.animshapes", model,
      error))
      << error.message;
  return model;
}

// Vertex i of the walker posed by frame f of the cycle.
Vec3 Posed(const MeshTool::AnimatedModel& m, const SkinAnimFile& anim, std::uint32_t frame,
           std::size_t i) {
  // Mesh and cycle each bring their own bone list. Both are turned from the file form into the
  // run-time form here, on every call, and the map below links the two.
  std::vector<SkinBone> bones;
  for (const SkinFileBone& b : m.walker.bones) bones.push_back(MakeSkinBone(b));
  std::vector<SkinBone> animBones;
  for (const SkinFileBone& b : anim.bones) animBones.push_back(MakeSkinBone(b));
  BoneMapEntry map[kMaxSkinBones];
  int filled = 0;
  // The map and its count must be filled before the palette is posed, as PoseSkinPalette reads
  // both.
  EXPECT_TRUE(BuildBoneMap(bones.data(), int(bones.size()), animBones.data(), int(animBones.size()),
                           map, filled));
  Matrix3x4 palette[kMaxSkinBones];
  PoseSkinPalette(bones.data(), anim.frames.data(), anim.frameCount, anim.boneCount, int(frame), 0,
                  map, filled, palette);
  const SkinFileVertex& v = m.walker.vertices[i];
  // Takes the first influence and ignores the weights, so the result is the true pose only for a
  // vertex that follows one bone entirely.
  const Matrix3x4& p = palette[v.bones[0]];
  float out[3];
  // Row r of the 3 x 4 matrix holds the turn in columns 0 to 2 and the shift in column 3, which is
  // added unscaled because a position counts as having w = 1.
  for (int r = 0; r < 3; ++r)
    out[r] = p.m[r][0] * v.position[0] + p.m[r][1] * v.position[1] + p.m[r][2] * v.position[2] +
             p.m[r][3];
  return {out[0], out[1], out[2]};
}

}  // namespace

TEST(MeshToolAnimated, WalkerStandsInItsBindPoseAndSwingsItsLegs) {
  const MeshTool::AnimatedModel m = Walker();
  ASSERT_TRUE(m.hasWalker);
  ASSERT_EQ(m.walker.bones.size(), 8u);
  EXPECT_EQ(m.walker.bones[7].name, "Hand_R");
  EXPECT_EQ(m.walker.bones[7].parent, 6);
  // Eight boxes: 24 vertices are four for each of six faces, 36 indices are two triangles for each
  // face.
  EXPECT_EQ(m.walker.vertices.size(), 8u * 24);
  EXPECT_EQ(m.walker.indices.size(), 8u * 36);
  ASSERT_EQ(m.cycles.size(), 2u);
  const SkinAnimFile& idle = m.cycles.at("idle");
  const SkinAnimFile& walk = m.cycles.at("walk");
  EXPECT_EQ(idle.duration, 2000u);
  EXPECT_EQ(walk.duration, 1000u);
  // 17 frames make 16 steps, since the last frame repeats the first. A quarter of the cycle is
  // therefore frame 4, used below.
  EXPECT_EQ(walk.frameCount, 17u);
  // Written and read back, the files load.
  std::vector<std::uint8_t> bytes;
  MeshTool::Error error;
  ASSERT_TRUE(MeshTool::WriteSkinMesh(m.walker, bytes, error)) << error.message;
  SkinMeshFile back;
  ASSERT_TRUE(ReadSkinMeshFile(*Stream(bytes), "w.skmsh", back));
  // The vector still holds the mesh file. The read below succeeds only if the writer replaces what
  // it finds there instead of adding to it.
  ASSERT_TRUE(MeshTool::WriteSkinAnim(walk, bytes, error)) << error.message;
  SkinAnimFile walkBack;
  ASSERT_TRUE(ReadSkinAnimFile(*Stream(bytes), "w.skanm", walkBack));
  // Frame 0 of each cycle is the bind pose; the last frame repeats the first.
  for (const SkinAnimFile* anim : {&idle, &walk})
    for (std::size_t i = 0; i < back.vertices.size(); i += 7) {
      // The step of 7 is smaller than the 24 vertices of a box, so every box is sampled at three
      // places or more.
      const Vec3 a = Posed(m, *anim, 0, i), b = Posed(m, *anim, anim->frameCount - 1, i);
      EXPECT_NEAR(a.x, back.vertices[i].position[0], 1e-5f);
      EXPECT_NEAR(a.z, back.vertices[i].position[2], 1e-5f);
      EXPECT_NEAR(a.y, b.y, 1e-4f);
    }
  // A quarter into the walk the legs (0.92 from hip joint to foot) have swung by 30 degrees either
  // way: the front corner of a foot (0.07 ahead of the joint) moves by 0.46 -+ 0.07 (1 - cos 30).
  const std::size_t leftFoot = 3 * 24,
                    rightFoot = 4 * 24;  // first corner of each leg box: its front bottom
  const float dl = Posed(m, walk, 4, leftFoot).y - back.vertices[leftFoot].position[1];
  const float dr = Posed(m, walk, 4, rightFoot).y - back.vertices[rightFoot].position[1];
  // The corner starts at y = -0.07 from the joint and ends at -0.07 cos 30 +- 0.92 sin 30. The
  // difference is +-0.46 + 0.07 * 0.134, about 0.469 for the left and -0.451 for the right. The
  // tolerance of 0.002 is below the 0.009 of the small term, so that term is tested too.
  EXPECT_NEAR(dl, 0.46f + 0.07f * (1 - std::cos(0.5236f)), 2e-3f);
  EXPECT_NEAR(dr, -0.46f + 0.07f * (1 - std::cos(0.5236f)), 2e-3f);
  // The sphere holds every posed vertex.
  for (std::uint32_t f = 0; f < walk.frameCount; ++f)
    for (std::size_t i = 0; i < back.vertices.size(); ++i) {
      const Vec3 p = Posed(m, walk, f, i);
      // One sphere serves the whole cycle. There is no tolerance here, so its radius has to cover
      // rounding as well.
      EXPECT_LE(Length(p - Vec3{walk.sphere.x, walk.sphere.y, walk.sphere.z}), walk.sphere.radius);
    }
}

TEST(MeshToolAnimated, FlagLoopsAndLoads) {
  MeshTool::AnimatedModel m;
  MeshTool::Error error;
  ASSERT_TRUE(
      MeshTool::ParseAnimatedDescription("material m 0 0 1 1\nflag m base=0,0,1 size=1.5,1 "
                                         "cells=6,4 frames=9 duration=800 amplitude=0.2\n",
                                         "f", m, error))
      << error.message;
  ASSERT_TRUE(m.hasFlag);
  // 6 x 4 cells have 7 x 5 = 35 corners. Twelve indices a cell are four triangles, twice what
  // covering it once would take.
  EXPECT_EQ(m.flag.VertexCount(), 35u);
  EXPECT_EQ(m.flag.indices.size(), 6u * 4 * 12);
  EXPECT_TRUE(m.flagAnim.Loops());
  // A looping animation stores one frame fewer than the description asks for: 8 of 9.
  EXPECT_EQ(m.flagAnim.StoredFrames(), 8u);
  std::vector<std::uint8_t> meshBytes, animBytes;
  ASSERT_TRUE(MeshTool::WriteVertexMesh(m.flag, meshBytes, error)) << error.message;
  ASSERT_TRUE(MeshTool::WriteVertexAnim(m.flagAnim, animBytes, error)) << error.message;
  VertexMeshFile mesh;
  VertexAnimFile anim;
  ASSERT_TRUE(ReadVertexMeshFile(*Stream(meshBytes), "f.vmsh", mesh));
  // The mesh has to be read first, because its vertex count is what the animation is read with.
  ASSERT_TRUE(ReadVertexAnimFile(*Stream(animBytes), "f.vanm", mesh.VertexCount(), anim));
  // Floats are compared exactly, so the parser must already produce values that go through the
  // file without losing a bit.
  EXPECT_EQ(anim.frames, m.flagAnim.frames);
  // The fixed edge stays put; the free edge moves.
  EXPECT_EQ(anim.frames[1], 0.0f);
  // Vertex 6 ends the first row of seven. The two indices are its y in frame 0 and, 35 vertices
  // later, in frame 1.
  EXPECT_NE(anim.frames[6 * 6 + 1], anim.frames[(35 + 6) * 6 + 1]);
}

TEST(MeshToolAnimated, DescriptionErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"material m 0 0 1 1\nbox m min=0,0,0 max=1,1,1\n", "d(2): 'box' is not an animated shape"},
      {"walker m height=1\n", "d(1): unknown material 'm'"},
      {"material m 0 0 1 1\nwalker m\n", "d(2): walker needs height=H"},
      {"material m 0 0 1 1\nwalker m height=-1\n", "d(2): height must lie above 0"},
      {"material m 0 0 1 1\nwalker m height=1 walk=0\n",
       "d(2): walk must be a whole number from 1 to 600000"},
      {"material m 0 0 1 1\nwalker m height=1\nwalker m height=2\n",
       "d(3): a description holds one walker"},
      {"material m 0 0 1 1\nflag m base=0,0,0 size=1,1 cells=0,2\n",
       "d(2): cells must be a whole number"},
      {"material m 0 0 1 1\nflag m base=0,0,0 size=1,1 cells=2,2 frames=1\n",
       "d(2): frames must be a whole number"},
      {"material m 0 0 1 1\nflag m size=1,1\n",
       "d(2): flag needs base=X,Y,Z, size=W,H and cells=C,R"},
      {"material m 0 0 1 1\n", "d(0): no walker or flag"},
  };
  for (const auto& [text, message] : cases) {
    MeshTool::AnimatedModel m;
    MeshTool::Error error;
    EXPECT_FALSE(MeshTool::ParseAnimatedDescription(text, "d", m, error)) << text;
    EXPECT_NE(error.message.find(message), std::string::npos) << error.message;
  }
}

// The sample unit, as its entity file names it, loads and its cycles fit its skeleton.
TEST(SampleAnimatedMeshes, UnitLoadsWithItsCycles) {
  Platform::Gfx::NullDevice device(4, 4);
  // The buffers reach the device through this static pointer, so it has to be set before the first
  // one is created.
  VertexBuffer::SetDevice(&device);
  {
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 20, 1, BUF_STATIC);
    VertexBufferList vertexPool(vb);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 16, BUF_STATIC);
    IndexBufferList indexPool(ib);
    // The factory is given the addresses of local pools, so it must be shut down before this block
    // ends.
    SkinMeshFactory::Init(&device, &vertexPool, &indexPool);
    const std::filesystem::path data = std::filesystem::path(ZUN_TEST_DATA) / ".." / ".." / "data";
    std::ifstream entity(data / "Data/Entities/units/Unit.ent.xml");
    // If the entity file can't be opened the text is merely empty, and the searches for the mesh
    // and cycle names fail.
    const std::string text((std::istreambuf_iterator<char>(entity)),
                           std::istreambuf_iterator<char>());
    KOB::RCPtr<KOB::IFileSystem> root;
    KOB::CreateNativeFS(root, data.c_str());
    KOB::FS::SetRoot(root);
    const std::string folder = "Data/Entities/units/unit/";
    EXPECT_NE(text.find("\"unit.skmsh\""), std::string::npos);
    KOB::RCPtr<IMesh> mesh = GetSkinMesh((folder + "unit.skmsh").c_str());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetTriangleCount(), 8 * 12);
    std::unique_ptr<IRenderObj> obj(mesh->CreateRenderObj());
    obj->SetMesh(mesh.Get());
    EXPECT_EQ(obj->FindBone("hand_r"), 7);  // the entity's attach bone, interned in lower case
    for (const char* cycle : {"unit_idle.skanm", "unit_walk.skanm"}) {
      EXPECT_NE(text.find(std::string("\"") + cycle + "\""), std::string::npos) << cycle;
      KOB::RCPtr<IRenderAnim> anim = GetSkinAnim((folder + cycle).c_str());
      ASSERT_TRUE(anim) << cycle;
      EXPECT_TRUE(anim->IsCompatible(mesh.Get())) << cycle;
      obj->SetAnimation(anim.Get());
      // The cast is needed because the count is asked of the concrete class. Eight means that
      // every bone of the mesh has found its partner in the cycle.
      EXPECT_EQ(static_cast<SkinMeshRenderObj*>(obj.get())->GetBoneMapCount(), 8);
    }
    // The render object uses the mesh and the last cycle, so it goes before the factory that
    // supplied them.
    obj.reset();
    SkinMeshFactory::Shutdown();
    KOB::FS::ClearRoot();
  }
  // The device is a local of this test; the static pointer would otherwise dangle once it returns.
  VertexBuffer::SetDevice(nullptr);
}

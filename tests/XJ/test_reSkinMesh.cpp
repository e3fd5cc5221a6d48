// Skinned and vertex-animated meshes on the null device: caches, buffers, render objects, bone
// maps, poses, frame choice and what reaches the queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AnimMeshFixtures.h"
#include "KOB/fs.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reVertexMesh.h"
#include "XJ/xjBuffers.h"
#include "support/MemFS.h"

using namespace XJ;
using namespace AnimMeshFixtures;

namespace {

// These tests load small mesh and animation files from an in-memory file system onto a null
// device, so the packed bytes can be read back without drawing. Each test follows the same path: a
// loader fetches a cached mesh, the mesh creates its render object, and that object takes a mesh,
// an animation and a time. Skinned objects then need UpdateSkeleton to turn the time into a
// palette, while vertex-animated ones pick a block of vertices and a tween directly. This queue
// stores the raw pointers it is given and draws nothing, so a test can count what was queued.
struct CountingQueue : IRenderQueue {
  void Clear() override { ops.clear(); }
  void Add(IRenderOp* op) override { ops.push_back(op); }
  void RenderOpaque(bool) override {}
  void RenderTransparent() override {}
  int GetCount() const override { return int(ops.size()); }
  void SetStateManager(void*) override {}
  std::vector<IRenderOp*> ops;
};

class AnimMeshTest : public ::testing::Test {
 protected:
  // The device, files and root are in place before either factory is initialised, because every
  // loader call in the tests goes through all of them.
  void SetUp() override {
    VertexBuffer::SetDevice(&device);
    for (const char* name :
         {"tri-1bone.skmsh", "two-frames.skanm", "loop-v1.skanm", "skmsh-33-bones.skmsh",
          "tri.vmsh", "tri-loop.vanm", "tri-once.vanm", "vanm-vertex-count-not-mesh.vanm"}) {
      const auto bytes = Fixture(name);
      fs->Put(std::string("m/") + name, std::string(bytes.begin(), bytes.end()));
    }
    // The two-frame animation with its first bone renamed: the mesh's bone is not in it.
    auto other = Fixture("two-frames.skanm");
    // Five characters replace five, so ROOT_BONE becomes OTHERBONE and nothing after the name
    // moves in the file.
    std::memcpy(other.data() + 40, "OTHER", 5);
    fs->Put("m/other.skanm", std::string(other.begin(), other.end()));
    KOB::FS::SetRoot(fs);
    SkinMeshFactory::Init(&device, &StdVertexBufferServer::Instance(),
                          &StdIndexBufferServer::Instance());
    VertexMeshFactory::Init(&device, &StdVertexBufferServer::Instance(),
                            &StdIndexBufferServer::Instance());
  }
  // Undoes SetUp, with both factories shut down while the root and the device are still set.
  void TearDown() override {
    SkinMeshFactory::Shutdown();
    VertexMeshFactory::Shutdown();
    KOB::FS::ClearRoot();
    VertexBuffer::SetDevice(nullptr);
  }

  // Looks up the null device's copy of the whole buffer by its id. The result is dereferenced
  // unchecked, so the buffer must exist on this fixture's device.
  const std::vector<std::uint8_t>& Bytes(const VertexBuffer* vb) {
    return *device.BufferBytes(vb->d3dBuffer->id);
  }
  const std::vector<std::uint8_t>& Bytes(const IndexBuffer* ib) {
    return *device.BufferBytes(ib->d3dBuffer->id);
  }

  Platform::Gfx::NullDevice device{8, 8};
  KOB::RCPtr<KOBTest::MemFS> fs{new KOBTest::MemFS};
};

// Matrix3x4 keeps the translation in its last column, whereas the 4x4 Matrix keeps it in its last
// row, as the check of posed.m[3][0] shows.
Matrix3x4 Translation3x4(float x, float y, float z) {
  Matrix3x4 m = Matrix3x4::Identity();
  m.m[0][3] = x, m.m[1][3] = y, m.m[2][3] = z;
  return m;
}

void ExpectNear(const Matrix3x4& a, const Matrix3x4& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << i << "," << j;
}

}  // namespace

TEST_F(AnimMeshTest, SkinMeshLoadsOnceIntoPackedBuffers) {
  KOB::RCPtr<IMesh> mesh = GetSkinMesh("m/tri-1bone.skmsh");
  ASSERT_TRUE(mesh);
  // The same pointer must come back, which proves that the second request was served from the
  // cache.
  EXPECT_EQ(GetSkinMesh("m/tri-1bone.skmsh").Get(), mesh.Get());
  EXPECT_EQ(mesh->GetType(), kMeshSkin);
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  EXPECT_EQ(mesh->GetTriangleCount(), 1);
  auto* skin = static_cast<SkinMesh*>(mesh.Get());
  EXPECT_EQ(skin->boneCount, 1);
  EXPECT_EQ(skin->skinParam, 7u);
  EXPECT_STREQ(skin->bones[0].name.GetText(), "root_bone");
  EXPECT_EQ(skin->bones[0].value, 0.5f);
  // Three vertices of 24 bytes each, so byte 24 is the first byte of vertex 1.
  ASSERT_EQ(Bytes(skin->vertexBuffer.Get()).size(), 3u * 24);
  EXPECT_EQ(Bytes(skin->vertexBuffer.Get())[24], 200);  // vertex 1: x = 1 x 200
  // Indices 0, 1 and 2 as 16-bit values, low byte first.
  EXPECT_EQ(Bytes(skin->indexBuffer.Get()), (std::vector<std::uint8_t>{0, 0, 1, 0, 2, 0}));
  // Refused files give null and are not cached.
  EXPECT_FALSE(GetSkinMesh("m/skmsh-33-bones.skmsh"));
  EXPECT_FALSE(GetSkinMesh("m/missing.skmsh"));
  // Only the one good mesh is counted, so neither the refused file nor the missing one left an
  // entry.
  EXPECT_EQ(GetSkinMeshCache()->GetCount(), 1u);
}

TEST_F(AnimMeshTest, SkinRenderObjectPosesByName) {
  KOB::RCPtr<IMesh> mesh = GetSkinMesh("m/tri-1bone.skmsh");
  KOB::RCPtr<IRenderAnim> anim = GetSkinAnim("m/two-frames.skanm");
  ASSERT_TRUE(mesh && anim);
  EXPECT_TRUE(anim->IsCompatible(mesh.Get()));
  std::unique_ptr<IRenderObj> obj(mesh->CreateRenderObj());
  auto* skin = static_cast<SkinMeshRenderObj*>(obj.get());
  EXPECT_EQ(obj->GetClassId(), kClassSkinMeshRenderObj);
  obj->SetMesh(mesh.Get());
  obj->SetAnimation(anim.Get());
  ASSERT_EQ(skin->GetBoneMapCount(), 1);
  // The mesh says Root_Bone and the animation ROOT_BONE; they meet because both names are lowered
  // before they are compared.
  EXPECT_EQ(skin->GetBoneMap()[0].anim, 0);
  // Frame 0 puts the root at the origin, frame 1 at x = 1: half way at 500 ms.
  obj->SetTime(500);
  // Two frames span one step, so 500 x 1 / 1000 = 0.5, which is frame 0 with a fraction of 0.5.
  EXPECT_EQ(skin->GetFrameIndex(), 0);
  EXPECT_FLOAT_EQ(skin->GetFraction(), 0.5f);
  // SetTime picks the frame and fraction; the palette is read only after this call has built it.
  obj->UpdateSkeleton();
  ExpectNear(skin->GetPalette()[0], Translation3x4(0.5f, 0, 0));
  Matrix posed;
  obj->GetBoneMatrix(0, posed);
  EXPECT_FLOAT_EQ(posed.m[3][0], 0.5f);
  EXPECT_EQ(obj->FindBone("root_bone"), 0);
  EXPECT_EQ(obj->FindBone("Root_Bone"), -1);  // only the interned lower-case name
  EXPECT_EQ(obj->FindBone("arm"), -1);        // an animation bone, not the mesh's
  // Bounds follow the animation.
  const Box a = obj->GetBoundingBox();
  EXPECT_FLOAT_EQ(a.min.x, -1.5f);
  EXPECT_FLOAT_EQ(a.max.z, 3.0f);
  KOB::RCPtr<IRenderAnim> loop = GetSkinAnim("m/loop-v1.skanm");
  ASSERT_TRUE(loop);
  obj->SetAnimation(loop.Get());
  EXPECT_EQ(skin->GetBoneMapCount(), 1);  // no bone table: by index
  EXPECT_FLOAT_EQ(obj->GetBoundingBox().max.x, 1.0f);
  // A time equal to the duration wraps to frame 0.
  obj->SetTime(600);
  EXPECT_EQ(skin->GetFrameIndex(), 0);
  EXPECT_EQ(skin->GetFraction(), 0.0f);
  CountingQueue queue;
  obj->AddToQueue(queue);
  EXPECT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(skin->GetVertexDeclaration(), SkinMeshFactory::GetDeclaration(1));
  EXPECT_NE(SkinMeshFactory::GetDeclaration(1), SkinMeshFactory::GetDeclaration(2));
}

TEST_F(AnimMeshTest, MismatchedAnimationIsReportedAndNeverPosesUnmappedBones) {
  KOB::RCPtr<IMesh> mesh = GetSkinMesh("m/tri-1bone.skmsh");
  KOB::RCPtr<IRenderAnim> other = GetSkinAnim("m/other.skanm");
  ASSERT_TRUE(mesh && other);
  EXPECT_FALSE(other->IsCompatible(mesh.Get()));
  std::unique_ptr<IRenderObj> obj(mesh->CreateRenderObj());
  auto* skin = static_cast<SkinMeshRenderObj*>(obj.get());
  obj->SetMesh(mesh.Get());
  {
    // The capture lives in its own block so that it covers SetAnimation and little else.
    LogCapture log;
    obj->SetAnimation(other.Get());
    // The asterisk is matched literally, not as a wildcard.
    EXPECT_NE(log.All().find("Mesh '*' can not use 'm/other.skanm' animation!"), std::string::npos)
        << log.All();
  }
  EXPECT_EQ(skin->GetBoneMapCount(), 0);
  obj->SetTime(500);
  obj->UpdateSkeleton();
  // With no mapped bones the update has nothing to write, so even at 500 ms the entry is still the
  // identity.
  ExpectNear(skin->GetPalette()[0], Matrix3x4::Identity());
  // Another kind of mesh is ignored; null clears.
  KOB::RCPtr<IMesh> vertexMesh = GetVertexMesh("m/tri.vmsh");
  ASSERT_TRUE(vertexMesh);
  obj->SetMesh(vertexMesh.Get());
  EXPECT_EQ(skin->GetSkinMesh(), mesh.Get());
  obj->SetMesh(nullptr);
  EXPECT_EQ(skin->GetSkinMesh(), nullptr);
  CountingQueue queue;
  // The animation was never cleared, but without a mesh there is nothing to draw and nothing may
  // be queued.
  obj->AddToQueue(queue);
  EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(AnimMeshTest, VertexAnimationPacksFramePairsForItsMesh) {
  KOB::RCPtr<IMesh> skin = GetSkinMesh("m/tri-1bone.skmsh");
  EXPECT_FALSE(GetVertexAnim("m/tri-loop.vanm", skin.Get()));  // not a vertex-animated mesh
  // A refusal must leave the cache empty, or the later request with the right mesh would not start
  // afresh.
  EXPECT_EQ(GetVertexAnimCache()->GetCount(), 0u);
  KOB::RCPtr<IMesh> mesh = GetVertexMesh("m/tri.vmsh");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetType(), kMeshVertexAnim);
  EXPECT_FALSE(GetVertexAnim("m/vanm-vertex-count-not-mesh.vanm", mesh.Get()));
  KOB::RCPtr<IRenderAnim> anim = GetVertexAnim("m/tri-loop.vanm", mesh.Get());
  ASSERT_TRUE(anim);
  auto* va = static_cast<VertexMeshAnim*>(anim.Get());
  EXPECT_EQ(va->blockCount, 2u);
  const auto& bytes = Bytes(va->vertexBuffer.Get());
  // Two blocks of three vertices at 32 bytes. Each vertex carries the positions of two successive
  // frames, so one block is enough to blend between them.
  ASSERT_EQ(bytes.size(), 2u * 3 * 32);
  // Block 1 starts at vertex 3, and + 2 selects its last vertex. Byte 2 is the low byte of y,
  // packed as 0.25 x 200 = 50; byte 10 is the same for the second position.
  EXPECT_EQ(bytes[(3 + 2) * 32 + 2], 50);  // block 1 starts from stored frame 1 (y = 0.25)
  EXPECT_EQ(bytes[(3 + 2) * 32 + 10], 0);  // and blends into frame 0

  std::unique_ptr<IRenderObj> obj(mesh->CreateRenderObj());
  auto* v = static_cast<VertexMeshRenderObj*>(obj.get());
  EXPECT_EQ(obj->GetClassId(), kClassVertexMeshRenderObj);
  obj->SetMesh(mesh.Get());
  obj->SetAnimation(anim.Get());
  obj->SetTime(675);  // 675 x 2 / 900 = 1.5
  // Position 1.5 means block 1 with a tween of 0.5, and a block has three vertices, so drawing
  // starts at vertex 1 x 3 = 3.
  EXPECT_EQ(v->GetFirstVertex(), 3);
  EXPECT_FLOAT_EQ(v->GetTween(), 0.5f);
  // A time equal to the duration wraps to the start instead of reaching a block 2 that does not
  // exist.
  obj->SetTime(900);
  EXPECT_EQ(v->GetFirstVertex(), 0);
  EXPECT_EQ(v->GetTween(), 0.0f);
  VertexBuffer* vb = nullptr;
  // A value no block can start at, so the check fails unless GetVertexStream writes the result.
  std::uint32_t first = 99;
  // 899 x 2 / 900 is just under 2, so the last millisecond still belongs to block 1.
  obj->SetTime(899);
  v->GetVertexStream(0, vb, first);
  EXPECT_EQ(vb, va->vertexBuffer.Get());
  EXPECT_EQ(first, 3u);
  EXPECT_FLOAT_EQ(obj->GetBoundingSphere().radius, 1.0f);
  CountingQueue queue;
  obj->AddToQueue(queue);
  EXPECT_EQ(queue.GetCount(), 1);
  EXPECT_NE(v->GetVertexDeclaration(), 0);
  // No duration: block 0, tween 0.
  KOB::RCPtr<IRenderAnim> once = GetVertexAnim("m/tri-once.vanm", mesh.Get());
  ASSERT_TRUE(once);
  obj->SetAnimation(once.Get());
  obj->SetTime(123);
  EXPECT_EQ(v->GetFirstVertex(), 0);
  EXPECT_EQ(v->GetTween(), 0.0f);
  // A later request names another mesh but gets the cached animation.
  EXPECT_EQ(GetVertexAnim("m/tri-loop.vanm", mesh.Get()).Get(), anim.Get());
}

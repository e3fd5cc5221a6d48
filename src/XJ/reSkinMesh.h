// Skinned meshes (".skmsh") and skeletal animations (".skanm"): a bone table and quantised
// vertices with up to four bone influences in the shared mesh pools, posed by an animation whose
// bones are matched by name. The render object interpolates the animation's bone matrices into a
// palette of at most 32 bones that the vertex shader skins with.
#pragma once
#include <cstdint>
#include <vector>

#include "XJ/reAnimMesh.h"
#include "XJ/reSkinMeshData.h"

namespace XJ {

class SkinMesh : public IMesh {
 public:
  SkinMesh() = default;
  ~SkinMesh() override;
  int GetType() const override { return kMeshSkin; }
  bool Load(KOB::IReadStream& stream, const char* name) override;
  IRenderObj* CreateRenderObj() override;
  int GetVertexCount() const override { return vertexCount; }
  int GetTriangleCount() const override { return indexCount / 3; }

  int vertexCount = 0, indexCount = 0, boneCount = 0;
  std::uint32_t skinParam = 0;
  int form = 1;  // 2: with tangent frame (layout B)
  std::vector<SkinBone> bones;
  KOB::RCPtr<VertexBuffer> vertexBuffer;
  KOB::RCPtr<IndexBuffer> indexBuffer;
};

class SkinMeshAnim : public IRenderAnim {
 public:
  int GetType() const override { return kMeshSkin; }
  bool Load(KOB::IReadStream& stream, const char* name) override;
  // A skinned mesh with no more bones than the animation, each found by name when the
  // animation has a bone table.
  bool IsCompatible(IMesh* mesh) override;

  std::uint32_t frameCount = 0, boneCount = 0;
  std::uint32_t duration = 0;  // ms
  Sphere sphere;
  std::vector<Matrix3x4> frames;  // frameCount x boneCount, frame by frame
  std::vector<SkinBone> bones;    // empty for files below version 3: bones map by index
};

class SkinMeshRenderObj : public AnimMeshRenderObj<SkinMesh, SkinMeshAnim, kMeshSkin> {
 public:
  SkinMeshRenderObj();
  ~SkinMeshRenderObj() override;

  // A mesh of another kind is ignored; a mesh with more bones than the palette never reaches
  // here (the load refuses it).
  void SetMesh(IMesh* mesh) override;
  void SetAnimation(IRenderAnim* anim) override;
  void AddToQueue(IRenderQueue& queue) override;
  void UpdateSkeleton() override;
  void SetTime(std::int32_t ms) override;
  int FindBone(const char* name) const override;
  // The bone's posed transform in model space: its inverse bone matrix, then its palette entry.
  void GetBoneMatrix(int bone, Matrix& out) const override;
  int GetClassId() const override { return kClassSkinMeshRenderObj; }

  void SetShaderParams(Shader* shader) override;
  void GetVertexStream(int stream, VertexBuffer*& buffer, std::uint32_t& firstVertex) override;
  // Layout B when the material has a normal map with an image, else layout A.
  int GetVertexDeclaration() override;

  SkinMesh* GetSkinMesh() const { return m_Mesh; }
  SkinMeshAnim* GetSkinAnim() const { return m_Anim; }
  int GetFrameIndex() const { return m_FrameIndex; }
  float GetFraction() const { return m_Fraction; }
  // Entries the bone map holds: the mesh's bone count once mesh and animation match, fewer
  // when they do not (only the matched bones are posed).
  int GetBoneMapCount() const { return m_MapCount; }
  const BoneMapEntry* GetBoneMap() const { return m_BoneMap; }
  const Matrix3x4* GetPalette() const { return m_Palette; }

 private:
  // Rebuilds the map; on a mismatch reports "Mesh '*' can not use '%s' animation!".
  void BuildBoneMap();

  int m_FrameIndex = 0;
  float m_Fraction = 0;
  BoneMapEntry m_BoneMap[kMaxSkinBones];
  int m_MapCount = 0;
  Matrix3x4 m_Palette[kMaxSkinBones];
};

namespace SkinMeshFactory {
// Creates the skinned mesh and skeletal animation caches and the two vertex declarations (a
// declaration the device refuses is a fatal graphics error). A second call starts afresh. The
// pools must outlive Shutdown.
void Init(Platform::Gfx::IDevice* device, IVertexBufferServer* vertexBuffers,
          IIndexBufferServer* indexBuffers);
void Shutdown();
// Layout A (form 1, 24 bytes) or B (form 2, 36 bytes); 0 outside Init and Shutdown.
int GetDeclaration(int form);
}  // namespace SkinMeshFactory

// Null when the file is missing or refused; a refused file is tried again on the next request.
KOB::RCPtr<IMesh> GetSkinMesh(const char* name);
KOB::RCPtr<IRenderAnim> GetSkinAnim(const char* name);
MeshCache* GetSkinMeshCache();
RenderAnimCache* GetSkinAnimCache();

}  // namespace XJ

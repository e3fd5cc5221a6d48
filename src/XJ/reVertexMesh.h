// Vertex-animated meshes ("vmsh") and their animations ("vanm"): the mesh holds texture
// coordinates and triangles, the animation every vertex's position and normal per frame, packed
// into one buffer of frame pairs so the shader blends a pair with one tween factor.
#pragma once
#include <cstdint>
#include <vector>

#include "XJ/reAnimMesh.h"
#include "XJ/reVertexMeshData.h"

namespace XJ {

class VertexMesh : public IMesh {
 public:
  VertexMesh() = default;
  ~VertexMesh() override;
  int GetType() const override { return kMeshVertexAnim; }
  bool Load(KOB::IReadStream& stream, const char* name) override;
  IRenderObj* CreateRenderObj() override;
  int GetVertexCount() const override { return vertexCount; }
  int GetTriangleCount() const override { return indexCount / 3; }

  VertexMeshFile file;  // the texture coordinates the animations pack beside their frames
  int vertexCount = 0, indexCount = 0;
  KOB::RCPtr<IndexBuffer> indexBuffer;
};

class VertexMeshAnim : public IRenderAnim {
 public:
  int GetType() const override { return kMeshVertexAnim; }
  // Only while GetVertexAnim loads it for a mesh, whose vertex count it must have.
  bool Load(KOB::IReadStream& stream, const char* name) override;
  bool IsCompatible(IMesh*) override { return true; }

  bool looping = false;
  std::uint32_t vertexCount = 0, frameCount = 0, blockCount = 0;
  std::uint32_t duration = 0;  // ms
  Sphere sphere;
  KOB::RCPtr<VertexBuffer> vertexBuffer;  // blockCount x vertexCount vertices
};

class VertexMeshRenderObj
    : public AnimMeshRenderObj<VertexMesh, VertexMeshAnim, kMeshVertexAnim> {
 public:
  VertexMeshRenderObj();
  ~VertexMeshRenderObj() override;

  // A null mesh or one of another kind is ignored.
  void SetMesh(IMesh* mesh) override;
  void SetAnimation(IRenderAnim* anim) override;
  // Only with a mesh and an animation of the same vertex count.
  void AddToQueue(IRenderQueue& queue) override;
  void SetTime(std::int32_t ms) override;
  int GetClassId() const override { return kClassVertexMeshRenderObj; }

  // The object's parameters, then "TweenFactor" = (1 - tween, tween, 0, 0).
  void SetShaderParams(Shader* shader) override;
  void GetVertexStream(int stream, VertexBuffer*& buffer, std::uint32_t& firstVertex) override;
  int GetVertexDeclaration() override;

  int GetFirstVertex() const { return m_FirstVertex; }
  float GetTween() const { return m_Tween; }

 private:
  int m_FirstVertex = 0;
  float m_Tween = 0;
};

namespace VertexMeshFactory {
// Creates the caches and the declaration (a refused declaration is logged; start-up goes on).
// A second call starts afresh. The pools must outlive Shutdown.
void Init(Platform::Gfx::IDevice* device, IVertexBufferServer* vertexBuffers,
          IIndexBufferServer* indexBuffers);
void Shutdown();
int GetDeclaration();
}  // namespace VertexMeshFactory

KOB::RCPtr<IMesh> GetVertexMesh(const char* name);
// Null unless mesh is a vertex-animated mesh; the first load takes that mesh's texture
// coordinates, later requests get the cached animation whatever mesh they name.
KOB::RCPtr<IRenderAnim> GetVertexAnim(const char* name, IMesh* mesh);
MeshCache* GetVertexMeshCache();
RenderAnimCache* GetVertexAnimCache();

}  // namespace XJ

// The frame the skinned and the vertex-animated meshes share: the pools and caches of a mesh
// kind, the upload of their static buffers, and a render object that draws one mesh in one
// stream under the bounds of its animation.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "XJ/xjBuffers.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjMesh.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"
#include "platform/plGfx.h"

namespace XJ {

// The device, the buffer pools and the caches of one mesh kind and its animations, from the
// kind's Init to its Shutdown.
template <class Mesh, class Anim>
struct AnimMeshModule {
  // Replaces the caches with empty ones.
  void Start(Platform::Gfx::IDevice* gfx, IVertexBufferServer* vertices,
             IIndexBufferServer* indices) {
    device = gfx, vertexBuffers = vertices, indexBuffers = indices;
    meshes = std::make_unique<MeshCacheOf<Mesh>>();
    anims = std::make_unique<RenderAnimCacheOf<Anim>>();
  }
  void DropCaches() {
    meshes.reset();
    anims.reset();
  }
  KOB::RCPtr<IMesh> GetMesh(const char* name) {
    KOB::RCPtr<IMesh> out;
    if (meshes && name) meshes->Get(name, out, 0);
    return out;
  }

  Platform::Gfx::IDevice* device = nullptr;
  IVertexBufferServer* vertexBuffers = nullptr;
  IIndexBufferServer* indexBuffers = nullptr;
  std::unique_ptr<MeshCacheOf<Mesh>> meshes;
  std::unique_ptr<RenderAnimCacheOf<Anim>> anims;
};

// A static index buffer holding indices; null for none. False when the pool gives no buffer or
// it does not lock.
bool UploadIndices(IIndexBufferServer& pool, const std::vector<std::uint16_t>& indices,
                   KOB::RCPtr<IndexBuffer>& out);

// A static vertex buffer of count vertices of stride bytes, written by fill(bytes); null for
// none. False when the pool gives no buffer or it does not lock.
template <class Fill>
bool UploadVertices(IVertexBufferServer& pool, std::uint32_t count, std::uint32_t stride,
                    KOB::RCPtr<VertexBuffer>& out, Fill&& fill) {
  out = nullptr;
  if (!count) return true;
  KOB::RCPtr<VertexBuffer> vb;
  pool.CreateVertexBuffer(vb, count, stride, BUF_STATIC);
  if (!vb) return false;
  std::uint8_t* v = vb->Lock(0, count, false);
  if (!v) return false;
  fill(v);
  vb->Unlock();
  out = vb;
  return true;
}

// The box around a sphere.
inline Box BoxAround(const Sphere& s) {
  return Box{{s.x - s.radius, s.y - s.radius, s.z - s.radius},
             {s.x + s.radius, s.y + s.radius, s.z + s.radius}};
}

// A render object over a mesh of class MeshT and an animation of class AnimT, both of the mesh
// type Type: it holds both, a shader and a material, draws the mesh's triangles in one stream and
// takes its bounds from the animation's sphere.
template <class MeshT, class AnimT, int Type>
class AnimMeshRenderObj : public IRenderObj, public IRenderOp {
 public:
  void SetShader(Shader* shader) override {
    if (shader == m_Shader.Get()) return;
    m_Shader = shader;
    BindInstanceParams(shader);
  }
  void SetMaterial(Material* material) override { m_Material = material; }
  void SetInstShParamsCallback(IInstShParamsCallback* callback) override {
    instanceCallback = callback;
  }
  bool GetStateFlag() const override { return false; }
  Sphere GetBoundingSphere() const override { return m_Anim ? m_Anim->sphere : Sphere{}; }
  Box GetBoundingBox() const override { return m_Anim ? BoxAround(m_Anim->sphere) : Box{}; }
  Material* GetMaterial() const override { return m_Material.Get(); }
  float GetFinalOpacity() const override {
    return GetOpacity() * float(m_Material ? m_Material->opacity : 100) / 100.0f;
  }

  Shader* GetShader() override { return m_Shader.Get(); }
  void GetGeometry(int& streamCount, std::uint32_t& vertices, IndexBuffer*& ib,
                   std::uint32_t& startIndex, std::uint32_t& indices) override {
    streamCount = 1;
    vertices = m_Mesh ? std::uint32_t(m_Mesh->vertexCount) : 0;
    ib = m_Mesh ? m_Mesh->indexBuffer.Get() : nullptr;
    startIndex = 0;
    indices = m_Mesh ? std::uint32_t(m_Mesh->indexCount) : 0;
  }
  void AddQueueRef() override { IRenderObj::AddQueueRef(); }
  void ReleaseQueueRef() override { IRenderObj::ReleaseQueueRef(); }

 protected:
  // Take a mesh or animation of Type, or null; false, keeping the old one, for another type.
  bool TakeMesh(IMesh* mesh) {
    if (mesh && mesh->GetType() != Type) return false;
    m_MeshRef = mesh;
    m_Mesh = static_cast<MeshT*>(mesh);
    return true;
  }
  bool TakeAnim(IRenderAnim* anim) {
    if (anim && anim->GetType() != Type) return false;
    m_AnimRef = anim;
    m_Anim = static_cast<AnimT*>(anim);
    return true;
  }
  // The object's own shader parameters: frame, material, instance parameters and flags.
  void SetObjectParams(Shader* shader) {
    const bool shadow = shader && shader->isShadowmapShader;
    shader->SetObjectParams(GetFrame().GetMatrix(), 1.0f, m_Material.Get(),
                            GetInstanceParams(shadow), GetInstanceParamCount(), int(GetFlags()));
  }

  KOB::RCPtr<IMesh> m_MeshRef;
  MeshT* m_Mesh = nullptr;
  KOB::RCPtr<IRenderAnim> m_AnimRef;
  AnimT* m_Anim = nullptr;
  KOB::RCPtr<Shader> m_Shader;
  KOB::RCPtr<Material> m_Material;
};

}  // namespace XJ

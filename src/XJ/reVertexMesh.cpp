#include "XJ/reVertexMesh.h"

#include <cstring>
#include <memory>

#include "XJ/xjBuffers.h"
#include "XJ/xjLog.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjShader.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {

struct Module {
  Gfx::IDevice* device = nullptr;
  IVertexBufferServer* vertexBuffers = nullptr;
  IIndexBufferServer* indexBuffers = nullptr;
  std::unique_ptr<MeshCacheOf<VertexMesh>> meshes;
  std::unique_ptr<RenderAnimCacheOf<VertexMeshAnim>> anims;
  int declaration = 0;
  VertexMesh* loadingFor = nullptr;  // set only inside GetVertexAnim
};
Module g_Module;

}  // namespace

VertexMesh::~VertexMesh() = default;

bool VertexMesh::Load(KOB::IReadStream& stream, const char* name) {
  VertexMeshFile read;
  if (!ReadVertexMeshFile(stream, name, read)) return false;
  if (!g_Module.indexBuffers) return false;
  const std::uint32_t I = std::uint32_t(read.indices.size());
  KOB::RCPtr<IndexBuffer> ib;
  if (I) {
    g_Module.indexBuffers->CreateIndexBuffer(ib, I, BUF_STATIC);
    if (!ib) return false;
    std::uint16_t* ix = ib->Lock(0, I);
    if (!ix) return false;
    std::memcpy(ix, read.indices.data(), std::size_t(I) * 2);
    ib->Unlock();
  }
  indexBuffer = ib;
  vertexCount = int(read.VertexCount());
  indexCount = int(I);
  file = std::move(read);
  return true;
}

IRenderObj* VertexMesh::CreateRenderObj() { return new VertexMeshRenderObj; }

bool VertexMeshAnim::Load(KOB::IReadStream& stream, const char* fileName) {
  const VertexMesh* mesh = g_Module.loadingFor;
  if (!mesh || !g_Module.vertexBuffers) return false;
  VertexAnimFile read;
  if (!ReadVertexAnimFile(stream, fileName, mesh->file.VertexCount(), read)) return false;
  const std::uint32_t blocks = VertexAnimBlockCount(read), count = blocks * read.vertexCount;
  KOB::RCPtr<VertexBuffer> vb;
  if (count) {
    g_Module.vertexBuffers->CreateVertexBuffer(vb, count, kVertexAnimStride, BUF_STATIC);
    if (!vb) return false;
    std::uint8_t* v = vb->Lock(0, count, false);
    if (!v) return false;
    PackVertexAnim(read, mesh->file, v);
    vb->Unlock();
  }
  vertexBuffer = vb;
  looping = read.Loops();
  vertexCount = read.vertexCount;
  frameCount = read.frameCount;
  blockCount = blocks;
  duration = read.duration;
  sphere = read.sphere;
  name = fileName;
  return true;
}

VertexMeshRenderObj::VertexMeshRenderObj() = default;
VertexMeshRenderObj::~VertexMeshRenderObj() = default;

void VertexMeshRenderObj::SetMesh(IMesh* mesh) {
  if (!mesh || mesh->GetType() != kMeshVertexAnim) return;
  m_Mesh = mesh;
  m_VertexMesh = static_cast<VertexMesh*>(mesh);
}

void VertexMeshRenderObj::SetAnimation(IRenderAnim* anim) {
  if (anim && anim->GetType() != kMeshVertexAnim) return;
  m_Anim = anim;
  m_VertexAnim = static_cast<VertexMeshAnim*>(anim);
  m_FirstVertex = 0;
  m_Tween = 0;
}

void VertexMeshRenderObj::SetMaterial(Material* material) { m_Material = material; }

void VertexMeshRenderObj::SetShader(Shader* shader) {
  if (shader == m_Shader.Get()) return;
  m_Shader = shader;
  BindInstanceParams(shader);
}

void VertexMeshRenderObj::AddToQueue(IRenderQueue& queue) {
  // The blocks hold the animation's vertex count: a mesh of another count would read past them.
  if (m_VertexMesh && m_VertexAnim && m_VertexMesh->indexBuffer && m_VertexAnim->vertexBuffer &&
      std::uint32_t(m_VertexMesh->vertexCount) == m_VertexAnim->vertexCount)
    queue.Add(this);
}

void VertexMeshRenderObj::SetTime(std::int32_t ms) {
  if (!m_VertexAnim) return;
  int block = 0;
  VertexAnimTime(ms, m_VertexAnim->frameCount, m_VertexAnim->duration, block, m_Tween);
  m_FirstVertex = block * int(m_VertexAnim->vertexCount);
}

Sphere VertexMeshRenderObj::GetBoundingSphere() const {
  return m_VertexAnim ? m_VertexAnim->sphere : Sphere{};
}

Box VertexMeshRenderObj::GetBoundingBox() const {
  if (!m_VertexAnim) return Box{};
  const Sphere& s = m_VertexAnim->sphere;
  return Box{{s.x - s.radius, s.y - s.radius, s.z - s.radius},
             {s.x + s.radius, s.y + s.radius, s.z + s.radius}};
}

float VertexMeshRenderObj::GetFinalOpacity() const {
  return GetOpacity() * float(m_Material ? m_Material->opacity : 100) / 100.0f;
}

void VertexMeshRenderObj::SetShaderParams(Shader* shader) {
  const bool shadow = shader && shader->isShadowmapShader;
  shader->SetObjectParams(GetFrame().GetMatrix(), 1.0f, m_Material.Get(), GetInstanceParams(shadow),
                          GetInstanceParamCount(), int(GetFlags()));
  const float tween[4] = {1.0f - m_Tween, m_Tween, 0, 0};
  shader->SetVector("TweenFactor", tween);
}

void VertexMeshRenderObj::GetGeometry(int& streamCount, std::uint32_t& vertices, IndexBuffer*& ib,
                                      std::uint32_t& startIndex, std::uint32_t& indices) {
  streamCount = 1;
  vertices = m_VertexMesh ? std::uint32_t(m_VertexMesh->vertexCount) : 0;
  ib = m_VertexMesh ? m_VertexMesh->indexBuffer.Get() : nullptr;
  startIndex = 0;
  indices = m_VertexMesh ? std::uint32_t(m_VertexMesh->indexCount) : 0;
}

void VertexMeshRenderObj::GetVertexStream(int, VertexBuffer*& buffer, std::uint32_t& firstVertex) {
  buffer = m_VertexAnim ? m_VertexAnim->vertexBuffer.Get() : nullptr;
  firstVertex = std::uint32_t(m_FirstVertex);
}

int VertexMeshRenderObj::GetVertexDeclaration() { return VertexMeshFactory::GetDeclaration(); }

namespace VertexMeshFactory {

void Init(Gfx::IDevice* device, IVertexBufferServer* vertexBuffers,
          IIndexBufferServer* indexBuffers) {
  Shutdown();
  g_Module.device = device;
  g_Module.vertexBuffers = vertexBuffers;
  g_Module.indexBuffers = indexBuffers;
  g_Module.meshes = std::make_unique<MeshCacheOf<VertexMesh>>();
  g_Module.anims = std::make_unique<RenderAnimCacheOf<VertexMeshAnim>>();
  using E = Gfx::VertexElement;
  const E d[] = {{0, 0, Gfx::DT_SHORT4, Gfx::DU_POSITION, 0},
                 {0, 8, Gfx::DT_SHORT4, Gfx::DU_POSITION, 1},
                 {0, 16, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0},
                 {0, 20, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 1},
                 {0, 24, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 0}};
  if (!device) return;
  g_Module.declaration = device->CreateVertexDeclaration(d, 5);
  if (!g_Module.declaration) LogGfxError(0, "VertexMesh vertex declaration failed");
}

void Shutdown() {
  g_Module.meshes.reset();
  g_Module.anims.reset();
  if (g_Module.device && g_Module.declaration)
    g_Module.device->DestroyVertexDeclaration(g_Module.declaration);
  g_Module = Module();
}

int GetDeclaration() { return g_Module.declaration; }

}  // namespace VertexMeshFactory

KOB::RCPtr<IMesh> GetVertexMesh(const char* name) {
  KOB::RCPtr<IMesh> out;
  if (g_Module.meshes && name) g_Module.meshes->Get(name, out, 0);
  return out;
}

KOB::RCPtr<IRenderAnim> GetVertexAnim(const char* name, IMesh* mesh) {
  if (!g_Module.anims || !name || !mesh || mesh->GetType() != kMeshVertexAnim) return {};
  g_Module.loadingFor = static_cast<VertexMesh*>(mesh);
  KOB::RCPtr<IRenderAnim> out = g_Module.anims->GetAnim(name);
  g_Module.loadingFor = nullptr;
  return out;
}

MeshCache* GetVertexMeshCache() { return g_Module.meshes.get(); }
RenderAnimCache* GetVertexAnimCache() { return g_Module.anims.get(); }

}  // namespace XJ

/*
 * Loads vertex-animated meshes and their animations into device buffers and supplies the renderer
 * with one frame pair at a time. GetVertexAnim parks the mesh in the shared g_Module while the
 * cache loads, because VertexMeshAnim::Load packs that mesh's texture coordinates beside the
 * frames. In a render object, SetTime turns a time into a first vertex and a tween, which
 * GetVertexStream and SetShaderParams hand on. VertexMeshFactory::Init has to come first, since
 * both Load methods refuse to work without the buffer pools.
 */
#include "XJ/reVertexMesh.h"

#include "XJ/xjLog.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {

struct Module : AnimMeshModule<VertexMesh, VertexMeshAnim> {
  int declaration = 0;
  // Load receives just a stream and a name, so the mesh reaches VertexMeshAnim::Load through this
  // borrowed pointer; null makes that Load fail.
  VertexMesh* loadingFor = nullptr;  // set only inside GetVertexAnim
};
Module g_Module;

}  // namespace

VertexMesh::~VertexMesh() = default;

bool VertexMesh::Load(KOB::IReadStream& stream, const char* name) {
  VertexMeshFile read;
  if (!ReadVertexMeshFile(stream, name, read)) return false;
  KOB::RCPtr<IndexBuffer> ib;
  if (!g_Module.indexBuffers || !UploadIndices(*g_Module.indexBuffers, read.indices, ib))
    return false;
  indexBuffer = ib;
  // Both counts are taken before the move empties read, as VertexCount() is derived from the size
  // of uvs. Members change only after every step that can fail.
  vertexCount = int(read.VertexCount());
  indexCount = int(read.indices.size());
  file = std::move(read);
  return true;
}

IRenderObj* VertexMesh::CreateRenderObj() { return new VertexMeshRenderObj; }

bool VertexMeshAnim::Load(KOB::IReadStream& stream, const char* fileName) {
  const VertexMesh* mesh = g_Module.loadingFor;
  if (!mesh || !g_Module.vertexBuffers) return false;
  VertexAnimFile read;
  if (!ReadVertexAnimFile(stream, fileName, mesh->file.VertexCount(), read)) return false;
  // The product fits 32 bits because ReadVertexAnimFile has refused larger files. 11 frames of 100
  // vertices give 10 blocks and 1000 vertices.
  const std::uint32_t blocks = VertexAnimBlockCount(read), count = blocks * read.vertexCount;
  KOB::RCPtr<VertexBuffer> vb;
  if (!UploadVertices(*g_Module.vertexBuffers, count, kVertexAnimStride, vb,
                      [&](std::uint8_t* v) { PackVertexAnim(read, mesh->file, v); }))
    return false;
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
  if (mesh) TakeMesh(mesh);
}

void VertexMeshRenderObj::SetAnimation(IRenderAnim* anim) {
  if (!TakeAnim(anim)) return;
  // The old offset counted vertices in the previous animation's buffer, so playback restarts at
  // block 0 until the next SetTime.
  m_FirstVertex = 0;
  m_Tween = 0;
}

void VertexMeshRenderObj::AddToQueue(IRenderQueue& queue) {
  // The blocks hold the animation's vertex count: a mesh of another count would read past them.
  if (m_Mesh && m_Anim && m_Mesh->indexBuffer && m_Anim->vertexBuffer &&
      std::uint32_t(m_Mesh->vertexCount) == m_Anim->vertexCount)
    queue.Add(this);
}

void VertexMeshRenderObj::SetTime(std::int32_t ms) {
  if (!m_Anim) return;
  int block = 0;
  VertexAnimTime(ms, m_Anim->frameCount, m_Anim->duration, block, m_Tween);
  // Block 3 of a 100-vertex animation starts at vertex 300; the mesh's indices stay the same for
  // every block.
  m_FirstVertex = block * int(m_Anim->vertexCount);
}

void VertexMeshRenderObj::SetShaderParams(Shader* shader) {
  SetObjectParams(shader);
  const float tween[4] = {1.0f - m_Tween, m_Tween, 0, 0};
  shader->SetVector("TweenFactor", tween);
}

void VertexMeshRenderObj::GetVertexStream(int, VertexBuffer*& buffer, std::uint32_t& firstVertex) {
  buffer = m_Anim ? m_Anim->vertexBuffer.Get() : nullptr;
  firstVertex = std::uint32_t(m_FirstVertex);
}

int VertexMeshRenderObj::GetVertexDeclaration() { return VertexMeshFactory::GetDeclaration(); }

namespace VertexMeshFactory {

void Init(Gfx::IDevice* device, IVertexBufferServer* vertexBuffers,
          IIndexBufferServer* indexBuffers) {
  Shutdown();
  g_Module.Start(device, vertexBuffers, indexBuffers);
  using E = Gfx::VertexElement;
  // Offsets and types mirror what PackVertexAnim writes: two positions, two normals, then texture
  // coordinates, 32 bytes in all. Change both together.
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
  // The caches go first, while the module still holds its pools and device; the reset at the end
  // forgets the declaration, so a repeated call does not destroy it twice.
  g_Module.DropCaches();
  if (g_Module.device && g_Module.declaration)
    g_Module.device->DestroyVertexDeclaration(g_Module.declaration);
  g_Module = Module();
}

int GetDeclaration() { return g_Module.declaration; }

}  // namespace VertexMeshFactory

KOB::RCPtr<IMesh> GetVertexMesh(const char* name) { return g_Module.GetMesh(name); }

KOB::RCPtr<IRenderAnim> GetVertexAnim(const char* name, IMesh* mesh) {
  if (!g_Module.anims || !name || !mesh || mesh->GetType() != kMeshVertexAnim) return {};
  // The type test above is what makes this cast valid. The pointer is cleared right after the
  // request, so it cannot outlast the mesh.
  g_Module.loadingFor = static_cast<VertexMesh*>(mesh);
  KOB::RCPtr<IRenderAnim> out = g_Module.anims->GetAnim(name);
  g_Module.loadingFor = nullptr;
  return out;
}

MeshCache* GetVertexMeshCache() { return g_Module.meshes.get(); }
RenderAnimCache* GetVertexAnimCache() { return g_Module.anims.get(); }

}  // namespace XJ

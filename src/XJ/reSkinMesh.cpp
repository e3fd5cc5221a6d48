#include "XJ/reSkinMesh.h"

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
  std::unique_ptr<MeshCacheOf<SkinMesh>> meshes;
  std::unique_ptr<RenderAnimCacheOf<SkinMeshAnim>> anims;
  int declarationA = 0, declarationB = 0;
};
Module g_Module;

}  // namespace

SkinMesh::~SkinMesh() = default;

bool SkinMesh::Load(KOB::IReadStream& stream, const char* name) {
  SkinMeshFile file;
  if (!ReadSkinMeshFile(stream, name, file)) return false;
  if (!g_Module.vertexBuffers || !g_Module.indexBuffers) return false;
  const std::uint32_t V = std::uint32_t(file.vertices.size()),
                      I = std::uint32_t(file.indices.size());
  KOB::RCPtr<VertexBuffer> vb;
  KOB::RCPtr<IndexBuffer> ib;
  if (V) {
    g_Module.vertexBuffers->CreateVertexBuffer(vb, V, SkinVertexStride(file.form), BUF_STATIC);
    if (!vb) return false;
    std::uint8_t* v = vb->Lock(0, V, false);
    if (!v) return false;
    PackSkinVertices(file, v);
    vb->Unlock();
  }
  if (I) {
    g_Module.indexBuffers->CreateIndexBuffer(ib, I, BUF_STATIC);
    if (!ib) return false;
    std::uint16_t* ix = ib->Lock(0, I);
    if (!ix) return false;
    std::memcpy(ix, file.indices.data(), std::size_t(I) * 2);
    ib->Unlock();
  }
  vertexBuffer = vb;
  indexBuffer = ib;
  vertexCount = int(V);
  indexCount = int(I);
  boneCount = int(file.bones.size());
  skinParam = file.skinParam;
  form = file.form;
  bones.clear();
  for (const SkinFileBone& b : file.bones) bones.push_back(MakeSkinBone(b));
  return true;
}

IRenderObj* SkinMesh::CreateRenderObj() { return new SkinMeshRenderObj; }

bool SkinMeshAnim::Load(KOB::IReadStream& stream, const char* fileName) {
  SkinAnimFile file;
  if (!ReadSkinAnimFile(stream, fileName, file)) return false;
  frameCount = file.frameCount;
  boneCount = file.boneCount;
  duration = file.duration;
  sphere = file.sphere;
  frames = std::move(file.frames);
  bones.clear();
  for (const SkinFileBone& b : file.bones) bones.push_back(MakeSkinBone(b));
  name = fileName;
  return true;
}

bool SkinMeshAnim::IsCompatible(IMesh* mesh) {
  if (!mesh || mesh->GetType() != kMeshSkin) return false;
  const SkinMesh* m = static_cast<SkinMesh*>(mesh);
  BoneMapEntry map[kMaxSkinBones];
  int filled = 0;
  return m->boneCount <= kMaxSkinBones &&
         BuildBoneMap(m->bones.data(), m->boneCount, bones.empty() ? nullptr : bones.data(),
                      int(boneCount), map, filled);
}

SkinMeshRenderObj::SkinMeshRenderObj() {
  for (Matrix3x4& m : m_Palette) m = Matrix3x4::Identity();
}

SkinMeshRenderObj::~SkinMeshRenderObj() = default;

void SkinMeshRenderObj::SetMesh(IMesh* mesh) {
  if (mesh && mesh->GetType() != kMeshSkin) return;
  m_Mesh = mesh;
  m_SkinMesh = static_cast<SkinMesh*>(mesh);
  BuildBoneMap();
}

void SkinMeshRenderObj::SetAnimation(IRenderAnim* anim) {
  if (anim && anim->GetType() != kMeshSkin) return;
  m_Anim = anim;
  m_SkinAnim = static_cast<SkinMeshAnim*>(anim);
  BuildBoneMap();
}

void SkinMeshRenderObj::BuildBoneMap() {
  m_MapCount = 0;
  for (Matrix3x4& m : m_Palette) m = Matrix3x4::Identity();
  if (!m_SkinMesh || !m_SkinAnim || m_SkinMesh->boneCount > kMaxSkinBones) return;
  const SkinMeshAnim& a = *m_SkinAnim;
  if (!XJ::BuildBoneMap(m_SkinMesh->bones.data(), m_SkinMesh->boneCount,
                        a.bones.empty() ? nullptr : a.bones.data(), int(a.boneCount), m_BoneMap,
                        m_MapCount))
    ReportMeshLoadError("Mesh '%s' can not use '%s' animation!", "*", a.name.c_str());
}

void SkinMeshRenderObj::SetMaterial(Material* material) { m_Material = material; }

void SkinMeshRenderObj::SetShader(Shader* shader) {
  if (shader == m_Shader.Get()) return;
  m_Shader = shader;
  BindInstanceParams(shader);
}

void SkinMeshRenderObj::AddToQueue(IRenderQueue& queue) {
  if (m_SkinMesh && m_SkinMesh->vertexBuffer && m_SkinMesh->indexBuffer) queue.Add(this);
}

void SkinMeshRenderObj::SetTime(std::int32_t ms) {
  if (!m_SkinAnim) return;
  SkinFrameTime(ms, m_SkinAnim->frameCount, m_SkinAnim->duration, m_FrameIndex, m_Fraction);
}

void SkinMeshRenderObj::UpdateSkeleton() {
  if (!m_SkinMesh || !m_SkinAnim) return;
  PoseSkinPalette(m_SkinMesh->bones.data(), m_SkinAnim->frames.data(), m_SkinAnim->frameCount,
                  m_SkinAnim->boneCount, m_FrameIndex, m_Fraction, m_BoneMap, m_MapCount,
                  m_Palette);
}

Sphere SkinMeshRenderObj::GetBoundingSphere() const {
  return m_SkinAnim ? m_SkinAnim->sphere : Sphere{};
}

Box SkinMeshRenderObj::GetBoundingBox() const {
  if (!m_SkinAnim) return Box{};
  const Sphere& s = m_SkinAnim->sphere;
  return Box{{s.x - s.radius, s.y - s.radius, s.z - s.radius},
             {s.x + s.radius, s.y + s.radius, s.z + s.radius}};
}

int SkinMeshRenderObj::FindBone(const char* name) const {
  if (!m_SkinMesh || !name) return -1;
  const KOB::Atom atom(name);
  for (int i = 0; i < m_SkinMesh->boneCount; ++i)
    if (m_SkinMesh->bones[std::size_t(i)].name == atom) return i;
  return -1;
}

void SkinMeshRenderObj::GetBoneMatrix(int bone, Matrix& out) const {
  if (!m_SkinMesh || bone < 0 || bone >= m_SkinMesh->boneCount) return;
  const Matrix3x4 posed =
      MatrixCompose3x4(m_SkinMesh->bones[std::size_t(bone)].inverse, m_Palette[bone]);
  out = Matrix3x4To4x4(&posed.m[0][0]);
}

float SkinMeshRenderObj::GetFinalOpacity() const {
  return GetOpacity() * float(m_Material ? m_Material->opacity : 100) / 100.0f;
}

void SkinMeshRenderObj::SetShaderParams(Shader* shader) {
  const bool shadow = shader && shader->isShadowmapShader;
  shader->SetObjectParams(GetFrame().GetMatrix(), 1.0f, m_Material.Get(), GetInstanceParams(shadow),
                          GetInstanceParamCount(), int(GetFlags()));
  if (!m_SkinMesh) return;
  Vec4 rows[3 * kMaxSkinBones];
  static_assert(sizeof(Matrix3x4) == 3 * sizeof(Vec4));
  std::memcpy(rows, m_Palette, sizeof m_Palette);
  shader->SetSkeleton(rows, m_SkinMesh->boneCount);
}

void SkinMeshRenderObj::GetGeometry(int& streamCount, std::uint32_t& vertices, IndexBuffer*& ib,
                                    std::uint32_t& startIndex, std::uint32_t& indices) {
  streamCount = 1;
  vertices = m_SkinMesh ? std::uint32_t(m_SkinMesh->vertexCount) : 0;
  ib = m_SkinMesh ? m_SkinMesh->indexBuffer.Get() : nullptr;
  startIndex = 0;
  indices = m_SkinMesh ? std::uint32_t(m_SkinMesh->indexCount) : 0;
}

void SkinMeshRenderObj::GetVertexStream(int, VertexBuffer*& buffer, std::uint32_t& firstVertex) {
  buffer = m_SkinMesh ? m_SkinMesh->vertexBuffer.Get() : nullptr;
  firstVertex = 0;
}

int SkinMeshRenderObj::GetVertexDeclaration() {
  const bool normalMap = m_Material && m_Material->normalMap && m_Material->normalMap->image;
  return SkinMeshFactory::GetDeclaration(normalMap ? 2 : 1);
}

namespace SkinMeshFactory {

void Init(Gfx::IDevice* device, IVertexBufferServer* vertexBuffers,
          IIndexBufferServer* indexBuffers) {
  Shutdown();
  g_Module.device = device;
  g_Module.vertexBuffers = vertexBuffers;
  g_Module.indexBuffers = indexBuffers;
  g_Module.meshes = std::make_unique<MeshCacheOf<SkinMesh>>();
  g_Module.anims = std::make_unique<RenderAnimCacheOf<SkinMeshAnim>>();
  using E = Gfx::VertexElement;
  const E a[] = {{0, 0, Gfx::DT_SHORT4, Gfx::DU_POSITION, 0},
                 {0, 8, Gfx::DT_SHORT2, Gfx::DU_TEXCOORD, 0},
                 {0, 12, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0},
                 {0, 16, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 1},
                 {0, 20, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 2}};
  const E b[] = {
      {0, 0, Gfx::DT_SHORT4, Gfx::DU_POSITION, 0},  {0, 8, Gfx::DT_SHORT2, Gfx::DU_TEXCOORD, 0},
      {0, 12, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0},  {0, 16, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 1},
      {0, 20, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 1}, {0, 28, Gfx::DT_SHORT4, Gfx::DU_TEXCOORD, 2}};
  if (!device) return;
  g_Module.declarationA = device->CreateVertexDeclaration(a, 5);
  g_Module.declarationB = device->CreateVertexDeclaration(b, 6);
  if (!g_Module.declarationA || !g_Module.declarationB)
    FatalGfxError(0, "SkinMesh vertex declaration failed");
}

void Shutdown() {
  g_Module.meshes.reset();
  g_Module.anims.reset();
  if (g_Module.device) {
    if (g_Module.declarationA) g_Module.device->DestroyVertexDeclaration(g_Module.declarationA);
    if (g_Module.declarationB) g_Module.device->DestroyVertexDeclaration(g_Module.declarationB);
  }
  g_Module = Module();
}

int GetDeclaration(int form) { return form == 2 ? g_Module.declarationB : g_Module.declarationA; }

}  // namespace SkinMeshFactory

KOB::RCPtr<IMesh> GetSkinMesh(const char* name) {
  KOB::RCPtr<IMesh> out;
  if (g_Module.meshes && name) g_Module.meshes->Get(name, out, 0);
  return out;
}

KOB::RCPtr<IRenderAnim> GetSkinAnim(const char* name) {
  return g_Module.anims && name ? g_Module.anims->GetAnim(name) : KOB::RCPtr<IRenderAnim>();
}

MeshCache* GetSkinMeshCache() { return g_Module.meshes.get(); }
RenderAnimCache* GetSkinAnimCache() { return g_Module.anims.get(); }

}  // namespace XJ

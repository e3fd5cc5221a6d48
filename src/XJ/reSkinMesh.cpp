/*
 * Turns loaded skin files into pooled vertex and index buffers, and plays an animation on a mesh
 * by filling a matrix palette for the shader. Both Load methods read into a temporary file
 * structure and then fill the object. A render object holds one mesh and one animation and
 * rebuilds its bone map when either changes. From then on SetTime picks the frame, UpdateSkeleton
 * poses the palette and SetShaderParams hands it over, in that order. The pools, caches and vertex
 * declarations sit in one module state, which Init must fill before a mesh can load.
 */
#include "XJ/reSkinMesh.h"

#include <cstring>

#include "XJ/xjLog.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {

// Adds the two vertex declarations to the device, pools and caches of the base; 0 means that a
// declaration has not been created.
struct Module : AnimMeshModule<SkinMesh, SkinMeshAnim> {
  int declarationA = 0, declarationB = 0;
};
Module g_Module;

}  // namespace

SkinMesh::~SkinMesh() = default;

bool SkinMesh::Load(KOB::IReadStream& stream, const char* name) {
  SkinMeshFile file;
  if (!ReadSkinMeshFile(stream, name, file)) return false;
  // The pools are tested after the read, so a bad file is reported even when there is nowhere to
  // upload a good one.
  if (!g_Module.vertexBuffers || !g_Module.indexBuffers) return false;
  const std::uint32_t V = std::uint32_t(file.vertices.size());
  KOB::RCPtr<VertexBuffer> vb;
  KOB::RCPtr<IndexBuffer> ib;
  // Both uploads go into local pointers. If either fails, the mesh keeps its former buffers,
  // counts and bones.
  if (!UploadVertices(*g_Module.vertexBuffers, V, SkinVertexStride(file.form), vb,
                      [&](std::uint8_t* v) { PackSkinVertices(file, v); }) ||
      !UploadIndices(*g_Module.indexBuffers, file.indices, ib))
    return false;
  vertexBuffer = vb;
  indexBuffer = ib;
  vertexCount = int(V);
  indexCount = int(file.indices.size());
  boneCount = int(file.bones.size());
  skinParam = file.skinParam;
  form = file.form;
  bones.clear();
  for (const SkinFileBone& b : file.bones) bones.push_back(MakeSkinBone(b));
  return true;
}

IRenderObj* SkinMesh::CreateRenderObj() { return new SkinMeshRenderObj; }

// A failed read changes nothing here. The name is kept for the mismatch message of the render
// object, and the bone list stays empty when the file has no bone table.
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

// A dry run of the bone map into a scratch array. The bone count is tested first because that
// array holds only kMaxSkinBones entries. Passing null for an empty bone table selects mapping by
// index.
bool SkinMeshAnim::IsCompatible(IMesh* mesh) {
  if (!mesh || mesh->GetType() != kMeshSkin) return false;
  const SkinMesh* m = static_cast<SkinMesh*>(mesh);
  BoneMapEntry map[kMaxSkinBones];
  int filled = 0;
  return m->boneCount <= kMaxSkinBones &&
         BuildBoneMap(m->bones.data(), m->boneCount, bones.empty() ? nullptr : bones.data(),
                      int(boneCount), map, filled);
}

// Identity entries give the shader a defined palette before any animation is set.
SkinMeshRenderObj::SkinMeshRenderObj() {
  for (Matrix3x4& m : m_Palette) m = Matrix3x4::Identity();
}

SkinMeshRenderObj::~SkinMeshRenderObj() = default;

// Mesh and animation may be set in either order: the map is rebuilt after each, and stays empty
// while one of them is absent.
void SkinMeshRenderObj::SetMesh(IMesh* mesh) {
  if (TakeMesh(mesh)) BuildBoneMap();
}

void SkinMeshRenderObj::SetAnimation(IRenderAnim* anim) {
  if (TakeAnim(anim)) BuildBoneMap();
}

void SkinMeshRenderObj::BuildBoneMap() {
  m_MapCount = 0;
  // Posing writes only the mapped bones, so without this reset the unmapped ones would keep
  // matrices from the former mesh or animation.
  for (Matrix3x4& m : m_Palette) m = Matrix3x4::Identity();
  if (!m_Mesh || !m_Anim || m_Mesh->boneCount > kMaxSkinBones) return;
  const SkinMeshAnim& a = *m_Anim;
  // The XJ:: is needed, as the method of the same name hides the free function. After a mismatch
  // m_MapCount still counts the entries made before the failing bone, and those go on being posed.
  if (!XJ::BuildBoneMap(m_Mesh->bones.data(), m_Mesh->boneCount,
                        a.bones.empty() ? nullptr : a.bones.data(), int(a.boneCount), m_BoneMap,
                        m_MapCount))
    ReportMeshLoadError("Mesh '%s' can not use '%s' animation!", "*", a.name.c_str());
}

void SkinMeshRenderObj::AddToQueue(IRenderQueue& queue) {
  if (m_Mesh && m_Mesh->vertexBuffer && m_Mesh->indexBuffer) queue.Add(this);
}

// Stores only the frame and fraction; the palette follows at the next UpdateSkeleton.
void SkinMeshRenderObj::SetTime(std::int32_t ms) {
  if (!m_Anim) return;
  SkinFrameTime(ms, m_Anim->frameCount, m_Anim->duration, m_FrameIndex, m_Fraction);
}

void SkinMeshRenderObj::UpdateSkeleton() {
  if (!m_Mesh || !m_Anim) return;
  PoseSkinPalette(m_Mesh->bones.data(), m_Anim->frames.data(), m_Anim->frameCount,
                  m_Anim->boneCount, m_FrameIndex, m_Fraction, m_BoneMap, m_MapCount,
                  m_Palette);
}

int SkinMeshRenderObj::FindBone(const char* name) const {
  if (!m_Mesh || !name) return -1;
  const KOB::Atom atom(name);
  for (int i = 0; i < m_Mesh->boneCount; ++i)
    if (m_Mesh->bones[std::size_t(i)].name == atom) return i;
  return -1;
}

// A palette entry is the mesh bone's matrix followed by the animation's, so putting the inverse in
// front cancels the first part. With a bone matrix moving by -5 and an animation moving by 7, the
// entry moves by 2, and 5 + 2 gives back 7. For a bad index, out is left as it was.
void SkinMeshRenderObj::GetBoneMatrix(int bone, Matrix& out) const {
  if (!m_Mesh || bone < 0 || bone >= m_Mesh->boneCount) return;
  const Matrix3x4 posed =
      MatrixCompose3x4(m_Mesh->bones[std::size_t(bone)].inverse, m_Palette[bone]);
  out = Matrix3x4To4x4(&posed.m[0][0]);
}

void SkinMeshRenderObj::SetShaderParams(Shader* shader) {
  SetObjectParams(shader);
  if (!m_Mesh) return;
  Vec4 rows[3 * kMaxSkinBones];
  // The copy below relies on a 3x4 matrix being exactly three Vec4 rows without padding.
  static_assert(sizeof(Matrix3x4) == 3 * sizeof(Vec4));
  std::memcpy(rows, m_Palette, sizeof m_Palette);
  shader->SetSkeleton(rows, m_Mesh->boneCount);
}

void SkinMeshRenderObj::GetVertexStream(int, VertexBuffer*& buffer, std::uint32_t& firstVertex) {
  buffer = m_Mesh ? m_Mesh->vertexBuffer.Get() : nullptr;
  firstVertex = 0;
}

int SkinMeshRenderObj::GetVertexDeclaration() {
  const bool normalMap = m_Material && m_Material->normalMap && m_Material->normalMap->image;
  return SkinMeshFactory::GetDeclaration(normalMap ? 2 : 1);
}

namespace SkinMeshFactory {

void Init(Gfx::IDevice* device, IVertexBufferServer* vertexBuffers,
          IIndexBufferServer* indexBuffers) {
  // Releases what an earlier Init created, before Start replaces the device that has to destroy
  // it.
  Shutdown();
  g_Module.Start(device, vertexBuffers, indexBuffers);
  using E = Gfx::VertexElement;
  // Offsets and order must match what PackSkinVertices writes for form 1: colour 0 is the normal,
  // 1 the bone indices, 2 the weights.
  const E a[] = {{0, 0, Gfx::DT_SHORT4, Gfx::DU_POSITION, 0},
                 {0, 8, Gfx::DT_SHORT2, Gfx::DU_TEXCOORD, 0},
                 {0, 12, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0},
                 {0, 16, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 1},
                 {0, 20, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 2}};
  // For form 2 the indices and weights move up to colours 0 and 1, and the tangent and binormal
  // follow as four shorts each.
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

// Caches go first, while the module still holds its pools and device. The fresh Module at the end
// sets the declarations back to 0, so a repeated call finds nothing to destroy.
void Shutdown() {
  g_Module.DropCaches();
  if (g_Module.device) {
    if (g_Module.declarationA) g_Module.device->DestroyVertexDeclaration(g_Module.declarationA);
    if (g_Module.declarationB) g_Module.device->DestroyVertexDeclaration(g_Module.declarationB);
  }
  g_Module = Module();
}

int GetDeclaration(int form) { return form == 2 ? g_Module.declarationB : g_Module.declarationA; }

}  // namespace SkinMeshFactory

KOB::RCPtr<IMesh> GetSkinMesh(const char* name) { return g_Module.GetMesh(name); }

KOB::RCPtr<IRenderAnim> GetSkinAnim(const char* name) {
  return g_Module.anims && name ? g_Module.anims->GetAnim(name) : KOB::RCPtr<IRenderAnim>();
}

MeshCache* GetSkinMeshCache() { return g_Module.meshes.get(); }
RenderAnimCache* GetSkinAnimCache() { return g_Module.anims.get(); }

}  // namespace XJ

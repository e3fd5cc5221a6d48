// Static meshes (".smsh"): rigid models read into 16-bit quantised vertices in a range of the
// shared mesh vertex pool, with 16-bit indices in the shared index pool. A mesh may be built
// with its geometry repeated for several instances, so that the queue draws that many objects
// of one kind in one call; each vertex then carries its instance number.
#pragma once
#include <cstdint>
#include <vector>

#include "KOB/crAtom.h"
#include "XJ/xjMesh.h"
#include "XJ/xjMeshGeometry.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjSceneMath.h"
#include "platform/plGfx.h"

namespace XJ {

class VertexBuffer;
class IndexBuffer;
class IVertexBufferServer;
class IIndexBufferServer;
class MeshGeometry;

struct StaticMeshDefs {
  static constexpr std::uint32_t kMagic = 0x1037DF8Eu;
  static constexpr std::uint32_t kVersion = 3;
  // Magic, version, counts, form, reserved, sphere and box.
  static constexpr std::uint32_t kHeaderSize = 64;
  // 16-bit indices, replicated per instance: instances x vertices stays within this.
  static constexpr std::uint32_t kMaxVertices = 65536;
  // Quantisation scales of the packed vertices.
  static constexpr float kPositionScale = 200.0f;
  static constexpr float kTexCoordScale = 5000.0f;
  static constexpr float kTangentScale = 1000.0f;

  // Bytes of a file record of the vertex form (1, 2, 3 or 5); 0 for any other form.
  static std::uint32_t RecordSize(int form);
  // Bytes of a packed vertex: 24 (layout A, forms 1 and 3) or 32 (layout B, forms 2 and 5).
  static std::uint32_t PackedSize(int form) { return form == 2 || form == 5 ? 32 : 24; }
};

// Why a ".smsh" file was refused.
enum class StaticMeshError {
  kNone,
  kBadHeader,       // magic other than either layout's
  kBadVersion,      // older layout, version other than 3 (detail: the version)
  kBadForm,         // older layout, vertex form other than 1, 2, 3, 5 (detail: the form)
  kTruncated,       // older layout shorter than its counts announce
  kBadContainer,    // container shorter than its flags and counts announce
  kTooManyVertices, // more vertices than 16-bit indices reach (detail: the count)
  kBadIndex,        // an index at or beyond the vertex count (detail: the index)
};

// A ".smsh" file in the form of the older layout's records, whichever layout it came in.
struct StaticMeshFile {
  int form = 1;
  std::uint32_t vertexCount = 0, indexCount = 0;
  Sphere sphere;
  Box box;
  // vertexCount records of RecordSize(form) / 4 floats; growing leaves them unset (reads fill them)
  std::vector<float, UnsetAllocator<float>> records;
  std::vector<std::uint16_t> indices;

  // The position (first three floats) of a record.
  const float* Record(std::uint32_t vertex) const {
    return records.data() + std::size_t(vertex) * (StaticMeshDefs::RecordSize(form) / 4);
  }
};

// Reads a whole file from its first byte. Every count is checked before memory is taken for it
// and every index against the vertex count. detail carries the value named in the error.
StaticMeshError ReadStaticMeshFile(KOB::IReadStream& stream, StaticMeshFile& out, std::uint32_t& detail);
// Records of the form from a container's streams; a missing stream reads as zeros.
void StaticMeshFromGeometry(const MeshGeometry& geometry, StaticMeshFile& out);
// A radius whose square is below 0.1 is replaced: centre at the origin, radius grown over the
// vertices from the file's radius.
void RepairBoundingSphere(StaticMeshFile& mesh);

// Multiplies and truncates toward zero; values beyond 16 bits saturate and NaN gives 0.
std::int16_t QuantiseShort(float value, float scale);
// Each component c becomes trunc((c + 1) x 127.5): x in bits 16-23, y in 8-15, z in 0-7.
std::uint32_t PackNormal(float x, float y, float z);
// The wind sway pair of a vertex at (x, y, z), read by the tree-wind shader variant.
void ComputeSway(float x, float y, float z, std::int16_t out[2]);
// One packed vertex (PackedSize(form) bytes) of a file record; instance goes into the position's
// fourth value of form 1.
void PackStaticVertex(int form, const float* record, int instance, std::uint8_t* out);

class StaticMeshRenderObj;

class StaticMesh : public IMesh, public StaticMeshDefs {
 public:
  StaticMesh() = default;
  ~StaticMesh() override;
  int GetType() const override { return kMeshStatic; }
  bool Load(KOB::IReadStream& stream, const char* name) override;
  IRenderObj* CreateRenderObj() override;
  int GetInstanceCount() const override { return instanceCount; }
  int GetVertexCount() const override { return vertexCount; }
  int GetTriangleCount() const override { return indexCount / 3; }
  // The declaration of the mesh's packed layout.
  int GetDeclaration() const;

  Sphere sphere;
  Box box;
  KOB::RCPtr<VertexBuffer> vertexBuffer;
  KOB::RCPtr<IndexBuffer> indexBuffer;
  int vertexCount = 0;
  int indexCount = 0;
  int instanceCount = 1;
  int form = 1;
};

// The render object and render operation of one placed static mesh.
class StaticMeshRenderObj : public IRenderObj, public IRenderOp {
 public:
  StaticMeshRenderObj();
  ~StaticMeshRenderObj() override;

  void SetMesh(IMesh* mesh) override;
  void SetAnimation(IRenderAnim*) override {}
  void SetShader(Shader* shader) override;
  void SetMaterial(Material* material) override;
  void SetInstShParamsCallback(IInstShParamsCallback* callback) override { instanceCallback = callback; }
  void AddToQueue(IRenderQueue& queue) override;
  void SetTime(std::int32_t ms) override;
  bool GetStateFlag() const override { return false; }
  Sphere GetBoundingSphere() const override;
  Box GetBoundingBox() const override;
  Material* GetMaterial() const override { return m_Material.Get(); }
  float GetFinalOpacity() const override;
  int GetClassId() const override { return kClassStaticMeshRenderObj; }

  Shader* GetShader() override { return m_Shader.Get(); }
  void SetShaderParams(Shader* shader) override;
  void SetInstanceParams(Shader* shader) override;
  void SetInstanceSlot(Shader* shader) override;
  void GetGeometry(int& streamCount, std::uint32_t& vertexCount, IndexBuffer*& indexBuffer,
                   std::uint32_t& startIndex, std::uint32_t& indexCount) override;
  void GetVertexStream(int stream, VertexBuffer*& buffer, std::uint32_t& firstVertex) override;
  int GetVertexDeclaration() override;
  bool IsTransparent() override { return false; }
  float GetDepth() override { return 0; }
  unsigned GetMaxInstances() override;
  void AddQueueRef() override { IRenderObj::AddQueueRef(); }
  void ReleaseQueueRef() override { IRenderObj::ReleaseQueueRef(); }

  // The texture scroll phase (0 to 1), read by shaders as "TexOffset".
  float GetScrollPhase() const { return m_ScrollPhase; }
  StaticMesh* GetStaticMesh() const { return m_StaticMesh; }
  // The clock SetTime reads (the animation-time manager's by default); tests set their own.
  static void SetClock(std::int32_t (*clock)());

 private:
  bool ShadowPass(Shader* shader) const;

  KOB::RCPtr<IMesh> m_Mesh;
  StaticMesh* m_StaticMesh = nullptr;
  KOB::RCPtr<Shader> m_Shader;
  KOB::RCPtr<Material> m_Material;
  float m_ScrollPhase = 0;
};

namespace StaticMeshFactory {
// Creates the static mesh cache and the two vertex declarations (a declaration the device
// refuses is a fatal graphics error). The pools must outlive Shutdown.
void Init(Platform::Gfx::IDevice* device, IVertexBufferServer* vertexBuffers, IIndexBufferServer* indexBuffers);
// Deletes the cache (releasing its meshes) and the declarations.
void Shutdown();
// The declaration of layout A (forms 1, 3) or B (forms 2, 5); 0 outside Init and Shutdown.
int GetDeclaration(int form);
}  // namespace StaticMeshFactory

// The static mesh of a file, loaded on its first request with instanceCount copies (form 1
// only); null when the file is missing or refused. Later requests return the cached mesh
// whatever count they ask.
KOB::RCPtr<IMesh> GetStaticMesh(const char* name, int instanceCount = 1);
// The cache, for its counts and flushes; null outside Init and Shutdown.
MeshCache* GetStaticMeshCache();

}  // namespace XJ

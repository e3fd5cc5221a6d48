// The renderer's render object: placement, world bounds, render flags and opacity, its slots in
// the terrain's object grid and in the collector, and the per-object shader parameters that every
// draw of the object sets on its shader.
#pragma once
#include <cstdint>

#include "KOB/crAtom.h"
#include "TAZ/geObject.h"
#include "XJ/xjSceneMath.h"

namespace XJ {

class IRenderQueue;
class IInstShParamsCallback;
class IMesh;
class IRenderAnim;
class Shader;
class Material;

// Render flags of a render object, recomputed each time it is queued.
enum RenderFlags : std::uint32_t {
  RF_PRESET1 = 0x1,
  RF_PRESET2 = 0x2,
  RF_RECEIVE_SHADOW = 0x4,
  RF_SHADOW_EXTRA = 0x10,
};

// Class ids of the render object kinds.
enum : int {
  kClassGameRenderObj = 27214,
  kClassStaticMeshRenderObj = 40365,
  kClassSkinMeshRenderObj = 2497,
  kClassVertexMeshRenderObj = 4369,
  kClassParRenderObj = 681,
};

// One per-object shader parameter: the kind sits in the top 8 bits of `slot`, the parameter's
// index in the shader's instance parameters in the low 24 (kUnresolved when absent).
struct InstanceShaderParam {
  enum Kind : std::uint32_t { kFloat = 0, kVector = 1 };
  static constexpr std::uint32_t kUnresolved = 0xFFFFFF;
  KOB::Atom name;
  std::uint32_t slot = kUnresolved;
  const void* value = nullptr;  // owned by the render object

  std::uint32_t Kind() const { return slot >> 24; }
  std::uint32_t Index() const { return slot & kUnresolved; }
};

class IRenderObj : public TAZ::IRenderObj {
 public:
  static constexpr int kMaxInstanceParams = 4;

  ~IRenderObj() override = default;
  virtual void SetMesh(IMesh* mesh) = 0;
  virtual void SetAnimation(IRenderAnim* anim) = 0;
  virtual void SetShader(Shader* shader) = 0;
  virtual void SetMaterial(Material* material) = 0;
  virtual void SetInstShParamsCallback(IInstShParamsCallback* callback) = 0;
  // Adds the object's draws with IRenderQueue::Add.
  virtual void AddToQueue(IRenderQueue& queue) = 0;
  // Recomputes the world sphere.
  virtual void Update() { UpdateWorldBounds(); }
  virtual void UpdateOpacity() {}
  virtual void UpdateSkeleton() {}
  virtual void Reload() {}
  virtual void SetTime(std::int32_t ms) = 0;
  // The state's noshadow mark.
  virtual bool GetStateFlag() const = 0;
  // The local bounding sphere.
  virtual Sphere GetBoundingSphere() const = 0;
  virtual Box GetBoundingBox() const = 0;
  virtual void SetFlags(std::uint32_t flags) { m_Flags = flags; }
  virtual int FindBone(const char* name) const { return -1; }
  virtual void GetBoneMatrix(int bone, Matrix& out) const {}
  virtual Material* GetMaterial() const { return nullptr; }
  virtual void SetOpacity(float opacity) { m_Opacity = opacity; }
  virtual float GetOpacity() const { return m_Opacity; }
  // The opacity the object shows with: its own opacity times any fade of its own.
  virtual float GetFinalOpacity() const = 0;
  virtual void SetGridIndex(int index) { m_GridIndex = index; }
  virtual int GetGridIndex() const { return m_GridIndex; }
  virtual int GetClassId() const = 0;

  // World sphere: the local centre through the frame, the radius times the frame's scale.
  void UpdateWorldBounds();
  // Appends a parameter to both arrays, unresolved; ignored once four are held.
  void AddInstanceParam(KOB::Atom name, std::uint32_t kind, const void* value);
  // Forgets every parameter (their values live in whoever added them).
  void ClearInstanceParams();
  // Resolves the parameters against the shader and, when it has one, its shadow-map variant.
  void BindInstanceParams(Shader* shader);

  void SetGcIndex(int index) { m_GcIndex = index; }
  int GetGcIndex() const { return m_GcIndex; }
  void SetLastUse(std::int32_t ms) { m_LastUse = ms; }
  std::int32_t GetLastUse() const { return m_LastUse; }
  void SetShadowDistance(float ratio) { m_ShadowDistance = ratio; }
  float GetShadowDistance() const { return m_ShadowDistance; }
  std::uint32_t GetFlags() const { return m_Flags; }
  const Sphere& GetWorldSphere() const { return m_WorldSphere; }
  Frame& GetFrame() { return m_Frame; }
  const Frame& GetFrame() const { return m_Frame; }
  // Whether the view test let the object through in the frame it was last queued.
  bool IsVisible() const { return m_Visible; }
  void SetVisible(bool visible) { m_Visible = visible; }
  void AddQueueRef() { ++m_QueueRefs; }
  void ReleaseQueueRef() { --m_QueueRefs; }
  int GetQueueRefs() const { return m_QueueRefs; }
  int GetInstanceParamCount() const { return m_InstanceParamCount; }
  // The parameters for a draw with the shader: the shadow pass uses the second array.
  const InstanceShaderParam* GetInstanceParams(bool shadowPass) const {
    return m_InstanceParams[shadowPass ? 1 : 0];
  }

 protected:
  float m_Extra[2] = {0, 0};  // for derived classes

 private:
  Frame m_Frame;
  Sphere m_WorldSphere{};
  std::uint32_t m_Flags = 0;
  float m_Opacity = 1.0f;
  int m_GridIndex = -1;
  int m_GcIndex = -1;
  std::int32_t m_LastUse = 0;
  int m_QueueRefs = 0;
  float m_ShadowDistance = 0;
  InstanceShaderParam m_InstanceParams[2][kMaxInstanceParams];
  int m_InstanceParamCount = 0;
  bool m_Visible = true;
};

}  // namespace XJ

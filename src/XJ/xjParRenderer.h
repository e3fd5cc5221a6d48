// Drawing particle systems: the render object of one system instance, whose batches are written
// as quads into ranges of one dynamic vertex buffer once per simulation step and blended between
// the last two steps in the vertex shader, and the one particle renderer: the engine thread that
// steps the simulation every 125 ms, the owner of the shared buffers and the two particle
// shaders, and the list of objects waiting to be prepared in the current frame.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crRefCount.h"
#include "KOB/crStatsSender.h"
#include "TAZ/geThread.h"
#include "XJ/xjFrameHooks.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjSceneMath.h"

namespace Platform::Gfx {
class IDevice;
}

namespace XJ {

class Texture;
class TextureCache;
class ShaderCache;
class DynVBStack;
class Engine;

namespace Particles {
class IRenderObj;
class Behavior;
}

// Bytes of one particle vertex; four vertices make a particle's quad.
constexpr std::uint32_t kParticleVertexBytes = 32;
// The shared quad indices are 16-bit: four vertices a particle.
constexpr int kMaxParticleLimit = 16384;

// The c and s words of a camera-facing vertex: half the size times 1000, turned by the angle in
// whole degrees, held to the 16-bit range.
void ParticleCornerWords(float angle, float size, std::int16_t& c, std::int16_t& s);
// (p - centre) x 32767 / half extent, held to the 16-bit range.
std::int16_t QuantiseCoordinate(float p, float centre, float halfExtent);
// (now - previous) / (filled - previous) in 0..1; 1 when the interval is empty.
float ParticleTween(std::int32_t now, std::int32_t previous, std::int32_t filled);

class ParRenderObj : public IRenderObj, public IFrameHooks {
 public:
  class ParRenderOp : public IRenderOp {
   public:
    ~ParRenderOp() override;
    Shader* GetShader() override { return shader.Get(); }
    void SetShaderParams(Shader* s) override;
    void GetGeometry(int& streamCount, std::uint32_t& vertexCount, IndexBuffer*& indexBuffer,
                     std::uint32_t& startIndex, std::uint32_t& indexCount) override;
    void GetVertexStream(int stream, VertexBuffer*& buffer, std::uint32_t& firstVertex) override;
    int GetVertexDeclaration() override { return declaration; }
    bool IsTransparent() override { return true; }
    float GetDepth() override { return depth; }
    unsigned GetMaxInstances() override { return 1; }
    void AddQueueRef() override {}
    void ReleaseQueueRef() override {}

    void Setup(Particles::IRenderObj* system, int batch, bool facing);
    // Writes the op's particles into a new range; sort: particle indices far to near, or null.
    void Fill(const Matrix& world, const std::vector<std::pair<float, int>>* sort);

    Particles::IRenderObj* system = nullptr;
    KOB::RCPtr<VertexBuffer> range;
    int batch = 0;
    bool facing = false;
    std::vector<KOB::RCPtr<Texture>> textures;  // by behaviour index
    KOB::RCPtr<Texture> mainTexture;
    KOB::RCPtr<Shader> shader;
    std::uint32_t srcBlend = 0, dstBlend = 0;
    int declaration = 0;
    float tween = 1, depth = 0;
    Vec3 centre, halfExtent;
    Box box{};
    Matrix world = Matrix::Identity();
    std::uint32_t flags = 0;
    bool blackFog = false, global = false;
    int count = 0;
    bool align = false;
    Vec3 alignDirection;
  };

  // The name must be one the particle manager knows; createdMs on the animation clock.
  ParRenderObj(const KOB::Atom& name, std::int32_t createdMs);
  // Draws a system placed on its own (at its position), taking it over.
  explicit ParRenderObj(std::unique_ptr<Particles::IRenderObj> system);
  ~ParRenderObj() override;

  void SetMesh(IMesh*) override {}
  void SetAnimation(IRenderAnim*) override {}
  void SetShader(Shader*) override {}
  void SetMaterial(Material*) override {}
  void SetInstShParamsCallback(IInstShParamsCallback*) override {}
  void AddToQueue(IRenderQueue& queue) override;
  void Update() override;
  void SetTime(std::int32_t) override {}
  bool GetStateFlag() const override { return true; }
  Sphere GetBoundingSphere() const override { return m_Sphere; }
  Box GetBoundingBox() const override { return m_Box; }
  float GetFinalOpacity() const override { return GetOpacity(); }
  int GetClassId() const override { return kClassParRenderObj; }
  void OnSceneBegin() override;

  void Stop(bool shorten);
  int GetLifeState() const;
  void BuildOps();
  void Prepare();
  void Submit(IRenderQueue& queue);
  void SortParticles(std::vector<std::pair<float, int>>& out) const;

  Particles::IRenderObj* GetSystem() const { return m_System; }
  const std::vector<std::unique_ptr<ParRenderOp>>& GetOps() const { return m_Ops; }
  bool IsDepthSorted() const { return m_DepthSort; }
  std::int32_t GetFilledTime() const { return m_FilledTime; }
  int scratch = 0;

 private:
  Particles::IRenderObj* m_System = nullptr;
  std::int32_t m_FilledTime = 0, m_PreviousTime = 0;
  Sphere m_Sphere{};
  Box m_Box{};
  std::vector<std::unique_ptr<ParRenderOp>> m_Ops;
  bool m_DepthSort = false;
};

class ParRenderer : public TAZ::DynamicThread, public KOB::StatsSender {
 public:
  // Joins the real-time manager (when there is one) and installs the batch test.
  ParRenderer(Platform::Gfx::IDevice* device, TextureCache* textures, ShaderCache* shaders);
  ~ParRenderer() override;
  static ParRenderer* Get();

  void Run() override;
  void OnEnd() override {}
  char* Report(char* out, char* end, float, int) override { return out; }

  // Applies MaxParticles (held to 1..kMaxParticleLimit; below 1 nothing is drawn).
  void BuildSharedBuffers();
  // Thins and prepares the pending objects, then submits them.
  void RenderPending();
  void AddPending(ParRenderObj* object, IRenderQueue* queue) { m_Pending.emplace_back(object, queue); }
  void RemovePending(ParRenderObj* object);
  // Takes over the systems placed on their own, drops those that have ended and queues the others
  // for drawing (before RenderPending).
  void QueuePlaced(Engine& engine);
  const std::vector<std::unique_ptr<ParRenderObj>>& GetPlaced() const { return m_Placed; }
  // Drops every placed system, drawn or not yet taken over (the world they stood in goes).
  void ClearPlaced();
  std::size_t GetPendingCount() const { return m_Pending.size(); }
  static bool CanBatch(Particles::Behavior* a, Particles::Behavior* b);

  int GetLimit() const { return m_Limit; }
  DynVBStack* GetStack() const { return m_Stack.get(); }
  IndexBuffer* GetIndexBuffer() const { return m_Indices.Get(); }
  TextureCache* GetTextures() const { return m_Textures; }
  KOB::RCPtr<Shader> GetShader(bool facing);
  int GetDeclaration(bool facing) const { return facing ? m_DeclFN : m_DeclFC; }
  std::vector<std::pair<float, int>>& GetSortArray() { return m_Sort; }

  // The near plane of the view (the engine's frustum when there is an engine).
  Plane GetNearPlane() const;
  void SetNearPlane(const Plane& plane) { m_NearPlane = plane; }
  // The animation clock (ms) the tween and the simulation read; null: the animation manager.
  static void SetAnimClock(int (*clock)());
  static std::int32_t AnimNow();

 private:
  Platform::Gfx::IDevice* m_Device;
  TextureCache* m_Textures;
  ShaderCache* m_Shaders;
  int m_Limit = 0;
  std::unique_ptr<DynVBStack> m_Stack;
  std::vector<std::pair<float, int>> m_Sort;
  KOB::RCPtr<IndexBuffer> m_Indices;
  int m_DeclFC = 0, m_DeclFN = 0;
  KOB::RCPtr<Shader> m_ShaderFC, m_ShaderFN;
  bool m_ShadersTried = false;
  std::vector<std::pair<ParRenderObj*, IRenderQueue*>> m_Pending;
  std::vector<std::unique_ptr<ParRenderObj>> m_Placed;
  Plane m_NearPlane;
};

// The engine's start-up and shut-down of particles: the manager reads "Particles", the renderer
// is made; StopParticles removes both.
void StartParticles(Platform::Gfx::IDevice* device, TextureCache* textures, ShaderCache* shaders);
void StopParticles();

}  // namespace XJ

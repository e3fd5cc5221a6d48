// The render queue of one pass: collects draws (render ops), sorts each shader's draws by the
// resources they bind, draws compatible neighbours as one instanced draw, and draws transparent
// ops apart, back to front.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/plGfx.h"

namespace XJ {

class Shader;
class VertexBuffer;
class IndexBuffer;

// Called after an op's own parameters to set per-object instance parameters.
class IInstShParamsCallback {
 public:
  virtual ~IInstShParamsCallback() = default;
  virtual void SetParams(Shader* shader) = 0;
};

// One draw.
class IRenderOp {
 public:
  virtual ~IRenderOp() = default;
  virtual Shader* GetShader() = 0;
  virtual void SetShaderParams(Shader*) {}
  virtual void SetInstanceParams(Shader*) {}
  virtual void SetInstanceSlot(Shader*) {}
  virtual void GetGeometry(int& streamCount, std::uint32_t& vertexCount, IndexBuffer*& indexBuffer,
                           std::uint32_t& startIndex, std::uint32_t& indexCount) = 0;
  virtual void GetVertexStream(int stream, VertexBuffer*& buffer, std::uint32_t& firstVertex) = 0;
  virtual int GetVertexDeclaration() = 0;
  virtual bool IsTransparent() { return false; }
  virtual float GetDepth() { return 0; }
  virtual unsigned GetMaxInstances() { return 1; }
  virtual void AddQueueRef() = 0;
  virtual void ReleaseQueueRef() = 0;

  IInstShParamsCallback* instanceCallback = nullptr;
};

// The draws of one pass of a frame.
class IRenderQueue {
 public:
  virtual ~IRenderQueue() = default;
  virtual void Clear() = 0;
  // The op must stay alive until the queue is drawn or cleared.
  virtual void Add(IRenderOp* op) = 0;
  virtual void RenderOpaque(bool blend) = 0;
  virtual void RenderTransparent() = 0;
  virtual int GetCount() const = 0;
  // Effects apply their own states; the hook is kept for callers that install one.
  virtual void SetStateManager(void* hook) = 0;
};

class RenderQueue : public IRenderQueue {
 public:
  // shadowPass: every op is drawn with its shader's shadow-map variant; ops without one are
  // dropped.
  RenderQueue(Platform::Gfx::IDevice* device, bool shadowPass) : m_Device(device), m_ShadowPass(shadowPass) {}
  // A new queue owned by the caller.
  static RenderQueue* Create(Platform::Gfx::IDevice* device, bool shadowPass) {
    return new RenderQueue(device, shadowPass);
  }

  void Clear() override;
  void Add(IRenderOp* op) override;
  void RenderOpaque(bool blend) override;
  void RenderTransparent() override;
  int GetCount() const override { return m_Count; }
  void SetStateManager(void* hook) override { m_StateManager = hook; }
  // The largest run drawn as one instanced draw ("MaxInstanceCap"); at least 1.
  void SetMaxInstanceCap(unsigned cap) { m_Cap = cap ? cap : 1; }
  std::uint64_t GetSavedDraws() const { return m_SavedDraws; }

  struct Record {
    VertexBuffer* vertexBuffer[2];
    int d3dVertexBuffer[2];
    std::uint32_t streamPos[2];
    int streamCount;
    IndexBuffer* indexBuffer;
    int d3dIndexBuffer;
    std::uint32_t startIndex;
    std::uint32_t indexCount;
    std::uint32_t vertexCount;
    int declaration;
    IRenderOp* op;
    Shader* shader;
    float depth;
  };

 private:
  // Fills m_Order with the bin's records in drawing order.
  void SortBin(const std::vector<Record>& bin, bool transparent);
  void DrawBin(const std::vector<Record>& bin);
  void Bind(const Record& r, Platform::Gfx::StreamDraw& draw);

  Platform::Gfx::IDevice* m_Device;
  bool m_ShadowPass;
  std::vector<std::vector<Record>> m_Bins;
  std::vector<Record> m_Transparent;
  std::vector<std::uint32_t> m_Order;  // 32-bit: a bin may hold any number of records
  int m_Count = 0;
  unsigned m_Cap = 8;
  std::uint64_t m_SavedDraws = 0;
  void* m_StateManager = nullptr;
};

}  // namespace XJ

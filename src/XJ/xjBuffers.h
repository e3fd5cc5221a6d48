// Vertex and index buffers handed out by buffer servers: a plain server makes one device buffer
// per request, the list servers carve ranges out of one large buffer (a BWList over its bytes),
// and a dynamic stack hands out ranges of one dynamic buffer for geometry rebuilt every frame.
// Locking writes into a memory copy; unlocking uploads the locked range.
#pragma once
#include <cstdint>
#include <vector>

#include "KOB/crRefCount.h"
#include "XJ/crBWList.h"
#include "XJ/reRenderDevice.h"
#include "platform/plGfx.h"

namespace XJ {

// One device buffer and its memory copy.
class DeviceBuffer : public KOB::CRefCounted {
 public:
  DeviceBuffer(int id, std::uint32_t bytes, bool index);
  ~DeviceBuffer() override;
  int id;
  std::uint32_t bytes;
  bool index;
  std::vector<std::uint8_t> copy;
};

// Live device buffers and their bytes, with the highest values reached.
struct BufferStats {
  int live = 0, maxLive = 0;
  std::uint64_t bytes = 0, maxBytes = 0;
};
const BufferStats& GetVertexBufferStats();
const BufferStats& GetIndexBufferStats();

class VertexBuffer : public KOB::CRefCounted {
 public:
  VertexBuffer(DeviceBuffer* buffer, std::uint32_t baseOffset, std::uint32_t count, std::uint32_t stride);
  // Pointer to vertices [first, first + count); null (logged) when the range is outside the buffer.
  virtual std::uint8_t* Lock(std::uint32_t first, std::uint32_t count, bool discard);
  void Unlock();
  static void SetDevice(Platform::Gfx::IDevice* device);

  KOB::RCPtr<DeviceBuffer> d3dBuffer;
  std::uint32_t baseOffset, count, stride;

 protected:
  std::uint32_t m_LockOffset = 0, m_LockSize = 0;
  bool m_Locked = false;
};

class IndexBuffer : public KOB::CRefCounted {
 public:
  IndexBuffer(DeviceBuffer* buffer, std::uint32_t baseOffset, std::uint32_t count);
  std::uint16_t* Lock(std::uint32_t first, std::uint32_t count);
  void Unlock();

  KOB::RCPtr<DeviceBuffer> d3dBuffer;
  std::uint32_t baseOffset, count;

 private:
  std::uint32_t m_LockOffset = 0, m_LockSize = 0;
  bool m_Locked = false;
};

enum BufferFlags : unsigned { BUF_STATIC = 1, BUF_DYNAMIC_INDEX = 2 };

class IVertexBufferServer {
 public:
  virtual ~IVertexBufferServer() = default;
  virtual void CreateVertexBuffer(KOB::RCPtr<VertexBuffer>& out, std::uint32_t count, std::uint32_t stride,
                                  unsigned flags) = 0;
  virtual std::uint32_t GetTotalSize() = 0;
  virtual std::uint32_t GetFreeSize() = 0;
  virtual int GetAllocCount() = 0;
};

class IIndexBufferServer {
 public:
  virtual ~IIndexBufferServer() = default;
  virtual void CreateIndexBuffer(KOB::RCPtr<IndexBuffer>& out, std::uint32_t count, unsigned flags) = 0;
};

// One device buffer per request. A vertex buffer that cannot be made is fatal; an index buffer
// that cannot be made is logged and null.
class StdVertexBufferServer : public IVertexBufferServer {
 public:
  static StdVertexBufferServer& Instance();
  void CreateVertexBuffer(KOB::RCPtr<VertexBuffer>& out, std::uint32_t count, std::uint32_t stride,
                          unsigned flags) override;
  std::uint32_t GetTotalSize() override { return 0; }
  std::uint32_t GetFreeSize() override { return 0; }
  int GetAllocCount() override { return 0; }
};

class StdIndexBufferServer : public IIndexBufferServer {
 public:
  static StdIndexBufferServer& Instance();
  void CreateIndexBuffer(KOB::RCPtr<IndexBuffer>& out, std::uint32_t count, unsigned flags) override;
};

// Ranges of one large buffer; every range must be released before the list is destroyed.
class VertexBufferList : public IVertexBufferServer {
 public:
  explicit VertexBufferList(KOB::RCPtr<VertexBuffer> buffer);
  void CreateVertexBuffer(KOB::RCPtr<VertexBuffer>& out, std::uint32_t count, std::uint32_t stride,
                          unsigned flags) override;
  std::uint32_t GetTotalSize() override { return m_Spans.GetTotal(); }
  std::uint32_t GetFreeSize() override { return m_Spans.GetFree(); }
  int GetAllocCount() override { return m_Spans.GetUsedCount(); }
  void Release(std::uint32_t start) { m_Spans.Release(start); }
  const KOB::RCPtr<VertexBuffer>& GetBuffer() const { return m_Buffer; }

 private:
  KOB::RCPtr<VertexBuffer> m_Buffer;
  BWList m_Spans;
};

class IndexBufferList : public IIndexBufferServer {
 public:
  explicit IndexBufferList(KOB::RCPtr<IndexBuffer> buffer);
  void CreateIndexBuffer(KOB::RCPtr<IndexBuffer>& out, std::uint32_t count, unsigned flags) override;
  std::uint32_t GetTotalSize() { return m_Spans.GetTotal(); }
  std::uint32_t GetFreeSize() { return m_Spans.GetFree(); }
  int GetAllocCount() { return m_Spans.GetUsedCount(); }
  void Release(std::uint32_t start) { m_Spans.Release(start); }

 private:
  KOB::RCPtr<IndexBuffer> m_Buffer;
  BWList m_Spans;
};

class DynVB;

// Ranges of one dynamic buffer, handed out from the front; the space is reused once every range
// of the cycle is released. A device reset kills every live range.
class DynVBStack : public IVertexBufferServer, public DeviceLostRestorer {
 public:
  // Null when the buffer cannot be made.
  static DynVBStack* Create(std::uint32_t count, std::uint32_t stride);
  ~DynVBStack() override;
  void CreateVertexBuffer(KOB::RCPtr<VertexBuffer>& out, std::uint32_t count, std::uint32_t stride,
                          unsigned flags) override;
  std::uint32_t GetTotalSize() override { return m_Buffer ? m_Buffer->count * m_Buffer->stride : 0; }
  std::uint32_t GetFreeSize() override { return GetTotalSize() - m_UsedBytes; }
  int GetAllocCount() override { return m_LiveCount; }
  void ClearDevResources() override;
  void OnResetDevice() override;
  bool TakeDiscard() { return m_DiscardNext ? (m_DiscardNext = false, true) : false; }
  void ReleaseRange(DynVB* range);

 private:
  DynVBStack() = default;
  KOB::RCPtr<VertexBuffer> m_Buffer;
  int m_LiveCount = 0;
  std::uint32_t m_UsedBytes = 0;
  bool m_DiscardNext = true;
  std::uint32_t m_SavedCount = 0, m_SavedStride = 0;
  std::vector<DynVB*> m_Live;
};

class DynVB : public VertexBuffer {
 public:
  static constexpr int kDead = 30000;
  DynVB(DynVBStack* stack, DeviceBuffer* buffer, std::uint32_t baseOffset, std::uint32_t count,
        std::uint32_t stride, int index)
      : VertexBuffer(buffer, baseOffset, count, stride), stack(stack), index(index) {}
  ~DynVB() override;
  std::uint8_t* Lock(std::uint32_t first, std::uint32_t count, bool discard) override;
  // Whether the last lock discarded the whole buffer.
  bool lastLockDiscarded = false;
  DynVBStack* stack;
  int index;
};

}  // namespace XJ

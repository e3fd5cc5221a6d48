/*
 * Creates device buffers, each with a memory copy, and hands them out whole or as byte ranges.
 * Callers write into the copy through Lock, and Unlock sends the locked bytes to the device.
 * Creation goes through MakeBuffer, which uses the one device given to VertexBuffer::SetDevice, so
 * that call must come before the first request, for index buffers too. Ranges give their bytes
 * back from their destructors, so a list has to outlive its ranges, while the dynamic stack marks
 * its live ranges dead before it goes.
 */
#include "XJ/xjBuffers.h"

#include "XJ/xjLog.h"

namespace XJ {

namespace {
Platform::Gfx::IDevice* g_Device = nullptr;
BufferStats g_VertexStats, g_IndexStats;

// sign is 1 or -1. The byte total is unsigned, so a branch adds or subtracts instead of
// multiplying by sign. The peaks never come down again.
void Count(BufferStats& s, std::uint32_t bytes, int sign) {
  s.live += sign;
  s.bytes = sign > 0 ? s.bytes + bytes : s.bytes - bytes;
  if (s.live > s.maxLive) s.maxLive = s.live;
  if (s.bytes > s.maxBytes) s.maxBytes = s.bytes;
}

// A new device buffer, or null when none can be made.
DeviceBuffer* MakeBuffer(std::uint32_t bytes, bool index, bool dynamic) {
  if (!g_Device || bytes == 0) return nullptr;
  const int id = g_Device->CreateBuffer(bytes, index, dynamic);
  return id ? new DeviceBuffer(id, bytes, index) : nullptr;
}

class VBLVertexBuffer : public VertexBuffer {
 public:
  VBLVertexBuffer(VertexBufferList* list, DeviceBuffer* b, std::uint32_t base, std::uint32_t count,
                  std::uint32_t stride)
      : VertexBuffer(b, base, count, stride), m_List(list) {}
  // The list counts its spans from its own start, so the offset of its buffer comes off first: a
  // range at 4096 in a buffer that starts at 1024 releases span 3072.
  ~VBLVertexBuffer() override { m_List->Release(baseOffset - m_List->GetBuffer()->baseOffset); }

 private:
  VertexBufferList* m_List;
};

class VBLIndexBuffer : public IndexBuffer {
 public:
  VBLIndexBuffer(IndexBufferList* list, DeviceBuffer* b, std::uint32_t base, std::uint32_t count,
                 std::uint32_t listBase)
      : IndexBuffer(b, base, count), m_List(list), m_ListBase(listBase) {}
  ~VBLIndexBuffer() override { m_List->Release(baseOffset - m_ListBase); }

 private:
  IndexBufferList* m_List;
  // Kept here because the index list does not expose its buffer, and the destructor needs this
  // start to get back to the span.
  std::uint32_t m_ListBase;
};

}  // namespace

DeviceBuffer::DeviceBuffer(int i, std::uint32_t b, bool ix) : id(i), bytes(b), index(ix), copy(b) {
  Count(index ? g_IndexStats : g_VertexStats, bytes, 1);
}

DeviceBuffer::~DeviceBuffer() {
  Count(index ? g_IndexStats : g_VertexStats, bytes, -1);
  if (g_Device) g_Device->DestroyBuffer(id);
}

const BufferStats& GetVertexBufferStats() { return g_VertexStats; }
const BufferStats& GetIndexBufferStats() { return g_IndexStats; }

void VertexBuffer::SetDevice(Platform::Gfx::IDevice* device) { g_Device = device; }

VertexBuffer::VertexBuffer(DeviceBuffer* b, std::uint32_t base, std::uint32_t n, std::uint32_t s)
    : d3dBuffer(b), baseOffset(base), count(n), stride(s) {}

std::uint8_t* VertexBuffer::Lock(std::uint32_t first, std::uint32_t n, bool) {
  // The 64-bit sums keep a large first or n from wrapping past the checks below. first is compared
  // with count before the subtraction, which would wrap otherwise.
  const std::uint64_t offset = baseOffset + std::uint64_t(stride) * first, size = std::uint64_t(stride) * n;
  if (!d3dBuffer || first > count || n > count - first || offset + size > d3dBuffer->bytes) {
    LogGfxError(0, "VertexBuffer lock failed");
    return nullptr;
  }
  m_LockOffset = std::uint32_t(offset);
  m_LockSize = std::uint32_t(size);
  m_Locked = true;
  return d3dBuffer->copy.data() + offset;
}

void VertexBuffer::Unlock() {
  // Without a successful Lock before it, this uploads nothing and logs.
  if (!m_Locked || !g_Device ||
      !g_Device->WriteBuffer(d3dBuffer->id, m_LockOffset, d3dBuffer->copy.data() + m_LockOffset, m_LockSize))
    LogGfxError(0, "VertexBuffer unlock failed");
  m_Locked = false;
}

IndexBuffer::IndexBuffer(DeviceBuffer* b, std::uint32_t base, std::uint32_t n)
    : d3dBuffer(b), baseOffset(base), count(n) {}

std::uint16_t* IndexBuffer::Lock(std::uint32_t first, std::uint32_t n) {
  const std::uint64_t offset = baseOffset + 2ull * first, size = 2ull * n;
  if (!d3dBuffer || first > count || n > count - first || offset + size > d3dBuffer->bytes || (offset & 1)) {
    LogGfxError(0, "IndexBuffer lock failed");
    return nullptr;
  }
  m_LockOffset = std::uint32_t(offset);
  m_LockSize = std::uint32_t(size);
  m_Locked = true;
  return reinterpret_cast<std::uint16_t*>(d3dBuffer->copy.data() + offset);
}

void IndexBuffer::Unlock() {
  if (!m_Locked || !g_Device ||
      !g_Device->WriteBuffer(d3dBuffer->id, m_LockOffset, d3dBuffer->copy.data() + m_LockOffset, m_LockSize))
    LogGfxError(0, "IndexBuffer unlock failed");
  m_Locked = false;
}

StdVertexBufferServer& StdVertexBufferServer::Instance() {
  static StdVertexBufferServer server;
  return server;
}

void StdVertexBufferServer::CreateVertexBuffer(KOB::RCPtr<VertexBuffer>& out, std::uint32_t n,
                                               std::uint32_t stride, unsigned flags) {
  out = nullptr;
  const std::uint64_t bytes = std::uint64_t(n) * stride;
  // Vertex buffers are dynamic unless BUF_STATIC is set; index buffers are the reverse, static
  // unless BUF_DYNAMIC_INDEX is set. A size past 32 bits fails here, before the cast could shorten
  // it.
  DeviceBuffer* b = bytes <= 0xFFFFFFFFu ? MakeBuffer(std::uint32_t(bytes), false, !(flags & BUF_STATIC)) : nullptr;
  if (!b) FatalGfxError(0, "failed to allocate IDirect3DVertexBuffer9 (%u bytes)", unsigned(bytes));
  out = new VertexBuffer(b, 0, n, stride);
}

StdIndexBufferServer& StdIndexBufferServer::Instance() {
  static StdIndexBufferServer server;
  return server;
}

void StdIndexBufferServer::CreateIndexBuffer(KOB::RCPtr<IndexBuffer>& out, std::uint32_t n, unsigned flags) {
  out = nullptr;
  const std::uint64_t bytes = 2ull * n;
  DeviceBuffer* b = bytes <= 0xFFFFFFFFu ? MakeBuffer(std::uint32_t(bytes), true, flags & BUF_DYNAMIC_INDEX) : nullptr;
  if (!b) {
    LogGfxError(0, "Failed to allocate IDirect3DIndexBuffer9 (%u bytes)", unsigned(bytes));
    return;
  }
  out = new IndexBuffer(b, 0, n);
}

VertexBufferList::VertexBufferList(KOB::RCPtr<VertexBuffer> buffer)
    : m_Buffer(std::move(buffer)), m_Spans(m_Buffer ? m_Buffer->count * m_Buffer->stride : 0) {}

void VertexBufferList::CreateVertexBuffer(KOB::RCPtr<VertexBuffer>& out, std::uint32_t n, std::uint32_t stride,
                                          unsigned) {
  out = nullptr;
  const std::uint64_t bytes = std::uint64_t(n) * stride;
  std::uint32_t start = 0;
  if (bytes == 0 || bytes > 0xFFFFFFFFu || !m_Spans.Allocate(std::uint32_t(bytes), start)) return;
  out = new VBLVertexBuffer(this, m_Buffer->d3dBuffer.Get(), m_Buffer->baseOffset + start, n, stride);
}

IndexBufferList::IndexBufferList(KOB::RCPtr<IndexBuffer> buffer)
    : m_Buffer(std::move(buffer)), m_Spans(m_Buffer ? 2 * m_Buffer->count : 0) {}

void IndexBufferList::CreateIndexBuffer(KOB::RCPtr<IndexBuffer>& out, std::uint32_t n, unsigned) {
  out = nullptr;
  std::uint32_t start = 0;
  // The limit on n keeps 2 * n within 32 bits.
  if (n == 0 || n > 0x7FFFFFFFu || !m_Spans.Allocate(2 * n, start)) return;
  out = new VBLIndexBuffer(this, m_Buffer->d3dBuffer.Get(), m_Buffer->baseOffset + start, n, m_Buffer->baseOffset);
}

DynVBStack* DynVBStack::Create(std::uint32_t n, std::uint32_t stride) {
  DeviceBuffer* b = MakeBuffer(n * stride, false, true);
  if (!b) return nullptr;
  DynVBStack* s = new DynVBStack;
  s->m_Buffer = new VertexBuffer(b, 0, n, stride);
  return s;
}

DynVBStack::~DynVBStack() { ClearDevResources(); }

void DynVBStack::CreateVertexBuffer(KOB::RCPtr<VertexBuffer>& out, std::uint32_t n, std::uint32_t stride,
                                    unsigned) {
  out = nullptr;
  const std::uint64_t bytes = std::uint64_t(n) * stride;
  if (!m_Buffer || GetFreeSize() < bytes) return;
  // The range starts where the previous one ended and remembers its slot in m_Live, so that
  // ReleaseRange can remove it without a search.
  DynVB* range = new DynVB(this, m_Buffer->d3dBuffer.Get(), m_UsedBytes, n, stride, int(m_Live.size()));
  ++m_LiveCount;
  m_UsedBytes += std::uint32_t(bytes);
  m_Live.push_back(range);
  out = range;
}

void DynVBStack::ReleaseRange(DynVB* range) {
  // Space comes back all at once: with ranges of 100 and 200 bytes, releasing one leaves 300 in
  // use, and releasing the other returns to 0 and requests a discard at the next lock.
  if (--m_LiveCount == 0) {
    m_UsedBytes = 0;
    m_DiscardNext = true;
  }
  const std::size_t i = std::size_t(range->index);
  // The last entry moves into the freed slot and learns its new index; if the range is itself the
  // last one, it is just written onto itself.
  m_Live[i] = m_Live.back();
  m_Live[i]->index = int(i);
  m_Live.pop_back();
}

void DynVBStack::ClearDevResources() {
  if (!m_Buffer) return;
  m_SavedCount = m_Buffer->count;
  m_SavedStride = m_Buffer->stride;
  // Each live range drops its reference, or it would keep the device buffer alive through the
  // reset. Once marked kDead, its Lock returns null and its destructor no longer touches the
  // stack, which may be gone by then.
  for (DynVB* r : m_Live) {
    r->d3dBuffer = nullptr;
    r->count = 0;
    r->index = DynVB::kDead;
  }
  m_Live.clear();
  m_Buffer = nullptr;
}

void DynVBStack::OnResetDevice() {
  DeviceBuffer* b = MakeBuffer(m_SavedCount * m_SavedStride, false, true);
  if (b) m_Buffer = new VertexBuffer(b, 0, m_SavedCount, m_SavedStride);
  // Ranges from before the reset are dead and will not call ReleaseRange, so the counts can start
  // at zero.
  m_LiveCount = 0;
  m_UsedBytes = 0;
  m_DiscardNext = true;
}

DynVB::~DynVB() {
  if (index != kDead) stack->ReleaseRange(this);
}

std::uint8_t* DynVB::Lock(std::uint32_t first, std::uint32_t n, bool) {
  if (index == kDead) return nullptr;
  // TakeDiscard clears the request, so one lock per cycle gets it and later locks leave the
  // earlier ranges' data valid.
  lastLockDiscarded = stack->TakeDiscard();
  return VertexBuffer::Lock(first, n, false);
}

}  // namespace XJ

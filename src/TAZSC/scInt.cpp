#include "TAZSC/scInt.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "KOB/crDebug.h"
#include "TAZSC/scIntImpl.h"

namespace TAZSC {

// Blocks of a chunk are never freed: interpreters stay cheap to take and give back.
struct InterpreterPool {
  static constexpr u32 kChunk = 2000;
  CInterpreter* freeList = nullptr;
  std::vector<void*> chunks;

  void* Take() {
    if (!freeList) {
      auto* chunk = static_cast<u8*>(
          ::operator new(sizeof(CInterpreter) * kChunk, std::align_val_t(alignof(CInterpreter))));
      chunks.push_back(chunk);
      for (u32 i = kChunk; i-- > 0;) {
        auto* in = reinterpret_cast<CInterpreter*>(chunk + i * sizeof(CInterpreter));
        *reinterpret_cast<CInterpreter**>(static_cast<void*>(in)) = freeList;
        freeList = in;
      }
    }
    CInterpreter* in = freeList;
    freeList = *reinterpret_cast<CInterpreter**>(static_cast<void*>(in));
    return in;
  }
  void Give(void* block) {
    *static_cast<CInterpreter**>(block) = freeList;
    freeList = static_cast<CInterpreter*>(block);
  }
  ~InterpreterPool() {
    for (void* c : chunks) ::operator delete(c, std::align_val_t(alignof(CInterpreter)));
  }
};

namespace {
InterpreterPool& Pool() {
  static InterpreterPool pool;
  return pool;
}
}  // namespace

// --- packed arguments ---

ArgPacker& ArgPacker::Bytes(const void* p, std::size_t n) {
  const u8* b = static_cast<const u8*>(p);
  m_Data.insert(m_Data.end(), b, b + n);
  m_Data.resize((m_Data.size() + 3) & ~std::size_t(3), 0);
  return *this;
}

bool ArgReader::Read(void* out, std::size_t n) {
  std::size_t padded = (n + 3) & ~std::size_t(3);
  if (padded > m_Size - m_Pos) return false;
  std::memcpy(out, m_Data + m_Pos, n);
  m_Pos += padded;
  return true;
}

// --- lifetime ---

HandleValue CInterpreter::TakeFrameHandle() {
  m_DataHandle = NewAsyncHandle(m_Data, m_DataSize);
  if (m_PendingAt != kNoPending) {
    // The address pushed without the handle gets it, unless the frame no longer holds it there.
    Descriptor d;
    std::memcpy(&d, m_Data + m_PendingAt, 8);
    if (d.handle == 0 && d.offset == m_PendingOffset) {
      d.handle = m_DataHandle;
      std::memcpy(m_Data + m_PendingAt, &d, 8);
    }
    m_PendingAt = kNoPending;
  }
  return m_DataHandle;
}

void* CInterpreter::operator new(std::size_t) { return Pool().Take(); }
void CInterpreter::operator delete(void* block) { Pool().Give(block); }

// Default-initialised: the inline buffer is not cleared here; Prepare clears the part in use.
CInterpreter* CInterpreter::Create() { return new CInterpreter; }

void CInterpreter::Destroy() { delete this; }

CInterpreter::~CInterpreter() {
  FreeData();
  std::free(m_Monitor);
  if (m_OwnsCode) std::free(const_cast<u8*>(m_Block));
  if (m_Nested) m_Nested->Destroy();
  if (m_Spare) m_Spare->Destroy();
}

void CInterpreter::Recycle() {
  m_LeanToken = 0;
  FreeData();
  if (m_Monitor) {
    std::free(m_Monitor);
    m_Monitor = nullptr;
  }
  if (m_OwnsCode) std::free(const_cast<u8*>(m_Block));
  m_OwnsCode = false;
  if (m_Nested) m_Nested->Destroy();
  m_Nested = nullptr;
  m_Top = nullptr;
  m_ChainHead = nullptr;
  m_Sleep = 0;
  m_CurrentNative = -1;
  m_Scratch0 = 0;
  m_Scratch1 = 0;
  m_Block = nullptr;
  m_Header = CodeHeader();
  m_Code = nullptr;
  m_CodeSize = 0;
  m_Ip = 0;
  m_Line = 0;
  m_Natives = nullptr;
  m_Error = nullptr;
  m_LatentIp = kNoLatent;
  m_AtomicDepth = 0;
  m_State = kRunSuspended;
  m_Ended = false;
  m_Fault = false;
  m_Kill = 0;
  m_NestedScript.clear();
  m_NestedIndex = kNoIndex;
  m_CallValue = 0;
  m_CallAddress = nullptr;
  m_CallLimit = nullptr;
  m_PersistStream = nullptr;
  m_LoopGuardTime.reset();
  m_LoopGuardCount = 0;
  m_FastChecked = false;
  m_Kept = false;
  m_PendingAt = kNoPending;
}

void CInterpreter::FreeData() {
  if (m_Data) Reset();
  if (m_Data && m_Data != m_Inline) std::free(m_Data);
  m_Data = nullptr;
  m_DataSize = 0;
  if (m_DataHandle) ReleaseHandle(m_DataHandle);
}

// --- value stack ---

bool CInterpreter::Push(const void* p, u32 n) {
  if (!m_Top || n > u32(m_Data + m_DataSize - m_Top)) {
    m_Fault = true;
    return false;
  }
  // The source may be a local just below the top: read whole before writing.
  if (n == 4) {
    u32 v;
    std::memcpy(&v, p, 4);
    std::memcpy(m_Top, &v, 4);
  } else {
    std::memmove(m_Top, p, n);
  }
  m_Top += n;
  return true;
}

u8* CInterpreter::Reserve(u32 n) {
  if (!m_Top || n > u32(m_Data + m_DataSize - m_Top)) {
    m_Fault = true;
    return nullptr;
  }
  u8* at = m_Top;
  std::memset(at, 0, n);
  m_Top += n;
  return at;
}

bool CInterpreter::Pop(void* out, u32 n) {
  if (!m_Top || n > u32(m_Top - m_Data)) {
    m_Fault = true;
    if (out) std::memset(out, 0, n);
    return false;
  }
  m_Top -= n;
  if (out) std::memcpy(out, m_Top, n);
  return true;
}

bool CInterpreter::Drop(u32 n) { return Pop(nullptr, n); }

s32 CInterpreter::PopInt() {
  s32 v = 0;
  Pop(&v, 4);
  return v;
}

bool CInterpreter::PopBool() {
  u8 v = 0;
  Pop(&v, 1);
  return v != 0;
}

Descriptor CInterpreter::PopDescriptor() {
  Descriptor d;
  Pop(&d, 8);
  return d;
}

bool CInterpreter::PushManaged(CellRef ref, u16 type) {
  u8* at = m_Top;
  if (!Reserve(kSizeManaged)) return false;
  u8* link = at + 4;
  std::size_t distance = m_ChainHead ? std::size_t(link - m_ChainHead) : 0;
  // The distance field is 16 bits: a frame whose managed values lie further apart is refused.
  if (distance > 0xFFFF) {
    m_Top = at;
    m_Fault = true;
    return false;
  }
  ChainLink l{u16(distance), type};
  std::memcpy(at, &ref, 4);
  std::memcpy(link, &l, 4);
  m_ChainHead = link;
  return true;
}

CellRef CInterpreter::PopManaged() {
  // The value on top must be the newest managed one.
  if (!m_Top || m_Top - m_Data < s64(kSizeManaged) || m_ChainHead != m_Top - 4) {
    m_Fault = true;
    return 0;
  }
  ChainLink l;
  std::memcpy(&l, m_ChainHead, 4);
  CellRef ref;
  std::memcpy(&ref, m_Top - 8, 4);
  m_ChainHead = l.distance && std::size_t(m_ChainHead - m_Data) >= l.distance
                    ? m_ChainHead - l.distance
                    : nullptr;
  m_Top -= kSizeManaged;
  return ref;
}

// --- preparing a run ---

void CInterpreter::RearmRun() {
  m_Kept = false;
  m_State = kRunSuspended;
  m_Ended = false;
  m_Fault = false;
  m_AtomicDepth = 0;
  m_Line = 0;
  m_Ip = 0;
  m_PendingAt = kNoPending;
}

void CInterpreter::Rearm() {
  RearmRun();
  m_Scratch0 = 0;
  m_Scratch1 = 0;
  m_Error = nullptr;
  m_Kill = 0;
  m_LatentIp = kNoLatent;
  m_ChainHead = nullptr;
  m_FastChecked = false;
}

const char* CInterpreter::Prepare(const u8* block, bool lazyHandle) {
  FreeData();
  if (m_Nested) {
    m_Nested->Destroy();
    m_Nested = nullptr;
  }
  Rearm();
  if (m_Monitor) {
    std::free(m_Monitor);
    m_Monitor = nullptr;
  }
  m_Natives = GetNativeRegistry().GetNativeTable();
  if (!block) return kErrBadParams;
  std::memcpy(&m_Header, block, kCodeHeaderSize);
  // The fields are read from the block itself: loads straight after the wide stores of the copy
  // would wait for them.
  auto field = [block](std::size_t offset) {
    u32 v;
    std::memcpy(&v, block + offset, 4);
    return v;
  };
  const u32 paramBytes = field(offsetof(CodeHeader, paramBytes));
  const u32 dataSize = field(offsetof(CodeHeader, dataSize));
  if (block[0] != kCodeMarker || ReadU16(block + offsetof(CodeHeader, paramCount)) > 16 ||
      paramBytes > dataSize)
    return kErrBadParams;
  m_Block = block;
  m_Code = block + kCodeHeaderSize + field(offsetof(CodeHeader, debugSize));
  m_CodeSize = field(offsetof(CodeHeader, codeSize));
  m_DataSize = dataSize;
  if (m_DataSize <= kInlineDataSize) {
    m_Data = m_Inline;
  } else {
    m_Data = static_cast<u8*>(std::malloc(m_DataSize));
    if (!m_Data) {
      m_DataSize = 0;
      return kErrAllocFail;
    }
  }
  // Zeroed, so a saved data block never carries stale bytes.
  std::memset(m_Data, 0, m_DataSize);
  m_Top = m_Data;
  if (!lazyHandle) m_DataHandle = NewAsyncHandle(m_Data, m_DataSize);
  return nullptr;
}

const char* CInterpreter::Call(const u8* block, const u8* args, std::size_t argSize) {
  if (const char* err = Prepare(block)) return m_Error = err;
  const CodeHeader& h = m_Header;
  u16 ret = h.ret & u16(kTypePointer | kTypeIdMask);
  if (ret) {
    u32 size = TypeSize(ret);
    u8* slot = Reserve(size);
    if (!slot) return m_Error = kErrBadParams;
    u16 id = ret & kTypeIdMask;
    if (!(ret & kTypePointer) && (id == kTypeString || id == kTypeObjList) && size >= 4) {
      ChainLink l{0, id};
      std::memcpy(slot + size - 4, &l, 4);
      m_ChainHead = slot + size - 4;
    }
  }
  Compiler* c = GetCompilerState();
  ArgReader reader(args, args ? argSize : 0);
  for (u32 i = 0; i < h.paramCount; ++i) {
    u16 type = h.params[i] & u16(kTypePointer | kTypeIdMask);
    u16 id = type & kTypeIdMask;
    if (id == 0 || !c) return m_Error = kErrBadParams;
    const TypeEntry& t = c->m_Types[id];
    if (type & kTypePointer) {
      Descriptor d;
      if (t.pack || !reader.Read(&d, 8)) return m_Error = kErrBadParams;
      PushDescriptor(d);
    } else if (t.pack) {
      if (!t.pack(*this, reader)) return m_Error = kErrBadParams;
    } else if (id == kTypeString) {
      CellRef r = 0;
      if (!reader.Read(&r, 4)) return m_Error = kErrBadParams;
      PushManaged(r, kTypeString);
    } else {
      u8* at = Reserve(t.size);
      if (!at || !reader.Read(at, t.size)) return m_Error = kErrBadParams;
    }
    if (m_Fault) return m_Error = kErrBadParams;
  }
  m_CurrentNative = -1;
  return nullptr;
}

// Without managed values on the chain, the return value and parameters are often released by
// dropping their bytes alone: then that happens here with the same outcome, without the
// discards. False, with nothing changed, when some discard would call a native.
bool CInterpreter::ResetPlain() {
  Compiler* c = GetCompilerState();
  bool fault = false;
  if (m_Top >= m_Data + m_Header.paramBytes && m_Natives && c) {
    u32 room = m_Header.paramBytes;  // what the drops below may still take
    auto plain = [&](u16 type) {
      u32 n;
      const u16 id = type & kTypeIdMask;
      if (type & kTypePointer) {
        if (m_Natives[c->m_DescriptorPop] && c->m_DescriptorPop) return false;
        n = 8;
      } else if (id >= kMaxTypeIds) {
        fault = true;
        return true;
      } else if (id) {
        const u32 slot = kTypeCallbackSlots * id + kSlotDiscard;
        const bool handler = m_Natives[slot] != nullptr;
        if (handler && g_InlineOps[slot] == kInlineIntDiscard)
          n = 4;
        else if (handler && g_InlineOps[slot] == kInlineBoolDiscard)
          n = 1;
        else if (handler)
          return false;
        else
          n = c->m_Types[id].size;
      } else {
        return true;
      }
      if (n > room)
        fault = true;
      else
        room -= n;
      return true;
    };
    for (u32 i = m_Header.paramCount; i-- > 0;)
      if (!plain(m_Header.params[i] & 0x1FF)) return false;
    if (u16 ret = m_Header.ret & 0x1FF; ret && !plain(ret)) return false;
  }
  m_Fault = fault;
  ClearRun();
  return true;
}

void CInterpreter::ClearRun() {
  m_PendingAt = kNoPending;
  m_Top = m_Data;
  m_Ip = 0;
  m_Line = 0;
  m_State = kRunSuspended;
  m_Ended = false;
  m_Kill = 0;
  m_ChainHead = nullptr;
  m_Scratch0 = 0;
  m_Scratch1 = 0;
}

void CInterpreter::Reset() {
  if (!m_Data) return;
  if (!m_ChainHead && ResetPlain()) return;
  CurrentScope scope(this);
  Compiler* c = GetCompilerState();
  u8* paramEnd = m_Data + m_Header.paramBytes;
  auto discard = [&](u16 type) {
    if (!m_Natives || !c) return;
    u16 id = type & kTypeIdMask;
    if (type & kTypePointer) {
      if (NativeHandler h = m_Natives[c->m_DescriptorPop]; h && c->m_DescriptorPop) {
        FrameHandle();
        h(*this);
        ++g_RunEpoch;
      } else {
        Drop(8);
      }
    } else if (id >= kMaxTypeIds) {
      // Only the first type ids own callback slots; a higher id, read from a corrupt frame, would
      // name an ordinary native.
      m_Fault = true;
    } else if (id) {
      // Only the first kMaxTypeIds ids own callback slots; above them lie ordinary natives,
      // which a corrupt link's type id must never reach.
      const u32 slot = kTypeCallbackSlots * id + kSlotDiscard;
      NativeHandler h = m_Natives[slot];
      // The built-in int and bool discards only drop their bytes.
      if (g_InlineOps[slot] == kInlineIntDiscard && h)
        Drop(4);
      else if (g_InlineOps[slot] == kInlineBoolDiscard && h)
        Drop(1);
      else if (h) {
        FrameHandle();
        h(*this);
        ++g_RunEpoch;
      } else {
        Drop(c->m_Types[id].size);
      }
    }
  };
  // Managed values above the parameters: release each through its type's discard callback. A
  // fault of the run itself does not stop the release; a link outside the frame does.
  m_Fault = false;
  while (m_ChainHead && m_ChainHead >= paramEnd && m_ChainHead + 4 <= m_Data + m_DataSize &&
         !m_Fault) {
    ChainLink l;
    std::memcpy(&l, m_ChainHead, 4);
    m_Top = m_ChainHead + 4;
    u8* before = m_ChainHead;
    discard(l.typeId);
    if (m_ChainHead == before) break;  // a discard that did not unlink: stop rather than loop
  }
  if (!m_Fault && m_Top >= paramEnd) {
    m_Top = paramEnd;
    for (u32 i = m_Header.paramCount; i-- > 0;) discard(m_Header.params[i] & 0x1FF);
    if (u16 ret = m_Header.ret & 0x1FF) discard(ret);
  }
  ClearRun();
}

// --- results and control ---

const char* CInterpreter::GetValue(u32 n, void* destination) {
  if (!m_Data || n > m_Header.paramCount) return kErrBadParams;
  u16 type = n == 0 ? m_Header.ret : m_Header.params[n - 1];
  if (!(type & kTypeByValue) || !(type & 0x1FF)) return kErrBadParams;
  u32 offset = 0;
  if (n > 0) {
    offset = TypeSize(m_Header.ret & 0x1FF);
    for (u32 k = 1; k < n; ++k) offset += TypeSize(m_Header.params[k - 1] & 0x1FF);
  }
  u32 size = TypeSize(type & 0x1FF);
  if (offset + size > m_DataSize) return kErrBadParams;
  Compiler* c = GetCompilerState();
  u16 id = type & kTypeIdMask;
  if (c && !(type & kTypePointer) && c->m_Types[id].copy) {
    if (!c->m_Types[id].copy(m_Data + offset, destination)) return kErrUnknown;
    return nullptr;
  }
  std::memcpy(destination, m_Data + offset, size);
  return nullptr;
}

void CInterpreter::SetSleepTime(u32 ms) {
  CInterpreter* in = this;
  while (in->m_Nested) in = in->m_Nested;
  in->m_Sleep = ms;
}

u32 CInterpreter::GetSleepTime() const {
  const CInterpreter* in = this;
  while (in->m_Nested) in = in->m_Nested;
  return in->m_Sleep;
}

void CInterpreter::RequestKill() {
  for (CInterpreter* in = this; in; in = in->m_Nested) in->m_Kill = 1;
}

}  // namespace TAZSC

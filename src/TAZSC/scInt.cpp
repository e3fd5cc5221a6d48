#include "TAZSC/scInt.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "KOB/crDebug.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scTrace.h"
#include "platform/plStack.h"

namespace TAZSC {

namespace {

CInterpreter* g_Current = nullptr;
// Each script call runs some native frames deeper: one made with the thread's stack below this
// point fails instead of overflowing it, leaving room for the frames of the call and of the
// natives it may run. Set by Execute for the stack it runs on, for the length of the run.
constexpr std::uintptr_t kCallStackReserve = 512 * 1024;
thread_local std::uintptr_t t_CallFloor = 0;
// Script calls running on this thread, each inside its caller's run.
thread_local u32 t_CallDepth = 0;
// A local's address stands for the stack position: asking for the frame's would give the
// interpreter loops a frame pointer.
inline bool CallRefused() {
  const char here = 0;
  return t_CallDepth >= kMaxCallDepth || reinterpret_cast<std::uintptr_t>(&here) < t_CallFloor;
}
// Counts a script call while it runs.
struct CallDepthScope {
  CallDepthScope() { ++t_CallDepth; }
  ~CallDepthScope() { --t_CallDepth; }
  CallDepthScope(const CallDepthScope&) = delete;
  CallDepthScope& operator=(const CallDepthScope&) = delete;
};
CInterpreter::LineHook g_LineHook = nullptr;
bool g_LineHookObserves = false;
ScTrace::LineRing* g_LineRing = nullptr;

// Records a line just run in the ring, when there is one.
inline void RecordLine(const u8* block, s32 line) {
  if (ScTrace::LineRing* ring = g_LineRing) ring->Add(block, line);
}
// Changes whenever code outside the interpreter loop may have run (a native, a hook that may
// change things, a run started from outside): until it changes, code bytes checked once stay as
// they were.
u64 g_RunEpoch = 1;

// Calls the line hook; one that may change things ends what RunFast has looked up.
inline void CallLineHook(CInterpreter& in) {
  if (!g_LineHookObserves) in.FrameHandle();
  g_LineHook(in);
  if (!g_LineHookObserves) ++g_RunEpoch;
}

// Makes an interpreter the current one for a scope and restores the previous one after it.
struct CurrentScope {
  explicit CurrentScope(CInterpreter* in) : previous(g_Current) { g_Current = in; }
  ~CurrentScope() { g_Current = previous; }
  CInterpreter* previous;
};

bool IsManaged(u16 type) {
  return type == kTypeString || type == kTypeIntArray || type == kTypeStrArray ||
         type == kTypeStrMap || type == kTypeObjList;
}

Compiler* GetCompilerState() { return GetNativeRegistry().GetCompiler(); }

// As Compiler::SizeOf, 0 without a compiler.
inline u32 SizeOfType(const Compiler* c, u16 type) {
  if (!c) return 0;
  if (type & kTypePointer) return kSizeDescriptor;
  const u16 id = type & kTypeIdMask;
  return id ? c->m_Types[id].size : 0;
}

inline u32 TypeSize(u16 type) { return SizeOfType(GetCompilerState(), type); }

}  // namespace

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

CInterpreter* CInterpreter::GetCurrent() { return g_Current; }
void CInterpreter::SetLineHook(LineHook hook, bool observesOnly) {
  g_LineHook = hook;
  g_LineHookObserves = observesOnly;
}
void CInterpreter::SetLineRing(ScTrace::LineRing* ring) { g_LineRing = ring; }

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

// --- execution ---

s32 CInterpreter::CallNative(u16 f) {
  NativeHandler h = f < kNativeSlots && m_Natives ? m_Natives[f] : nullptr;
  if (!h) {
    InvalidOpcode();
    return kNativeKill;
  }
  m_CurrentNative = f;
  FrameHandle();
  s32 r = h(*this);
  ++g_RunEpoch;
  m_CurrentNative = -1;
  m_CallAddress = nullptr;
  m_CallLimit = nullptr;
  return r;
}

// The inline forms of the built-in int and bool natives: the same results as the natives, on the
// same stack layout, with the bounds checked here; anything unusual goes through the native.
// The intarray whose value cell a descriptor names, when that cell lies in this frame.
CKQSCArrayInt* CInterpreter::OwnIntArray(const u8* descriptor) {
  Descriptor d;
  std::memcpy(&d, descriptor, 8);
  if (!IsOwnHandle(d.handle) || d.offset < 0 || u64(u32(d.offset)) + 4 > m_DataSize)
    return nullptr;
  CellRef ref;
  std::memcpy(&ref, m_Data + d.offset, 4);
  return CKQSCArrayInt::FromRef(ref);
}

bool CInterpreter::LookUpIntArray(CellRef ref) {
  if (ref == 0) return false;
  CKQSCArrayInt* array = CKQSCArrayInt::FromRef(ref);
  if (!array) return false;
  std::vector<s32>& storage = array->Storage();
  u8* base = reinterpret_cast<u8*>(storage.data());
  const u32 bytes = u32(storage.size() * sizeof(s32));
  HandleValue h = array->GetHandle();
  // Element descriptors are built from this handle: it must resolve to exactly this storage.
  const u8* end = nullptr;
  if (h == 0 || bytes < 4 || ResolveRange(h, 0, bytes, &end) != base || end != base + bytes)
    return false;
  m_Elem = {ref, h, base, bytes, bytes / 4 - 1};
  return true;
}

[[gnu::always_inline]] inline bool CInterpreter::RunInline(u8 op) {
  u8* top = m_Top;
  if (!top) return false;
  const u32 used = u32(top - m_Data);
  const u32 room = m_DataSize - used;
  s32 a, b, r;
  auto operands = [&]() {
    std::memcpy(&a, top - 8, 4);
    std::memcpy(&b, top - 4, 4);
  };
  auto result = [&](s32 v) {
    std::memcpy(top - 8, &v, 4);
    m_Top = top - 4;
    return true;
  };
  auto truth = [&](bool v) {
    top[-8] = v ? 1 : 0;
    m_Top = top - 7;
    return true;
  };
  // A descriptor into this interpreter's own frame, with n bytes there.
  auto own = [&](const u8* at, u32 n) -> u8* {
    Descriptor d;
    std::memcpy(&d, at, 8);
    if (!IsOwnDescriptor(at, d) || d.offset < 0 || u64(u32(d.offset)) + n > m_DataSize)
      return nullptr;
    return m_Data + d.offset;
  };
  switch (op) {
    case kInlineIntAdd:
      if (used < 8) return false;
      operands();
      return result(s32(u32(a) + u32(b)));
    case kInlineIntSub:
      if (used < 8) return false;
      operands();
      return result(s32(u32(a) - u32(b)));
    case kInlineIntMul:
      if (used < 8) return false;
      operands();
      return result(s32(u32(a) * u32(b)));
    case kInlineIntAnd:
      if (used < 8) return false;
      operands();
      return result(a & b);
    case kInlineIntDiv:
      if (used < 8) return false;
      operands();
      // The native reports these.
      if (b == 0 || (a == INT32_MIN && b == -1)) return false;
      return result(a / b);
    case kInlineIntMod:
      if (used < 8) return false;
      operands();
      if (b == 0) return false;
      return result(b == -1 ? 0 : a % b);
    case kInlineIntOr:
      if (used < 8) return false;
      operands();
      return result(a | b);
    case kInlineIntEq:
      if (used < 8) return false;
      operands();
      return truth(a == b);
    case kInlineIntNe:
      if (used < 8) return false;
      operands();
      return truth(a != b);
    case kInlineIntLt:
      if (used < 8) return false;
      operands();
      return truth(a < b);
    case kInlineIntGt:
      if (used < 8) return false;
      operands();
      return truth(a > b);
    case kInlineIntLe:
      if (used < 8) return false;
      operands();
      return truth(a <= b);
    case kInlineIntGe:
      if (used < 8) return false;
      operands();
      return truth(a >= b);
    case kInlineIntNegate:
      if (used < 4) return false;
      std::memcpy(&a, top - 4, 4);
      r = s32(0u - u32(a));
      std::memcpy(top - 4, &r, 4);
      return true;
    case kInlineIntNot:
      if (used < 4) return false;
      std::memcpy(&a, top - 4, 4);
      top[-4] = a == 0 ? 1 : 0;
      m_Top = top - 3;
      return true;
    case kInlineIntAssign:
    case kInlineIntAccPlus:
    case kInlineIntAccMinus: {
      if (used < 12) return false;
      u8* at = own(top - 12, 4);
      if (!at) {
        // Elsewhere (an array element, another frame): resolved as the native resolves it; a
        // descriptor that does not resolve goes to the native for its message.
        Descriptor d;
        std::memcpy(&d, top - 12, 8);
        if (d.IsNull()) return false;
        if (!(at = CachedElement(d, 4)) && !(at = static_cast<u8*>(d.Resolve(4)))) return false;
      }
      std::memcpy(&b, top - 4, 4);
      if (op != kInlineIntAssign) {
        std::memcpy(&a, at, 4);
        b = s32(op == kInlineIntAccPlus ? u32(a) + u32(b) : u32(a) - u32(b));
      }
      std::memcpy(at, &b, 4);
      ConsumedAddress(top - 12);
      if (op == kInlineIntAssign) {
        m_Top = top - 12;
      } else {
        std::memcpy(top - 12, &b, 4);
        m_Top = top - 8;
      }
      return true;
    }
    case kInlineBoolAssign: {
      if (used < 9) return false;
      u8* at = own(top - 9, 1);
      if (!at) return false;
      *at = top[-1] ? 1 : 0;
      ConsumedAddress(top - 9);
      m_Top = top - 9;
      return true;
    }
    case kInlineBoolToInt:
      if (used < 1 || room < 3) return false;
      r = top[-1] ? 1 : 0;
      std::memcpy(top - 1, &r, 4);
      m_Top = top + 3;
      return true;
    case kInlineBoolAnd:
    case kInlineBoolOr: {
      if (used < 2) return false;
      const bool x = top[-2] != 0, y = top[-1] != 0;
      top[-2] = (op == kInlineBoolAnd ? x && y : x || y) ? 1 : 0;
      m_Top = top - 1;
      return true;
    }
    case kInlineIntDefault:
      if (room < 4) return false;
      std::memset(top, 0, 4);
      m_Top = top + 4;
      return true;
    case kInlineIntDiscard:
      if (used < 4) return false;
      m_Top = top - 4;
      return true;
    case kInlineBoolDiscard:
      if (used < 1) return false;
      m_Top = top - 1;
      return true;
    case kInlineIntConst:
      if (room < 4) return false;
      std::memcpy(top, &m_CallValue, 4);
      m_Top = top + 4;
      return true;
    case kInlineBoolConst:
      if (room < 1) return false;
      *top = m_CallValue != 0 ? 1 : 0;
      m_Top = top + 1;
      return true;
    case kInlineIntArrIndex: {
      // Growing, the default element and every error stay with the native.
      if (used < 12) return false;
      CKQSCArrayInt* array = OwnIntArray(top - 12);
      std::memcpy(&b, top - 4, 4);
      if (!array || b < 0 || b >= array->Size()) return false;
      const Descriptor element{array->GetHandle(), (b + 1) * 4};
      std::memcpy(top - 12, &element, 8);
      m_Top = top - 4;
      return true;
    }
    default:
      return false;
  }
}

s32 CInterpreter::InlineTruth(u8 op) {
  u8* top = m_Top;
  if (!top) return -1;
  const u32 used = u32(top - m_Data);
  if (op == kInlineBoolTruth && used >= 1) {
    m_Top = top - 1;
    return top[-1] != 0;
  }
  if (op == kInlineIntTruth && used >= 4) {
    s32 v;
    std::memcpy(&v, top - 4, 4);
    m_Top = top - 4;
    return v != 0;
  }
  return -1;
}

void CInterpreter::InvalidOpcode() {
  KOB_LOG(g_CatScript, "Invalid COP - terminating interpreter\n");
  m_Error = kErrInvalidCop;
  End(kRunFinished);
}

bool CInterpreter::Jump(u32 next, s32 off) {
  s64 target = s64(next) + off;
  if (target < 0 || target > s64(m_CodeSize)) {
    InvalidOpcode();
    return false;
  }
  m_Ip = u32(target);
  return true;
}

u32 CInterpreter::Execute(u32 budget) {
  ++g_RunEpoch;
  // A run on a stack of its own (a deep recursion's) hands the caller's floor back on return.
  struct FloorScope {
    std::uintptr_t outer = t_CallFloor;
    ~FloorScope() { t_CallFloor = outer; }
  } restore;
  if (const std::uintptr_t low = Platform::StackLow()) t_CallFloor = low + kCallStackReserve;
  return Run(budget);
}

u32 CInterpreter::Run(u32 budget) {
  m_Kill = 0;
  CurrentScope scope(this);
  u64 i = 0, b = budget, limit = 10ull * budget;
  m_Ended = false;
  if (m_CodeSize == 0 || !m_Code) {
    End(kRunFinished);
    return 0;
  }
  Loop(i, b, limit, false);
  return u32(i);
}

void CInterpreter::Loop(u64& i, u64& b, u64& limit, bool afterFast) {
  // What ends the loop after a fast run stops.
  auto stops = [&] {
    if (m_Ended) return true;
    if (m_Fault) {
      m_Error = kErrStackFault;
      End(kRunFailed);
      return true;
    }
    if (m_Ip == m_CodeSize) {
      End(kRunFinished);
      return true;
    }
    return i >= b;
  };
  if (afterFast) {
    if (stops()) goto done;
    goto step;
  }
  while (!m_Ended && !(i >= b && m_AtomicDepth == 0)) {
    // Outside atomic sections the instruction limit cannot be reached before the budget.
    if (m_AtomicDepth == 0) {
      i = RunFast(i, b, limit);
      if (stops()) break;
    }
  step:
    Step(i, b, limit);
    ++i;
    if (m_Ended) break;
    if (m_Fault) {
      m_Error = kErrStackFault;
      End(kRunFailed);
    } else if (i > limit + 10) {
      m_Error = kErrInstrLimits;
      m_AtomicDepth = 0;
      End(kRunFailed);
    } else if (m_Ip == m_CodeSize) {
      End(kRunFinished);
    }
  }
done:
  if (!m_Ended) {
    m_State = kRunSuspended;
    FrameHandle();  // a suspended frame can be saved
  }
}

namespace {
// Decoded forms of an instruction for RunFast. Each fused form holds when the code bytes alone
// allow it; the budget and the room on the value stack are still checked as it runs.
enum FastKind : u8 {
  kFastUnknown = 0,  // not decoded yet
  kFastSingle = 1,   // no fused form: the instruction runs on its own
  kFastJump = 2,     // JUMP to a target inside the code
  kFastLine = 3,     // SRC_LINE
  kFastIntLocal = 4,  // CONS_A of an int local
  kFastIntConst = 5,  // CONS_I of an int constant
  kFastAddress = 6,   // PUSH_A of an offset inside the data block
  kFastBoolTest = 7,  // JFALSE on a bool, to a target inside the code
  kFastIntTest = 8,   // JFALSE on an int, to a target inside the code
  kFastIndex = 9,      // CALL of intarray "["
  kFastElemRead = 10,  // CALL of intarray "[", then DEREF of an int
  kFastElemAddr = 11,  // PUSH_A of an offset inside the data block, CONS_A of an int local, "["
  kFastElemLoad = 12,  // kFastElemAddr, then DEREF of an int
  kFastAndTest = 13,   // CALL of bool "&&", then JFALSE on a bool to a target inside the code
  kFastOrTest = 14,    // the same with "||"
  // CONS_A of an int local (bit 4 clear) or CONS_I (bit 4 set), then CALL of the int operator
  // kInlineIntAdd + bits 0-3 (arithmetic and comparisons).
  kFastOperand = 0x20,
  // An intarray element at a computed index: PUSH_A of an offset inside the data block, CONS_A of
  // an int local, CONS_A of an int local (bit 3 clear) or CONS_I (bit 3 set), CALL of the int
  // arithmetic kInlineIntAdd + bits 0-2, CALL "["; kFastElemExprLoad adds a DEREF of an int.
  kFastElemExpr = 0x50,
  kFastElemExprLoad = 0x60,
  // "local op= operand;": bit 0 the operand is an int local (else a constant), bits 1-2 the
  // operation (0 "=", 1 "+=", 2 "-="), bit 3 an int discard follows.
  kFastAssign = 0x10,
  // "local cmp operand" and its JFALSE: bit 0 the right operand is an int local (else a
  // constant), bits 1-3 the comparison from kInlineIntEq on.
  kFastCompare = 0x40,
  // CALL of a native with an inline form other than intarray indexing: 0x80 | the InlineOp
  // (below 0x20).
  kFastInline = 0x80,
  // CONS_A of an int local, then as kFastOperand (bit 4 a constant, bits 0-3 the operator).
  kFastLocalOperand = 0xC0,
  // kFastCompare heading a loop: its body, up to kLoopStatements "local op= operand;" forms
  // that leave the stack as they found it, ends in a JUMP back to the test.
  kFastLoop = 0xE0,
  // kFastOperand of a comparison (bits 0-2 from kInlineIntEq, bit 3 a constant), then CALL of
  // bool "&&" (kFastTestAnd) or "||" (kFastTestOr) and JFALSE on a bool to a target inside the
  // code.
  kFastTestAnd = 0x70,
  kFastTestOr = 0xF0,
  // Whole statements over int operands (see FastStmt), with FastStmt::elems in the low bits where
  // it is given: a test of one comparison and its JFALSE (elems in bits 0-1), of two joined by
  // "||", of two joined by "&&" (bits 0-3); "local op= element;"; "array[local] op= operand;"
  // with a local or constant, or an element, on the right.
  kFastStmtTest = 0xA0,
  kFastStmtTestOr = 0xA4,
  kFastStmtTestAnd = 0xB0,
  kFastStmtAssign = 0xA5,
  kFastStmtStore = 0xA6,
  kFastStmtStoreElem = 0xA7,
  // SRC_LINE, then the statement after it in its decoded form: a kFastStmtTest* form,
  // kFastStmtAssign, a kFastStmtStore* form, kFastAssign or kFastCompare.
  kFastLineTest = 0xA8,
  kFastLineAssign = 0xA9,
  kFastLineStore = 0xAA,
  kFastLineLocal = 0xAB,
  kFastLineCompare = 0xAC,
  // The head of a loop made only of lines, whole statements and jumps inside it (see
  // RunProgram).
  kFastProgram = 0xAD,
  kFastScriptCall = 0xAE,  // CALL_SCRIPT_LATENT
  kFastEnd = 0xAF,         // END
};

constexpr bool IsStmtTest(u8 k) {
  return (k & 0xFC) == kFastStmtTest || k == kFastStmtTestOr || (k & 0xF0) == kFastStmtTestAnd;
}

constexpr u32 kLoopStatements = 8;

// A "local op= operand;" form that leaves the stack as it found it: "=", or "+=" / "-=" with
// their discard.
constexpr bool IsLoopStatement(u8 k) {
  return (k & 0xF0) == kFastAssign && ((k & 8) || ((k >> 1) & 3) == 0);
}
constexpr u32 LoopStatementSize(u8 k) { return k & 8 ? 18 : 15; }
}  // namespace

static_assert(kInlineIntMod < 0x20, "inline ops fit the decoded CALL form");

namespace {
// The int operand at pc (see FastOperand): its code bytes, instructions and the most stack bytes
// its single steps push; false when there is none.
struct OperandShape {
  u32 bytes, count, depth;
};
bool ParseOperand(const u8* code, u32 pc, u32 size, u32 dataSize, FastOperand& o,
                  OperandShape& shape, u32& localsEnd) {
  auto op = [](const u8* p) { return g_InlineOps[ReadU16(p + 1) & (kNativeSlots - 1)]; };
  auto fits = [](const u8* p) { return ReadU16(p + 1) < kNativeSlots; };
  auto local = [&](const u8* p, s32& st) {
    if (*p != OP_CONS_A || !fits(p) || op(p) != kInlineIntCopy) return false;
    st = ReadS32(p + 3);
    if (st < 0 || u64(u32(st)) + 4 > dataSize) return false;
    localsEnd = std::max(localsEnd, u32(st) + 4);
    return true;
  };
  auto constant = [&](const u8* p) {
    return *p == OP_CONS_I && fits(p) && op(p) == kInlineIntConst;
  };
  if (pc >= size) return false;
  const u8* p = code + pc;
  const u32 avail = size - pc;
  if (avail >= 7 && local(p, o.at)) {
    o.kind = 0;
    shape = {7, 1, 4};
    return true;
  }
  if (avail >= 7 && constant(p)) {
    o.kind = 1;
    o.x = ReadS32(p + 3);
    shape = {7, 1, 4};
    return true;
  }
  if (avail < 18 || *p != OP_PUSH_A) return false;
  o.at = ReadS32(p + 1);
  if (o.at < 0 || u64(u32(o.at)) + 4 > dataSize || !local(p + 5, o.x)) return false;
  localsEnd = std::max(localsEnd, u32(o.at) + 4);
  auto read = [&](const u8* call) {
    return *call == OP_CALL && fits(call) && op(call) == kInlineIntArrIndex &&
           call[3] == OP_DEREF && fits(call + 3) && op(call + 3) == kInlineIntCopy;
  };
  if (read(p + 12)) {
    o.kind = 2;
    shape = {18, 4, 12};
    return true;
  }
  if (avail < 28) return false;
  if (local(p + 12, o.y)) {
    o.yConst = 0;
  } else if (constant(p + 12)) {
    o.yConst = 1;
    o.y = ReadS32(p + 15);
  } else {
    return false;
  }
  const u8* arith = p + 19;
  if (*arith != OP_CALL || !fits(arith) || op(arith) < kInlineIntAdd || op(arith) > kInlineIntOr ||
      !read(p + 22))
    return false;
  o.kind = 3;
  o.arith = u8(op(arith) - kInlineIntAdd);
  shape = {28, 6, 16};
  return true;
}
}  // namespace

u8 CInterpreter::DecodeFast(u32 pc) const {
  const u8* const code = m_Code;
  const u32 size = m_CodeSize;
  const u32 dataSize = m_DataSize;
  const u8* ip = code + pc;
  const u32 avail = size - pc;
  auto op = [](const u8* p) { return g_InlineOps[ReadU16(p + 1) & (kNativeSlots - 1)]; };
  auto fits = [](const u8* p) { return ReadU16(p + 1) < kNativeSlots; };
  // 1 an int local, 0 a constant, -1 neither (as RunFast's int operands).
  auto operand = [&](const u8* p) {
    if (!fits(p)) return -1;
    if (*p == OP_CONS_I && op(p) == kInlineIntConst) return 0;
    if (*p != OP_CONS_A || op(p) != kInlineIntCopy) return -1;
    const s32 st = ReadS32(p + 3);
    return st >= 0 && u64(u32(st)) + 4 <= dataSize ? 1 : -1;
  };
  if (*ip == OP_PUSH_A && avail >= 15) {
    const s32 st = ReadS32(ip + 1);
    const u8* call = ip + 12;
    const int v = operand(ip + 5);
    if (st >= 0 && u64(u32(st)) + 4 <= dataSize && v >= 0 && *call == OP_CALL && fits(call)) {
      const u8 k = op(call);
      const int which = k == kInlineIntAssign    ? 0
                        : k == kInlineIntAccPlus  ? 1
                        : k == kInlineIntAccMinus ? 2
                                                  : -1;
      if (which >= 0) {
        const bool discard = which != 0 && avail >= 18 && call[3] == OP_CALL && fits(call + 3) &&
                             op(call + 3) == kInlineIntDiscard;
        return u8(kFastAssign | v | which << 1 | (discard ? 8 : 0));
      }
    }
  }
  if (*ip == OP_PUSH_A && avail >= 15) {
    const s32 st = ReadS32(ip + 1);
    const u8* call = ip + 12;
    if (st >= 0 && u32(st) < dataSize && operand(ip + 5) == 1 && *call == OP_CALL && fits(call) &&
        op(call) == kInlineIntArrIndex) {
      const bool deref = avail >= 18 && call[3] == OP_DEREF && fits(call + 3) &&
                         op(call + 3) == kInlineIntCopy;
      return deref ? kFastElemLoad : kFastElemAddr;
    }
  }
  if (*ip == OP_PUSH_A && avail >= 25) {
    const s32 st = ReadS32(ip + 1);
    const u8* arith = ip + 19;
    const u8* index = ip + 22;
    const int v = operand(ip + 12);
    if (st >= 0 && u32(st) < dataSize && operand(ip + 5) == 1 && v >= 0 && *arith == OP_CALL &&
        fits(arith) && op(arith) >= kInlineIntAdd && op(arith) <= kInlineIntOr &&
        *index == OP_CALL && fits(index) && op(index) == kInlineIntArrIndex) {
      const bool deref = avail >= 28 && index[3] == OP_DEREF && fits(index + 3) &&
                         op(index + 3) == kInlineIntCopy;
      return u8((deref ? kFastElemExprLoad : kFastElemExpr) | (v == 0 ? 8 : 0) |
                (op(arith) - kInlineIntAdd));
    }
  }
  if (*ip == OP_CONS_A && avail >= 24) {
    const u8* call = ip + 14;
    const u8* jf = ip + 17;
    const int b = operand(ip + 7);
    if (operand(ip) == 1 && b >= 0 && *call == OP_CALL && fits(call) && *jf == OP_JFALSE &&
        fits(jf) && op(jf) == kInlineBoolTruth) {
      const u8 k = op(call);
      const s64 target = s64(pc) + 24 + ReadS32(jf + 3);
      if (k >= kInlineIntEq && k <= kInlineIntGe && target >= 0 && target <= s64(size))
        return u8((HeadsLoop(pc) ? kFastLoop : kFastCompare) | b | (k - kInlineIntEq) << 1);
    }
  }
  if (*ip == OP_CONS_A && avail >= 17 && operand(ip) == 1) {
    const int v = operand(ip + 7);
    const u8* call = ip + 14;
    if (v >= 0 && *call == OP_CALL && fits(call) && op(call) >= kInlineIntAdd &&
        op(call) <= kInlineIntGe)
      return u8(kFastLocalOperand | (v == 0 ? 0x10 : 0) | (op(call) - kInlineIntAdd));
  }
  if ((*ip == OP_CONS_A || *ip == OP_CONS_I) && avail >= 10) {
    const int v = operand(ip);
    const u8* call = ip + 7;
    if (v >= 0 && *call == OP_CALL && fits(call) && op(call) >= kInlineIntAdd &&
        op(call) <= kInlineIntGe) {
      if (op(call) >= kInlineIntEq && avail >= 20) {
        const u8 next = DecodeFast(pc + 10);
        if (next == kFastAndTest || next == kFastOrTest)
          return u8((next == kFastAndTest ? kFastTestAnd : kFastTestOr) | (v == 0 ? 8 : 0) |
                    (op(call) - kInlineIntEq));
      }
      return u8(kFastOperand | (v == 0 ? 0x10 : 0) | (op(call) - kInlineIntAdd));
    }
  }
  switch (*ip) {
    case OP_JUMP:
      if (avail >= 5) {
        const s64 target = s64(pc) + 5 + ReadS32(ip + 1);
        if (target >= 0 && target <= s64(size)) return kFastJump;
      }
      break;
    case OP_SRC_LINE:
      if (avail >= 5) return kFastLine;
      break;
    case OP_CONS_A:
      if (avail >= 7 && operand(ip) == 1) return kFastIntLocal;
      break;
    case OP_CONS_I:
      if (avail >= 7 && operand(ip) == 0) return kFastIntConst;
      break;
    case OP_PUSH_A:
      if (avail >= 5 && ReadS32(ip + 1) >= 0 && u32(ReadS32(ip + 1)) < dataSize)
        return kFastAddress;
      break;
    case OP_CALL:
      if (avail >= 3 && fits(ip) && op(ip) == kInlineIntArrIndex)
        return avail >= 6 && ip[3] == OP_DEREF && fits(ip + 3) && op(ip + 3) == kInlineIntCopy
                   ? kFastElemRead
                   : kFastIndex;
      if (avail >= 10 && fits(ip) && (op(ip) == kInlineBoolAnd || op(ip) == kInlineBoolOr) &&
          ip[3] == OP_JFALSE && fits(ip + 3) && op(ip + 3) == kInlineBoolTruth) {
        const s64 target = s64(pc) + 10 + ReadS32(ip + 6);
        if (target >= 0 && target <= s64(size))
          return op(ip) == kInlineBoolAnd ? kFastAndTest : kFastOrTest;
      }
      if (avail >= 3 && fits(ip) && op(ip) != kInlineNone && op(ip) < 0x20)
        return u8(kFastInline | op(ip));
      break;
    case OP_CALL_SCRIPT_LATENT:
      if (avail >= 7) return kFastScriptCall;
      break;
    case OP_END:
      return kFastEnd;
    case OP_JFALSE:
      if (avail >= 7 && fits(ip)) {
        const s64 target = s64(pc) + 7 + ReadS32(ip + 3);
        if (target < 0 || target > s64(size)) break;
        if (op(ip) == kInlineBoolTruth) return kFastBoolTest;
        if (op(ip) == kInlineIntTruth) return kFastIntTest;
      }
      break;
    default:
      break;
  }
  return kFastSingle;
}

bool CInterpreter::HeadsLoop(u32 pc) const {
  u32 p = pc + 24, n = 0;
  while (n < kLoopStatements && p < m_CodeSize) {
    const u8 k = DecodeFast(p);
    if (!IsLoopStatement(k)) break;
    p += LoopStatementSize(k);
    ++n;
  }
  return n && p < m_CodeSize && m_CodeSize - p >= 5 && m_Code[p] == OP_JUMP &&
         s64(p) + 5 + ReadS32(m_Code + p + 1) == s64(pc);
}

u8* CInterpreter::BuildFast() {
  // One more entry past the code: the end of the code as a form that runs nothing, so that the
  // callee loop need not check for the end before each form.
  m_Fast.assign(m_CodeSize + 1, kFastUnknown);
  m_Fast[m_CodeSize] = kFastSingle;
  m_FastBytes.assign(m_Code, m_Code + m_CodeSize);
  m_FastCode = m_Code;
  m_FastSize = m_CodeSize;
  m_FastDataSize = m_DataSize;
  m_FastGeneration = g_InlineOpsGeneration;
  m_FastChecked = true;
  m_FastEpoch = g_RunEpoch;
  m_FastStmts.clear();
  m_FastIndex.clear();
  m_FastItems.clear();
  m_FastPrograms.clear();
  return m_Fast.data();
}

u8 CInterpreter::ParseStmt(u32 pc, FastStmt& st, bool plain) const {
  const u8* const code = m_Code;
  const u32 size = m_CodeSize;
  const u32 dataSize = m_DataSize;
  auto op = [](const u8* p) { return g_InlineOps[ReadU16(p + 1) & (kNativeSlots - 1)]; };
  auto fits = [](const u8* p) { return ReadU16(p + 1) < kNativeSlots; };
  auto call = [&](u32 at, u8 lo, u8 hi) -> s32 {
    if (at > size || size - at < 3 || code[at] != OP_CALL || !fits(code + at)) return -1;
    const u8 k = op(code + at);
    return k >= lo && k <= hi ? k : -1;
  };
  st = FastStmt();
  OperandShape shape;
  u32 p = pc;
  u8 kind = 0;
  // "op=" and the discard of "+=" and "-=": true when the statement ends here.
  auto assignment = [&]() {
    const s32 k = call(p, kInlineIntAssign, kInlineIntAccMinus);
    if (k < 0) return false;
    st.which = u8(k - kInlineIntAssign);
    p += 3;
    ++st.count;
    if (st.which) {
      if (call(p, kInlineIntDiscard, kInlineIntDiscard) < 0) return false;
      p += 3;
      ++st.count;
    }
    return true;
  };
  if (code[pc] == OP_PUSH_A && size - pc >= 5 && ReadS32(code + pc + 1) >= 0 &&
      u64(u32(ReadS32(code + pc + 1))) + 4 <= dataSize) {
    st.dest = ReadS32(code + pc + 1);
    st.localsEnd = u32(st.dest) + 4;
    p = pc + 5;
    // "array[local] op= operand;"
    s32 index;
    if (size - p >= 10 && code[p] == OP_CONS_A && fits(code + p) &&
        op(code + p) == kInlineIntCopy && (index = ReadS32(code + p + 3)) >= 0 &&
        u64(u32(index)) + 4 <= dataSize &&
        call(p + 7, kInlineIntArrIndex, kInlineIntArrIndex) >= 0) {
      st.destIndex = index;
      st.localsEnd = std::max(st.localsEnd, u32(index) + 4);
      p += 10;
      if (ParseOperand(code, p, size, dataSize, st.o[0], shape, st.localsEnd)) {
        st.count = 3 + shape.count;
        st.room = std::max(12u, 8 + shape.depth);
        p += shape.bytes;
        if (assignment()) kind = shape.count > 1 ? kFastStmtStoreElem : kFastStmtStore;
      }
    } else if (ParseOperand(code, p, size, dataSize, st.o[0], shape, st.localsEnd)) {
      // "local op= operand;"
      st.count = 1 + shape.count;
      st.room = 8 + shape.depth;
      p += shape.bytes;
      if ((plain || shape.count > 1) && assignment()) kind = kFastStmtAssign;
    }
  }
  if (!kind) {
    // A test: "a cmp b", or "a cmp b && c cmp d" ("||"), then JFALSE on its truth.
    st = FastStmt();
    p = pc;
    u32 depth = 0;
    for (u32 t = 0; t < 2 && !kind; ++t) {
      OperandShape a, b;
      if (!ParseOperand(code, p, size, dataSize, st.o[2 * t], a, st.localsEnd)) break;
      if (!ParseOperand(code, p + a.bytes, size, dataSize, st.o[2 * t + 1], b, st.localsEnd)) break;
      const s32 cmp = call(p + a.bytes + b.bytes, kInlineIntEq, kInlineIntGe);
      if (cmp < 0) break;
      // The second comparison's operands sit above the first one's bool.
      depth = std::max({depth, t + a.depth, t + 4 + b.depth});
      st.cmp[t] = u8(cmp - kInlineIntEq);
      st.count += a.count + b.count + 1;
      p += a.bytes + b.bytes + 3;
      if (t == 1) {
        const s32 logic = call(p, kInlineBoolAnd, kInlineBoolOr);
        if (logic < 0) break;
        st.either = logic == kInlineBoolOr;
        st.terms = 2;
        p += 3;
        ++st.count;
      }
      if (p <= size && size - p >= 7 && code[p] == OP_JFALSE && fits(code + p) &&
          op(code + p) == kInlineBoolTruth) {
        const s64 target = s64(p) + 7 + ReadS32(code + p + 3);
        if (target < 0 || target > s64(size)) break;
        st.target = u32(target);
        p += 7;
        ++st.count;
        st.room = depth;
        kind = kFastStmtTest;
      }
    }
  }
  // A slot holds the statement's instructions and bytes in a byte each (see m_FastIndex).
  if (!kind || st.count > 0xFF || p - pc > 0xFF) return 0;
  st.bytes = p - pc;
  for (u32 k = 0; k < 4; ++k) st.elems |= u8(st.o[k].kind >= 2 ? 1 << k : 0);
  if (kind == kFastStmtTest)
    kind = st.terms == 1 ? u8(kFastStmtTest | st.elems)
           : st.either   ? u8(kFastStmtTestOr)
                         : u8(kFastStmtTestAnd | st.elems);
  return kind;
}

u8 CInterpreter::DecodeStmt(u32 pc) {
  FastStmt st;
  const u8 kind = ParseStmt(pc, st, false);
  if (!kind || m_FastStmts.size() > 0xFFFF) return 0;
  if (m_FastIndex.size() != m_CodeSize) m_FastIndex.assign(m_CodeSize, 0);
  m_FastIndex[pc] = u32(m_FastStmts.size()) << 16 | st.count << 8 | st.bytes;
  m_FastStmts.push_back(st);
  return kind;
}

u8 CInterpreter::Decode(u32 pc) {
  const u8 k = DecodeFast(pc);
  if ((k == kFastLine || (k & 0xF0) == kFastCompare || k == kFastLocalOperand ||
       (k & 0xE0) == kFastOperand || (k & 0xF0) == kFastElemExpr || k == kFastElemLoad ||
       k == kFastAddress) &&
      BuildProgram(pc))
    return kFastProgram;
  if (k == kFastLine && m_CodeSize - pc > 5 && m_Code[pc + 5] != OP_SRC_LINE) {
    u8& next = m_Fast[pc + 5];
    if (next == kFastUnknown) next = Decode(pc + 5);
    if (IsStmtTest(next)) return kFastLineTest;
    if (next == kFastStmtAssign) return kFastLineAssign;
    if (next == kFastStmtStore || next == kFastStmtStoreElem) return kFastLineStore;
    if ((next & 0xF0) == kFastAssign) return kFastLineLocal;
    if ((next & 0xF0) == kFastCompare) return kFastLineCompare;
  }
  // Cheaper forms of the same statements come first.
  if ((k & 0xF0) == kFastAssign || (k & 0xF0) == kFastCompare || (k & 0xF0) == kFastLoop ||
      k == kFastJump || k == kFastLine)
    return k;
  const u8 s = DecodeStmt(pc);
  return s ? s : k;
}

[[gnu::always_inline]] inline u8* CInterpreter::OperandElement(const u8* data, s32 cell,
                                                                s32 index) {
  CellRef ref;
  std::memcpy(&ref, data + cell, 4);
  if (__builtin_expect(ref == 0 || ref != m_Elem.ref, 0) && !LookUpIntArray(ref)) return nullptr;
  // A negative index names the default element, as the native has it.
  if (__builtin_expect(index < 0, 0)) return m_Elem.base;
  if (__builtin_expect(u32(index) >= m_Elem.elements, 0)) return nullptr;
  return m_Elem.base + (u32(index) + 1) * 4;
}

namespace {
// Which of less, equal and greater each comparison accepts, 3 bits each from ==.
inline bool Accepts(u8 cmp, s32 a, s32 b) {
  constexpr u32 kAccepts = 2 | 5 << 3 | 4 << 6 | 1 << 9 | 6 << 12 | 3 << 15;
  return ((kAccepts >> (3 * cmp)) & (a < b ? 4u : a == b ? 2u : 1u)) != 0;
}
}  // namespace

template <int Elem>
[[gnu::always_inline]] inline bool CInterpreter::StmtOperand(const FastOperand& o, const u8* data,
                                                             s32& v) {
  if (Elem == 0 || (Elem < 0 && o.kind < 2)) {
    if (o.kind == 0)
      std::memcpy(&v, data + o.at, 4);
    else
      v = o.x;
    return true;
  }
  s32 index;
  std::memcpy(&index, data + o.x, 4);
  if (o.kind == 3) {
    s32 b;
    if (o.yConst)
      b = o.y;
    else
      std::memcpy(&b, data + o.y, 4);
    switch (kInlineIntAdd + o.arith) {
      case kInlineIntAdd: index = s32(u32(index) + u32(b)); break;
      case kInlineIntSub: index = s32(u32(index) - u32(b)); break;
      case kInlineIntMul: index = s32(u32(index) * u32(b)); break;
      case kInlineIntAnd: index &= b; break;
      default: index |= b; break;
    }
  }
  const u8* at = OperandElement(data, o.at, index);
  if (!at) return false;
  std::memcpy(&v, at, 4);
  return true;
}

template <bool Store, int Elem>
[[gnu::always_inline]] inline bool CInterpreter::StmtAssign(const FastStmt& st, u8* data,
                                                            u32 which) {
  u8* at = data + st.dest;
  if (Store) {
    s32 index;
    std::memcpy(&index, data + st.destIndex, 4);
    if (!(at = OperandElement(data, st.dest, index))) return false;
  }
  s32 v;
  if (!StmtOperand<Elem>(st.o[0], data, v)) return false;
  if (which) {
    s32 cur;
    std::memcpy(&cur, at, 4);
    v = s32(which == 1 ? u32(cur) + u32(v) : u32(cur) - u32(v));
  }
  std::memcpy(at, &v, 4);
  return true;
}

bool CInterpreter::BuildProgram(u32 head) {
  if (m_FastPrograms.size() > 0xFFFF) return false;
  std::vector<FastItem> items;
  u32 p = head;
  bool closed = false;
  while (!closed && items.size() < kProgramItems && p < m_CodeSize) {
    FastItem it;
    it.pc = p;
    const u8* ip = m_Code + p;
    const u32 avail = m_CodeSize - p;
    if (*ip == OP_SRC_LINE && avail >= 5) {
      it.type = it.run = kItemLine;
      it.line = ReadS32(ip + 1);
      it.count = 1;
      it.next = p + 5;
    } else if (*ip == OP_JUMP && avail >= 5) {
      const s64 target = s64(p) + 5 + ReadS32(ip + 1);
      if (target < 0 || target > s64(m_CodeSize)) return false;
      it.type = it.run = kItemJump;
      it.count = 1;
      it.next = p + 5;
      it.target = u32(target);
      closed = it.target == head;
    } else {
      const u8 k = ParseStmt(p, it.st, true);
      if (!k) return false;
      it.type = IsStmtTest(k) ? kItemTest : k == kFastStmtAssign ? kItemAssign : kItemStore;
      // Tests of two comparisons joined by "&&" run with their operand forms known.
      it.run = it.type == kItemTest && it.st.terms == 1 ? u8(kRunTestOne + it.st.elems)
               : it.type == kItemTest && it.st.terms == 2 && !it.st.either
                   ? u8(kRunTestAnd + it.st.elems)
               : it.type != kItemTest
                   ? u8(kRunAssign + (it.type == kItemStore ? 6 : 0) + (it.st.elems ? 3 : 0) +
                        it.st.which)
                   : it.type;
      it.count = it.st.count;
      it.next = p + it.st.bytes;
      it.target = it.st.target;
    }
    items.push_back(it);
    p = it.next;
  }
  if (!closed) return false;
  // Jumps and tests go on inside the program only at the start of one of its items.
  FastProgram prog;
  prog.first = u32(m_FastItems.size());
  prog.count = u32(items.size());
  for (FastItem& it : items) {
    prog.room = std::max(prog.room, it.st.room);
    prog.localsEnd = std::max(prog.localsEnd, it.st.localsEnd);
    prog.frame = prog.frame || it.type == kItemAssign || it.type == kItemStore || it.st.elems;
    if (it.type != kItemJump && it.type != kItemTest) continue;
    it.inside = kOutside;
    if (it.target < head || it.target >= p) continue;
    for (u32 k = 0; k < items.size(); ++k)
      if (items[k].pc == it.target) it.inside = k;
    if (it.inside == kOutside) return false;
  }
  m_FastItems.insert(m_FastItems.end(), items.begin(), items.end());
  if (m_FastIndex.size() != m_CodeSize) m_FastIndex.assign(m_CodeSize, 0);
  m_FastIndex[head] = u32(m_FastPrograms.size());
  m_FastPrograms.push_back(prog);
  return true;
}

u64 CInterpreter::RunProgram(u64 i, u64 budget, u32& pc, u8* top) {
  const FastProgram& prog = m_FastPrograms[m_FastIndex[pc]];
  u8* const data = m_Data;
  // The value stack stays as it is between items: its room and the locals below it hold for all.
  if (u32(data + m_DataSize - top) < prog.room || u32(top - data) < prog.localsEnd ||
      (prog.frame && !HasFrameHandle()))
    return i;
  const FastItem* const items = m_FastItems.data() + prog.first;
  m_Top = top;  // as the line hook sees it throughout
  // Threaded: each item goes straight on to the next one's code.
  static void* const kRun[] = {
      &&line,      &&test,      &&decoded,   &&decoded,   &&jump,      &&decoded,
      &&decoded,   &&decoded,   &&testAnd0,  &&testAnd1,  &&testAnd2,  &&testAnd3,
      &&testAnd4,  &&testAnd5,  &&testAnd6,  &&testAnd7,  &&testAnd8,  &&testAnd9,
      &&testAnd10, &&testAnd11, &&testAnd12, &&testAnd13, &&testAnd14, &&testAnd15,
      &&testOne0,  &&testOne1,  &&testOne2,  &&testOne3,  &&decoded,   &&decoded,
      &&decoded,   &&decoded,
      &&assign0,   &&assign1,   &&assign2,   &&assignElement0, &&assignElement1, &&assignElement2,
      &&store0,    &&store1,    &&store2,    &&storeElement0,  &&storeElement1,  &&storeElement2};
  static_assert(kItemLine == 0 && kItemTest == 1 && kItemAssign == 2 && kItemStore == 3 &&
                kItemJump == 4 && kRunTestAnd == 8 && kRunTestOne == 24 && kRunAssign == 32);
  const FastItem* it = items;
#define NEXT_ITEM(NEXT)                       \
  do {                                        \
    it = (NEXT);                              \
    if (i + it->count > budget) goto stop;    \
    goto* kRun[it->run];                      \
  } while (0)
  NEXT_ITEM(items);
line:
  if (const LineHook hook = g_LineHook) {
    // A hook that may change things is called from the decoded loop.
    if (!g_LineHookObserves) goto stop;
    m_Line = it->line;
    RecordLine(m_Block, m_Line);
    m_Ip = it->next;
    hook(*this);
  } else {
    m_Line = it->line;
    RecordLine(m_Block, m_Line);
  }
  i += 1;
  NEXT_ITEM(it + 1);
test: {
  const FastStmt& st = it->st;
  s32 v0, v1;
  if (!StmtOperand<-1>(st.o[0], data, v0) || !StmtOperand<-1>(st.o[1], data, v1)) goto stop;
  bool truth = Accepts(st.cmp[0], v0, v1);
  if (st.terms == 2) {
    s32 v2, v3;
    if (!StmtOperand<-1>(st.o[2], data, v2) || !StmtOperand<-1>(st.o[3], data, v3)) goto stop;
    const bool y = Accepts(st.cmp[1], v2, v3);
    truth = st.either ? truth || y : truth && y;
  }
  i += it->count;
  if (truth) NEXT_ITEM(it + 1);
  if (it->inside == kOutside) {
    pc = it->target;
    return i;
  }
  NEXT_ITEM(items + it->inside);
}
// A test of two comparisons joined by "&&" whose operands that are elements are the bits of E.
#define TEST_AND(E)                                                                      \
  testAnd##E : {                                                                         \
    const FastStmt& st = it->st;                                                        \
    s32 v0, v1, v2, v3;                                                                 \
    if (!StmtOperand<((E) & 1) != 0>(st.o[0], data, v0) ||                              \
        !StmtOperand<((E) & 2) != 0>(st.o[1], data, v1) ||                              \
        !StmtOperand<((E) & 4) != 0>(st.o[2], data, v2) ||                              \
        !StmtOperand<((E) & 8) != 0>(st.o[3], data, v3))                                \
      goto stop;                                                                        \
    const bool truth = Accepts(st.cmp[0], v0, v1) && Accepts(st.cmp[1], v2, v3);        \
    i += it->count;                                                                     \
    if (truth) NEXT_ITEM(it + 1);                                                       \
    if (it->inside == kOutside) {                                                       \
      pc = it->target;                                                                  \
      return i;                                                                         \
    }                                                                                   \
    NEXT_ITEM(items + it->inside);                                                      \
  }
  TEST_AND(0) TEST_AND(1) TEST_AND(2) TEST_AND(3) TEST_AND(4) TEST_AND(5) TEST_AND(6)
  TEST_AND(7) TEST_AND(8) TEST_AND(9) TEST_AND(10) TEST_AND(11) TEST_AND(12) TEST_AND(13)
  TEST_AND(14) TEST_AND(15)
#undef TEST_AND
// A test of one comparison whose operands that are elements are the bits of E.
#define TEST_ONE(E)                                                                      \
  testOne##E : {                                                                         \
    const FastStmt& st = it->st;                                                        \
    s32 v0, v1;                                                                         \
    if (!StmtOperand<((E) & 1) != 0>(st.o[0], data, v0) ||                              \
        !StmtOperand<((E) & 2) != 0>(st.o[1], data, v1))                                \
      goto stop;                                                                        \
    i += it->count;                                                                     \
    if (Accepts(st.cmp[0], v0, v1)) NEXT_ITEM(it + 1);                                  \
    if (it->inside == kOutside) {                                                       \
      pc = it->target;                                                                  \
      return i;                                                                         \
    }                                                                                   \
    NEXT_ITEM(items + it->inside);                                                      \
  }
  TEST_ONE(0) TEST_ONE(1) TEST_ONE(2) TEST_ONE(3)
#undef TEST_ONE
decoded:  // no item runs so
  goto stop;
// "local op= operand;" (STORE false) or "array[local] op= operand;", with an element on the right
// when ELEM, and the operation WHICH (see FastStmt::which).
#define ASSIGN(LABEL, STORE, ELEM, WHICH)                              \
  LABEL : {                                                            \
    if (!StmtAssign<STORE, ELEM>(it->st, data, WHICH)) goto stop;      \
    i += it->count;                                                    \
    NEXT_ITEM(it + 1);                                                 \
  }
  ASSIGN(assign0, false, 0, 0)
  ASSIGN(assign1, false, 0, 1)
  ASSIGN(assign2, false, 0, 2)
  ASSIGN(assignElement0, false, 1, 0)
  ASSIGN(assignElement1, false, 1, 1)
  ASSIGN(assignElement2, false, 1, 2)
  ASSIGN(store0, true, 0, 0)
  ASSIGN(store1, true, 0, 1)
  ASSIGN(store2, true, 0, 2)
  ASSIGN(storeElement0, true, 1, 0)
  ASSIGN(storeElement1, true, 1, 1)
  ASSIGN(storeElement2, true, 1, 2)
#undef ASSIGN
jump:
  i += 1;
  if (it->inside == kOutside) {
    pc = it->target;
    return i;
  }
  NEXT_ITEM(items + it->inside);
#undef NEXT_ITEM
stop:
  pc = it->pc;
  return i;
}

// Whole turns of the loop headed by the test at pc (see kFastLoop), while the budget holds one:
// each counted as the instructions of its test, statements and jump back, with the locals read
// and written in their order. Stops before the turn whose test fails; the new count.
u64 CInterpreter::RunLoopTurns(u32 pc, u8 kind, u64 i, u64 budget) {
  const u8* const code = m_Code;
  u8* const data = m_Data;
  u8* fast = m_Fast.data();
  struct Statement {
    u8* at;
    const u8* local;  // the operand's local, null for a constant
    s32 constant;
    u32 which;
  } body[kLoopStatements];
  u32 n = 0, turn = 5, p = pc + 24;
  for (; n < kLoopStatements && p < m_CodeSize; ++n) {
    u8 k = fast[p];
    if (k == kFastUnknown) k = fast[p] = Decode(p);
    if (!IsLoopStatement(k)) break;
    const u8* sp = code + p;
    body[n] = {data + ReadS32(sp + 1), k & 1 ? data + ReadS32(sp + 8) : nullptr, ReadS32(sp + 8),
               u32(k >> 1) & 3};
    turn += k & 8 ? 4 : 3;
    p += LoopStatementSize(k);
  }
  const u8* const ip = code + pc;
  const u8* const left = data + ReadS32(ip + 3);
  const u8* const right = kind & 1 ? data + ReadS32(ip + 10) : nullptr;
  const s32 constant = ReadS32(ip + 10);
  // Which of less, equal and greater each comparison accepts, as in the test's own form.
  constexpr u32 kAccepts = 2 | 5 << 3 | 4 << 6 | 1 << 9 | 6 << 12 | 3 << 15;
  const u32 accepts = (kAccepts >> (3 * ((kind >> 1) & 7))) & 7;
  while (i + turn <= budget) {
    s32 a, b;
    std::memcpy(&a, left, 4);
    if (right)
      std::memcpy(&b, right, 4);
    else
      b = constant;
    if (!(accepts & (a < b ? 4 : a == b ? 2 : 1))) break;
    for (u32 k = 0; k < n; ++k) {
      const Statement& st = body[k];
      s32 v;
      if (st.local)
        std::memcpy(&v, st.local, 4);
      else
        v = st.constant;
      if (st.which) {
        s32 cur;
        std::memcpy(&cur, st.at, 4);
        v = s32(st.which == 1 ? u32(cur) + u32(v) : u32(cur) - u32(v));
      }
      std::memcpy(st.at, &v, 4);
    }
    i += turn;
  }
  return i;
}

// Decoded forms shared by RunFast and RunCallee; each goes on with NEXT_DECODED, or to single
// when its checks do not hold.
// "local op= operand;" for the decoded form K (see kFastAssign).
#define ASSIGN_BODY(K) \
          if (i + 3 > budget || data + dataSize - top < 12) goto single; \
          s32 v; \
          if ((K) & 1) \
            std::memcpy(&v, data + ReadS32(ip + 8), 4); \
          else \
            v = ReadS32(ip + 8); \
          u8* at = data + ReadS32(ip + 1); \
          const u32 which = ((K) >> 1) & 3; \
          if (which) { \
            s32 cur; \
            std::memcpy(&cur, at, 4); \
            v = s32(which == 1 ? u32(cur) + u32(v) : u32(cur) - u32(v)); \
          } \
          std::memcpy(at, &v, 4); \
          pc += 15; \
          i += 3; \
          if (which) { \
            if (((K) & 8) && i < budget) { \
              pc += 3; \
              ++i; \
            } else { \
              std::memcpy(top, &v, 4); \
              top += 4; \
            } \
          } \
          /* A loop's step and its jump back run without a dispatch between them. */ \
          if (i < budget && pc < size && fast[pc] == kFastJump) { \
            ip = code + pc; \
            goto jump; \
          } \
          NEXT_DECODED();
// "local cmp operand" and its JFALSE for the decoded form K (see kFastCompare).
#define COMPARE_BODY(K) \
          if (i + 4 > budget || data + dataSize - top < 8) goto single; \
          s32 a, b; \
          std::memcpy(&a, data + ReadS32(ip + 3), 4); \
          if ((K) & 1) \
            std::memcpy(&b, data + ReadS32(ip + 10), 4); \
          else \
            b = ReadS32(ip + 10); \
          /* Which of less, equal and greater each comparison accepts, 3 bits each from ==. */ \
          constexpr u32 kAccepts = 2 | 5 << 3 | 4 << 6 | 1 << 9 | 6 << 12 | 3 << 15; \
          const u32 outcome = a < b ? 4 : a == b ? 2 : 1; \
          const bool truth = (kAccepts >> (3 * (((K) >> 1) & 7))) & outcome; \
          i += 4; \
          if (truth) { \
            pc += 24; \
            NEXT_DECODED(); \
          } \
          pc = u32(s64(pc) + 24 + ReadS32(ip + 20)); \
          NEXT_DECODED();
// SRC_LINE's own work: the line noted and recorded, and the line hook called.
#define RUN_LINE()                                  \
  m_Line = ReadS32(ip + 1);                         \
  RecordLine(m_Block, m_Line);                      \
  pc += 5;                                          \
  if (g_LineHook) {                                 \
    m_Ip = pc;                                      \
    m_Top = top;                                    \
    CallLineHook(*this);                            \
    if (!g_LineHookObserves) m_Elem.ref = 0;        \
  }
// SRC_LINE, then straight on to the statement after it.
#define LINE_THEN()                                 \
  RUN_LINE()                                        \
  if (++i >= budget) goto out;                      \
  ip = code + pc;                                   \
  avail = size - pc;                                \
  kind = fast[pc];                                  \
  goto* kLabels[kind];
// The operand forms kFastOperand and kFastLocalOperand for the decoded form K; ARITH names a
// label of its own.
#define OPERAND_BODY(K, ARITH) \
          /* With the local: its push first, then the operand's from the next one. */        \
          const u32 n = (K) >= kFastLocalOperand ? 3 : 2;                                  \
          s32 a, b, r;                                                                      \
          if (n == 3) {                                                                     \
            if (i + 3 > budget || data + dataSize - top < 8) goto single;                   \
            /* The local is read before its push is written, as a move reads it. */         \
            std::memcpy(&a, data + ReadS32(ip + 3), 4);                                     \
            std::memcpy(top, &a, 4);                                                        \
            top += 4;                                                                       \
            ip += 7;                                                                        \
            pc += 7;                                                                        \
            ++i;                                                                            \
          } else {                                                                          \
            if (i + 2 > budget || u32(top - data) < 4 || data + dataSize - top < 4) goto single;\
            std::memcpy(&a, top - 4, 4);                                                    \
          }                                                                                 \
          if ((K) & 0x10)                                                                   \
            b = ReadS32(ip + 3);                                                            \
          else                                                                              \
            std::memcpy(&b, data + ReadS32(ip + 3), 4);                                     \
          std::memcpy(top, &b, 4); /* the operand's bytes, as its push leaves them */       \
          bool truth;                                                                       \
          switch (kInlineIntAdd + ((K) & 15)) {                                            \
            case kInlineIntAdd: r = s32(u32(a) + u32(b)); goto ARITH;                  \
            case kInlineIntSub: r = s32(u32(a) - u32(b)); goto ARITH;                  \
            case kInlineIntMul: r = s32(u32(a) * u32(b)); goto ARITH;                  \
            case kInlineIntAnd: r = a & b; goto ARITH;                                 \
            case kInlineIntOr: r = a | b; goto ARITH;                                  \
            case kInlineIntEq: truth = a == b; break;                                       \
            case kInlineIntNe: truth = a != b; break;                                       \
            case kInlineIntLt: truth = a < b; break;                                        \
            case kInlineIntGt: truth = a > b; break;                                        \
            case kInlineIntLe: truth = a <= b; break;                                       \
            default: truth = a >= b; break;                                                 \
          }                                                                                 \
          top[-4] = truth ? 1 : 0;                                                          \
          top -= 3;                                                                         \
          pc += 10;                                                                         \
          i += 2;                                                                           \
          NEXT_DECODED();                                                                   \
        ARITH:                                                                         \
          std::memcpy(top - 4, &r, 4);                                                      \
          pc += 10;                                                                         \
          i += 2;                                                                           \
          NEXT_DECODED();

// The run's state that the decoded loops of RunFast and RunCallee keep in locals.
#define RUN_STATE()                  \
  const u8* const code = m_Code;     \
  const u32 size = m_CodeSize;       \
  u8* const data = m_Data;           \
  const u32 dataSize = m_DataSize
// Labelled forms shared by RunFast and RunCallee.
#define ASSIGN_FORMS() \
assign: {                                                                                     \
  ASSIGN_BODY(kind);                                                                          \
}                                                                                             \
/* The usual loop steps, "local += constant;" and "local += local;", and "local = local;" */  \
/* and "local -= local;", with their form known here. */                                      \
assignAddConst: {                                                                             \
  ASSIGN_BODY(kFastAssign | 2 | 8);                                                           \
}                                                                                             \
assignAddLocal: {                                                                             \
  ASSIGN_BODY(kFastAssign | 1 | 2 | 8);                                                       \
}                                                                                             \
assignLocal: {                                                                                \
  ASSIGN_BODY(kFastAssign | 1);                                                               \
}                                                                                             \
assignSubLocal: {                                                                             \
  ASSIGN_BODY(kFastAssign | 1 | 4 | 8);                                                       \
}
#define COMPARE_FORMS() \
compare: {                                                                                    \
  COMPARE_BODY(kind);                                                                         \
}                                                                                             \
/* A loop's usual test, "local < constant" and "local < local", with its form known here. */  \
compareLtConst: {                                                                             \
  COMPARE_BODY(kFastCompare | 2 << 1);                                                        \
}                                                                                             \
compareLtLocal: {                                                                             \
  COMPARE_BODY(kFastCompare | 2 << 1 | 1);                                                    \
}
#define INLINED_FORM() \
inlined:                                             \
  m_Top = top;                                       \
  if (!RunInline(kind & ~kFastInline)) goto single;  \
  top = m_Top;                                       \
  pc += 3;                                           \
  ++i;                                               \
  NEXT_DECODED();
#define LINE_FORM() \
line:                                         \
  RUN_LINE()                                  \
  ++i;                                        \
  NEXT_DECODED();
#define TEST_FORMS() \
boolTest:                                                        \
  if (top == data) goto single;                                  \
  --top;                                                         \
  pc = *top != 0 ? pc + 7 : u32(s64(pc) + 7 + ReadS32(ip + 3));  \
  ++i;                                                           \
  NEXT_DECODED();                                                \
intTest: {                                                       \
  if (u32(top - data) < 4) goto single;                          \
  s32 v;                                                         \
  top -= 4;                                                      \
  std::memcpy(&v, top, 4);                                       \
  pc = v != 0 ? pc + 7 : u32(s64(pc) + 7 + ReadS32(ip + 3));     \
  ++i;                                                           \
  NEXT_DECODED();                                                \
}
#define PUSH_FORMS() \
intLocal:                                                                                \
  if (data + dataSize - top < 4) goto single;                                            \
  std::memmove(top, data + ReadS32(ip + 3), 4); /* hostile code may overlap the two */   \
  top += 4;                                                                              \
  pc += 7;                                                                               \
  ++i;                                                                                   \
  NEXT_DECODED();                                                                        \
intConst:                                                                                \
  if (data + dataSize - top < 4) goto single;                                            \
  std::memcpy(top, ip + 3, 4);                                                           \
  top += 4;                                                                              \
  pc += 7;                                                                               \
  ++i;                                                                                   \
  NEXT_DECODED();                                                                        \
address: {                                                                               \
  if (data + dataSize - top < 8) goto single;                                            \
  Descriptor d{m_DataHandle, ReadS32(ip + 1)};                                           \
  /* Without the frame's handle yet, one address at a time is pushed without it (see */  \
  /* m_PendingAt); the handle, once taken, is written into it. */                        \
  if (!d.handle && m_PendingAt == kNoPending) {                                          \
    m_PendingAt = u32(top - data);                                                       \
    m_PendingOffset = d.offset;                                                          \
  } else if (!d.handle) {                                                                \
    d.handle = FrameHandle();                                                            \
  }                                                                                      \
  std::memcpy(top, &d, 8);                                                               \
  top += 8;                                                                              \
  pc += 5;                                                                               \
  ++i;                                                                                   \
  NEXT_DECODED();                                                                        \
}

u64 CInterpreter::RunFast(u64 i, u64& budgetRef, u64& limit) {
  u64 budget = budgetRef;
  RUN_STATE();
  u32 pc = m_Ip;
  u8* top = m_Top;
  if (!top || !code) return i;
  auto op = [](const u8* ip) { return g_InlineOps[ReadU16(ip + 1) & (kNativeSlots - 1)]; };
  auto fits = [](const u8* ip) { return ReadU16(ip + 1) < kNativeSlots; };
  // An int operand pushed by CONS_I or by CONS_A of an int local: its value, or false.
  auto intOperand = [&](const u8* p, s32& v) {
    if (!fits(p)) return false;
    if (*p == OP_CONS_I && op(p) == kInlineIntConst) {
      v = ReadS32(p + 3);
      return true;
    }
    if (*p != OP_CONS_A || op(p) != kInlineIntCopy) return false;
    const s32 st = ReadS32(p + 3);
    if (st < 0 || u64(u32(st)) + 4 > dataSize) return false;
    std::memcpy(&v, data + st, 4);
    return true;
  };
  // A statement's int operand, as its single steps would push it; false when one of them would
  // not read it in place.
  // A statement's int operand, as its single steps would push it; false when one of them would
  // not read it in place.
  auto stmtOperand = [&](const FastOperand& o, s32& v, bool elem) __attribute__((always_inline)) {
    return elem ? StmtOperand<1>(o, data, v) : StmtOperand<0>(o, data, v);
  };
  auto compare = [](u8 cmp, s32 a, s32 b) { return Accepts(cmp, a, b); };
  m_Elem.ref = 0;
  u8* fast = nullptr;
  if (!m_Fast.empty() && m_FastCode == code && m_FastSize == size && m_FastDataSize == dataSize &&
      m_FastGeneration == g_InlineOpsGeneration) {
    // A script call's interpreter checks once for every run from outside instead of every call.
    bool same = m_DecodeAtStart ? m_FastEpoch == g_RunEpoch : m_FastChecked;
    if (!same) {
      same = m_FastChecked = std::memcmp(m_FastBytes.data(), code, size) == 0;
      if (same) m_FastEpoch = g_RunEpoch;
    }
    if (same) fast = m_Fast.data();
  }
  if (!fast && m_DecodeAtStart) fast = BuildFast();
  while (i < budget && pc < size) {
    const u8* ip = code + pc;
    u32 avail = size - pc;
    if (fast) {
      u8 kind = fast[pc];
      // Threaded dispatch: each decoded form goes straight on to the next one's code.
#define R16(l) l, l, l, l, l, l, l, l, l, l, l, l, l, l, l, l
      static void* const kLabels[256] = {
          &&decodedSingle, &&decodedSingle, &&jump, &&line, &&intLocal, &&intConst, &&address,
          &&boolTest, &&intTest, &&index, &&index, &&elemAddr, &&elemAddr, &&andTest, &&andTest,
          &&decodedSingle,
          &&assign, &&assignLocal, &&assign, &&assign, &&assign, &&assign, &&assign, &&assign,
          &&assign, &&assign, &&assignAddConst, &&assignAddLocal, &&assign, &&assignSubLocal,
          &&assign, &&assign, R16(&&operand), R16(&&operand),
          &&compare, &&compare, &&compare, &&compare, &&compareLtConst, &&compareLtLocal, &&compare,
          &&compare, &&compare, &&compare, &&compare, &&compare, &&compare, &&compare, &&compare,
          &&compare, R16(&&elemExpr),
          R16(&&elemExpr), R16(&&testAnd),
          R16(&&inlined), R16(&&inlined),
          &&stmtOne0, &&stmtOne1, &&stmtOne2, &&stmtOne3, &&stmtOr, &&stmtAssign, &&stmtStore,
          &&stmtStoreElem, &&lineTest, &&lineAssign, &&lineStore, &&lineLocal, &&lineCompare,
          &&program, &&scriptCall, &&end,
          &&stmtAnd0, &&stmtAnd1, &&stmtAnd2, &&stmtAnd3, &&stmtAnd4, &&stmtAnd5, &&stmtAnd6,
          &&stmtAnd7, &&stmtAnd8, &&stmtAnd9, &&stmtAnd10, &&stmtAnd11, &&stmtAnd12, &&stmtAnd13,
          &&stmtAnd14, &&stmtAnd15,
          R16(&&operand), R16(&&operand), R16(&&loopHead), R16(&&testAnd)};
#undef R16
#define NEXT_DECODED()                                             \
  do {                                                             \
    if (i >= budget || pc >= size) goto out;                       \
    ip = code + pc;                                                \
    avail = size - pc;                                             \
    kind = fast[pc];                                               \
    if (kind == kFastUnknown) kind = fast[pc] = Decode(pc);        \
    goto* kLabels[kind];                                           \
  } while (0)
      if (kind == kFastUnknown) kind = fast[pc] = Decode(pc);
      switch (kind) {
        // A whole statement: each operand read as its single steps read it, every check made
        // before anything is written; when one fails, its first instruction runs alone.
// A test of one comparison or of two joined by "&&" or "||" (EITHER), with the operands that
// are elements in the bits of ELEMS.
#define STMT_TEST(ELEMS, TERMS, EITHER)                                                       \
  {                                                                                          \
    const u32 slot = m_FastIndex[pc];                                                        \
    const FastStmt& st = m_FastStmts[slot >> 16];                                            \
    if (i + ((slot >> 8) & 0xFF) > budget || u32(data + dataSize - top) < st.room ||         \
        u32(top - data) < st.localsEnd || ((ELEMS) != 0 && !HasFrameHandle()))               \
      goto single;                                                                           \
    s32 v0, v1;                                                                              \
    if (!stmtOperand(st.o[0], v0, (ELEMS) & 1) || !stmtOperand(st.o[1], v1, (ELEMS) & 2))   \
      goto single;                                                                           \
    bool truth = compare(st.cmp[0], v0, v1);                                                 \
    if ((TERMS) == 2) {                                                                      \
      s32 v2, v3;                                                                            \
      if (!stmtOperand(st.o[2], v2, (ELEMS) & 4) || !stmtOperand(st.o[3], v3, (ELEMS) & 8)) \
        goto single;                                                                         \
      const bool y = compare(st.cmp[1], v2, v3);                                             \
      truth = (EITHER) ? truth || y : truth && y;                                            \
    }                                                                                        \
    i += (slot >> 8) & 0xFF;                                                                 \
    /* Each outcome goes on from its own branch. */                                          \
    if (truth) {                                                                             \
      pc += slot & 0xFF;                                                                     \
      NEXT_DECODED();                                                                        \
    }                                                                                        \
    pc = st.target;                                                                          \
    NEXT_DECODED();                                                                          \
  }
// "local op= element;" (STORE false) or "array[local] op= operand;" with an element on the right
// when ELEM.
#define STMT_ASSIGN(STORE, ELEM)                                                              \
  {                                                                                          \
    const u32 slot = m_FastIndex[pc];                                                        \
    const FastStmt& st = m_FastStmts[slot >> 16];                                            \
    if (i + ((slot >> 8) & 0xFF) > budget || u32(data + dataSize - top) < st.room ||         \
        u32(top - data) < st.localsEnd || !HasFrameHandle())                                  \
      goto single;                                                                           \
    if (!StmtAssign<(STORE), (ELEM) ? 1 : 0>(st, data, st.which)) goto single;             \
    pc += slot & 0xFF;                                                                       \
    i += (slot >> 8) & 0xFF;                                                                 \
    NEXT_DECODED();                                                                          \
  }
        // A whole statement: each operand read as its single steps read it, every check made
        // before anything is written; when one fails, its first instruction runs alone.
        case kFastStmtTest: stmtOne0: STMT_TEST(0, 1, false)
        case kFastStmtTest + 1: stmtOne1: STMT_TEST(1, 1, false)
        case kFastStmtTest + 2: stmtOne2: STMT_TEST(2, 1, false)
        case kFastStmtTest + 3: stmtOne3: STMT_TEST(3, 1, false)
        case kFastStmtTestAnd: stmtAnd0: STMT_TEST(0, 2, false)
        case kFastStmtTestAnd + 1: stmtAnd1: STMT_TEST(1, 2, false)
        case kFastStmtTestAnd + 2: stmtAnd2: STMT_TEST(2, 2, false)
        case kFastStmtTestAnd + 3: stmtAnd3: STMT_TEST(3, 2, false)
        case kFastStmtTestAnd + 4: stmtAnd4: STMT_TEST(4, 2, false)
        case kFastStmtTestAnd + 5: stmtAnd5: STMT_TEST(5, 2, false)
        case kFastStmtTestAnd + 6: stmtAnd6: STMT_TEST(6, 2, false)
        case kFastStmtTestAnd + 7: stmtAnd7: STMT_TEST(7, 2, false)
        case kFastStmtTestAnd + 8: stmtAnd8: STMT_TEST(8, 2, false)
        case kFastStmtTestAnd + 9: stmtAnd9: STMT_TEST(9, 2, false)
        case kFastStmtTestAnd + 10: stmtAnd10: STMT_TEST(10, 2, false)
        case kFastStmtTestAnd + 11: stmtAnd11: STMT_TEST(11, 2, false)
        case kFastStmtTestAnd + 12: stmtAnd12: STMT_TEST(12, 2, false)
        case kFastStmtTestAnd + 13: stmtAnd13: STMT_TEST(13, 2, false)
        case kFastStmtTestAnd + 14: stmtAnd14: STMT_TEST(14, 2, false)
        case kFastStmtTestAnd + 15: stmtAnd15: STMT_TEST(15, 2, false)
        case kFastStmtTestOr: stmtOr: {
          const u8 elems = m_FastStmts[m_FastIndex[pc] >> 16].elems;
          STMT_TEST(elems, 2, true)
        }
        case kFastStmtAssign: stmtAssign: STMT_ASSIGN(false, true)
        case kFastStmtStore: stmtStore: STMT_ASSIGN(true, false)
        case kFastStmtStoreElem: stmtStoreElem: STMT_ASSIGN(true, true)
#undef STMT_TEST
#undef STMT_ASSIGN
        case kFastAssign ... kFastAssign + 0xF:
          ASSIGN_FORMS()
        case kFastCompare ... kFastCompare + 0xF: {
          COMPARE_FORMS()
        }
        case kFastLoop ... kFastLoop + 0xF:
        loopHead: {
          // Whole turns of the loop run apart; the turn whose test fails, or that the budget
          // cannot hold, runs in the test's own form.
          if (data + dataSize - top >= 12) {
            i = RunLoopTurns(pc, kind, i, budget);
            if (i >= budget) goto out;
          }
          goto compare;
        }
        case kFastLocalOperand ... kFastLocalOperand + 0x1F:
        case kFastOperand ... kFastOperand + 0x1F:
        operand: {
          OPERAND_BODY(kind, arithmetic);
        }
        case kFastInline ... kFastInline + 0x1F:
          INLINED_FORM()
        case kFastJump:
        jump:
          pc = u32(s64(pc) + 5 + ReadS32(ip + 1));
          ++i;
          // A loop's jump back to its test: the test runs at once.
          if (i < budget && pc < size && (fast[pc] & 0xF0) == kFastCompare) {
            ip = code + pc;
            avail = size - pc;
            kind = fast[pc];
            goto* kLabels[kind];
          }
          NEXT_DECODED();
        case kFastLine:
          LINE_FORM()
        case kFastScriptCall:
        scriptCall:
          m_Ip = pc;
          m_Top = top;
          if (!QuickScriptCall(ReadU16(ip + 1), i, budgetRef, limit))
            LatentScriptCall(ReadU16(ip + 1), ReadS32(ip + 3), i, budgetRef, limit);
          m_Elem.ref = 0;
          ++i;
          pc = m_Ip;
          top = m_Top;
          if (m_Ended || m_Fault || budgetRef != budget || !top) goto out;
          NEXT_DECODED();
        case kFastEnd:
        end:
          End(kRunFinished);
          ++i;
          goto out;
        case kFastProgram:
        program: {
          const u32 from = pc;
          const u64 start = i;
          i = RunProgram(i, budget, pc, top);
          if (i == start && pc == from) goto single;
          NEXT_DECODED();
        }
        case kFastLineTest:
        lineTest:
          LINE_THEN()
        case kFastLineAssign:
        lineAssign:
          LINE_THEN()
        case kFastLineStore:
        lineStore:
          LINE_THEN()
        case kFastLineLocal:
        lineLocal:
          LINE_THEN()
        case kFastLineCompare:
        lineCompare:
          LINE_THEN()
        case kFastIntTest:
          goto intTest;
        case kFastBoolTest:
          TEST_FORMS()
        case kFastElemExpr ... kFastElemExprLoad + 0xF:
        elemExpr: {
          const bool load = kind >= kFastElemExprLoad;
          const u32 n = load ? 6 : 5;
          if (i + n > budget || data + dataSize - top < 16) goto single;
          // The pushes in their order, each read after the one before it is written.
          const Descriptor array{FrameHandle(), ReadS32(ip + 1)};
          std::memcpy(top, &array, 8);
          s32 a, b, index;
          std::memcpy(&a, data + ReadS32(ip + 8), 4);
          std::memcpy(top + 8, &a, 4);
          if (kind & 8)
            b = ReadS32(ip + 15);
          else
            std::memcpy(&b, data + ReadS32(ip + 15), 4);
          std::memcpy(top + 12, &b, 4);
          switch (kInlineIntAdd + (kind & 7)) {
            case kInlineIntAdd: index = s32(u32(a) + u32(b)); break;
            case kInlineIntSub: index = s32(u32(a) - u32(b)); break;
            case kInlineIntMul: index = s32(u32(a) * u32(b)); break;
            case kInlineIntAnd: index = a & b; break;
            default: index = a | b; break;
          }
          std::memcpy(top + 8, &index, 4);
          if (!CachedIntArray(top) || index < 0 || u32(index) + 1 >= m_Elem.bytes / 4) goto single;
          const Descriptor element{m_Elem.handle, (index + 1) * 4};
          std::memcpy(top, &element, 8);
          if (load) {
            std::memcpy(top, m_Elem.base + element.offset, 4);
            top += 4;
            pc += 28;
          } else {
            top += 8;
            pc += 25;
          }
          i += n;
          NEXT_DECODED();
        }
        case kFastTestAnd ... kFastTestAnd + 0xF:
        case kFastTestOr ... kFastTestOr + 0xF:
        testAnd: {
          // The comparison's operand form and the "&&" or "||" test after it as one step; without
          // the budget or the room for both, the operand form alone.
          if (i + 4 > budget || u32(top - data) < 5 || data + dataSize - top < 4) {
            kind = u8(kFastOperand | (kind & 8 ? 0x10 : 0) |
                      (kInlineIntEq - kInlineIntAdd + (kind & 7)));
            goto operand;
          }
          s32 a, b;
          if (kind & 8)
            b = ReadS32(ip + 3);
          else
            std::memcpy(&b, data + ReadS32(ip + 3), 4);
          std::memcpy(top, &b, 4);  // the operand's bytes, as its push leaves them
          std::memcpy(&a, top - 4, 4);
          // Which of less, equal and greater each comparison accepts, 3 bits each from ==.
          constexpr u32 kAccepts = 2 | 5 << 3 | 4 << 6 | 1 << 9 | 6 << 12 | 3 << 15;
          const bool y = (kAccepts >> (3 * (kind & 7))) & (a < b ? 4 : a == b ? 2 : 1);
          top[-4] = y ? 1 : 0;
          const bool x = top[-5] != 0;
          const bool truth = kind < kFastTestOr ? x && y : x || y;
          top[-5] = truth ? 1 : 0;
          top -= 5;
          pc = truth ? pc + 20 : u32(s64(pc) + 20 + ReadS32(ip + 16));
          i += 4;
          NEXT_DECODED();
        }
        case kFastAndTest:
        case kFastOrTest:
        andTest: {
          if (i + 2 > budget || u32(top - data) < 2) goto single;
          const bool x = top[-2] != 0, y = top[-1] != 0;
          const bool truth = kind == kFastAndTest ? x && y : x || y;
          top[-2] = truth ? 1 : 0;
          top -= 2;
          pc = truth ? pc + 10 : u32(s64(pc) + 10 + ReadS32(ip + 6));
          i += 2;
          NEXT_DECODED();
        }
        case kFastIndex:
        case kFastElemRead:
        index: {
          if (u32(top - data) < 12) goto single;
          s32 index;
          std::memcpy(&index, top - 4, 4);
          if (!CachedIntArray(top - 12) || index < 0 || u32(index) + 1 >= m_Elem.bytes / 4)
            goto single;
          const Descriptor element{m_Elem.handle, (index + 1) * 4};
          std::memcpy(top - 12, &element, 8);
          if (kind == kFastElemRead && i + 2 <= budget) {
            std::memcpy(top - 12, m_Elem.base + element.offset, 4);
            top -= 8;
            pc += 6;
            i += 2;
          } else {
            top -= 4;
            pc += 3;
            ++i;
          }
          NEXT_DECODED();
        }
        case kFastElemAddr:
        case kFastElemLoad:
        elemAddr: {
          const u32 n = kind == kFastElemLoad ? 4 : 3;
          if (i + n > budget || data + dataSize - top < 12) goto single;
          const Descriptor array{FrameHandle(), ReadS32(ip + 1)};
          std::memcpy(top, &array, 8);
          s32 index;
          std::memcpy(&index, data + ReadS32(ip + 8), 4);  // read after the push, as stepping does
          std::memcpy(top + 8, &index, 4);
          if (!CachedIntArray(top) || index < 0 || u32(index) + 1 >= m_Elem.bytes / 4) goto single;
          const Descriptor element{m_Elem.handle, (index + 1) * 4};
          std::memcpy(top, &element, 8);
          if (n == 4) {
            std::memcpy(top, m_Elem.base + element.offset, 4);
            top += 4;
            pc += 18;
          } else {
            top += 8;
            pc += 15;
          }
          i += n;
          NEXT_DECODED();
        }
        case kFastIntConst:
          goto intConst;
        case kFastAddress:
          goto address;
        case kFastIntLocal:
          PUSH_FORMS()
        default:  // kFastSingle
        decodedSingle:
          goto single;
      }
#undef NEXT_DECODED
    }
    // Two statement shapes run as one step, counted as the instructions they consist of:
    // "local op= operand;" (PUSH_A, operand, "=", "+=" or "-=", discard) and the loop test
    // "local cmp operand" followed by its JFALSE. Their stack temporaries are not written.
    if (*ip == OP_PUSH_A && avail >= 15 && i + 3 <= budget && data + dataSize - top >= 12) {
      const s32 st = ReadS32(ip + 1);
      s32 v;
      const u8* call = ip + 12;
      if (st >= 0 && u64(u32(st)) + 4 <= dataSize && intOperand(ip + 5, v) && *call == OP_CALL &&
          fits(call)) {
        const u8 k = op(call);
        if (k == kInlineIntAssign || k == kInlineIntAccPlus || k == kInlineIntAccMinus) {
          u8* at = data + st;
          if (k != kInlineIntAssign) {
            s32 cur;
            std::memcpy(&cur, at, 4);
            v = s32(k == kInlineIntAccPlus ? u32(cur) + u32(v) : u32(cur) - u32(v));
          }
          std::memcpy(at, &v, 4);
          pc += 15;
          i += 3;
          if (k != kInlineIntAssign) {
            if (avail >= 18 && i < budget && call[3] == OP_CALL && fits(call + 3) &&
                op(call + 3) == kInlineIntDiscard) {
              pc += 3;
              ++i;
            } else {
              std::memcpy(top, &v, 4);
              top += 4;
            }
          }
          continue;
        }
      }
    }
    if (*ip == OP_CONS_A && avail >= 24 && i + 4 <= budget && data + dataSize - top >= 8) {
      s32 a, b;
      const u8* call = ip + 14;
      const u8* jf = ip + 17;
      if (intOperand(ip, a) && intOperand(ip + 7, b) && *call == OP_CALL && fits(call) &&
          *jf == OP_JFALSE && fits(jf) && op(jf) == kInlineBoolTruth) {
        const u8 k = op(call);
        const s64 target = s64(pc) + 24 + ReadS32(jf + 3);
        if (k >= kInlineIntEq && k <= kInlineIntGe && target >= 0 && target <= s64(size)) {
          bool truth = k == kInlineIntEq   ? a == b
                       : k == kInlineIntNe ? a != b
                       : k == kInlineIntLt ? a < b
                       : k == kInlineIntGt ? a > b
                       : k == kInlineIntLe ? a <= b
                                           : a >= b;
          pc = truth ? pc + 24 : u32(target);
          i += 4;
          continue;
        }
      }
    }
  single:
    switch (*ip) {
      case OP_SRC_LINE:
        if (avail < 5) goto out;
        m_Line = ReadS32(ip + 1);
        RecordLine(m_Block, m_Line);
        pc += 5;
        if (g_LineHook) {
          m_Ip = pc;
          m_Top = top;
          CallLineHook(*this);
          if (!g_LineHookObserves) m_Elem.ref = 0;
        }
        break;
      case OP_CONS_A: {
        if (avail < 7 || !fits(ip) || op(ip) != kInlineIntCopy) goto out;
        const s32 st = ReadS32(ip + 3);
        if (st < 0 || u64(u32(st)) + 4 > dataSize || data + dataSize - top < 4) goto out;
        std::memmove(top, data + st, 4);  // hostile code may overlap the two
        top += 4;
        pc += 7;
        break;
      }
      case OP_CONS_I:
        if (avail < 7 || !fits(ip) || op(ip) != kInlineIntConst || data + dataSize - top < 4)
          goto out;
        std::memcpy(top, ip + 3, 4);
        top += 4;
        pc += 7;
        break;
      case OP_PUSH_A: {
        if (avail < 5) goto out;
        const s32 st = ReadS32(ip + 1);
        if (st < 0 || u32(st) >= dataSize || data + dataSize - top < 8) goto out;
        const Descriptor d{FrameHandle(), st};
        std::memcpy(top, &d, 8);
        top += 8;
        pc += 5;
        break;
      }
      case OP_CALL: {
        if (avail < 3) goto out;
        const u16 f = ReadU16(ip + 1);
        // An intarray element read at once ("[" then DEREF): the element's value in place of the
        // descriptor the two would have passed between them.
        if (f < kNativeSlots && g_InlineOps[f] == kInlineIntArrIndex && avail >= 6 &&
            ip[3] == OP_DEREF && fits(ip + 3) && op(ip + 3) == kInlineIntCopy &&
            i + 2 <= budget && u32(top - data) >= 12) {
          s32 index;
          std::memcpy(&index, top - 4, 4);
          CKQSCArrayInt* array = OwnIntArray(top - 12);
          if (array && index >= 0 && index < array->Size()) {
            top -= 12;
            std::memcpy(top, &array->Storage()[std::size_t(index) + 1], 4);
            top += 4;
            pc += 6;
            i += 2;
            continue;
          }
        }
        m_Top = top;
        if (f < kNativeSlots && g_InlineOps[f] && RunInline(g_InlineOps[f])) {
          top = m_Top;
          pc += 3;
          break;
        }
        // Any other native: called here as Step calls it; whatever is not a plain completion
        // (a kill, a fault, a native asking to run again) ends this fast run after it.
        if (f >= kNativeSlots || !m_Natives || !m_Natives[f]) goto out;
        m_Ip = pc;
        const s32 r = CallNative(f);
        m_Elem.ref = 0;
        top = m_Top;
        ++i;
        if (r == kNativeDone && !m_Kill && !m_Ended && !m_Fault) {
          pc += 3;
          continue;
        }
        if (!m_Ended && !m_Fault) {
          if (r == kNativeKill || m_Kill)
            End(kRunKilled);
          else if (r == kNativeKillDelete)
            End(kRunKilledDelete);
          else if (r == kNativeDone)
            pc += 3;
        }
        goto out;
      }
      case OP_DEREF: {
        // An int read through a descriptor; other types and unresolved descriptors go to Step.
        if (avail < 3 || !fits(ip) || op(ip) != kInlineIntCopy || u32(top - data) < 8) goto out;
        Descriptor d;
        std::memcpy(&d, top - 8, 8);
        const u8* at = nullptr;
        if (IsOwnHandle(d.handle)) {
          if (d.offset >= 0 && u64(u32(d.offset)) + 4 <= dataSize) at = data + d.offset;
        } else {
          at = static_cast<const u8*>(d.Resolve(4));
        }
        if (!at) goto out;
        top -= 8;
        std::memmove(top, at, 4);
        top += 4;
        pc += 3;
        break;
      }
      case OP_JFALSE: {
        if (avail < 7 || !fits(ip)) goto out;
        const u8 k = op(ip);
        const u32 n = k == kInlineBoolTruth ? 1 : k == kInlineIntTruth ? 4 : 0;
        const s64 target = s64(pc) + 7 + ReadS32(ip + 3);
        if (!n || u32(top - data) < n || target < 0 || target > s64(size)) goto out;
        bool truth;
        if (n == 1) {
          truth = top[-1] != 0;
        } else {
          s32 v;
          std::memcpy(&v, top - 4, 4);
          truth = v != 0;
        }
        top -= n;
        pc = truth ? pc + 7 : u32(target);
        break;
      }
      case OP_JUMP: {
        if (avail < 5) goto out;
        const s64 target = s64(pc) + 5 + ReadS32(ip + 1);
        if (target < 0 || target > s64(size)) goto out;
        // A loop: from here on its instructions run in their decoded forms.
        if (!fast && target <= s64(pc)) fast = BuildFast();
        pc = u32(target);
        break;
      }
      case OP_END:
        End(kRunFinished);
        ++i;
        goto out;
      case OP_CALL_SCRIPT_LATENT: {
        if (avail < 7) goto out;
        m_Ip = pc;
        m_Top = top;
        if (!QuickScriptCall(ReadU16(ip + 1), i, budgetRef, limit))
          LatentScriptCall(ReadU16(ip + 1), ReadS32(ip + 3), i, budgetRef, limit);
        m_Elem.ref = 0;
        ++i;
        pc = m_Ip;
        top = m_Top;
        // A suspended call has lowered the budget to where it started.
        if (m_Ended || m_Fault || budgetRef != budget || !top) goto out;
        continue;
      }
      default:
        goto out;
    }
    ++i;
  }
out:
  m_Elem.ref = 0;
  m_Ip = pc;
  m_Top = top;
  return i;
}

[[gnu::always_inline]] inline bool CInterpreter::CanKeepNested() const {
  const CInterpreter& n = *m_Nested;
  return !m_Spare && n.m_State == kRunFinished && n.m_Block == m_Shape.block &&
         m_Shape.epoch == g_RunEpoch && m_Shape.plain && m_Shape.plainRelease && !n.m_ChainHead &&
         !n.m_Nested && !n.m_Monitor && !n.m_OwnsCode && n.m_Data;
}

[[gnu::always_inline]] inline void CInterpreter::KeepNested() {
  m_LeanToken = 0;
  CInterpreter& n = *m_Nested;
  // What releasing the frame comes to without a native: its handle goes, its bytes stay for the
  // next call to clear.
  if (n.m_DataHandle) ReleaseHandle(n.m_DataHandle);
  n.m_Top = n.m_Data;
  n.m_Kept = true;
  n.m_KeptEpoch = g_RunEpoch;
  m_Spare = &n;
  m_Nested = nullptr;
}

[[gnu::always_inline]] inline bool CInterpreter::FinishQuickCall() {
  if (m_Kill || !CanKeepNested()) return false;
  m_Ip += 7;
  const u8* result = m_Nested->m_Data;
  if (m_Shape.result == 4 && m_Top && u32(m_Data + m_DataSize - m_Top) >= 4) {
    std::memcpy(m_Top, result, 4);
    m_Top += 4;
  } else {
    Push(result, m_Shape.result);
  }
  KeepNested();
  return true;
}

[[gnu::always_inline]] inline void CInterpreter::RunCall(u8* readyTop) {
  if (CallRefused()) return RefuseCall();
  CallDepthScope depth;
  u64 budget = kNestedBudget, limit = 10ull * kNestedBudget;
  u64 i = RunCallee(budget, limit, readyTop);
  if (!m_Ended) Loop(i, budget, limit, true);
}

u64 CInterpreter::RunCallee(u64& budgetRef, u64& limit, u8* readyTop) {
  u64 i = 0;
  const bool ready = readyTop != nullptr;
  RUN_STATE();
  // A callee set up just now starts at its first instruction with the whole budget, its top
  // taken from the caller rather than read back from where it was just written.
  u64 budget;
  u32 pc;
  u8* top;
  if (ready) {
    budget = kNestedBudget;
    pc = 0;
    top = readyTop;
  } else {
    budget = budgetRef;
    pc = m_Ip;
    top = m_Top;
  }
  // Decoded forms found to match the code in this epoch, as RunFast checks them for a script
  // call's interpreter; anything else starts in RunFast.
  if (!ready && (!top || !code || !m_DecodeAtStart || m_Fast.empty() ||
                 m_FastEpoch != g_RunEpoch || m_FastCode != code || m_FastSize != size ||
                 m_FastDataSize != dataSize || m_FastGeneration != g_InlineOpsGeneration))
    return RunFast(i, budgetRef, limit);
  u8* const fast = m_Fast.data();
  const u8* ip;
  u32 avail;
  u8 kind;
#define R16(l) l, l, l, l, l, l, l, l, l, l, l, l, l, l, l, l
#define R4(l) l, l, l, l
  static void* const kLabels[] = {
      &&decode, &&single, &&jump, &&line, &&intLocal, &&intConst, &&address, &&boolTest,
      &&intTest, &&single, &&single, &&single, &&single, &&single, &&single, &&single,
      &&assign, &&assignLocal, &&assign, &&assign, &&assign, &&assign, &&assign, &&assign,
      &&assign, &&assign, &&assignAddConst, &&assignAddLocal, &&assign, &&assignSubLocal,
      &&assign, &&assign, R16(&&operand), R16(&&operand),
      &&compare, &&compare, &&compare, &&compare, &&compareLtConst, &&compareLtLocal, &&compare,
      &&compare, &&compare, &&compare, &&compare, &&compare, &&compare, &&compare, &&compare,
      &&compare, R16(&&single), R16(&&single), R16(&&single),
      &&inlined, &&intAdd, &&intSub, &&inlined, &&inlined, &&inlined, &&inlined, &&inlined,
      &&inlined, &&inlined, &&inlined, &&inlined, &&inlined, &&inlined, &&intAssign, &&inlined,
      R16(&&inlined),
      R4(&&single), R4(&&single), &&lineThen, &&lineThen, &&lineThen, &&lineThen, &&lineThen,
      &&single, &&scriptCall, &&end,
      R16(&&single), R16(&&operand), &&localAddConst, &&localSubConst, &&operand, &&operand,
      R4(&&operand), R4(&&operand), R4(&&operand), R16(&&single), R16(&&single)};
#undef R4
#undef R16
  static_assert(sizeof kLabels == 256 * sizeof(void*));
  static_assert(int(kFastInline) + int(kInlineIntAdd) == 0x81 &&
                int(kFastInline) + int(kInlineIntSub) == 0x82 &&
                int(kFastInline) + int(kInlineIntAssign) == 0x8E && kFastLineTest == 0xA8 &&
                kFastLineCompare == 0xAC && kFastScriptCall == 0xAE && kFastEnd == 0xAF &&
                kFastLocalOperand == 0xC0 && kFastElemExpr == 0x50);
#define NEXT_DECODED()                                 \
  do {                                                 \
    if (i >= budget) goto out;                         \
    ip = code + pc;                                    \
    kind = fast[pc];                                   \
    goto* kLabels[kind];                               \
  } while (0)
  NEXT_DECODED();
decode:
  kind = fast[pc] = Decode(pc);
  goto* kLabels[kind];
  ASSIGN_FORMS()
  COMPARE_FORMS()
operand: {
  OPERAND_BODY(kind, arithmetic);
}
// "local + constant" and "local - constant", with their form known here.
localAddConst: {
  OPERAND_BODY(kFastLocalOperand | 0x10, addConst);
}
localSubConst: {
  OPERAND_BODY(kFastLocalOperand | 0x10 | 1, subConst);
}
// "+" and "-" of two ints, and "=" of an int to a value of this frame, as RunInline runs them.
intAdd:
intSub:
  if (u32(top - data) < 8) goto inlined;
  {
    s32 a, b;
    std::memcpy(&a, top - 8, 4);
    std::memcpy(&b, top - 4, 4);
    a = s32(kind == int(kFastInline) + int(kInlineIntAdd) ? u32(a) + u32(b) : u32(a) - u32(b));
    std::memcpy(top - 8, &a, 4);
  }
  top -= 4;
  pc += 3;
  ++i;
  NEXT_DECODED();
intAssign: {
  if (u32(top - data) < 12) goto inlined;
  Descriptor d;
  std::memcpy(&d, top - 12, 8);
  if (!IsOwnDescriptor(top - 12, d) || d.offset < 0 || u64(u32(d.offset)) + 4 > dataSize)
    goto inlined;
  std::memcpy(data + d.offset, top - 4, 4);
  top -= 12;
  ConsumedAddress(top);
  pc += 3;
  ++i;
  NEXT_DECODED();
}
  INLINED_FORM()
jump:
  pc = u32(s64(pc) + 5 + ReadS32(ip + 1));
  ++i;
  NEXT_DECODED();
  LINE_FORM()
lineThen:
  LINE_THEN()
  TEST_FORMS()
  PUSH_FORMS()
scriptCall: {
  // A plain call made again in this epoch on the spare that the last one kept, with a small
  // frame and an int result: set up, run and finished as QuickScriptCall would, without looking
  // anything up again.
  const u16 index = ReadU16(ip + 1);
  CInterpreter* const n = m_Spare;
  const u64 epoch = g_RunEpoch;
  const u32 args = m_Shape.args;
  const u64 token = epoch << 16 | index;
  // Kept in this epoch, the spare was kept with m_Shape read in this epoch, which it still is.
  // A spare this path kept again for the same function holds all of it (see m_LeanToken).
  if (n &&
      (m_LeanToken == token ||
       (n->m_Kept && n->m_KeptEpoch == epoch && !m_Nested && m_Shape.index == index &&
        m_Shape.small && n->m_Block == m_Shape.block && n->m_Data == n->m_Inline &&
        m_NestedIndex == index && m_NestedEpoch == epoch)) &&
      args <= u32(top - data) &&
      (m_PendingAt == kNoPending || data + m_PendingAt + 8 <= top - args)) {
    m_LeanToken = 0;
    m_Spare = nullptr;
    m_Nested = n;
    // Its last run, in this epoch, called no native and failed nowhere: the fields only natives
    // and failures change are as Rearm leaves them, and its chain was empty when it was kept.
    n->RearmRun();
    static_assert(kInlineDataSize >= 64);
    // Four plain 16-byte stores: a string instruction would take longer to start than to run.
    using Zero16 = u8 __attribute__((vector_size(16)));
    const Zero16 zero = {};
    for (u32 k = 0; k < 64; k += 16) std::memcpy(n->m_Inline + k, &zero, 16);
    top -= args;
    u8* to = n->m_Inline + m_Shape.reserve;
    if (args == 4)
      std::memcpy(to, top, 4);
    else
      std::memcpy(to, top, args);
    u8* const calleeTop = to + args;
    n->m_Top = calleeTop;
    m_Ip = pc;
    m_Top = top;
    g_Current = n;
    // Kept in this epoch after a run of this block, which began with its decoded forms
    // checked or built: they still match.
    n->RunCall(calleeTop);
    g_Current = this;
    // Finished with nothing outside the interpreter run since the set-up (so no kill asked for
    // either): the spare is kept again as FinishQuickCall keeps it, with what the set-up checked
    // still holding. A finished run has no call of its own in progress.
    if (g_RunEpoch == epoch && n->m_State == kRunFinished && !n->m_ChainHead &&
        data + dataSize - top >= 4) {
      std::memcpy(top, n->m_Inline, 4);
      top += 4;
      pc += 7;
      m_Ip = pc;
      m_Top = top;
      KeepNested();
      m_LeanToken = token;
      ++i;
      NEXT_DECODED();
    }
    if (!FinishQuickCall()) FinishScriptCall(i, budgetRef, limit);
  } else {
    // A call that the kept spare cannot take goes on in RunFast, which makes the general call.
    m_Ip = pc;
    m_Top = top;
    if (!QuickScriptCall(index, i, budgetRef, limit)) goto single;
  }
}
  ++i;
  pc = m_Ip;
  top = m_Top;
  if (m_Ended || m_Fault || budgetRef != budget || !top) goto out;
  NEXT_DECODED();
end:
  End(kRunFinished);
  ++i;
  goto out;
single:
  // Every other form, and a form whose checks do not hold, goes on in RunFast from here.
  m_Ip = pc;
  m_Top = top;
  return RunFast(i, budgetRef, limit);
out:
  m_Ip = pc;
  m_Top = top;
  (void)avail;
  return i;
#undef NEXT_DECODED
}
#undef ASSIGN_BODY
#undef COMPARE_BODY
#undef LINE_THEN
#undef RUN_LINE
#undef RUN_STATE
#undef OPERAND_BODY
#undef ASSIGN_FORMS
#undef COMPARE_FORMS
#undef INLINED_FORM
#undef LINE_FORM
#undef TEST_FORMS
#undef PUSH_FORMS

void CInterpreter::Step(u64 i, u64& budget, u64& limit) {
  // The limit only ever comes down: raised at every suspension, a latent native that keeps
  // waiting inside an atomic section would run the loop forever.
  auto suspend = [&] {
    budget = i;
    limit = std::min(limit, 10 * i);
  };
  if (m_Ip >= m_CodeSize) return InvalidOpcode();
  const u8* ip = m_Code + m_Ip;
  u32 avail = m_CodeSize - m_Ip;
  const u8 op = BaseOpcode(*ip);
  u32 length = InstructionLength(op);
  if (length == 0 || length > avail) return InvalidOpcode();
  // After a native call: results 2 and 4 and a kill request end the run.
  auto examine = [&](s32 r) {
    if (m_Ended) return true;
    if (r == kNativeKill || m_Kill) {
      End(kRunKilled);
      return true;
    }
    if (r == kNativeKillDelete) {
      End(kRunKilledDelete);
      return true;
    }
    return false;
  };
  switch (op) {
    case OP_CALL:
    case OP_DBG_CALL: {
      const u16 f = ReadU16(ip + 1);
      if (f < kNativeSlots && g_InlineOps[f] && RunInline(g_InlineOps[f])) {
        m_Ip += length;
        return;
      }
      s32 r = CallNative(f);
      if (examine(r)) return;
      if (r == kNativeDone) m_Ip += length;
      return;
    }
    case OP_PUSH_A:
      if (ReadS32(ip + 1) < 0 || u32(ReadS32(ip + 1)) >= m_DataSize) return InvalidOpcode();
      PushDescriptor({FrameHandle(), ReadS32(ip + 1)});
      m_Ip += length;
      return;
    case OP_CONS_V:
      if (ReadU16(ip + 1) < kNativeSlots && g_InlineOps[ReadU16(ip + 1)] == kInlineIntDefault &&
          RunInline(kInlineIntDefault)) {
        m_Ip += length;
        return;
      }
      if (examine(CallNative(ReadU16(ip + 1)))) return;
      m_Ip += length;
      return;
    case OP_CONS_I:
    case OP_CONS_B:
      m_CallValue = op == OP_CONS_I ? ReadS32(ip + 3) : (ip[3] != 0);
      if (const u16 f = ReadU16(ip + 1);
          f < kNativeSlots &&
          (g_InlineOps[f] == kInlineIntConst || g_InlineOps[f] == kInlineBoolConst) &&
          RunInline(g_InlineOps[f])) {
        m_Ip += length;
        return;
      }
      CallNative(ReadU16(ip + 1));
      if (m_Ended) return;
      m_Ip += length;
      return;
    case OP_CONS_S: {
      const void* nul = std::memchr(ip + 3, 0, avail - 3);
      std::size_t n = nul ? std::size_t(static_cast<const u8*>(nul) - (ip + 3)) : 0;
      if (!nul || n > kMaxConstString) return InvalidOpcode();
      m_CallAddress = const_cast<u8*>(ip + 3);
      m_CallLimit = ip + 4 + n;
      CallNative(ReadU16(ip + 1));
      if (m_Ended) return;
      m_Ip += u32(n + 4);
      return;
    }
    case OP_CONS_A: {
      s32 st = ReadS32(ip + 3);
      if (st < 0 || u32(st) >= m_DataSize) return InvalidOpcode();
      if (const u16 f = ReadU16(ip + 1); f < kNativeSlots) {
        const u8 k = g_InlineOps[f];
        const u32 n = k == kInlineIntCopy ? 4 : k == kInlineBoolCopy ? 1 : 0;
        if (n && u64(u32(st)) + n <= m_DataSize && n <= u32(m_Data + m_DataSize - m_Top)) {
          u8 v[4];
          std::memcpy(v, m_Data + st, n);
          if (n == 1) v[0] = v[0] != 0 ? 1 : 0;
          std::memcpy(m_Top, v, n);
          m_Top += n;
          m_Ip += length;
          return;
        }
      }
      m_CallAddress = m_Data + st;
      m_CallLimit = m_Data + m_DataSize;
      if (examine(CallNative(ReadU16(ip + 1)))) return;
      m_Ip += length;
      return;
    }
    case OP_JUMP:
      Jump(m_Ip + length, ReadS32(ip + 1));
      return;
    case OP_JFALSE: {
      const u16 f = ReadU16(ip + 1);
      s32 truth = f < kNativeSlots && g_InlineOps[f] ? InlineTruth(g_InlineOps[f]) : -1;
      if (truth < 0) truth = CallNative(f);
      if (m_Ended) return;
      if (truth == 0)
        Jump(m_Ip + length, ReadS32(ip + 3));
      else
        m_Ip += length;
      return;
    }
    case OP_END:
      End(kRunFinished);
      return;
    case OP_SRC_LINE:
      m_Line = ReadS32(ip + 1);
      RecordLine(m_Block, m_Line);
      m_Ip += length;
      if (g_LineHook) CallLineHook(*this);
      return;
    case OP_DEREF: {
      FrameHandle();  // an address pushed without the handle gets it first
      Descriptor d = PopDescriptor();
      // The copy native reads its type's size from the address, within the block's end.
      const u8* end = nullptr;
      u8* at = m_Fault ? nullptr : ResolveRange(d.handle, d.offset, 1, &end);
      if (!at) {
        End(kRunKilled);
        return;
      }
      m_CallAddress = at;
      m_CallLimit = end;
      if (examine(CallNative(ReadU16(ip + 1)))) return;
      m_Ip += length;
      return;
    }
    case OP_NULL_INSTR:
      m_Ip += length;
      return;
    case OP_ENTERAS:
      ++m_AtomicDepth;
      m_Ip += length;
      return;
    case OP_LEAVEAS:
      --m_AtomicDepth;
      m_Ip += length;
      return;
    case OP_CALL_SCRIPT_LATENT:
      LatentScriptCall(ReadU16(ip + 1), ReadS32(ip + 3), i, budget, limit);
      return;
    case OP_CALL_LATENT: {
      u16 blockSize = ReadU16(ip + 3);
      if (blockSize == 0) return InvalidOpcode();
      if (m_LatentIp != m_Ip) {
        m_LatentIp = m_Ip;
        u8* block = Reserve(blockSize);
        if (!block) return;
        block[blockSize - 1] = 1;
      } else {
        if (m_Top - m_Data < 1) {
          m_Fault = true;
          return;
        }
        m_Top[-1] = 0;
      }
      u8* head = m_ChainHead;
      s32 r = CallNative(ReadU16(ip + 1));
      if (examine(r)) return;
      if (r == kNativeDone || r == kNativeYield) {
        m_Ip += length;
        m_LatentIp = kNoLatent;
        if (r == kNativeYield) suspend();
      } else {
        m_ChainHead = head;
        suspend();
      }
      return;
    }
    case OP_JZ_BYTE:
    case OP_JZ_WORD: {
      u32 v = 0;
      Pop(&v, op == OP_JZ_BYTE ? 1 : 4);
      if (v == 0)
        Jump(m_Ip + length, ReadS32(ip + 3));
      else
        m_Ip += length;
      return;
    }
    case OP_PUSH_ZERO:
      PushInt(0);
      m_Ip += length;
      return;
    case OP_PUSH_4:
    case OP_PUSH_8: {
      s32 st = ReadS32(ip + 3);
      u32 n = op == OP_PUSH_4 ? 4 : 8;
      if (st < 0 || u64(u32(st)) + n > m_DataSize) return InvalidOpcode();
      Push(m_Data + st, n);
      m_Ip += length;
      return;
    }
    default:
      InvalidOpcode();
  }
}

// --- latent script calls ---

bool CInterpreter::MoveArgumentsTo(CInterpreter& nested, const CodeHeader& h) {
  u32 sizes[16];
  u32 total = 0;
  const Compiler* c = GetCompilerState();
  for (u32 k = 0; k < h.paramCount; ++k) total += sizes[k] = SizeOfType(c, h.params[k]);
  if (total > u32(m_Top - m_Data)) {
    m_Fault = true;
    return false;
  }
  u8* base = m_Top - total;
  bool managed = false;
  for (u32 k = 0; k < h.paramCount; ++k) {
    const u16 type = h.params[k] & u16(kTypePointer | kTypeIdMask);
    managed |= !(type & kTypePointer) && IsManaged(type);
  }
  if (!managed) {
    // Plain values move as one block.
    m_Top = base;
    if (total) nested.Push(base, total);
    return !m_Fault && !nested.m_Fault;
  }
  // Managed arguments leave this chain, newest first, and are linked again on the nested stack.
  u32 offset = total;
  for (u32 k = h.paramCount; k-- > 0;) {
    offset -= sizes[k];
    u16 type = h.params[k] & u16(kTypePointer | kTypeIdMask);
    if (!(type & kTypePointer) && IsManaged(type)) {
      m_Top = base + offset + sizes[k];
      PopManaged();
    }
  }
  m_Top = base;
  offset = 0;
  for (u32 k = 0; k < h.paramCount; ++k) {
    u16 type = h.params[k] & u16(kTypePointer | kTypeIdMask);
    if (!(type & kTypePointer) && IsManaged(type)) {
      CellRef r;
      std::memcpy(&r, base + offset, 4);
      nested.PushManaged(r, type);
    } else {
      nested.Push(base + offset, sizes[k]);
    }
    offset += sizes[k];
  }
  return !m_Fault && !nested.m_Fault;
}

void CInterpreter::PushNestedResult(const CodeHeader& h) {
  u16 ret = h.ret & u16(kTypePointer | kTypeIdMask);
  if (!ret) return;
  u16 id = ret & kTypeIdMask;
  if (!(ret & kTypePointer)) {
    if (id == kTypeString || id == kTypeObjList) {
      CellRef r;
      std::memcpy(&r, m_Nested->m_Data, 4);
      if (id == kTypeString) ScriptString::AddRef(ScriptString::FromRef(r));
      // An object list's new reference is taken by its own type's copy rules.
      PushManaged(r, id);
      return;
    }
    if (id == kTypeIntArray || id == kTypeStrArray || id == kTypeStrMap || id > kTypeIntArrFixed) {
      KOB_LOG(g_CatScript, "Invalid return type for script function");
      return;
    }
  }
  Push(m_Nested->m_Data, TypeSize(ret));
}

bool CInterpreter::PlainCallShape(const u8* block) {
  if (m_Shape.block == block && m_Shape.epoch == g_RunEpoch) return m_Shape.plain;
  // Read again after anything outside the interpreter may have run: the header, the types and
  // the natives stay as they are until then.
  m_Shape = CallShape{block, g_RunEpoch};
  const Compiler* c = GetCompilerState();
  if (!c || !m_Natives) return false;
  const CodeHeader h = CodeHeader::Read(block);
  if (h.paramCount > kMaxParams) return false;
  for (u32 k = 0; k < h.paramCount; ++k) {
    const u16 type = h.params[k] & u16(kTypePointer | kTypeIdMask);
    if (!(type & kTypePointer) && IsManaged(type)) return false;
    m_Shape.args += SizeOfType(c, h.params[k]);
  }
  const u16 ret = h.ret & u16(kTypePointer | kTypeIdMask);
  if (ret & kTypePointer) {
    m_Shape.reserve = 8;
  } else if (ret) {
    // Managed results take a reference, and the types refused as results log: both go the
    // general way, as does a default value made by a native.
    if (IsManaged(ret) || ret > kTypeIntArrFixed) return false;
    const u32 slot = kTypeCallbackSlots * ret + kSlotDefault;
    if (ret < kMaxTypeIds && m_Natives[slot])
      m_Shape.reserve = g_InlineOps[slot] == kInlineIntDefault ? 4 : 0;
    else
      m_Shape.reserve = SizeOfType(c, ret);
    if (!m_Shape.reserve) return false;
  }
  if (ret) m_Shape.result = SizeOfType(c, ret);
  m_Shape.plain = true;
  // As ResetPlain decides: no discard of a parameter or the result calls a native.
  auto releasePlain = [&](u16 type) {
    const u16 id = type & kTypeIdMask;
    if (type & kTypePointer) return !(m_Natives[c->m_DescriptorPop] && c->m_DescriptorPop);
    if (!id || id >= kMaxTypeIds) return true;
    const u32 slot = kTypeCallbackSlots * id + kSlotDiscard;
    return !m_Natives[slot] || g_InlineOps[slot] == kInlineIntDiscard ||
           g_InlineOps[slot] == kInlineBoolDiscard;
  };
  m_Shape.plainRelease = releasePlain(h.ret & 0x1FF);
  for (u32 k = 0; k < h.paramCount; ++k)
    m_Shape.plainRelease = m_Shape.plainRelease && releasePlain(h.params[k] & 0x1FF);
  m_Shape.small = m_Shape.plainRelease && m_Shape.result == 4 && h.dataSize <= 64 &&
                  m_Shape.reserve + m_Shape.args <= h.dataSize;
  return true;
}

bool CInterpreter::ArmSpare(const u8* block, bool shapeRead) {
  CInterpreter* n = m_Spare;
  // Kept in this epoch: nothing outside the interpreter has run since, so the block, the types
  // and the native table are as they were when it last ran.
  if (!n || !n->m_Kept || n->m_Block != block || n->m_KeptEpoch != g_RunEpoch ||
      !(shapeRead || PlainCallShape(block)) || m_Shape.args > u32(m_Top - m_Data) ||
      m_Shape.reserve + m_Shape.args > n->m_DataSize)
    return false;
  m_Spare = nullptr;
  m_Nested = n;
  n->Rearm();
  if (n->m_Data == n->m_Inline) {
    // In whole 32-byte steps, within the inline buffer.
    static_assert(kInlineDataSize % 32 == 0);
    for (u32 k = 0; k < n->m_DataSize; k += 32) std::memset(n->m_Inline + k, 0, 32);
  } else {
    std::memset(n->m_Data, 0, n->m_DataSize);
  }
  // An address among the arguments leaves this frame: it takes the handle first.
  if (m_PendingAt != kNoPending && m_Data + m_PendingAt + 8 > m_Top - m_Shape.args) FrameHandle();
  // The return slot's zeroed bytes, then the arguments as one block.
  n->m_Top = n->m_Data + m_Shape.reserve;
  m_Top -= m_Shape.args;
  std::memcpy(n->m_Top, m_Top, m_Shape.args);
  n->m_Top += m_Shape.args;
  return true;
}




void CInterpreter::LatentScriptCall(u16 index, s32 st, u64 i, u64& budget, u64& limit) {
  m_LeanToken = 0;
  (void)st;  // the net stack effect follows from moving the arguments and pushing the result
  if (!m_Nested) {
    Compiler* c = GetCompilerState();
    if (!c || index >= c->m_Functions.size()) return InvalidOpcode();
    FunctionEntry& e = c->m_Functions[index];
    if (!e.code) {
      KOB_LOG(g_CatScript, "Function %s does not compile - script killed", e.script.c_str());
      if (auto load = GetNativeRegistry().GetCodeLoader()) e.code = load(e.script.c_str(), true);
      ++g_RunEpoch;
      End(kRunFailed);
      return;
    }
    m_NestedScript = e.script;
    m_NestedIndex = index;
    m_NestedEpoch = g_RunEpoch;
    if (ArmSpare(e.code)) goto run;
    FrameHandle();  // an address pushed without the handle may be among the arguments
    m_Nested = m_Spare ? std::exchange(m_Spare, nullptr) : Create();
    bool ok = !m_Nested->Prepare(e.code, true);
    m_Nested->m_DecodeAtStart = true;
    if (ok && PlainCallShape(e.code)) {
      // As below, without a native: the return slot's zeroed bytes and the arguments as one block.
      CInterpreter& nested = *m_Nested;
      if (m_Shape.reserve) nested.Reserve(m_Shape.reserve);
      if (m_Shape.args > u32(m_Top - m_Data)) {
        m_Fault = true;
        ok = false;
      } else {
        m_Top -= m_Shape.args;
        if (m_Shape.args) nested.Push(m_Top, m_Shape.args);
        ok = !m_Fault && !nested.m_Fault;
      }
    } else if (ok) {
      const CodeHeader& h = m_Nested->m_Header;
      CurrentScope scope(m_Nested);
      if (u16 ret = h.ret & kTypeIdMask; ret && !(h.ret & kTypePointer)) {
        const u32 slot = kTypeCallbackSlots * ret + kSlotDefault;
        if (NativeHandler d = ret < kMaxTypeIds ? m_Natives[slot] : nullptr)
          g_InlineOps[slot] == kInlineIntDefault ? void(m_Nested->Reserve(4))
                                                 : void((m_Nested->FrameHandle(), d(*m_Nested),
                                                         ++g_RunEpoch));
        else
          m_Nested->Reserve(TypeSize(ret));
      } else if (h.ret & kTypePointer) {
        m_Nested->Reserve(8);
      }
      ok = MoveArgumentsTo(*m_Nested, h);
    }
    if (!ok) {
      m_Nested->Destroy();
      m_Nested = nullptr;
      m_Error = kErrBadParams;
      End(kRunFailed);
      return;
    }
  }
run:
  if (CallRefused()) {
    m_Nested->RefuseCall();
  } else {
    CallDepthScope depth;
    m_Nested->Run(kNestedBudget);
  }
  FinishScriptCall(i, budget, limit);
}

void CInterpreter::RefuseCall() {
  KOB_LOG(g_CatScript, "Script calls nested too deeply - script killed");
  m_Error = kErrStackFault;
  End(kRunFailed);
}

bool CInterpreter::ArmQuickCall(u16 index) {
  m_LeanToken = 0;
  CInterpreter* n = m_Spare;
  if (m_Nested || !n || !n->m_Kept || n->m_KeptEpoch != g_RunEpoch) return false;
  // Within one epoch a function's code and shape stay as they were looked up.
  if (m_Shape.index != index || m_Shape.epoch != g_RunEpoch) {
    Compiler* c = GetCompilerState();
    if (!c || index >= c->m_Functions.size()) return false;
    const FunctionEntry& e = c->m_Functions[index];
    if (!e.code || !PlainCallShape(e.code)) return false;
    m_Shape.index = index;
  }
  if (n->m_Block != m_Shape.block || !ArmSpare(m_Shape.block, true)) return false;
  if (m_NestedIndex != index || m_NestedEpoch != g_RunEpoch) {
    m_NestedScript = GetCompilerState()->m_Functions[index].script;
    m_NestedIndex = index;
    m_NestedEpoch = g_RunEpoch;
  }
  return true;
}

bool CInterpreter::QuickScriptCall(u16 index, u64 i, u64& budget, u64& limit) {
  if (!ArmQuickCall(index)) return false;
  // As Run runs the callee, with its first fast run called from here.
  CInterpreter& n = *m_Nested;
  g_Current = &n;
  n.m_Kill = 0;
  n.m_Ended = false;
  n.RunCall(nullptr);
  g_Current = this;
  if (!FinishQuickCall()) FinishScriptCall(i, budget, limit);
  return true;
}


void CInterpreter::FinishScriptCall(u64 i, u64& budget, u64& limit) {
  m_LeanToken = 0;
  RunState s = m_Nested->m_State;
  if (m_Kill) s = kRunKilled;
  if (s == kRunSuspended) {
    budget = i;
    limit = std::min(limit, 10 * i);
    return;
  }
  if (s == kRunFinished || s == kRunKilled) {
    if (!m_Kill) {
      m_Ip += 7;
      // A nested interpreter restored without code has no result to give.
      if (m_Nested->m_Block) {
        if (m_Nested->m_Block == m_Shape.block && m_Shape.epoch == g_RunEpoch)
          Push(m_Nested->m_Data, m_Shape.result);
        else
          PushNestedResult(m_Nested->m_Header);
      }
    }
  }
  if (!m_Kill && CanKeepNested()) return KeepNested();
  if (m_Spare) {
    m_Nested->Destroy();
  } else {
    m_Nested->Recycle();
    m_Spare = m_Nested;
  }
  m_Nested = nullptr;
  if (m_Kill)
    End(kRunKilled);
  else if (s == kRunFailed)
    End(kRunFailed);
  else if (s == kRunKilledDelete)
    End(kRunKilledDelete);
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

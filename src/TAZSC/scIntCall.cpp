// Calls and frames: a script function called from a script runs on a nested interpreter, a
// finished one kept as the spare for the next call of the same block.
#include <algorithm>
#include <cstring>
#include <utility>

#include "KOB/crDebug.h"
#include "TAZSC/scIntImpl.h"

namespace TAZSC {

thread_local constinit std::uintptr_t t_CallFloor = 0;
thread_local constinit u32 t_CallDepth = 0;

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

}  // namespace TAZSC

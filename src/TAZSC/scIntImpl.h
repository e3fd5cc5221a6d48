// What the interpreter's source files share: the run-wide state, the decoded instruction forms
// and the helpers the dispatch loops inline.
#pragma once
#include <cstdint>
#include <cstring>

#include "TAZSC/scArray.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scTrace.h"

namespace TAZSC {

extern CInterpreter* g_Current;
// Each script call runs some native frames deeper: one made with the thread's stack below this
// point fails instead of overflowing it, leaving room for the frames of the call and of the
// natives it may run. Set by Execute for the stack it runs on, for the length of the run.
constexpr std::uintptr_t kCallStackReserve = 512 * 1024;
extern thread_local constinit std::uintptr_t t_CallFloor;
// Script calls running on this thread, each inside its caller's run.
extern thread_local constinit u32 t_CallDepth;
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
extern CInterpreter::LineHook g_LineHook;
extern bool g_LineHookObserves;
extern ScTrace::LineRing* g_LineRing;

// Records a line just run in the ring, when there is one.
inline void RecordLine(const u8* block, s32 line) {
  if (ScTrace::LineRing* ring = g_LineRing) ring->Add(block, line);
}
// Changes whenever code outside the interpreter loop may have run (a native, a hook that may
// change things, a run started from outside): until it changes, code bytes checked once stay as
// they were.
extern u64 g_RunEpoch;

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

inline bool IsManaged(u16 type) {
  return type == kTypeString || type == kTypeIntArray || type == kTypeStrArray ||
         type == kTypeStrMap || type == kTypeObjList;
}

inline Compiler* GetCompilerState() { return GetNativeRegistry().GetCompiler(); }

// As Compiler::SizeOf, 0 without a compiler.
inline u32 SizeOfType(const Compiler* c, u16 type) {
  if (!c) return 0;
  if (type & kTypePointer) return kSizeDescriptor;
  const u16 id = type & kTypeIdMask;
  return id ? c->m_Types[id].size : 0;
}

inline u32 TypeSize(u16 type) { return SizeOfType(GetCompilerState(), type); }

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

static_assert(kInlineIntMod < 0x20, "inline ops fit the decoded CALL form");

// The intarray element an int operand names (see FastOperand).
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

// How a compares with b: 4 less, 2 equal, 1 greater. Without a branch: a comparison of script
// data is as often one way as the other, and only the test's own jump should depend on it.
[[gnu::always_inline]] inline u32 Outcome(s32 a, s32 b) {
  return u32(a < b) << 2 | u32(a == b) << 1 | u32(a > b);
}

// Which of less, equal and greater each comparison accepts, 3 bits each from ==.
inline bool Accepts(u8 cmp, s32 a, s32 b) {
  constexpr u32 kAccepts = 2 | 5 << 3 | 4 << 6 | 1 << 9 | 6 << 12 | 3 << 15;
  return ((kAccepts >> (3 * cmp)) & Outcome(a, b)) != 0;
}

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

// A finished script call's interpreter kept as the spare, and the call that runs a callee: inlined
// by the callee loop and by the call paths alike.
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

}  // namespace TAZSC

// The dispatch loop: runs, their single steps, and the decoded forms that RunFast and a script
// call's callee loop run threaded.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZSC/scFuncFile.h"
#include "TAZSC/scIntImpl.h"
#include "platform/plStack.h"

namespace TAZSC {

CInterpreter* g_Current = nullptr;
u64 g_RunEpoch = 1;

// --- execution ---

s32 CInterpreter::CallNative(u16 f) {
  NativeHandler h = f < kNativeSlots && m_Natives ? m_Natives[f] : nullptr;
  if (!h) {
    InvalidOpcode();
    return kNativeKill;
  }
  m_CurrentNative = f;
  FrameHandle();
  s32 r;
  // An exception of a native (a file name the file system refuses, a text no parser takes) ends
  // this run with a script error; it never unwinds through the interpreter into the frame loop.
  // ExCritical, which ends the program, passes.
  try {
    r = h(*this);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    r = NativeFailed(f, FileErrorReason(e), e.GetFile(), e.GetLine());
  } catch (const std::bad_alloc&) {
    r = NativeFailed(f, "out of memory", nullptr, 0);
  } catch (const std::length_error&) {
    r = NativeFailed(f, "out of memory", nullptr, 0);
  } catch (const std::exception&) {
    r = NativeFailed(f, "system error", nullptr, 0);
  }
  ++g_RunEpoch;
  m_CurrentNative = -1;
  m_CallAddress = nullptr;
  m_CallLimit = nullptr;
  return r;
}
// The inline forms of the built-in int and bool natives: the same results as the natives, on the
// same stack layout, with the bounds checked here; anything unusual goes through the native.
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
          const u32 outcome = Outcome(a, b); \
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
          const bool y = (kAccepts >> (3 * (kind & 7))) & Outcome(a, b);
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

}  // namespace TAZSC

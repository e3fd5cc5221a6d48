// The fast paths: instructions decoded into fused forms once per code, whole statements, and loops
// run as programs of statements or as whole turns.
#include <algorithm>
#include <cstring>
#include <vector>

#include "TAZSC/scIntImpl.h"

namespace TAZSC {

// The intarray whose value cell a descriptor names, when that cell lies in this frame.
CKQSCArrayInt* CInterpreter::OwnIntArray(const u8* descriptor) {
  // The descriptor is read as eight bytes, a handle and an offset. The whole value cell must fit:
  // with m_DataSize 16, offset 12 passes and offset 13 is refused.
  Descriptor d;
  std::memcpy(&d, descriptor, 8);
  if (!IsOwnHandle(d.handle) || d.offset < 0 || u64(u32(d.offset)) + 4 > m_DataSize)
    return nullptr;
  // Copied with memcpy because the offset is checked for range, not for alignment.
  CellRef ref;
  std::memcpy(&ref, m_Data + d.offset, 4);
  return CKQSCArrayInt::FromRef(ref);
}

// Fills m_Elem with the reference, handle, storage and last index of one array. On false m_Elem
// keeps what it held before, so a caller must look at the result before using it.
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
  // The last field is the highest index: ten ints are 40 bytes and give 9. The bytes < 4 test
  // above turns away an empty array, for which the subtraction would wrap round.
  m_Elem = {ref, h, base, bytes, bytes / 4 - 1};
  return true;
}
namespace {
// The int operand at pc (see FastOperand): its code bytes, instructions and the most stack bytes
// its single steps push; false when there is none.
struct OperandShape {
  // A single local or constant is {7, 1, 4}. An array element adds up as 5 + 7 + 3 + 3 = 18 bytes
  // in four instructions, and its address of 8 bytes with the index of 4 above it gives depth 12.
  u32 bytes, count, depth;
};
// Tries the operand forms from the shortest to the longest. localsEnd only grows, to the end of
// the highest local cell met, and it may have grown even when the result is false.
bool ParseOperand(const u8* code, u32 pc, u32 size, u32 dataSize, FastOperand& o,
                  OperandShape& shape, u32& localsEnd) {
  // The mask keeps the lookup inside the table but maps a number past its end onto some other
  // entry, so an answer from op counts only together with fits.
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
  // pc may be the very end of the code, where a previous operand stopped; testing that first also
  // keeps size - pc from wrapping.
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
  // A single local or constant has been ruled out, so what is left must be an element: the array
  // cell's address, then a local as the first part of the index.
  if (avail < 18 || *p != OP_PUSH_A) return false;
  o.at = ReadS32(p + 1);
  if (o.at < 0 || u64(u32(o.at)) + 4 > dataSize || !local(p + 5, o.x)) return false;
  localsEnd = std::max(localsEnd, u32(o.at) + 4);
  // The two calls that end both element forms: the index operation leaves an element address, and
  // the dereference turns it into the int.
  auto read = [&](const u8* call) {
    return *call == OP_CALL && fits(call) && op(call) == kInlineIntArrIndex &&
           call[3] == OP_DEREF && fits(call + 3) && op(call + 3) == kInlineIntCopy;
  };
  if (read(p + 12)) {
    o.kind = 2;
    shape = {18, 4, 12};
    return true;
  }
  // The longer form, array[local op operand], needs 5 + 7 + 7 + 3 + 3 + 3 = 28 bytes.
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
  // The range test relies on the int operators from kInlineIntAdd to kInlineIntOr being numbered
  // in one run; o.arith then keeps the distance from the first.
  if (*arith != OP_CALL || !fits(arith) || op(arith) < kInlineIntAdd || op(arith) > kInlineIntOr ||
      !read(p + 22))
    return false;
  o.kind = 3;
  o.arith = u8(op(arith) - kInlineIntAdd);
  shape = {28, 6, 16};
  return true;
}
}  // namespace

// Picks the form for the instruction at pc, which must lie inside the code. Longer patterns are
// tried before the shorter ones they begin with, so reordering the blocks would split fused
// statements. It stores nothing, so HeadsLoop and its own look-ahead may call it freely. The
// result packs a family in the high bits and the operand kind and operator in the low bits, which
// the code that runs a form takes apart again.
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
    // The address push takes 5 bytes and the operand 7, which puts the call at 12.
    const u8* call = ip + 12;
    const int v = operand(ip + 5);
    if (st >= 0 && u64(u32(st)) + 4 <= dataSize && v >= 0 && *call == OP_CALL && fits(call)) {
      const u8 k = op(call);
      const int which = k == kInlineIntAssign    ? 0
                        : k == kInlineIntAccPlus  ? 1
                        : k == kInlineIntAccMinus ? 2
                                                  : -1;
      if (which >= 0) {
        // "+=" and "-=" leave a result that the discard drops; when the discard follows directly
        // it is fused into the same form. A plain "=" is not followed by one here.
        const bool discard = which != 0 && avail >= 18 && call[3] == OP_CALL && fits(call + 3) &&
                             op(call + 3) == kInlineIntDiscard;
        // Bit 0 says the operand is a local, bits 1 and 2 hold the operation and bit 3 the
        // discard. "x += 1;" with its discard gives 0 | 1 << 1 | 8 = 10 in the low bits.
        // RunLoopTurns takes the form apart in the same way.
        return u8(kFastAssign | v | which << 1 | (discard ? 8 : 0));
      }
    }
  }
  if (*ip == OP_PUSH_A && avail >= 15) {
    const s32 st = ReadS32(ip + 1);
    const u8* call = ip + 12;
    if (st >= 0 && u32(st) < dataSize && operand(ip + 5) == 1 && *call == OP_CALL && fits(call) &&
        op(call) == kInlineIntArrIndex) {
      // With the dereference right behind it the form yields the element's value; without it the
      // address stays on the stack, as a store through the element needs.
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
      // The low three bits hold the operator's distance from kInlineIntAdd, and bit 3 marks a
      // constant second operand: for array[i + 1] they come to 8.
      return u8((deref ? kFastElemExprLoad : kFastElemExpr) | (v == 0 ? 8 : 0) |
                (op(arith) - kInlineIntAdd));
    }
  }
  // "local cmp operand" with its conditional jump: 7 + 7 + 3 + 7 = 24 bytes. It must come before
  // the 17-byte form below, which would match the same start and leave the jump to run by itself.
  if (*ip == OP_CONS_A && avail >= 24) {
    const u8* call = ip + 14;
    const u8* jf = ip + 17;
    const int b = operand(ip + 7);
    if (operand(ip) == 1 && b >= 0 && *call == OP_CALL && fits(call) && *jf == OP_JFALSE &&
        fits(jf) && op(jf) == kInlineBoolTruth) {
      const u8 k = op(call);
      // Jump distances count from the end of the instruction. A target equal to size is allowed:
      // it is the end of the code, for which BuildFast keeps an extra entry.
      const s64 target = s64(pc) + 24 + ReadS32(jf + 3);
      if (k >= kInlineIntEq && k <= kInlineIntGe && target >= 0 && target <= s64(size))
        return u8((HeadsLoop(pc) ? kFastLoop : kFastCompare) | b | (k - kInlineIntEq) << 1);
    }
  }
  // The same two operands and comparison, or an arithmetic operator, without a conditional jump
  // behind them: 7 + 7 + 3 = 17 bytes. The result stays on the stack.
  if (*ip == OP_CONS_A && avail >= 17 && operand(ip) == 1) {
    const int v = operand(ip + 7);
    const u8* call = ip + 14;
    if (v >= 0 && *call == OP_CALL && fits(call) && op(call) >= kInlineIntAdd &&
        op(call) <= kInlineIntGe)
      return u8(kFastLocalOperand | (v == 0 ? 0x10 : 0) | (op(call) - kInlineIntAdd));
  }
  // One operand and an operator, with the left value already on the stack from earlier code.
  if ((*ip == OP_CONS_A || *ip == OP_CONS_I) && avail >= 10) {
    const int v = operand(ip);
    const u8* call = ip + 7;
    if (v >= 0 && *call == OP_CALL && fits(call) && op(call) >= kInlineIntAdd &&
        op(call) <= kInlineIntGe) {
      // When this comparison ends an "a && b" or "a || b" test, the logic call and its jump are
      // fused in as well. They need 10 more bytes, and decoding at pc + 10 finds them in one step
      // because that position starts with a call.
      if (op(call) >= kInlineIntEq && avail >= 20) {
        const u8 next = DecodeFast(pc + 10);
        if (next == kFastAndTest || next == kFastOrTest)
          return u8((next == kFastAndTest ? kFastTestAnd : kFastTestOr) | (v == 0 ? 8 : 0) |
                    (op(call) - kInlineIntEq));
      }
      return u8(kFastOperand | (v == 0 ? 0x10 : 0) | (op(call) - kInlineIntAdd));
    }
  }
  // What remains are mostly single instructions. An instruction cut off by the end of the code, or
  // a jump that would leave it, breaks out to kFastSingle.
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
    // An index operation whose address and index were pushed by earlier code; a dereference behind
    // it is taken along when there is one.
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
      // The operation must stay below 0x20 because it shares the byte with kFastInline and would
      // otherwise spill into the family bits.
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
        // The range is checked before the truth kind, so both fused tests can jump without
        // checking again.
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

// True when the 24-byte test at pc is followed by one to kLoopStatements simple statements and
// then a jump back to pc. An empty body does not count. Decoding the body may come back here for a
// later test, but each step moves forward in the code, so the recursion ends.
bool CInterpreter::HeadsLoop(u32 pc) const {
  u32 p = pc + 24, n = 0;
  while (n < kLoopStatements && p < m_CodeSize) {
    const u8 k = DecodeFast(p);
    if (!IsLoopStatement(k)) break;
    p += LoopStatementSize(k);
    ++n;
  }
  // With the test at 100 and one statement of 18 bytes, p is 142; the jump there must hold -47,
  // since 142 + 5 - 47 = 100.
  return n && p < m_CodeSize && m_CodeSize - p >= 5 && m_Code[p] == OP_JUMP &&
         s64(p) + 5 + ReadS32(m_Code + p + 1) == s64(pc);
}

// Starts the tables afresh, with every position inside the code unknown until it is decoded on
// demand. The returned pointer holds until the next call, which assigns m_Fast again.
u8* CInterpreter::BuildFast() {
  // One more entry past the code: the end of the code as a form that runs nothing, so that the
  // callee loop need not check for the end before each form.
  m_Fast.assign(m_CodeSize + 1, kFastUnknown);
  m_Fast[m_CodeSize] = kFastSingle;
  // The forms depend on the code bytes, the data size and the inline operation table, so what they
  // were decoded from is kept beside them.
  m_FastBytes.assign(m_Code, m_Code + m_CodeSize);
  m_FastCode = m_Code;
  m_FastSize = m_CodeSize;
  m_FastDataSize = m_DataSize;
  m_FastGeneration = g_InlineOpsGeneration;
  m_FastChecked = true;
  m_FastEpoch = g_RunEpoch;
  // Slots refer to statements and programs by number, and programs to items, so these are emptied
  // together; clearing just one would leave numbers pointing at the wrong entries.
  m_FastStmts.clear();
  m_FastIndex.clear();
  m_FastItems.clear();
  m_FastPrograms.clear();
  return m_Fast.data();
}

// Reads one whole statement or test at pc into st and gives its kind, or 0 when there is none, in
// which case st may be half filled. With plain set it also accepts "local = operand;" with a
// single local or constant on the right. It writes to no table, so BuildProgram can try statements
// and give up.
u8 CInterpreter::ParseStmt(u32 pc, FastStmt& st, bool plain) const {
  const u8* const code = m_Code;
  const u32 size = m_CodeSize;
  const u32 dataSize = m_DataSize;
  auto op = [](const u8* p) { return g_InlineOps[ReadU16(p + 1) & (kNativeSlots - 1)]; };
  auto fits = [](const u8* p) { return ReadU16(p + 1) < kNativeSlots; };
  // The inline operation called at a position when it lies between lo and hi, else -1. It copes
  // with a position at or past the end of the code.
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
    // The three assignments are numbered in a row, which makes which 0 for "=", 1 for "+=" and 2
    // for "-=".
    const s32 k = call(p, kInlineIntAssign, kInlineIntAccMinus);
    if (k < 0) return false;
    st.which = u8(k - kInlineIntAssign);
    p += 3;
    ++st.count;
    if (st.which) {
      // Without its discard the result of "+=" stays on the stack for the code behind it, so it is
      // not a complete statement and is refused.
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
    // The index local takes 7 bytes and the index call 3. The local's offset is checked here so
    // that running the statement need not check it again.
    if (size - p >= 10 && code[p] == OP_CONS_A && fits(code + p) &&
        op(code + p) == kInlineIntCopy && (index = ReadS32(code + p + 3)) >= 0 &&
        u64(u32(index)) + 4 <= dataSize &&
        call(p + 7, kInlineIntArrIndex, kInlineIntArrIndex) >= 0) {
      st.destIndex = index;
      st.localsEnd = std::max(st.localsEnd, u32(index) + 4);
      p += 10;
      if (ParseOperand(code, p, size, dataSize, st.o[0], shape, st.localsEnd)) {
        st.count = 3 + shape.count;
        // The array address and the index need 8 + 4 = 12 bytes at first; then the element address
        // of 8 stays below the right side. A constant there gives max(12, 12) = 12, an operand of
        // depth 16 gives 24.
        st.room = std::max(12u, 8 + shape.depth);
        p += shape.bytes;
        if (assignment()) kind = shape.count > 1 ? kFastStmtStoreElem : kFastStmtStore;
      }
    } else if (ParseOperand(code, p, size, dataSize, st.o[0], shape, st.localsEnd)) {
      // "local op= operand;"
      st.count = 1 + shape.count;
      st.room = 8 + shape.depth;
      p += shape.bytes;
      // A single operand on the right already has the cheaper kFastAssign form from DecodeFast, so
      // it is taken here only on request; a program needs it as a statement of its own.
      if ((plain || shape.count > 1) && assignment()) kind = kFastStmtAssign;
    }
  }
  if (!kind) {
    // A test: "a cmp b", or "a cmp b && c cmp d" ("||"), then JFALSE on its truth.
    st = FastStmt();
    // The attempt at an assignment may have moved p and filled st, so the test starts over from
    // pc.
    p = pc;
    u32 depth = 0;
    // The first turn reads one comparison and accepts it if the conditional jump follows.
    // Otherwise the second turn reads another comparison on top of it, which must be joined by a
    // logic call before the jump.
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
        // A target outside the code refuses the whole test, so st.target needs no check when it is
        // run.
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
  // Bit k is set when operand k is an array element. For "a[i] < n" elems is 1, for "a[i] < b[j]"
  // it is 3.
  for (u32 k = 0; k < 4; ++k) st.elems |= u8(st.o[k].kind >= 2 ? 1 << k : 0);
  if (kind == kFastStmtTest)
    kind = st.terms == 1 ? u8(kFastStmtTest | st.elems)
           : st.either   ? u8(kFastStmtTestOr)
                         : u8(kFastStmtTestAnd | st.elems);
  // Kinds for one comparison and for "&&" carry the element bits and so name their operand forms;
  // the "||" kind leaves them out, and they remain readable in st.elems.
  return kind;
}

// Stores the statement at pc and notes it in that position's slot, leaving both tables alone when
// it returns 0.
u8 CInterpreter::DecodeStmt(u32 pc) {
  FastStmt st;
  const u8 kind = ParseStmt(pc, st, false);
  // The statement's number must fit the upper 16 bits of its slot.
  if (!kind || m_FastStmts.size() > 0xFFFF) return 0;
  if (m_FastIndex.size() != m_CodeSize) m_FastIndex.assign(m_CodeSize, 0);
  // "x = a[i];" has 6 instructions in 26 bytes; as statement 3 its slot is 3 << 16 | 6 << 8 | 26,
  // or 0x3061A.
  m_FastIndex[pc] = u32(m_FastStmts.size()) << 16 | st.count << 8 | st.bytes;
  m_FastStmts.push_back(st);
  return kind;
}

// Chooses the form to store for pc: first a program that starts here, then a line joined with its
// statement, then the simple form or a whole statement. The caller stores the result; the position
// after a line is stored here.
u8 CInterpreter::Decode(u32 pc) {
  const u8 k = DecodeFast(pc);
  // These are the forms a loop's first item can have. The test keeps BuildProgram from scanning
  // ahead at positions where it could not start.
  if ((k == kFastLine || (k & 0xF0) == kFastCompare || k == kFastLocalOperand ||
       (k & 0xE0) == kFastOperand || (k & 0xF0) == kFastElemExpr || k == kFastElemLoad ||
       k == kFastAddress) &&
      BuildProgram(pc))
    return kFastProgram;
  // Two lines in a row are not joined, which also limits the recursion below to one step.
  if (k == kFastLine && m_CodeSize - pc > 5 && m_Code[pc + 5] != OP_SRC_LINE) {
    // The reference stays good across the nested Decode, which fills entries of m_Fast but does
    // not resize it.
    u8& next = m_Fast[pc + 5];
    if (next == kFastUnknown) next = Decode(pc + 5);
    // The statement keeps its own entry at pc + 5, so a jump that lands behind the line still
    // finds a form there.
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
  // Gives DecodeStmt the last word over the simple form, since it covers a whole statement; 0
  // means there is none, and k stands.
  const u8 s = DecodeStmt(pc);
  return s ? s : k;
}
// Collects items from head in code order, across jumps and tests, until a jump back to head closes
// the loop. It fails when something else turns up, when kProgramItems or the code runs out first,
// or when a jump lands inside an item. The tables are written after the last of these checks, so a
// failure leaves no trace.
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
      // Other jumps, such as the one over an else branch, are collected as items and the scan goes
      // on behind them.
      closed = it.target == head;
    } else {
      const u8 k = ParseStmt(p, it.st, true);
      // One instruction sequence that is not a known statement rules out the program, since the
      // items must cover the code without a gap.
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
  // Ending at the item limit or the end of the code without the jump back means there is no loop
  // to run.
  if (!closed) return false;
  // A line and the statement after it run as one item, unless a jump or a test goes on at the
  // statement.
  std::vector<FastItem> joined;
  joined.reserve(items.size());
  for (u32 k = 0; k < items.size(); ++k) {
    const FastItem& it = items[k];
    if (it.type == kItemLine && k + 1 < items.size()) {
      const FastItem& st = items[k + 1];
      // The kinds that have a lined label in RunProgram. A line followed by a jump or by another
      // line stays an item of its own.
      const bool runs = st.run == kItemTest || (st.run >= kRunTestAnd && st.run < kRunTestOne + 4) ||
                        (st.run >= kRunAssign && st.run < kRunLined);
      bool landed = false;
      // If something jumps to the statement itself, joining would leave that jump without an item
      // to land on, so the two stay apart.
      for (const FastItem& j : items)
        landed = landed || ((j.type == kItemJump || j.type == kItemTest) && j.target == st.pc);
      if (runs && !landed && st.pc == it.pc + 5) {
        FastItem both = st;
        // The joined item starts at the line and counts one instruction more, so the budget has to
        // cover both before either runs.
        both.pc = it.pc;
        both.line = it.line;
        both.count = st.count + 1;
        both.run = u8(st.run + kRunLined);
        joined.push_back(both);
        // Steps over the statement that has just been joined.
        ++k;
        continue;
      }
    }
    joined.push_back(it);
  }
  items.swap(joined);
  // Jumps and tests go on inside the program only at the start of one of its items.
  FastProgram prog;
  prog.first = u32(m_FastItems.size());
  prog.count = u32(items.size());
  for (FastItem& it : items) {
    // The largest needs of the items are gathered, so that RunProgram can check stack room, locals
    // and the frame handle once on entry instead of at each item.
    prog.room = std::max(prog.room, it.st.room);
    prog.localsEnd = std::max(prog.localsEnd, it.st.localsEnd);
    prog.frame = prog.frame || it.type == kItemAssign || it.type == kItemStore || it.st.elems;
    if (it.type != kItemJump && it.type != kItemTest) continue;
    it.inside = kOutside;
    // A target before head or at p and beyond leaves the program; RunProgram hands it back as the
    // next position.
    if (it.target < head || it.target >= p) continue;
    // Resolved after the joining, because inside is an index into the final list.
    for (u32 k = 0; k < items.size(); ++k)
      if (items[k].pc == it.target) it.inside = k;
    // The target is within the program's bytes but not at the start of an item, so the items
    // cannot follow it.
    if (it.inside == kOutside) return false;
  }
  m_FastItems.insert(m_FastItems.end(), items.begin(), items.end());
  if (m_FastIndex.size() != m_CodeSize) m_FastIndex.assign(m_CodeSize, 0);
  // The same slots hold packed statements for DecodeStmt. Which meaning applies depends on the
  // form stored for the position: kFastProgram means a bare program number, as here.
  m_FastIndex[head] = u32(m_FastPrograms.size());
  m_FastPrograms.push_back(prog);
  return true;
}

// Runs the program whose head is at pc and returns the new instruction count, with pc set to where
// the decoded loop goes on. If the entry checks fail, i and pc come back unchanged. Otherwise it
// goes round until the budget is too small for the next item, a jump or test leaves the program,
// or an item cannot run here.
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
#define STATEMENTS(P)                                                                       \
  &&P##line, &&P##test, &&decoded, &&decoded, &&P##jump, &&decoded, &&decoded, &&decoded,  \
      &&P##testAnd0, &&P##testAnd1, &&P##testAnd2, &&P##testAnd3, &&P##testAnd4,            \
      &&P##testAnd5, &&P##testAnd6, &&P##testAnd7, &&P##testAnd8, &&P##testAnd9,            \
      &&P##testAnd10, &&P##testAnd11, &&P##testAnd12, &&P##testAnd13, &&P##testAnd14,       \
      &&P##testAnd15, &&P##testOne0, &&P##testOne1, &&P##testOne2, &&P##testOne3,           \
      &&decoded, &&decoded, &&decoded, &&decoded, &&P##assign0, &&P##assign1, &&P##assign2,  \
      &&P##assignElement0, &&P##assignElement1, &&P##assignElement2, &&P##store0,           \
      &&P##store1, &&P##store2, &&P##storeElement0, &&P##storeElement1, &&P##storeElement2
  static void* const kRun[] = {STATEMENTS(), STATEMENTS(lined_)};
#undef STATEMENTS
  // Each run number indexes this table directly, and a lined one lies kRunLined further on, so a
  // missing label would shift those behind it.
  static_assert(sizeof kRun == 2 * kRunLined * sizeof(void*));
  // Ties the label order above to the constants; changing a constant means reordering the labels
  // too.
  static_assert(kItemLine == 0 && kItemTest == 1 && kItemAssign == 2 && kItemStore == 3 &&
                kItemJump == 4 && kRunTestAnd == 8 && kRunTestOne == 24 && kRunAssign == 32 &&
                kRunLined == 44);
  const FastItem* it = items;
  // A statement's "P##0" (below): 0 for the statement alone, lined_0 after its line.
  constexpr bool lined_0 = true;
// An item runs when the budget covers all of it: at count 95 with budget 100, an item of 6
// instructions stops before it starts and is left to the decoded loop.
#define NEXT_ITEM(NEXT)                       \
  do {                                        \
    it = (NEXT);                              \
    if (i + it->count > budget) goto stop;    \
    goto* kRun[it->run];                      \
  } while (0)
// The line's own work: noted and recorded, and an observing line hook called; a hook that may
// change things is called from the decoded loop.
#define ITEM_LINE()                          \
  if (const LineHook hook = g_LineHook) {     \
    if (!g_LineHookObserves) goto stop;       \
    m_Line = it->line;                        \
    RecordLine(m_Block, m_Line);              \
    m_Ip = it->pc + 5;                        \
    hook(*this);                              \
  } else {                                    \
    m_Line = it->line;                        \
    RecordLine(m_Block, m_Line);              \
  }
  NEXT_ITEM(items);
line:
  ITEM_LINE()
  i += 1;
  NEXT_ITEM(it + 1);
// A test's end: the item counted, then on to the next item when TRUTH holds, else past the
// test's body (out of the run when the body ends it).
#define TEST_TAKEN(TRUTH)             \
  i += it->count;                     \
  if (TRUTH) NEXT_ITEM(it + 1);       \
  if (it->inside == kOutside) {       \
    pc = it->target;                  \
    return i;                         \
  }                                   \
  NEXT_ITEM(items + it->inside);
// A statement's forms, alone (P empty, failing to STOP stop) and after its line (P lined_, STOP
// stopLined, with the line run first).
#define TEST(P, STOP)                                                                    \
  P##test : {                                                                            \
    if (P##0) { ITEM_LINE() }                                                             \
    const FastStmt& st = it->st;                                                        \
    s32 v0, v1;                                                                         \
    if (!StmtOperand<-1>(st.o[0], data, v0) || !StmtOperand<-1>(st.o[1], data, v1))     \
      goto STOP;                                                                        \
    bool truth = Accepts(st.cmp[0], v0, v1);                                            \
    if (st.terms == 2) {                                                                \
      s32 v2, v3;                                                                       \
      if (!StmtOperand<-1>(st.o[2], data, v2) || !StmtOperand<-1>(st.o[3], data, v3))   \
        goto STOP;                                                                      \
      const bool y = Accepts(st.cmp[1], v2, v3);                                        \
      truth = st.either ? truth || y : truth && y;                                      \
    }                                                                                   \
    TEST_TAKEN(truth)                                                                   \
  }
// A test of two comparisons joined by "&&" whose operands that are elements are the bits of E.
#define TEST_AND(P, STOP, E)                                                             \
  P##testAnd##E : {                                                                      \
    if (P##0) { ITEM_LINE() }                                                             \
    const FastStmt& st = it->st;                                                        \
    s32 v0, v1, v2, v3;                                                                 \
    if (!StmtOperand<((E) & 1) != 0>(st.o[0], data, v0) ||                              \
        !StmtOperand<((E) & 2) != 0>(st.o[1], data, v1) ||                              \
        !StmtOperand<((E) & 4) != 0>(st.o[2], data, v2) ||                              \
        !StmtOperand<((E) & 8) != 0>(st.o[3], data, v3))                                \
      goto STOP;                                                                        \
    const bool truth = Accepts(st.cmp[0], v0, v1) && Accepts(st.cmp[1], v2, v3);        \
    TEST_TAKEN(truth)                                                                   \
  }
// A test of one comparison whose operands that are elements are the bits of E.
#define TEST_ONE(P, STOP, E)                                                             \
  P##testOne##E : {                                                                      \
    if (P##0) { ITEM_LINE() }                                                             \
    const FastStmt& st = it->st;                                                        \
    s32 v0, v1;                                                                         \
    if (!StmtOperand<((E) & 1) != 0>(st.o[0], data, v0) ||                              \
        !StmtOperand<((E) & 2) != 0>(st.o[1], data, v1))                                \
      goto STOP;                                                                        \
    TEST_TAKEN(Accepts(st.cmp[0], v0, v1))                                              \
  }
// "local op= operand;" (STORE false) or "array[local] op= operand;", with an element on the right
// when ELEM, and the operation WHICH (see FastStmt::which).
#define ASSIGN(P, STOP, LABEL, STORE, ELEM, WHICH)                     \
  P##LABEL : {                                                         \
    if (P##0) { ITEM_LINE() }                                           \
    if (!StmtAssign<STORE, ELEM>(it->st, data, WHICH)) goto STOP;      \
    i += it->count;                                                    \
    NEXT_ITEM(it + 1);                                                 \
  }
#define STATEMENTS(P, STOP)                                                                    \
  TEST(P, STOP)                                                                                \
  TEST_AND(P, STOP, 0) TEST_AND(P, STOP, 1) TEST_AND(P, STOP, 2) TEST_AND(P, STOP, 3)          \
  TEST_AND(P, STOP, 4) TEST_AND(P, STOP, 5) TEST_AND(P, STOP, 6) TEST_AND(P, STOP, 7)          \
  TEST_AND(P, STOP, 8) TEST_AND(P, STOP, 9) TEST_AND(P, STOP, 10) TEST_AND(P, STOP, 11)        \
  TEST_AND(P, STOP, 12) TEST_AND(P, STOP, 13) TEST_AND(P, STOP, 14) TEST_AND(P, STOP, 15)      \
  TEST_ONE(P, STOP, 0) TEST_ONE(P, STOP, 1) TEST_ONE(P, STOP, 2) TEST_ONE(P, STOP, 3)          \
  ASSIGN(P, STOP, assign0, false, 0, 0)                                                        \
  ASSIGN(P, STOP, assign1, false, 0, 1)                                                        \
  ASSIGN(P, STOP, assign2, false, 0, 2)                                                        \
  ASSIGN(P, STOP, assignElement0, false, 1, 0)                                                 \
  ASSIGN(P, STOP, assignElement1, false, 1, 1)                                                 \
  ASSIGN(P, STOP, assignElement2, false, 1, 2)                                                 \
  ASSIGN(P, STOP, store0, true, 0, 0)                                                          \
  ASSIGN(P, STOP, store1, true, 0, 1)                                                          \
  ASSIGN(P, STOP, store2, true, 0, 2)                                                          \
  ASSIGN(P, STOP, storeElement0, true, 1, 0)                                                   \
  ASSIGN(P, STOP, storeElement1, true, 1, 1)                                                   \
  ASSIGN(P, STOP, storeElement2, true, 1, 2)
  // Expands the statement code twice, so that the choice between a lone and a lined statement is
  // settled by the label and costs no test at run time.
  STATEMENTS(, stop)
  STATEMENTS(lined_, stopLined)
#undef STATEMENTS
#undef ASSIGN
#undef TEST_ONE
#undef TEST_AND
#undef TEST
#undef TEST_TAKEN
decoded:  // no item runs so
  goto stop;
// BuildProgram does not join a line with a line or a jump; these labels fill the table's places
// for them.
lined_line:
lined_jump:
  goto stop;
jump:
  i += 1;
  // A jump out of the program still counts as an instruction before its target is handed back.
  if (it->inside == kOutside) {
    pc = it->target;
    return i;
  }
  NEXT_ITEM(items + it->inside);
#undef ITEM_LINE
#undef NEXT_ITEM
// A lined statement that cannot run here stops after its line, which has run.
stopLined:
  // Counts just the line and goes on behind it, so the decoded loop runs the statement without
  // noting the line or calling the hook a second time.
  i += 1;
  pc = it->pc + 5;
  return i;
stop:
  // The item has not been counted, so the decoded loop starts it again from its first instruction.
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
  // The body is unpacked once into pointers and constants, so that the turns below read no code.
  struct Statement {
    u8* at;
    const u8* local;  // the operand's local, null for a constant
    s32 constant;
    u32 which;
  } body[kLoopStatements];
  // turn starts at 5: four instructions for the test and one for the jump back. "while (i < n) { s
  // += i; i += 1; }" adds 4 for each statement and comes to 13.
  u32 n = 0, turn = 5, p = pc + 24;
  for (; n < kLoopStatements && p < m_CodeSize; ++n) {
    u8 k = fast[p];
    // HeadsLoop looked at the body without storing its forms, so they may still be unknown here.
    // Decode does not resize m_Fast, which keeps the pointer fast good.
    if (k == kFastUnknown) k = fast[p] = Decode(p);
    if (!IsLoopStatement(k)) break;
    const u8* sp = code + p;
    // The destination's offset is at byte 1. The operand starts at byte 5, and its offset or
    // constant follows three bytes later, at 8.
    body[n] = {data + ReadS32(sp + 1), k & 1 ? data + ReadS32(sp + 8) : nullptr, ReadS32(sp + 8),
               u32(k >> 1) & 3};
    // Push, operand and operation make three instructions, and the discard a fourth.
    turn += k & 8 ? 4 : 3;
    p += LoopStatementSize(k);
  }
  const u8* const ip = code + pc;
  const u8* const left = data + ReadS32(ip + 3);
  const u8* const right = kind & 1 ? data + ReadS32(ip + 10) : nullptr;
  const s32 constant = ReadS32(ip + 10);
  // Which of less, equal and greater each comparison accepts, as in the test's own form.
  constexpr u32 kAccepts = 2 | 5 << 3 | 4 << 6 | 1 << 9 | 6 << 12 | 3 << 15;
  // Three bits for each comparison, one for each outcome. kInlineIntEq is number 0 and gets 2, a
  // single outcome; number 1 gets 5, the two others.
  const u32 accepts = (kAccepts >> (3 * ((kind >> 1) & 7))) & 7;
  // Whole turns only: from 0 with a budget of 100 and 13 a turn, seven turns reach 91, and the
  // eighth would need 104.
  while (i + turn <= budget) {
    s32 a, b;
    std::memcpy(&a, left, 4);
    if (right)
      std::memcpy(&b, right, 4);
    else
      b = constant;
    // The failing test is neither counted nor carried out here; it remains for the decoded loop,
    // which takes the jump out of the loop.
    if (!(accepts & Outcome(a, b))) break;
    // Each value is read from the frame when its statement runs, so a statement sees what the ones
    // before it wrote.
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
        // Added and subtracted as u32 so that overflow wraps instead of being undefined:
        // 2147483647 + 1 gives -2147483648.
        v = s32(st.which == 1 ? u32(cur) + u32(v) : u32(cur) - u32(v));
      }
      std::memcpy(st.at, &v, 4);
    }
    i += turn;
  }
  return i;
}

}  // namespace TAZSC

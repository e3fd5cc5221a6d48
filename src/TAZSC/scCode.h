// The compiled block: a 60-byte header, then the instructions. Opcodes, a builder that assembles
// blocks (the compiler's emitter and hand-assembled tests) and the listing routine.
#pragma once
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "TAZSC/scValue.h"

namespace TAZSC {

static_assert(std::endian::native == std::endian::little, "bytecode is read in place");

enum Opcode : u8 {
  OP_CALL = 10,
  OP_DBG_CALL = 11,
  OP_PUSH_A = 12,
  OP_PUSH_E = 13,  // listed only
  OP_CONS_V = 14,
  OP_CONS_I = 15,
  OP_CONS_F = 16,  // listed only
  OP_CONS_S = 17,
  OP_CONS_A = 18,
  OP_CONS_E = 19,  // listed only
  OP_JUMP = 20,
  OP_JFALSE = 21,
  OP_END = 22,
  OP_SRC_LINE = 23,
  OP_CONS_B = 24,
  OP_DEREF = 26,
  OP_NULL_INSTR = 27,
  OP_ENTERAS = 28,
  OP_LEAVEAS = 29,
  OP_CALL_SCRIPT_LATENT = 30,
  OP_CALL_LATENT = 31,
  OP_JZ_BYTE = 64,  // pop one byte; jump when 0
  OP_JZ_WORD = 65,  // pop 32 bits; jump when 0
  OP_PUSH_ZERO = 66,
  OP_PUSH_4 = 67,  // push the 4 bytes at data block + st
  OP_PUSH_8 = 68,
};
constexpr u8 kOpcodeHighBit = 0x80;  // 138..159 run as the opcode without it

// The opcode an instruction runs as: 138..159 lose the high bit.
constexpr u8 BaseOpcode(u8 op) { return op >= 138 && op <= 159 ? u8(op - kOpcodeHighBit) : op; }

// The length of an instruction of that base opcode in bytes; 0 for opcodes the interpreter
// refuses. A constant string (OP_CONS_S) is longer: its text and terminator follow.
constexpr u32 InstructionLength(u8 op) {
  constexpr u8 kLength[] = {3, 7, 5, 0, 3, 7, 0, 4, 7, 0, 5, 7, 1, 5, 4, 0, 3, 1, 1, 1, 7, 5};
  if (op >= 10 && op <= 31) return kLength[op - 10];
  if (op == OP_JZ_BYTE || op == OP_JZ_WORD || op == OP_PUSH_4 || op == OP_PUSH_8) return 7;
  if (op == OP_PUSH_ZERO) return 3;
  return 0;
}

// A constant string's length is read as a signed 16-bit value: n + 4 must stay positive.
constexpr u32 kMaxConstString = 32763;

constexpr u32 kCodeHeaderSize = 60;
constexpr u8 kCodeMarker = 0xFF;

struct CodeHeader {
  u8 marker = kCodeMarker;
  u8 debugFlag = 0;
  u16 zero0 = 0;
  u32 debugSize = 0;
  u32 paramBytes = 0;  // return slot and parameters at the start of the data block
  u32 dataSize = 0;    // return slot, parameters, locals and the deepest expression stack
  u32 codeSize = 0;
  u8 latent = 0;
  u8 zero1 = 0;
  u16 ret = 0;  // type id, | kTypeByValue when returned by value, | kTypePointer for a pointer
  u16 params[16] = {};
  u16 paramCount = 0;
  u16 zero2 = 0;

  static CodeHeader Read(const u8* block) {
    CodeHeader h;
    std::memcpy(&h, block, kCodeHeaderSize);
    return h;
  }
  void Write(u8* block) const { std::memcpy(block, this, kCodeHeaderSize); }
};
static_assert(sizeof(CodeHeader) == kCodeHeaderSize);
static_assert(offsetof(CodeHeader, latent) == 20 && offsetof(CodeHeader, ret) == 22);
static_assert(offsetof(CodeHeader, params) == 24 && offsetof(CodeHeader, paramCount) == 56);

// Operands are little-endian and unaligned.
inline u16 ReadU16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, 2);
  return v;
}
inline s32 ReadS32(const u8* p) {
  s32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// Appends instructions; jumps are patched once their target is known.
class CodeBuilder {
 public:
  using Label = std::size_t;  // offset of a jump's int32 operand

  void Call(u16 f) { Op(OP_CALL), U16(f); }
  void DbgCall(u16 f, s32 st) { Op(OP_DBG_CALL), U16(f), S32(st); }
  void PushA(s32 st) { Op(OP_PUSH_A), S32(st); }
  void ConsV(u16 f) { Op(OP_CONS_V), U16(f); }
  void ConsI(u16 f, s32 v) { Op(OP_CONS_I), U16(f), S32(v); }
  void ConsS(u16 f, const char* text);
  void ConsA(u16 f, s32 st) { Op(OP_CONS_A), U16(f), S32(st); }
  Label Jump(s32 off = 0) { return Op(OP_JUMP), S32(off), m_Code.size() - 4; }
  Label JFalse(u16 f, s32 off = 0) { return Op(OP_JFALSE), U16(f), S32(off), m_Code.size() - 4; }
  void End() { Op(OP_END); }
  void SrcLine(s32 line) { Op(OP_SRC_LINE), S32(line); }
  void ConsB(u16 f, bool b) { Op(OP_CONS_B), U16(f), m_Code.push_back(b ? 1 : 0); }
  void Deref(u16 f) { Op(OP_DEREF), U16(f); }
  void NullInstr() { Op(OP_NULL_INSTR); }
  void EnterAs() { Op(OP_ENTERAS); }
  void LeaveAs() { Op(OP_LEAVEAS); }
  void CallScriptLatent(u16 index, s32 st) { Op(OP_CALL_SCRIPT_LATENT), U16(index), S32(st); }
  void CallLatent(u16 f, u16 blockSize) { Op(OP_CALL_LATENT), U16(f), U16(blockSize); }
  void Raw(u8 byte) { m_Code.push_back(byte); }

  // Current offset in the code (the target of a later jump).
  std::size_t Here() const { return m_Code.size(); }
  // Makes the jump whose operand is at label continue at target.
  void Patch(Label label, std::size_t target);

  std::vector<u8>& Code() { return m_Code; }
  // The block: the header with its code size filled in, then the code ending with END.
  std::vector<u8> Build(CodeHeader header) const;

 private:
  void Op(u8 op) { m_Code.push_back(op); }
  void U16(u16 v) { Bytes(&v, 2); }
  void S32(s32 v) { Bytes(&v, 4); }
  void Bytes(const void* p, std::size_t n) {
    const u8* b = static_cast<const u8*>(p);
    for (std::size_t i = 0; i < n; ++i) m_Code.push_back(b[i]);
  }
  std::vector<u8> m_Code;
};

// Formats the instruction at ip (code ends at end): its length, 0 for END, -1 for an opcode that
// cannot be listed or an instruction cut off by the end. withNames appends the native's or the
// function's name to calls.
int FormatInstruction(const u8* ip, const u8* end, std::string& text, bool withNames = false);

// Up to count instruction lines "%u: %s" from ip, stopping after END or at an unknown opcode
// (whose message becomes the last line).
std::vector<std::string> ListCode(const u8* ip, const u8* end, u32 count, bool withNames = false);
// The whole code of a compiled block, with names.
std::vector<std::string> ListBlock(const u8* block, std::size_t blockSize);
// Writes ListCode's lines and "Instructions dumped: %u." to the "Script" log.
void DumpCode(const u8* ip, const u8* end, u32 count);

// The name of a native number: its function entry, or "type.slot" for type callbacks.
std::string GetNativeName(u16 native);
// What a native number stands for, complete enough that two builds agreeing on it call the same
// code: "ret name(param, ...)" with "*" for pointers and " latent N" for latent natives, the
// conversion "from -> to", the literal and descriptor natives, or "type.slot"; "" for a free slot.
std::string GetNativeSignature(u16 native);
// GetNativeSignature of every native number below the registry's count, in one pass.
std::vector<std::string> GetNativeSignatures();

}  // namespace TAZSC

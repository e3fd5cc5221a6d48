/*
 * Assembles compiled script blocks and turns them back into readable text. CodeBuilder appends
 * instructions, Patch fills in jump distances, and Build joins the header and the code. In the
 * other direction, ListBlock and DumpCode both go through ListCode, which steps from instruction
 * to instruction by the length FormatInstruction returns. Names and signatures are looked up in
 * the compiler held by the native registry; without one, native names come back empty and function
 * names as "?".
 */
#include "TAZSC/scCode.h"

#include <algorithm>
#include <cstdio>

#include "KOB/crDebug.h"
#include "TAZSC/scInit.h"

namespace TAZSC {

// The text ends at its first zero byte, which is written too. "ab" takes 6 bytes: opcode, two for
// f, two characters and the terminator, the n + 4 that FormatInstruction returns.
void CodeBuilder::ConsS(u16 f, const char* text) {
  Op(OP_CONS_S);
  U16(f);
  std::size_t n = std::strlen(text);
  Bytes(text, n);
  m_Code.push_back(0);
}

// The distance counts from the end of the operand, which is also the end of the jump instruction.
// A jump at offset 0 has label 1; to reach 20 it stores 20 - (1 + 4) = 15. A target before that
// point gives a negative distance.
void CodeBuilder::Patch(Label label, std::size_t target) {
  s32 off = s32(s64(target) - s64(label + 4));
  std::memcpy(&m_Code[label], &off, 4);
}

// Works on copies, so the builder and the caller's header stay unchanged. codeSize leaves out the
// header: an empty builder yields a 61-byte block with codeSize 1, the single END.
std::vector<u8> CodeBuilder::Build(CodeHeader header) const {
  std::vector<u8> code = m_Code;
  if (code.empty() || code.back() != OP_END) code.push_back(OP_END);
  header.codeSize = u32(code.size());
  std::vector<u8> block(kCodeHeaderSize + code.size());
  header.Write(block.data());
  std::memcpy(block.data() + kCodeHeaderSize, code.data(), code.size());
  return block;
}

// An empty result means no compiler or no match. The first match wins, so a literal or descriptor
// native keeps its label here even if a function entry shares its number.
std::string GetNativeName(u16 native) {
  Compiler* c = GetNativeRegistry().GetCompiler();
  if (!c) return "";
  if (native < kFirstNative) {
    // The remainder of the division indexes this table, so its order must follow the callback
    // slots and kTypeCallbackSlots must not exceed its length.
    static const char* const kSlots[] = {"default", "copy", "discard", "truth", "persist"};
    const TypeEntry& t = c->m_Types[native / kTypeCallbackSlots];
    if (t.name.empty()) return "";
    return t.name + "." + kSlots[native % kTypeCallbackSlots];
  }
  if (native == c->m_IntConstNative) return "int constant";
  if (native == c->m_StringConstNative) return "string constant";
  if (native == c->m_BoolConstNative) return "bool constant";
  if (native == c->m_DescriptorPush) return "descriptor copy";
  if (native == c->m_DescriptorPop) return "descriptor discard";
  for (const FunctionEntry& e : c->m_Functions)
    if (!e.isScript && e.native == native) return e.name;
  for (u32 t = 1; t < kTypeTableSize; ++t)
    for (u32 k = 0; k < c->m_Types[t].conversionCount; ++k)
      if (c->m_Types[t].conversions[k].native == native) {
        // The target may carry flag bits; the mask leaves the plain id that indexes m_Types.
        const TypeEntry& target = c->m_Types[c->m_Types[t].conversions[k].target & kTypeIdMask];
        return c->m_Types[t].name + " -> " + target.name;
      }
  return "";
}

namespace {

// Id 0 reads as "void", and of the type flags only the pointer one shows. A latent entry with a
// 16-byte state ends in " latent 16", so a changed state size changes the signature.
std::string EntrySignature(const Compiler& c, const FunctionEntry& e) {
  auto type = [&c](u16 t) {
    std::string n = (t & kTypeIdMask) ? c.m_Types[t & kTypeIdMask].name : "void";
    return (t & kTypePointer) ? n + "*" : n;
  };
  std::string text = type(e.ret) + " " + e.name + "(";
  for (u32 i = 0; i < e.paramCount; ++i) text += (i ? ", " : "") + type(e.params[i]);
  text += ")";
  if (e.latent) text += " latent " + std::to_string(e.stateSize);
  return text;
}

}  // namespace

// Function entries are searched before the special natives, the reverse of GetNativeName, so a
// number that is both gets its full signature.
std::string GetNativeSignature(u16 native) {
  Compiler* c = GetNativeRegistry().GetCompiler();
  if (!c || native < kFirstNative) return GetNativeName(native);
  for (const FunctionEntry& e : c->m_Functions)
    if (!e.isScript && e.native == native) return EntrySignature(*c, e);
  return GetNativeName(native);
}

// The index is the native number, and free slots stay empty. Later passes overwrite earlier ones,
// so the order of the loops sets which name wins.
std::vector<std::string> GetNativeSignatures() {
  Compiler* c = GetNativeRegistry().GetCompiler();
  std::vector<std::string> all(GetNativeRegistry().GetNativeCount());
  if (!c) return all;
  for (u32 n = 0; n < all.size() && n < kFirstNative; ++n) all[n] = GetNativeName(u16(n));
  for (u16 n : {c->m_IntConstNative, c->m_StringConstNative, c->m_BoolConstNative,
                c->m_DescriptorPush, c->m_DescriptorPop})
    if (n < all.size()) all[n] = GetNativeName(n);
  for (u32 t = 1; t < kTypeTableSize; ++t)
    for (u32 k = 0; k < c->m_Types[t].conversionCount; ++k)
      if (u16 n = c->m_Types[t].conversions[k].native; n < all.size() && n >= kFirstNative)
        all[n] = GetNativeName(n);
  // A native that is also a function entry is named by its entry, as GetNativeSignature does.
  for (const FunctionEntry& e : c->m_Functions)
    if (!e.isScript && e.native < all.size() && e.native >= kFirstNative)
      all[e.native] = EntrySignature(*c, e);
  return all;
}

namespace {

// Takes an index into m_Functions, not a native number.
std::string FunctionName(u16 index) {
  Compiler* c = GetNativeRegistry().GetCompiler();
  if (!c || index >= c->m_Functions.size()) return "?";
  return c->m_Functions[index].name;
}

void AppendName(std::string& text, u16 native) {
  std::string name = GetNativeName(native);
  if (!name.empty()) text += "\t; " + name;
}

}  // namespace

// text is replaced, not appended to, and is left alone on -1. Each case checks the whole length
// before it reads operands, and ListCode advances by the result, so it must match the encoded
// size.
int FormatInstruction(const u8* ip, const u8* end, std::string& text, bool withNames) {
  char line[160];
  if (ip >= end) return -1;
  u8 op = *ip;
  // For example, 150 becomes 22 and lists as END.
  if (op >= 138 && op <= 159) op = u8(op - kOpcodeHighBit);
  std::size_t avail = std::size_t(end - ip);
  auto need = [avail](std::size_t n) { return n <= avail; };
  int length = -1;
  u16 f = 0;
  bool named = false;
  switch (op) {
    case OP_CALL:
    // Both forms print as CALL; the latent one's two extra bytes, its block size, are counted but
    // not shown.
    case OP_CALL_LATENT: {
      length = op == OP_CALL ? 3 : 5;
      if (!need(std::size_t(length))) return -1;
      f = ReadU16(ip + 1);
      std::snprintf(line, sizeof line, "CALL\t\tf:%u", f);
      named = true;
      break;
    }
    case OP_DBG_CALL:
      if (!need(7)) return -1;
      f = ReadU16(ip + 1);
      std::snprintf(line, sizeof line, "DBG_CALL\t\tf:%u, st:%d", f, ReadS32(ip + 3));
      length = 7, named = true;
      break;
    case OP_PUSH_A:
      if (!need(5)) return -1;
      std::snprintf(line, sizeof line, "PUSH_A\t\tst:%d", ReadS32(ip + 1));
      length = 5;
      break;
    case OP_PUSH_E:
      if (!need(3)) return -1;
      std::snprintf(line, sizeof line, "PUSH_E\t\tidx:%u", ReadU16(ip + 1));
      length = 3;
      break;
    case OP_CONS_V:
    case OP_DEREF:
      if (!need(3)) return -1;
      f = ReadU16(ip + 1);
      std::snprintf(line, sizeof line, op == OP_CONS_V ? "CONS_V\t\tf:%u" : "DEREF\t\tf:%u", f);
      length = 3, named = true;
      break;
    case OP_CONS_I:
      if (!need(7)) return -1;
      f = ReadU16(ip + 1);
      std::snprintf(line, sizeof line, "CONS_I\t\tf:%u, %d", f, ReadS32(ip + 3));
      length = 7;
      break;
    case OP_CONS_F: {
      if (!need(11)) return -1;
      double d;
      std::memcpy(&d, ip + 3, 8);
      std::snprintf(line, sizeof line, "CONS_F\t\tf:%u, %f", ReadU16(ip + 1), d);
      length = 11;
      break;
    }
    case OP_CONS_S: {
      // Four bytes is the empty string. The search for the terminator stops at end, and the text
      // goes straight into the result because it can be longer than line.
      if (!need(4)) return -1;
      const u8* s = ip + 3;
      const void* nul = std::memchr(s, 0, std::size_t(end - s));
      if (!nul) return -1;
      std::size_t n = std::size_t(static_cast<const u8*>(nul) - s);
      if (n > kMaxConstString) return -1;
      std::snprintf(line, sizeof line, "CONS_S\t\tf:%u, \"", ReadU16(ip + 1));
      text = line;
      text.append(reinterpret_cast<const char*>(s), n);
      text += "\"";
      return int(n + 4);
    }
    case OP_CONS_A:
      if (!need(7)) return -1;
      f = ReadU16(ip + 1);
      std::snprintf(line, sizeof line, "CONS_A\t\tf:%u, st:%d", f, ReadS32(ip + 3));
      length = 7, named = true;
      break;
    case OP_CONS_E:
      if (!need(5)) return -1;
      std::snprintf(line, sizeof line, "CONS_E\t\tf:%u, idx:%u", ReadU16(ip + 1), ReadU16(ip + 3));
      length = 5;
      break;
    case OP_JUMP:
      if (!need(5)) return -1;
      std::snprintf(line, sizeof line, "JUMP\t\tcodeoff:%d", ReadS32(ip + 1));
      length = 5;
      break;
    case OP_JFALSE:
      if (!need(7)) return -1;
      f = ReadU16(ip + 1);
      std::snprintf(line, sizeof line, "JFALSE\t\tf:%u, codeoff:%d", f, ReadS32(ip + 3));
      length = 7, named = true;
      break;
    case OP_END:
      text = "END";
      return 0;
    case OP_SRC_LINE:
      if (!need(5)) return -1;
      std::snprintf(line, sizeof line, "SRC_LINE\t\t%d", ReadS32(ip + 1));
      length = 5;
      break;
    case OP_CONS_B:
      if (!need(4)) return -1;
      std::snprintf(line, sizeof line, "CONS_B\t\tf:%u, %s", ReadU16(ip + 1),
                    ip[3] ? "true" : "false");
      length = 4;
      break;
    case OP_NULL_INSTR:
      text = "NULL_INSTR";
      return 1;
    case OP_ENTERAS:
      text = "ENTERAS";
      return 1;
    case OP_LEAVEAS:
      text = "LEAVEAS";
      return 1;
    // The operand is a function index, so named stays false: AppendName would look it up as a
    // native number.
    case OP_CALL_SCRIPT_LATENT:
      if (!need(7)) return -1;
      std::snprintf(line, sizeof line, "CALL_SCRIPT_LATENT\t\tf:%s, st:%d",
                    FunctionName(ReadU16(ip + 1)).c_str(), ReadS32(ip + 3));
      length = 7;
      break;
    default:
      return -1;
  }
  text = line;
  if (withNames && named) AppendName(text, f);
  return length;
}

// Printed offsets count from the first ip. Code that runs out before END finishes with the invalid
// message and the number 0.
std::vector<std::string> ListCode(const u8* ip, const u8* end, u32 count, bool withNames) {
  std::vector<std::string> lines;
  const u8* start = ip;
  char prefix[32];
  for (u32 n = 0; n < count; ++n) {
    std::string text;
    int length = FormatInstruction(ip, end, text, withNames);
    if (length < 0) {
      std::snprintf(prefix, sizeof prefix, "%u", ip < end ? unsigned(*ip) : 0u);
      lines.push_back(std::string("Invalid instruction code found:") + prefix + ".");
      break;
    }
    std::snprintf(prefix, sizeof prefix, "%u: ", unsigned(ip - start));
    lines.push_back(prefix + text);
    if (length == 0) break;
    ip += length;
  }
  return lines;
}

std::vector<std::string> ListBlock(const u8* block, std::size_t blockSize) {
  if (!block || blockSize < kCodeHeaderSize) return {};
  CodeHeader h = CodeHeader::Read(block);
  // A header claiming 100 bytes in a block that holds 10 after the header lists only those 10.
  std::size_t codeSize = std::min<std::size_t>(h.codeSize, blockSize - kCodeHeaderSize);
  const u8* code = block + kCodeHeaderSize;
  // Every instruction takes at least one byte, so codeSize lines are enough; the extra one leaves
  // room for the closing message. Three NULL_INSTR without END give four lines.
  return ListCode(code, code + codeSize, u32(codeSize) + 1, true);
}

void DumpCode(const u8* ip, const u8* end, u32 count) {
  std::vector<std::string> lines = ListCode(ip, end, count);
  u32 listed = 0;
  for (const std::string& l : lines) {
    KOB_LOG(g_CatScript, "%s", l.c_str());
    // Instruction lines start with their offset, so this prefix matches only the closing message,
    // which is logged but not counted.
    if (l.compare(0, 8, "Invalid ") != 0) ++listed;
  }
  KOB_LOG(g_CatScript, "Instructions dumped: %u.", listed);
}

}  // namespace TAZSC

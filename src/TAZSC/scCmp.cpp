// The compiler's expressions: tokens, names and literals, operators by precedence, calls with
// overload resolution and the conversions they insert, and error reporting.
#include "TAZSC/scCmp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "KOB/crDebug.h"
#include "TAZSC/scToken.h"

namespace TAZSC {

namespace {

constexpr u32 kTokComma = 0x20002;
constexpr u32 kTokLParen = 0x20004;
constexpr u32 kTokRParen = 0x20005;
constexpr u32 kTokLBracket = 0x20006;
constexpr u32 kTokRBracket = 0x20007;
constexpr u32 kTokFalse = 0x20012;
constexpr u32 kTokTrue = 0x20013;
constexpr u32 kTokEnd = 0x1232;
constexpr u32 kTokNone = 0;  // after a token error

// Nested full expressions (parentheses, arguments, indexes, right operands) deeper than this are
// refused, so malformed input cannot exhaust the machine stack.
constexpr u32 kMaxNesting = 64;

// Each tokenizer error gets a number for "The token generator returned an error code".
long TokenErrorNumber(const char* err) {
  // Error texts are matched by address, not by content, and numbered from 1 in this order:
  // kTokCommentEnd gives 1, kTokEndOfLine 6, an unlisted error 0.
  const char* const codes[] = {kTokCommentEnd,    kTokSymbolConst,    kTokNotValidConst,
                               kTokNotEnoughSize, kTokExpectedQuotes, kTokEndOfLine};
  for (long i = 0; i < 6; ++i)
    if (err == codes[i]) return i + 1;
  return 0;
}

}  // namespace

// --- tokens and errors ---

s32 Compiler::Line() const {
  if (!m_Tok) return 0;
  s32 line = 0, column = 0;
  m_Tok->GetPosition(line, column);
  return line + 1;
}

// Always returns false, so that a parsing method can report and fail in one return statement. Each
// call appends to m_Errors, and a failure may therefore leave several entries when a caller adds
// its own message to that of the method it called.
bool Compiler::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_ErrorText, sizeof m_ErrorText, format, args);
  va_end(args);
  const char* name = m_Tok ? m_Tok->GetName() : nullptr;
  CompileError e;
  e.line = Line();
  e.text = m_ErrorText;
  // The one non-fatal message is recognised by its exact text, so rewording it where it is
  // reported would turn it into a fatal error.
  e.fatal = std::strcmp(m_ErrorText, "Code after return operator - skipped.") != 0;
  m_Errors.push_back(e);
  if (!name || std::strcmp(name, "<unknown>") == 0)
    KOB_ERROR(g_CatScript, "<unknown>: %s", m_ErrorText);
  else if (name[0] == ':')
    KOB_ERROR(g_CatScript, "<immediate>: %s", m_ErrorText);
  else
    // The log puts ": " and its tag after "%s(%d)": the line reads "path(3): [Script Error] text".
    KOB_ERROR(g_CatScript, "%s(%d)%s", name, int(e.line), m_ErrorText);
  return false;
}

// Reads one token ahead: the parsing methods look at m_Token and call Next once they have consumed
// it. The end of the source is a successful read that yields kTokEnd, while a token error leaves
// kTokNone. m_TokInt and m_TokText are set only for tokens that carry them and otherwise keep
// older values, so test m_Token before using them.
bool Compiler::Next() {
  alignas(8) u8 buffer[1024];
  const char* err = m_Tok->GetToken(buffer, sizeof buffer);
  m_Token = kTokNone;
  if (err == kTokEOF) {
    m_Token = kTokEnd;
    return true;
  }
  if (err == kTokUnknownChar) return ReportError("Unknown character found");
  if (err)
    return ReportError("The token generator returned an error code (%ld).", TokenErrorNumber(err));
  std::memcpy(&m_Token, buffer, 4);
  if (m_Token == kTokInteger) {
    std::memcpy(&m_TokInt, buffer + 4, 4);
  } else if (m_Token == kTokString) {
    s32 count = 0;
    std::memcpy(&count, buffer + 4, 4);
    // The count includes the terminator: a text of 3 characters has count 4. A count outside 1 to
    // 1016 (1024 less the 8 bytes before the text) is replaced by 1, which gives an empty text
    // instead of a read beyond the buffer.
    if (count < 1 || count > s32(sizeof buffer) - 8) count = 1;
    m_TokText.assign(reinterpret_cast<const char*>(buffer + 8), std::size_t(count - 1));
  } else if (m_Token == kTokIdentifier) {
    // Forces a terminator into the last byte, so that reading the identifier as a C string stops
    // inside the buffer.
    buffer[sizeof buffer - 1] = 0;
    m_TokText = reinterpret_cast<const char*>(buffer + 4);
  }
  return true;
}

// --- helpers ---

std::string Compiler::TypeName(u16 type) const { return m_Types[type & kTypeIdMask].name; }

const Compiler::Local* Compiler::FindLocal(const std::string& name) const {
  // Searches backwards, so the most recently added local hides earlier ones of the same name.
  for (std::size_t i = m_Locals.size(); i-- > 0;)
    if (m_Locals[i].name == name) return &m_Locals[i];
  return nullptr;
}

// Tracks the stack depth at compile time and its highest value. Each emitted push must be matched
// by a Grow, or m_MaxDepth comes out too small; a negative amount lowers only the current depth.
void Compiler::Grow(s32 bytes) {
  m_Depth += bytes;
  if (m_Depth > m_MaxDepth) m_MaxDepth = m_Depth;
}

void Compiler::EmitConstantInt(s32 value) {
  m_Cb.ConsI(m_IntConstNative, value);
  Grow(s32(SizeOf(kTypeInt)));
}

void Compiler::EmitConstantString(const std::string& text) {
  m_Cb.ConsS(m_StringConstNative, text.c_str());
  Grow(s32(SizeOf(kTypeString)));
}

void Compiler::EmitConstantBool(bool value) {
  m_Cb.ConsB(m_BoolConstNative, value);
  Grow(s32(SizeOf(kTypeBool)));
}

// Both branches emit a single CONS_A, the form that ApplyConversion can later rewrite into PUSH_A
// when a parameter wants the address. For a plain value, the native number is computed from the
// type id and the copy slot.
void Compiler::EmitLocal(const Local& l) {
  if (l.type & kTypePointer)
    m_Cb.ConsA(m_DescriptorPush, l.offset);
  else
    m_Cb.ConsA(u16(kTypeCallbackSlots * (l.type & kTypeIdMask) + kSlotCopy), l.offset);
  // Room for the value, or for the address a call may turn it into.
  Grow(s32(std::max<u32>(8, SizeOf(l.type))));
}

// Type 0 stands for an expression without a value, which left nothing on the stack to remove.
void Compiler::EmitDiscard(u16 type) {
  if (!type) return;
  if (type & kTypePointer) {
    m_Cb.Call(m_DescriptorPop);
  } else {
    m_Cb.Call(u16(kTypeCallbackSlots * (type & kTypeIdMask) + kSlotDiscard));
  }
  m_Depth -= s32(SizeOf(type));
}

bool Compiler::IsIndexOpen(u32 token) const {
  return token == kTokLBracket || FindOperator(token, kOpBracket, 0) >= 0;
}

bool Compiler::IsIndexClose(u32 token) const {
  return token == kTokRBracket ||
         (token >= kTokClosingBase && token < kTokClosingBase + m_OperatorCount);
}

// An operator token holds the table index of the first entry with its text, and entries of equal
// text must be adjacent because the scan stops at the first different one. If entries 5 and 6 are
// both "-", one prefix and one infix, the token is kTokOperatorBase + 5 and a search for the infix
// form at its precedence returns 6. Gives -1 when nothing fits.
s32 Compiler::FindOperator(u32 token, u8 kind, u32 precedence) const {
  if (token < kTokOperatorBase || token >= kTokOperatorBase + m_OperatorCount) return -1;
  u32 first = token - kTokOperatorBase;
  for (u32 i = first; i < m_OperatorCount; ++i) {
    const OperatorSymbol& op = m_Operators[i];
    if (std::strcmp(op.text, m_Operators[first].text) != 0) break;
    if (op.kind == kind && op.precedence == precedence) return s32(i);
  }
  return -1;
}

// --- conversions and calls ---

Compiler::Conversion Compiler::ConversionCost(u16 from, u16 to) const {
  // Stays as constructed when no conversion exists, which ResolveCall recognises by the negative
  // cost. At most one step is tried, so conversions are never chained.
  Conversion c;
  // Drops any other flag bits, so that they cannot make equal types look different.
  from &= u16(kTypePointer | kTypeIdMask);
  to &= u16(kTypePointer | kTypeIdMask);
  u16 fromId = from & kTypeIdMask, toId = to & kTypeIdMask;
  if (!fromId) return c;
  if (from == to) {
    c.cost = 0;
    return c;
  }
  bool fromAddr = from & kTypePointer, toAddr = to & kTypePointer;
  // Pointers to different types never convert, and a pointer source can only be dereferenced to
  // its own type, provided that type has a copy native.
  if (fromAddr && toAddr) return c;
  if (fromAddr) {
    if (fromId != toId || !m_Types[toId].slots[kSlotCopy]) return c;
    c.cost = 10;
    c.kind = kConvDeref;
    c.native = m_Types[toId].slots[kSlotCopy];
    return c;
  }
  if (toAddr && fromId == toId) {
    c.cost = 10;
    c.kind = kConvAddress;
    return c;
  }
  const TypeEntry& t = m_Types[fromId];
  for (u32 i = 0; i < t.conversionCount && i < kMaxConversions; ++i)
    if (t.conversions[i].target == to) {
      c.cost = t.conversions[i].cost;
      c.kind = kConvCall;
      c.native = t.conversions[i].native;
      return c;
    }
  return c;
}

// Picks the overload with the lowest sum of conversion costs. Totals of 10, 10 and 0 choose the
// third, since a cheaper candidate clears an earlier tie; totals of 10, 20 and 10 are ambiguous.
// Both no match and ambiguity return -1, but only ambiguity is reported here, so the caller's own
// message follows it.
s32 Compiler::ResolveCall(const std::string& name, const Operand* args, u32 count) {
  auto it = m_Names.find(name);
  if (it == m_Names.end()) return -1;
  s32 best = -1, bestCost = 0;
  bool tie = false;
  for (s32 index : it->second) {
    const FunctionEntry& e = m_Functions[std::size_t(index)];
    if (e.paramCount != count) continue;
    s32 total = 0;
    bool ok = true;
    for (u32 i = 0; i < count && ok; ++i) {
      Conversion c = ConversionCost(args[i].type, e.params[i]);
      if (c.cost < 0) ok = false;
      total += c.cost;
    }
    if (!ok) continue;
    if (best < 0 || total < bestCost) {
      best = index;
      bestCost = total;
      tie = false;
    } else if (total == bestCost) {
      tie = true;
    }
  }
  if (tie) {
    ReportError("Cannot resolve function call for %s", name.c_str());
    return -1;
  }
  return best;
}

// Edits code already emitted for one argument, the bytes from start up to but not including end.
// This moves everything behind end, so offsets recorded after it become stale. On failure the code
// is unchanged.
bool Compiler::ApplyConversion(const Conversion& c, std::size_t start, std::size_t end) {
  std::vector<u8>& code = m_Cb.Code();
  switch (c.kind) {
    case kConvNone:
      return true;
    case kConvAddress: {
      // Only a local read by one CONS_A can give its address: the instruction becomes PUSH_A.
      if (end - start != 7 || code[start] != OP_CONS_A) return false;
      code[start] = OP_PUSH_A;
      // CONS_A is an opcode, a 2-byte native and a 4-byte offset; PUSH_A has no native. With start
      // 20 and end 27, bytes 23 to 26 move to 21 to 24 and the last two are erased, leaving 5
      // bytes.
      std::memmove(&code[start + 1], &code[start + 3], 4);
      code.erase(code.begin() + std::ptrdiff_t(start + 5), code.begin() + std::ptrdiff_t(end));
      return true;
    }
    case kConvDeref:
    case kConvCall: {
      // The native number goes in low byte first: 0x0123 becomes 0x23, 0x01. Inserted at end, the
      // instruction runs right after its argument is pushed and before the next one is.
      u8 ins[3] = {u8(c.kind == kConvDeref ? OP_DEREF : OP_CALL), u8(c.native & 0xFF),
                   u8(c.native >> 8)};
      code.insert(code.begin() + std::ptrdiff_t(end), ins, ins + 3);
      return true;
    }
  }
  return true;
}

Compiler::CallStatus Compiler::EmitCall(s32 entry, Operand* args, u32 count, u32& failedArg,
                                        Operand& v) {
  const FunctionEntry& e = m_Functions[std::size_t(entry)];
  // Runs from the last argument to the first, because each conversion shifts only the code behind
  // it. With arguments starting at 0 and 7, converting the second leaves 7 valid as the end of the
  // first; the other order would make it wrong.
  for (u32 k = count; k-- > 0;) {
    std::size_t end = k + 1 < count ? args[k + 1].start : m_Cb.Here();
    Conversion c = ConversionCost(args[k].type, e.params[k]);
    if (!ApplyConversion(c, args[k].start, end)) {
      failedArg = k + 1;
      return kCallNeedsAddress;
    }
    // Taking an address needs no adjustment here, since EmitLocal already reserved at least 8
    // bytes for it. For the others, a value growing from 4 to 8 bytes raises both the depth and
    // the maximum by 4.
    if (c.kind == kConvCall || c.kind == kConvDeref) {
      // A conversion that makes the value larger shifts everything pushed after it.
      s32 growth = s32(SizeOf(e.params[k])) - s32(SizeOf(args[k].type));
      if (growth > 0) m_MaxDepth += growth;
      m_Depth += growth;
    }
  }
  std::size_t callStart = m_Cb.Here();
  if (e.isScript) {
    m_Cb.CallScriptLatent(u16(e.tableIndex), e.stackEffect);
    if (e.latent) m_LatentCall = true;
  } else if (e.latent) {
    m_Cb.CallLatent(e.native, e.stateSize);
    // The state is counted before the stack effect, so the maximum covers it on top of the
    // arguments.
    Grow(s32(e.stateSize));
    m_LatentCall = true;
  } else {
    m_Cb.Call(e.native);
  }
  Grow(e.stackEffect);
  v.type = e.ret;
  // The result spans its arguments and the call, so that a conversion applied to it later lands
  // after the whole sequence.
  v.start = count ? args[0].start : callStart;
  return kCallOk;
}

// --- expressions ---

bool Compiler::ParseFullExpr(Operand& v) {
  // The count drops again on failure too, so it reflects only the full expressions and right
  // operands currently open.
  if (m_Nesting >= kMaxNesting) return ReportError("Expression nested too deeply.");
  ++m_Nesting;
  bool ok = ParseExpr(m_MaxPrecedence, v);
  --m_Nesting;
  return ok;
}

// Handles one prefix and one postfix operator of this level around an operand of the next tighter
// level. The prefix is applied first, so a postfix operator of the same level works on its result.
bool Compiler::ParseOperand(u32 level, Operand& v) {
  s32 prefix = FindOperator(m_Token, kOpPrefix, level);
  std::size_t start = m_Cb.Here();
  if (prefix >= 0 && !Next()) return false;
  if (!ParseExpr(level - 1, v)) return false;
  if (prefix >= 0) {
    v.start = start;
    if (!ApplyPrefix(prefix, v)) return false;
  }
  s32 postfix = FindOperator(m_Token, kOpPostfix, level);
  if (postfix >= 0) {
    const char* sym = m_Operators[postfix].text;
    if (!Next()) return false;
    if (!v.type) return ReportError("Attempt to apply postfix operator %s on missing value.", sym);
    // Copied because EmitCall overwrites v with the result while still needing the argument.
    Operand arg = v;
    s32 entry = ResolveCall(sym, &arg, 1);
    if (entry < 0)
      return ReportError("Postfix operator %s can not be applied to %stype %s", sym,
                         (v.type & kTypePointer) ? "pointer to " : "", TypeName(v.type).c_str());
    u32 failed = 0;
    if (EmitCall(entry, &arg, 1, failed, v) != kCallOk)
      return ReportError("Postfix operator %s expects address", sym);
  }
  return true;
}

bool Compiler::ApplyPrefix(s32 op, Operand& v) {
  const char* sym = m_Operators[op].text;
  if (!v.type) return ReportError("Attempt to apply prefix operator %s on missing value.", sym);
  Operand arg = v;
  // Operators are ordinary functions registered under their symbol, so they use the same overloads
  // and conversions as named calls.
  s32 entry = ResolveCall(sym, &arg, 1);
  if (entry < 0)
    return ReportError("Prefix operator %s can not be applied to %stype %s", sym,
                       (v.type & kTypePointer) ? "pointer to " : "", TypeName(v.type).c_str());
  u32 failed = 0;
  if (EmitCall(entry, &arg, 1, failed, v) != kCallOk)
    return ReportError("Prefix operator %s expects address", sym);
  return true;
}

bool Compiler::ApplyInfix(s32 op, const Operand& a, const Operand& b, Operand& v) {
  const char* sym = m_Operators[op].text;
  // For other operators, a missing operand is caught by ResolveCall, since type 0 converts to
  // nothing, and ends in the message below.
  if (m_Operators[op].assoc == kAssocRight && (!a.type || !b.type))
    return ReportError("Missing operand value for infix operator %s.", sym);
  // The copies matter: ParseExpr passes the same object as a and v.
  Operand args[2] = {a, b};
  s32 entry = ResolveCall(sym, args, 2);
  if (entry < 0) return ReportError("Infix operator %s can not be applied.", sym);
  u32 failed = 0;
  if (EmitCall(entry, args, 2, failed, v) != kCallOk)
    return ReportError("Operand %u of %s operator must be address", failed, sym);
  return true;
}

bool Compiler::ApplyIndex(s32 op, const Operand& a, const Operand& b, Operand& v) {
  const char* sym = m_Operators[op].text;
  if (!a.type || !b.type) return ReportError("Missing operand value for index operator %s.", sym);
  Operand args[2] = {a, b};
  s32 entry = ResolveCall(sym, args, 2);
  if (entry < 0) return ReportError("Index operator %s can not be applied.", sym);
  u32 failed = 0;
  if (EmitCall(entry, args, 2, failed, v) != kCallOk)
    return ReportError("Operand %u of %s operator must be address", failed, sym);
  return true;
}

// Level 0 is a factor, and higher levels bind more loosely. The loop folds each operator into v,
// so with a left-associative "-", a - b - c becomes (a - b) - c. An operator of another level ends
// the loop and stays in m_Token for an outer call.
bool Compiler::ParseExpr(u32 level, Operand& v) {
  if (level == 0) return ParseFactor(v);
  if (!ParseOperand(level, v)) return false;
  for (;;) {
    if (IsIndexOpen(m_Token)) {
      // Looked up through m_IndexToken, not the token just read, so every opening token that
      // IsIndexOpen accepts leads to the same operator.
      s32 op = FindOperator(m_IndexToken, kOpBracket, 0);
      if (op < 0) return ReportError("Unexpected starting token for factor.");
      const char* sym = m_Operators[op].text;
      if (!Next()) return ReportError("Operand expected after opening %s operator", sym);
      Operand index;
      index.start = m_Cb.Here();
      if (!ParseFullExpr(index)) return false;
      if (!IsIndexClose(m_Token))
        return ReportError("Can't find closing symbol of %s operator.", sym);
      if (!Next()) return false;
      if (!ApplyIndex(op, v, index, v)) return false;
    } else if (m_Token == kTokDot) {
      if (!Next()) return false;
      if (m_Token != kTokIdentifier) return ReportError("Identifier expected after '.'");
      if (m_TokText.size() > kMaxNameLength) return ReportError("Too long identifier");
      // Copied before Next, which may overwrite m_TokText.
      std::string method = m_TokText;
      if (!Next()) return false;
      Operand self = v;
      if (!ParseCall(method, &self, v)) return false;
    } else if (s32 op = FindOperator(m_Token, kOpInfix, level); op >= 0) {
      const char* sym = m_Operators[op].text;
      if (!Next()) return ReportError("Operand expected after %s operator", sym);
      Operand right;
      right.start = m_Cb.Here();
      // A right-associative operator parses its right side at the same level, so a = b = c handles
      // b = c first. This recursion bypasses ParseFullExpr and must count its nesting itself, or a
      // long chain would escape the limit.
      if (m_Operators[op].assoc == kAssocRight) {
        if (m_Nesting >= kMaxNesting) return ReportError("Expression nested too deeply.");
        ++m_Nesting;
        bool ok = ParseExpr(level, right);
        --m_Nesting;
        if (!ok) return false;
      } else if (!ParseOperand(level, right)) {
        return ReportError("Invalid operand after infix operator %s", sym);
      }
      if (!ApplyInfix(op, v, right, v)) return false;
    } else {
      return true;
    }
  }
}

bool Compiler::ParseFactor(Operand& v) {
  v.start = m_Cb.Here();
  switch (m_Token) {
    case kTokInteger:
      EmitConstantInt(m_TokInt);
      v.type = kTypeInt;
      return Next();
    case kTokString:
      EmitConstantString(m_TokText);
      v.type = kTypeString;
      return Next();
    case kTokTrue:
    case kTokFalse:
      EmitConstantBool(m_Token == kTokTrue);
      v.type = kTypeBool;
      return Next();
    case kTokFloat:
      return ReportError("Float numeric type not supported.");
    case kTokLParen: {
      if (!Next()) return false;
      // Parentheses emit no code, so a local in parentheses is still a single CONS_A and can give
      // its address.
      if (!ParseFullExpr(v)) return false;
      if (m_Token != kTokRParen) return ReportError("Missing right bracket.");
      return Next();
    }
    case kTokIdentifier: {
      if (m_TokText.size() > kMaxNameLength)
        return ReportError("Too long identifier: %s", m_TokText.c_str());
      std::string name = m_TokText;
      if (!Next()) return false;
      return ParseIdentifier(name, v);
    }
    case kTokDot:
      // ".Name()" is a method call on the local "this"; the dot is read by the caller's loop.
      return ParseIdentifier("this", v);
    default:
      return ReportError("Unexpected starting token for factor.");
  }
}

// Names resolve in a fixed order: locals, integer constants, string constants, then functions, so
// a local hides a function of the same name. The name itself is already consumed, and m_Token is
// the token after it, as ParseCall expects.
bool Compiler::ParseIdentifier(const std::string& name, Operand& v) {
  v.start = m_Cb.Here();
  if (const Local* l = FindLocal(name)) {
    EmitLocal(*l);
    v.type = l->type;
    return true;
  }
  if (auto it = m_IntConstants.find(name); it != m_IntConstants.end()) {
    EmitConstantInt(it->second);
    v.type = kTypeInt;
    return true;
  }
  if (auto it = m_StringConstants.find(name); it != m_StringConstants.end()) {
    EmitConstantString(it->second);
    v.type = kTypeString;
    return true;
  }
  return ParseCall(name, nullptr, v);
}

// Parentheses are optional: a bare name is a call without written arguments. For a method, self
// becomes the first argument and the lookup name is qualified by its type, so x.F(1) with x of
// type T looks up "T::F" with two arguments. Self counts towards kMaxParams and in the parameter
// numbers of messages, where the first written argument is number 2.
bool Compiler::ParseCall(const std::string& name, const Operand* self, Operand& v) {
  Operand args[kMaxParams];
  u32 count = 0;
  if (self) args[count++] = *self;
  std::string shown = name;
  // TypeName ignores the pointer flag, so a value and a pointer to it find the same methods; the
  // conversion of the first argument bridges the difference.
  if (self) shown = TypeName(self->type) + "::" + name;
  if (m_Token == kTokLParen) {
    if (!Next()) return false;
    if (m_Token == kTokRParen) {
      if (!Next()) return false;
    } else {
      for (;;) {
        if (count == kMaxParams) return ReportError("Too many parameters for function.");
        Operand a;
        a.start = m_Cb.Here();
        if (!ParseFullExpr(a)) return false;
        if (!a.type)
          return ReportError("Parm %u of function %s has no value.", count + 1, shown.c_str());
        args[count++] = a;
        if (m_Token == kTokComma) {
          if (!Next()) return false;
          continue;
        }
        if (m_Token == kTokRParen) {
          if (!Next()) return false;
          break;
        }
        return ReportError("Right bracket or comma expected");
      }
    }
  }
  if (self && !self->type)
    return ReportError("Parm %u of function %s has no value.", 1u, shown.c_str());
  // A qualified method name too long to look up matches nothing.
  s32 entry = self && shown.size() > 125 ? -1 : ResolveCall(shown, args, count);
  if (entry < 0) return ReportError("No matching function with name %s", shown.c_str());
  u32 failed = 0;
  if (EmitCall(entry, args, count, failed, v) != kCallOk)
    return ReportError("Param %u of %s type mismatch: address is required.", failed, shown.c_str());
  if (self) v.start = self->start;
  return true;
}

}  // namespace TAZSC

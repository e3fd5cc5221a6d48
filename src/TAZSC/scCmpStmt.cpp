// The compiler's statements: declarations, blocks and atomic sections, conditions and loops,
// returns, scopes and their clean-up, and the compilation of a whole body into a block.
#include <cstring>

#include "KOB/crDebug.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scToken.h"

namespace TAZSC {

namespace {

// These ids repeat the numbering that BuildKeywordTable assigns; both places have to change
// together.
constexpr u32 kTokComma = 0x20002;
constexpr u32 kTokSemicolon = 0x20003;
constexpr u32 kTokLParen = 0x20004;
constexpr u32 kTokRParen = 0x20005;
constexpr u32 kTokLBrace = 0x20008;
constexpr u32 kTokRBrace = 0x20009;
constexpr u32 kTokIf = 0x2000A;
constexpr u32 kTokThen = 0x2000B;
constexpr u32 kTokElse = 0x2000C;
constexpr u32 kTokWhile = 0x2000D;
constexpr u32 kTokDo = 0x2000E;
constexpr u32 kTokReturn = 0x2000F;
constexpr u32 kTokFalse = 0x20012;
constexpr u32 kTokTrue = 0x20013;
constexpr u32 kTokBreak = 0x20014;
constexpr u32 kTokContinue = 0x20015;
constexpr u32 kTokFor = 0x20016;
constexpr u32 kTokEnd = 0x1232;

constexpr u32 kMaxLoops = 8;
// Bounds the recursion through ParseStatement, so deeply nested source ends in a compile error
// rather than exhausting the native stack.
constexpr u32 kMaxStatementNesting = 64;

bool IsTypeToken(u32 token) {
  // The lower bound is exclusive because type id 0 stands for no type and gets no keyword.
  return token > kTokTypeBase && token < kTokTypeBase + kTypeTableSize;
}

}  // namespace

// --- the whole body ---

void Compiler::ResetCompilation() {
  m_Locals.clear();
  m_Level = 0;
  m_OpenBlocks = 0;
  m_Atomic = 0;
  m_Loops.clear();
  m_Depth = m_MaxDepth = m_NextLocal = 0;
  m_LatentCall = false;
  m_RetType = 0;
  m_Cb = CodeBuilder();
  // No END has been emitted yet; this value matches no code position.
  m_EndAt = std::size_t(-1);
  m_LastLine = -1;
  m_Nesting = 0;
  m_Errors.clear();
  m_ErrorText[0] = 0;
  m_Token = 0;
}

// Lays out the start of the frame: the return slot at offset 0, if there is one, then the
// parameters in order, all at level -1 so that scope clean-up leaves them alone. With an address
// result (8 bytes) and two 4-byte parameters, the parameters lie at 8 and 12, and paramBytes is
// 16.
bool Compiler::BeginFunction(const Declaration& decl, CodeHeader& header) {
  u16 retId = decl.ret & kTypeIdMask;
  bool address = retId && !decl.retByValue;
  s32 offset = 0;
  if (retId) {
    m_RetType = u16(retId | (address ? kTypePointer : 0));
    // The return slot is entered without a name, which also keeps it out of the duplicate check
    // below.
    m_Locals.push_back({"", m_RetType, 0, -1});
    offset = s32(SizeOf(m_RetType));
    header.ret = u16(retId | (address ? kTypePointer : kTypeByValue));
  }
  header.paramCount = u16(std::min<u32>(decl.paramCount, kMaxParams));
  for (u32 i = 0; i < header.paramCount; ++i) {
    const Declaration::Param& p = decl.params[i];
    u16 type = p.type & u16(kTypePointer | kTypeIdMask);
    for (const Local& l : m_Locals)
      if (l.level == -1 && !l.name.empty() && l.name == p.name)
        return ReportError("Params info incorrect.\n");
    m_Locals.push_back({p.name, type, offset, -1});
    offset += s32(SizeOf(type));
    header.params[i] = u16(type | (p.out ? kTypeByValue : 0));
  }
  header.paramBytes = u32(offset);
  // Locals begin right behind the parameters, and the depth counters start from the same offset.
  m_NextLocal = m_Depth = m_MaxDepth = offset;
  return true;
}

// Ends a compilation on success and failure alike. The error list is kept for GetErrors, while
// locals, tokenizer pointer and code buffer are dropped. A returned block belongs to the caller.
u8* Compiler::FinishBody(bool ok, CodeHeader& header, u32& size) {
  m_Locals.clear();
  m_Tok = nullptr;
  size = 0;
  if (!ok) {
    // A parse that failed inside a loop never reached EndLoop, so its loop records are still here.
    m_Loops.clear();
    m_Cb = CodeBuilder();
    return nullptr;
  }
  std::vector<u8>& code = m_Cb.Code();
  if (code.empty() || m_EndAt != code.size() - 1) m_Cb.End();
  header.dataSize = u32(std::max(m_MaxDepth, 0));
  header.codeSize = u32(code.size());
  header.latent = m_LatentCall ? 1 : 0;
  size = u32(kCodeHeaderSize + code.size());
  u8* block = new u8[size];
  header.Write(block);
  std::memcpy(block + kCodeHeaderSize, code.data(), code.size());
  m_Cb = CodeBuilder();
  return block;
}

u8* Compiler::CompileBody(CToken& tok, u32& size, const Declaration& decl) {
  ResetCompilation();
  m_Tok = &tok;
  CodeHeader header;
  bool ok = BeginFunction(decl, header);
  if (ok) {
    tok.SetTable(GetKeywordTable());
    ok = Next();
  }
  // An empty text skips parsing altogether; FinishBody then supplies the END.
  if (ok && m_Token != kTokEnd) {
    if (m_Token == kTokLBrace) {
      // ParseBlock raises the level on entry, so starting at -1 puts the body's statements at
      // level 0, the same as in the form without braces. The -1 also tells ParseBlock that this is
      // the outermost block.
      m_Level = -1;
      bool isReturn = false;
      ok = ParseStatement(isReturn);
    } else {
      ok = ParseStatementList();
      // A stray closing ']' ends the list early; nothing may follow the body.
      if (ok && m_Token != kTokEnd) ok = ReportError("Unexpected starting token for factor.");
    }
  }
  // Some errors are logged without stopping the parse, so the list decides in the end: a single
  // fatal entry discards the code, and non-fatal ones do not.
  for (const CompileError& e : m_Errors)
    if (e.fatal) ok = false;
  return FinishBody(ok, header, size);
}

u8* Compiler::CompileWithTypeList(CToken& tok, u32& size, const char* typeList) {
  Declaration decl;
  if (!ParseTypeList(decl, typeList)) {
    // CompileBody is not reached on this path, so the reset that clears the previous compilation's
    // errors is done here. The tokenizer is set only while the error is reported, for its source
    // and line.
    ResetCompilation();
    m_Tok = &tok;
    ReportError("Can't parse parameter string.\n");
    m_Tok = nullptr;
    size = 0;
    return nullptr;
  }
  return CompileBody(tok, size, decl);
}

// A missing compiler or source gives an empty result and logs nothing. declOut is written once the
// header has parsed, even if the body then fails; with a bad header it stays untouched.
std::vector<u8> CompileScriptSource(const char* name, const char* source, Declaration* declOut) {
  std::vector<u8> result;
  Compiler* c = GetNativeRegistry().GetCompiler();
  if (!c || !source) return result;
  auto invalidHeader = [&] {
    c->SetSingleError(1, "Invalid script description");
    GetNativeRegistry().LogError("%s(%d): Invalid script description", name ? name : "", 1);
    return result;
  };
  const char* brace = std::strchr(source, '{');
  if (!brace) return invalidHeader();
  std::string headerText(source, std::size_t(brace - source));
  // The tokenizer starts at the brace, so the line breaks before it are counted and handed over; a
  // header filling two lines before the brace starts it at 2. The count must come before the
  // trimming below, which removes some of those breaks.
  s32 lines = 0;
  for (std::size_t i = 0; i < headerText.size(); ++i) {
    char ch = headerText[i];
    if (ch == '\n' || ch == '\r') {
      // CR is 13 and LF is 10, so only a mixed pair sums to 23. Two LFs give 20 and two CRs give
      // 26, and each of those counts as two lines.
      ++lines;
      // CR LF and LF CR count once, as the tokenizer counts them.
      if (i + 1 < headerText.size() && headerText[i + 1] + ch == 23) ++i;
    }
  }
  // The header ends before the brace: trailing blanks and line breaks are not part of it.
  while (!headerText.empty() && std::strchr(" \t\r\n", headerText.back())) headerText.pop_back();
  std::size_t lead = 0;
  while (lead < headerText.size() && std::strchr(" \t\r\n", headerText[lead])) ++lead;
  headerText.erase(0, lead);
  Declaration decl;
  if (!c->ParseHeader(decl, headerText.c_str())) return invalidHeader();
  CToken tok(brace, lines);
  tok.SetName(name);
  u32 size = 0;
  u8* block = c->CompileBody(tok, size, decl);
  if (block) {
    // The block is copied into the vector and freed at once, as CompileBody hands over ownership.
    result.assign(block, block + size);
    delete[] block;
  }
  if (declOut) *declOut = decl;
  return result;
}

// --- statement lists and scopes ---

bool Compiler::StartsExpression(u32 token) const {
  switch (token) {
    case kTokSemicolon:
    case kTokLBrace:
    case kTokRBrace:
    case kTokIf:
    case kTokWhile:
    case kTokFor:
    case kTokReturn:
    case kTokBreak:
    case kTokContinue:
    case kTokEnd:
    case 0:
      return false;
    default:
      // A type token opens a declaration, and an index bracket at the start of a statement opens
      // an atomic section, so neither counts as an expression.
      return !IsTypeToken(token) && !IsIndexOpen(token) && !IsIndexClose(token);
  }
}

// Closes a scope for good: its locals are discarded newest first and forgotten, and their stack
// space is free for reuse. With locals at 16 and 20, the next local is placed at 16 again. The
// level >= 0 test protects the return slot and the parameters.
void Compiler::EmitScopeExit(s32 level) {
  while (!m_Locals.empty() && m_Locals.back().level == level && level >= 0) {
    EmitDiscard(m_Locals.back().type);
    m_NextLocal = m_Locals.back().offset;
    m_Locals.pop_back();
  }
  m_Depth = m_NextLocal;
}

void Compiler::EmitLocalDiscards(s32 aboveLevel) {
  // Code that jumps out of scopes: the locals stay visible to the code after the jump.
  s32 depth = m_Depth;
  // Runs from the newest local to the oldest. A return passes -1 and so discards all locals but
  // not the parameters; break and continue pass the level of their loop.
  for (std::size_t i = m_Locals.size(); i-- > 0;)
    if (m_Locals[i].level > aboveLevel) EmitDiscard(m_Locals[i].type);
  m_Depth = depth;
}

bool Compiler::ParseStatementList() {
  const s32 level = m_Level;
  // ParseDeclaration is called only from here, so variables are declared at the head of a list,
  // before its first statement.
  while (IsTypeToken(m_Token))
    if (!ParseDeclaration()) return false;
  bool lastReturn = false;
  if (level == 0 && StartsExpression(m_Token)) {
    // The first statement at level 0: a lone expression is the function's result.
    MarkLine();
    Operand v;
    v.start = m_Cb.Here();
    if (!ParseFullExpr(v)) return false;
    bool isResult = false;
    if (m_Token == kTokEnd) {
      isResult = true;
    } else if (m_Token == kTokSemicolon) {
      // The token after the semicolon decides: at the end of the text or at a closing brace the
      // expression was the whole body, and its value is the result; otherwise it is an ordinary
      // statement.
      if (!Next()) return false;
      isResult = m_Token == kTokEnd || m_Token == kTokRBrace;
    } else {
      return ReportError("Semicolon not found after expression end.");
    }
    if (isResult && m_Token == kTokRBrace && m_OpenBlocks == 0)
      return ReportError("Closing } without corresponding opening.");
    // Does the work of a written return: store the value, discard the locals, emit END. A function
    // without a result, or an expression without a value, takes the other branch.
    if (isResult && m_RetType && v.type) {
      if (!AssignResult(v, false)) return false;
      EmitLocalDiscards(-1);
      m_Cb.End();
      m_EndAt = m_Cb.Here() - 1;
      lastReturn = true;
    } else {
      EmitDiscard(v.type);
    }
    EndStatement();
  }
  for (;;) {
    // The list stops at any closing token without consuming it; the caller checks that it is the
    // right one.
    if (m_Token == kTokRBrace || IsIndexClose(m_Token) || m_Token == kTokEnd) break;
    if (lastReturn) {
      ReportError("Code after return operator - skipped.");
      // Skips to the brace that closes this list. In "return; { x; } }" the opening brace raises
      // the count to 1, the first closing brace lowers it to 0, and the second finds 0 and stops
      // the skip, leaving the token for ParseBlock.
      s32 braces = 0;
      while (m_Token != kTokEnd) {
        if (m_Token == kTokLBrace) ++braces;
        if (m_Token == kTokRBrace && braces-- == 0) break;
        if (!Next()) return false;
      }
      break;
    }
    if (!ParseStatement(lastReturn)) return false;
    EndStatement();
  }
  if (m_Token == kTokRBrace && m_OpenBlocks == 0)
    return ReportError("Closing } without correspond opening.");
  // Needed after a return too: EmitLocalDiscards only emitted code, and the locals still have to
  // leave the list.
  EmitScopeExit(level);
  // Only a return standing directly in the outermost list counts. One inside a block, an if or a
  // loop does not set lastReturn, so a body ending in an if whose two branches return is still
  // refused.
  if (level == 0 && m_RetType && !lastReturn) return ReportError("Missing return value.");
  return true;
}

bool Compiler::ParseDeclaration() {
  MarkLine();
  const u16 type = u16(m_Token - kTokTypeBase);
  const TypeEntry& t = m_Types[type];
  if (!Next()) return false;
  for (;;) {
    if (m_Token != kTokIdentifier) return ReportError("Identifier expected");
    std::string name = m_TokText;
    if (name.size() > kMaxNameLength)
      return ReportError("Too long variable name: %s", name.c_str());
    // Only the current level is searched, so an inner scope may reuse an outer name, and a local
    // may reuse a parameter's name.
    for (const Local& l : m_Locals)
      if (l.level == m_Level && l.name == name)
        return ReportError("Variable already declared: %s", name.c_str());
    if (!Next()) return ReportError("Unexpected end of file.");
    Local local{name, type, m_NextLocal, m_Level};
    // An initializer is a single constant token, not an expression. Without one the type needs a
    // native in its default slot to build the value.
    if (m_Token == m_AssignToken) {
      if (!Next()) return ReportError("Constant expected after %s=", name.c_str());
      u16 constType = 0;
      switch (m_Token) {
        case kTokInteger:
          EmitConstantInt(m_TokInt);
          constType = kTypeInt;
          break;
        case kTokString:
          EmitConstantString(m_TokText);
          constType = kTypeString;
          break;
        case kTokTrue:
        case kTokFalse:
          EmitConstantBool(m_Token == kTokTrue);
          constType = kTypeBool;
          break;
        case kTokFloat:
          return ReportError("Type %s can not be constructed with this constant", t.name.c_str());
        default:
          return ReportError("Constant expected after %s=", name.c_str());
      }
      if (constType != type) {
        Conversion c = ConversionCost(constType, type);
        // Only a conversion made by a native call can turn the constant into the variable's type;
        // a missing or address-related conversion is refused.
        if (c.kind != kConvCall)
          return ReportError("Type %s can not be constructed with this constant", t.name.c_str());
        m_Cb.Call(c.native);
      }
      if (!Next()) return false;
    } else {
      if (!t.slots[kSlotDefault])
        return ReportError("Variable of type %s hasn't void constructor.", t.name.c_str());
      m_Cb.ConsV(t.slots[kSlotDefault]);
    }
    m_Locals.push_back(local);
    // The value just built on the stack is the variable itself, so the next local starts right
    // behind it. Two 4-byte variables declared at 16 get the offsets 16 and 20.
    m_NextLocal += s32(t.size);
    m_Depth = m_NextLocal;
    if (m_Depth > m_MaxDepth) m_MaxDepth = m_Depth;
    if (m_Token == kTokSemicolon) return Next();
    if (m_Token != kTokComma) return ReportError("Comma or semicolon expected.");
    if (!Next()) return ReportError("Variable name expected after comma.");
  }
}

// --- statements ---

void Compiler::MarkLine() {
  // Statements record their source line for error reports and the trace, once per line.
  s32 line = Line();
  if (!m_Tok || line == m_LastLine) return;
  m_Cb.SrcLine(line);
  m_LastLine = line;
}

bool Compiler::ParseStatement(bool& isReturn) {
  isReturn = false;
  // All paths after this test leave through the end of the function, which keeps the counter
  // balanced.
  if (m_Nesting >= kMaxStatementNesting) return ReportError("Statements nested too deeply.");
  ++m_Nesting;
  // A lone semicolon has no code to mark, and a block leaves the marking to the statements inside
  // it.
  if (m_Token != kTokSemicolon && m_Token != kTokLBrace) MarkLine();
  bool ok = false;
  switch (m_Token) {
    case kTokSemicolon:
      ok = Next();
      break;
    case kTokLBrace:
      ok = ParseBlock(false);
      break;
    case kTokIf:
      ok = ParseIf();
      break;
    case kTokWhile:
      ok = ParseWhile();
      break;
    case kTokFor:
      ok = ParseFor();
      break;
    case kTokReturn:
      ok = CompileReturn();
      isReturn = ok;
      break;
    case kTokBreak:
    case kTokContinue:
      ok = ParseBreakContinue(m_Token == kTokBreak);
      break;
    default:
      if (IsIndexOpen(m_Token)) {
        ok = ParseBlock(true);
        break;
      }
      {
        Operand v;
        v.start = m_Cb.Here();
        ok = ParseFullExpr(v);
        if (ok) {
          EmitDiscard(v.type);
          if (m_Token != kTokSemicolon)
            ok = ReportError("Semicolon not found after expression end.");
          else
            ok = Next();
        }
      }
      break;
  }
  --m_Nesting;
  return ok;
}

// Handles both { } blocks and atomic [ ] sections. On failure the counters stay raised, which is
// harmless because the compilation is given up and ResetCompilation clears them.
bool Compiler::ParseBlock(bool atomic) {
  const bool outermost = m_Level == -1;
  if (!Next()) return false;
  if (atomic) {
    m_Cb.EnterAs();
    // The count lets break and continue leave the sections that were entered inside their loop.
    ++m_Atomic;
  }
  ++m_OpenBlocks;
  ++m_Level;
  if (!ParseStatementList()) return false;
  --m_Level;
  --m_OpenBlocks;
  if (atomic) {
    if (!IsIndexClose(m_Token)) return ReportError("Right bracket ] expected.");
    m_Cb.LeaveAs();
    --m_Atomic;
  } else if (m_Token != kTokRBrace) {
    return ReportError("Right bracket } expected.");
  }
  if (outermost) {
    m_Token = kTokEnd;  // text after the body's closing brace is not read
    return true;
  }
  return Next();
}

bool Compiler::ParseCondition(const char* voidMessage, const char* typeMessage, u16& truth) {
  Operand v;
  v.start = m_Cb.Here();
  if (!ParseFullExpr(v)) return false;
  // An address is refused just like a missing value, since the truth callback belongs to the
  // value's type.
  if (!v.type || (v.type & kTypePointer)) return ReportError("%s", voidMessage);
  truth = m_Types[v.type & kTypeIdMask].slots[kSlotTruth];
  // typeMessage is itself the format and must contain one %s for the type name, while voidMessage
  // is printed as plain text.
  if (!truth) return ReportError(typeMessage, TypeName(v.type).c_str());
  // The value is still on the stack here. The depth is lowered ahead of the JFalse that each
  // caller emits with the truth native, which takes it off.
  m_Depth -= s32(SizeOf(v.type));
  return true;
}

bool Compiler::ParseIf() {
  if (!Next()) return false;
  u16 truth = 0;
  // An opening parenthesis commits to the form "if (c) s", where then is optional; without one,
  // "if c then s" requires it.
  if (m_Token == kTokLParen) {
    if (!Next()) return false;
    if (!ParseCondition("Missing value or pointer in if-then-else.",
                        "%s type can not be used in if-then-else", truth))
      return false;
    if (m_Token != kTokRParen) return ReportError("Closing bracket of if expression not found");
    if (!Next()) return false;
    if (m_Token == kTokThen && !Next()) return false;
  } else {
    if (!ParseCondition("Missing value or pointer in if-then-else.",
                        "%s type can not be used in if-then-else", truth))
      return false;
    if (m_Token != kTokThen) return ReportError("then is expected after if expression");
    if (!Next()) return false;
  }
  CodeBuilder::Label skip = m_Cb.JFalse(truth);
  EndStatement();
  bool isReturn = false;
  if (!ParseStatement(isReturn)) return false;
  EndStatement();
  if (m_Token == kTokElse) {
    // The code runs: JFalse to skip, first branch, jump to over, skip, second branch, over. The
    // jump is emitted before skip is patched, so a false condition lands behind it.
    CodeBuilder::Label over = m_Cb.Jump();
    m_Cb.Patch(skip, m_Cb.Here());
    if (!Next()) return false;
    if (!ParseStatement(isReturn)) return false;
    m_Cb.Patch(over, m_Cb.Here());
  } else {
    m_Cb.Patch(skip, m_Cb.Here());
  }
  return true;
}

bool Compiler::BeginLoop() {
  if (m_Loops.size() >= kMaxLoops) return ReportError("Too much nested loops");
  Loop loop;
  // The level and atomic count at the loop's start tell break and continue how many locals and
  // sections to undo.
  loop.level = m_Level;
  loop.atomic = m_Atomic;
  loop.continueTarget = m_Cb.Here();
  m_Loops.push_back(std::move(loop));
  return true;
}

void Compiler::EndLoop() {
  // Breaks land at the current position, so this must be called after the loop's backward jump has
  // been emitted.
  for (CodeBuilder::Label l : m_Loops.back().breaks) m_Cb.Patch(l, m_Cb.Here());
  m_Loops.pop_back();
}

bool Compiler::ParseWhile() {
  if (!BeginLoop()) return false;
  // The condition is compiled from here, so both the backward jump and continue evaluate it again.
  const std::size_t start = m_Cb.Here();
  if (!Next()) return false;
  u16 truth = 0;
  const char* voidMsg = "Missing value or pointer in while-do expression.";
  const char* typeMsg = "%s type can not be used in while-do";
  if (m_Token == kTokLParen) {
    if (!Next()) return false;
    if (!ParseCondition(voidMsg, typeMsg, truth)) return false;
    if (m_Token != kTokRParen) return ReportError("Closing bracket of while expression not found");
    if (!Next()) return false;
    if (m_Token == kTokDo && !Next()) return false;
  } else {
    if (!ParseCondition(voidMsg, typeMsg, truth)) return false;
    if (m_Token != kTokDo) return ReportError("do is expected after while expression");
    if (!Next()) return false;
  }
  CodeBuilder::Label exit = m_Cb.JFalse(truth);
  EndStatement();
  ++m_Level;
  bool isReturn = false;
  if (!ParseStatement(isReturn)) return false;
  --m_Level;
  CodeBuilder::Label back = m_Cb.Jump();
  m_Cb.Patch(back, start);
  m_Cb.Patch(exit, m_Cb.Here());
  EndLoop();
  return true;
}

bool Compiler::ParseFor() {
  if (!Next()) return false;
  if (m_Token != kTokLParen) return ReportError("Error in 'for' header");
  if (!BeginLoop()) return false;
  if (!Next()) return false;
  if (m_Token != kTokSemicolon) {
    Operand v;
    v.start = m_Cb.Here();
    if (!ParseFullExpr(v)) return ReportError("Error in 'for' initialization expression");
    EmitDiscard(v.type);
  }
  if (m_Token != kTokSemicolon) return ReportError("';' expected");
  if (!Next()) return false;
  EndStatement();
  const std::size_t condStart = m_Cb.Here();
  // BeginLoop recorded the position before the initialization; continue must go to the condition,
  // or the initialization would run again.
  m_Loops.back().continueTarget = condStart;
  u16 truth = 0;
  if (m_Token == kTokSemicolon) {
    // An empty condition becomes a constant true with its truth native, so the jump below works
    // the same in both cases.
    EmitConstantBool(true);
    truth = m_Types[kTypeBool].slots[kSlotTruth];
    m_Depth -= s32(SizeOf(kTypeBool));
  } else if (!ParseCondition("Missing value or pointer in 'for' conditional expression.",
                             "%s type can not be used as a condition", truth)) {
    return ReportError("Error in 'for' conditional expression");
  }
  if (m_Token != kTokSemicolon) return ReportError("';' expected");
  if (!Next()) return false;
  EndStatement();
  const std::size_t postStart = m_Cb.Here();
  if (m_Token != kTokRParen) {
    Operand v;
    v.start = postStart;
    if (!ParseFullExpr(v)) return ReportError("Error in 'for' post-expression");
    EmitDiscard(v.type);
  }
  if (m_Token != kTokRParen) return ReportError("'for' closing parenthesis not found");
  if (!Next()) return false;
  EndStatement();
  std::vector<u8>& code = m_Cb.Code();
  // The post-expression is read before the body but has to run after it. Its code is saved in the
  // loop record and cut off here, then appended after the body and before the jump of each
  // continue. The order becomes: initialization, condition, JFalse to exit, body, post-expression,
  // jump to the condition.
  m_Loops.back().post.assign(code.begin() + std::ptrdiff_t(postStart), code.end());
  code.resize(postStart);
  CodeBuilder::Label exit = m_Cb.JFalse(truth);
  ++m_Level;
  bool isReturn = false;
  if (!ParseStatement(isReturn)) return false;
  --m_Level;
  const std::vector<u8>& post = m_Loops.back().post;
  m_Cb.Code().insert(m_Cb.Code().end(), post.begin(), post.end());
  CodeBuilder::Label back = m_Cb.Jump();
  m_Cb.Patch(back, condStart);
  m_Cb.Patch(exit, m_Cb.Here());
  EndLoop();
  return true;
}

bool Compiler::ParseBreakContinue(bool isBreak) {
  if (m_Loops.empty()) return ReportError("break and continue can't be used outside of loop body");
  if (!Next()) return false;
  if (m_Token != kTokSemicolon) return ReportError("Semicolon is expected after break/continue");
  Loop& loop = m_Loops.back();
  EmitLocalDiscards(loop.level);
  // With one section open at the loop's start and three open here, two LeaveAs are emitted.
  for (u32 i = loop.atomic; i < m_Atomic; ++i) m_Cb.LeaveAs();
  if (isBreak) {
    // The loop's end is not known yet, so the label is kept for EndLoop to patch.
    loop.breaks.push_back(m_Cb.Jump());
  } else {
    // In a for loop, continue runs the post-expression first; for a while loop post is empty and
    // nothing is inserted.
    m_Cb.Code().insert(m_Cb.Code().end(), loop.post.begin(), loop.post.end());
    CodeBuilder::Label back = m_Cb.Jump();
    m_Cb.Patch(back, loop.continueTarget);
  }
  return Next();
}

// Assigns the value whose code starts at v.start to the return slot through the "=" operator.
// strict: a written return, whose failures are errors; otherwise a failure discards the value.
bool Compiler::AssignResult(Operand v, bool strict) {
  Operand args[2];
  // The first argument is the address of the return slot. It takes part in choosing the overload
  // although its code is inserted only later.
  args[0].type = u16((m_RetType & kTypeIdMask) | kTypePointer);
  args[0].start = v.start;
  args[1] = v;
  s32 entry = v.type ? ResolveCall("=", args, 2) : -1;
  // An overload whose first parameter is not exactly the slot's address type is rejected, even if
  // ResolveCall found it.
  if (entry < 0 || m_Functions[std::size_t(entry)].params[0] != args[0].type) {
    if (!strict) {
      EmitDiscard(v.type);
      return true;
    }
    return ReportError("Can not copy return value - no suitable conversion");
  }
  const FunctionEntry& e = m_Functions[std::size_t(entry)];
  Conversion c = ConversionCost(v.type, e.params[1]);
  if (!ApplyConversion(c, v.start, m_Cb.Here())) {
    if (!strict) {
      EmitDiscard(v.type);
      return true;
    }
    return ReportError("Return expression must be address");
  }
  if (c.kind == kConvCall || c.kind == kConvDeref) {
    // A conversion may change the value's size on the stack: from 4 to 8 bytes the depth grows by
    // 4, while a shrinking value lowers the depth but not the recorded maximum.
    s32 growth = s32(SizeOf(e.params[1])) - s32(SizeOf(v.type));
    if (growth > 0) m_MaxDepth += growth;
    m_Depth += growth;
  }
  // The return slot's address goes in front of the value.
  CodeBuilder slot;
  if (m_RetType & kTypePointer)
    slot.ConsA(m_DescriptorPush, 0);
  else
    slot.PushA(0);
  std::vector<u8>& code = m_Cb.Code();
  // The insertion moves all code from v.start onward, so the callers record m_EndAt only after
  // this function returns.
  code.insert(code.begin() + std::ptrdiff_t(v.start), slot.Code().begin(), slot.Code().end());
  m_Depth += 8;
  // The address lies beneath the value during its whole evaluation, so the peak rises by the same
  // 8 bytes.
  m_MaxDepth += 8;
  m_Cb.Call(e.native);
  m_Depth += e.stackEffect;
  // The operator's own result is not needed once the slot is filled.
  EmitDiscard(e.ret);
  return true;
}

bool Compiler::CompileReturn() {
  if (!Next()) return false;
  if (m_Token == kTokSemicolon) {
    if (m_RetType) return ReportError("No value in return statement.");
  } else {
    if (!m_RetType) return ReportError("Unexpected return value.");
    Operand v;
    v.start = m_Cb.Here();
    if (!ParseFullExpr(v)) return false;
    if (!AssignResult(v, true)) return false;
  }
  // The locals are discarded only after the result is stored, because the returned expression may
  // still use them.
  EmitLocalDiscards(-1);
  m_Cb.End();
  m_EndAt = m_Cb.Here() - 1;
  if (m_Token != kTokSemicolon) return ReportError("Semicolon not found after expression end.");
  return Next();
}

}  // namespace TAZSC

// Compiler state: the type, operator, function and constant tables that the native registry fills
// and the compiler reads, and the parsers of function headers and compact type lists.
#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "TAZSC/scCode.h"
#include "TAZSC/scNative.h"

namespace TAZSC {

class CToken;

constexpr u32 kMaxParams = 16;
constexpr u32 kMaxNameLength = 127;  // names of 128 or more characters are refused
constexpr u32 kMaxOperators = 40;
constexpr u32 kMaxConversions = 16;
constexpr u32 kTypeTableSize = 256;

// A parsed function header.
struct Declaration {
  struct Param {
    u16 type = 0;  // type id | kTypePointer for '*'
    bool out = false;
    std::string name;
  };
  u16 ret = 0;  // 0 for void; | kTypePointer for an address result
  bool retByValue = false;
  bool latent = false;
  std::string name;
  u32 paramCount = 0;
  Param params[kMaxParams];
  std::string text;
};

struct TypeConversion {
  u16 target = 0;
  u16 native = 0;
  u16 cost = 0;
};

struct TypeEntry {
  std::string name;  // empty: the id is unregistered
  u16 id = 0;
  u16 size = 0;
  u16 slots[4] = {};  // native numbers of callback slots 0..3, 0 when empty
  ArgPackFn pack = nullptr;
  ResultCopyFn copy = nullptr;
  TypeConversion conversions[kMaxConversions];
  u32 conversionCount = 0;
};

enum OperatorKind : u8 { kOpPrefix = 1, kOpInfix = 2, kOpPostfix = 3, kOpBracket = 4 };
enum OperatorAssoc : u8 { kAssocLeft = 1, kAssocRight = 2 };

// The symbol text; a bracket pair stores the opening text, its terminator and the closing text.
struct OperatorSymbol {
  char text[16] = {};
  u8 precedence = 0;
  u8 kind = 0;
  u8 assoc = 0;
  const char* Closing() const;
};

struct FunctionEntry {
  std::string name;
  u32 paramCount = 0;
  u16 params[kMaxParams] = {};
  u16 ret = 0;
  u16 latent = 0;     // latent flag
  u16 stateSize = 0;  // latent natives: state block size + 1; 0 for plain natives
  s32 stackEffect = 0;
  u16 native = 0;
  bool isScript = false;
  const u8* code = nullptr;  // compiled block of a script function; null until compiled
  std::string script;        // script description of a script function
  s32 tableIndex = -1;
  Declaration decl;
};

// Keyword-table token ids of the punctuation and words the compiler expects back.
constexpr u32 kTokDot = 0x20001;
constexpr u32 kTokKeywordFirst = 0x2000A;
constexpr u32 kTokTypeBase = 0x80000;
constexpr u32 kTokOperatorBase = 0x40000;
constexpr u32 kTokClosingBase = 0x100000;

struct KeywordEntry {
  const char* text;  // null ends the table
  u32 id;
};

// One logged compile error of the last compilation: the 1-based line and the message. A non-fatal
// one ("Code after return operator - skipped.") lets the compilation go on.
struct CompileError {
  s32 line = 0;
  std::string text;
  bool fatal = true;
};

class Compiler {
 public:
  Compiler();

  // A C-style header "type[*] [latent] name(type[*|OUT] name, ...)"; true on success.
  bool ParseHeader(Declaration& decl, const char* text) const;
  // The compact form "ret[OUT], type[*|OUT] name, ..."; true on success.
  bool ParseTypeList(Declaration& decl, const char* text) const;
  // The id of a registered type name, 0 for none.
  u16 FindType(const char* name, std::size_t length) const;
  // Stack bytes of a value of the type descriptor: 8 for pointers, 0 for void.
  u32 SizeOf(u16 type) const;
  // Builds the tokenizer table from the sorted operator table; sets the error text on failure.
  void BuildKeywordTable();
  const KeywordEntry* GetKeywordTable() const { return m_Keywords.data(); }

  // Compiles the body that the tokenizer reads against a parsed header. Returns the block (header
  // and code; the caller frees it with delete[]) and its total size, or null after a compile error.
  u8* CompileBody(CToken& tok, u32& size, const Declaration& decl);
  // Parses the compact type list and compiles as CompileBody.
  u8* CompileWithTypeList(CToken& tok, u32& size, const char* typeList);
  // Formats and logs a compile error with the current source and line; always false.
  bool ReportError(const char* format, ...);
  // The errors logged by the last compilation, in order.
  const std::vector<CompileError>& GetErrors() const { return m_Errors; }
  // Starts a compilation's error list over with a single fatal error (a header that failed).
  void SetSingleError(s32 line, const char* text) {
    m_Errors.assign(1, CompileError{line, text, true});
  }

  const char* m_Error = nullptr;
  TypeEntry m_Types[kTypeTableSize];
  OperatorSymbol m_Operators[kMaxOperators];
  u32 m_OperatorCount = 0;
  u8 m_MaxPrecedence = 0;
  std::vector<FunctionEntry> m_Functions;
  std::unordered_map<std::string, std::vector<s32>> m_Names;
  std::map<std::string, s32> m_IntConstants;
  std::map<std::string, std::string> m_StringConstants;
  std::vector<Declaration> m_Listed;
  std::vector<u8> m_WorkBuffer;
  // Native numbers recorded for CONS_I, CONS_S, CONS_B and the descriptor push and pop.
  u16 m_IntConstNative = 0;
  u16 m_StringConstNative = 0;
  u16 m_BoolConstNative = 0;
  u16 m_DescriptorPush = 0;
  u16 m_DescriptorPop = 0;
  u32 m_AssignToken = 0;
  u32 m_IndexToken = 0;
  u32 m_IndexCloseToken = 0;

 private:
  bool ParseParams(Declaration& decl, const char*& p, char end) const;
  std::vector<KeywordEntry> m_Keywords;
  std::vector<std::string> m_KeywordTexts;

  // --- one compilation (scCmp.cpp, scCmpStmt.cpp) ---
  struct Local {
    std::string name;
    u16 type;
    s32 offset;
    s32 level;
  };
  // A value produced by an expression: its type (0 for none) and where its code starts.
  struct Operand {
    u16 type = 0;
    std::size_t start = 0;
  };
  struct Loop {
    s32 level = 0;
    u32 atomic = 0;
    std::size_t continueTarget = 0;
    std::vector<u8> post;
    std::vector<CodeBuilder::Label> breaks;
  };
  enum ConvKind : u8 { kConvNone, kConvDeref, kConvAddress, kConvCall };
  struct Conversion {
    s32 cost = -1;  // -1: not convertible
    ConvKind kind = kConvNone;
    u16 native = 0;
  };
  enum CallStatus { kCallOk, kCallNoMatch, kCallNeedsAddress };

  void ResetCompilation();
  bool BeginFunction(const Declaration& decl, CodeHeader& header);
  u8* FinishBody(bool ok, CodeHeader& header, u32& size);
  bool Next();
  s32 Line() const;

  // Expressions (scCmp.cpp).
  bool ParseFullExpr(Operand& v);
  bool ParseExpr(u32 level, Operand& v);
  bool ParseOperand(u32 level, Operand& v);
  bool ParseFactor(Operand& v);
  bool ParseIdentifier(const std::string& name, Operand& v);
  bool ParseCall(const std::string& name, const Operand* self, Operand& v);
  bool ApplyPrefix(s32 op, Operand& v);
  bool ApplyInfix(s32 op, const Operand& a, const Operand& b, Operand& v);
  bool ApplyIndex(s32 op, const Operand& a, const Operand& b, Operand& v);
  s32 FindOperator(u32 token, u8 kind, u32 precedence) const;
  bool IsIndexOpen(u32 token) const;
  bool IsIndexClose(u32 token) const;
  Conversion ConversionCost(u16 from, u16 to) const;
  s32 ResolveCall(const std::string& name, const Operand* args, u32 count);
  CallStatus EmitCall(s32 entry, Operand* args, u32 count, u32& failedArg, Operand& v);
  bool ApplyConversion(const Conversion& c, std::size_t start, std::size_t end);
  void EmitConstantInt(s32 value);
  void EmitConstantString(const std::string& text);
  void EmitConstantBool(bool value);
  void EmitLocal(const Local& l);
  void EmitDiscard(u16 type);
  void Grow(s32 bytes);
  const Local* FindLocal(const std::string& name) const;
  std::string TypeName(u16 type) const;

  // Statements (scCmpStmt.cpp).
  bool ParseStatementList();
  bool ParseStatement(bool& isReturn);
  bool ParseDeclaration();
  void MarkLine();
  bool ParseBlock(bool atomic);
  bool ParseIf();
  bool ParseWhile();
  bool ParseFor();
  bool ParseBreakContinue(bool isBreak);
  bool CompileReturn();
  bool AssignResult(Operand v, bool strict);
  bool ParseCondition(const char* voidMessage, const char* typeMessage, u16& truth);
  bool BeginLoop();
  void EndLoop();
  void EmitScopeExit(s32 level);
  void EmitLocalDiscards(s32 aboveLevel);
  bool StartsExpression(u32 token) const;
  void EndStatement() { m_Depth = m_NextLocal; }

  CToken* m_Tok = nullptr;
  u32 m_Token = 0;
  s32 m_TokInt = 0;
  std::string m_TokText;
  CodeBuilder m_Cb;
  std::vector<Local> m_Locals;  // oldest first
  s32 m_Level = 0;
  s32 m_OpenBlocks = 0;
  u32 m_Atomic = 0;
  std::vector<Loop> m_Loops;
  s32 m_Depth = 0;
  s32 m_MaxDepth = 0;
  s32 m_NextLocal = 0;
  bool m_LatentCall = false;
  u16 m_RetType = 0;  // the return slot's type, | kTypePointer for an address result
  std::size_t m_EndAt = std::size_t(-1);  // position of the last END emitted
  s32 m_LastLine = -1;                    // line of the last SRC_LINE emitted
  u32 m_Nesting = 0;
  std::vector<CompileError> m_Errors;
  char m_ErrorText[256] = {};
};

// Compiles a script source: the function header up to the first '{', then the body. name names
// the source in messages (a path, or inline text beginning with ':'). Returns the block (empty on
// failure) and fills decl with the parsed header. A source without '{' or whose header does not
// parse logs "%s(%d): Invalid script description" and leaves that error alone in the error list.
std::vector<u8> CompileScriptSource(const char* name, const char* source, Declaration* decl);

}  // namespace TAZSC

// Compiler state: the type, operator, function and constant tables that the native registry fills
// and the compiler reads, and the parsers of function headers and compact type lists.
#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "TAZSC/scNative.h"

namespace TAZSC {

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
};

}  // namespace TAZSC

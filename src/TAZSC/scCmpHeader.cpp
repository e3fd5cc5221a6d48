// Function headers and compact type lists, and the tokenizer table built from the registered
// types and operators.
#include <cstring>

#include "KOB/crDebug.h"
#include "TAZSC/scCmp.h"

namespace TAZSC {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

void SkipBlanks(const char*& p) {
  while (IsBlank(*p)) ++p;
}

// A run of letters, digits and '_' after blanks; empty when none stands there.
std::string Word(const char*& p) {
  SkipBlanks(p);
  const char* start = p;
  while (IsWordChar(*p)) ++p;
  return std::string(start, std::size_t(p - start));
}

// A type word: "void" gives 0 and sets isVoid; an unregistered name fails.
bool TypeWord(const Compiler& c, const char*& p, u16& type, bool& isVoid) {
  std::string w = Word(p);
  // An empty word means the text stands at punctuation, a blank tail or its end, so a missing type
  // fails here before any table lookup.
  if (w.empty()) return false;
  isVoid = w == "void";
  // Id 0 means both void and "not found", so isVoid is what lets the last line tell a valid void
  // from an unknown name.
  type = isVoid ? 0 : c.FindType(w.data(), w.size());
  return isVoid || type != 0;
}

// One parameter after its type: '*' or the letters "OUT" or nothing, then a valid name.
bool ParamRest(const char*& p, u16 type, Declaration::Param& param) {
  SkipBlanks(p);
  param.type = type;
  param.out = false;
  // The type word was read as a whole run of letters, so '*' may touch the type, but OUT needs a
  // blank before it: "intOUT" would be looked up as a single type name.
  if (*p == '*') {
    param.type |= kTypePointer;
    ++p;
  } else if (std::strncmp(p, "OUT", 3) == 0) {
    param.out = true;
    p += 3;
  }
  SkipBlanks(p);
  // Word also accepts digits at the front, so the first character is tested separately; "int 2x"
  // fails here.
  if (!IsIdentStart(*p)) return false;
  std::string name = Word(p);
  if (name.size() > kMaxNameLength + 1) return false;
  param.name = std::move(name);
  return true;
}

}  // namespace

// For a bracket pair such as "[", zero, "]", strlen is 1 and the result is text + 2, the closing
// text. The result has meaning only for entries of kind kOpBracket.
const char* OperatorSymbol::Closing() const { return text + std::strlen(text) + 1; }

Compiler::Compiler() {
  // Each entry's id equals its index even while unregistered; the empty name is what marks a free
  // id.
  for (u32 i = 0; i < kTypeTableSize; ++i) m_Types[i].id = u16(i);
}

u16 Compiler::FindType(const char* name, std::size_t length) const {
  // The search begins at 1 because 0 is the "none" result. The lengths are compared before the
  // bytes, so name needs no terminating zero.
  for (u32 i = 1; i < kTypeTableSize; ++i) {
    const std::string& n = m_Types[i].name;
    if (!n.empty() && n.size() == length && std::memcmp(n.data(), name, length) == 0) return u16(i);
  }
  return 0;
}

u32 Compiler::SizeOf(u16 type) const {
  // The pointer flag is tested first: an address takes the descriptor size whatever the size of
  // the type it points to.
  if (type & kTypePointer) return kSizeDescriptor;
  u16 id = type & kTypeIdMask;
  return id ? m_Types[id].size : 0;
}

// Reads parameters up to the end character and leaves p just behind it. An empty list is valid,
// but a trailing comma is not, because the loop then demands another type word.
bool Compiler::ParseParams(Declaration& decl, const char*& p, char end) const {
  decl.paramCount = 0;
  SkipBlanks(p);
  if (*p == end) {
    ++p;
    return true;
  }
  for (;;) {
    u16 type = 0;
    bool isVoid = false;
    if (!TypeWord(*this, p, type, isVoid)) return false;
    // The look ahead runs on a copy, so when void is not the whole list, p still stands right
    // after the type word for ParamRest.
    const char* afterType = p;
    SkipBlanks(afterType);
    if (isVoid && decl.paramCount == 0 && *afterType == end) {
      p = afterType + 1;
      return true;  // "(void)"
    }
    // Tested before params is indexed, so a seventeenth parameter fails instead of writing past
    // the array.
    if (decl.paramCount == kMaxParams) return false;
    if (!ParamRest(p, type, decl.params[decl.paramCount])) return false;
    ++decl.paramCount;
    SkipBlanks(p);
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p != end) return false;
    ++p;
    return true;
  }
}

bool Compiler::ParseHeader(Declaration& decl, const char* text) const {
  // Starting from a fresh declaration keeps parameters and flags of an earlier parse out of a
  // reused object, even when this parse fails.
  decl = Declaration();
  if (!text) return false;
  const char* p = text;
  bool isVoid = false;
  if (!TypeWord(*this, p, decl.ret, isVoid)) return false;
  SkipBlanks(p);
  if (*p == '*') {
    if (isVoid) return false;
    decl.ret |= kTypePointer;
    ++p;
  } else {
    decl.retByValue = !isVoid;
  }
  // Reads a plain or "Class::Name" name as one string. The "::" must follow the first word
  // directly; a missing second word gives an empty name, which fails the header.
  auto name = [&p]() {
    std::string n = Word(p);
    if (!n.empty() && p[0] == ':' && p[1] == ':') {
      p += 2;
      std::string second = Word(p);
      if (second.empty()) return std::string();
      n += "::" + second;
    }
    return n;
  };
  decl.name = name();
  // The word latent is recognised where the name should stand, and the real name is read after it.
  // A function can therefore not be called latent.
  if (decl.name == "latent") {
    decl.latent = true;
    decl.name = name();
  }
  if (decl.name.empty()) return false;
  SkipBlanks(p);
  if (*p++ != '(') return false;
  if (!ParseParams(decl, p, ')')) return false;
  // Whatever follows ')' (a library file's opening brace) is ignored.
  decl.text = text;
  return true;
}

bool Compiler::ParseTypeList(Declaration& decl, const char* text) const {
  decl = Declaration();
  if (!text) return false;
  const char* p = text;
  bool isVoid = false;
  if (!TypeWord(*this, p, decl.ret, isVoid)) return false;
  // Only "OUT" marks a by-value return here; the type itself carries no pointer flag.
  SkipBlanks(p);
  if (std::strncmp(p, "OUT", 3) == 0) {
    decl.retByValue = true;
    p += 3;
  }
  SkipBlanks(p);
  // Each parameter is introduced by a comma, the first one too: "float OUT, int a, int* b" gives a
  // by-value float result and two parameters, the second with kTypePointer set.
  while (*p == ',') {
    ++p;
    if (decl.paramCount == kMaxParams) return false;
    u16 type = 0;
    bool paramVoid = false;
    if (!TypeWord(*this, p, type, paramVoid)) return false;
    if (!ParamRest(p, type, decl.params[decl.paramCount])) return false;
    ++decl.paramCount;
    SkipBlanks(p);
  }
  // Unlike a header, a type list must be used up completely; leftover text is an error.
  if (*p) return false;
  decl.text = text;
  return true;
}

// The entries point into the type names and operator texts instead of copying them, so the table
// has to be rebuilt after either of those tables changes.
void Compiler::BuildKeywordTable() {
  static const char* const kPunct[] = {".", ",", ";", "(", ")", "[", "]", "{", "}"};
  static const char* const kWords[] = {"if", "then", "else", "while", "do", "return"};
  m_Keywords.clear();
  m_KeywordTexts.clear();
  m_AssignToken = m_IndexToken = m_IndexCloseToken = 0;
  // Ids follow array order: "." is 0x20001 and "}" is 0x20009, then "if" is 0x2000A and "return"
  // is 0x2000F. The statement compiler compares against these numbers, so reordering either array
  // breaks it.
  for (u32 i = 0; i < 9; ++i) m_Keywords.push_back({kPunct[i], kTokDot + i});
  for (u32 i = 0; i < 6; ++i) m_Keywords.push_back({kWords[i], kTokKeywordFirst + i});
  m_Keywords.push_back({"false", 0x20012});
  m_Keywords.push_back({"true", 0x20013});
  m_Keywords.push_back({"break", 0x20014});
  m_Keywords.push_back({"continue", 0x20015});
  m_Keywords.push_back({"for", 0x20016});
  for (u32 i = 1; i < kTypeTableSize; ++i)
    if (!m_Types[i].name.empty()) m_Keywords.push_back({m_Types[i].name.c_str(), kTokTypeBase + i});
  u32 firstOfSymbol = 0;
  for (u32 i = 0; i < m_OperatorCount; ++i) {
    const OperatorSymbol& op = m_Operators[i];
    // Equal symbols are adjacent in the sorted table, and only the first gets a keyword. If one
    // symbol fills entries 4 and 5, its token is kTokOperatorBase + 4 for both.
    bool first = i == 0 || std::strcmp(m_Operators[i - 1].text, op.text) != 0;
    if (first) {
      firstOfSymbol = i;
      m_Keywords.push_back({op.text, kTokOperatorBase + i});
      if (std::strcmp(op.text, "=") == 0) m_AssignToken = kTokOperatorBase + i;
    }
    if (op.kind == kOpBracket) {
      m_Keywords.push_back({op.Closing(), kTokClosingBase + i});
      if (std::strcmp(op.text, "[") == 0) {
        // The opening token carries the index of the first entry with this text, while the closing
        // token carries the bracket entry's own index.
        m_IndexToken = kTokOperatorBase + firstOfSymbol;
        m_IndexCloseToken = kTokClosingBase + i;
      }
    }
  }
  m_Keywords.push_back({nullptr, 0});
  if (!m_AssignToken) {
    KOB_LOG(g_CatScript, "Assignment operator must be defined.\n");
    m_Error = kErrBadKeyVal;
  }
}

}  // namespace TAZSC

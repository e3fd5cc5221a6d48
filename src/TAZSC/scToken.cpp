/*
 * Cuts a script text held in memory into tokens on demand, tracking line and column as it goes.
 * GetToken skips blanks and comments, tries the keyword table, then picks a reader by the first
 * character; null means a token was stored, otherwise one of the constant texts below tells why
 * not. A stored token starts with its 32-bit kind, or the table entry's id, followed by the value
 * or text. The readers share one position, which moves forward only, so a failed read is not
 * undone and the next call goes on from where it stopped.
 */
#include "TAZSC/scToken.h"

#include <cstring>

namespace TAZSC {

const char* const kTokEOF = "EOF";
const char* const kTokUnknownChar = "UNKNOWNCHAR";
const char* const kTokCommentEnd = "EXPECTEDCOMMENTEND";
const char* const kTokSymbolConst = "SYMBOLCONST";
const char* const kTokNotValidConst = "NOTVALIDCONST";
const char* const kTokNotEnoughSize = "NOTENOUGHSIZE";
const char* const kTokExpectedQuotes = "EXPECTED_INVERTED_COMMAS";
const char* const kTokEndOfLine = "ENDOFLINE";

namespace {

constexpr s32 kTabWidth = 4;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The colon counts as a word character, so A::B is read as one identifier.
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == ':'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsWordShaped(const char* t) {
  if (!(IsLetter(*t) || *t == '_')) return false;
  for (++t; *t; ++t)
    if (!IsWordChar(*t)) return false;
  return true;
}

// Copies the bytes because the caller's buffer need not be aligned for a 32-bit store.
void PutU32(u8* b, u32 v) { std::memcpy(b, &v, 4); }

}  // namespace

// The text is not copied, so it must outlive the tokenizer. A null text acts as an empty one.
// m_End and m_Pos are computed from m_Start, which therefore has to be declared before them.
CToken::CToken(const char* text, s32 firstLine)
    : m_Start(text ? text : ""),
      m_End(m_Start + std::strlen(m_Start)),
      m_Pos(m_Start),
      m_Line(firstLine) {}

CToken::~CToken() = default;

// Replaces the previous table; null leaves no keywords. The list ends at an entry with a null
// text. The buckets keep pointers to the entries, so the table must stay alive while it is in use.
bool CToken::SetTable(const KeywordEntry* table) {
  m_Table = table;
  m_Buckets.assign(256, {});
  m_TableHasDot = false;
  for (const KeywordEntry* e = table; e && e->text; ++e) {
    if (!*e->text) continue;
    // Descending order puts a longer text before its own prefix: "<<=", "<<", "<". GetToken takes
    // the first match, which is thus the longest. The cast to u8 keeps bytes above 127 from
    // becoming negative indexes.
    auto& chain = m_Buckets[u8(e->text[0])];
    // Descending byte order; a text equal to an earlier one goes before it, so the later wins.
    auto at = chain.begin();
    while (at != chain.end() && std::strcmp((*at)->text, e->text) > 0) ++at;
    chain.insert(at, e);
    if (std::strcmp(e->text, ".") == 0) m_TableHasDot = true;
  }
  m_Valid = true;
  return true;
}

bool CToken::IsValid() { return m_Valid; }
const char* CToken::GetName() { return m_Name ? m_Name : "<unknown>"; }
void CToken::SetName(const char* name) { m_Name = name; }

// The line is the current one, while the column was noted where the last token began. A
// successfully read token does not cross a line break, so ask before reading on.
void CToken::GetPosition(s32& line, s32& column) {
  line = m_Line;
  column = m_TokenColumn;
}

// Gives zero past the end, so lookahead needs no bounds test. The text itself holds no zero, since
// its end was found with strlen.
char CToken::Peek(std::size_t k) const { return std::size_t(m_End - m_Pos) > k ? m_Pos[k] : '\0'; }

void CToken::Advance() {
  if (m_Pos >= m_End) return;
  m_Column += *m_Pos == '\t' ? kTabWidth : 1;
  ++m_Pos;
}

// Call only at a line break character. Two equal characters, such as LF LF (10 + 10 = 20), stay
// two breaks, so empty lines are counted.
void CToken::LineBreak() {
  char first = *m_Pos++;
  // CR LF and LF CR are one line break: their codes add up to 23.
  if (m_Pos < m_End && (*m_Pos == '\n' || *m_Pos == '\r') && first + *m_Pos == 23) ++m_Pos;
  ++m_Line;
  m_Column = 1;
}

bool CToken::GetChar(char& c) {
  if (m_Pos >= m_End) return false;
  c = *m_Pos;
  Advance();
  return true;
}

const char* CToken::GetToken(void* buffer, u32 capacity) {
  u8* buf = static_cast<u8*>(buffer);
  for (;;) {
    if (m_Pos >= m_End) return kTokEOF;
    while (m_Pos < m_End && (*m_Pos == ' ' || *m_Pos == '\t' || AtLineBreak())) {
      if (AtLineBreak())
        LineBreak();
      else
        Advance();
    }
    if (m_Pos >= m_End) return kTokEOF;
    if (Peek() == '/' && Peek(1) == '*') {
      Advance(), Advance();
      for (;;) {
        if (m_Pos >= m_End) return kTokCommentEnd;
        if (Peek() == '*' && Peek(1) == '/') {
          Advance(), Advance();
          break;
        }
        if (AtLineBreak())
          LineBreak();
        else
          Advance();
      }
      continue;
    }
    if (Peek() == '/' && Peek(1) == '/') {
      // A backslash just before the line break continues the comment on the next line.
      char last = 0;
      for (;;) {
        if (m_Pos >= m_End) break;
        if (AtLineBreak()) {
          if (last != '\\') break;
          LineBreak();
          // Forgets the backslash, so an empty line after a continued one ends the comment.
          last = 0;
          continue;
        }
        last = *m_Pos;
        Advance();
      }
      continue;
    }
    break;
  }
  m_TokenColumn = m_Column;

  if (m_Table) {
    for (const KeywordEntry* e : m_Buckets[u8(*m_Pos)]) {
      std::size_t n = std::strlen(e->text);
      if (std::size_t(m_End - m_Pos) < n || std::memcmp(m_Pos, e->text, n) != 0) continue;
      // With the keyword "if" and the input "iffy", the word goes on, so this is an identifier.
      // Stopping the search loses nothing: any shorter prefix left in the chain would be followed
      // by a word character too.
      if (IsWordShaped(e->text) && IsWordChar(Peek(n))) break;
      PutU32(buf, e->id);
      for (std::size_t k = 0; k < n; ++k) Advance();
      return nullptr;
    }
  }

  char c = *m_Pos;
  if (IsLetter(c) || c == '_') return ReadIdentifier(buf, capacity);
  if (IsDigit(c) || (c == '.' && !m_TableHasDot && IsDigit(Peek(1)))) {
    // A number token takes up to 16 bytes (kind, filler, double).
    if (capacity < 16) return kTokNotEnoughSize;
    return ReadNumber(buf);
  }
  if (c == '"') return ReadString(buf, capacity);
  if (c == '\'') {
    if (capacity < 8) return kTokNotEnoughSize;
    return ReadCharConst(buf);
  }
  // The character is consumed so that the next call makes progress, and is handed back as a
  // one-character text after the kind field, which stays unwritten.
  Advance();
  buf[4] = u8(c);
  buf[5] = 0;
  return kTokUnknownChar;
}

const char* CToken::ReadIdentifier(u8* buf, u32 capacity) {
  if (capacity <= 5) return kTokNotEnoughSize;
  // Four bytes go to the kind and one to the final zero: a capacity of 16 leaves 11 characters. A
  // longer word is cut there and its remainder stays unread.
  u32 max = capacity - 5;
  PutU32(buf, kTokIdentifier);
  char* out = reinterpret_cast<char*>(buf + 4);
  u32 n = 0;
  while (m_Pos < m_End && IsWordChar(*m_Pos)) {
    if (n == max) {
      out[n] = 0;
      return kTokNotEnoughSize;
    }
    out[n++] = *m_Pos;
    Advance();
  }
  out[n] = 0;
  return nullptr;
}

// Integers wrap modulo 2^32. The hexadecimal prefix needs a lower-case x and at least one digit
// after it; otherwise "0" alone is the number.
const char* CToken::ReadNumber(u8* buf) {
  if (Peek() == '0' && Peek(1) == 'x' && HexValue(Peek(2)) >= 0) {
    Advance(), Advance();
    u32 v = 0;
    while (m_Pos < m_End && HexValue(*m_Pos) >= 0) {
      v = v * 16 + u32(HexValue(*m_Pos));
      Advance();
    }
    PutU32(buf, kTokInteger);
    PutU32(buf + 4, v);
    return nullptr;
  }
  u32 v = 0;
  while (m_Pos < m_End && IsDigit(*m_Pos)) {
    v = v * 10 + u32(*m_Pos - '0');
    Advance();
  }
  if (Peek() != '.') {
    PutU32(buf, kTokInteger);
    PutU32(buf + 4, v);
    return nullptr;
  }
  Advance();
  // For "2.25" the whole part gives 2, then scale 0.1 adds 0.2 and scale 0.01 adds 0.05. ".5"
  // arrives here with a whole part of 0, and "1." gives 1.0.
  long double d = v, scale = 1;
  while (m_Pos < m_End && IsDigit(*m_Pos)) {
    scale /= 10;
    d += (*m_Pos - '0') * scale;
    Advance();
  }
  double value = double(d);
  PutU32(buf, kTokFloat);
  PutU32(buf + 4, 0);
  std::memcpy(buf + 8, &value, 8);
  return nullptr;
}

// Starts just after the backslash. On false, value may hold a partial result and the position
// stays at the refused character, from which the caller recovers.
bool CToken::Escape(u32& value) {
  if (m_Pos >= m_End) return false;
  char c = *m_Pos;
  static const char kSimple[] = "\"'?\\abfnrtv";
  static const u8 kValues[] = {34, 39, 63, 92, 7, 8, 12, 10, 13, 9, 11};
  if (const char* at = c ? std::strchr(kSimple, c) : nullptr) {
    // The two arrays run in parallel: 'n' is at index 7 of kSimple, and kValues[7] is 10.
    value = kValues[at - kSimple];
    Advance();
    return true;
  }
  // A hexadecimal escape takes up to 4 digits of either case; a fifth digit refuses it.
  if (c == '0' && Peek(1) == 'x' && HexValue(Peek(2)) >= 0) {
    Advance(), Advance();
    value = 0;
    int digits = 0;
    while (m_Pos < m_End && HexValue(*m_Pos) >= 0) {
      if (++digits > 4) return false;
      value = value * 16 + u32(HexValue(*m_Pos));
      Advance();
    }
    return true;
  }
  // Decimal, not octal: \65 gives 65, the letter A.
  if (IsDigit(c)) {
    value = 0;
    while (m_Pos < m_End && IsDigit(*m_Pos)) {
      value = value * 10 + u32(*m_Pos - '0');
      Advance();
    }
    return true;
  }
  return false;
}

// Moves past the closing quote of a string that was given up, or stops at the line's end. The
// character after a backslash is stepped over, so an escaped quote does not end the string.
void CToken::SkipString() {
  while (m_Pos < m_End && !AtLineBreak()) {
    char c = *m_Pos;
    Advance();
    if (c == '"') return;
    if (c == '\\' && m_Pos < m_End && !AtLineBreak()) Advance();
  }
}

const char* CToken::ReadString(u8* buf, u32 capacity) {
  if (capacity <= 9) return kTokNotEnoughSize;
  u32 max = capacity - 10;
  Advance();  // the opening quote
  PutU32(buf, kTokString);
  char* out = reinterpret_cast<char*>(buf + 8);
  u32 n = 0;
  // Runs on failures as well, so the buffer holds the text read so far. The stored length counts
  // the final zero: "ab" gives 3.
  auto finish = [&] {
    out[n] = 0;
    PutU32(buf + 4, n + 1);
  };
  for (;;) {
    if (m_Pos >= m_End || AtLineBreak()) {
      finish();
      if (m_Pos < m_End) {
        LineBreak();
        while (m_Pos < m_End && (*m_Pos == ' ' || *m_Pos == '\t')) Advance();
      }
      return kTokExpectedQuotes;
    }
    char c = *m_Pos;
    if (c == '"') {
      Advance();
      finish();
      return nullptr;
    }
    u32 value = u8(c);
    Advance();
    // An escape such as \300 is well formed but does not fit a byte, so it is refused here.
    if (c == '\\' && (!Escape(value) || value > 255)) {
      finish();
      SkipString();
      return kTokNotValidConst;
    }
    if (n == max) {
      finish();
      SkipString();
      return kTokNotEnoughSize;
    }
    out[n++] = char(value);
  }
}

// The constant becomes an integer token. There is no byte limit as in strings: '\300' gives 300.
const char* CToken::ReadCharConst(u8* buf) {
  Advance();  // the opening quote
  auto fail = [this] {
    // Skip to the next single quote on the line.
    while (m_Pos < m_End && !AtLineBreak()) {
      char c = *m_Pos;
      Advance();
      if (c == '\'') break;
    }
    return kTokSymbolConst;
  };
  if (m_Pos >= m_End || AtLineBreak()) return kTokSymbolConst;
  char c = *m_Pos;
  Advance();
  u32 value = u8(c);
  if (c == '\\' && !Escape(value)) return fail();
  if (m_Pos >= m_End) return kTokSymbolConst;
  if (*m_Pos != '\'') return fail();
  Advance();
  PutU32(buf, kTokInteger);
  PutU32(buf + 4, value);
  return nullptr;
}

// Takes raw text, with no escapes or comments, after leading blanks. The delimiter is consumed but
// not stored: "abc)" read up to ')' gives "abc" and length 4. The kind field is left untouched.
const char* CToken::ReadUntil(void* buffer, u32 capacity, char delimiter) {
  u8* buf = static_cast<u8*>(buffer);
  while (m_Pos < m_End && (*m_Pos == ' ' || *m_Pos == '\t')) Advance();
  char* out = reinterpret_cast<char*>(buf + 8);
  u32 n = 0;
  auto finish = [&] {
    out[n] = 0;
    PutU32(buf + 4, n + 1);
  };
  for (;;) {
    if (m_Pos >= m_End) {
      finish();
      return kTokEOF;
    }
    if (*m_Pos == delimiter) {
      Advance();
      finish();
      return nullptr;
    }
    if (AtLineBreak()) {
      LineBreak();
      finish();
      return kTokEndOfLine;
    }
    if (capacity == 0 || n >= capacity - 1) {
      finish();
      return kTokNotEnoughSize;
    }
    out[n++] = *m_Pos;
    Advance();
  }
}

// Searches the current line only: true leaves the position just after c, while false leaves it at
// the start of the next line or at the end of the text.
bool CToken::SkipTo(char c) {
  while (m_Pos < m_End) {
    if (AtLineBreak()) {
      LineBreak();
      return false;
    }
    char here = *m_Pos;
    Advance();
    if (here == c) return true;
  }
  return false;
}

void CToken::SkipLine() {
  while (m_Pos < m_End && !AtLineBreak()) Advance();
  if (m_Pos < m_End) LineBreak();
}

}  // namespace TAZSC

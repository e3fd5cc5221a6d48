// The tokenizer: turns script text into tokens. It knows the lexical shapes (identifiers,
// numbers, character constants, string literals, comments) but takes keywords, punctuation, type
// names and operators from a table the caller hands over.
#pragma once
#include <vector>

#include "TAZSC/scCmp.h"

namespace TAZSC {

// Token kinds written as the first 32-bit word of a token buffer; table entries use their own id.
constexpr u32 kTokInteger = 0x1001;     // then int32 value
constexpr u32 kTokFloat = 0x1002;       // then a 32-bit filler and a double
constexpr u32 kTokString = 0x1003;      // then int32 characters + 1, the characters and a NUL
constexpr u32 kTokIdentifier = 0x1004;  // then the characters and a NUL

// Error codes, compared by identity.
extern const char* const kTokEOF;             // "EOF"
extern const char* const kTokUnknownChar;     // "UNKNOWNCHAR"
extern const char* const kTokCommentEnd;      // "EXPECTEDCOMMENTEND"
extern const char* const kTokSymbolConst;     // "SYMBOLCONST"
extern const char* const kTokNotValidConst;   // "NOTVALIDCONST"
extern const char* const kTokNotEnoughSize;   // "NOTENOUGHSIZE"
extern const char* const kTokExpectedQuotes;  // "EXPECTED_INVERTED_COMMAS"
extern const char* const kTokEndOfLine;       // "ENDOFLINE"

class CToken {
 public:
  // text must stay alive and unchanged while the tokenizer reads it; firstLine is the number of
  // the text's first line (0 for a whole file).
  CToken(const char* text, s32 firstLine);
  virtual ~CToken();
  CToken(const CToken&) = delete;
  CToken& operator=(const CToken&) = delete;

  // Keeps the table (not copied: it must outlive the tokenizer) and builds the buckets.
  virtual bool SetTable(const KeywordEntry* table);
  // Reads the next token into buffer; null on success, else an error code.
  virtual const char* GetToken(void* buffer, u32 capacity);
  // One raw character; false at the end of the text.
  virtual bool GetChar(char& c);
  virtual void GetPosition(s32& line, s32& column);
  virtual const char* GetName();
  virtual void SetName(const char* name);
  virtual bool IsValid();
  // Raw characters up to the delimiter, in the layout of a string token after its kind word
  // (the buffer needs capacity + 8 bytes).
  virtual const char* ReadUntil(void* buffer, u32 capacity, char delimiter);
  virtual bool SkipTo(char c);
  virtual void SkipLine();

  s32 GetLine() const { return m_Line; }

 private:
  char Peek(std::size_t k = 0) const;
  void Advance();
  bool AtLineBreak() const { return *m_Pos == '\n' || *m_Pos == '\r'; }
  void LineBreak();  // consumes one line break (CR LF and LF CR count once)
  // Decodes an escape after its backslash; false when invalid.
  bool Escape(u32& value);
  const char* ReadIdentifier(u8* buffer, u32 capacity);
  const char* ReadNumber(u8* buffer);
  const char* ReadString(u8* buffer, u32 capacity);
  const char* ReadCharConst(u8* buffer);
  void SkipString();

  bool m_Valid = false;
  const char* m_Start;
  const char* m_End;
  const char* m_Pos;
  const KeywordEntry* m_Table = nullptr;
  std::vector<std::vector<const KeywordEntry*>> m_Buckets;
  bool m_TableHasDot = false;
  s32 m_Line;
  s32 m_TokenColumn = 1;
  s32 m_Column = 1;
  const char* m_Name = nullptr;
};

}  // namespace TAZSC

/*
 * Runs script text through CToken and compares the results with expected lists. Most tests go
 * through Tokens, which calls GetToken until kTokEOF and turns each result into a short string, so
 * errors and the tokens read after them appear in one sequence. The remaining checks call the
 * tokenizer directly, where exact capacities or the position left by the previous read matter. The
 * last test swaps the small local tables for the one returned by GetKeywordTable.
 */
#include <cstring>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "TAZSC/scToken.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

// A token as text: "i:12", "f:3.25", "s:abc", "n:name", "k:<id>", or "!CODE".
std::vector<std::string> Tokens(const char* text, const KeywordEntry* table,
                                s32* lastLine = nullptr, u32 capacity = 1024) {
  CToken t(text, 0);
  if (table) t.SetTable(table);
  std::vector<std::string> out;
  // The extra 16 bytes are not reported to GetToken; they keep the fixed reads below, which end at
  // offset 16 for a float, inside the buffer at any capacity.
  std::vector<u8> buf(capacity + 16);
  // Caps the loop so that a tokenizer stuck before the end gives a mismatch instead of a hang.
  // Inputs must stay below 100 tokens, or the list is cut.
  for (int guard = 0; guard < 100; ++guard) {
    u32 kind = 0xDEAD;
    // If GetToken succeeds without writing a kind, the marker shows up as "k:57005" instead of a
    // stale kind from the previous token.
    std::memcpy(buf.data(), &kind, 4);
    const char* err = t.GetToken(buf.data(), capacity);
    if (err == kTokEOF) break;
    std::memcpy(&kind, buf.data(), 4);
    // After an error the buffer is not decoded, but reading goes on, so the list also shows where
    // the tokenizer resumes.
    if (err) {
      out.push_back(std::string("!") + err);
      continue;
    }
    s32 v;
    double d;
    switch (kind) {
      case kTokInteger:
        std::memcpy(&v, buf.data() + 4, 4);
        out.push_back("i:" + std::to_string(v));
        break;
      case kTokFloat:
        std::memcpy(&d, buf.data() + 8, 8);
        out.push_back("f:" + std::to_string(d));
        break;
      case kTokString:
        std::memcpy(&v, buf.data() + 4, 4);
        out.push_back("s:" + std::string(reinterpret_cast<char*>(buf.data() + 8)));
        // The stored length includes the terminator: "abc" gives 4. An embedded zero byte would
        // fail here, since strlen stops at it.
        EXPECT_EQ(size_t(v), std::strlen(reinterpret_cast<char*>(buf.data() + 8)) + 1);
        break;
      case kTokIdentifier:
        out.push_back("n:" + std::string(reinterpret_cast<char*>(buf.data() + 4)));
        break;
      default:
        out.push_back("k:" + std::to_string(kind));
    }
  }
  if (lastLine) {
    s32 col;
    t.GetPosition(*lastLine, col);
  }
  return out;
}

// The null text ends the table. Short operators stand before longer ones that start alike, so "=="
// giving 2 shows that the longest match wins over table order.
const KeywordEntry kTable[] = {{"=", 1},  {"==", 2}, {"<", 3},    {"<=", 4}, {"if", 5},
                               {"do", 6}, {"(", 7},  {"int", 8},  {"&", 9},  {"&&", 10},
                               {"/", 11}, {".", 12}, {nullptr, 0}};
const KeywordEntry kNoDot[] = {{"=", 1}, {nullptr, 0}};

}  // namespace

// Numbers wrap to 32 bits: 4294967297 gives 1. A hex escape takes in following hex digits, so
// \0x41b is 1051 and too large for a string byte, while \0x41\98 gives "Ab". A quoted character
// may exceed a byte, as '\300' gives 300. With "." in the table, ".5" splits into a keyword and 5;
// without it, it is a float.
TEST(Tokenizer, Shapes) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    const KeywordEntry* table;
    V tokens;
  } cases[] = {
      {"a==b", kTable, {"n:a", "k:2", "n:b"}},
      {"a=b", kTable, {"n:a", "k:1", "n:b"}},
      {"x<=y", kTable, {"n:x", "k:4", "n:y"}},
      {"a&&b & c", kTable, {"n:a", "k:10", "n:b", "k:9", "n:c"}},
      {"iffy if", kTable, {"n:iffy", "k:5"}},
      {"int::toggle int", kTable, {"n:int::toggle", "k:8"}},
      {"do(", kTable, {"k:6", "k:7"}},
      {"do_", kTable, {"n:do_"}},
      {"0x1F 0x1f", kTable, {"i:31", "i:31"}},
      {"0x", kTable, {"i:0", "n:x"}},
      {"0X1", kTable, {"i:0", "n:X1"}},
      {"0xFFFFFFFF", kTable, {"i:-1"}},
      {"4294967297", kTable, {"i:1"}},
      {"12ab", kTable, {"i:12", "n:ab"}},
      {"3.25 1.", kTable, {"f:3.250000", "f:1.000000"}},
      {".5", kTable, {"k:12", "i:5"}},
      {".5", kNoDot, {"f:0.500000"}},
      {"'a' '\\n' '\\0x41' '\\300'", kTable, {"i:97", "i:10", "i:65", "i:300"}},
      {"'ab' c", kTable, {"!SYMBOLCONST", "n:c"}},
      {"'\\q' c", kTable, {"!SYMBOLCONST", "n:c"}},
      {"'", kTable, {"!SYMBOLCONST"}},
      {"\"a\\0x41b\"", kTable, {"!NOTVALIDCONST"}},
      {"\"\\0x7f\\0x4a\\0x4A\\0x00fF!\"", kTable, {"s:\x7fJJ\xff!"}},
      {"\"a\\0x41\\98\"", kTable, {"s:aAb"}},
      {"\"\\\"\\\\\\t\"", kTable, {"s:\"\\\t"}},
      {"\"\\300\" x", kTable, {"!NOTVALIDCONST", "n:x"}},
      {"\"\\0x12345\" x", kTable, {"!NOTVALIDCONST", "n:x"}},
      {"\"\\0xFF\\0x100\"", kTable, {"!NOTVALIDCONST"}},
      {"\"\xE9\" \xE9", kTable, {"s:\xE9", "!UNKNOWNCHAR"}},
      {"a // c \\\n hidden\nb", kTable, {"n:a", "n:b"}},
      {"a /* x \n y */ b", kTable, {"n:a", "n:b"}},
      {"a /* x", kTable, {"n:a", "!EXPECTEDCOMMENTEND"}},
      {"a / b", kTable, {"n:a", "k:11", "n:b"}},
      {"#", kTable, {"!UNKNOWNCHAR"}},
      {"", kTable, {}},
      {"   \t\n", kTable, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text, c.table), c.tokens) << c.text;
}

// Lines count from 0. A mixed pair, \r\n or \n\r, is one break, while a repeated character is two.
TEST(Tokenizer, LineBreaksAreCounted) {
  struct Case {
    const char* text;
    s32 line;
  } cases[] = {{"a\r\nb", 1}, {"a\n\rb", 1}, {"a\nb", 1},      {"a\rb", 1},
               {"a\n\nb", 2}, {"a\r\rb", 2}, {"/*\n\n*/b", 2}, {"\"ab\ncd\"", 1}};
  for (const Case& c : cases) {
    s32 line = -1;
    Tokens(c.text, kTable, &line);
    EXPECT_EQ(line, c.line) << c.text;
  }
  // A string that runs into a line break: the error, then the next line's tokens.
  EXPECT_EQ(Tokens("\"ab\ncd", kTable),
            (std::vector<std::string>{"!EXPECTED_INVERTED_COMMAS", "n:cd"}));
}

// A name needs 4 bytes of kind, its text and a terminator: 4 + 1019 + 1 fills 1024 exactly. A
// string has an 8-byte header and must leave one byte spare: 1014 characters use 1023 and pass,
// 1015 would use 1024 and are refused. A refused string is skipped to its closing quote, but a
// refused name leaves its unread tail as the next token.
TEST(Tokenizer, BufferCapacities) {
  std::string s1014 = "\"" + std::string(1014, 's') + "\"";
  std::string s1015 = "\"" + std::string(1015, 's') + "\" x";
  EXPECT_EQ(Tokens(s1014.c_str(), kTable)[0].size(), 2u + 1014u);
  EXPECT_EQ(Tokens(s1015.c_str(), kTable), (std::vector<std::string>{"!NOTENOUGHSIZE", "n:x"}));
  std::string id1019(1019, 'n');
  std::string id1020(1020, 'n');
  EXPECT_EQ(Tokens(id1019.c_str(), kTable), (std::vector<std::string>{"n:" + id1019}));
  EXPECT_EQ(Tokens(id1020.c_str(), kTable), (std::vector<std::string>{"!NOTENOUGHSIZE", "n:n"}));
  CToken t("abc \"x\"", 0);
  u8 buf[16];
  EXPECT_EQ(t.GetToken(buf, 5), kTokNotEnoughSize);
  EXPECT_EQ(t.GetToken(buf, 8), nullptr);
  EXPECT_EQ(t.GetToken(buf, 9), kTokNotEnoughSize);
}

TEST(Tokenizer, LaterTableEntriesWinOverEqualTexts) {
  const KeywordEntry table[] = {{"[", 1}, {"]", 2}, {"[", 3}, {"]", 4}, {nullptr, 0}};
  EXPECT_EQ(Tokens("[]", table), (std::vector<std::string>{"k:3", "k:4"}));
}

TEST(Tokenizer, RawReads) {
  CToken t("  key = value\nnext\n'q", 0);
  EXPECT_STREQ(t.GetName(), "<unknown>");
  t.SetName("file.vqs");
  EXPECT_STREQ(t.GetName(), "file.vqs");
  EXPECT_FALSE(t.IsValid());
  // ReadUntil puts its text at offset 8, and its capacity excludes those 8 bytes: 3 leaves room
  // for "ne" and a terminator.
  u8 buf[64 + 8];
  EXPECT_EQ(t.ReadUntil(buf, 64, '='), nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(buf + 8), "key ");
  EXPECT_EQ(t.ReadUntil(buf, 64, ';'), kTokEndOfLine);
  EXPECT_STREQ(reinterpret_cast<char*>(buf + 8), "value");
  EXPECT_EQ(t.ReadUntil(buf, 3, ';'), kTokNotEnoughSize);
  EXPECT_STREQ(reinterpret_cast<char*>(buf + 8), "ne");
  // The failed search uses up "xt" and the line break, so the next character is the quote on the
  // last line.
  EXPECT_FALSE(t.SkipTo('z'));
  char c = 0;
  EXPECT_TRUE(t.GetChar(c));
  EXPECT_EQ(c, '\'');
  EXPECT_TRUE(t.GetChar(c));
  EXPECT_FALSE(t.GetChar(c));
  EXPECT_EQ(t.GetLine(), 2);
}

using KeywordTableTest = ScriptFixture;

// The ids of "[", "]" and "=" are read from members, so renumbering them does not break this test;
// those of "!", ";" and "int" are pinned as literals.
TEST_F(KeywordTableTest, CompilerTableReadsOperatorsAndTypes) {
  const KeywordEntry* table = c->GetKeywordTable();
  EXPECT_EQ(Tokens("x[3] = !y; int", table),
            (std::vector<std::string>{"n:x", "k:" + std::to_string(c->m_IndexToken), "i:3",
                                      "k:" + std::to_string(c->m_IndexCloseToken),
                                      "k:" + std::to_string(c->m_AssignToken), "k:262144", "n:y",
                                      "k:131075", "k:524289"}));
}

/*
 * Checks an INI document that keeps sections, keys and comments in their order and finds names
 * without regard to case. Most tests send text through a memory block into Load, look values up or
 * change them, and compare what Save writes byte for byte. The file tests do the same through an
 * in-memory file system that is set as the root for each test. The memory tests hand the document
 * an allocator that runs dry at a chosen point. Results are null for success and a named error
 * otherwise.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "DOKA/uiHashIni.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crAllocator.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;
using KOB::RCPtr;

// Opened in binary mode so that CR and LF arrive unchanged, which the byte-for-byte comparison
// needs. A file that cannot be opened gives a failure and an empty string, not a stop.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Callers pass the raw pointer of the returned temporary to Load. The block lives until the end of
// that statement, so the result must not be stored as a raw pointer.
RCPtr<KOB::IBlock> BlockOf(const std::string& text) {
  RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  block->SetSize(KOB::u32(text.size()));
  if (!text.empty()) block->Write(0, text.data(), KOB::u32(text.size()));
  return block;
}

// Saves into a fresh block and returns exactly the bytes written, line ends included. A failed
// save is reported here, and the text holds whatever the block got.
std::string Written(CHashIni& ini) {
  RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  EXPECT_EQ(ini.Save(block.Get()), nullptr);
  std::string text(block->GetSize(), '\0');
  if (!text.empty()) block->Read(0, text.data(), KOB::u32(text.size()));
  return text;
}

// Where two byte strings first differ, for messages.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // If one string is only the beginning of the other, the shorter length is reported: "abc" and
  // "abcd" differ at byte 3 of 3/4.
  if (i == a.size() && i == b.size()) return "equal";
  std::ostringstream s;
  s << "first difference at byte " << i << " of " << a.size() << "/" << b.size();
  return s.str();
}

struct Ini : ::testing::Test {
  CHashIni ini{100, 1000};
  // An ASSERT leaves only the function it stands in, so after a failed load the calling test still
  // goes on. Each call replaces the earlier document.
  void Parse(const std::string& text) { ASSERT_EQ(ini.Load(BlockOf(text).Get()), nullptr); }
};

TEST_F(Ini, LineGrammarTable) {
  // The output column shows the normal form: blanks around names and values gone, one blank before
  // a comment, CRLF line ends and an empty line after each section. The row with a zero byte gives
  // its length, since the string would otherwise end at that byte.
  struct Case {
    const char* name;
    std::string input, output;
  } cases[] = {
      {"lines before the first header are lost", "a=1\r\n;note\r\n[S]\r\nb=2\r\n",
       "[S]\r\nb=2\r\n\r\n"},
      {"no header: empty document", "a=1\r\nb=2\r\n", ""},
      {"empty stream", "", ""},
      {"header comment", "[Main] ;start\r\n", "[Main] ;start\r\n\r\n"},
      {"key parts trimmed, comment kept as written", "[S]\r\n  Width =  10  ; pixels\r\n",
       "[S]\r\nWidth=10 ; pixels\r\n\r\n"},
      {"tabs are trimmed too", "[S]\r\n\tk\t=\tv\t\r\n", "[S]\r\nk=v\r\n\r\n"},
      {"a word alone is a key with an empty value", "[S]\r\nTitle\r\n", "[S]\r\nTitle=\r\n\r\n"},
      {"comment line", "[S]\r\n;note\r\n", "[S]\r\n;note\r\n\r\n"},
      {"comment after a nameless value", "[S]\r\n = v ;c\r\n", "[S]\r\n;c\r\n\r\n"},
      {"nameless value without comment is lost", "[S]\r\n=lost value\r\n;\r\nk=1\r\n",
       "[S]\r\nk=1\r\n\r\n"},
      {"empty and blank lines vanish", "\r\n\n[S]\r\n\r\n   \t\r\nk=1\r\n\r\n\r\n",
       "[S]\r\nk=1\r\n\r\n"},
      {"CR, LF and CRLF line ends", "[S]\rx=1\ny=2\r\nz=3", "[S]\r\nx=1\r\ny=2\r\nz=3\r\n\r\n"},
      {"blanks inside the brackets are kept", " [ A B ] \r\n", "[ A B ]\r\n\r\n"},
      {"empty section name", "[]\r\nk=1\r\n", "[]\r\nk=1\r\n\r\n"},
      {"a header is the name part of a line", "[A]=x\r\n", "[A]\r\n\r\n"},
      {"only the first = splits", "[S]\r\nk=a=b\r\n", "[S]\r\nk=a=b\r\n\r\n"},
      {"= inside a comment is comment", "[S]\r\nk ;x=y\r\n", "[S]\r\nk= ;x=y\r\n\r\n"},
      {"first ; starts the comment", "[S]\r\nk=v;a;b\r\n", "[S]\r\nk=v ;a;b\r\n\r\n"},
      {"brackets in values", "[S]\r\nk=[[1][a][]]\r\n", "[S]\r\nk=[[1][a][]]\r\n\r\n"},
      {"a zero byte ends the line's text", std::string("[S]\r\nk=ab\0cd\r\nz=1\r\n", 20),
       "[S]\r\nk=ab\r\nz=1\r\n\r\n"},
      {"a last line without line end counts", "[S]\r\nk=1\r\nlast=2", "[S]\r\nk=1\r\nlast=2\r\n\r\n"},
      {"a last header without line end counts", "[S]", "[S]\r\n\r\n"},
      {"two sections of one name are both kept", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n",
       "[A]\r\nk=1\r\n\r\n[a]\r\nk=2\r\n\r\n"},
  };
  for (const Case& c : cases) {
    CHashIni doc(100, 1000);
    ASSERT_EQ(doc.Load(BlockOf(c.input).Get()), nullptr) << c.name;
    // The second load goes into the same document. Equal bytes after it show both that the normal
    // form is stable and that a load starts from an empty document.
    std::string once = Written(doc);
    EXPECT_EQ(once, c.output) << c.name;
    // What was written reads back to the same bytes.
    ASSERT_EQ(doc.Load(BlockOf(once).Get()), nullptr) << c.name;
    EXPECT_EQ(Written(doc), once) << c.name;
  }
}

TEST_F(Ini, PartsOfParsedLines) {
  Parse("[Main] ;start\r\n  Width =  10  ; pixels\r\nTitle\r\n;note\r\n");
  IniSection* main = ini.FindSection("Main");
  ASSERT_NE(main, nullptr);
  // The text after ';' is stored without the ';' and otherwise as written, so the blank in "
  // pixels" further down is kept.
  EXPECT_STREQ(main->comment, "start");
  IniKey* width = ini.FindKey("Main", "Width");
  ASSERT_NE(width, nullptr);
  EXPECT_STREQ(CHashIni::KeyValue(width), "10");
  EXPECT_STREQ(width->comment, " pixels");
  EXPECT_STREQ(ini.GetString("Main", "Title"), "");
  // Key order, comment lines included.
  std::vector<std::string> names;
  // A comment line is stored as a key with an empty name and an empty value, and so appears in the
  // walk as "=". Its place among the keys survives a save this way.
  for (IniKey* k = ini.FirstKey("main"); k; k = CHashIni::NextKey(k))
    names.push_back(std::string(CHashIni::KeyName(k)) + "=" + CHashIni::KeyValue(k));
  EXPECT_EQ(names, (std::vector<std::string>{"Width=10", "Title=", "="}));
  EXPECT_EQ(ini.FindKey("Main", ""), nullptr);  // comment lines are never found
}

TEST_F(Ini, LongLinesAreSplitAfter1023Characters) {
  // The first piece holds 1023 characters, "k=" and 1021 of the value. The remaining 1500 - 1023 =
  // 477 have no '=' and so become a key of their own with an empty value.
  std::string key = "k=" + std::string(1498, 'v');  // 1500 characters
  Parse("[S]\r\n" + key + "\r\nnext=1\r\n");
  IniKey* first = ini.FirstKey("S");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first->value), std::string(1021, 'v'));
  IniKey* rest = CHashIni::NextKey(first);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(std::string(rest->id.name), std::string(477, 'v'));
  EXPECT_STREQ(ini.GetString("S", "next"), "1");
  // A line of exactly 1023 characters stays whole, even across a block boundary of the reader.
  std::string pad = "[S]\r\n" + std::string(4090 - 5, ';') + "\r\n";
  // The padding takes 5 + 4085 + 2 = 4092 bytes, so this line starts just short of byte 4096 and
  // runs well past it.
  std::string exact = "k=" + std::string(1021, 'w');
  Parse(pad + exact + "\r\nz=1\r\n");
  EXPECT_EQ(std::string(ini.GetString("S", "k")), std::string(1021, 'w'));
  EXPECT_STREQ(ini.GetString("S", "z"), "1");
}

TEST_F(Ini, LookupsIgnoreCaseAndFindTheLaterOfEqualNames) {
  // The text holds the same names twice on two levels: k twice inside [A], and [A] again as [a]. A
  // lookup takes the last section of that name and the last key inside it, and does not fall back
  // to an earlier section.
  Parse(
      "[Main]\r\nWidth=1\r\n[Other]\r\nwidth=9\r\n[A]\r\nk=first\r\nonly=1\r\nk=second\r\n"
      "[a]\r\nk=third\r\n");
  // Both spellings must give the same record, not merely equal contents.
  EXPECT_EQ(ini.FindSection("MAIN"), ini.FindSection("main"));
  EXPECT_STREQ(CHashIni::SectionName(ini.FindSection("MAIN")), "Main");
  EXPECT_STREQ(ini.GetString("MAIN", "WIDTH"), "1");
  EXPECT_STREQ(ini.GetString("other", "Width"), "9");  // keys belong to their section
  EXPECT_STREQ(ini.GetString("A", "k"), "third");
  EXPECT_EQ(ini.GetString("A", "only"), nullptr);  // the earlier [A] is shadowed
  EXPECT_EQ(ini.GetString("Missing", "k"), nullptr);
  EXPECT_EQ(ini.GetString("Main", "missing"), nullptr);
  EXPECT_EQ(ini.FindSection("Missing"), nullptr);  // no record is made by a lookup
  EXPECT_EQ(ini.GetString(nullptr, "k"), nullptr);
  // Deleting the later section uncovers the earlier one, with its keys.
  EXPECT_EQ(ini.DeleteSection("A"), nullptr);
  EXPECT_STREQ(ini.GetString("A", "only"), "1");
  EXPECT_STREQ(ini.GetString("A", "k"), "second");
  EXPECT_EQ(ini.DeleteKey("a", "K"), nullptr);
  EXPECT_STREQ(ini.GetString("A", "k"), "first");
  EXPECT_EQ(ini.DeleteKey("A", "nothing"), NOTFOUND);
  EXPECT_EQ(ini.DeleteSection("Nothing"), NOTFOUND);
  // Only the later [a] and the later k are gone. The names keep the spelling they were read with.
  EXPECT_EQ(Written(ini), "[Main]\r\nWidth=1\r\n\r\n[Other]\r\nwidth=9\r\n\r\n[A]\r\nk=first\r\nonly=1\r\n\r\n");
}

// The expected values fit the sum of the upper-cased characters times 0x01010101, cut to 32 bits.
// "AB" is 0x41 + 0x42 = 0x83, repeated in each byte. "Main" sums to 0x125, whose carry turns
// 0x25252525 into 0x26262625. The byte 0xE9 counts as -23, which gives 0xE8E8E8E9.
TEST_F(Ini, TextHash) {
  EXPECT_EQ(CHashIni::TextHash(""), 0u);
  EXPECT_EQ(CHashIni::TextHash("AB"), 0x83838383u);
  EXPECT_EQ(CHashIni::TextHash("ab"), 0x83838383u);
  EXPECT_EQ(CHashIni::TextHash("Main"), 0x26262625u);
  EXPECT_EQ(CHashIni::TextHash("\xE9"), 0xE8E8E8E9u);  // bytes from 0x80 count as negative
}

TEST_F(Ini, SetStringKeepsCommentAndPlaceOrAppends) {
  Parse("[S] ;s\r\na=1 ;first\r\nb=2\r\n[T]\r\nc=3\r\n");
  // An existing key keeps its spelling, comment and place when only the value changes. A new key
  // goes to the end of its section, and a missing section such as U is made at the end of the
  // document.
  EXPECT_EQ(ini.SetString("s", "A", "one"), nullptr);
  EXPECT_EQ(ini.SetString("S", "new", "x"), nullptr);
  EXPECT_EQ(ini.SetInt("T", "c", -42), nullptr);
  EXPECT_EQ(ini.SetInt("U", "n", 2147483647), nullptr);
  EXPECT_EQ(Written(ini),
            "[S] ;s\r\nA=one ;first\r\nb=2\r\nnew=x\r\n\r\n[T]\r\nc=-42\r\n\r\n"
            "[U]\r\nn=2147483647\r\n\r\n");
  EXPECT_STREQ(ini.GetString("S", "a"), "one");
  // The replaced key is found again and replaced again in its place.
  EXPECT_EQ(ini.SetString("S", "a", "uno"), nullptr);
  EXPECT_EQ(ini.DeleteKey("S", "a"), nullptr);
  EXPECT_EQ(ini.GetString("S", "a"), nullptr);
  // Deleting the key takes its comment with it; no ";first" line stays behind. The 24 characters
  // reach just into the next header.
  EXPECT_EQ(Written(ini).substr(0, 24), "[S] ;s\r\nb=2\r\nnew=x\r\n\r\n[T");
}

TEST_F(Ini, SetStringRefusesLinesThatCannotBeWrittenBack) {
  Parse("[S]\r\nk=1 ;note\r\n");
  std::string before = Written(ini);
  // "k=" + value + " ;note" + CRLF + zero must fit 1020 bytes.
  std::string fits(1020 - 2 - 6 - 2 - 1, 'v');
  EXPECT_EQ(ini.SetString("S", "k", (fits + "v").c_str()), BUFFERTOOSMALL);
  EXPECT_EQ(Written(ini), before);
  EXPECT_EQ(ini.SetString("S", "k", fits.c_str()), nullptr);
  EXPECT_EQ(ini.GetString("S", "k"), fits);
  std::string longName(1020, 'n');
  EXPECT_EQ(ini.SetString(longName.c_str(), "k", "1"), BUFFERTOOSMALL);
  // The header would be too long with its brackets, and the refused call must not leave an empty
  // section behind.
  EXPECT_EQ(ini.FindSection(longName.c_str()), nullptr);
  // A line end inside a name, value or comment would read back as two lines. SetString answers
  // with an error code, while AddKey and AddSection can only return null.
  for (const char* bad : {"a\rb", "a\nb"}) {
    EXPECT_EQ(ini.SetString("S", "k", bad), BADPARAMS);
    EXPECT_EQ(ini.SetString("S", bad, "1"), BADPARAMS);
    EXPECT_EQ(ini.SetString(bad, "k", "1"), BADPARAMS);
    EXPECT_EQ(ini.AddKey("S", "k", "1", bad, nullptr), nullptr);
    EXPECT_EQ(ini.AddSection(bad, nullptr), nullptr);
  }
  // SetString needs a key name. A comment line, which has none, is made through AddKey with an
  // empty name, as the next test does.
  EXPECT_EQ(ini.SetString("S", "", "1"), BADPARAMS);
  EXPECT_EQ(ini.GetString("S", "k"), fits);
}

TEST_F(Ini, AddSectionAndKeyBeforeOthers) {
  Parse("[B]\r\nx=1\r\n[C]\r\ny=2\r\n");
  // The last argument names the record to insert before, and null means at the end. AddKey makes
  // the section if it is missing, as with D.
  IniSection* a = ini.AddSection("A", ini.FindSection("B"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(ini.AddKey("B", "w", "0", "first", ini.FindKey("B", "x")), nullptr);
  ASSERT_NE(ini.AddKey("D", "z", "3", nullptr, nullptr), nullptr);
  ASSERT_NE(ini.AddKey("A", "", "", "only a comment", nullptr), nullptr);
  // A key of another section is no place to insert before.
  EXPECT_EQ(ini.AddKey("C", "bad", "1", nullptr, ini.FindKey("B", "x")), nullptr);
  // The place is checked before the section is made, or undone after: the refused call leaves no
  // section E.
  EXPECT_EQ(ini.AddKey("E", "bad", "1", nullptr, ini.FindKey("B", "x")), nullptr);
  EXPECT_EQ(ini.FindSection("E"), nullptr);
  EXPECT_EQ(ini.FirstSection(), a);
  EXPECT_EQ(Written(ini),
            "[A]\r\n;only a comment\r\n\r\n[B]\r\nw=0 ;first\r\nx=1\r\n\r\n[C]\r\ny=2\r\n\r\n"
            "[D]\r\nz=3\r\n\r\n");
  EXPECT_STREQ(ini.GetString("b", "W"), "0");
  // Clear must empty the lookup tables together with the ordered list, otherwise the find below
  // would reach a record that is gone.
  ini.Clear();
  EXPECT_EQ(ini.FirstSection(), nullptr);
  EXPECT_EQ(ini.GetString("B", "x"), nullptr);
  EXPECT_EQ(Written(ini), "");
}

TEST_F(Ini, GetStringCopy) {
  Parse("[S]\r\nk=hello\r\n");
  char buffer[8] = "xxxxxxx";
  // The size counts the closing zero, so 3 leaves room for "he" and 1 for nothing but the zero;
  // cutting the text is not an error. A size of -1 means no limit, and the caller must then know
  // that the buffer is big enough. Zero and other negative sizes are refused.
  EXPECT_EQ(ini.GetStringCopy("S", "k", buffer, -1), nullptr);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(ini.GetStringCopy("S", "k", buffer, 3), nullptr);
  EXPECT_STREQ(buffer, "he");
  EXPECT_EQ(ini.GetStringCopy("S", "k", buffer, 1), nullptr);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(ini.GetStringCopy("S", "k", nullptr, 8), UNKNOWNERROR);
  EXPECT_EQ(ini.GetStringCopy("S", "k", buffer, 0), UNKNOWNERROR);
  EXPECT_EQ(ini.GetStringCopy("S", "k", buffer, -2), UNKNOWNERROR);
  EXPECT_EQ(ini.GetStringCopy("S", "x", buffer, 8), NOTFOUND);
}

TEST_F(Ini, GetIntTable) {
  // Reading stops at the first character that does not fit and still hands over the number so far:
  // "12px" gives 12 with an error. Values wrap at 32 bits, so 4294967295 is -1. An empty text, a
  // lone sign and a bare "0x" count as 0 without an error, and only the lower-case prefix means
  // hexadecimal.
  struct Case {
    std::string value;
    Result result;
    s32 out;
  } cases[] = {
      {"42", nullptr, 42},          {"-0x1F", nullptr, -31},     {"+7", nullptr, 7},
      {"0xfF", nullptr, 255},       {"0x", nullptr, 0},          {"-", nullptr, 0},
      {"", nullptr, 0},             {"007", nullptr, 7},         {"4294967295", nullptr, -1},
      {"0xFFFFFFFF", nullptr, -1},  {"12px", INVALIDFORMAT, 12}, {"0X1F", INVALIDFORMAT, 0},
      {"1 2", INVALIDFORMAT, 1},    {"0x1G", INVALIDFORMAT, 1},  {"--1", INVALIDFORMAT, 0},
      {"#5#", INVALIDFORMAT, 0},    {"%Width%", INVALIDFORMAT, 0},
      {std::string(127, '1'), nullptr, 0},  // fits the value buffer; the number wraps
      {std::string(128, '1'), BUFFERTOOSMALL, 77},
  };
  for (const Case& c : cases) {
    CHashIni doc(4, 16);
    // Set through a line so that blanks around the value are part of the case.
    ASSERT_EQ(doc.Load(BlockOf("[S]\r\nk= \t" + c.value + " \t\r\n").Get()), nullptr);
    // The start value 77 shows whether the result was written at all. A value of 128 characters is
    // refused before any number is read and leaves it at 77.
    s32 out = 77;
    EXPECT_EQ(doc.GetInt("S", "k", &out), c.result) << c.value;
    // The number made of 127 ones wraps many times, so only its result code is checked and its
    // table entry is not used.
    if (c.value.size() != 127) {
      EXPECT_EQ(out, c.out) << c.value;
    }
  }
  s32 out = 5;
  EXPECT_EQ(ini.GetInt("S", "k", &out), NOTFOUND);
  EXPECT_EQ(out, 5);
}

TEST_F(Ini, TypedGettersTable) {
  Parse(
      "[S]\r\ncolor=255, 128,0\r\nwide=300,0,1\r\nspaced=255 128 0\r\ntwo=1,2\r\n"
      "point=3, -4\r\none=3\r\nrect=1,2,3,4\r\nwh=10, 20, 5, 6\r\nlist=4, 5, 6\r\n"
      "names=alpha, beta ,gamma\r\nlong=" +
      std::string(130, '1') + "\r\n");
  // Red comes first and lands highest: 255, 128, 0 is 0x00FF8000. Each part is cut to one byte, so
  // 300 becomes 0x2C. The parts must be separated by commas, and on an error the output keeps its
  // 1.
  struct ColorCase {
    const char* key;
    Result result;
    u32 out;
  } colors[] = {{"color", nullptr, 0x00FF8000u},  {"wide", nullptr, 0x002C0001u},
                {"spaced", INVALIDFORMAT, 1u},    {"two", INVALIDFORMAT, 1u},
                {"missing", NOTFOUND, 1u},        {"long", BUFFERTOOSMALL, 1u}};
  for (const ColorCase& c : colors) {
    u32 out = 1;
    EXPECT_EQ(ini.GetColor("S", c.key, &out), c.result) << c.key;
    EXPECT_EQ(out, c.out) << c.key;
  }
  Point p;
  EXPECT_EQ(ini.GetPoint("S", "point", &p), nullptr);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, -4);
  EXPECT_EQ(ini.GetPoint("S", "one", &p), INVALIDFORMAT);
  EXPECT_EQ(ini.GetPoint("S", "missing", &p), NOTFOUND);
  Rect r;
  EXPECT_EQ(ini.GetRect("S", "rect", &r), nullptr);
  EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(ini.GetRectWH("S", "wh", &r), nullptr);
  // The last two numbers are a width and a height, and the edges are inclusive: 10 + 5 - 1 = 14
  // and 20 + 6 - 1 = 25.
  EXPECT_EQ(r, (Rect{10, 20, 14, 25}));
  EXPECT_EQ(ini.GetRect("S", "color", &r), INVALIDFORMAT);
  EXPECT_EQ(ini.GetRectWH("S", "long", &r), BUFFERTOOSMALL);

  // GetListInt counts from 0, while GetListString below counts from 1 and treats 0 like 1. Index 2
  // of the same list therefore gives 6 here and "5" there.
  struct ListCase {
    s32 index;
    Result result;
    s32 out;
  } lists[] = {{0, nullptr, 4}, {2, nullptr, 6}, {3, NOTFOUND, -1}, {-1, NOTFOUND, -1}};
  for (const ListCase& c : lists) {
    s32 out = -1;
    EXPECT_EQ(ini.GetListInt("S", "list", c.index, &out), c.result) << c.index;
    EXPECT_EQ(out, c.out) << c.index;
  }
  struct StringCase {
    const char* key;
    s32 index, size;
    Result result;
    const char* out;
  } strings[] = {
      {"list", 2, 8, nullptr, "5"},        {"list", 0, 8, nullptr, "4"},
      {"list", 1, 8, nullptr, "4"},        {"list", 4, 8, NOTFOUND, "-"},
      {"names", 2, 8, nullptr, "beta "},   {"names", 3, 8, nullptr, "gamma"},
      {"names", 1, 4, BUFFERTOOSMALL, "alp"}, {"names", -1, 8, NOTFOUND, "-"},
      {"missing", 1, 8, NOTFOUND, "-"},
  };
  for (const StringCase& c : strings) {
    char buffer[8] = "-";
    // Blanks before an item are dropped and those after it are kept, hence "beta ". An item that
    // does not fit is cut and reported: size 4 leaves "alp" and the zero. An index outside the
    // list leaves the buffer untouched.
    EXPECT_EQ(ini.GetListString("S", c.key, c.index, buffer, c.size), c.result)
        << c.key << " " << c.index;
    EXPECT_STREQ(buffer, c.out) << c.key << " " << c.index;
  }
}

TEST_F(Ini, IdReferencesNameANumberOrASection) {
  Parse("[Button]\r\nnumber=12\r\nref=Target\r\nlost=Nowhere\r\nbad=Broken\r\n"
        "[Target]\r\nID=0x20\r\n[Broken]\r\nID=x\r\n");
  s32 id = 0;
  // A value that is a number is the id itself. Otherwise it names a section whose ID key holds the
  // number, so Target leads to 0x20 = 32. A missing section and an ID that is no number give
  // different errors.
  EXPECT_EQ(ini.GetIdRef("Button", "number", &id), nullptr);
  EXPECT_EQ(id, 12);
  EXPECT_EQ(ini.GetIdRef("Button", "ref", &id), nullptr);
  EXPECT_EQ(id, 32);
  EXPECT_EQ(ini.GetIdRef("Button", "lost", &id), NOTFOUND);
  EXPECT_EQ(ini.GetIdRef("Button", "bad", &id), INVALIDFORMAT);
  EXPECT_EQ(ini.GetIdRef("Button", "missing", &id), NOTFOUND);
}

// ---- Files

struct IniFiles : ::testing::Test {
  void SetUp() override {
    // The fixture keeps its own reference, so a test can still look into the files after the root
    // is cleared. The folder has to exist first, because saving does not create one.
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(mem);
    mem->folders.insert("data");
  }
  // The root is global, so it is cleared to keep one test's files out of the next. One test clears
  // it earlier itself, and the second call must be harmless.
  void TearDown() override { KOB::FS::ClearRoot(); }
  RCPtr<KOBTest::MemFS> mem;
};

TEST_F(IniFiles, LayoutFixtureIsWrittenBackByteForByte) {
  std::string fixture = Fixture("ui-ini-layout-roundtrip.ini");
  ASSERT_FALSE(fixture.empty());
  mem->Put("data/layout.ini", fixture);
  CHashIni ini(100, 1000);
  ASSERT_EQ(ini.LoadFile("data/layout.ini"), nullptr);
  EXPECT_STREQ(ini.GetString("dialog", "type"), "Second");
  // Comparing with a null pointer passes only if the key is absent; an empty value would fail.
  EXPECT_STREQ(ini.GetString("Button OK", "Font"), nullptr);
  EXPECT_STREQ(ini.GetString("Button OK", "Color"), "255, 128, 0");
  ASSERT_EQ(ini.SaveFile("data/copy.ini"), nullptr);
  std::string copy = mem->Text("data/copy.ini");
  // The size is compared first so that the loop below never indexes past the shorter text. The
  // message names one position and does not print both files.
  ASSERT_EQ(copy.size(), fixture.size()) << FirstDifference(copy, fixture);
  for (std::size_t i = 0; i < copy.size(); ++i)
    ASSERT_EQ(copy[i], fixture[i]) << FirstDifference(copy, fixture);
  // Saving over the file it came from truncates it to the same bytes.
  ASSERT_EQ(ini.SaveFile("data/layout.ini"), nullptr);
  EXPECT_EQ(mem->Text("data/layout.ini"), fixture);
}

TEST_F(IniFiles, FileWithoutFinalLineEndKeepsItsLastKey) {
  mem->Put("data/short.ini", Fixture("ui-ini-no-final-line-end.ini"));
  CHashIni ini(100, 1000);
  ASSERT_EQ(ini.LoadFile("data/short.ini"), nullptr);
  EXPECT_STREQ(ini.GetString("Main", "First"), "1");
  EXPECT_STREQ(ini.GetString("Main", "Last"), "2");
}

TEST_F(IniFiles, FileSystemFailures) {
  CHashIni ini(100, 1000);
  // Opening for loading passes the file system's exception on.
  EXPECT_THROW(ini.LoadFile("data/missing.ini"), KOB::FS::Exception);
  ASSERT_EQ(ini.Load(BlockOf("[S]\r\nk=1\r\n").Get()), nullptr);
  // Saving reports instead.
  EXPECT_EQ(ini.SaveFile("nofolder/x.ini"), UNKNOWNERROR);
  EXPECT_EQ(ini.SaveFile("../x.ini"), UNKNOWNERROR);
  EXPECT_EQ(ini.SaveFile(nullptr), UNKNOWNERROR);
  KOB::FS::ClearRoot();
  EXPECT_EQ(ini.SaveFile("data/x.ini"), UNKNOWNERROR);
}

TEST_F(IniFiles, LongReadLinesThatCannotBeWrittenBackLeaveTheFileAlone) {
  // 1023 characters with a comment: written back with " ;" it would need 1027 bytes.
  std::string line = "k=" + std::string(1015, 'v') + ";" + std::string(5, 'c');
  ASSERT_EQ(line.size(), 1023u);
  mem->Put("data/long.ini", "[S]\r\n" + line + "\r\n");
  CHashIni ini(100, 1000);
  ASSERT_EQ(ini.LoadFile("data/long.ini"), nullptr);
  // The line is refused before the file is opened for writing. If the check came later, the file
  // would already be cut short when the error shows.
  EXPECT_EQ(ini.SaveFile("data/long.ini"), BUFFERTOOSMALL);
  EXPECT_EQ(mem->Text("data/long.ini"), "[S]\r\n" + line + "\r\n");
  RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(16);
  EXPECT_EQ(ini.Save(block.Get()), BUFFERTOOSMALL);
  // Once the long line is gone the same document saves again, so a refused save does not spoil it.
  EXPECT_EQ(ini.DeleteKey("S", "k"), nullptr);
  EXPECT_EQ(ini.SaveFile("data/long.ini"), nullptr);
  EXPECT_EQ(mem->Text("data/long.ini"), "[S]\r\n\r\n");
}

// A stream whose second block read fails: a device lost half-way through a file.
class BrokenStream : public KOB::CMemBlock {
 public:
  explicit BrokenStream(const std::string& text) : KOB::CMemBlock(4096) {
    SetSize(KOB::u32(text.size()));
    KOB::CMemBlock::Write(0, text.data(), KOB::u32(text.size()));
  }
  void Read(KOB::u32 offset, void* buffer, KOB::u32 count) override {
    // Only reads at offset 0 succeed, so a text must be longer than the reader's first block for
    // the failure to happen. The test builds at least 6000 bytes for that.
    if (offset > 0) KOB_THROW(KOB::FS::ExNotReady);
    KOB::CMemBlock::Read(offset, buffer, count);
  }
};

TEST_F(IniFiles, AFailingReadPassesOnAndKeepsWhatWasRead) {
  std::string text = "[S]\r\nfirst=1\r\n";
  while (text.size() < 6000) text += "pad=" + std::to_string(text.size()) + "\r\n";
  RCPtr<KOB::IBlock> stream = new BrokenStream(text);
  CHashIni ini(100, 1000);
  EXPECT_THROW(ini.Load(stream.Get()), KOB::FS::Exception);
  EXPECT_STREQ(ini.GetString("S", "first"), "1");
  // The exception must also release what the first load was using, or this one could not start. It
  // then replaces the half-read document entirely.
  ASSERT_EQ(ini.Load(BlockOf("[T]\r\nk=2\r\n").Get()), nullptr);  // the reader is free again
  EXPECT_EQ(ini.GetString("S", "first"), nullptr);
  EXPECT_STREQ(ini.GetString("T", "k"), "2");
}

// ---- Allocation failure

// Fails every allocation after a budget; counts live blocks.
class BudgetAllocator : public KOB::IAllocator {
 public:
  explicit BudgetAllocator(int budget, bool* destroyed = nullptr)
      : m_Budget(budget), m_Destroyed(destroyed) {}
  ~BudgetAllocator() override {
    if (m_Destroyed) *m_Destroyed = true;
  }
  void* Alloc(std::size_t size) override {
    // A budget of n lets exactly n calls succeed, and every later one returns null until SetBudget
    // is called. Refused calls do not count as live.
    if (m_Budget-- <= 0) return nullptr;
    ++live;
    return std::malloc(size);
  }
  void Free(void* p) override {
    // Freeing null does nothing and must not lower the count, or live would no longer match the
    // blocks handed out.
    if (!p) return;
    --live;
    std::free(p);
  }
  void ReportLeaks() override {}
  void DisableLeakReport() override {}
  bool IsValid(void*) override { return true; }
  bool CheckHeap() override { return true; }
  void SetBudget(int budget) { m_Budget = budget; }
  int live = 0;

 private:
  int m_Budget;
  bool* m_Destroyed;
};

TEST(IniMemory, RunningOutOfMemoryIsReportedAndLeavesASoundDocument) {
  const std::string text = "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n";
  // Reading state, then the records one by one: fail at each allocation in turn.
  for (int budget = 0; budget < 7; ++budget) {
    BudgetAllocator allocator(budget);
    {
      CHashIni ini(8, 8, &allocator);
      Result r = ini.Load(BlockOf(text).Get());
      EXPECT_EQ(r, budget < 6 ? ALLOCFAIL : nullptr) << budget;
      // The reading state is given back even after a failure, so one successful allocation fewer
      // stays live: budget 3 leaves section A and key x, which is 2. After a full load the five
      // records remain.
      EXPECT_EQ(allocator.live, budget < 6 ? budget - (budget > 0) : 5) << budget;
      // With memory available again, the partly loaded document must still save, take a new value
      // and find it.
      allocator.SetBudget(100);
      Written(ini);
      EXPECT_EQ(ini.SetString("A", "x", "9"), nullptr);
      EXPECT_STREQ(ini.GetString("A", "x"), "9");
    }
    // The document ended with the scope above, so every block must be back, whatever point the
    // load stopped at.
    EXPECT_EQ(allocator.live, 0) << budget;
  }
  BudgetAllocator allocator(100);
  {
    CHashIni ini(8, 8, &allocator);
    ASSERT_EQ(ini.Load(BlockOf(text).Get()), nullptr);
    allocator.SetBudget(0);
    // The old value must survive a failed replacement, which the final comparison shows by x=1.
    // The new record therefore has to exist before the old one is removed.
    EXPECT_EQ(ini.SetString("A", "x", "changed"), ALLOCFAIL);
    EXPECT_EQ(ini.SetString("C", "new", "1"), ALLOCFAIL);
    EXPECT_EQ(ini.AddKey("B", "w", "1", nullptr, nullptr), nullptr);
    EXPECT_EQ(ini.AddSection("D", nullptr), nullptr);
    // Saving needs an allocation of its own, so it can fail too. This is why the budget is raised
    // again before Written is called.
    EXPECT_EQ(ini.Save(KOB::CreateMemBlock(16).Get()), ALLOCFAIL);
    allocator.SetBudget(1);
    EXPECT_EQ(ini.SetString("C", "new", "1"), ALLOCFAIL);  // the section, but not its key
    // The section had been made when its key failed, and it is taken out again so that no empty
    // section is left.
    EXPECT_EQ(ini.FindSection("C"), nullptr);
    allocator.SetBudget(100);
    EXPECT_EQ(Written(ini), "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n\r\n");
  }
  EXPECT_EQ(allocator.live, 0);
}

TEST(IniMemory, AnOwnedAllocatorGoesWithTheDocument) {
  bool destroyed = false;
  auto* allocator = new BudgetAllocator(100, &destroyed);
  {
    // The last argument hands the allocator over to the document. It must be destroyed only after
    // the records are freed through it, so the test learns of it through a flag that lives outside
    // both.
    CHashIni ini(8, 8, allocator, true);
    EXPECT_EQ(ini.SetString("S", "k", "v"), nullptr);
  }
  EXPECT_TRUE(destroyed);
}

}  // namespace

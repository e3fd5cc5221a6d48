/*
 * Checks the conversions between UTF-8 and 16-bit units, the character count and the stepping over
 * characters. The two conversion tests run tables against buffers prefilled with a marker, so they
 * check the return value, the units or bytes written and that the rest stayed untouched. Both
 * conversions return 1 or 0, not a length. The round trip then feeds the output of one conversion
 * to the length count and to the other conversion, which ties the three together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DOKA/uiUTF8.h"

namespace {

using namespace DOKA;

// Literals such as "\xBF" "A" are split because a hex escape takes in every hex digit that
// follows, and A is one.
TEST(Utf8, LengthCountsBytesThatAreNotContinuationBytes) {
  struct Case {
    const char* text;
    int length;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},                  // U+00E9
      {"\xE2\x82\xAC", 1},              // U+20AC
      {"\xF0\x9F\x98\x80", 1},          // U+1F600
      {"\x80\xBF" "A", 1},              // stray continuation bytes
      {"\xE2\x82" "A", 2},              // truncated sequence, then a letter
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Length(c.text), c.length) << (c.text ? c.text : "null");
}

// Units after the converted ones keep this value, so writes past the expected end show.
constexpr char16_t kUntouched = 0x5A5A;

TEST(Utf8, ToWideTable) {
  struct Case {
    const char* name;
    const char* text;
    // count is in characters, not bytes: 2 takes A and the three-byte U+20AC. With -1 the text is
    // converted up to its terminator, which then needs a unit of capacity too.
    int count, capacity, result;
    // A braced list keeps a trailing 0 as a real unit, so size() includes the terminator. On a
    // result of 0 the list is empty: too small a capacity leaves the output unwritten.
    std::u16string expected;  // the units written; the rest of the output stays untouched
  } cases[] = {
      {"two-byte character and terminator", "\xC3\xA9", -1, 2, 1, {0xE9, 0}},
      {"three-byte character", "\xE2\x82\xAC", -1, 2, 1, {0x20AC, 0}},
      {"capacity without room for the terminator", "\xC3\xA9", -1, 1, 0, {}},
      {"explicit count writes no terminator", "A\xE2\x82\xAC\xC3\xA9", 2, 2, 1, {u'A', 0x20AC}},
      {"count 0 succeeds without writing", "abc", 0, 0, 1, {}},
      {"capacity below an explicit count", "abc", 3, 2, 0, {}},
      {"character beyond U+FFFF keeps its low 16 bits", "\xF0\x9F\x98\x80", -1, 2, 1, {0xF600, 0}},
      {"overlong form is not validated", "\xC1\x81", -1, 2, 1, {u'A', 0}},
      {"encoded surrogate decodes to the unit", "\xED\xA0\xBD", -1, 2, 1, {0xD83D, 0}},
      {"sequence cut by the terminator", "\xE2\x82", -1, 2, 1, {0xFFFD, 0}},
      {"sequence cut by a letter", "\xE2" "A", -1, 3, 1, {0xFFFD, u'A', 0}},
      {"lead byte 0xFF at the end", "\xFF", -1, 2, 1, {0xFFFD, 0}},
      {"lead byte 0xFE with six continuation bytes", "\xFE\x80\x80\x80\x81\x82\x83", -1, 2, 1,
       {0x1083, 0}},
      {"stray continuation bytes are skipped", "\x80" "A\xBF" "B", -1, 3, 1, {u'A', u'B', 0}},
      {"count beyond the text stops after the terminator", "ab", 5, 5, 1, {u'a', u'b', 0}},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> out(8, kUntouched);
    EXPECT_EQ(Utf8ToWide(out.data(), c.capacity, c.text, c.count), c.result) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i) {
      char16_t want = i < c.expected.size() ? c.expected[i] : kUntouched;
      EXPECT_EQ(int(out[i]), int(want)) << c.name << " unit " << i;
    }
  }
}

TEST(Utf8, FromWideTable) {
  struct Case {
    const char* name;
    std::u16string text;
    // Here count is in 16-bit units and capacity in bytes.
    int count, capacity, result;
    // Unlike the other direction, a failure keeps what already fitted: with 3 bytes, "a" takes one
    // and U+20AC needs three, so only "a" remains.
    std::string expected;  // the bytes written
  } cases[] = {
      {"euro sign and terminator need 4 bytes", u"\x20AC", -1, 4, 1, "\xE2\x82\xAC" + std::string(1, '\0')},
      {"3 bytes: the character stays, the terminator fails", u"\x20AC", -1, 3, 0, "\xE2\x82\xAC"},
      {"a unit that does not fit is not started", u"a\x20AC", -1, 3, 0, "a"},
      {"one, two and three byte limits", u"\x7F\x80\x7FF\x800\xFFFF", 5, 12, 1,
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {"surrogates are encoded one by one", u"\xD83D\xDE00", -1, 7, 1,
       "\xED\xA0\xBD\xED\xB8\x80" + std::string(1, '\0')},
      {"explicit count writes no terminator", u"ab", 1, 1, 1, "a"},
      {"capacity 0", u"a", -1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::string out(16, 'Z');
    EXPECT_EQ(WideToUtf8(out.data(), c.capacity, c.text.c_str(), c.count), c.result) << c.name;
    EXPECT_EQ(out.substr(0, c.expected.size()), c.expected) << c.name;
    EXPECT_EQ(out.substr(c.expected.size()), std::string(16 - c.expected.size(), 'Z')) << c.name;
  }
}

TEST(Utf8, EveryUnitRoundTrips) {
  std::u16string all;
  // Starts at 1 because a 0 unit would end the text. The counter is wider than 16 bits, as a
  // char16_t would wrap at 0xFFFF and loop forever.
  for (char32_t u = 1; u <= 0xFFFF; ++u) all += char16_t(u);
  // A unit takes at most three bytes; the extra one is for the terminator.
  std::string bytes(all.size() * 3 + 1, 'Z');
  ASSERT_EQ(WideToUtf8(bytes.data(), int(bytes.size()), all.c_str(), -1), 1);
  EXPECT_EQ(Utf8Length(bytes.c_str()), int(all.size()));
  std::u16string back(all.size() + 1, kUntouched);
  ASSERT_EQ(Utf8ToWide(back.data(), int(back.size()), bytes.c_str(), -1), 1);
  EXPECT_EQ(back.back(), 0);
  // Drops the converted terminator, which all does not hold in its size.
  back.pop_back();
  EXPECT_TRUE(back == all);
}

TEST(Utf8, AdvanceStepsOverWholeCharactersAndStaysInsideTheText) {
  const char* text = "a\xC3\xA9\xE2\x82\xAC" "b";  // a, U+00E9, U+20AC, b
  EXPECT_EQ(Utf8Advance(text, 1), text + 1);
  EXPECT_EQ(Utf8Advance(text, 2), text + 3);
  EXPECT_EQ(Utf8Advance(text, 3), text + 6);
  EXPECT_EQ(Utf8Advance(text, 4), text + 7);
  EXPECT_EQ(Utf8Advance(text, 9), text + 7);  // stops at the terminator
  EXPECT_EQ(Utf8Advance(text + 7, 1), text + 7);
  EXPECT_EQ(Utf8Advance(text + 7, -1), text + 6);
  // From b, the first step back lands on U+20AC at offset 3, the second on U+00E9 at offset 1.
  EXPECT_EQ(Utf8Advance(text + 6, -2), text + 1);
  EXPECT_EQ(Utf8Advance(text + 3, 0), text + 3);
  // Continuation bytes at the start of a text: a backward step stops at begin.
  const char* broken = "\x82\x82" "a";
  // Both bytes before the letter are continuation bytes, so no lead byte ends the backward search;
  // the third argument does.
  EXPECT_EQ(Utf8Advance(broken + 2, -1, broken), broken);
  EXPECT_EQ(Utf8Advance(broken + 2, -5, broken), broken);
  EXPECT_EQ(Utf8Advance(text + 3, -5, text), text);
}

}  // namespace

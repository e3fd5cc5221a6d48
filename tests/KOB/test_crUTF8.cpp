/*
 * Checks counting, stepping and conversion between UTF-8 and UTF-16 on valid and broken text.
 * Length sizes the buffer for ToUTF16, which needs one unit more for the terminator and throws
 * when the end pointer leaves too little room. A last round trip sends 16-bit characters through
 * both conversions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KOB/crUTF8.h"

using namespace KOB;

TEST(UTF8, LengthCountsCharacters) {
  EXPECT_EQ(UTF8::Length(""), 0u);
  EXPECT_EQ(UTF8::Length("\xC3\xA9" "a"), 2u);
  EXPECT_EQ(UTF8::Length("\xE2\x82\xAC\xF0\x9F\x98\x80"), 2u);
}

TEST(UTF8, AdvanceStepsWholeCharactersAndStaysInside) {
  const char text[] = "a\xC3\xA9\xE2\x82\xAC" "b";
  const char* p = text;
  // Advance moves p itself, so the calls build on each other: one byte and two bytes reach 3, the
  // next three bytes reach 6.
  EXPECT_EQ(UTF8::Advance(p, 2), text + 3);
  EXPECT_EQ(UTF8::Advance(p, 1), text + 6);
  EXPECT_EQ(UTF8::Advance(p, 5), text + 7);  // stops on the terminator
  EXPECT_EQ(UTF8::Advance(p, -2), text + 3);
  EXPECT_EQ(UTF8::Advance(p, -1, text), text + 1);
  EXPECT_EQ(UTF8::Advance(p, -5, text), text);  // never before begin
  // A text that starts with continuation bytes: the bound holds.
  const char stray[] = "\x80\x80x";
  const char* q = stray + 2;
  // Going back skips continuation bytes in search of a lead byte; there is none, so the search
  // ends at the bound.
  EXPECT_EQ(UTF8::Advance(q, -1, stray), stray);
  char buffer[] = "\xC3\xA9z";
  char* w = buffer;
  EXPECT_EQ(UTF8::Advance(w, 1), buffer + 2);
}

TEST(UTF8, ToUTF16NeedsExactlyLengthPlusOneUnits) {
  const char* text = "a\xC3\xA9\xE2\x82\xAC";
  std::size_t n = UTF8::Length(text) + 1;
  // The two spare units start as 0x7777, so a write just past the given end would show.
  std::vector<char16_t> out(n + 2, 0x7777);
  UTF8::ToUTF16(text, out.data(), out.data() + n);
  EXPECT_EQ(std::u16string(out.data()), u"a\u00E9\u20AC");
  EXPECT_EQ(out[n], 0x7777);
  EXPECT_THROW(UTF8::ToUTF16(text, out.data(), out.data() + n - 1), UTF8::ExBufferOverflow);
  EXPECT_THROW(UTF8::ToUTF16("", out.data(), out.data()), UTF8::ExBufferOverflow);
}

TEST(UTF8, ToUTF16ReplacesInvalidInputWithinBounds) {
  struct Case {
    const char* text;
    std::u16string expected;
  } cases[] = {
      {"\x80" "a", u"a"},                     // stray continuation byte: dropped
      {"a\xC3", u"a\uFFFD"},                  // truncated at the end: never reads the terminator's neighbour
      {"\xE2\x82" "b", u"\uFFFD" "b"},        // truncated in the middle
      {"\xFF\x80x", u"\uFFFD" "x"},           // not a lead byte
      {"\xF0\x9F\x98\x80", u"\uFFFD"},        // beyond 16 bits
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  for (const Case& c : cases) {
    // The buffer has no spare units here: Length must also give enough room for broken text.
    std::size_t n = UTF8::Length(c.text) + 1;
    std::vector<char16_t> out(n);
    UTF8::ToUTF16(c.text, out.data(), out.data() + n);
    EXPECT_EQ(std::u16string(out.data()), c.expected) << c.text;
  }
}

TEST(UTF8, FromUTF16) {
  char out[8];
  std::memset(out, 0x55, sizeof out);
  const char16_t euro[] = {0x20AC, 0};
  // The result counts the terminator: three bytes and a zero make 4.
  EXPECT_EQ(UTF8::FromUTF16(euro, out, out + 4), 4u);
  EXPECT_EQ(std::memcmp(out, "\xE2\x82\xAC", 4), 0);
  EXPECT_THROW(UTF8::FromUTF16(euro, out, out + 3), UTF8::ExBufferOverflow);
  // 07FF is the last value that fits two bytes, 0800 the first that needs three.
  EXPECT_EQ(UTF8::FromUTF16String(u"a\u00E9\u07FF\u0800"), "a\xC3\xA9\xDF\xBF\xE0\xA0\x80");
  EXPECT_EQ(UTF8::FromUTF16String(u""), "");
  // A surrogate pair is one character; a lone surrogate is encoded on its own.
  EXPECT_EQ(UTF8::FromUTF16String(u"\U0001F600"), "\xF0\x9F\x98\x80");
  const char16_t lone[] = {0xD800, 'x', 0};
  EXPECT_EQ(UTF8::FromUTF16String(lone), "\xED\xA0\x80x");
}

TEST(UTF8, RoundTripOfTheBasicPlane) {
  std::u16string all;
  // Zero would end the text. Surrogates are skipped because a high one followed by a low one would
  // merge into one character and upset the count.
  for (char32_t c = 1; c < 0x10000; c += 7)
    if (c < 0xD800 || c >= 0xE000) all += char16_t(c);
  std::string utf8 = UTF8::FromUTF16String(all.c_str());
  EXPECT_EQ(UTF8::Length(utf8.c_str()), all.size());
  std::vector<char16_t> back(all.size() + 1);
  UTF8::ToUTF16(utf8.c_str(), back.data(), back.data() + back.size());
  EXPECT_EQ(std::u16string(back.data()), all);
}

/*
 * Checks text helpers, Base64, MD5 and the clipboard against literal results. Encoded text is also
 * decoded again and compared with its source bytes, and digests are taken both from a pointer
 * range and from a memory block. Clipboard text outlives the call that sets it, so the order of
 * those steps matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "KOB/blkMemBlock.h"
#include "KOB/crBase64.h"
#include "KOB/crClipboard.h"
#include "KOB/crMD5.h"
#include "KOB/crString.h"

using namespace KOB;

TEST(Text, FormatStringCutsAt16383) {
  EXPECT_EQ(FormatString("%d-%s", 42, "x"), "42-x");
  std::string big(20000, 'q');
  EXPECT_EQ(FormatString("%s", big.c_str()), std::string(16383, 'q'));
}

TEST(Text, ToLowerTouchesAsciiLettersOnly) {
  // The bytes C3 89 are a capital letter in UTF-8, whose small form is C3 A9, yet they pass
  // unchanged.
  EXPECT_EQ(ToLower("AbC-\xC3\x89Z"), "abc-\xC3\x89z");
}

TEST(Text, SplitAndJoin) {
  // The old entry shows that the output container is emptied first, even when no piece is found.
  std::vector<std::string> v{"stale"};
  // The second argument is a set of separator characters, not one string; runs of them yield no
  // empty pieces.
  Split("  a,b ,,c ", " ,", v);
  EXPECT_EQ(v, (std::vector<std::string>{"a", "b", "c"}));
  Split(" ,, ", " ,", v);
  EXPECT_TRUE(v.empty());
  std::list<std::string> l;
  SplitList("x;y", ";", l);
  EXPECT_EQ(l, (std::list<std::string>{"x", "y"}));
  std::set<std::string> s;
  SplitSet("b a b", " ", s);
  EXPECT_EQ(s, (std::set<std::string>{"a", "b"}));

  std::string out = "stale";
  Join(out, ", ", std::vector<std::string>{"x", "y", "z"});
  EXPECT_EQ(out, "x, y, z");
  Join(out, ", ", std::list<std::string>{});
  EXPECT_EQ(out, "");
  Join(out, "+", std::set<std::string>{"b", "a"});
  EXPECT_EQ(out, "a+b");
  Join(out, "+", std::deque<std::string>{"only"});
  EXPECT_EQ(out, "only");
}

TEST(Base64, EncodeVectors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"a", "YQ=="},     {"ab", "YWI="},         {"abc", "YWJj"},
               {"f", "Zg=="},    {"fo", "Zm8="},    {"foo", "Zm9v"},        {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Base64::Encode(c.in, u32(std::strlen(c.in)), false), c.out) << c.in;
    char buffer[16] = {};
    u32 n = Base64::Decode(c.out, buffer, sizeof buffer);
    EXPECT_EQ(n, std::strlen(c.in)) << c.out;
    EXPECT_EQ(std::string(buffer, n), c.in);
  }
}

TEST(Base64, LineBreaksEvery76Characters) {
  std::string bytes57(57, '\x01'), bytes114(114, '\x02');
  // 57 bytes are 19 groups of three and give 76 characters; the full line ends in a newline, hence
  // 77.
  std::string a = Base64::Encode(bytes57.data(), 57, false);
  ASSERT_EQ(a.size(), 77u);
  EXPECT_EQ(a[76], '\n');
  std::string b = Base64::Encode(bytes114.data(), 114, false);
  // 114 bytes give 152 characters plus two breaks. The second sits at index 152, twice 76, so one
  // last character follows it at 153.
  ASSERT_EQ(b.size(), 154u);
  EXPECT_EQ(b[76], '\n');
  EXPECT_EQ(b[152], '\n');  // after the first 75 of the second 76 characters
  EXPECT_EQ(b.find('\n', 77), 152u);
  std::string c = Base64::Encode(bytes114.data(), 114, true);
  // With the flag set, a break is a backslash and a newline. The first fills 76 and 77, so 78 to
  // 151 leave room for 74 characters before the next.
  EXPECT_EQ(c.substr(76, 2), "\\\n");
  EXPECT_EQ(c.substr(152, 2), "\\\n");  // 74 characters on the second line
  // Decoding skips the line breaks and the backslashes.
  for (const std::string& text : {b, c}) {
    std::string back(114, '\0');
    ASSERT_EQ(Base64::Decode(text.c_str(), back.data(), 114), 114u);
    EXPECT_EQ(back, bytes114);
  }
}

TEST(Base64, DecodeBoundsAndOddInput) {
  // A null buffer of size zero asks for the decoded length alone.
  EXPECT_EQ(Base64::Decode("YQ==", nullptr, 0), 1u);
  char one[1] = {0};
  EXPECT_EQ(Base64::Decode("YWJj", one, 1), 3u);  // the length of all, only one byte stored
  EXPECT_EQ(one[0], 'a');
  char buf[4] = {};
  EXPECT_EQ(Base64::Decode("YWI", buf, 4), 2u);  // unpadded
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(Base64::Decode("YW\r\nJj", buf, 4), 3u);
  EXPECT_EQ(Base64::Decode("====", buf, 4), 0u);
  EXPECT_EQ(Base64::Decode("", buf, 4), 0u);
  RCPtr<IBlock> block = Base64::DecodeToBlock("Zm9vYmFy");
  ASSERT_EQ(block->GetSize(), 6u);
  char six[6];
  block->Read(0, six, 6);
  EXPECT_EQ(std::string(six, 6), "foobar");
  EXPECT_EQ(Base64::DecodeToBlock("")->GetSize(), 0u);
}

TEST(Base64, RoundTripOfAllByteValues) {
  std::string bytes;
  // 7 is odd, so 256 steps visit each byte value once; the extra byte after 768 leaves an
  // incomplete group of three, which needs padding.
  for (int i = 0; i < 256 * 3 + 1; ++i) bytes += char(i * 7);
  for (bool flag : {false, true}) {
    std::string text = Base64::Encode(bytes.data(), u32(bytes.size()), flag);
    std::string back(bytes.size(), '\0');
    EXPECT_EQ(Base64::Decode(text.c_str(), back.data(), u32(back.size())), bytes.size());
    EXPECT_EQ(back, bytes);
  }
}

TEST(MD5, RFC1321Vectors) {
  struct Case {
    const char* in;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    MD5 digest(c.in, c.in + std::strlen(c.in));
    EXPECT_STREQ(digest.GetText(), c.digest) << c.in;
    EXPECT_EQ(MD5(CreateStaticMemBlock(c.in, u32(std::strlen(c.in)))), digest);
  }
}

TEST(MD5, BlockDigestCrossesChunksAndComparesBytewise) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // i * 31 alone would repeat every 256 bytes; the shifted term makes neighbouring 2048-byte
  // stretches differ, so mixed-up pieces can change the digest.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 + (i >> 11));
  MD5 direct(big.data(), big.data() + big.size());
  MD5 viaBlock(CreateStaticMemBlock(big.data(), u32(big.size())));
  EXPECT_EQ(direct, viaBlock);
  // Both ends of a range must point into the same array, which two separate literals would not
  // guarantee.
  const char* const textA = "a";
  const char* const textB = "b";
  MD5 a(textA, textA + 1), b(textB, textB + 1);
  // 0cc1... < 92eb...: the high byte decides, compared unsigned.
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a < a);
}

TEST(Clipboard, KeepsTextInProcessWithoutADisplay) {
  // Clearing first makes the result independent of earlier text; an empty text counts as none, and
  // GetText then gives null instead of an empty string.
  Clipboard::SetText("");
  EXPECT_FALSE(Clipboard::HasText());
  EXPECT_EQ(Clipboard::GetText(), nullptr);
  Clipboard::SetText("caf\xC3\xA9");
  EXPECT_TRUE(Clipboard::HasText());
  ASSERT_NE(Clipboard::GetText(), nullptr);
  EXPECT_STREQ(Clipboard::GetText(), "caf\xC3\xA9");
  Clipboard::SetText(nullptr);
  EXPECT_FALSE(Clipboard::HasText());
  EXPECT_EQ(GetKeyboardCodePage(), 65001);
}

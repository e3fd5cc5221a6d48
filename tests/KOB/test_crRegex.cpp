/*
 * Checks the regular expression wrapper: compiling with flags, finding all matches or one, reading
 * groups, and the helpers for splitting, tables and wildcards. A match is reported as pointers
 * into the subject text, which the tests turn into byte offsets or strings. The subject therefore
 * has to stay alive while its ranges are in use. Bad patterns and bad indexes are reported by
 * exceptions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "KOB/blkMemBlock.h"
#include "KOB/crRegex.h"
#include "KOB/fs.h"
#include "support/MemFS.h"

using namespace KOB;

namespace {

// Every match as "begin-end" offsets of its groups ("-" for an unset group), joined by '|'.
std::string Ranges(const char* pattern, int flags, const char* text) {
  RCPtr<Regex> re;
  Regex::Create(re, pattern, flags);
  RCPtr<Regex::MatchResults> results;
  re->Match(results, text);
  std::string out;
  for (int i = 0; i < results->GetMatchCount(); ++i) {
    RCPtr<Regex::MatchGroups> m;
    results->GetMatch(m, i);
    if (i) out += '|';
    for (int g = 0; g < m->GetGroupCount(); ++g) {
      Regex::Range r;
      m->GetGroup(r, g);
      if (g) out += ',';
      // A group that took no part in the match has a null begin, which is how it differs from an
      // empty match.
      out += r.begin ? std::to_string(r.begin - text) + "-" + std::to_string(r.end - text) : "-";
    }
  }
  return out;
}

}  // namespace

TEST(Regex, MatchTable) {
  // Offsets count bytes and group 0 is the whole match. For "(a)|(b)" on "ab" the first match sets
  // group 1 and leaves group 2 unset. For "a*" on "baa" the search finds nothing at 0, steps to 1,
  // takes 1-3 and ends with an empty match at 3.
  struct Case {
    const char* pattern;
    int flags;
    const char* text;
    const char* expected;
  } cases[] = {
      {"[0-9]+", 0, "a1b22c333", "1-2|3-5|6-9"},
      {"(a)|(b)", 0, "ab", "0-1,0-1,-|1-2,-,1-2"},
      {"x", 0, "abc", ""},
      {"ABC", Regex::CASELESS, "xabcx", "1-4"},
      {"ABC", 0, "xabcx", ""},
      {"^b", 0, "a\nb", ""},
      {"^b", Regex::MULTILINE, "a\nb", "2-3"},
      {"a$", Regex::MULTILINE, "a\na", "0-1|2-3"},
      {"a.b", 0, "a\nb", ""},
      {"a.b", Regex::DOTALL, "a\nb", "0-3"},
      {"a b # comment", Regex::EXTENDED, "ab a b", "0-2"},
      {"a b", 0, "ab a b", "3-6"},
      {"a b", 16 | 32, "ab a b", "3-6"},  // bits above EXTENDED are ignored
      // '^' anchors at the start of the text only, not at the start of each later search.
      {"^a", 0, "aaa", "0-1"},
      // Empty matches step one character; a character is a whole UTF-8 sequence.
      {"x*", 0, "ab", "0-0|1-1|2-2"},
      {"a*", 0, "baa", "0-0|1-3|3-3"},
      {"", 0, "\xC3\xA9z", "0-0|2-2|3-3"},
      {"\\b((\\w+): (\\d+)) (\\w+)\\b", 0, "k: 12 v, w: 3 z",
       "0-7,0-5,0-1,3-5,6-7|9-15,9-13,9-10,12-13,14-15"},
      // UTF mode: '.' is one character, not one byte.
      {"^.$", 0, "\xC3\xA9", "0-2"},
      // Invalid UTF-8 in the subject is not an error; it matches no character class.
      {"b", 0, "a\xFF" "b", "2-3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ranges(c.pattern, c.flags, c.text), c.expected)
        << "pattern " << c.pattern << " flags " << c.flags;
}

TEST(Regex, MatchOverARangeStopsAtItsEnd) {
  RCPtr<Regex> re;
  Regex::Create(re, "[0-9]+");
  const char text[] = "12 34 56";
  RCPtr<Regex::MatchResults> results;
  // The end pointer cuts the subject to "12 3", so the second match is "3" and not "34".
  re->Match(results, text, text + 4);
  ASSERT_EQ(results->GetMatchCount(), 2);
  RCPtr<Regex::MatchGroups> m;
  results->GetMatch(m, 1);
  Regex::Range r;
  m->GetGroup(r, 0);
  EXPECT_EQ(r.ToString(), "3");
  // Without parentheses only group 0 exists, so index 1 is already out of range.
  EXPECT_THROW(m->GetGroup(r, 1), Regex::ExOutOfRange);
  EXPECT_THROW(m->GetGroup(r, -1), Regex::ExOutOfRange);
  EXPECT_THROW(results->GetMatch(m, 2), Regex::ExOutOfRange);
}

TEST(Regex, BadPatternsThrowSyntaxError) {
  RCPtr<Regex> re;
  // The list covers unclosed and unmatched brackets, a repeat with nothing before it, reversed
  // repeat bounds, a lone backslash, an unfinished group name and a byte that is not valid UTF-8.
  for (const char* bad : {"(", "a)", "[a-", "*a", "a{2,1}", "\\", "(?<n", "\xFF"})
    EXPECT_THROW(Regex::Create(re, bad), Regex::ExInvalidSyntax) << bad;
  // A failed compile must leave the caller's pointer empty.
  EXPECT_FALSE(re);
  EXPECT_THROW(Regex::TestOnce("(", "x"), Regex::ExInvalidSyntax);
}

TEST(Regex, SingleMatchTestAndPattern) {
  RCPtr<Regex> re;
  Regex::Create(re, "b+", 0);
  EXPECT_STREQ(re->GetPattern(), "b+");
  Regex::Range r;
  // Kept in a variable because the range points into this very string and is compared with it
  // below.
  const char* text = "abbc";
  re->GetSingleMatch(r, text);
  EXPECT_EQ(r.begin, text + 1);
  EXPECT_EQ(r.end, text + 3);
  re->GetSingleMatch(r, "xyz");
  // The range still held the previous match, so a failed search has to reset it.
  EXPECT_EQ(r.begin, nullptr);
  EXPECT_FALSE(re->Matches("xyz"));
  EXPECT_TRUE(re->Matches("b"));
  EXPECT_TRUE(Regex::TestOnce("B", Regex::CASELESS, "abc"));
  EXPECT_FALSE(Regex::TestOnce("B", "abc"));
  // Only the first match is returned, and an empty string stands for no match.
  EXPECT_EQ(Regex::SingleMatchOnce(std::string("[0-9]+"), 0, "ab 42 7"), "42");
  EXPECT_EQ(Regex::SingleMatchOnce(std::string("[0-9]+"), 0, "none"), "");
  RCPtr<Regex::MatchResults> results;
  Regex::MatchOnce(results, "o", "foo");
  EXPECT_EQ(results->GetMatchCount(), 2);
}

TEST(Regex, RangeConversions) {
  // Conversion skips leading spaces and stops at the first character that does not fit: "  42abc"
  // gives 42 and " -3.5e1x" gives -35. Text with no number and an empty range give 0.
  const char text[] = "  42abc -3.5e1x junk";
  EXPECT_EQ((Regex::Range{text, text + 7}).ToInt(), 42);
  EXPECT_FLOAT_EQ((Regex::Range{text + 7, text + 15}).ToFloat(), -35.0f);
  EXPECT_EQ((Regex::Range{text + 16, text + 20}).ToInt(), 0);
  EXPECT_EQ((Regex::Range{text, text}).ToString(), "");
  EXPECT_EQ(Regex::Range{}.ToString(), "");
  EXPECT_EQ(Regex::Range{}.ToInt(), 0);
}

TEST(Regex, WildcardToRegex) {
  // A star becomes ".*", a question mark becomes a single dot, and a real dot is escaped. The
  // anchors make the pattern cover the whole name, so "" matches only an empty name.
  EXPECT_EQ(FS::WildcardToRegex("*.ini"), "^.*\\.ini$");
  EXPECT_EQ(FS::WildcardToRegex("a?c"), "^a.c$");
  EXPECT_EQ(FS::WildcardToRegex(""), "^$");
  EXPECT_TRUE(Regex::TestOnce(FS::WildcardToRegex("save*.sav").c_str(), "save0001.sav"));
  // An unescaped dot would accept the x in this name.
  EXPECT_FALSE(Regex::TestOnce(FS::WildcardToRegex("save*.sav").c_str(), "save0001xsav"));
}

TEST(Regex, SplitDropsEmptyPieces) {
  struct Case {
    const char* text;
    const char* pattern;
    std::vector<std::string> expected;
  } cases[] = {
      {",a,,b,", ",", {"a", "b"}},
      {"a, b;c", "[,;] *", {"a", "b", "c"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"abc", "x", {"abc"}},
      {"ab", "", {"a", "b"}},  // empty separators split between characters
  };
  for (const Case& c : cases) {
    // The old entry must vanish, because splitting replaces the container's contents and does not
    // append to them. The list version below is held to the same rule.
    std::vector<std::string> v{"stale"};
    RegexSplit(v, c.text, c.pattern);
    EXPECT_EQ(v, c.expected) << c.text;
    std::list<std::string> l{"stale"};
    RegexSplit(l, c.text, c.pattern);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.end()), c.expected) << c.text;
  }
}

TEST(Regex, MatchTableFromTextBlockAndFile) {
  const std::string text = "w=1 h=22 d=333";
  // Each match is one row with the whole match first and its groups after it: "h=22" gives "h=22",
  // "h" and "22".
  const MatchTable expected = {{"w=1", "w", "1"}, {"h=22", "h", "22"}, {"d=333", "d", "333"}};
  MatchTable table{{"stale"}};
  RegexMatchTable(table, "(\\w)=(\\d+)", text);
  EXPECT_EQ(table, expected);
  RegexMatchTable(table, "(\\w)=(\\d+)", CreateStaticMemBlock(text.data(), u32(text.size())));
  EXPECT_EQ(table, expected);

  RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  mem->Put("data/dims.txt", text);
  FS::SetRoot(mem);
  RegexMatchTableFile(table, "(\\w)=(\\d+)", "data/dims.txt");
  EXPECT_EQ(table, expected);
  // A missing file is an error, unlike a file without matches.
  EXPECT_THROW(RegexMatchTableFile(table, "x", "data/missing.txt"), FS::ExNotFound);
  FS::ClearRoot();
}

TEST(Regex, SelfTestAgreesWithTheEngine) { EXPECT_TRUE(Regex::SelfTest()); }

TEST(Regex, LongSubjectDoesNotExhaustTheStack) {
  // A matcher that recurses once per character would need 200000 nested calls here. The second
  // pattern must return all 200001 characters.
  std::string text(200000, 'a');
  text += 'b';
  EXPECT_TRUE(Regex::TestOnce("(a|b)*b", text.c_str()));
  EXPECT_EQ(Regex::SingleMatchOnce(std::string("a*b"), 0, text.c_str()).size(), text.size());
}

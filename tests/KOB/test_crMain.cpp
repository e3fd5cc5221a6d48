/*
 * Checks how a command line is split into words, joined back and served by GetArg. Blanks separate
 * words unless quoted, tabs do not, and an unclosed quote runs to the end. The current command
 * line is global, so tests that set it reset it with null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crMain.h"

using namespace KOB;

TEST(CommandLine, SplitsAtBlanksKeepingQuotedBlanks) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"-packs:a  -world x", {"-packs:a", "-world", "x"}},
      {"   lead and trail   ", {"lead", "and", "trail"}},
      {"", {}},
      {"     ", {}},
      {"tab\tis\tordinary", {"tab\tis\tordinary"}},
      {"\"-packs:/home/me/My Packs\" -test", {"-packs:/home/me/My Packs", "-test"}},
      {"-packs:\"/srv/two  blanks\"", {"-packs:/srv/two  blanks"}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"unclosed quote here", {"unclosed quote here"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
  EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

TEST(CommandLine, ArgumentsSurviveJoinAndSplit) {
  const char* argv[] = {"zun", "-packs:/tmp/My Packs", "-world", "x", ""};
  // The count includes the program name, which the joined line leaves out. Words that are empty or
  // hold blanks gain quotes.
  std::string line = JoinCommandLine(5, const_cast<char**>(argv));
  EXPECT_EQ(line, "\"-packs:/tmp/My Packs\" -world x \"\"");
  EXPECT_EQ(SplitCommandLine(line.c_str()),
            (std::vector<std::string>{"-packs:/tmp/My Packs", "-world", "x", ""}));
}

// The entry point's words are the system's own: a quote inside a word, an empty word and a word
// with blanks reach GetArg as given, so a name is never read as another.
TEST(CommandLine, TheEntryPointKeepsEachWordAsGiven) {
  const char* argv[] = {"zun", "-world", "Sam\"ple", "", "My Packs", "\"x\"", "a\tb"};
  // The words must be stored as given rather than split again from the joined line, where the
  // quote in Sam"ple would be taken as a delimiter.
  SetCommandLineWords(7, const_cast<char**>(argv));
  ASSERT_EQ(GetArgCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(GetArg(i), argv[i + 1]) << i;
  EXPECT_EQ(std::string(GetCommandLine()), JoinCommandLine(7, const_cast<char**>(argv)));
  SetCommandLine(nullptr);
  EXPECT_EQ(GetArgCount(), 0);
}

TEST(CommandLine, GetArgIsNullOutsideTheWords) {
  SetCommandLine("-packs:a  -world x");
  EXPECT_EQ(GetArgCount(), 3);
  EXPECT_STREQ(GetArg(0), "-packs:a");
  EXPECT_STREQ(GetArg(2), "x");
  EXPECT_EQ(GetArg(3), nullptr);
  EXPECT_EQ(GetArg(-1), nullptr);
  // The line itself comes back unchanged, double blank included.
  EXPECT_STREQ(GetCommandLine(), "-packs:a  -world x");
  SetCommandLine(nullptr);
  EXPECT_EQ(GetArgCount(), 0);
}

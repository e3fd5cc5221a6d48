#include <gtest/gtest.h>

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
  std::string line = JoinCommandLine(5, const_cast<char**>(argv));
  EXPECT_EQ(line, "\"-packs:/tmp/My Packs\" -world x \"\"");
  EXPECT_EQ(SplitCommandLine(line.c_str()),
            (std::vector<std::string>{"-packs:/tmp/My Packs", "-world", "x", ""}));
}

TEST(CommandLine, GetArgIsNullOutsideTheWords) {
  SetCommandLine("-packs:a  -world x");
  EXPECT_EQ(GetArgCount(), 3);
  EXPECT_STREQ(GetArg(0), "-packs:a");
  EXPECT_STREQ(GetArg(2), "x");
  EXPECT_EQ(GetArg(3), nullptr);
  EXPECT_EQ(GetArg(-1), nullptr);
  EXPECT_STREQ(GetCommandLine(), "-packs:a  -world x");
  SetCommandLine(nullptr);
  EXPECT_EQ(GetArgCount(), 0);
}

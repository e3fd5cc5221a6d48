// The inline script texts the class-list natives compile.
#include <gtest/gtest.h>

#include "TAZ/geObjectNatives.h"

namespace {

TEST(ObjectNativeScripts, TestTextsGetReturnUnlessTheyMentionIt) {
  struct Case {
    const char* test;
    const char* script;
  };
  const Case cases[] = {
      {"c == \"Unit\"", ":bool test(string c){return c == \"Unit\";}"},
      {"return true", ":bool test(string c){return true;}"},
      // Inside a longer word it still counts.
      {"c != \"noreturns\"", ":bool test(string c){c != \"noreturns\";}"},
      {"", ":bool test(string c){return ;}"},
  };
  for (const Case& c : cases) EXPECT_EQ(TAZ::MakeTestScript(c.test), c.script) << c.test;
}

TEST(ObjectNativeScripts, EvalTextWrapsTheScript) {
  EXPECT_EQ(TAZ::MakeEvalScript("WriteLn(c)"), ":void eval(string c){WriteLn(c);}");
}

}  // namespace

/*
 * Checks how a failed assertion becomes a decision, with a fake dialog in place of a real one.
 * AssertFailed hands its text to the installed dialog function, which records it in g_Shown and
 * returns the choice held in g_Answer; the return value and the site's flag then show what that
 * choice did. The dialog, the switch and the debug output setting outlive a single test, so the
 * fixture puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KOB/crAssert.h"
#include "KOB/crDebug.h"

using namespace KOB;

namespace {

std::vector<std::string> g_Shown;
int g_Answer = Debug::kAssertIgnore;

int FakeDialog(const char* text) {
  g_Shown.push_back(text);
  return g_Answer;
}

// An assertion raised while the dialog is up.
int NestedDialog(const char* text) {
  g_Shown.push_back(text);
  bool site = true;
  // The inner call must return false without opening the dialog again; otherwise this function
  // would call itself without end.
  EXPECT_FALSE(Debug::AssertFailed("inner.cpp", 1, "nested", &site));
  return Debug::kAssertDebug;
}

// A configuration that knows one key, AssertMessage in section Debug, and reports everything else
// as not found.
struct OneSwitch : Debug::IConfig {
  explicit OneSwitch(int value) : m_Value(value) {}
  bool GetText(const char*, const char*, std::string&) override { return false; }
  bool GetInt(const char* section, const char* key, s32& out) override {
    if (std::string(section) != "Debug" || std::string(key) != "AssertMessage") return false;
    out = m_Value;
    return true;
  }
  void GetKeys(const char*, std::vector<std::string>&) override {}
  int m_Value;
};

struct AssertFixture : ::testing::Test {
  void SetUp() override {
    Debug::SetOutputDebugString(false);
    previous = Debug::SetAssertDialog(FakeDialog);
    g_Shown.clear();
    g_Answer = Debug::kAssertIgnore;
  }
  void TearDown() override {
    // A test may have turned the switch off, which would keep the dialog from appearing in later
    // tests.
    OneSwitch on(1);
    Debug::Configure(on);
    Debug::SetAssertDialog(previous);
    Debug::SetOutputDebugString(true);
  }
  Debug::AssertDialog previous = nullptr;
};

TEST_F(AssertFixture, ChoicesDecideTheResultAndTheSite) {
  struct Case {
    int answer;
    bool result;
    bool siteAfter;
  } cases[] = {
      {Debug::kAssertIgnore, false, true},
      {Debug::kAssertDebug, true, true},
      {Debug::kAssertIgnoreAll, false, false},
      {-1, false, true},  // no dialog could be shown: as Ignore
  };
  for (const Case& c : cases) {
    g_Answer = c.answer;
    bool site = true;
    EXPECT_EQ(Debug::AssertFailed("src/KOB/deep/file.cpp", 12, "x > 0", &site), c.result);
    EXPECT_EQ(site, c.siteAfter);
  }
  ASSERT_EQ(g_Shown.size(), 4u);
  // The dialog shows the path from its second-to-last separator on.
  EXPECT_EQ(g_Shown[0], "deep/file.cpp(12): x > 0");
}

TEST_F(AssertFixture, IgnoreAllSilencesOnlyThatSite) {
  g_Answer = Debug::kAssertIgnoreAll;
  bool site = true, other = true;
  Debug::AssertFailed("a.cpp", 1, "first", &site);
  g_Answer = Debug::kAssertIgnore;
  Debug::AssertFailed("a.cpp", 1, "first", &site);
  Debug::AssertFailed("b.cpp", 2, "second", &other);
  // The first answer cleared site, so the second call showed nothing; other is a separate flag,
  // still true, so its assertion did.
  ASSERT_EQ(g_Shown.size(), 2u);
  EXPECT_EQ(g_Shown[1], "b.cpp(2): second");
}

TEST_F(AssertFixture, SwitchOffOnlyLogs) {
  OneSwitch off(0);
  Debug::Configure(off);
  bool site = true;
  g_Answer = Debug::kAssertDebug;
  EXPECT_FALSE(Debug::AssertFailed("a.cpp", 1, "x", &site));
  EXPECT_TRUE(g_Shown.empty());
  EXPECT_TRUE(site);
}

TEST_F(AssertFixture, NestedAssertionIsIgnored) {
  Debug::SetAssertDialog(NestedDialog);
  bool site = true;
  EXPECT_TRUE(Debug::AssertFailed("outer.cpp", 1, "outer", &site));
  EXPECT_EQ(g_Shown.size(), 1u);
}

TEST_F(AssertFixture, MacroReachesTheHandlerOnlyOnFailure) {
  g_Answer = Debug::kAssertIgnore;
  int calls = 0;
  // The condition fails only at i = 1. Counting inside it also shows that the macro evaluates its
  // condition once per pass: three passes, three calls.
  for (int i = 0; i < 3; ++i) KOB_ASSERT(++calls && i != 1);
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(g_Shown.size(), 1u);
  EXPECT_NE(g_Shown[0].find("++calls && i != 1"), std::string::npos);
}

}  // namespace
